// Compiles a unit database from its text forms into the binary form the
// synthesizer loads.

#include <cstdio>
#include <string>
#include <vector>

#include "unit_database_compiler.h"

namespace {

// The help text; it documents the three positional paths and the optional substitutions file.
const char kUsage[] =
    "usage: nuut_compile [-s SUBSTITUTIONS] ALPHABET NUUT OUTPUT\n"
    "\n"
    "Reads the phonetic alphabet text ALPHABET and the unit database NUUT\n"
    "(\"NUUT1.0\"), builds the sorted unit index and the diphone matrix, and\n"
    "writes the binary database (\"NUUL0.2\") to OUTPUT. OUTPUT appears only\n"
    "when it was written whole. Diphones without units are listed on standard\n"
    "error as \"SquareMatrix WARNING\" lines.\n"
    "\n"
    "options:\n"
    "  -s, --substitutions FILE   groups of four phoneme names \"a b c d\": the\n"
    "                             diphone c-d uses the units of a-b\n"
    "  --version                  the version\n"
    "  -h, --help                 this text\n"
    "\n"
    "Exit status 0 on success, 1 when the input is malformed or the output\n"
    "cannot be written (the reason is printed, and data errors are also\n"
    "appended to qx.log in the working directory), 2 on a usage error.\n";

// Prints the message with a hint and returns 2, the usage-error exit status.
int usage_error(const std::string& message)
{
    std::fprintf(stderr, "nuut_compile: %s\n(nuut_compile --help shows the options)\n", message.c_str());
    return 2;
}

#ifndef ZELTTS_VERSION_TEXT
#define ZELTTS_VERSION_TEXT "unknown"
#endif

} // namespace

// Options and paths may come in any order; help and version exit at once.
int main(int argc, char** argv)
{
    std::string substitutions;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", "nuut_compile", ZELTTS_VERSION_TEXT);
            return 0;
        }
        if (arg == "-s" || arg == "--substitutions") {
            if (i + 1 >= argc)
                return usage_error(arg + " needs a file");
            substitutions = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + arg);
        } else {
            paths.push_back(arg);
        }
    }
    // Exactly three paths are needed, in the order alphabet, unit database, output.
    if (paths.size() != 3)
        return usage_error("give ALPHABET, NUUT and OUTPUT");

    std::string error;
    // The substitutions path stays empty when -s was not given.
    if (!compile_unit_database(paths[0], paths[1], substitutions, paths[2], error)) {
        // Trailing newlines are removed so the message ends in exactly one.
        while (!error.empty() && error.back() == '\n')
            error.pop_back();
        std::fprintf(stderr, "nuut_compile: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
