// The library functions of libzeltts.so, end to end on a private copy of
// the library: start-up counting, instances before and after start-up,
// voice enumeration and information, configuration values and keys.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/config_fixture.h"
#include "engine/support/library_fixture.h"

namespace {

using zeltest::ConfigFixture;
using zeltest::LibraryFixture;
using zeltest::ZelTtsApi;

// Language tables for English. LanguageTables expects three phonemes (p1 is "b" with flags 0x2)
// and one mouth whose third value is 3. There is no viseme section.
const char kTables[] = "[PHONEME]\np0 = a, 0x1\np1 = b, 0x2\np2 = c, 0x0\n[MOUTH]\nm0 = 1, 2, 3\n";

// 49 characters plus a terminator fill ZELTTS_VOICE_NAME_SIZE exactly. kName50 is one character
// too long for it.
const std::string kName49(49, 'n');
const std::string kName50(50, 'm');

// Voices in configuration order: Anna, Bert, the two long names, then
// aliases each with a "FEATURES" value of its own.
struct FeatureCase {
    const char* voice;
    const char* features;  // null: the alias has none of its own
    // Expected dwFeatures: each listed number n sets bit n mod 32. For example, "1,3" gives 0x2 |
    // 0x8 = 0xA, and "33,-1" gives bit 1 plus bit 31.
    uint32_t mask;
};
// Anna and Bert are real voices. The seven others become aliases in WriteConfig, all of Anna
// except Empty, which points at Bert.
const FeatureCase kFeatures[] = {
    {"Anna", "1,3", 0xA},                             // given by the voice's own key
    {"Bert", nullptr, 0x1},                           // absent: bit 0
    {"Plain", "1,3", 0xA},
    {"Twice", "1,1", 0x2},                            // bits are or-ed, not added
    {"Gap", "3,,4", 0x8},                             // an empty item ends the list
    {"Lead", ",5", 0x0},
    {"Wide", "33,-1", 0x2u | 0x80000000u},            // numbers taken modulo 32
    {"Word", "x", 0x1},                               // no digits: 0
    {"Empty", "", 0x1},                               // empty: Bert's (none)
};

class Library : public ::testing::Test {
protected:
    // Writes 11 voices, in this order: Anna, Bert, kName49, kName50 and the seven aliases. The
    // tests' count of 11 comes from this 4 + 7.
    void WriteConfig()
    {
        // The module path does not exist. Catalogue, information and table calls never load it.
        m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252, kTables),
                             "/nonexistent/english.so");
        // Set on the language only, so reading "Region" for Anna has to fall back from the voice
        // to its language.
        m_config.SetValue("Languages\\English", "Region", "North");
        // German with code page 1250 and no tables. Bert's extended information shows these
        // values.
        m_config.AddLanguage("German", ConfigFixture::LanguageIni("German", 7, 1, 1250));
        m_config.AddSynthesizer("Unit", "/nonexistent/unitsynth.so");
        // The 300-character Style is longer than ZELTTS_INFOEX_STYLE_SIZE and is cut to fit.
        // "Motto" is the value PrivZelTTS_ReadData reads.
        m_config.AddVoice("Anna", {"English",
                                   "Unit",
                                   {{"Speaker", "Anna"},
                                    {"GUID", "{0A1B}"},
                                    {"Dialect", "Texan"},
                                    {"Style", std::string(300, 's')},
                                    {"FEATURES", "1,3"}},
                                   ConfigFixture::VoiceIni({{"Language", "American"},
                                                            {"GENDER", "2"},
                                                            {"SAMPLING_RATE", "22"},
                                                            {"SYNTH", "1"},
                                                            {"WPM", "150"},
                                                            {"Motto", "hello"}})});
        // Bert has no speaker, GUID, dialect, style, WPM or FEATURES, so the tests can check how
        // absent values are handled.
        m_config.AddVoice("Bert", {"German", "Unit", {}, ConfigFixture::VoiceIni({{"GENDER", "1"}})});
        m_config.AddVoice(kName49, {"English", "Unit", {}, ConfigFixture::VoiceIni({})});
        m_config.AddVoice(kName50, {"English", "Unit", {}, ConfigFixture::VoiceIni({})});
        // Bert is the only entry with a null features string and is skipped, so AddAlias always
        // receives a string.
        for (const FeatureCase& c : kFeatures) {
            if (strcmp(c.voice, "Anna") == 0 || strcmp(c.voice, "Bert") == 0)
                continue;
            std::string target = strcmp(c.voice, "Empty") == 0 ? "Bert" : "Anna";
            // The bracketed name is the alias's target voice. Empty's "" falls back to Bert's
            // features.
            m_config.AddAlias(c.voice, "[" + target + "]", {{"FEATURES", c.features}});
        }
        m_config.Write();
    }

    // Replacing m_lib destroys any earlier copy first. An empty rootKey writes no ini file beside
    // the copy.
    void Load(const std::string& rootKey)
    {
        m_lib.reset(new LibraryFixture(m_dir, rootKey));
    }
    const ZelTtsApi& Tts() const { return m_lib->Api(); }

    // Stops at the first index that does not answer E_ZELTTS_NOERROR. With WriteConfig that is
    // index 3 (kName50), so only three of the 11 names come back.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        char name[ZELTTS_VOICE_NAME_SIZE];
        for (unsigned long i = 0; Tts().ZelTTS_EnumVoices(i, name) == E_ZELTTS_NOERROR; ++i)
            names.push_back(name);
        return names;
    }

    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
    std::unique_ptr<LibraryFixture> m_lib;
};

// Init answers 1 on each start-up. Uninit answers 1 only for the shut-down that brings the count
// to zero, and 0 for an unmatched or inner one.
TEST_F(Library, InitAndUninitCount)
{
    WriteConfig();
    Load(m_config.RootKey());
    // Unmatched shut-downs change nothing, before and after start-up.
    EXPECT_EQ(0, Tts().ZelTTS_Uninit());
    EXPECT_EQ(1, Tts().ZelTTS_Init());
    EXPECT_EQ(1, Tts().ZelTTS_Init());
    // The count goes from 2 to 1, so this is not the last shut-down.
    EXPECT_EQ(0, Tts().ZelTTS_Uninit());
    // Still started: the catalogue answers.
    EXPECT_EQ(11, Tts().ZelTTS_GetNumVoices());
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
    // Once stopped, catalogue calls answer E_ZELTTS_FAILED rather than a count.
    EXPECT_EQ(E_ZELTTS_FAILED, Tts().ZelTTS_GetNumVoices());
    EXPECT_EQ(0, Tts().ZelTTS_Uninit());
    // A later start-up builds a new catalogue and counts from one again.
    EXPECT_EQ(1, Tts().ZelTTS_Init());
    EXPECT_EQ(11, Tts().ZelTTS_GetNumVoices());
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

// Before Init and after the last Uninit, Create gives null and the catalogue answers
// E_ZELTTS_FAILED. EnumVoices also empties the caller's name.
TEST_F(Library, CreateNeedsAnExplicitStartUp)
{
    WriteConfig();
    Load(m_config.RootKey());
    // Starts as "x" so the emptying of the buffer can be seen.
    char name[ZELTTS_VOICE_NAME_SIZE] = "x";
    EXPECT_EQ(nullptr, Tts().ZelTTS_Create());
    EXPECT_EQ(E_ZELTTS_FAILED, Tts().ZelTTS_GetNumVoices());
    EXPECT_EQ(E_ZELTTS_FAILED, Tts().ZelTTS_EnumVoices(0, name));
    EXPECT_STREQ("", name);

    ASSERT_EQ(1, Tts().ZelTTS_Init());
    CEngineContainer* first = Tts().ZelTTS_Create();
    CEngineContainer* second = Tts().ZelTTS_Create();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Each Create gives its own instance, even with no voice opened.
    EXPECT_NE(first, second);
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().ZelTTS_Close(first));
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().ZelTTS_Close(second));
    ASSERT_EQ(1, Tts().ZelTTS_Uninit());

    EXPECT_EQ(nullptr, Tts().ZelTTS_Create());
    EXPECT_EQ(E_ZELTTS_FAILED, Tts().ZelTTS_EnumVoices(0, name));
}

// Started with no configuration file: no voices. Voice lookups answer E_ZELTTS_INVALIDARG here,
// not the E_ZELTTS_FAILED given before Init.
TEST_F(Library, StartsWithoutConfigurationAndFindsItLater)
{
    Load(m_config.RootKey());
    ASSERT_EQ(1, Tts().ZelTTS_Init());
    EXPECT_EQ(0, Tts().ZelTTS_GetNumVoices());
    ZELTTSINFO info;
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_GetVoiceInfo("Anna", &info));
    // The catalogue tries again on each request until the document opens.
    WriteConfig();
    // The same started library now counts all 11, with no new Init.
    EXPECT_EQ(11, Tts().ZelTTS_GetNumVoices());
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

TEST_F(Library, RootFromTheFilesBesideTheLibrary)
{
    WriteConfig();
    // No ini file: "ZelTts.conf" beside the copy is the document. The
    // keys are right before the first start-up too.
    Load("");
    // The configuration key can be read before any Init.
    EXPECT_STREQ(m_config.RootKey().c_str(), Tts().PrivZelTTS_GetRegistry(0));
    ASSERT_EQ(1, Tts().ZelTTS_Init());
    EXPECT_EQ(11, Tts().ZelTTS_GetNumVoices());
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

TEST_F(Library, RootIsFixedOncePerProcess)
{
    // The root file named here does not exist.
    Load("[/first/zel.conf]");
    // The failed implicit start-up already fixed the root.
    EXPECT_EQ(nullptr, Tts().ZelTTS_Create());
    // Writes a root ini file beside the copy that names another root. Later start-ups must ignore
    // it.
    m_dir.Write(LibraryFixture::kRootIniName, LibraryFixture::RootIni("[/second/zel.conf]"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(1, Tts().ZelTTS_Init());
        EXPECT_STREQ("[/first/zel.conf]", Tts().PrivZelTTS_GetRegistry(0)) << round;
        EXPECT_EQ(1, Tts().ZelTTS_Uninit());
    }
}

// Each index asks for one key. Index 6 works before Init, while 0, 1, 10 and 0xFFFFFFFF all give
// the bare root.
TEST_F(Library, ConfigurationKeysByNumber)
{
    Load("[/elsewhere/zel.conf]");
    const std::string root = "[/elsewhere/zel.conf]";
    // EXPECT_EQ with a std::string on one side compares the text, not the pointers.
    EXPECT_EQ(root + "Synthesizers\\", Tts().PrivZelTTS_GetRegistry(6));
    ASSERT_EQ(1, Tts().ZelTTS_Init());
    for (unsigned long index : {0ul, 10ul, 0xFFFFFFFFul, 1ul})
        EXPECT_EQ(root, Tts().PrivZelTTS_GetRegistry(index)) << index;
    EXPECT_EQ(root + "Languages\\", Tts().PrivZelTTS_GetRegistry(2));
    EXPECT_EQ(root + "SpeechFonts\\", Tts().PrivZelTTS_GetRegistry(3));
    // Index 4 gives an empty string, not null, so EXPECT_STREQ is used.
    EXPECT_STREQ("", Tts().PrivZelTTS_GetRegistry(4));
    EXPECT_EQ(root + "Modules\\ZelTTS\\", Tts().PrivZelTTS_GetRegistry(9));
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

TEST_F(Library, EnumeratesVoicesInConfigurationOrder)
{
    WriteConfig();
    Load(m_config.RootKey());
    ASSERT_EQ(1, Tts().ZelTTS_Init());
    std::vector<std::string> names = Names();
    // The 50-character name does not fit the 50-character buffer with its
    // terminator, and ends the walk.
    ASSERT_EQ(3u, names.size());
    EXPECT_EQ("Anna", names[0]);
    EXPECT_EQ("Bert", names[1]);
    EXPECT_EQ(kName49, names[2]);

    char name[ZELTTS_VOICE_NAME_SIZE] = "x";
    // The 50-character name at index 3 is refused and the buffer emptied. It is not skipped: index
    // 4 still answers.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_EnumVoices(3, name));
    EXPECT_STREQ("", name);
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().ZelTTS_EnumVoices(4, name));
    EXPECT_STREQ("Plain", name);
    int count = Tts().ZelTTS_GetNumVoices();
    ASSERT_EQ(11, count);
    strcpy(name, "x");
    // 11 is one past the last index.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_EnumVoices(static_cast<unsigned long>(count), name));
    EXPECT_STREQ("", name);
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_EnumVoices(0, nullptr));
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

TEST_F(Library, VoiceInformation)
{
    WriteConfig();
    Load(m_config.RootKey());
    ZELTTSINFO info;
    // Before Init: E_ZELTTS_FAILED, unlike the E_ZELTTS_INVALIDARG of the extended call below.
    EXPECT_EQ(E_ZELTTS_FAILED, Tts().ZelTTS_GetVoiceInfo("Anna", &info));
    ASSERT_EQ(1, Tts().ZelTTS_Init());

    // Fills info so that any field left unwritten would fail its check.
    memset(&info, 0x55, sizeof info);
    // Lookup ignores case, and szName comes back spelled as configured, "Anna".
    ASSERT_EQ(E_ZELTTS_NOERROR, Tts().ZelTTS_GetVoiceInfo("aNNA", &info));
    EXPECT_STREQ("Anna", info.szName);
    EXPECT_STREQ("Anna", info.szSpeaker);
    EXPECT_STREQ("American", info.szLanguage);
    // Taken from the voice ini values: SAMPLING_RATE 22, GENDER 2, SYNTH 1.
    EXPECT_EQ(22u, info.dwSamplingRate);
    EXPECT_EQ(2u, info.dwGender);
    EXPECT_EQ(1u, info.dwSynth);

    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_GetVoiceInfo("Nobody", &info));
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_GetVoiceInfo(nullptr, &info));
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_GetVoiceInfo("Anna", nullptr));
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

TEST_F(Library, ExtendedVoiceInformation)
{
    WriteConfig();
    Load(m_config.RootKey());
    ZELTTSINFOEX info;
    // Before Init the extended call answers E_ZELTTS_INVALIDARG, not E_ZELTTS_FAILED.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_GetVoiceInfoEx("Anna", &info));
    ASSERT_EQ(1, Tts().ZelTTS_Init());

    memset(&info, 0x55, sizeof info);
    ASSERT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_GetVoiceInfoEx("anna", &info));
    EXPECT_STREQ("Anna", info.szName);
    EXPECT_STREQ("American", info.szLanguage);
    EXPECT_STREQ("Texan", info.szDialect);
    // Built from the language's 9 and 1: 1 << 10 = 1024, plus 9, gives 1033.
    EXPECT_EQ((1u << 10) | 9u, info.wLanguageId);
    EXPECT_EQ(1252u, info.dwCodePage);
    EXPECT_EQ(0u, info.dwReserved);
    // The 300 's' characters keep ZELTTS_INFOEX_STYLE_SIZE - 1 of them and a terminator.
    EXPECT_EQ(std::string(ZELTTS_INFOEX_STYLE_SIZE - 1, 's'), info.szStyle);
    EXPECT_STREQ("{0A1B}", info.szGUID);
    EXPECT_EQ(150u, info.dwWpm);

    // Absent text values are empty; an absent "WPM" keeps the caller's.
    memset(&info, 0x55, sizeof info);
    // Set after the fill so the test can see that Bert, with no "WPM", leaves it at 77.
    info.dwWpm = 77;
    ASSERT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_GetVoiceInfoEx("Bert", &info));
    EXPECT_STREQ("German", info.szLanguage);
    EXPECT_EQ(1250u, info.dwCodePage);
    EXPECT_STREQ("", info.szDialect);
    EXPECT_STREQ("", info.szGUID);
    EXPECT_STREQ("", info.szStyle);
    EXPECT_EQ(77u, info.dwWpm);

    // Each name is checked against its own spelling, and its mask against the kFeatures table.
    for (const FeatureCase& c : kFeatures) {
        ASSERT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_GetVoiceInfoEx(c.voice, &info)) << c.voice;
        EXPECT_STREQ(c.voice, info.szName);
        EXPECT_EQ(c.mask, info.dwFeatures) << c.voice << " \"" << (c.features ? c.features : "(none)") << "\"";
    }

    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_GetVoiceInfoEx("Nobody", &info));
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_GetVoiceInfoEx("Anna", nullptr));
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

// "hello" needs 6 bytes with its terminator. A length of 0 or 5 is refused with *len set to 6, and
// the buffer is left untouched. A length of 6 reads the value.
TEST_F(Library, ReadDataSizeProtocol)
{
    WriteConfig();
    Load(m_config.RootKey());
    ASSERT_EQ(1, Tts().ZelTTS_Init());
    char buffer[16];
    unsigned long len = 0;

    // "hello" from Anna's ini file: ask for the size, then read.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_ReadData("Anna", "Motto", buffer, &len));
    EXPECT_EQ(6u, len);
    len = 5;
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_ReadData("Anna", "Motto", buffer, &len));
    EXPECT_EQ(6u, len);
    EXPECT_EQ('z', buffer[0]);
    len = 6;
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_ReadData("Anna", "Motto", buffer, &len));
    EXPECT_EQ(6u, len);
    EXPECT_STREQ("hello", buffer);

    // A null buffer only asks for the size, whatever the length says.
    len = 100;
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_ReadData("Anna", "Motto", nullptr, &len));
    EXPECT_EQ(6u, len);

    // The language answers for what the voice lacks.
    len = sizeof buffer;
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_ReadData("Anna", "Region", buffer, &len));
    EXPECT_STREQ("North", buffer);
    // "North" is 5 characters plus its terminator: 6.
    EXPECT_EQ(6u, len);

    // Absent values and unknown voices: *len = 0.
    for (const char* voice : {"Anna", "Nobody"}) {
        len = sizeof buffer;
        // Both an absent value and an unknown voice report a needed length of 0.
        EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_ReadData(voice, "Absent", buffer, &len)) << voice;
        EXPECT_EQ(0u, len) << voice;
    }
    // Bad arguments leave *len alone.
    len = 9;
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_ReadData("Anna", nullptr, buffer, &len));
    // An empty value name is refused as a null one is, and *len stays 9.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_ReadData("Anna", "", buffer, &len));
    EXPECT_EQ(9u, len);
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().PrivZelTTS_ReadData("Anna", "Motto", buffer, nullptr));
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

TEST_F(Library, LanguageTables)
{
    WriteConfig();
    Load(m_config.RootKey());
    unsigned long count = 99;
    // Before Init there is no table, and count is reset from 99 to 0.
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetPhoneme("Anna", &count));
    EXPECT_EQ(0u, count);
    ASSERT_EQ(1, Tts().ZelTTS_Init());

    const ZELTTSPHONEMEDEF* phonemes = Tts().PrivZelTtsGetPhoneme("Anna", &count);
    ASSERT_NE(nullptr, phonemes);
    ASSERT_EQ(3u, count);
    EXPECT_STREQ("b", phonemes[1].szName);
    EXPECT_EQ(2u, phonemes[1].dwFlags);
    const ZELTTSMOUTHDEF* mouths = Tts().PrivZelTtsGetMouth("anna", &count);
    ASSERT_NE(nullptr, mouths);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(3, mouths[0].byValues[2]);
    count = 99;
    // kTables has no viseme section, so there is no table and count is 0.
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetViseme("Anna", &count));
    EXPECT_EQ(0u, count);

    count = 99;
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetMouth("Nobody", &count));
    EXPECT_EQ(0u, count);
    // A null count pointer gives no table, even for a known voice.
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetPhoneme("Anna", nullptr));
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());

    // After the last Uninit as before Init: no table, and a count of 0.
    count = 99;
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetPhoneme("Anna", &count));
    EXPECT_EQ(0u, count);
    count = 99;
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetMouth("Anna", &count));
    EXPECT_EQ(0u, count);
    count = 99;
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetViseme("Anna", &count));
    EXPECT_EQ(0u, count);
}

TEST_F(Library, ImplicitStartUpKeepsTheHeldDocument)
{
    // A small configuration with only Anna, so the later addition of Bert would show in the count.
    m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252));
    m_config.AddSynthesizer("Unit");
    m_config.AddVoice("Anna", {"English", "Unit", {}, ConfigFixture::VoiceIni({})});
    m_config.Write();
    Load(m_config.RootKey());
    ASSERT_EQ(1, Tts().ZelTTS_Init());
    // The document held open by the start-up is what the catalogue reads,
    // even when the file changes before its first request.
    m_config.AddVoice("Bert", {"English", "Unit", {}, ConfigFixture::VoiceIni({})});
    m_config.Write();
    CEngineContainer* handle = Tts().ZelTTS_Create();
    ASSERT_NE(nullptr, handle);
    // Still 1: the document opened at start-up is read, not the rewritten file.
    EXPECT_EQ(1, Tts().ZelTTS_GetNumVoices());
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().ZelTTS_Close(handle));
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

TEST_F(Library, ThreadsShareTheStartedLibrary)
{
    WriteConfig();
    Load(m_config.RootKey());
    ASSERT_EQ(1, Tts().ZelTTS_Init());
    const ZelTtsApi& tts = Tts();
    // Each thread keeps the first call that answered wrong, by name.
    const int kThreads = 4;
    std::string failed[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&tts, &failed, t] {
            // Each thread runs at most 20 rounds and stops after the first round that records a
            // failure.
            for (int i = 0; i < 20 && failed[t].empty(); ++i) {
                const std::string round = " (round " + std::to_string(i) + ")";
                CEngineContainer* handle = tts.ZelTTS_Create();
                char name[ZELTTS_VOICE_NAME_SIZE] = "";
                ZELTTSINFO info;
                int rc;
                if (!handle)
                    failed[t] = "ZelTTS_Create gave no handle";
                else if ((rc = tts.ZelTTS_GetNumVoices()) != 11)
                    failed[t] = "ZelTTS_GetNumVoices " + std::to_string(rc);
                else if ((rc = tts.ZelTTS_EnumVoices(1, name)) != E_ZELTTS_NOERROR || strcmp(name, "Bert") != 0)
                    failed[t] = "ZelTTS_EnumVoices(1) " + std::to_string(rc) + " " + name;
                else if ((rc = tts.ZelTTS_GetVoiceInfo("Anna", &info)) != E_ZELTTS_NOERROR)
                    failed[t] = "ZelTTS_GetVoiceInfo(Anna) " + std::to_string(rc);
                else if ((rc = tts.ZelTTS_Open(handle, "Nobody", 0)) != E_ZELTTS_INVALIDARG)
                    failed[t] = "ZelTTS_Open(Nobody) " + std::to_string(rc);
                else if (tts.PrivZelTTS_GetRegistry(0) == nullptr)
                    failed[t] = "PrivZelTTS_GetRegistry(0) gave null";
                // Closes every handle made, even after a failure. A close error is recorded only
                // if nothing failed before it.
                if (handle && (rc = tts.ZelTTS_Close(handle)) != E_ZELTTS_NOERROR && failed[t].empty())
                    failed[t] = "ZelTTS_Close " + std::to_string(rc);
                // Marks which round failed. This happens once, since the loop then ends.
                if (!failed[t].empty())
                    failed[t] += round;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ("", failed[t]) << "thread " << t;
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

TEST_F(Library, DialogIsNotImplemented)
{
    Load("");
    // E_ZELTTS_NOTIMPLEMENTED both before Init and while started.
    EXPECT_EQ(E_ZELTTS_NOTIMPLEMENTED, Tts().ZelTTS_Dialog());
    ASSERT_EQ(1, Tts().ZelTTS_Init());
    EXPECT_EQ(E_ZELTTS_NOTIMPLEMENTED, Tts().ZelTTS_Dialog());
    EXPECT_EQ(1, Tts().ZelTTS_Uninit());
}

} // namespace
