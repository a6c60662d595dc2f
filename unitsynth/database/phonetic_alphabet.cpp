/*
 * Reads, writes and queries a voice's phoneme table and its diphone interval matrix, stored as a
 * little-endian binary block: a 32-bit count n, then n records of 100 bytes, then n·n cells of 16
 * bytes in row-major order. load_binary decodes into local vectors, checks the count, the names
 * and the costs, and swaps the vectors in only at the end; dump_binary writes the same layout
 * back. A phoneme's code is its index in the table. The lookups bounds-check a code through
 * get_phoneme and find diphone (a, b) at cell a·n + b. check_intervals is the later pass that
 * tests the cells against the length of the database's sorted index.
 */
#include "database/phonetic_alphabet.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/error_function.h"
#include "database/unit_phonological.h"
#include "files/zelriff.h"

namespace {

const char kSource[] = "../src/phonetic_alphabet";

// Lays a phoneme out as its 100-byte record: the name in bytes 0–7, class1 and class2 as
// little-endian words at 8 and 12, then the 21 costs as 4-byte floats from byte 16 (16 + 21·4 =
// 100).
void encode_phoneme(const PhonemeDescription& phoneme, unsigned char* bytes)
{
    // Bytes after the name's NUL are written as zero.
    std::memset(bytes, 0, sizeof phoneme.name);
    std::memcpy(bytes, phoneme.name, strnlen(phoneme.name, sizeof phoneme.name));
    le_put32(bytes + 8, static_cast<uint32_t>(phoneme.class1));
    le_put32(bytes + 12, static_cast<uint32_t>(phoneme.class2));
    for (int i = 0; i < PhonemeDescription::COST_COUNT; ++i)
        le_put_float(bytes + 16 + 4 * i, phoneme.costs[i]);
}

// Inverse of encode_phoneme. All 8 name bytes are copied as they are, so a name with no NUL is
// caught by the caller's strnlen test, not here.
void decode_phoneme(const unsigned char* bytes, PhonemeDescription& phoneme)
{
    std::memcpy(phoneme.name, bytes, sizeof phoneme.name);
    phoneme.class1 = static_cast<int32_t>(le_get32(bytes + 8));
    phoneme.class2 = static_cast<int32_t>(le_get32(bytes + 12));
    for (int i = 0; i < PhonemeDescription::COST_COUNT; ++i)
        phoneme.costs[i] = le_get_float(bytes + 16 + 4 * i);
}

} // namespace

void PhoneticAlphabet::load_binary(DataInHandler& in)
{
    unsigned char count[4];
    if (in.fread(count, 1, sizeof count) != sizeof count)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Truncated phonetic alphabet: no phoneme count");
    // The count is taken as signed, so a word with its top bit set is rejected as negative instead
    // of sizing huge vectors.
    int32_t n = static_cast<int32_t>(le_get32(count));
    if (n < 0 || n > ALPHABET_MAX_PHONEMES)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong number of phonemes: %i", static_cast<int>(n));

    std::vector<PhonemeDescription> table;
    std::vector<SortedUnitInterval> cells;
    std::vector<unsigned char> bytes;
    try {
        table.resize(static_cast<size_t>(n));
        cells.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
        size_t tableBytes = table.size() * PHONEME_DESCRIPTION_FILE_SIZE;
        size_t cellBytes = cells.size() * SORTED_UNIT_INTERVAL_FILE_SIZE;
        // One scratch buffer serves both reads, so it takes the larger need. For n = 50 the table
        // needs 5000 bytes and the cells 2500·16 = 40000, so the buffer gets 40000. For n = 0 both
        // needs are 0 and it still gets 1 byte.
        bytes.resize(tableBytes > cellBytes ? tableBytes : (cellBytes > 0 ? cellBytes : 1));
    } catch (const std::bad_alloc&) {
        error_function(ERROR_KIND_MEMORY, kSource, __LINE__, "Can't allocate memory");
    }

    // When n = 0 the read is skipped and the table stays empty.
    if (n > 0 && in.fread(bytes.data(), PHONEME_DESCRIPTION_FILE_SIZE, static_cast<unsigned>(n)) != static_cast<unsigned>(n))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Truncated phonetic alphabet: phoneme table cut short");
    for (int32_t i = 0; i < n; ++i) {
        PhonemeDescription& phoneme = table[static_cast<size_t>(i)];
        decode_phoneme(bytes.data() + PHONEME_DESCRIPTION_FILE_SIZE * static_cast<size_t>(i), phoneme);
        // A name that fills the 8-byte field with no NUL is rejected, and so is an empty one.
        // Every loaded name is therefore a C string of 1 to 7 characters.
        if (strnlen(phoneme.name, sizeof phoneme.name) == sizeof phoneme.name || phoneme.name[0] == '\0')
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Phoneme %i has no proper name", static_cast<int>(i));
        for (int c = 0; c < PhonemeDescription::COST_COUNT; ++c) {
            if (!std::isfinite(phoneme.costs[c]))
                error_function(ERROR_KIND_DATA, kSource, __LINE__, "Cost %i of phoneme %s is not a number", c, phoneme.name);
        }
    }

    // The cells are decoded without checks here; their runs are tested against the sorted index
    // later, by check_intervals.
    unsigned cellCount = static_cast<unsigned>(cells.size());
    if (cellCount > 0 && in.fread(bytes.data(), SORTED_UNIT_INTERVAL_FILE_SIZE, cellCount) != cellCount)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Truncated phonetic alphabet: interval matrix cut short");
    for (unsigned i = 0; i < cellCount; ++i) {
        const unsigned char* p = bytes.data() + SORTED_UNIT_INTERVAL_FILE_SIZE * i;
        // The two reserved words in the file are never read. The loaded cell holds zeros there, as
        // dump_binary writes them.
        cells[i].reserved0 = 0;
        cells[i].reserved1 = 0;
        cells[i].begin = le_get32(p + 8);
        cells[i].end = le_get32(p + 12);
    }

    // The members change only here, after every read and check has passed.
    nb_phonemes = n;
    phonemes.swap(table);
    intervals.swap(cells);
}

// The 100-byte buffer is reused for the count and for each 16-byte cell. Once ok is false, the &&
// skips every later fwrite, so output stops at the first failed write. The count comes from
// nb_phonemes but the records come from phonemes, so the two must agree for load_binary to read
// the block back.
bool PhoneticAlphabet::dump_binary(FILE* out) const
{
    unsigned char bytes[PHONEME_DESCRIPTION_FILE_SIZE];
    le_put32(bytes, static_cast<uint32_t>(nb_phonemes));
    bool ok = std::fwrite(bytes, 1, 4, out) == 4;
    for (const PhonemeDescription& phoneme : phonemes) {
        encode_phoneme(phoneme, bytes);
        ok = ok && std::fwrite(bytes, 1, PHONEME_DESCRIPTION_FILE_SIZE, out) == PHONEME_DESCRIPTION_FILE_SIZE;
    }
    for (const SortedUnitInterval& cell : intervals) {
        le_put32(bytes, 0);
        le_put32(bytes + 4, 0);
        le_put32(bytes + 8, cell.begin);
        le_put32(bytes + 12, cell.end);
        ok = ok && std::fwrite(bytes, 1, SORTED_UNIT_INTERVAL_FILE_SIZE, out) == SORTED_UNIT_INTERVAL_FILE_SIZE;
    }
    return ok;
}

// Linear search in code order, so when two names are equal the lower code wins. The strlen test
// rejects names of 8 or more characters, which strncmp alone would match on their first 8 bytes.
// When there is no match, or name is null, the call ends in error_function.
unsigned char PhoneticAlphabet::get_phonemeCode(const char* name) const
{
    if (name) {
        for (size_t i = 0; i < phonemes.size(); ++i) {
            if (std::strncmp(phonemes[i].name, name, sizeof phonemes[i].name) == 0 &&
                std::strlen(name) < sizeof phonemes[i].name)
                return static_cast<unsigned char>(i);
        }
    }
    error_function(ERROR_KIND_DATA, kSource, __LINE__, "Unknown phoneme: %s", name ? name : "(null)");
}

const char* PhoneticAlphabet::get_phonemeName(unsigned char code) const
{
    // Tested before the bounds check, so this code gets a name even though it is no table index.
    if (code == UNIT_NO_PHONEME)
        return "UNDEFINED";
    return get_phoneme(code).name;
}

const PhonemeDescription& PhoneticAlphabet::get_phoneme(unsigned char code) const
{
    if (code >= phonemes.size())
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Unknown phoneme code: %i", static_cast<int>(code));
    return phonemes[code];
}

const SortedUnitInterval& PhoneticAlphabet::get_interval(unsigned char first, unsigned char second) const
{
    // Called only for their bounds checks; the returned descriptions are unused.
    get_phoneme(first);
    get_phoneme(second);
    // Row-major layout: with 40 phonemes, diphone (3, 5) is cell 3·40 + 5 = 125.
    return intervals[static_cast<size_t>(first) * phonemes.size() + second];
}

SortedUnitInterval& PhoneticAlphabet::interval_cell(unsigned char first, unsigned char second)
{
    // Removing const is sound here because the cell belongs to a vector of this non-const object.
    return const_cast<SortedUnitInterval&>(get_interval(first, second));
}

void PhoneticAlphabet::clone_sorted_unit_interval(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    // Only begin and end are copied, so the target's reserved words stay as they were. An unset
    // source has both ends equal to SORTED_UNIT_INTERVAL_NONE, so it also triggers the warning,
    // and the target then becomes unset.
    SortedUnitInterval source = get_interval(a, b);
    if (source.begin == source.end) {
        std::fprintf(stderr, "DiphoneCopy WARNING: %s-%s onto %s-%s give %u %u\n", get_phonemeName(a), get_phonemeName(b),
                     get_phonemeName(c), get_phonemeName(d), static_cast<unsigned>(source.begin),
                     static_cast<unsigned>(source.end));
    }
    SortedUnitInterval& target = interval_cell(c, d);
    target.begin = source.begin;
    target.end = source.end;
}

void PhoneticAlphabet::check_intervals(uint32_t nbSorted) const
{
    // Cell i is diphone (i / n, i % n), which is how the message names its two phonemes. A run may
    // be empty (begin == end) and may end at nbSorted itself, because end is exclusive.
    for (size_t i = 0; i < intervals.size(); ++i) {
        const SortedUnitInterval& cell = intervals[i];
        if (cell.is_unset())
            continue;
        if (cell.begin > cell.end || cell.end > nbSorted) {
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong interval %s-%s: %u %u",
                           phonemes[i / phonemes.size()].name, phonemes[i % phonemes.size()].name,
                           static_cast<unsigned>(cell.begin), static_cast<unsigned>(cell.end));
        }
    }
}
