// The complete example of docs/configuration.md, loaded as it stands: its
// configuration document and ini files, with the example's directory and
// the installed module paths replaced by a test directory and this build's
// files, must give the voices, descriptions and settings the guide says,
// and both voices must speak.

#include "engine/support/library_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using zeltest::LibraryFixture;
using zeltest::RunProgram;
using zeltest::TempDir;

// The guide is read from this build's source tree.
const char kGuide[] = ZEL_TEST_SOURCE_DIR "/docs/configuration.md";
// The directory the example names; every mention of it is replaced by the test's temporary
// directory.
const char kExampleDir[] = "/opt/zeltts-demo";
// The phoneme set the test voice is built with, passed as -p.
const char kPhonemes[] = "_,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,0,1,2,3,4,5,6,7,8,9";

// The fenced block after "<!-- example: NAME -->"; empty when there is none.
std::string Example(const std::string& guide, const std::string& name)
{
    // The marker line must be followed directly by a line opening the fence; the block starts
    // after that line, whatever follows the fence on it.
    std::string marker = "<!-- example: " + name + " -->\n```";
    size_t at = guide.find(marker);
    if (at == std::string::npos)
        return "";
    size_t start = guide.find('\n', at + marker.size());
    // The block runs to the next line starting with a fence. It keeps its final newline, since end
    // - start characters are taken from start + 1.
    size_t end = guide.find("\n```", start);
    return start == std::string::npos || end == std::string::npos ? "" : guide.substr(start + 1, end - start);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again and the loop ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class DocsConfiguration : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string guide = TempDir::Read(kGuide);
        std::string document = Example(guide, "ZelTts.conf");
        const std::string language = Example(guide, "lang_demo.txt");
        const std::string voice = Example(guide, "voice_demo.txt");
        ASSERT_FALSE(document.empty() || language.empty() || voice.empty()) << "the guide lost its example";

        // The example's directory and both module paths become the temporary directory and this
        // build's modules before the document is written.
        ReplaceAll(document, kExampleDir, m_dir.Path());
        ReplaceAll(document, "/usr/local/lib/zeltts/letters.so", ZEL_LETTERS_MODULE);
        ReplaceAll(document, "/usr/local/lib/zeltts/unitsynth.so", ZEL_UNITSYNTH_PLUGIN);
        m_dir.Write("ZelTts.conf", document);
        // Builds a voice named demo at 16000 Hz in the temporary directory, using the phoneme set
        // above.
        ASSERT_TRUE(RunProgram({ZEL_MAKE_TEST_VOICE, "-o", m_dir.Path(), "-n", "demo", "-p", kPhonemes, "-r", "16000"}));
        for (const auto& ini : {std::make_pair("lang_demo", language), std::make_pair("voice_demo", voice)}) {
            std::string plain = m_dir.Write(std::string(ini.first) + ".txt", ini.second);
            // Each plain ini text taken from the guide is written out and then encoded into the
            // .ini file beside it.
            ASSERT_TRUE(RunProgram({ZEL_INI_ENCODE, plain, m_dir.File(std::string(ini.first) + ".ini")}));
        }
        // The library is loaded with the written configuration document's path in brackets, and
        // its init must return 1.
        m_lib.reset(new LibraryFixture(m_dir, "[" + m_dir.File("ZelTts.conf") + "]"));
        ASSERT_EQ(Tts().ZelTTS_Init(), 1);
    }
    void TearDown() override
    {
        // Uninitializes only when the library fixture was created; if SetUp stopped earlier, m_lib
        // is null.
        if (m_lib)
            Tts().ZelTTS_Uninit();
    }

    const zeltest::ZelTtsApi& Tts() const { return m_lib->Api(); }

    // Opens a voice; null when it does not open.
    CEngineContainer* Open(const char* voice)
    {
        CEngineContainer* handle = Tts().ZelTTS_Create();
        // A handle that opens with an error is closed at once and null is returned; a failed
        // create is returned as null too.
        if (handle && Tts().ZelTTS_Open(handle, voice, 0) != E_ZELTTS_NOERROR) {
            Tts().ZelTTS_Close(handle);
            return nullptr;
        }
        return handle;
    }

    unsigned long Setting(CEngineContainer* handle, ZelTtsParam param)
    {
        // Starts from a fixed nonzero value, so a get that writes nothing is not read as zero.
        unsigned long value = 0xDEADu;
        EXPECT_EQ(Tts().ZelTTS_GetSettings(handle, param, &value), E_ZELTTS_NOERROR) << param;
        return value;
    }

    // The size of the WAV file a voice writes for text; 0 when it fails.
    long Spoken(CEngineContainer* handle, const std::string& name)
    {
        std::string file = m_dir.File(name);
        // Writes a fixed sentence as a WAV file in the temporary directory; the file's size in
        // bytes measures how much was spoken.
        if (Tts().ZelTTS_Write(handle, "Hello from the guide.", file.c_str(), ZELTTS_FMT_WAV) != E_ZELTTS_NOERROR)
            return 0;
        return static_cast<long>(TempDir::Read(file).size());
    }

    TempDir m_dir;
    std::unique_ptr<LibraryFixture> m_lib;
};

TEST_F(DocsConfiguration, ListsTheVoiceAndItsAlias)
{
    // The voice and its alias are both listed, in this order.
    ASSERT_EQ(Tts().ZelTTS_GetNumVoices(), 2);
    char name[ZELTTS_VOICE_NAME_SIZE] = {};
    ASSERT_EQ(Tts().ZelTTS_EnumVoices(0, name), E_ZELTTS_NOERROR);
    EXPECT_STREQ(name, "Demo");
    ASSERT_EQ(Tts().ZelTTS_EnumVoices(1, name), E_ZELTTS_NOERROR);
    EXPECT_STREQ(name, "Slow");

    ZELTTSINFO demo{}, slow{};
    ASSERT_EQ(Tts().ZelTTS_GetVoiceInfo("Demo", &demo), E_ZELTTS_NOERROR);
    ASSERT_EQ(Tts().ZelTTS_GetVoiceInfo("Slow", &slow), E_ZELTTS_NOERROR);
    EXPECT_STREQ(demo.szLanguage, "Demo");
    EXPECT_STREQ(demo.szSpeaker, "Demo");
    EXPECT_STREQ(demo.szVersion, "1.0");
    // The info struct gives the rate in kHz: 16 for the 16000 the settings report.
    EXPECT_EQ(demo.dwSamplingRate, 16u);
    EXPECT_EQ(demo.dwSynth, ZELTTS_SYNTH_UNIT_SELECTION);
    EXPECT_EQ(demo.dwAge, 30u);
    EXPECT_EQ(demo.dwGender, 1u);
    // The alias's own value wins; the rest is the voice's.
    EXPECT_STREQ(slow.szSpeaker, "Slow");
    EXPECT_STREQ(slow.szLanguage, "Demo");
    EXPECT_EQ(slow.dwAge, 30u);

    ZELTTSINFOEX extended{};
    ASSERT_EQ(Tts().PrivZelTTS_GetVoiceInfoEx("Demo", &extended), E_ZELTTS_NOERROR);
    // The packed language id is (1 << 10) | 9 = 1033, checked together with code page 1252.
    EXPECT_EQ(extended.wLanguageId, (1u << 10) | 9u);
    EXPECT_EQ(extended.dwCodePage, 1252u);
}

TEST_F(DocsConfiguration, VoicesTakeTheSettingsOfTheGuideAndSpeak)
{
    CEngineContainer* demo = Open("Demo");
    CEngineContainer* slow = Open("Slow");
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(slow, nullptr);

    EXPECT_EQ(Setting(demo, ZELTTS_PARAM_SAMPLINGRATE), 16000u);
    EXPECT_EQ(Setting(demo, ZELTTS_PARAM_LEADINGSILENCE), 100u);
    EXPECT_EQ(Setting(demo, ZELTTS_PARAM_VOLUMERATIO), 120u);
    EXPECT_EQ(Setting(demo, ZELTTS_PARAM_SPEED), 100u);
    // "1;Bright": on, with the preset's gains (-20;0;20;40, 100 flat here).
    EXPECT_EQ(Setting(demo, ZELTTS_PARAM_EQUALIZER), 1u);
    EXPECT_EQ(Setting(demo, ZELTTS_PARAM_FILTERVALUE1), 80u);
    EXPECT_EQ(Setting(demo, ZELTTS_PARAM_FILTERVALUE4), 140u);
    EXPECT_EQ(Setting(slow, ZELTTS_PARAM_SPEED), 70u);
    EXPECT_EQ(Setting(slow, ZELTTS_PARAM_LEADINGSILENCE), 100u);

    long demoBytes = Spoken(demo, "demo.wav");
    long slowBytes = Spoken(slow, "slow.wav");
    // Demo's WAV must be over 16000 bytes, and the alias at speed 70 must produce a larger file
    // for the same text.
    EXPECT_GT(demoBytes, 16000);
    EXPECT_GT(slowBytes, demoBytes);
    // Both handles are closed before TearDown uninitializes the library.
    Tts().ZelTTS_Close(demo);
    Tts().ZelTTS_Close(slow);
}

} // namespace
