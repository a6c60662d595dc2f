/*
 * Loads, checks, saves and indexes a unit-selection database. The binary dump is little-endian and
 * holds, in order: a magic string, a record-size byte, a base name, and a header of cepstrum
 * count, sampling rate and unit count. Then come nb_units + 1 unit records, a sorted index of
 * record numbers, and the phonetic alphabet block. load_binary fills a local database, runs
 * check_consistency, derives pause_length and builds the search indexes with index_units, then
 * moves the result into *this. index_units builds the syllable-nucleus index first, then one
 * columnar key row per sorted position. Tone searches and the far syllable lookups use those
 * indexes when their sizes match, and otherwise walk the records.
 */
#include "database/selector_database.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "base/error_function.h"
#include "base/prefetch.h"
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

// Appends count records in blocks of kBlock, so units grows only as records actually arrive. For
// example, count 2500 reads blocks of 1024, 1024 and then 452. A short block ends in truncated().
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

// Uses the same block scheme as read_units, for 32-bit little-endian record numbers; the 4 KiB
// buffer lives on the stack.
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

// Computes freq·125/1000, truncated: 16000 gives 2000, and 22050 gives 2756 (2756.25 cut).
uint32_t pause_length_at(uint16_t freq)
{
    return static_cast<uint32_t>(freq * 125.0 / 1000.0);
}

} // namespace

// compare_unit_keys reads records through this pointer. It must point at the units being compared,
// including the record after each entry, before any comparison.
const UnitAcoustic* SelectorDatabase::their_units = nullptr;

SelectorDatabase::SelectorDatabase() : pause_length(0), nb_cep(0), nb_units(0), nb_sorted(0), freq(0)
{
    std::memset(base_name, 0, sizeof base_name);
}

// Reads at most size bytes, stopping after a NUL. EOF is stored as 0xFF rather than as a
// terminator, so a cut-off string cannot match an expected one. The last byte is forced to NUL
// whatever was read, so size must be at least 1.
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

    // The stored magic is 8 bytes ending in its NUL. The read therefore stops after 8 of the 10
    // bytes, and memcmp tests all 8, the NUL included.
    char magic[10];
    read_zstring_buffer(magic, sizeof magic, in);
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong binary dump");
    // A dump written with another record size is refused outright.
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
    // nb_units + 1 records are stored, and this is the one count whose record total would not fit
    // in 32 bits.
    if (db.nb_units == UINT32_MAX)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong number of units %u", static_cast<unsigned>(db.nb_units));

    unsigned char count[4];
    try {
        // The + 1 is taken in 64 bits. The records between the first and the last boundary hold
        // the units.
        read_units(in, static_cast<uint64_t>(db.nb_units) + 1, db.units);
        if (in.fread(count, 1, sizeof count) != sizeof count)
            truncated("sorted index size");
        db.nb_sorted = le_get32(count);
        // Checked before read_index, so the index read is never longer than the unit count.
        if (db.nb_sorted > db.nb_units)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: %u units sorted out of %u",
                           static_cast<unsigned>(db.nb_sorted), static_cast<unsigned>(db.nb_units));
        read_index(in, db.nb_sorted, db.sorted);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    // The alphabet comes last in the file. It must be loaded before check_consistency, which tests
    // unit codes and intervals against it.
    db.alphabet.load_binary(in);
    db.check_consistency();
    db.pause_length = pause_length_at(db.freq);
    // Indexing runs on the local copy; *this changes only in the final move, which hands over
    // records, index, alphabet and the built indexes together.
    db.index_units();
    *this = std::move(db);
}

void SelectorDatabase::check_consistency() const
{
    // units is not empty here, because load_binary reads nb_units + 1 records before calling this.
    const UnitAcoustic& first = units.front();
    const UnitAcoustic& last = units.back();
    if (!first.is_boundary() || !last.is_boundary())
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: the first and last records must be boundaries");
    uint32_t unitCount = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const UnitAcoustic& unit = units[i];
        // A code is known when it is a table index. UNIT_NO_PHONEME is allowed only on boundaries.
        bool knownCode = unit.code < alphabet.nb_phonemes || (unit.is_boundary() && unit.code == UNIT_NO_PHONEME);
        // Every record that is not a boundary needs nonzero left and right halves.
        bool halves = unit.is_boundary() || (unit.lenleft != 0 && unit.lenright != 0);
        if (unit.start < 0 || !knownCode || !halves)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: record %u is malformed",
                           static_cast<unsigned>(i));
        if (!unit.is_boundary())
            ++unitCount;
    }
    // The count here must equal nb_sorted, and every index entry below must be distinct, in range
    // and not a boundary. Together these mean the index holds each non-boundary record exactly
    // once.
    if (unitCount != nb_sorted)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: %u units, %u sorted",
                       static_cast<unsigned>(unitCount), static_cast<unsigned>(nb_sorted));
    std::vector<bool> seen(units.size(), false);
    for (uint32_t record : sorted) {
        if (record >= units.size() || units[record].is_boundary() || seen[record])
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Inconsistent binary dump: sorted entry %u", static_cast<unsigned>(record));
        seen[record] = true;
    }
    // Intervals are tested last, once nb_sorted is known to match the index.
    alphabet.check_intervals(nb_sorted);
}

bool SelectorDatabase::dump_binary(FILE* out) const
{
    // A database whose vectors disagree with its counts is refused before anything is written.
    if (units.size() != static_cast<uint64_t>(nb_units) + 1 || sorted.size() != nb_sorted)
        return false;
    // Only the 8 magic bytes are written; load_binary's 10-byte read stops at their final NUL.
    bool ok = std::fwrite(kMagic, 1, sizeof kMagic, out) == sizeof kMagic;
    ok = ok && std::fputc(static_cast<int>(UNIT_ACOUSTIC_FILE_SIZE), out) != EOF;
    // At most sizeof base_name - 1 characters are written, plus a NUL, so a loader buffer of the
    // same size holds the whole name.
    size_t nameLength = strnlen(base_name, sizeof base_name - 1);
    ok = ok && std::fwrite(base_name, 1, nameLength, out) == nameLength && std::fputc('\0', out) != EOF;

    unsigned char bytes[UNIT_ACOUSTIC_FILE_SIZE];
    le_put16(bytes, nb_cep);
    le_put16(bytes + 2, freq);
    le_put32(bytes + 4, nb_units);
    // The header holds the cepstrum count and the rate as 16-bit words and the unit count as a
    // 32-bit word, matching load_binary's 8-byte read.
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
    // Buffered writes may fail only when flushed, so the flush and the stream's error flag are
    // part of the result.
    return ok && std::fflush(out) == 0 && !std::ferror(out);
}

void SelectorDatabase::resample_boundaries(int rate)
{
    // The upper limit keeps the rate within the 16-bit freq field.
    if (rate <= 0 || rate > 65535)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong sampling rate %i", rate);
    if (rate == freq)
        return;
    // For example, going from 16000 to 22050 gives a ratio of 1.378125.
    double ratio = static_cast<double>(rate) / freq;
    // Every record but the last is scaled; the last boundary keeps its position.
    for (size_t i = 0; i + 1 < units.size(); ++i)
        units[i].apply_freq_ratio(ratio);
    freq = static_cast<uint16_t>(rate);
    pause_length = pause_length_at(freq);
    // The keys hold the half lengths.
    if (!keys.empty())
        index_units();
}

uint64_t SelectorDatabase::audio_end() const
{
    uint64_t end = 0;
    for (const UnitAcoustic& unit : units) {
        // A boundary is no unit: its start is never read (and the last
        // one keeps its position through a rate conversion).
        if (unit.is_boundary())
            continue;
        // start is at least 0 after check_consistency, so reading it as unsigned is exact, and the
        // 64-bit sum cannot overflow.
        uint64_t last = static_cast<uint64_t>(static_cast<uint32_t>(unit.start)) + unit.lenleft + unit.lenright;
        if (last > end)
            end = last;
    }
    // Returns 0 when every record is a boundary.
    return end;
}

namespace {

// Orders sorted entries by their unit's tone, or the keys' tones.
struct ToneOrder {
    const std::vector<UnitAcoustic>& units;
    TSyllTone of(uint32_t record) const { return units[record].tone; }
    TSyllTone of(uint8_t tone) const { return tone; }
    // The two argument orders serve lower_bound (entry, tone) and upper_bound (tone, entry). of()
    // turns either a sorted record number or a key tone into a tone, so one comparator works on
    // both columns.
    template <class Entry>
    bool operator()(const Entry& entry, TSyllTone tone) const { return of(entry) < tone; }
    template <class Entry>
    bool operator()(TSyllTone tone, const Entry& entry) const { return tone < of(entry); }
};

// The bound of tone in the positions [first, last) of sorted (held inside
// it), found in the keys when they are made, else in the records.
template <bool Upper>
unsigned tone_bound(const SelectorDatabase& db, TSyllTone tone, unsigned first, unsigned last)
{
    // Out-of-range bounds are clamped, and first > last becomes an empty range, so the search
    // stays inside sorted.
    if (last > db.sorted.size())
        last = static_cast<unsigned>(db.sorted.size());
    if (first > last)
        first = last;
    const ToneOrder order{db.units};
    // Keys are used once index_units has built one per sorted position. Either way the range must
    // already be ordered by tone, as a binary search needs. The result is an absolute position in
    // sorted: if positions 10 to 15 hold tones 1, 1, 2, 2, 2, 3, the bounds of tone 2 are 12 and
    // 15.
    if (db.keys.size() == db.sorted.size()) {
        const std::vector<uint8_t>& tones = db.keys.tone[0];
        auto from = tones.begin() + first, to = tones.begin() + last;
        return static_cast<unsigned>((Upper ? std::upper_bound(from, to, tone, order) : std::lower_bound(from, to, tone, order)) -
                                     tones.begin());
    }
    auto from = db.sorted.begin() + first, to = db.sorted.begin() + last;
    return static_cast<unsigned>((Upper ? std::upper_bound(from, to, tone, order) : std::lower_bound(from, to, tone, order)) -
                                 db.sorted.begin());
}

} // namespace

unsigned SelectorDatabase::lower_bound(TSyllTone tone, unsigned first, unsigned last) const
{
    return tone_bound<false>(*this, tone, first, last);
}

unsigned SelectorDatabase::upper_bound(TSyllTone tone, unsigned first, unsigned last) const
{
    return tone_bound<true>(*this, tone, first, last);
}

// [lo, hi) is the run of entries with this tone; lo == hi when there is none.
void SelectorDatabase::get_sorted_tone_interval(TSyllTone tone, unsigned first, unsigned last, unsigned& lo, unsigned& hi) const
{
    lo = lower_bound(tone, first, last);
    hi = upper_bound(tone, first, last);
}

// Every column gets the same length, so one position across all columns is one sorted entry.
void SortedUnitKeys::resize(size_t count)
{
    for (std::vector<uint16_t>* column : {&f0[0], &f0[1], &lenleft, &lenright})
        column->resize(count);
    for (std::vector<uint8_t>* column : {&code[0], &code[1], &tone[0], &tone[1], &wnature[0], &wnature[1], &syllable[0],
                                         &syllable[1], &nucleusTone[0], &nucleusTone[1], &reach, &tonal})
        column->resize(count);
    for (int i = 0; i < SORTED_UNIT_KEY_CONTEXT; ++i) {
        before[i].resize(count);
        after[i].resize(count);
    }
}

// Hints entries [begin, begin + n) of every column, so begin + n must not pass the columns' size.
void SortedUnitKeys::prefetch(size_t begin, size_t n) const
{
    for (const std::vector<uint16_t>* column : {&f0[0], &f0[1], &lenleft, &lenright})
        prefetch_bytes(column->data() + begin, n * sizeof(uint16_t));
    for (const std::vector<uint8_t>* column : {&code[0], &code[1], &tone[0], &tone[1], &wnature[0], &wnature[1], &syllable[0],
                                               &syllable[1], &nucleusTone[0], &nucleusTone[1], &reach, &tonal})
        prefetch_bytes(column->data() + begin, n);
    for (int i = 0; i < SORTED_UNIT_KEY_CONTEXT; ++i) {
        prefetch_bytes(before[i].data() + begin, n);
        prefetch_bytes(after[i].data() + begin, n);
    }
}

// Column [0] gets the unit's labels and column [1] those of the record after it. position must be
// below the size given to resize.
void SortedUnitKeys::set(size_t position, const SortedUnitKey& key)
{
    const SortedUnitKey::Labels* labels[] = {&key.unit, &key.next};
    for (int i = 0; i < 2; ++i) {
        f0[i][position] = labels[i]->f0;
        code[i][position] = labels[i]->code;
        tone[i][position] = labels[i]->tone;
        wnature[i][position] = labels[i]->wnature;
        syllable[i][position] = labels[i]->syllable;
        nucleusTone[i][position] = key.nucleusTone[i];
    }
    lenleft[position] = key.lenleft;
    lenright[position] = key.lenright;
    for (int i = 0; i < SORTED_UNIT_KEY_CONTEXT; ++i) {
        before[i][position] = key.before[i];
        after[i][position] = key.after[i];
    }
    reach[position] = key.reach;
    tonal[position] = key.tonal;
}

SortedUnitKey SelectorDatabase::make_key(uint32_t record, const UnitAcoustic* prevNucleus, const UnitAcoustic* nextNucleus) const
{
    const UnitRange<UnitAcoustic> range = unit_range();
    const UnitAcoustic& unit = units[record];
    // The key is zero-initialized, so context slots that are not reached keep code 0; reach is the
    // only mark of which slots are valid.
    SortedUnitKey key{};
    key.unit = SortedUnitKey::Labels::of(unit);
    key.next = SortedUnitKey::Labels::of(units[record + 1]);
    key.lenleft = unit.lenleft;
    key.lenright = unit.lenright;
    // The backward walk starts on the unit, the forward one on the record
    // after it when that one is reached.
    const UnitAcoustic* back = &unit;
    // range.next may give null; REACH_NEXT records whether it did not.
    const UnitAcoustic* ahead = range.next(&unit);
    if (ahead)
        key.reach |= SortedUnitKey::REACH_NEXT;
    // before[i] holds the code i + 1 units back, and after[i] the code i + 2 units ahead. A walk
    // that hits null stays null, so the reach bits of each side form an unbroken run from i = 0.
    for (int i = 0; i < SORTED_UNIT_KEY_CONTEXT; ++i) {
        back = back ? range.previous(back) : nullptr;
        if (back) {
            key.before[i] = back->code;
            key.reach |= SortedUnitKey::REACH_BEFORE << i;
        }
        ahead = ahead ? range.next(ahead) : nullptr;
        if (ahead) {
            key.after[i] = ahead->code;
            key.reach |= SortedUnitKey::REACH_AFTER << i;
        }
    }
    key.nucleusTone[0] = key.nucleusTone[1] = SortedUnitKey::NO_NUCLEUS;
    if (prevNucleus) {
        key.nucleusTone[0] = prevNucleus->tone;
        key.reach |= SortedUnitKey::REACH_PREV_NUCLEUS;
    }
    if (nextNucleus) {
        key.nucleusTone[1] = nextNucleus->tone;
        key.reach |= SortedUnitKey::REACH_NEXT_NUCLEUS;
    }
    // A code outside the table counts as not tonal; otherwise class2 == 1 marks a tonal phoneme.
    auto tonal = [this](unsigned char code) { return code < alphabet.phonemes.size() && alphabet.phonemes[code].class2 == 1; };
    key.tonal = (tonal(key.unit.code) ? SortedUnitKey::TONAL_UNIT : 0) | (tonal(key.next.code) ? SortedUnitKey::TONAL_NEXT : 0);
    return key;
}

SortedUnitKey SelectorDatabase::unit_key(uint32_t record) const
{
    // Builds the same key that index_units stores: the nucleus before the unit and the one after
    // its next record. record + 1 must exist.
    return make_key(record, prev_syllable(&units[record]), next_syllable(&units[record + 1]));
}

const UnitAcoustic* SelectorDatabase::far_prev_syllable(const UnitAcoustic* record) const
{
    // The nucleus index is used when it covers every record; otherwise unit_range walks to the
    // syllable.
    if (nuclei.size() == units.size())
        return nuclei.prev_syllable(units.data(), static_cast<size_t>(record - units.data()));
    return unit_range().get_prev_syllable(record);
}

const UnitAcoustic* SelectorDatabase::far_next_syllable(const UnitAcoustic* record) const
{
    if (nuclei.size() == units.size())
        return nuclei.next_syllable(units.data(), static_cast<size_t>(record - units.data()));
    return unit_range().get_next_syllable(record);
}

void SelectorDatabase::index_units()
{
    // Every entry is checked before any key is made, because make_key reads record + 1. An
    // out-of-range entry, a boundary, or the last record is rejected.
    for (size_t position = 0; position < sorted.size(); ++position) {
        uint32_t record = sorted[position];
        if (record >= units.size() || record + 1 >= units.size() || units[record].is_boundary())
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong sorted entry %u at %u", static_cast<unsigned>(record),
                           static_cast<unsigned>(position));
    }
    try {
        // The nuclei first: the keys hold the tones of the units' nuclei.
        NucleusIndex found;
        found.build(unit_range());
        nuclei = std::move(found);
        SortedUnitKeys made;
        made.resize(sorted.size());
        made.byDiphone = true;
        for (size_t position = 0; position < sorted.size(); ++position) {
            uint32_t record = sorted[position];
            made.set(position, make_key(record, prev_syllable(&units[record]), next_syllable(&units[record + 1])));
            if (position > 0) {
                // Codes fit in 8 bits, so code[0] << 8 | code[1] orders diphones by first phoneme,
                // then second. For example, (3, 7) gives 775, below (4, 0) at 1024. byDiphone
                // stays true only if these values never decrease.
                const int diphone = made.code[0][position] << 8 | made.code[1][position];
                made.byDiphone = made.byDiphone && (made.code[0][position - 1] << 8 | made.code[1][position - 1]) <= diphone;
            }
        }
        // The keys are built in a local and moved in, so a bad_alloc leaves the previous keys as
        // they were.
        keys = std::move(made);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
}

// Orders entries by unit code, then the next record's code, then tone, then record number, so two
// distinct entries never compare equal and any sort is deterministic. Both *a + 1 and *b + 1 must
// be valid records in their_units.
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
