// Feeds the unit-database compiler: the input holds the phonetic alphabet
// text, the "NUUT1.0" unit list and the diphone substitution list, in
// this order. A database the compiler accepts must be written and load
// back in the binary form the plug-in reads.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "database/data_raw_in_file.h"
#include "base/error_function.h"
#include "fuzz_support.h"
#include "database/selector_database.h"

namespace {

const size_t kMaxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    if (size > kMaxInput)
        return 0;
    std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 3);
    FILE* alphabet = zelfuzz::MemoryFile(parts[0]);
    FILE* nuut = zelfuzz::MemoryFile(parts[1]);
    FILE* substitutions = parts[2].empty() ? nullptr : zelfuzz::MemoryFile(parts[2]);

    // The compiler takes the unit array of one database per process.
    SelectorDatabase::their_units = nullptr;
    SelectorDatabase database;
    bool compiled = true;
    try {
        database.load_text(nuut, alphabet, substitutions);
    } catch (const FatalDataError&) {
        compiled = false;
    }
    std::fclose(alphabet);
    std::fclose(nuut);
    if (substitutions)
        std::fclose(substitutions);
    if (!compiled)
        return 0;

    bool written = false;
    std::string binary = zelfuzz::MemoryOutput([&](FILE* out) { return database.dump_binary(out); }, written);
    SelectorDatabase loaded;
    DataRawInFile in(zelfuzz::MemoryFile(binary));
    try {
        if (written)
            loaded.load_binary(in);
    } catch (const FatalDataError& e) {
        std::fprintf(stderr, "a compiled database does not load: %s\n", e.what());
        written = false;
    }
    zelfuzz::Check(written, "the compiler accepted a database it cannot write");
    return 0;
}
