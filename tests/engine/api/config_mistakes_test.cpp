// Configuration mistakes as a user makes them, through a private copy of
// the library with the log module beside it (ZELTTS_LOG names a file):
// each ends as it always did (no voice, or a voice that does not load),
// but the log names the file or key at fault and what is wrong with it.

#include "engine/support/config_fixture.h"
#include "engine/support/library_fixture.h"
#include "engine/support/unit_voice.h"
#include "logging/zellog.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using zeltest::ConfigFixture;
using zeltest::LibraryFixture;
using zeltest::TempDir;
using zeltest::UnitVoice;

// The one name every case looks up; the duplicate-voice case adds "ANNA", which differs from it
// only in letter case.
const char kVoice[] = "Anna";

// What the user sees of a configuration.
enum Outcome {
    // The test takes NO_VOICE as ZelTTS_GetVoiceInfo failing. For a listed voice it expects
    // ZelTTS_Open to return E_ZELTTS_NOERROR under LISTED and E_ZELTTS_INVALIDARG under NO_LOAD.
    NO_VOICE,      // the voice is not listed
    LISTED,        // listed, and it opens
    NO_LOAD,       // listed, but ZelTTS_Open fails
};

// name is also the test's name. For the cases "empty document", "empty libzeltts.ini", "misspelt
// RootKey" and "RootKey with blanks" it is the switch by which the test body alters files after
// the configuration is written.
struct Mistake {
    const char* name;
    // Changes the working configuration (its document not yet written) or
    // the files beside it; dir is the test's directory.
    std::function<void(ConfigFixture&, const TempDir&, const UnitVoice&)> make;
    Outcome outcome;
    // An empty piece means the log must stay empty.
    const char* line;  // a piece of a line of the log; "@" stands for the directory
};

// The text with every "@" replaced by dir.
std::string InDirectory(std::string text, const std::string& dir)
{
    // The search resumes past the inserted directory, so an "@" inside dir is never replaced again
    // and the loop ends; "@/a" with dir "/t" gives "/t/a".
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

// Cuts an existing file to zero bytes. The Read before it checks that the file is there, so
// opening with "w" does not quietly create one.
void Empty(const std::string& path)
{
    TempDir::Read(path);  // exists
    FILE* file = fopen(path.c_str(), "w");
    // An ASSERT in a helper returns only from the helper; the test goes on with the failure
    // recorded.
    ASSERT_NE(file, nullptr);
    fclose(file);
}

void Remove(const std::string& path)
{
    // Fails with the path if unlink does not remove an existing file.
    ASSERT_EQ(unlink(path.c_str()), 0) << path;
}

// Each entry runs as its own test through the instantiation at the end. Entries with an empty make
// and one of the four special names are set up by the test body instead.
const Mistake kMistakes[] = {
    {"nothing wrong", [](ConfigFixture&, const TempDir&, const UnitVoice&) {}, LISTED, ""},
    {"missing unit database", [](ConfigFixture&, const TempDir&, const UnitVoice& v) { Remove(v.File(".nuul")); },
     NO_LOAD,
     R"(Ondrivel: error: voice key [@/ZelTts.conf:]SpeechFonts\Anna: unit database @/unitvoice.nuul does not open: No such file or directory)"},
    {"missing coefficients", [](ConfigFixture&, const TempDir&, const UnitVoice& v) { Remove(v.File(".coef")); },
     NO_LOAD, R"(: coefficient file @/unitvoice.coef does not open: No such file or directory)"},
    {"empty coefficients", [](ConfigFixture&, const TempDir&, const UnitVoice& v) { Empty(v.File(".coef")); },
     NO_LOAD, R"(: coefficient file @/unitvoice.coef is empty)"},
    {"missing audio", [](ConfigFixture&, const TempDir&, const UnitVoice& v) { Remove(v.File(".wav")); }, NO_LOAD,
     R"(: audio @/unitvoice.wav does not exist)"},
    {"audio that is a directory",
     [](ConfigFixture&, const TempDir&, const UnitVoice& v) {
         Remove(v.File(".wav"));
         // A directory now stands at the audio's own path, which the key still names.
         ASSERT_EQ(mkdir(v.File(".wav").c_str(), 0755), 0);
     },
     NO_LOAD, R"(: audio @/unitvoice.wav is a directory)"},
    {"relative audio path",
     [](ConfigFixture& c, const TempDir&, const UnitVoice&) {
         // A bare file name as Database. SetUp's chdir("/") makes it resolve under "/", which the
         // expected line reports as the working directory.
         c.SetValue("SpeechFonts\\Anna", "Database", "unitvoice.wav");
     },
     NO_LOAD, R"(: audio unitvoice.wav does not exist (a relative path, taken from the working directory /))"},
    {"missing language module",
     [](ConfigFixture& c, const TempDir& d, const UnitVoice&) {
         // The language now points at a module path in the test's directory where no file is
         // written.
         c.SetValue("Languages\\Test", "", d.File("nlp.so"));
     },
     NO_LOAD,
     R"(CNlp: error: the language module @/nlp.so of [@/ZelTts.conf:]Languages\Test: does not exist)"},
    {"missing plug-in",
     [](ConfigFixture& c, const TempDir& d, const UnitVoice&) {
         // The synthesizer likewise points at a library path where no file is written.
         c.SetValue("Synthesizers\\Unit", "", d.File("unitsynth.so"));
     },
     NO_LOAD, R"(Enumerator: error: Synthesizer Unit: its library @/unitsynth.so does not exist)"},
    {"missing voice ini",
     [](ConfigFixture&, const TempDir& d, const UnitVoice&) { Remove(d.File("voice_Anna.ini")); }, LISTED,
     R"(Enumerator: error: Voice Anna: info file @/voice_Anna.ini does not load: it does not exist)"},
    {"empty voice ini", [](ConfigFixture&, const TempDir& d, const UnitVoice&) { Empty(d.File("voice_Anna.ini")); },
     LISTED, R"(Enumerator: error: Voice Anna: info file @/voice_Anna.ini does not load: it is empty)"},
    {"voice ini not encoded",
     [](ConfigFixture&, const TempDir& d, const UnitVoice&) {
         // This plain-text file does contain [Info], yet the expected line says no section [Info]
         // is found and asks whether the file is encoded.
         d.Write("voice_Anna.ini", "[Info]\nSAMPLING_RATE=16\n");
     },
     LISTED, R"(info file @/voice_Anna.ini does not load: it has no section [Info] (is it encoded)"},
    {"misspelt NlpEngine",
     [](ConfigFixture& c, const TempDir&, const UnitVoice&) {
         // An empty value is no value.
         c.SetValue("SpeechFonts\\Anna", "NlpEngine", "");
         // The correct name has only an empty value, which counts as none, while the misspelt name
         // carries the language; the voice is not listed.
         c.SetValue("SpeechFonts\\Anna", "NlpEngin", "Test");
     },
     NO_VOICE,
     R"(Enumerator: error: Voice Anna: its key [@/ZelTts.conf:]SpeechFonts\Anna has no value NlpEngine, but a value NlpEngin: misspelt?)"},
    {"unknown language",
     [](ConfigFixture& c, const TempDir&, const UnitVoice&) { c.SetValue("SpeechFonts\\Anna", "NlpEngine", "Tset"); },
     NO_VOICE, R"(Enumerator: error: Voice Anna: NlpEngine Tset names no language under [@/ZelTts.conf]Languages\)"},
    {"second voice of one name, the first broken",
     [](ConfigFixture& c, const TempDir& d, const UnitVoice& v) {
         // The second voice copies the first one's key values, so ANNA alone would load. The first
         // voice's Base then names a database that is never made. NO_LOAD shows that the lookup
         // for "Anna" stops at the broken first key.
         ConfigFixture::Values values = v.KeyValues();
         c.AddVoice("ANNA", {"Test", "Unit", values, ConfigFixture::VoiceIni({{"SAMPLING_RATE", "16"}})});
         c.SetValue("SpeechFonts\\Anna", "Base", d.File("other.nuul"));
     },
     NO_LOAD,
     R"(Enumerator: error: Voice ANNA: only the first key of that name in [@/ZelTts.conf]SpeechFonts\ makes the voice, whether it loads or not)"},
    {"malformed document",
     [](ConfigFixture& c, const TempDir&, const UnitVoice&) { c.AddKey("SpeechFonts\\<broken"); }, NO_VOICE,
     R"(Enumerator: error: the configuration [@/ZelTts.conf] does not open, so no voice is installed: @/ZelTts.conf: line )"},
    {"empty document", [](ConfigFixture&, const TempDir&, const UnitVoice&) {}, NO_VOICE,
     R"(the configuration [@/ZelTts.conf] does not open, so no voice is installed: @/ZelTts.conf: line 1: Document is empty)"},
    {"empty libzeltts.ini", [](ConfigFixture&, const TempDir&, const UnitVoice&) {}, NO_VOICE,
     R"(Configuration: error: @/libzeltts.ini is empty: it names no configuration (section Kernel, value RootKey))"},
    {"misspelt RootKey", [](ConfigFixture&, const TempDir&, const UnitVoice&) {}, NO_VOICE,
     R"(Configuration: error: @/libzeltts.ini: section Kernel has the value "RootDir", which the library does not read)"},
    {"RootKey with blanks", [](ConfigFixture&, const TempDir&, const UnitVoice&) {}, LISTED, ""},
};

// gtest prints parameters through this in failure messages, so a failing case shows its name.
void PrintTo(const Mistake& m, std::ostream* out)
{
    *out << m.name;
}

class ConfigMistakes : public testing::TestWithParam<Mistake> {
protected:
    void SetUp() override
    {
        // The voice files must exist before AddVoice takes their key values.
        ASSERT_TRUE(m_voice.Made());
        m_config.AddLanguage("Test", ConfigFixture::LanguageIni("Test", 9, 1, 1252), ZELFAKE_NLP);
        m_config.AddSynthesizer("Unit", ZEL_UNITSYNTH_PLUGIN);
        m_config.AddVoice(kVoice, {"Test", "Unit", m_voice.KeyValues(),
                                   ConfigFixture::VoiceIni({{"SAMPLING_RATE", "16"}, {"Speaker", "Anna"}})});
        // The log module beside the copy of the library, asked for by the
        // environment (the plug-in's binding takes the module loaded).
        m_dir.Write("libzeltts_log.so", TempDir::Read(ZEL_LOG_MODULE));
        // The target variable sends the log to m_log. Unsetting the level keeps a value from the
        // shell from changing what a clean configuration logs.
        setenv(CLogQVTDyn::kEnvTarget, m_log.c_str(), 1);
        unsetenv(CLogQVTDyn::kEnvLevel);
        // Relative paths are taken from "/".
        ASSERT_EQ(chdir("/"), 0);
    }
    void TearDown() override { unsetenv(CLogQVTDyn::kEnvTarget); }

    // Members are built in declaration order, and m_voice, m_config and m_log all use m_dir, so it
    // must stay first.
    TempDir m_dir;
    UnitVoice m_voice{m_dir};
    ConfigFixture m_config{m_dir};
    const std::string m_log = m_dir.File("zeltts.log");
};

TEST_P(ConfigMistakes, AreLoggedWithTheFileAndTheProblem)
{
    const Mistake& m = GetParam();
    // Runs before Write, so changes to m_config reach the written document.
    m.make(m_config, m_dir, m_voice);
    std::string name = m.name;
    // Taken before Write. Cases that write their own libzeltts.ini clear it, so the fixture gets
    // an empty key.
    std::string rootKey = m_config.RootKey();
    m_config.Write();
    if (name == "empty document")
        Empty(m_config.Path());
    if (name == "empty libzeltts.ini") {
        m_dir.Write(LibraryFixture::kRootIniName, "");
        rootKey.clear();
    } else if (name == "misspelt RootKey" || name == "RootKey with blanks") {
        // "RootKey with blanks" writes "RootKey = <key> \n" and must still list the voice.
        // "misspelt RootKey" writes "RootDir=<key> \n".
        m_dir.Write(LibraryFixture::kRootIniName,
                    std::string("[Kernel]\n") + (name == "misspelt RootKey" ? "RootDir=" : "RootKey = ") + rootKey +
                        " \n");
        rootKey.clear();
    }
    {
        // The block ends the library fixture before the log is read.
        LibraryFixture lib(m_dir, rootKey);
        const zeltest::ZelTtsApi& tts = lib.Api();
        ASSERT_EQ(tts.ZelTTS_Init(), 1);
        ZELTTSINFO info;
        const bool listed = tts.ZelTTS_GetVoiceInfo(kVoice, &info) == E_ZELTTS_NOERROR;
        int opened = E_ZELTTS_FAILED;
        if (listed) {
            CEngineContainer* handle = tts.ZelTTS_Create();
            ASSERT_NE(handle, nullptr);
            opened = tts.ZelTTS_Open(handle, kVoice, 0);
            tts.ZelTTS_Close(handle);
        }
        tts.ZelTTS_Uninit();
        // The voice must be missing exactly when the case expects NO_VOICE.
        EXPECT_EQ(m.outcome == NO_VOICE, !listed);
        if (listed) {
            EXPECT_EQ(opened, m.outcome == LISTED ? E_ZELTTS_NOERROR : E_ZELTTS_INVALIDARG);
        }
    }
    // A log file that was never created counts as an empty log.
    const std::string log = access(m_log.c_str(), F_OK) == 0 ? TempDir::Read(m_log) : "";
    if (!*m.line) {
        EXPECT_EQ(log, "") << "a configuration without mistakes logs nothing at level 0";
        return;
    }
    const std::string line = InDirectory(m.line, m_dir.Path());
    // Each line is searched only after this prefix, so text before it, such as the time, cannot
    // make a match.
    const std::string prefix = "zeltts[" + std::to_string(getpid()) + "]: ";
    bool found = false;
    // A last line without a newline ends at the log's size. start then passes the size, which ends
    // the loop.
    for (size_t start = 0, end; start < log.size() && !found; start = end + 1) {
        end = log.find('\n', start);
        end = end == std::string::npos ? log.size() : end;
        const std::string one = log.substr(start, end - start);
        const size_t at = one.find(prefix);  // after the time
        found = at != std::string::npos && one.find(line, at + prefix.size()) != std::string::npos;
    }
    EXPECT_TRUE(found) << line << "\nin\n" << log;
}

// gtest names may hold only letters, digits and underscores, so "missing unit database" becomes
// "missing_unit_database".
INSTANTIATE_TEST_SUITE_P(Configurations, ConfigMistakes, testing::ValuesIn(kMistakes), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

} // namespace

namespace {

// The log asked for by libzeltts.ini rather than the environment: the
// plug-in's lines, which its own binding writes, reach the same file.
TEST(ConfigLog, AskedForByTheIniFileHasThePluginsLinesToo)
{
    TempDir dir;
    UnitVoice voice(dir);
    ASSERT_TRUE(voice.Made());
    ConfigFixture config(dir);
    config.AddLanguage("Test", ConfigFixture::LanguageIni("Test", 9, 1, 1252), ZELFAKE_NLP);
    config.AddSynthesizer("Unit", ZEL_UNITSYNTH_PLUGIN);
    config.AddVoice(kVoice, {"Test", "Unit", voice.KeyValues(), ConfigFixture::VoiceIni({{"SAMPLING_RATE", "16"}})});
    config.Write();
    // With the unit database gone, Open fails and the plug-in logs why.
    Remove(voice.File(".nuul"));
    dir.Write("libzeltts_log.so", TempDir::Read(ZEL_LOG_MODULE));
    // With no target in the environment, only the Log value in libzeltts.ini can name the log
    // file.
    unsetenv(CLogQVTDyn::kEnvTarget);
    const std::string log = dir.File("zeltts.log");
    // Names both the root key and the log file. The fixture below is given no root key.
    dir.Write(LibraryFixture::kRootIniName, "[Kernel]\nRootKey = " + config.RootKey() + "\nLog = " + log + "\n");
    {
        LibraryFixture lib(dir);
        const zeltest::ZelTtsApi& tts = lib.Api();
        ASSERT_EQ(tts.ZelTTS_Init(), 1);
        CEngineContainer* handle = tts.ZelTTS_Create();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(tts.ZelTTS_Open(handle, kVoice, 0), E_ZELTTS_INVALIDARG);
        tts.ZelTTS_Close(handle);
        tts.ZelTTS_Uninit();
    }
    // The plug-in's line must be in the file that the ini file named.
    const std::string text = TempDir::Read(log);
    EXPECT_NE(text.find("Ondrivel: error: voice key [" + config.Path() + ":]SpeechFonts\\Anna: unit database " +
                        voice.File(".nuul") + " does not open: No such file or directory"),
              std::string::npos)
        << text;
}

} // namespace
