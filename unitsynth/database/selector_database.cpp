#include "database/selector_database.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/error_function.h"
#include "files/zelriff.h"

namespace {

const char kSource[] = "../src/selector_database";
const char kMagic[8] = {'N', 'U', 'U', 'L', '0', '.', '2', '\0'};
// Records and index entries are read in blocks, so that a count larger
// than the file never sizes an allocation by itself.
const unsigned kBlock = 1024;

[[noreturn]] void truncated(const char* section)
{
    error_function(ERROR_KIND_DATA, kSource, __LINE__, "Truncated binary dump: %s cut short", section);
}

[[noreturn]] void out_of_memory()
{
    error_function(ERROR_KIND_MEMORY, kSource, __LINE__, "Can't allocate memory");
}

void read_units(DataInHandler& in, uint64_t count, std::vector<UnitAcoustic>& units)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(kBlock) * UNIT_ACOUSTIC_FILE_SIZE);
    while (units.size() < count) {
        unsigned n = static_cast<unsigned>(count - units.size() < kBlock ? count - units.size() : kBlock);
        if (in.fread(bytes.data(), UNIT_ACOUSTIC_FILE_SIZE, n) != n)
            truncated("unit records");
        for (unsigned i = 0; i < n; ++i) {
            UnitAcoustic unit{};
            unit.decode(bytes.data() + static_cast<size_t>(i) * UNIT_ACOUSTIC_FILE_SIZE);
            units.push_back(unit);
        }
    }
}

void read_index(DataInHandler& in, uint64_t count, std::vector<uint32_t>& sorted)
{
    unsigned char bytes[kBlock * 4];
    while (sorted.size() < count) {
        unsigned n = static_cast<unsigned>(count - sorted.size() < kBlock ? count - sorted.size() : kBlock);
        if (in.fread(bytes, 4, n) != n)
            truncated("sorted index");
        for (unsigned i = 0; i < n; ++i)
            sorted.push_back(le_get32(bytes + 4 * i));
    }
}

uint32_t pause_length_at(uint16_t freq)
{
    return static_cast<uint32_t>(freq * 125.0 / 1000.0);
}

} // namespace

const UnitAcoustic* SelectorDatabase::their_units = nullptr;

SelectorDatabase::SelectorDatabase() : pause_length(0), nb_cep(0), nb_units(0), nb_sorted(0), freq(0)
{
    std::memset(base_name, 0, sizeof base_name);
}

char* read_zstring_buffer(char* buffer, int size, DataInHandler& in)
{
    for (int i = 0; i < size; ++i) {
        int c = in.fgetc();
        buffer[i] = static_cast<char>(c == EOF ? 0xFF : c);
        if (c == 0)
            break;
    }
    buffer[size - 1] = '\0';
    return buffer;
}

void SelectorDatabase::load_binary(DataInHandler& in)
{
    SelectorDatabase db;

    char magic[10];
    read_zstring_buffer(magic, sizeof magic, in);
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong binary dump");
    int recordSize = in.fgetc();
    if (recordSize != static_cast<int>(UNIT_ACOUSTIC_FILE_SIZE))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "UnitAcoustic size doesn't match: %i %i", recordSize,
                       static_cast<int>(UNIT_ACOUSTIC_FILE_SIZE));
    read_zstring_buffer(db.base_name, sizeof db.base_name, in);

    unsigned char header[8];
    if (in.fread(header, 1, sizeof header) != sizeof header)
        truncated("header");
    db.nb_cep = le_get16(header);
    db.freq = le_get16(header + 2);
    db.nb_units = le_get32(header + 4);
    if (db.nb_cep > UNIT_MAX_CEPSTRUM)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Too many spectral coefficients %i", static_cast<int>(db.nb_cep));
    if (db.freq == 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong sampling rate 0");
    if (db.nb_units == UINT32_MAX)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong number of units %u", static_cast<unsigned>(db.nb_units));

    unsigned char count[4];
    try {
        read_units(in, static_cast<uint64_t>(db.nb_units) + 1, db.units);
        if (in.fread(count, 1, sizeof count) != sizeof count)
            truncated("sorted index size");
        db.nb_sorted = le_get32(count);
        if (db.nb_sorted > db.nb_units)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: %u units sorted out of %u",
                           static_cast<unsigned>(db.nb_sorted), static_cast<unsigned>(db.nb_units));
        read_index(in, db.nb_sorted, db.sorted);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    db.alphabet.load_binary(in);
    db.check_consistency();
    db.pause_length = pause_length_at(db.freq);
    *this = std::move(db);
}

void SelectorDatabase::check_consistency() const
{
    const UnitAcoustic& first = units.front();
    const UnitAcoustic& last = units.back();
    if (!first.is_boundary() || !last.is_boundary())
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: the first and last records must be boundaries");
    uint32_t unitCount = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const UnitAcoustic& unit = units[i];
        bool knownCode = unit.code < alphabet.nb_phonemes || (unit.is_boundary() && unit.code == UNIT_NO_PHONEME);
        bool halves = unit.is_boundary() || (unit.lenleft != 0 && unit.lenright != 0);
        if (unit.start < 0 || !knownCode || !halves)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: record %u is malformed",
                           static_cast<unsigned>(i));
        if (!unit.is_boundary())
            ++unitCount;
    }
    if (unitCount != nb_sorted)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: %u units, %u sorted",
                       static_cast<unsigned>(unitCount), static_cast<unsigned>(nb_sorted));
    std::vector<bool> seen(units.size(), false);
    for (uint32_t record : sorted) {
        if (record >= units.size() || units[record].is_boundary() || seen[record])
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: sorted entry %u", static_cast<unsigned>(record));
        seen[record] = true;
    }
    alphabet.check_intervals(nb_sorted);
}

bool SelectorDatabase::dump_binary(FILE* out) const
{
    if (units.size() != static_cast<uint64_t>(nb_units) + 1 || sorted.size() != nb_sorted)
        return false;
    bool ok = std::fwrite(kMagic, 1, sizeof kMagic, out) == sizeof kMagic;
    ok = ok && std::fputc(static_cast<int>(UNIT_ACOUSTIC_FILE_SIZE), out) != EOF;
    size_t nameLength = strnlen(base_name, sizeof base_name - 1);
    ok = ok && std::fwrite(base_name, 1, nameLength, out) == nameLength && std::fputc('\0', out) != EOF;

    unsigned char bytes[UNIT_ACOUSTIC_FILE_SIZE];
    le_put16(bytes, nb_cep);
    le_put16(bytes + 2, freq);
    le_put32(bytes + 4, nb_units);
    ok = ok && std::fwrite(bytes, 1, 8, out) == 8;
    for (const UnitAcoustic& unit : units) {
        unit.encode(bytes);
        ok = ok && std::fwrite(bytes, 1, UNIT_ACOUSTIC_FILE_SIZE, out) == UNIT_ACOUSTIC_FILE_SIZE;
    }
    le_put32(bytes, nb_sorted);
    ok = ok && std::fwrite(bytes, 1, 4, out) == 4;
    for (uint32_t record : sorted) {
        le_put32(bytes, record);
        ok = ok && std::fwrite(bytes, 1, 4, out) == 4;
    }
    ok = ok && alphabet.dump_binary(out);
    return ok && std::fflush(out) == 0 && !std::ferror(out);
}

void SelectorDatabase::resample_boundaries(int rate)
{
    if (rate <= 0 || rate > 65535)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong sampling rate %i", rate);
    if (rate == freq)
        return;
    double ratio = static_cast<double>(rate) / freq;
    for (size_t i = 0; i + 1 < units.size(); ++i)
        units[i].apply_freq_ratio(ratio);
    freq = static_cast<uint16_t>(rate);
    pause_length = pause_length_at(freq);
}

uint64_t SelectorDatabase::audio_end() const
{
    uint64_t end = 0;
    for (const UnitAcoustic& unit : units) {
        // A boundary is no unit: its start is never read (and the last
        // one keeps its position through a rate conversion).
        if (unit.is_boundary())
            continue;
        uint64_t last = static_cast<uint64_t>(static_cast<uint32_t>(unit.start)) + unit.lenleft + unit.lenright;
        if (last > end)
            end = last;
    }
    return end;
}

unsigned SelectorDatabase::lower_bound(TSyllTone tone, unsigned first, unsigned last) const
{
    if (last > sorted.size())
        last = static_cast<unsigned>(sorted.size());
    if (first > last)
        first = last;
    while (first < last) {
        unsigned middle = first + (last - first) / 2;
        if (static_cast<TSyllTone>(units[sorted[middle]].tone) < tone)
            first = middle + 1;
        else
            last = middle;
    }
    return first;
}

unsigned SelectorDatabase::upper_bound(TSyllTone tone, unsigned first, unsigned last) const
{
    if (last > sorted.size())
        last = static_cast<unsigned>(sorted.size());
    if (first > last)
        first = last;
    while (first < last) {
        unsigned middle = first + (last - first) / 2;
        if (static_cast<TSyllTone>(units[sorted[middle]].tone) <= tone)
            first = middle + 1;
        else
            last = middle;
    }
    return first;
}

void SelectorDatabase::get_sorted_tone_interval(TSyllTone tone, unsigned first, unsigned last, unsigned& lo, unsigned& hi) const
{
    lo = lower_bound(tone, first, last);
    hi = upper_bound(tone, first, last);
}

int SelectorDatabase::compare_unit_keys(const uint32_t* a, const uint32_t* b)
{
    const UnitAcoustic& ua = their_units[*a];
    const UnitAcoustic& ub = their_units[*b];
    if (ua.code != ub.code)
        return ua.code < ub.code ? -1 : 1;
    const UnitAcoustic& na = their_units[*a + 1];
    const UnitAcoustic& nb = their_units[*b + 1];
    if (na.code != nb.code)
        return na.code < nb.code ? -1 : 1;
    if (ua.tone != ub.tone)
        return ua.tone < ub.tone ? -1 : 1;
    if (*a != *b)
        return *a < *b ? -1 : 1;
    return 0;
}
