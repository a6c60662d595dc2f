// The compiler's side of the unit database: building it from its text
// forms ("NUUT1.0" units, alphabet, diphone substitutions).

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/error_function.h"
#include "base/numeric_locale.h"
#include "database/selector_database.h"

namespace {

const char kSource[] = "../src/selector_database";
const int kLineSize = 2000;

// Adapts qsort's untyped pointers to compare_unit_keys, which reads the records through
// their_units, so it may run only once their_units is set.
int compare_for_sort(const void* a, const void* b)
{
    return SelectorDatabase::compare_unit_keys(static_cast<const uint32_t*>(a), static_cast<const uint32_t*>(b));
}

// An unreadable line becomes empty, so the header checks below report it as a malformed line
// instead of parsing a stale buffer.
void read_line(FILE* file, char* line)
{
    if (!std::fgets(line, kLineSize, file))
        line[0] = '\0';
}

} // namespace

// Everything is built in the local db and moved into *this only after index_units, so nothing
// reaches this database before the last step.
void SelectorDatabase::load_text(FILE* nuutFile, FILE* alphabetFile, FILE* substitutionFile)
{
    CNumericLocaleC numbersInC;
    SelectorDatabase db;
    db.alphabet.load_text(alphabetFile);

    char line[kLineSize];
    read_line(nuutFile, line);
    int prefix = 0;
    // The %n stores 7 only if all seven header characters matched; sscanf gives 0 there because %n
    // counts as no conversion, and EOF on an empty line.
    if (std::sscanf(line, "NUUT1.0%n", &prefix) != 0 || prefix != 7)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Waiting for nuu header NUUT1.0, read: %s\n", line);
    read_line(nuutFile, line);
    // Read as 64-bit values so that negative or oversized counts and rates can be rejected before
    // narrowing to the 32- and 16-bit fields.
    long long unitCount = 0, rate = 0;
    int cepCount = 0;
    char name[kLineSize];
    if (std::sscanf(line, "%lld %i %lld %1999s", &unitCount, &cepCount, &rate, name) != 4)
        error_function(ERROR_KIND_DATA, kSource, __LINE__,
                       "Waiting for nuu header: nb_units nb_cep freq base_name, read: %s\n", line);
    // UINT32_MAX itself is refused because the 32-bit loop counter below runs to i <= nb_units and
    // could never pass it.
    if (unitCount < 0 || unitCount >= UINT32_MAX)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong number of units %lld", unitCount);
    if (cepCount < 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong number of spectral coefficients %i", cepCount);
    if (cepCount > static_cast<int>(UNIT_MAX_CEPSTRUM))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Too many spectral coefficients %i", cepCount);
    if (rate <= 0 || rate > 65535)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong sampling rate %lld", rate);
    // The name may hold up to 1999 characters but must fit base_name's 200 with its NUL.
    if (std::strlen(name) >= sizeof db.base_name)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Base name too long: %s", name);
    std::strcpy(db.base_name, name);
    db.nb_units = static_cast<uint32_t>(unitCount);
    db.nb_cep = static_cast<uint16_t>(cepCount);
    db.freq = static_cast<uint16_t>(rate);

    // Grown as entries are read: a count the file does not hold fails on
    // the first missing entry, not on its allocation.
    try {
        // Record 0 is a boundary, so entry i of the file lands at units[i] and sorted holds record
        // numbers that index units directly.
        UnitAcoustic boundary{};
        boundary.code = UNIT_NO_PHONEME;
        db.units.push_back(boundary);
        // Starts true so that a file with no entries fails the last-boundary check below.
        bool lastWasUnit = true;
        for (uint32_t i = 1; i <= db.nb_units; ++i) {
            UnitAcoustic unit{};
            lastWasUnit = unit.init_from_text_file(nuutFile, db, static_cast<int>(i));
            if (lastWasUnit)
                db.sorted.push_back(i);
            else if (!unit.is_boundary())
                error_function(ERROR_KIND_DATA, kSource, __LINE__, "Phoneme %i is not a proper boundary", static_cast<int>(i));
            // Starts must not decrease; the first entry is compared with record 0, whose start is
            // 0. Both starts are already known to lie in 0..INT32_MAX.
            if (static_cast<uint32_t>(unit.start) < static_cast<uint32_t>(db.units.back().start))
                error_function(ERROR_KIND_DATA, kSource, __LINE__,
                               "NUUT database is not sorted chronologically at line %li and %li\n",
                               static_cast<long>(i - 1), static_cast<long>(i));
            db.units.push_back(unit);
        }
        // Because the last record is a boundary, every unit has a record after it, which
        // build_intervals and the sort read as the next code.
        if (lastWasUnit)
            error_function(ERROR_KIND_DATA, kSource, __LINE__,
                           "Database's last phoneme *must* be a boundary, correct the .nuut file");
    } catch (const std::bad_alloc&) {
        error_function(ERROR_KIND_MEMORY, kSource, __LINE__, "Can't allocate memory");
    }
    db.nb_sorted = static_cast<uint32_t>(db.sorted.size());

    if (their_units)
        error_function(ERROR_KIND_DATA, kSource, __LINE__,
                       "SANITY CHECK: their_units is slippery, doesn't support many instances at the same time");
    // The sort below orders record numbers by reading this array.
    their_units = db.units.data();
    if (!db.sorted.empty())
        std::qsort(db.sorted.data(), db.sorted.size(), sizeof db.sorted[0], compare_for_sort);
    db.build_intervals();

    if (substitutionFile) {
        char a[256], b[256], c[256], d[256];
        // Entries are four phoneme names of up to 255 characters; the trailing space skips line
        // breaks, and reading stops at the first entry that does not give four names.
        while (std::fscanf(substitutionFile, "%255s %255s %255s %255s ", a, b, c, d) == 4) {
            db.alphabet.clone_sorted_unit_interval(db.alphabet.get_phonemeCode(a), db.alphabet.get_phonemeCode(b),
                                                   db.alphabet.get_phonemeCode(c), db.alphabet.get_phonemeCode(d));
        }
    }

    // After substitution, each diphone whose run is still empty (begin equals end) is reported but
    // not rejected.
    for (int first = 0; first < db.alphabet.nb_phonemes; ++first) {
        for (int second = 0; second < db.alphabet.nb_phonemes; ++second) {
            const SortedUnitInterval& cell = db.alphabet.get_interval(static_cast<unsigned char>(first), static_cast<unsigned char>(second));
            if (cell.begin == cell.end)
                std::fprintf(stderr, "SquareMatrix WARNING: %s-%s gives %u %u\n", db.alphabet.phonemes[first].name,
                             db.alphabet.phonemes[second].name, static_cast<unsigned>(cell.begin), static_cast<unsigned>(cell.end));
        }
    }
    // 125 ms of samples at the database rate; at 16000 Hz that is 16000 * 125 / 1000 = 2000.
    db.pause_length = static_cast<uint32_t>(db.freq * 125.0 / 1000.0);
    db.index_units();
    *this = std::move(db);
}

// Sets, for each diphone, the run [begin, end) of sorted positions holding it. For diphones (3,7),
// (3,7), (4,1) at positions 0 to 2, cell (3,7) gets [0,2) and cell (4,1) gets [2,3). Cells of
// absent diphones are left untouched.
void SelectorDatabase::build_intervals()
{
    unsigned previousKey = 0;
    for (uint32_t k = 0; k < nb_sorted; ++k) {
        uint32_t record = sorted[k];
        unsigned char first = units[record].code;
        unsigned char second = units[record + 1].code;
        // The first code in the high byte makes the numeric order of key match the sort's order on
        // (code, next code).
        unsigned key = (static_cast<unsigned>(first) << 8) | second;
        if (k > 0 && key == previousKey)
            continue;
        // A key that drops means sorted is not grouped by diphone, so the runs would overlap; it
        // is a fatal data error.
        if (k > 0 && key < previousKey) {
            std::fprintf(stderr, "Index= %u Unit=%u ", static_cast<unsigned>(k), static_cast<unsigned>(record));
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "sorted indexes are not growing  %i-%i %i-%i\n",
                           static_cast<int>(previousKey >> 8), static_cast<int>(previousKey & 0xFF), static_cast<int>(first),
                           static_cast<int>(second));
        }
        // A new diphone closes the previous one's run at k.
        if (k > 0)
            alphabet.interval_cell(static_cast<unsigned char>(previousKey >> 8), static_cast<unsigned char>(previousKey & 0xFF)).end = k;
        alphabet.interval_cell(first, second).begin = k;
        previousKey = key;
    }
    // The last diphone's run has no successor to close it, so it ends at nb_sorted.
    if (nb_sorted > 0)
        alphabet.interval_cell(static_cast<unsigned char>(previousKey >> 8), static_cast<unsigned char>(previousKey & 0xFF)).end = nb_sorted;
}
