/*
 * Tests of compiling a selector database from text with load_text, each input given as a FILE*
 * over a string. The inputs are an alphabet of three phonemes, NUUT unit lines built by entry and
 * nuut, and optional substitution lines. The tests check the unit records, the index sorted by
 * code, next code and tone, the diphone interval matrix, and stderr warnings. They also cover
 * clamping of pitch and cepstra, comments at the end of lines, and one error message per kind of
 * malformed input. Two more concerns are the one-compile-per-process sanity check and .unit target
 * lines. The fixture clears SelectorDatabase::their_units around each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "database/selector_database.h"
#include "synth_test_support.h"

namespace {

// Twenty-one cost numbers, appended unchanged to every phoneme line of the alphabet.
const char kCosts[] = "1 0.5 0.05 1 0.5 0.05 1 1 0.1 1 0.5 0.05 1 1 0.1 0.5 0 0 0.5 0 0";

// The phonemes get codes in the order listed: "_" is 0, "a" is 1 and "b" is 2, as the tests below
// assume.
std::string alphabet_text()
{
    std::string text = "test alphabet\n3\n";
    for (const char* name : {"_", "a", "b"})
        text += std::string(name) + " 1 1 " + kCosts + "\n";
    return text + "END\n";
}

// "name start lenleft lenright syltype sylpos tone wnature unused f0 energy" and two cepstra.
std::string entry(const char* name, int start, int left, int right, int tone = 0, const char* tail = "0.5 0.25 -0.25")
{
    char line[256];
    // Syltype 1, sylpos 2, wnature 3, the unused 9 and f0 150 are fixed. The tail gives the energy
    // and two cepstra.
    std::snprintf(line, sizeof line, "%s %d %d %d 1 2 %d 3 9 150 %s\n", name, start, left, right, tone, tail);
    return line;
}

std::string nuut(const std::vector<std::string>& entries, const std::string& header = "NUUT1.0")
{
    // The header line states the entry count, 2 cepstra, 16000 Hz and the base name "voice". A
    // test can pass another magic line through header.
    std::string text = header + "\n" + std::to_string(entries.size()) + " 2 16000 voice\n";
    for (const std::string& e : entries)
        text += e;
    return text;
}

// Compiles a database in a test of its own: the process-wide unit array
// of the sort is cleared first.
class UnitDatabaseText : public testing::Test {
protected:
    void SetUp() override { SelectorDatabase::their_units = nullptr; }
    void TearDown() override { SelectorDatabase::their_units = nullptr; }

    // The substitution file is always built, but load_text gets it only when withSubstitutions is
    // set, and null otherwise.
    SelectorDatabase compile(const std::string& nuutText, const std::string& substitutions = std::string(), bool withSubstitutions = false)
    {
        zeltest::MemoryFile units(nuutText);
        zeltest::MemoryFile alphabet(alphabet_text());
        zeltest::MemoryFile subst(substitutions);
        SelectorDatabase db;
        db.load_text(units.Get(), alphabet.Get(), withSubstitutions ? subst.Get() : nullptr);
        return db;
    }

    std::string compile_error(const std::string& nuutText)
    {
        return zeltest::FatalMessage([&] { compile(nuutText); });
    }

    // This makes a temporary directory the working directory, so the qx.log that fatal errors
    // append to lands there.
    zeltest::WorkDir m_Work;
};

TEST_F(UnitDatabaseText, BuildsRecordsIndexAndDiphoneMatrix)
{
    // Two recordings: _ a b a _ | _ b a _ ; units are every entry but the last of each.
    testing::internal::CaptureStderr();
    SelectorDatabase db = compile(nuut({entry("_", 100, 50, 40), entry("a", 200, 40, 30, 2), entry("b", 300, 30, 40),
                                        entry("a", 400, 40, 50, 1), entry("_", 500, 0, 0), entry("_", 600, 50, 30),
                                        entry("b", 700, 30, 40), entry("a", 800, 40, 50, 1), entry("_", 900, 0, 0)},
                                       "NUUT1.0 with a comment after the magic"));
    std::string warnings = testing::internal::GetCapturedStderr();

    EXPECT_STREQ(db.base_name, "voice");
    EXPECT_EQ(db.nb_cep, 2);
    EXPECT_EQ(db.freq, 16000);
    // 2000 samples is 125 ms at 16000 Hz.
    EXPECT_EQ(db.pause_length, 2000u);
    // Nine entries give nine units after record 0, the boundary placed before them, hence ten
    // records.
    ASSERT_EQ(db.nb_units, 9u);
    ASSERT_EQ(db.units.size(), 10u);
    EXPECT_TRUE(db.units[0].is_boundary());
    EXPECT_EQ(db.units[0].code, UNIT_NO_PHONEME);
    // Record 2 is the second entry, because record 0 is the boundary added in front. Its third
    // cepstrum stays 0 because the header declares only two.
    const UnitAcoustic& a = db.units[2];
    EXPECT_EQ(a.start, 200);
    EXPECT_EQ(a.lenleft, 40);
    EXPECT_EQ(a.lenright, 30);
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.syltype, 1);
    EXPECT_EQ(a.sylpos, 2);
    EXPECT_EQ(a.tone, 2);
    EXPECT_EQ(a.wnature, 3);
    EXPECT_EQ(a.f0, 150);
    EXPECT_EQ(a.energy, 0.5f);
    EXPECT_EQ(a.cepstrum[0], 0.25f);
    EXPECT_EQ(a.cepstrum[1], -0.25f);
    EXPECT_EQ(a.cepstrum[2], 0.0f);
    // The first recording's last entry, "_" with both halves 0, becomes a boundary that keeps its
    // phoneme code.
    EXPECT_TRUE(db.units[5].is_boundary());
    EXPECT_EQ(db.units[5].code, 0);

    // Keys (code, next, tone): 1 (_,a,0) 2 (a,b,2) 3 (b,a,0) 4 (a,_,1) 6 (_,b,0) 7 (b,a,0) 8 (a,_,1)
    EXPECT_EQ(db.sorted, (std::vector<uint32_t>{1, 6, 4, 8, 2, 3, 7}));
    EXPECT_EQ(db.nb_sorted, 7u);
    auto run = [&](unsigned char x, unsigned char y) {
        const SortedUnitInterval& cell = db.alphabet.get_interval(x, y);
        return std::make_pair(cell.begin, cell.end);
    };
    EXPECT_EQ(run(0, 1), std::make_pair(0u, 1u));
    EXPECT_EQ(run(0, 2), std::make_pair(1u, 2u));
    // Records 4 and 8 share the key (a, _, 1), so the record number decides their order and they
    // fill positions 2 and 3.
    EXPECT_EQ(run(1, 0), std::make_pair(2u, 4u)); // equal keys keep record order
    EXPECT_EQ(run(1, 2), std::make_pair(4u, 5u));
    EXPECT_EQ(run(2, 1), std::make_pair(5u, 7u));
    // No "_" is followed by "_", so that cell stays unset. Each unset pair gets one warning on
    // stderr, in code order.
    EXPECT_TRUE(db.alphabet.get_interval(0, 0).is_unset());
    EXPECT_EQ(warnings, "SquareMatrix WARNING: _-_ gives 4294967295 4294967295\n"
                        "SquareMatrix WARNING: a-a gives 4294967295 4294967295\n"
                        "SquareMatrix WARNING: b-_ gives 4294967295 4294967295\n"
                        "SquareMatrix WARNING: b-b gives 4294967295 4294967295\n");

    // The compiled database passes the binary reader's checks and reads back the same.
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream updates buffer and size only on fflush or fclose, so the stream is closed
    // before the bytes are copied.
    FILE* out = open_memstream(&buffer, &size);
    ASSERT_TRUE(db.dump_binary(out));
    std::fclose(out);
    zeltest::MemoryDataIn in(std::string(buffer, size));
    std::free(buffer);
    SelectorDatabase loaded;
    // load_binary runs its own consistency checks on the dumped bytes, so a bad index or matrix
    // would fail here.
    loaded.load_binary(in);
    EXPECT_EQ(loaded.sorted, db.sorted);
    EXPECT_EQ(loaded.units[8].cepstrum[1], db.units[8].cepstrum[1]);
    EXPECT_EQ(loaded.alphabet.get_interval(2, 1).end, 7u);
}

TEST_F(UnitDatabaseText, SubstitutionsFillMissingDiphones)
{
    testing::internal::CaptureStderr();
    // The recordings hold only _-a; the substitution lines must give the missing a-a cell the same
    // interval, as the checks below show.
    SelectorDatabase db = compile(nuut({entry("_", 100, 50, 40), entry("a", 200, 40, 30), entry("_", 300, 0, 0)}),
                                  "_ a a a\n_ a\n", true);
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(db.alphabet.get_interval(1, 1).begin, db.alphabet.get_interval(0, 1).begin);
    EXPECT_EQ(db.alphabet.get_interval(1, 1).end, db.alphabet.get_interval(0, 1).end);
    EXPECT_EQ(warnings.find("a-a"), std::string::npos); // filled, so no warning
    EXPECT_EQ(zeltest::FatalMessage([&] {
                  // The compile above left their_units set, so it is cleared again before this
                  // one, which must fail on the unknown phoneme "x".
                  SelectorDatabase::their_units = nullptr;
                  compile(nuut({entry("_", 100, 50, 40), entry("_", 300, 0, 0)}), "_ _ a x\n", true);
              }),
              "Unknown phoneme: x");
}

TEST_F(UnitDatabaseText, ClampsPitchAndCepstraAndKeepsEqualStarts)
{
    testing::internal::CaptureStderr();
    // f0 600 does not fit 9 bits and is clamped to 511 with a warning. The cepstra 3.5 and -7 are
    // clamped to 2 and -2. The next entry starts at the same 200, which is accepted.
    std::string pitched = "a 200 40 30 1 2 0 3 9 600 0.5 3.5 -7\n";
    SelectorDatabase db = compile(nuut({entry("_", 100, 50, 40), pitched, entry("b", 200, 30, 30), entry("_", 300, 0, 0)}));
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(db.units[2].f0, 511);
    EXPECT_NE(warnings.find("Wrong F0 600 at 200\n"), std::string::npos);
    EXPECT_EQ(db.units[2].cepstrum[0], 2.0f);
    EXPECT_EQ(db.units[2].cepstrum[1], -2.0f);
    EXPECT_EQ(db.units[3].start, 200);
}

TEST_F(UnitDatabaseText, RestOfTheLineIsAComment)
{
    std::string longComment = entry("a", 200, 40, 30);
    // 400 characters are inserted before the newline; the entry still parses, and the next entry
    // is read from its own line.
    longComment.insert(longComment.size() - 1, " " + std::string(400, '#'));
    testing::internal::CaptureStderr();
    SelectorDatabase db = compile(nuut({entry("_", 100, 50, 40), longComment, entry("_", 300, 0, 0)}));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(db.nb_units, 3u);
    // Record 3 starting at 300 shows the comment did not shift the following entry.
    EXPECT_EQ(db.units[3].start, 300);
}

TEST_F(UnitDatabaseText, RefusesMalformedDatabases)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    std::string good = entry("_", 100, 50, 40) + entry("a", 200, 40, 30);
    const Case cases[] = {
        {"wrong magic", "NUUT1.1\n1 2 16000 v\n" + entry("_", 0, 0, 0), "Waiting for nuu header NUUT1.0, read: NUUT1.1\n"},
        {"short header", "NUUT1.0\n2 2 16000\n", "Waiting for nuu header: nb_units nb_cep freq base_name, read: 2 2 16000\n"},
        {"negative unit count", "NUUT1.0\n-1 2 16000 v\n", "Wrong number of units -1"},
        {"negative cepstrum count", "NUUT1.0\n1 -2 16000 v\n", "Wrong number of spectral coefficients -2"},
        {"eleven cepstra", "NUUT1.0\n1 11 16000 v\n", "Too many spectral coefficients 11"},
        {"rate 0", "NUUT1.0\n1 2 0 v\n", "Wrong sampling rate 0"},
        {"rate 70000", "NUUT1.0\n1 2 70000 v\n", "Wrong sampling rate 70000"},
        {"base name of 200", "NUUT1.0\n1 2 16000 " + std::string(200, 'n') + "\n", "Base name too long"},
        {"count beyond the entries", "NUUT1.0\n5 2 16000 v\n" + good + entry("_", 300, 0, 0), "Wrong line 4\n"},
        {"half boundary", nuut({entry("_", 100, 0, 5), entry("_", 300, 0, 0)}), "Phoneme 1 is not a proper boundary"},
        {"start going back", nuut({entry("_", 100, 50, 40), entry("a", 99, 40, 30), entry("_", 300, 0, 0)}),
         "NUUT database is not sorted chronologically at line 1 and 2\n"},
        {"last entry a unit", nuut({entry("_", 100, 50, 40), entry("a", 200, 40, 30)}),
         "Database's last phoneme *must* be a boundary, correct the .nuut file"},
        {"no entry", nuut({}), "Database's last phoneme *must* be a boundary"},
        {"unknown phoneme", nuut({entry("c", 100, 50, 40), entry("_", 300, 0, 0)}), "Unknown phoneme: c"},
        {"negative start", nuut({entry("_", -1, 50, 40), entry("_", 300, 0, 0)}), "Wrong start: -1\n"},
        {"lenleft 65536", nuut({entry("_", 1, 65536, 40), entry("_", 300, 0, 0)}), "Wrong lenleft 65536 at 1\n"},
        {"negative lenright", nuut({entry("_", 1, 5, -40), entry("_", 300, 0, 0)}), "Wrong lenright -40 at 1\n"},
        {"syllable type 8", nuut({"_ 1 5 5 8 2 0 3 9 150 0.5 0 0\n", entry("_", 300, 0, 0)}), "Syltyp 8 out of bounds"},
        {"syllable position -1", nuut({"_ 1 5 5 1 -1 0 3 9 150 0.5 0 0\n", entry("_", 300, 0, 0)}), "Sylpos -1 out of bounds"},
        {"tone 128", nuut({entry("_", 1, 5, 5, 128), entry("_", 300, 0, 0)}), "Tone 128 out of bounds"},
        {"word nature 64", nuut({"_ 1 5 5 1 2 0 64 9 150 0.5 0 0\n", entry("_", 300, 0, 0)}), "WNature 64 out of bounds"},
        {"cepstrum not a number", nuut({entry("_", 1, 5, 5, 0, "0.5 x 0"), entry("_", 300, 0, 0)}), "Wrong cepstrum 0 at line 1\n"},
        {"energy not finite", nuut({entry("_", 1, 5, 5, 0, "inf 0 0"), entry("_", 300, 0, 0)}), "Wrong energy at line 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before every case so that the one-compile sanity check cannot fire in place of
        // the error each case expects.
        SelectorDatabase::their_units = nullptr;
        std::string message = compile_error(c.text);
        // Only a substring is required, because the raised message may carry more text than the
        // case lists.
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }
}

TEST_F(UnitDatabaseText, OneCompilePerProcess)
{
    std::string text = nuut({entry("_", 100, 50, 40), entry("a", 200, 40, 30), entry("_", 300, 0, 0)});
    testing::internal::CaptureStderr();
    compile(text);
    testing::internal::GetCapturedStderr();
    // The first compile leaves their_units set, and a second compile in the same process is
    // refused.
    EXPECT_EQ(compile_error(text), "SANITY CHECK: their_units is slippery, doesn't support many instances at the same time");
}

TEST_F(UnitDatabaseText, UnitTargetLinesSplitTheDurationBetweenTwoRecords)
{
    testing::internal::CaptureStderr();
    SelectorDatabase db = compile(nuut({entry("_", 100, 50, 40), entry("a", 200, 40, 30), entry("_", 300, 0, 0)}));
    testing::internal::GetCapturedStderr();
    // The last field of a target line is split between two records. At 16000 Hz, 100 gives 800 to
    // the previous record's lenright and 800 to this one's lenleft, and 10 gives 80 and 80.
    zeltest::MemoryFile file("a 2 2 5 3 200 100\nb 1 0 200 70 600 10\nnot a target\n");
    std::vector<UnitPhonological> targets(3, UnitPhonological{});
    targets[1].init_from_text_file(file.Get(), db, targets[0]);
    EXPECT_EQ(targets[1].code, 1);
    EXPECT_EQ(targets[1].start, -1);
    EXPECT_EQ(targets[1].lenleft, 800);
    EXPECT_EQ(targets[1].lenright, 0);
    EXPECT_EQ(targets[0].lenright, 800);
    EXPECT_EQ(targets[1].syltype, 2);
    EXPECT_EQ(targets[1].tone, 5);
    EXPECT_EQ(targets[1].f0, 200);
    // Tone 200, wnature 70 and f0 600 are not refused here; they are masked to their bit widths,
    // so f0 becomes 88.
    targets[2].init_from_text_file(file.Get(), db, targets[1]);
    EXPECT_EQ(targets[2].tone, 200 & 0x7F); // masked, not checked
    EXPECT_EQ(targets[2].wnature, 70 & 0x3F);
    EXPECT_EQ(targets[2].f0, 600 & 0x1FF);
    EXPECT_EQ(targets[1].lenright, 80);
    UnitPhonological extra{};
    // The third line is not a target, and the fatal message quotes it.
    EXPECT_EQ(zeltest::FatalMessage([&] { extra.init_from_text_file(file.Get(), db, targets[2]); }),
              "Wrong .unit file\nnot a target\n\n");
}

} // namespace
