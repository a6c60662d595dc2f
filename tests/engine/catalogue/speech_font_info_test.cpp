// Voice records: where a value is looked up, loading, numbers and fields
// too long for the record.

#include "catalogue/speech_font_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/support/config_fixture.h"
#include "support/scoped_locale.h"

namespace {

using zeltest::ConfigFixture;

class SpeechFontInfo : public ::testing::Test {
protected:
    // Names the record's own key "SpeechFonts\<name>" and its user key
    // "Users\<name>" in the test's document.
    void NameKeys(CSpeechFontInfo& font, const std::string& name)
    {
        // Both keys must be named before LoadInfo or ReadData.
        font.m_keyGlobal.SetName(CZelString((m_config.RootKey() + "SpeechFonts\\" + name).c_str()));
        font.m_keyUser.SetName(CZelString((m_config.RootKey() + "Users\\" + name).c_str()));
    }

    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
};

// None gives the child no m_lpParent; NotLoaded sets the parent without loading it; Loaded also
// runs the parent's LoadInfo.
enum class Parent { None, Loaded, NotLoaded };

struct LookupCase {
    const char* name;
    Parent parent;
    // A null expectation means ReadData returns false and leaves the value empty.
    const char* user;    // expected with KEYTYPE_USER; null: not found
    const char* global;  // KEYTYPE_GLOBAL
    const char* ini;     // KEYTYPE_INI
};

// The voice "Child" has values in its own key (K*), in its ini file (*I*)
// and in its user key (U); its parent "Base" has values in its key (P*) and
// in its ini file (PIni).
const LookupCase kLookups[] = {
    {"U", Parent::None, "user", nullptr, nullptr},
    {"K", Parent::None, nullptr, "own", nullptr},
    {"KI", Parent::None, nullptr, "own", "ini"},
    {"I", Parent::None, nullptr, "ini", "ini"},
    {"Empty", Parent::None, nullptr, "ini", "ini"},
    {"Multi", Parent::None, nullptr, "a, \"b,c\", d", "a, \"b,c\", d"},
    {"NoValue", Parent::None, nullptr, nullptr, nullptr},
    {"P", Parent::None, nullptr, nullptr, nullptr},

    {"K", Parent::Loaded, nullptr, "own", nullptr},
    {"KP", Parent::Loaded, nullptr, "own", nullptr},
    {"KI", Parent::Loaded, nullptr, "own", nullptr},
    {"P", Parent::Loaded, nullptr, "parent", nullptr},
    {"PIni", Parent::Loaded, nullptr, "parentini", "parentini"},
    // A loaded parent answers for the alias: its own ini is not read.
    {"I", Parent::Loaded, nullptr, nullptr, nullptr},
    {"U", Parent::Loaded, "user", nullptr, nullptr},

    {"P", Parent::NotLoaded, nullptr, nullptr, nullptr},
    {"PIni", Parent::NotLoaded, nullptr, nullptr, nullptr},
    {"I", Parent::NotLoaded, nullptr, "ini", "ini"},
    {"K", Parent::NotLoaded, nullptr, "own", nullptr},
};

// The table fixes the order. USER reads only the user key. GLOBAL tries the child's key, then,
// with a loaded parent, the parent's key and ini in place of the child's ini, and otherwise the
// child's ini. INI reads the child's ini, or only the parent's ini when a loaded parent exists. A
// parent that is not loaded is ignored. An empty key value ("Empty") falls through to the ini, a
// bare ini line ("NoValue") is not found, and a quoted comma list comes back whole.
TEST_F(SpeechFontInfo, LookupOrderByKeyType)
{
    m_config.AddVoice("Base", {"English", "Unit", {{"P", "parent"}, {"KP", "parent"}},
                               ConfigFixture::VoiceIni({{"PIni", "parentini"}})});
    m_config.AddVoice("Child", {"English", "Unit", {{"K", "own"}, {"KP", "own"}, {"KI", "own"}, {"Empty", ""}},
                                "[Info]\nKI=ini\nI=ini\nEmpty=ini\nMulti=a, \"b,c\", d\nNoValue\n"});
    m_config.SetValue("Users\\Child", "U", "user");
    m_config.Write();

    // Records are rebuilt for each row so that loading the parent in one row cannot affect the
    // next.
    for (const LookupCase& c : kLookups) {
        CSpeechFontInfo base("Base");
        CSpeechFontInfo child("Child");
        NameKeys(base, "Base");
        NameKeys(child, "Child");
        ASSERT_TRUE(child.LoadInfo());
        // The parent is attached after the child's LoadInfo, so the lookup itself must consult it.
        if (c.parent != Parent::None)
            child.m_lpParent = &base;
        if (c.parent == Parent::Loaded) {
            ASSERT_TRUE(base.LoadInfo());
        }

        const KeyType types[] = {KEYTYPE_USER, KEYTYPE_GLOBAL, KEYTYPE_INI};
        const char* expected[] = {c.user, c.global, c.ini};
        for (int t = 0; t < 3; ++t) {
            // The value starts as "stale" so a failed read is seen to clear it to "".
            CZelString value("stale");
            bool found = child.ReadData(c.name, value, types[t]);
            SCOPED_TRACE(std::string(c.name) + " parent " + std::to_string(static_cast<int>(c.parent)) + " type " +
                         std::to_string(t));
            EXPECT_EQ(found, expected[t] != nullptr);
            EXPECT_STREQ(value, expected[t] ? expected[t] : "");
        }
    }
}

TEST_F(SpeechFontInfo, KeyThatDoesNotOpenFindsNothing)
{
    // Only the user key exists, yet with the voice's own key unopenable every key type fails, a
    // null name fails too, and LoadInfo leaves the record unloaded.
    m_config.SetValue("Users\\Ghost", "U", "user");
    m_config.Write();
    CSpeechFontInfo ghost("Ghost");
    NameKeys(ghost, "Ghost");
    CZelString value;
    for (KeyType type : {KEYTYPE_USER, KEYTYPE_GLOBAL, KEYTYPE_INI})
        EXPECT_FALSE(ghost.ReadData("U", value, type));
    EXPECT_FALSE(ghost.ReadData(nullptr, value, KEYTYPE_GLOBAL));
    EXPECT_FALSE(ghost.LoadInfo());
    EXPECT_FALSE(ghost.IsLoaded());
}

TEST_F(SpeechFontInfo, LoadFillsTheRecordFromKeyAndIni)
{
    // The empty NLP engine in the key is taken from the ini; Speaker in the key wins over the ini
    // value, while AGE, SAMPLING_RATE and SYNTH come from the ini alone.
    m_config.AddVoice("Anna", {"", "Unit", {{"Speaker", "Anna S."}, {"GENDER", "2"}, {"Version", "3.1"}},
                               ConfigFixture::VoiceIni({{"NlpEngine", "English"},
                                                        {"Language", "American"},
                                                        {"Speaker", "hidden by the key"},
                                                        {"AGE", "31"},
                                                        {"SAMPLING_RATE", "22"},
                                                        {"SYNTH", "1"}})});
    m_config.Write();
    CSpeechFontInfo anna("Anna");
    NameKeys(anna, "Anna");
    ASSERT_TRUE(anna.LoadInfo());
    EXPECT_TRUE(anna.IsLoaded());
    EXPECT_STREQ(anna.GetNlpEngine(), "English");
    EXPECT_STREQ(anna.GetSynthEngine(), "Unit");
    // With no Info value given, the fixture's ini file is voice_<name>.ini in the temporary
    // directory.
    EXPECT_EQ(std::string(anna.GetInfoPath()), m_dir.File("voice_Anna.ini"));
    const ZELTTSINFO record = anna.GetSpeechFontInfo();
    const ZELTTSINFO* info = &record;
    EXPECT_STREQ(info->szName, "Anna");
    EXPECT_STREQ(info->szSpeaker, "Anna S.");
    EXPECT_STREQ(info->szLanguage, "American");
    EXPECT_STREQ(info->szVersion, "3.1");
    EXPECT_EQ(info->dwAge, 31u);
    EXPECT_EQ(info->dwGender, 2u);
    EXPECT_EQ(info->dwSamplingRate, 22u);
    EXPECT_EQ(info->dwSynth, 1u);
    // Nothing here sets dwUser, so it stays 0.
    EXPECT_EQ(info->dwUser, 0u);
}

TEST_F(SpeechFontInfo, LoadFailures)
{
    m_config.AddVoice("NoInfo", {"English", "Unit", {}, ""});
    m_config.AddVoice("NoSynth", {"English", "", {}, ConfigFixture::VoiceIni({{"Speaker", "x"}})});
    // The ini file does not exist: the key's own values still make a voice.
    m_config.AddVoice("MissingIni", {"English", "Unit", {{"Info", m_dir.File("absent.ini")}}, ""});
    m_config.Write();

    CSpeechFontInfo noInfo("NoInfo");
    NameKeys(noInfo, "NoInfo");
    // A voice without an ini file fails to load.
    EXPECT_FALSE(noInfo.LoadInfo());

    CSpeechFontInfo noSynth("NoSynth");
    NameKeys(noSynth, "NoSynth");
    // Without a synth engine the load fails, and a second call fails the same way rather than
    // succeeding on the ini loaded the first time.
    EXPECT_FALSE(noSynth.LoadInfo());
    // Its ini file loaded once; the voice stays unusable.
    EXPECT_FALSE(noSynth.LoadInfo());
    EXPECT_FALSE(noSynth.IsLoaded());

    CSpeechFontInfo missingIni("MissingIni");
    NameKeys(missingIni, "MissingIni");
    // A missing ini file is not fatal: the key's values still give a loaded voice, and the name
    // field is filled.
    EXPECT_TRUE(missingIni.LoadInfo());
    EXPECT_FALSE(missingIni.HasIni());
    EXPECT_STREQ(missingIni.GetSpeechFontInfo().szName, "MissingIni");
}

TEST_F(SpeechFontInfo, Numbers)
{
    m_config.AddVoice("Anna", {"English", "Unit",
                               {{"Neg", "-12"}, {"Word", "-1"}, {"Big", "99999999999"}, {"Text", "abc"},
                                {"Real", "1.5"}, {"Lead", "  42x"}},
                               ""});
    m_config.Write();
    CSpeechFontInfo anna("Anna");
    NameKeys(anna, "Anna");

    long number = 7;
    // Whole numbers parse from leading digits after skipping spaces ("  42x" gives 42); text with
    // no digits still returns true with 0.
    EXPECT_TRUE(anna.ReadData("Neg", number, KEYTYPE_GLOBAL));
    EXPECT_EQ(number, -12);
    EXPECT_TRUE(anna.ReadData("Big", number, KEYTYPE_GLOBAL));
    // 99999999999 is clamped to 2147483647 even where long is 64 bits, so both builds agree.
    EXPECT_EQ(number, 2147483647L);  // the same on both architectures
    EXPECT_TRUE(anna.ReadData("Lead", number, KEYTYPE_GLOBAL));
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(anna.ReadData("Text", number, KEYTYPE_GLOBAL));
    EXPECT_EQ(number, 0);
    number = 7;
    // An absent value returns false and leaves the output at its earlier value, 7 here.
    EXPECT_FALSE(anna.ReadData("Absent", number, KEYTYPE_GLOBAL));
    EXPECT_EQ(number, 7);

    unsigned long word = 7;
    EXPECT_TRUE(anna.ReadData("Word", word, KEYTYPE_GLOBAL));
    // Unsigned reads give 0xFFFFFFFF for both "-1" and the too-large value.
    EXPECT_EQ(word, 0xFFFFFFFFul);
    EXPECT_TRUE(anna.ReadData("Big", word, KEYTYPE_GLOBAL));
    EXPECT_EQ(word, 0xFFFFFFFFul);

    float real = 0.0f;
    {
        // "1.5" must still read as 1.5 under a decimal-comma locale, so parsing does not follow
        // the locale; Ok() reports whether such a locale was found.
        zeltest::ScopedLocale comma(zeltest::ScopedLocale::DecimalComma());
        EXPECT_TRUE(anna.ReadData("Real", real, KEYTYPE_GLOBAL));
        EXPECT_EQ(real, 1.5f) << (comma.Ok() ? "in the decimal-comma locale " + comma.Name() : std::string());
    }
    real = 3.0f;
    EXPECT_FALSE(anna.ReadData("Absent", real, KEYTYPE_GLOBAL));
    EXPECT_EQ(real, 3.0f);
}

TEST_F(SpeechFontInfo, TextsLongerThanTheirFieldsAreCutAndTerminated)
{
    // Forty bytes against a field that holds 31 bytes of text: the name keeps 31 and szName[31] is
    // the terminator.
    const std::string longName(40, 'n');
    // 30 ASCII bytes, then a two-byte character across the cut at 31.
    const std::string speaker = std::string(30, 's') + "\xC3\xA9" + "tail";
    const std::string version(31, 'v');  // fits exactly
    m_config.AddVoice(longName, {"English", "Unit",
                                 {{"Speaker", speaker}, {"Version", version}, {"Language", std::string(300, 'l')}},
                                 ConfigFixture::VoiceIni({{"AGE", "1"}})});
    m_config.Write();
    CSpeechFontInfo font(longName.c_str());
    NameKeys(font, longName);
    ASSERT_TRUE(font.LoadInfo());
    const ZELTTSINFO record = font.GetSpeechFontInfo();
    const ZELTTSINFO* info = &record;
    EXPECT_EQ(std::string(info->szName), longName.substr(0, 31));
    EXPECT_EQ(std::string(info->szSpeaker), std::string(30, 's'));
    EXPECT_EQ(std::string(info->szVersion), version);
    // 300 bytes of Language are also cut to 31.
    EXPECT_EQ(std::string(info->szLanguage), std::string(31, 'l'));
    // Every field is terminated within itself.
    EXPECT_EQ(info->szName[31], '\0');
    EXPECT_EQ(info->szLanguage[31], '\0');
    // The numbers after the fields are untouched.
    EXPECT_EQ(info->dwSamplingRate, 0u);
    // The record's own name string keeps all 40 bytes; only the field copy is cut.
    EXPECT_STREQ(font.m_strFontName, longName.c_str());
}

} // namespace
