/*
 * Tests the selector database: its binary image, the checks made on load, rate conversion of unit
 * positions, the search over units sorted by key, and the walks from a record to neighbouring
 * syllable nuclei. A hand-built two-phoneme database and its byte-by-byte image pin the format
 * down. Patched and truncated copies of that image must be refused with a fatal error. Random
 * record arrays then check that three results agree: the record walk, the whole-array result and
 * the nucleus index. The databases built here hold nb_units + 1 records.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "database/selector_database.h"
#include "synth_test_support.h"
#include "test_voice.h"
#include "unit_database_builder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends b to a copy of a, so an image can be written as a sum of its fields.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes zeros(size_t n) { return Bytes(n, 0); }
Bytes ones(size_t n) { return Bytes(n, 0xFF); }

// A zero-filled phoneme whose name is copied and truncated so that its last byte stays a NUL.
PhonemeDescription phoneme(const char* name, int32_t class1, int32_t class2)
{
    PhonemeDescription p{};
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.class1 = class1;
    p.class2 = class2;
    return p;
}

SortedUnitInterval cell(uint32_t begin, uint32_t end)
{
    return SortedUnitInterval{0x12345678, 0x9ABCDEF0, begin, end}; // reserved words are written as zero
}

// Two phonemes "_" and "a", one unit "a" between two boundaries.
SelectorDatabase tiny_database()
{
    SelectorDatabase db;
    std::strcpy(db.base_name, "tv");
    db.nb_cep = 2;
    db.freq = 16000;
    // nb_units is one less than the number of records: 2 for the three records below.
    db.nb_units = 2;
    UnitAcoustic first{};
    first.code = UNIT_NO_PHONEME;
    UnitAcoustic unit{};
    unit.start = 0x01020304;
    unit.lenleft = 0x0506;
    unit.lenright = 0x0708;
    unit.sylpos = 2;
    unit.wnature = 5;
    unit.f0 = 300;
    unit.tone = 3;
    unit.code = 1;
    unit.syltype = 5;
    unit.reserved9 = 0xAA;
    unit.reserved13 = 0x1F;
    unit.reserved14 = 0xBEEF;
    unit.energy = 0.5f;
    unit.cepstrum[0] = 1.0f;
    unit.cepstrum[1] = -2.0f;
    UnitAcoustic last{};
    last.start = 0x01030000;
    last.code = 0;
    db.units = {first, unit, last};
    db.nb_sorted = 1;
    db.sorted = {1};
    db.alphabet.nb_phonemes = 2;
    db.alphabet.phonemes = {phoneme("_", 0, 0), phoneme("a", 1, -1)};
    db.alphabet.phonemes[0].costs[1] = 1.0f;
    db.alphabet.phonemes[1].costs[0] = 0.25f;
    db.alphabet.phonemes[1].costs[20] = -1.5f;
    uint32_t none = SORTED_UNIT_INTERVAL_NONE;
    // Four cells, one per ordered pair of phonemes. get_interval(1, 0) reads the third cell, which
    // spans sorted positions 0 to 1 and so holds the only unit.
    db.alphabet.intervals = {cell(none, none), cell(none, none), cell(0, 1), cell(none, none)};
    return db;
}

// The same database, byte by byte.
Bytes tiny_image()
{
    Bytes header = Bytes{'N', 'U', 'U', 'L', '0', '.', '2', 0, 60, 't', 'v', 0} +
                   Bytes{0x02, 0x00, 0x80, 0x3E, 0x02, 0x00, 0x00, 0x00};
    // Record 0 is all zero except byte 12, the same place that the "unit code" case patches in
    // record 1, which holds UNIT_NO_PHONEME here.
    Bytes record0 = zeros(12) + Bytes{0xFF} + zeros(47);
    Bytes record1 = Bytes{0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x16, 0x00, 0x2C, 0x07, 0x01, 0x05, 0x00, 0x00} +
                    Bytes{0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0} + zeros(32);
    Bytes record2 = Bytes{0x00, 0x00, 0x03, 0x01} + zeros(56);
    Bytes index = Bytes{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    Bytes silence = Bytes{'_'} + zeros(7) + zeros(8) + zeros(4) + Bytes{0x00, 0x00, 0x80, 0x3F} + zeros(76);
    Bytes vowel = Bytes{'a'} + zeros(7) + Bytes{0x01, 0x00, 0x00, 0x00} + ones(4) + Bytes{0x00, 0x00, 0x80, 0x3E} + zeros(76) +
                  Bytes{0x00, 0x00, 0xC0, 0xBF};
    // An unset cell is eight zero bytes followed by a begin and an end each written as an all-ones
    // word.
    Bytes unset = zeros(8) + ones(8);
    Bytes cells = unset + unset + zeros(8) + Bytes{0, 0, 0, 0, 1, 0, 0, 0} + unset;
    return header + record0 + record1 + record2 + index + Bytes{0x02, 0x00, 0x00, 0x00} + silence + vowel + cells;
}

std::string as_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes as_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes dump(const SelectorDatabase& db)
{
    char* buffer = nullptr;
    size_t size = 0;
    // Dumps into a memory stream. The buffer and size are final only after fclose, and the buffer
    // is freed here once it has been copied.
    FILE* out = open_memstream(&buffer, &size);
    EXPECT_TRUE(db.dump_binary(out));
    std::fclose(out);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

SelectorDatabase load(const Bytes& bytes)
{
    zeltest::MemoryDataIn in(as_string(bytes));
    SelectorDatabase db;
    // load_binary refuses malformed input by throwing, so a load that is expected to fail is
    // wrapped in FatalMessage.
    db.load_binary(in);
    return db;
}

TEST(SelectorDatabaseBinary, DumpEqualsTheHandWrittenImage)
{
    EXPECT_EQ(dump(tiny_database()), tiny_image());
}

TEST(SelectorDatabaseBinary, ImageReloadsFieldByField)
{
    SelectorDatabase db = load(tiny_image());
    EXPECT_STREQ(db.base_name, "tv");
    EXPECT_EQ(db.nb_cep, 2);
    EXPECT_EQ(db.freq, 16000);
    EXPECT_EQ(db.pause_length, 2000u);
    ASSERT_EQ(db.nb_units, 2u);
    ASSERT_EQ(db.units.size(), 3u);
    const UnitAcoustic& unit = db.units[1];
    EXPECT_EQ(unit.start, 0x01020304);
    EXPECT_EQ(unit.lenleft, 0x0506);
    EXPECT_EQ(unit.lenright, 0x0708);
    EXPECT_EQ(unit.sylpos, 2);
    EXPECT_EQ(unit.wnature, 5);
    EXPECT_EQ(unit.f0, 300);
    EXPECT_EQ(unit.tone, 3);
    EXPECT_EQ(unit.code, 1);
    EXPECT_EQ(unit.syltype, 5);
    EXPECT_EQ(unit.energy, 0.5f);
    EXPECT_EQ(unit.cepstrum[1], -2.0f);
    EXPECT_EQ(db.units[0].code, UNIT_NO_PHONEME);
    EXPECT_EQ(db.sorted, std::vector<uint32_t>{1});
    ASSERT_EQ(db.alphabet.nb_phonemes, 2);
    EXPECT_EQ(db.alphabet.phonemes[1].class2, -1);
    // cost(target_f0_weight) reads the cost set at index 0.
    EXPECT_EQ(db.alphabet.phonemes[1].cost(PhonemeDescription::target_f0_weight), 0.25f);
    EXPECT_EQ(db.alphabet.phonemes[1].costs[20], -1.5f);
    EXPECT_EQ(db.alphabet.get_interval(1, 0).begin, 0u);
    EXPECT_EQ(db.alphabet.get_interval(1, 0).end, 1u);
    EXPECT_TRUE(db.alphabet.get_interval(0, 1).is_unset());
    // Dumping the reloaded database gives the image again, so loading keeps every field that the
    // dump writes.
    EXPECT_EQ(dump(db), tiny_image());
}

TEST(SelectorDatabaseBinary, EveryTruncationIsRefused)
{
    zeltest::WorkDir work;
    Bytes image = tiny_image();
    // Every proper prefix of the image, from empty to one byte short, must give a non-empty fatal
    // message.
    for (size_t length = 0; length < image.size(); ++length) {
        SCOPED_TRACE(length);
        Bytes cut(image.begin(), image.begin() + static_cast<long>(length));
        std::string message = zeltest::FatalMessage([&] { load(cut); });
        EXPECT_FALSE(message.empty());
    }
}

TEST(SelectorDatabaseBinary, MalformedHeadersAndInconsistentContentAreRefused)
{
    // Offsets in the tiny image: header 0-19, records 20/80/140, index
    // 200-207, alphabet count 208, phonemes 212/312, cells 412.
    struct Case {
        const char* name;
        size_t offset;
        Bytes patch;
        const char* error;
    };
    // Offsets count from the start of the image. 7 overwrites the NUL that ends the version
    // string. 92 is 12 bytes into record 1 at 80, the unit code. 240 is 28 bytes into phoneme 0 at
    // 212, which is cost 3. 412 - 4 is the last cost of phoneme 1. Cells are 16 bytes each from
    // 412, so 420 is the begin of cell 0 and 456 is the end of cell 2. A count of 1000 units at 16
    // runs past the file.
    const Case cases[] = {
        {"other version", 6, {'3'}, "Wrong binary dump"},
        {"no NUL in the first ten bytes", 7, {'X', 'Y', 'Z'}, "Wrong binary dump"},
        {"record size 64", 8, {64}, "UnitAcoustic size doesn't match: 64 60"},
        {"eleven cepstral coefficients", 12, {11, 0}, "Too many spectral coefficients 11"},
        {"rate 0", 14, {0, 0}, "Wrong sampling rate 0"},
        {"unit count wraps", 16, {0xFF, 0xFF, 0xFF, 0xFF}, "Wrong number of units"},
        {"unit count beyond the file", 16, {0xE8, 0x03, 0, 0}, "Truncated binary dump"},
        {"first record not a boundary", 24, {1, 0, 1, 0}, "must be boundaries"},
        {"last record not a boundary", 144, {1, 0, 1, 0}, "must be boundaries"},
        {"unit code beyond the alphabet", 92, {2}, "record 1 is malformed"},
        {"unit with a single half", 84, {0, 0}, "record 1 is malformed"},
        {"negative start", 80, {0, 0, 0, 0x80}, "record 1 is malformed"},
        {"more sorted than units", 200, {3, 0, 0, 0}, "units sorted out of"},
        {"sorted entry on a boundary", 204, {0, 0, 0, 0}, "sorted entry 0"},
        {"sorted entry out of range", 204, {7, 0, 0, 0}, "sorted entry 7"},
        {"256 phonemes", 208, {0, 1, 0, 0}, "Wrong number of phonemes: 256"},
        {"negative phoneme count", 208, {0xFF, 0xFF, 0xFF, 0xFF}, "Wrong number of phonemes: -1"},
        {"unterminated name", 312, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, "Phoneme 1 has no proper name"},
        {"cost not a number", 240, {0x00, 0x00, 0xC0, 0x7F}, "Cost 3 of phoneme _ is not a number"},
        {"infinite cost", 412 - 4, {0x00, 0x00, 0x80, 0x7F}, "Cost 20 of phoneme a is not a number"},
        {"interval beyond the index", 456, {2, 0, 0, 0}, "Wrong interval a-_: 0 2"},
        {"interval upside down", 420, {1, 0, 0, 0, 0, 0, 0, 0}, "Wrong interval _-_: 1 0"},
    };
    zeltest::WorkDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = tiny_image();
        // Each case patches a fresh copy of the image and expects its error text somewhere in the
        // message.
        std::copy(c.patch.begin(), c.patch.end(), image.begin() + static_cast<long>(c.offset));
        std::string message = zeltest::FatalMessage([&] { load(image); });
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }
    EXPECT_NE(work.QxLog().find("FATAL ERROR IN FILE:../src/selector_database LINE:"), std::string::npos);
}

TEST(SelectorDatabaseBinary, FailedLoadLeavesTheDatabaseAsItWas)
{
    zeltest::WorkDir work;
    SelectorDatabase db;
    Bytes image = tiny_image();
    // Gives record 1 a code beyond the two phonemes. After the throw, db must still have no units
    // and no phonemes.
    image[92] = 9;
    zeltest::MemoryDataIn in(as_string(image));
    EXPECT_THROW(db.load_binary(in), FatalDataError);
    EXPECT_TRUE(db.units.empty());
    EXPECT_EQ(db.alphabet.nb_phonemes, 0);
}

TEST(SelectorDatabaseBinary, WriteErrorsAreReported)
{
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Writes to /dev/full fail, and dump_binary must report that by returning false.
    EXPECT_FALSE(tiny_database().dump_binary(full));
    std::fclose(full);
    SelectorDatabase inconsistent = tiny_database();
    // nb_units no longer matches the three records, and dump_binary refuses this even though every
    // write would succeed.
    inconsistent.nb_units = 5;
    FILE* null = std::fopen("/dev/null", "w");
    EXPECT_FALSE(inconsistent.dump_binary(null));
    std::fclose(null);
}

TEST(SelectorDatabaseBinary, AlphabetBlockWithoutPhonemesIsTheCountAlone)
{
    PhoneticAlphabet empty;
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    EXPECT_TRUE(empty.dump_binary(out));
    std::fclose(out);
    // With no phonemes the block is only the four-byte count 0, with no interval cells.
    EXPECT_EQ(std::string(buffer, size), std::string(4, '\0'));
    std::free(buffer);
    zeltest::MemoryDataIn in(std::string(4, '\0'));
    PhoneticAlphabet loaded;
    loaded.load_binary(in);
    EXPECT_EQ(loaded.nb_phonemes, 0);
    EXPECT_TRUE(loaded.intervals.empty());
}

TEST(ReadZString, StopsAfterTheNulOrAtSizeAndMarksTheEnd)
{
    std::string name199(199, 'n');
    zeltest::MemoryDataIn exact(name199 + std::string(1, '\0') + "rest");
    char buffer[200];
    // Exactly 199 characters and a NUL fill the 200-byte buffer. Reading stops after the NUL at
    // position 200, leaving "rest" unread.
    read_zstring_buffer(buffer, 200, exact);
    EXPECT_EQ(exact.Position(), 200u);
    EXPECT_EQ(std::string(buffer), name199);

    zeltest::MemoryDataIn longer(std::string(250, 'm') + std::string(1, '\0'));
    // With no NUL within 200 bytes, exactly 200 are consumed and the last buffer byte becomes a
    // NUL, leaving 199 characters.
    read_zstring_buffer(buffer, 200, longer);
    EXPECT_EQ(longer.Position(), 200u);
    EXPECT_EQ(std::string(buffer), std::string(199, 'm'));
    EXPECT_EQ(longer.fgetc(), 'm'); // the rest is left for the following fields

    zeltest::MemoryDataIn shortInput("ab");
    char small[5];
    // The input ends after two bytes. The following reads store 0xFF rather than a NUL, and only
    // the buffer's last byte is forced to a NUL.
    read_zstring_buffer(small, 5, shortInput);
    EXPECT_EQ(small[0], 'a');
    EXPECT_EQ(static_cast<unsigned char>(small[2]), 0xFF); // the end of input is not a NUL
    EXPECT_EQ(static_cast<unsigned char>(small[3]), 0xFF);
    EXPECT_EQ(small[4], '\0');
}

// A database of one-phoneme units at a rate, for the conversions.
SelectorDatabase resample_database(uint16_t freq, const std::vector<std::array<int, 3>>& records)
{
    SelectorDatabase db;
    db.freq = freq;
    for (const auto& r : records) {
        UnitAcoustic unit{};
        unit.start = r[0];
        unit.lenleft = static_cast<uint16_t>(r[1]);
        unit.lenright = static_cast<uint16_t>(r[2]);
        db.units.push_back(unit);
    }
    // One less than the record count, matching a loaded database whose last record closes the
    // recording.
    db.nb_units = static_cast<uint32_t>(db.units.size() - 1);
    return db;
}

TEST(SelectorDatabaseResample, ConvertsPositionsAndKeepsHalvesAlive)
{
    SelectorDatabase same = resample_database(16000, {{0, 0, 0}, {1000, 1, 7}, {5000, 0, 0}});
    // Converting to the database's own rate changes nothing.
    same.resample_boundaries(16000);
    EXPECT_EQ(same.units[1].start, 1000);
    EXPECT_EQ(same.units[1].lenright, 7);

    SelectorDatabase up = resample_database(16000, {{0, 0, 0}, {1000, 1, 160}, {70, 0, 0}, {5000, 0, 0}});
    // Positions scale by 22050/16000 with truncation: start 1000 becomes 1378, lenright 160
    // becomes 220 and start 70 becomes 96. pause_length is an eighth of the new rate, truncated:
    // 2756 at 22050, 1000 at 8000 and 1378 at 11025.
    up.resample_boundaries(22050);
    EXPECT_EQ(up.freq, 22050);
    EXPECT_EQ(up.pause_length, 2756u);
    EXPECT_EQ(up.units[1].start, 1378);
    EXPECT_EQ(up.units[1].lenleft, 1);
    EXPECT_EQ(up.units[1].lenright, 220);
    EXPECT_EQ(up.units[2].start, 96);
    EXPECT_EQ(up.units[2].lenleft, 0); // boundaries stay boundaries
    EXPECT_EQ(up.units[3].start, 5000); // the last record keeps its values

    SelectorDatabase down = resample_database(16000, {{0, 0, 0}, {3, 1, 1}, {9, 0, 0}});
    // Halving would turn the halves of 1 into 0, but each stays 1 so the unit keeps both halves,
    // while start 3 becomes 1.
    down.resample_boundaries(8000);
    EXPECT_EQ(down.pause_length, 1000u);
    EXPECT_EQ(down.units[1].start, 1);
    EXPECT_EQ(down.units[1].lenleft, 1);
    EXPECT_EQ(down.units[1].lenright, 1);

    SelectorDatabase eleven = resample_database(22050, {{0, 0, 0}, {0, 0, 0}});
    eleven.resample_boundaries(11025);
    EXPECT_EQ(eleven.pause_length, 1378u);
}

TEST(SelectorDatabaseResample, RefusesRatesAndResultsThatDoNotFit)
{
    zeltest::WorkDir work;
    SelectorDatabase db = resample_database(16000, {{0, 0, 0}, {1000, 40000, 10}, {0, 0, 0}});
    for (int rate : {0, -8000, 65536})
        EXPECT_NE(zeltest::FatalMessage([&] { db.resample_boundaries(rate); }).find("Wrong sampling rate"), std::string::npos);
    // Doubling lenleft 40000 gives 80000, which does not fit in 16 bits, and the message names
    // that value and the doubled start 2000. The rates 0, -8000 and 65536 are refused outright.
    EXPECT_EQ(zeltest::FatalMessage([&] { db.resample_boundaries(32000); }), "Wrong lenleft 80000 at 2000\n");
    SelectorDatabase right = resample_database(16000, {{0, 0, 0}, {10, 10, 40000}, {0, 0, 0}});
    EXPECT_EQ(zeltest::FatalMessage([&] { right.resample_boundaries(32000); }), "Wrong lenright 80000 at 20\n");
    // Doubling a start this close to the largest 32-bit signed value would overflow, so it is
    // refused.
    SelectorDatabase late = resample_database(16000, {{0, 0, 0}, {0x7FFFFFF0, 1, 1}, {0, 0, 0}});
    EXPECT_NE(zeltest::FatalMessage([&] { late.resample_boundaries(32000); }).find("Wrong start"), std::string::npos);
}

// Sorted positions 0-5 with the tones 1 1 3 3 3 7.
SelectorDatabase tone_database()
{
    SelectorDatabase db;
    const int tones[] = {1, 1, 3, 3, 3, 7};
    db.units.push_back(UnitAcoustic{});
    for (int tone : tones) {
        UnitAcoustic unit{};
        unit.tone = static_cast<uint16_t>(tone);
        unit.lenleft = unit.lenright = 1;
        db.sorted.push_back(static_cast<uint32_t>(db.units.size()));
        db.units.push_back(unit);
    }
    db.units.push_back(UnitAcoustic{});
    // Records 1 to 6 are the sorted units, in order, placed between two empty records.
    db.nb_units = static_cast<uint32_t>(db.units.size() - 1);
    db.nb_sorted = static_cast<uint32_t>(db.sorted.size());
    return db;
}

TEST(SelectorDatabaseToneSearch, FindsRunsAndInsertionPoints)
{
    SelectorDatabase db = tone_database();
    struct Case {
        int tone;
        unsigned first, last, lo, hi;
    } cases[] = {
        {3, 0, 6, 2, 5}, {1, 0, 6, 0, 2}, {7, 0, 6, 5, 6}, {2, 0, 6, 2, 2}, {9, 0, 6, 6, 6},
        {0, 0, 6, 0, 0}, {3, 4, 4, 4, 4}, {1, 1, 4, 1, 2}, {3, 3, 100, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tone " << c.tone << " in [" << c.first << ", " << c.last << ")");
        unsigned lo = 99, hi = 99;
        // Each case gives [lo, hi): the run of the tone among sorted positions first to last, or
        // the empty run where the tone would be inserted. Tone 2 gives 2 to 2, tone 9 gives 6 to
        // 6, and a last of 100 still gives 3 to 5. lower_bound and upper_bound must give the same
        // two ends.
        db.get_sorted_tone_interval(c.tone, c.first, c.last, lo, hi);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(db.lower_bound(c.tone, c.first, c.last), c.lo);
        EXPECT_EQ(db.upper_bound(c.tone, c.first, c.last), c.hi);
    }
}

TEST(SelectorDatabaseSort, KeysOrderCodeNextCodeToneThenRecord)
{
    // Keys (code, next code, tone) of records 1 to 6:
    // 1 (2,1,5)  2 (1,2,4)  3 (2,1,5)  4 (1,1,3)  5 (1,0,4)  6 (0,-,6)  7 boundary
    std::vector<UnitAcoustic> units(8);
    const int codes[] = {255, 2, 1, 2, 1, 1, 0, 0};
    const int tones[] = {0, 5, 4, 5, 3, 4, 6, 0};
    for (int i = 0; i < 8; ++i) {
        units[i].code = static_cast<uint8_t>(codes[i]);
        units[i].tone = static_cast<uint16_t>(tones[i]);
    }
    // compare_unit_keys reads records through the static their_units, which must point at the
    // array while comparing and is cleared afterwards. The key of a record is its code, the next
    // record's code and its tone, with the record number breaking ties.
    SelectorDatabase::their_units = units.data();
    auto compare = [](uint32_t a, uint32_t b) { return SelectorDatabase::compare_unit_keys(&a, &b); };
    EXPECT_EQ(compare(2, 1), -1); // code
    EXPECT_EQ(compare(6, 5), -1);
    EXPECT_EQ(compare(4, 2), -1); // next code
    EXPECT_EQ(compare(5, 4), -1);
    EXPECT_EQ(compare(1, 3), -1); // equal keys: record order
    EXPECT_EQ(compare(3, 1), 1);
    EXPECT_EQ(compare(3, 3), 0);
    units[3].tone = 2;
    EXPECT_EQ(compare(3, 1), -1); // tone
    SelectorDatabase::their_units = nullptr;
}

template <class Unit>
void check_walks(const std::vector<Unit>& records)
{
    // 0 boundary, 1 nucleus, 2 onset, 3 nucleus, 4 coda, 5 last phoneme of the sentence.
    UnitRange<Unit> range(records.data(), records.size());
    const Unit* r = records.data();
    EXPECT_EQ(range.get_next_syllable(&r[1]), &r[3]);
    EXPECT_EQ(range.get_next_syllable(&r[3]), nullptr); // record 5 has no right half
    EXPECT_EQ(range.get_prev_syllable(&r[3]), &r[1]);   // never the record itself
    EXPECT_EQ(range.get_prev_syllable(&r[1]), nullptr); // the boundary stops the walk
    EXPECT_EQ(range.get_next_syllable(&r[5]), nullptr); // from the last record: no read past the end
    EXPECT_EQ(range.next(&r[5]), nullptr);
    EXPECT_EQ(range.after(&r[5]), nullptr);
    EXPECT_EQ(range.get_prev_syllable(&r[0]), nullptr);
    EXPECT_EQ(range.previous(&r[0]), nullptr);
    EXPECT_EQ(range.previous(&r[5]), &r[4]);
    EXPECT_EQ(range.next(&r[0]), &r[1]);
    EXPECT_EQ(range.get_prev_syllable(&r[5]), &r[3]);
    // A record whose neighbours are nuclei everywhere still stops at the array's ends.
    std::vector<Unit> nuclei(3);
    for (Unit& u : nuclei) {
        u.sylpos = 2;
        u.lenleft = u.lenright = 1;
    }
    UnitRange<Unit> all(nuclei.data(), nuclei.size());
    EXPECT_EQ(all.get_next_syllable(&nuclei[2]), nullptr);
    EXPECT_EQ(all.get_prev_syllable(&nuclei[0]), nullptr);
    EXPECT_EQ(all.get_next_syllable(&nuclei[1]), &nuclei[2]);
    EXPECT_EQ(all.get_prev_syllable(&nuclei[1]), &nuclei[0]);
    EXPECT_EQ(all.get_next_syllable(nullptr), nullptr);
    EXPECT_EQ(all.get_next_syllable(&r[1]), nullptr); // not in this array
}

template <class Unit>
std::vector<Unit> sentence_records()
{
    std::vector<Unit> records(6);
    const int sylpos[] = {0, 2, 1, 2, 3, 0};
    const int left[] = {0, 10, 10, 10, 10, 10};
    const int right[] = {0, 10, 10, 10, 10, 0};
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].sylpos = static_cast<uint8_t>(sylpos[i]);
        records[i].lenleft = static_cast<uint16_t>(left[i]);
        records[i].lenright = static_cast<uint16_t>(right[i]);
    }
    return records;
}

TEST(UnitRange, SyllableWalksStayInsideTargetArrays)
{
    check_walks(sentence_records<UnitPhonological>());
}

TEST(UnitRange, SyllableWalksStayInsideUnitArrays)
{
    check_walks(sentence_records<UnitAcoustic>());
    SelectorDatabase db = tone_database();
    // unit_range covers every record, boundaries included.
    UnitRange<UnitAcoustic> units = db.unit_range();
    EXPECT_EQ(units.size(), db.units.size());
    EXPECT_EQ(units.next(&db.units.back()), nullptr);
}

void expect_keys_of_records(const SelectorDatabase& db)
{
    ASSERT_EQ(db.keys.size(), db.sorted.size());
    for (size_t position = 0; position < db.sorted.size(); ++position) {
        // The key rebuilt from a record must match the stored key byte for byte.
        SortedUnitKey made = db.unit_key(db.sorted[position]);
        SortedUnitKey held = db.keys[position];
        EXPECT_EQ(std::memcmp(&made, &held, sizeof made), 0) << "position " << position;
    }
}

// A database read from its binary form or compiled from text carries the
// index of its units, made from its records; resampling makes it again.
TEST(SelectorDatabaseIndex, LoadedAndResampledDatabasesHoldTheirRecordsKeys)
{
    zeltest::WorkDir work;
    zeltest::Lcg rng(7);
    zeltest::RandomVoiceOptions options;
    options.phonemes = 5;
    options.units = 300;
    options.recording = 20;
    SelectorDatabase built = zeltest::RandomDatabase(options, rng);
    EXPECT_TRUE(built.keys.empty()); // filled by other means: no index
    SelectorDatabase db = load(dump(built));
    expect_keys_of_records(db);
    // Resampling changes lenleft and lenright, so the keys are rebuilt and must match again;
    // position 3 holds the resampled lenleft of its record.
    db.resample_boundaries(8000);
    expect_keys_of_records(db);
    EXPECT_EQ(db.keys.lenleft[3], db.units[db.sorted[3]].lenleft);
}

// Every entry of the index is checked when it is made.
TEST(SelectorDatabaseIndex, SortedEntryThatIsNoUnitIsRefused)
{
    zeltest::WorkDir work;
    for (uint32_t wrong : {0u, 1000000u}) {
        SelectorDatabase db = tone_database();
        // Record 0 is a boundary and 1000000 lies past the records. index_units refuses both and
        // leaves no keys behind.
        db.sorted[1] = wrong == 0 ? 0 : wrong; // record 0 is a boundary
        EXPECT_NE(zeltest::FatalMessage([&] { db.index_units(); }).find("Wrong sorted entry"), std::string::npos) << wrong;
        EXPECT_TRUE(db.keys.empty());
    }
}

// The nuclei found for a whole array at once are, record by record, the
// ones the walks find: on random arrays with boundaries, halves of 0 and
// nuclei anywhere (none at all in some).
TEST(UnitRange, SyllablesOfEveryRecordAreTheWalksOnes)
{
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        zeltest::Lcg rng(seed);
        std::vector<UnitPhonological> records(1 + rng.Below(40));
        // A record is a nucleus (sylpos 2) with a chance of nucleusChance in 4; other records get
        // sylpos 0 or 3, and each half is 0 about one time in six.
        const unsigned nucleusChance = rng.Below(4); // 0: no nucleus at all
        for (UnitPhonological& r : records) {
            r.sylpos = static_cast<uint8_t>(nucleusChance && rng.Below(4) < nucleusChance ? 2 : rng.Below(2) * 3);
            r.lenleft = static_cast<uint16_t>(rng.Below(6) == 0 ? 0 : 1 + rng.Below(100));
            r.lenright = static_cast<uint16_t>(rng.Below(6) == 0 ? 0 : 1 + rng.Below(100));
        }
        UnitRange<UnitPhonological> range(records.data(), records.size());
        std::vector<const UnitPhonological*> prev(records.size()), next(records.size());
        // get_syllables fills both arrays for every record in one call, and each entry must equal
        // the single walk from that record.
        range.get_syllables(prev.data(), next.data());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(prev[i], range.get_prev_syllable(&records[i])) << i;
            EXPECT_EQ(next[i], range.get_next_syllable(&records[i])) << i;
        }
    }
}

// The test voice made without nuclei marks none: every walk of a loaded
// voice goes to the end of its recording and finds none, where the same
// voice with nuclei finds one from most records.
TEST(NucleusIndex, TestVoiceWithoutNucleiHasNone)
{
    zeltest::WorkDir work;
    for (bool nuclei : {true, false}) {
        SCOPED_TRACE(nuclei);
        TestVoiceOptions options;
        options.nuclei = nuclei;
        std::string error;
        SelectorDatabase::their_units = nullptr;
        ASSERT_TRUE(write_test_voice(options, work.Dir().Path(), error)) << error;
        SelectorDatabase db = load(as_bytes(zeltest::TempDir::Read(work.File("testvoice.nuul"))));
        ASSERT_EQ(db.nuclei.size(), db.units.size());
        size_t marked = 0, found = 0;
        for (const UnitAcoustic& unit : db.units) {
            marked += unit.sylpos == 2;
            // Each record counts once for a previous nucleus found and once for a next one, so
            // found can exceed the number of records.
            found += (db.prev_syllable(&unit) != nullptr) + (db.next_syllable(&unit) != nullptr);
        }
        if (nuclei) {
            EXPECT_GT(marked, db.units.size() / 4);
            EXPECT_GT(found, db.units.size());
        } else {
            EXPECT_EQ(marked, 0u);
            EXPECT_EQ(found, 0u);
        }
    }
}

// The nucleus index ends every walk where the walk ends: on random record
// arrays of up to a few hundred records (walks within a 64-record word,
// across one and across several), with boundaries, halves of 0 and
// nuclei anywhere, none at all in some; alone and behind the database's
// short walks, whose result is the same without the index.
TEST(NucleusIndex, EveryWalkEndsWhereTheRecordsWalkEnds)
{
    int farWalks = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        zeltest::Lcg rng(seed);
        SelectorDatabase db;
        // Half of the arrays have up to 400 records, which spans several 64-record words of the
        // index, and half have up to 70.
        db.units.resize(1 + rng.Below(rng.Below(2) ? 400 : 70));
        // One record in so many a nucleus (0: none at all), one in so many
        // a half of 0.
        const unsigned nucleusOneIn = rng.Below(3) == 0 ? 0 : 1 + rng.Below(rng.Below(2) ? 300 : 8);
        const unsigned stopOneIn = 2 + rng.Below(rng.Below(2) ? 300 : 10);
        for (UnitAcoustic& r : db.units) {
            r.sylpos = static_cast<uint8_t>(nucleusOneIn && rng.Below(nucleusOneIn) == 0 ? 2 : rng.Below(2) * 3);
            r.lenleft = static_cast<uint16_t>(rng.Below(stopOneIn) == 0 ? 0 : 1 + rng.Below(100));
            r.lenright = static_cast<uint16_t>(rng.Below(stopOneIn) == 0 ? 0 : 1 + rng.Below(100));
        }
        const UnitRange<UnitAcoustic> range = db.unit_range();
        const UnitAcoustic* first = db.units.data();
        for (bool indexed : {false, true}) {
            // The first pass runs with an empty index and checks the database's walks alone. The
            // second pass builds the index and checks it both directly and through the database.
            if (indexed)
                db.nuclei.build(range);
            ASSERT_EQ(db.nuclei.size(), indexed ? db.units.size() : 0u);
            for (size_t i = 0; i < db.units.size(); ++i) {
                const UnitAcoustic* prev = range.get_prev_syllable(first + i);
                const UnitAcoustic* next = range.get_next_syllable(first + i);
                if (indexed) {
                    ASSERT_EQ(db.nuclei.prev_syllable(first, i), prev) << "record " << i;
                    ASSERT_EQ(db.nuclei.next_syllable(first, i), next) << "record " << i;
                    // Counts walks longer than 64 records, which cross from one word of the index
                    // to another. More than 100 of them must occur, so that crossing is exercised.
                    farWalks += (prev && first + i - prev > 64) + (next && next - (first + i) > 64);
                }
                ASSERT_EQ(db.prev_syllable(first + i), prev) << "record " << i;
                ASSERT_EQ(db.next_syllable(first + i), next) << "record " << i;
            }
        }
    }
    EXPECT_GT(farWalks, 100);
}

} // namespace
