// Language records: values of the language ini file and the phoneme, mouth
// and viseme tables.

#include "catalogue/nlp_info.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/support/config_fixture.h"

namespace {

using zeltest::ConfigFixture;

// Phoneme keys hold a name, optional flags and an optional ';' comment; p3's name is expected cut
// to 7 bytes and its comment to its first 51 bytes, and m1's 300 to its low byte (300 & 0xFF =
// 44).
const char kTables[] =
    "[PHONEME]\n"
    "p0 = aa, 0x11 ; open vowel\n"
    "p1 = bb, 11\n"
    "p2 = cc\n"
    "p3 = toolongname, 0x2 ; a comment that is much longer than the fifty-one bytes of its field\n"
    "[MOUTH]\n"
    "m0 = 1, 2, 3, 4, 5, 6, 7, 8\n"
    "m1 = 300, 255\n";

class NlpInfo : public ::testing::Test {
protected:
    // A record reads nothing until it is named after its language key under the fixture's root;
    // the unnamed record in MissingInfoOrIniFile shows this.
    void Name(CNlpInfo& nlp, const std::string& name)
    {
        nlp.SetName(CZelString((m_config.RootKey() + "Languages\\" + name).c_str()));
    }

    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
};

// LangID and SubLangID combine as SubLangID << 10 | LangID, so 1 << 10 | 9 gives 0x409; Language
// keeps only the text before the first comma.
TEST_F(NlpInfo, LanguageIdCodePageAndFirstValues)
{
    m_config.AddLanguage("English", "[Info]\nLanguage=American, US\nLangID=9\nSubLangID=1\nCODEPAGE=1252\n",
                         "/lib/english.so");
    // The key's own Language value must not reach m_strLanguage, yet ReadData with the global and
    // user types returns it ahead of the ini value.
    m_config.SetValue("Languages\\English", "Language", "from the key");
    m_config.Write();
    CNlpInfo nlp("English");
    Name(nlp, "English");
    ASSERT_TRUE(nlp.LoadInfo());
    EXPECT_STREQ(nlp.m_strNlpName, "English");
    EXPECT_EQ(std::string(nlp.m_strInfoPath), m_dir.File("lang_English.ini"));
    EXPECT_STREQ(nlp.m_strLanguage, "American");  // ini values only, first piece
    EXPECT_EQ(nlp.m_wLangId, 0x409);
    EXPECT_EQ(nlp.m_dwCodePage, 1252u);
    // Loaded once.
    EXPECT_FALSE(nlp.LoadInfo());

    CZelString value;
    EXPECT_TRUE(nlp.ReadData("Language", value, KEYTYPE_GLOBAL));
    EXPECT_STREQ(value, "from the key");
    EXPECT_TRUE(nlp.ReadData("Language", value, KEYTYPE_USER));
    EXPECT_STREQ(value, "from the key");
    EXPECT_TRUE(nlp.ReadData("Language", value, KEYTYPE_INI));
    EXPECT_STREQ(value, "American");
    EXPECT_TRUE(nlp.ReadData("LangID", value, KEYTYPE_GLOBAL));
    EXPECT_STREQ(value, "9");
    // An empty value name reads the key's default value, which AddLanguage sets to the module
    // path.
    EXPECT_TRUE(nlp.ReadData("", value, KEYTYPE_GLOBAL));  // the default value: the module
    EXPECT_STREQ(value, "/lib/english.so");
    // A failed read still empties the output string.
    EXPECT_FALSE(nlp.ReadData("Absent", value, KEYTYPE_GLOBAL));
    EXPECT_STREQ(value, "");
}

// The ids are parsed as hexadecimal, so 0x3f << 10 | 0x1f is 0xFC1F, which fits in the 16-bit id;
// missing CODEPAGE and Language leave 0 and an empty string.
TEST_F(NlpInfo, IdsAreHexadecimalAndKeptIn16Bits)
{
    m_config.AddLanguage("Arabic", "[Info]\nLangID=1f\nSubLangID=3f\n");
    m_config.Write();
    CNlpInfo nlp("Arabic");
    Name(nlp, "Arabic");
    ASSERT_TRUE(nlp.LoadInfo());
    EXPECT_EQ(nlp.m_wLangId, (0x3f << 10 | 0x1f) & 0xFFFF);
    EXPECT_EQ(nlp.m_dwCodePage, 0u);
    EXPECT_STREQ(nlp.m_strLanguage, "");
}

TEST_F(NlpInfo, TablesAreBuiltOnceFromTheSectionsPresent)
{
    m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252, kTables));
    m_config.Write();
    CNlpInfo nlp("English");
    Name(nlp, "English");
    ASSERT_TRUE(nlp.LoadInfoEx());

    // The count is the number of keys in the section, four here, and index follows key order.
    ASSERT_EQ(nlp.m_dwPhonemeCount, 4u);
    const ZELTTSPHONEMEDEF* p = nlp.m_lpPhonemes;
    EXPECT_EQ(p[0].dwIndex, 0u);
    EXPECT_STREQ(p[0].szName, "aa");
    EXPECT_EQ(p[0].dwFlags, 0x11u);
    EXPECT_STREQ(p[0].szComment, "open vowel");
    // Flags are read only from a value written with "0x"; a plain "11" gives 0.
    EXPECT_EQ(p[1].dwFlags, 0u);  // no "0x": no flags
    EXPECT_STREQ(p[1].szName, "bb");
    EXPECT_EQ(p[2].dwFlags, 0u);  // no second value
    EXPECT_STREQ(p[2].szComment, "");
    EXPECT_EQ(p[3].dwIndex, 3u);
    EXPECT_STREQ(p[3].szName, "toolong");
    EXPECT_EQ(std::string(p[3].szComment), std::string("a comment that is much longer than the fifty-one by"));
    EXPECT_EQ(p[3].dwFlags, 0x2u);

    ASSERT_EQ(nlp.m_dwMouthCount, 2u);
    const ZELTTSMOUTHDEF* m = nlp.m_lpMouths;
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(m[0].byValues[v], v + 1);
    EXPECT_EQ(m[1].dwIndex, 1u);
    EXPECT_EQ(m[1].byValues[0], 300 & 0xFF);
    EXPECT_EQ(m[1].byValues[1], 255);
    EXPECT_EQ(m[1].byValues[2], 0);  // values the key lacks read as 0

    // A section absent from the ini file leaves its table null with a count of 0.
    EXPECT_EQ(nlp.m_lpVisemes, nullptr);
    EXPECT_EQ(nlp.m_dwVisemeCount, 0u);

    // A later call changes nothing, even for the absent section.
    m_config.WriteIni("lang_English.ini", ConfigFixture::LanguageIni("American", 9, 1, 1252,
                                                                     std::string(kTables) + "[VISEME]\nv0 = 4\n"));
    // Tables are built on the first LoadInfoEx only: the later call returns true with the same
    // pointers and never reads the VISEME section added since.
    EXPECT_TRUE(nlp.LoadInfoEx());
    EXPECT_EQ(nlp.m_lpPhonemes, p);
    EXPECT_EQ(nlp.m_lpMouths, m);
    EXPECT_EQ(nlp.m_lpVisemes, nullptr);
}

TEST_F(NlpInfo, VisemesAndAFileWithoutTables)
{
    m_config.AddLanguage("German", ConfigFixture::LanguageIni("German", 7, 1, 1252, "[VISEME]\nv0 = -3\nv1 = 12\n"));
    m_config.AddLanguage("Plain", ConfigFixture::LanguageIni("Plain", 1, 0, 0));
    m_config.Write();
    CNlpInfo german("German");
    Name(german, "German");
    ASSERT_TRUE(german.LoadInfoEx());
    ASSERT_EQ(german.m_dwVisemeCount, 2u);
    // Viseme values keep their sign.
    EXPECT_EQ(german.m_lpVisemes[0].nViseme, -3);
    EXPECT_EQ(german.m_lpVisemes[1].dwIndex, 1u);
    EXPECT_EQ(german.m_lpVisemes[1].nViseme, 12);
    EXPECT_EQ(german.m_lpPhonemes, nullptr);
    // LoadInfoEx loads the ini file itself when needed, values included.
    EXPECT_STREQ(german.m_strLanguage, "German");

    CNlpInfo plain("Plain");
    Name(plain, "Plain");
    EXPECT_TRUE(plain.LoadInfoEx());
    EXPECT_EQ(plain.m_lpPhonemes, nullptr);
    EXPECT_EQ(plain.m_lpMouths, nullptr);
    EXPECT_EQ(plain.m_lpVisemes, nullptr);
}

TEST_F(NlpInfo, MissingInfoOrIniFile)
{
    // With no ini text the record has no Info path, so LoadInfo and LoadInfoEx both fail.
    m_config.AddLanguage("Bare", "");
    m_config.SetValue("Languages\\Lost", "Info", m_dir.File("absent.ini"));
    m_config.Write();

    CNlpInfo bare("Bare");
    Name(bare, "Bare");
    EXPECT_FALSE(bare.LoadInfo());
    EXPECT_FALSE(bare.LoadInfoEx());

    CNlpInfo lost("Lost");
    Name(lost, "Lost");
    // An Info path naming a missing file still loads the record, with no ini object and zero ids,
    // but LoadInfoEx needs the ini and fails.
    EXPECT_TRUE(lost.LoadInfo());  // the record stays, without ini values
    EXPECT_EQ(lost.m_lpIni, nullptr);
    EXPECT_EQ(lost.m_wLangId, 0);
    EXPECT_FALSE(lost.LoadInfoEx());

    CNlpInfo unnamed("Nowhere");
    CZelString value;
    EXPECT_FALSE(unnamed.ReadData("Language", value, KEYTYPE_GLOBAL));
    EXPECT_FALSE(unnamed.LoadInfoEx());
}

} // namespace
