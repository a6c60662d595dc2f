/*
 * Tests the reader of selector coefficients, which takes fifteen "name = value" lines in a fixed
 * order and keeps each value. The inputs are built from kLines with at most one line replaced, and
 * are mostly read from memory. A missing, misplaced or unreadable line is a fatal error. Its
 * message names the key that was expected and shows the line that was read, and the error is also
 * written to the work directory's log.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "database/data_raw_in_file.h"
#include "database/selector_coefficients.h"
#include "support/scoped_locale.h"
#include "synth_test_support.h"

namespace {

const char* const kLines[15] = {
    "nbpresel = 10\n",          "phonetic_context_size = 2\n", "phonet_presel = 1.5\n",     "f0_presel = 2\n",
    "duration_presel = 3\n",    "tone_presel = 4\n",           "delta_tone_presel = 5\n",   "syl_pos_presel = 6\n",
    "syl_type_presel = 7\n",    "word_type_presel = 8\n",      "spectrum_concat = 9\n",     "ener_concat = 10\n",
    "f0_concat = 11\n",         "delta_f0_concat = 12\n",      "duration_concat = 13.25\n",
};

// Joins the fifteen lines, putting replacement in place of line number replaced. The default of -1
// matches no line and gives the complete file.
std::string coefficient_file(int replaced = -1, const std::string& replacement = std::string())
{
    std::string text;
    for (int i = 0; i < 15; ++i)
        text += i == replaced ? replacement : kLines[i];
    return text;
}

SelectorCoefficients read(const std::string& text)
{
    zeltest::MemoryDataIn in(text);
    return SelectorCoefficients(in);
}

TEST(SelectorCoefficients, ReadsEveryKeyInOrder)
{
    // Nothing after the fifteenth line is read, so a sixteenth line of any text is accepted.
    SelectorCoefficients c = read(coefficient_file() + "anything at all on a sixteenth line\n");
    EXPECT_EQ(c.nbpresel, 10);
    EXPECT_EQ(c.phonetic_context_size, 2);
    EXPECT_EQ(c.phonet_presel, 1.5);
    EXPECT_EQ(c.f0_presel, 2.0);
    EXPECT_EQ(c.duration_presel, 3.0);
    EXPECT_EQ(c.tone_presel, 4.0);
    EXPECT_EQ(c.delta_tone_presel, 5.0);
    EXPECT_EQ(c.syl_pos_presel, 6.0);
    EXPECT_EQ(c.syl_type_presel, 7.0);
    EXPECT_EQ(c.word_type_presel, 8.0);
    EXPECT_EQ(c.spectrum_concat, 9.0);
    EXPECT_EQ(c.ener_concat, 10.0);
    EXPECT_EQ(c.f0_concat, 11.0);
    EXPECT_EQ(c.delta_f0_concat, 12.0);
    EXPECT_EQ(c.duration_concat, 13.25);
}

TEST(SelectorCoefficients, ScansLikeScanf)
{
    EXPECT_EQ(read(coefficient_file(0, "nbpresel=5\n")).nbpresel, 5);
    // Integers are read with base detection: a leading 0 means octal, so 020 is 16, and 0x14 is
    // 20. Text after a number is ignored.
    EXPECT_EQ(read(coefficient_file(0, "nbpresel = 020\n")).nbpresel, 16);
    EXPECT_EQ(read(coefficient_file(0, "nbpresel = 0x14\n")).nbpresel, 20);
    EXPECT_EQ(read(coefficient_file(0, "nbpresel = -3\n")).nbpresel, -3); // stored as read
    EXPECT_DOUBLE_EQ(read(coefficient_file(2, "phonet_presel = 1e-1\n")).phonet_presel, 0.1);
    EXPECT_EQ(read(coefficient_file(2, "phonet_presel = 0.25 is a quarter\n")).phonet_presel, 0.25);
}

TEST(SelectorCoefficients, NamesTheExpectedKeyAndShowsTheLine)
{
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"blank before the key", coefficient_file(0, " nbpresel = 5\n"), "Waiting for nbpresel on line:\nLine=* nbpresel = 5\n*"},
        {"two lines swapped", coefficient_file(3, kLines[4]), "Waiting for f0_presel on line:\nLine=*duration_presel = 3\n*"},
        {"no value", coefficient_file(14, "duration_concat = \n"), "Waiting for duration_concat on line:\nLine=*duration_concat = \n*"},
        {"not a number", coefficient_file(4, "duration_presel = nan\n"), "Waiting for duration_presel on line:\nLine=*duration_presel = nan\n*"},
        {"infinite", coefficient_file(12, "f0_concat = inf\n"), "Waiting for f0_concat on line:\nLine=*f0_concat = inf\n*"},
        {"file cut short", "nbpresel = 1\nphonetic_context_size = 2\n", "Waiting for phonet_presel on line:\nLine=*phonetic_context_size = 2\n*"},
        {"empty file", "", "Waiting for nbpresel: the coefficient file is empty or unreadable"},
    };
    zeltest::WorkDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zeltest::FatalMessage([&] { read(c.text); }), c.message);
    }
    // Each fatal error also adds a line to the working directory's log that names the source file
    // and its line.
    EXPECT_NE(work.QxLog().find("FATAL ERROR IN FILE:../src/selector_coefficients LINE:"), std::string::npos);
}

TEST(SelectorCoefficients, AFileThatDidNotOpenIsAnError)
{
    zeltest::WorkDir work;
    // A reader built on a null FILE is not open and is refused the same way as an empty file.
    DataRawInFile noFile(nullptr);
    EXPECT_FALSE(noFile.is_open());
    EXPECT_EQ(zeltest::FatalMessage([&] { SelectorCoefficients c(noFile); }),
              "Waiting for nbpresel: the coefficient file is empty or unreadable");
}

TEST(SelectorCoefficients, ReadsFromAFileItOwns)
{
    zeltest::WorkDir work;
    std::string path = work.Write("voice.coef", coefficient_file());
    // The FILE opened here is handed to the reader, which owns it from then on.
    DataRawInFile in(std::fopen(path.c_str(), "rt"));
    SelectorCoefficients c(in);
    EXPECT_EQ(c.duration_concat, 13.25);
}

TEST(SelectorCoefficients, ReadsPointDecimalsWhateverTheLocale)
{
    zeltest::ScopedLocale comma(zeltest::ScopedLocale::DecimalComma());
    if (!comma.Ok())
        GTEST_SKIP() << "no comma-decimal locale is installed";
    double value = 0.0;
    // Confirms that the locale really reads a decimal comma, so a pass below shows the
    // coefficients are read with a point whatever the locale.
    std::sscanf("1,5", "%lf", &value);
    bool commaLocale = value == 1.5;
    SelectorCoefficients c = read(coefficient_file());
    EXPECT_TRUE(commaLocale) << comma.Name() << " does not read a decimal comma";
    EXPECT_EQ(c.phonet_presel, 1.5);
    EXPECT_EQ(c.duration_concat, 13.25);
}

} // namespace
