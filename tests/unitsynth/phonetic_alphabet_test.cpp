/*
 * Tests PhoneticAlphabet's text loader and its lookups. An alphabet text is assembled from a title
 * line, a phoneme count, one line per phoneme (name, two class numbers, 21 costs) and END, then
 * parsed from memory. Refusals are caught as fatal messages. The lookup tests use a three-phoneme
 * alphabet with a repeated name to pin code and name resolution, and cloning between cells of the
 * interval matrix.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "database/phonetic_alphabet.h"
#include "support/scoped_locale.h"
#include "synth_test_support.h"

namespace {

// A row of 21 costs that passes every check. Its bounds are positive, and the variants in the
// refusal cases below each break one of them.
const char kCosts[] = "1 0.5 0.05 1 0.5 0.05 1 1 0.1 1 0.5 0.05 1 1 0.1 0.5 0 0 0.5 0 0";

std::string phoneme_line(const std::string& name, const std::string& costs = kCosts)
{
    return name + " 1 2 " + costs + "\n";
}

// A non-empty count replaces the real number of lines, so a text can announce more or fewer
// phonemes than it holds, or a count that is not a number.
std::string alphabet_text(const std::vector<std::string>& lines, const std::string& count = std::string())
{
    std::string text = "title of the alphabet\n" + (count.empty() ? std::to_string(lines.size()) : count) + "\n";
    for (const std::string& line : lines)
        text += line;
    return text + "END\n";
}

// A fatal error raised inside load_text leaves this helper as well, which is how FatalMessage sees
// the refusals.
PhoneticAlphabet load_text(const std::string& text)
{
    zeltest::MemoryFile file(text);
    PhoneticAlphabet alphabet;
    alphabet.load_text(file.Get());
    return alphabet;
}

TEST(PhoneticAlphabetText, StoresCostsCrosswiseAndStartsWithAnEmptyMatrix)
{
    PhoneticAlphabet alphabet = load_text(alphabet_text(
        {phoneme_line("_"), phoneme_line("aa", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21")}));
    ASSERT_EQ(alphabet.nb_phonemes, 2);
    const PhonemeDescription& p = alphabet.phonemes[1];
    EXPECT_STREQ(p.name, "aa");
    EXPECT_EQ(p.class1, 1);
    EXPECT_EQ(p.class2, 2);
    // Among the first 15 costs, the second and third of each group of three after the first are
    // stored swapped: input values 5 and 6 end up at indices 5 and 4. The first group and the last
    // six costs keep their order.
    const float expected[21] = {1, 2, 3, 4, 6, 5, 7, 9, 8, 10, 12, 11, 13, 15, 14, 16, 17, 18, 19, 20, 21};
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(p.costs[i], expected[i]) << i;
    EXPECT_EQ(p.cost(PhonemeDescription::join_f0_low), 6.0f);
    EXPECT_EQ(p.cost(PhonemeDescription::join_f0_high), 5.0f);
    EXPECT_EQ(p.cost(PhonemeDescription::spectrum_low), 15.0f);
    EXPECT_EQ(p.cost(PhonemeDescription::prev_syllable_weight), 19.0f);
    // One cell per ordered pair of phonemes, 2 x 2 = 4 here, all unset right after loading.
    ASSERT_EQ(alphabet.intervals.size(), 4u);
    for (const SortedUnitInterval& cell : alphabet.intervals)
        EXPECT_TRUE(cell.is_unset());
}

TEST(PhoneticAlphabetText, AcceptsUpTo255Phonemes)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 255; ++i)
        lines.push_back(phoneme_line("p" + std::to_string(i)));
    EXPECT_EQ(load_text(alphabet_text(lines)).nb_phonemes, 255);
    // 255 phonemes is the largest count accepted, and a count of 0 with no lines loads an empty
    // alphabet.
    EXPECT_EQ(load_text(alphabet_text({}, "0")).nb_phonemes, 0);
}

TEST(PhoneticAlphabetText, RefusesMalformedInput)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // The messages quote the offending line between asterisks, so a fragment such as "*256\n*"
    // checks which line was rejected. "256 phonemes" is one past the largest count the previous
    // test loads.
    const Case cases[] = {
        {"256 phonemes", alphabet_text({phoneme_line("a")}, "256"), "Waiting for NbPhoneme: *256\n*"},
        {"negative count", alphabet_text({}, "-1"), "Waiting for NbPhoneme: *-1\n*"},
        {"no count", alphabet_text({}, "many"), "Waiting for NbPhoneme: *many\n*"},
        {"upper bound 0", alphabet_text({phoneme_line("a", "1 0 0.05 1 0.5 0.05 1 1 0.1 1 0.5 0.05 1 1 0.1 0 0 0 0 0 0")}), "NULL OR NEGATIVE COST: a 1 2 1 0 "},
        {"negative lower bound", alphabet_text({phoneme_line("a", "1 1 1 1 1 -0.5 1 1 1 1 1 1 1 1 1 0 0 0 0 0 0")}), "NULL OR NEGATIVE COST"},
        {"not a number", alphabet_text({phoneme_line("a", "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 nan 0 0 0 0 0")}), "NON-FINITE COST"},
        {"infinite", alphabet_text({phoneme_line("a", "inf 1 1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 0 0")}), "NON-FINITE COST"},
        {"too few costs", alphabet_text({phoneme_line("a", "1 1 1")}), "Waiting for phoneme cost description: *a 1 2 1 1 1\n*"},
        {"missing phoneme line", alphabet_text({phoneme_line("a")}, "3"), "Waiting for phoneme cost description"},
        {"name of 8 characters", alphabet_text({phoneme_line("abcdefgh")}), "Phoneme name too long"},
    };
    zeltest::WorkDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = zeltest::FatalMessage([&] { load_text(c.text); });
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }
    // The refusals are also reported in qx.log, tagged with the loader's source file.
    EXPECT_NE(work.QxLog().find("FATAL ERROR IN FILE:../src/phonetic_alphabet LINE:"), std::string::npos);
}

TEST(PhoneticAlphabetText, AcceptsZeroWeightsAndUncheckedSyllableCosts)
{
    // Weights of 0 pass, and the last six costs are stored as read even when negative. Only the
    // bounds are checked for sign.
    PhoneticAlphabet alphabet = load_text(alphabet_text({phoneme_line("a", "0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 -1 -2 -3 -4 -5 -6")}));
    EXPECT_EQ(alphabet.phonemes[0].costs[0], 0.0f);
    EXPECT_EQ(alphabet.phonemes[0].costs[20], -6.0f);
}

TEST(PhoneticAlphabetText, ReadsPointDecimalsWhateverTheLocale)
{
    zeltest::ScopedLocale comma(zeltest::ScopedLocale::DecimalComma());
    if (!comma.Ok())
        GTEST_SKIP() << "no comma-decimal locale is installed";
    // A locale-dependent parse would stop at the point and read 0.5 as 0.
    PhoneticAlphabet alphabet = load_text(alphabet_text({phoneme_line("a")}));
    EXPECT_EQ(alphabet.phonemes[0].costs[1], 0.5f) << comma.Name();
}

PhoneticAlphabet three_phonemes()
{
    // The name "a" appears twice, so code lookups by name must choose between codes 1 and 2.
    PhoneticAlphabet alphabet = load_text(alphabet_text({phoneme_line("_"), phoneme_line("a"), phoneme_line("a")}));
    return alphabet;
}

TEST(PhoneticAlphabet, CodesAndNames)
{
    zeltest::WorkDir work;
    PhoneticAlphabet alphabet = three_phonemes();
    EXPECT_EQ(alphabet.get_phonemeCode("_"), 0);
    EXPECT_EQ(alphabet.get_phonemeCode("a"), 1); // the lower of two equal names
    EXPECT_STREQ(alphabet.get_phonemeName(2), "a");
    EXPECT_STREQ(alphabet.get_phonemeName(255), "UNDEFINED");
    // Lookups are exact and case-sensitive. Unknown names and codes are fatal, except that code
    // 255 gives "UNDEFINED".
    EXPECT_EQ(zeltest::FatalMessage([&] { alphabet.get_phonemeCode("A"); }), "Unknown phoneme: A");
    EXPECT_EQ(zeltest::FatalMessage([&] { alphabet.get_phonemeCode("a_longer_name"); }), "Unknown phoneme: a_longer_name");
    EXPECT_EQ(zeltest::FatalMessage([&] { alphabet.get_phonemeName(3); }), "Unknown phoneme code: 3");
    EXPECT_EQ(zeltest::FatalMessage([&] { alphabet.get_interval(0, 3); }), "Unknown phoneme code: 3");
}

TEST(PhoneticAlphabet, CloningCopiesRunsAndWarnsAboutEmptySources)
{
    PhoneticAlphabet alphabet = three_phonemes();
    alphabet.interval_cell(1, 0).begin = 4;
    alphabet.interval_cell(1, 0).end = 9;
    alphabet.interval_cell(2, 2).begin = 1;
    alphabet.interval_cell(2, 2).end = 3;

    testing::internal::CaptureStderr();
    // Copies the cell of pair 1-0 onto pair 0-2: begin 4 and end 9 arrive unchanged and nothing is
    // printed.
    alphabet.clone_sorted_unit_interval(1, 0, 0, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(alphabet.get_interval(0, 2).begin, 4u);
    EXPECT_EQ(alphabet.get_interval(0, 2).end, 9u);

    testing::internal::CaptureStderr();
    // Cloning an unset source still replaces the target, with a warning that names both pairs by
    // phoneme name and the unset values.
    alphabet.clone_sorted_unit_interval(0, 0, 2, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DiphoneCopy WARNING: _-_ onto a-a give 4294967295 4294967295\n");
    EXPECT_TRUE(alphabet.get_interval(2, 2).is_unset()); // overwritten even though it had units
}

} // namespace
