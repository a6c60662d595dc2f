// Equalizer presets read from the configuration document.

#include "dsp/equalizer.h"

#include "logging/zellog.h"
#include "config/zelregistry.h"

#include "audio/equalizer_checks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// In this document, Dup is empty and dup holds four gains; "1;DUP" lands on dup. Speech has spaces
// around its gains. Bass and Boom share gains, and Bass comes first. Broken, Short, Loud, Empty
// and Glued are malformed, and each is refused when asked for.
const char kPresets[] =
    "<ZelTTS><Modules><ZelTTS>"
    "<Equalizer XMLDefault=\"1;1;1;1\" Rock=\"20;10;-10;30\" Speech=\" 0 ; 50;50; 0\" Bass=\"60;0;0;0\""
    " Boom=\"60;0;0;0\" Dup=\"\" dup=\"1;2;3;4\" Broken=\"10;20;thirty;40\" Short=\"10;20\""
    " Loud=\"150;0;0;0\" Empty=\"\" Glued=\"10;20;30;40dB\"/>"
    "</ZelTTS></Modules></ZelTTS>";

// A configuration document beside a library that is never loaded: its
// presence makes it the configuration root of this process.
class EqualizerPresets : public ::testing::Test {
protected:
    // Writes the document as ZelTts.conf into the temporary directory and points the registry at a
    // library path in that same directory. Calling it again replaces the configuration, as some
    // tests do after SetUp.
    void Configure(const std::string& document)
    {
        m_dir.Write("ZelTts.conf", document);
        REGISTRY_Init(m_dir.File("libzeltts.so").c_str());
    }
    void SetUp() override { Configure(kPresets); }

    // One directory per test. It holds the configuration and, in RefusalsAreLogged, the log
    // journal.
    zeltest::TempDir m_dir;
};

using zeltest::ExpectGains;

} // namespace

TEST_F(EqualizerPresets, NamedPresetsApply)
{
    struct Case {
        const char* setting;
        int result;
        long gains[4];
    };
    const Case cases[] = {
        {"1;Rock", 1, {20, 10, -10, 30}},
        {"1; rOCK ", 1, {20, 10, -10, 30}},
        {"1;speech", 1, {0, 50, 50, 0}},
        {"0;Rock", 0, {20, 10, -10, 30}},
        {"1;DUP", 1, {1, 2, 3, 4}},  // the empty "Dup" defines nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        CEqualizer eq;
        EXPECT_EQ(c.result, eq.Init(c.setting));
        EXPECT_EQ(c.result == 1, eq.GetUseFilter());
        ExpectGains(eq, c.gains[0], c.gains[1], c.gains[2], c.gains[3]);
        // The setting is kept exactly as given, with spaces and case unchanged.
        EXPECT_STREQ(c.setting, eq.GetSetting());
    }
}

TEST_F(EqualizerPresets, MalformedPresetsAreRefused)
{
    const char* const settings[] = {
        "1;Broken", "1;Short", "1;Loud", "1;Empty", "1;Glued", "1;Missing", "1;XMLDefault",
    };
    // ExpectRefused first applies "1;5;5;5;5", so each refusal must leave those gains and that
    // setting. XMLDefault is refused as a name even though its value holds four gains.
    for (const char* setting : settings)
        zeltest::ExpectRefused(setting);
}

TEST_F(EqualizerPresets, PresetSwitchesOnAgainAfterOff)
{
    CEqualizer eq;
    ASSERT_EQ(1, eq.Init("1;Rock"));
    eq.SetUseFilter(false);
    // The same preset string switches the filter on again after SetUseFilter(false), and again
    // after a refused empty Init.
    EXPECT_EQ(1, eq.Init("1;Rock"));
    EXPECT_TRUE(eq.GetUseFilter());
    EXPECT_EQ(0, eq.Init(""));
    EXPECT_EQ(1, eq.Init("1;Rock"));
    EXPECT_TRUE(eq.GetUseFilter());
    ExpectGains(eq, 20, 10, -10, 30);
}

TEST_F(EqualizerPresets, FilterPresetNamesTheFirstMatch)
{
    struct Case {
        const char* setting;
        const char* preset;
    };
    const Case cases[] = {
        {"1;rock", "Rock"},
        {"1;0;50;50;0", "Speech"},  // written with spaces in the document
        {"1;60;0;0;0", "Bass"},     // before "Boom"
        {"1;1;1;1;1", "1;1;1;1"},   // only the unnamed value holds these
        {"1;-5;0;0;7", "-5;0;0;7"},
    };
    // GetFilterPreset compares the current gains with each preset's parsed gains and gives the
    // first matching name in document order. When no name matches, it writes the gains out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        CEqualizer eq;
        ASSERT_EQ(1, eq.Init(c.setting));
        CZelString preset;
        eq.GetFilterPreset(preset);
        EXPECT_STREQ(c.preset, preset);
    }
}

// Callers hand a preset's name out in a room of MAX_PRESET_NAME characters:
// a configured name longer than that is unknown however it is reached (a
// setting, a text's tag, a voice's default), and is never handed out.
TEST_F(EqualizerPresets, NamesLongerThanTheRoomAreUnknown)
{
    // fits is exactly MAX_PRESET_NAME characters long and tooLong one more. tooLong comes first in
    // the document, so its gains would win the first match if its name counted.
    const std::string fits(CEqualizer::MAX_PRESET_NAME, 'F');
    const std::string tooLong(CEqualizer::MAX_PRESET_NAME + 1, 'L');
    Configure("<ZelTTS><Modules><ZelTTS><Equalizer " + tooLong + "=\"5;6;7;8\" " + fits +
              "=\"1;2;3;4\"/></ZelTTS></Modules></ZelTTS>");
    struct Case {
        std::string setting;
        int result;
        const char* preset;
    };
    const Case cases[] = {
        {"1;" + fits, 1, nullptr},
        {"1;" + tooLong, 0, nullptr},
        {"1;5;6;7;8", 1, "5;6;7;8"},  // the long name's gains are only gains
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        CEqualizer eq;
        EXPECT_EQ(c.result, eq.Init(c.setting.c_str()));
        // A refused setting leaves no gains to name.
        if (c.result == 0)
            continue;
        CZelString preset;
        eq.GetFilterPreset(preset);
        EXPECT_STREQ(c.preset ? c.preset : fits.c_str(), preset);
    }
}

TEST_F(EqualizerPresets, UnreadableConfigurationHasNoPresets)
{
    // The first document leaves Equalizer unclosed and the second has no Equalizer element.
    // Neither one, nor the empty document, gives any preset.
    const std::string documents[] = {
        "<ZelTTS><Modules><ZelTTS><Equalizer Rock=\"20;10;-10;30\"></ZelTTS></Modules></ZelTTS>",
        "<ZelTTS><Modules><ZelTTS/></Modules></ZelTTS>",
        "",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        Configure(document);
        CEqualizer eq;
        EXPECT_EQ(0, eq.Init("1;Rock"));
        EXPECT_FALSE(eq.GetUseFilter());
        // Shows that GetFilterPreset still writes out the current gains when there are no presets.
        eq.SetFilterValue(0, 20);
        CZelString preset;
        eq.GetFilterPreset(preset);
        EXPECT_STREQ("20;0;0;0", preset);
    }
}

// With the logging stand-in, each refusal leaves one error record naming
// the cause.
TEST_F(EqualizerPresets, RefusalsAreLogged)
{
    const std::string journal = m_dir.File("journal");
    // The journal path is set before the library path so that every record of this test goes to
    // the file.
    setenv("ZELFAKE_QLOG_JOURNAL", journal.c_str(), 1);
    CLogQVTDyn::SetLibraryPath(ZELFAKE_QLOG);
    struct Case {
        const char* setting;
        const char* record;
    };
    const Case cases[] = {
        {"1;Broken", "Equalizer preset Broken is \"10;20;thirty;40\", not four gains \"g0;g1;g2;g3\""},
        {"1;Missing", "Equalizer preset Missing not found"},
        {"1;Loud", "Bad equalizer setting \"1;Loud\": gain 150 outside -100..100"},
        {"1;10;20", "Bad equalizer setting \"1;10;20\": neither \"e;g0;g1;g2;g3\" nor \"e;preset\""},
        {"1;Preset678901234567890123456789012345678901234567890123456789012345",
         "Equalizer preset Preset678901234567890123456789012345678901234567890123456789012345: a name longer than 63 "
         "characters is unknown"},
    };
    {
        CLogQVTDyn master("test");
        CEqualizer eq;
        eq.AttachLog(master);
        for (const Case& c : cases)
            EXPECT_EQ(0, eq.Init(c.setting)) << c.setting;
        // A preset that applies must leave no error record, since the count check below expects
        // one per refused case.
        ASSERT_EQ(1, eq.Init("1;Rock"));
    }
    CLogQVTDyn::SetLibraryPath(nullptr);
    unsetenv("ZELFAKE_QLOG_JOURNAL");

    std::vector<std::string> errors;
    bool tagged = false;
    std::istringstream in(zeltest::TempDir::Read(journal));
    for (std::string line; std::getline(in, line);) {
        // The equalizer's log handle carries user data naming CEqualizer.
        if (line.rfind("LogSetUserData|", 0) == 0 && line.find("|CEqualizer") != std::string::npos)
            tagged = true;
        if (line.rfind("LogErrorArg|", 0) == 0) {
            // "LogErrorArg|handle|level|text"
            const size_t level = line.find('|', 12);
            const size_t text = line.find('|', level + 1);
            // Each refusal must be logged at level 1.
            EXPECT_EQ("1", line.substr(level + 1, text - level - 1));
            errors.push_back(line.substr(text + 1));
        }
    }
    EXPECT_TRUE(tagged);
    // One record per refused case, in the order the cases ran.
    ASSERT_EQ(std::size(cases), errors.size());
    for (size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(cases[i].record, errors[i]);
}
