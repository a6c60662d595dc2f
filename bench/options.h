#ifndef ZEL_BENCH_OPTIONS_H
#define ZEL_BENCH_OPTIONS_H

// The benchmarks' own "--zel_name=value" arguments, taken out before
// Google Benchmark reads the rest.

#include <cstring>
#include <string>

namespace zelbench {

// Takes "--name=value" out of the arguments; empty when absent.
inline std::string TakeOption(int& argc, char** argv, const char* name)
{
    std::string value;
    const size_t n = strlen(name);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            value = argv[i] + n + 1;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

}  // namespace zelbench

#endif
