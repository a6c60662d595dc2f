// Feeds the reader of a voice's selection coefficients (fifteen lines
// "key = value"), then selects units with them for a sentence of the seed
// voice, as a voice does for every sentence it speaks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "database/data_raw_in_file.h"
#include "base/error_function.h"
#include "fuzz_support.h"
#include "select/selector_engine.h"

namespace {

const SelectorDatabase& SeedDatabase()
{
    static SelectorDatabase database;
    static bool loaded = [] {
        DataRawInFile in(std::fopen(ZEL_FUZZ_SEED_VOICE ".nuul", "rb"));
        try {
            database.load_binary(in);
        } catch (const FatalDataError& e) {
            zelfuzz::Fail((std::string("cannot load the seed voice's database: ") + e.what()).c_str());
        }
        return true;
    }();
    (void)loaded;
    return database;
}

// The database's first recording as a sentence of targets, framed by the
// boundary before it and a last record without a right half.
std::vector<UnitPhonological> Sentence(const SelectorDatabase& database)
{
    std::vector<UnitPhonological> frame;
    for (const UnitAcoustic& unit : database.units) {
        frame.push_back(unit);
        if (frame.size() > 1 && unit.is_boundary())
            break;
    }
    for (UnitPhonological& target : frame)
        target.start = -1;
    frame.back().lenright = 0;
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    const SelectorDatabase& database = SeedDatabase();
    if (size > 16 * 1024)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    DataRawInFile in(zelfuzz::MemoryFile(bytes));
    try {
        SelectorEngine engine(&database, in);
        std::vector<UnitPhonological> frame = Sentence(database);
        engine.unit_selection(frame[1], static_cast<int>(frame.size()) - 2, false, nullptr);
    } catch (const FatalDataError&) {
    }
    return 0;
}
