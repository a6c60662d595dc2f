// The voice catalogue: filling from the configuration, aliases, lookups and
// the weighted voice search.

#include "catalogue/enumerator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "engine/support/config_fixture.h"
#include "support/qlog_journal.h"

namespace {

using zeltest::ConfigFixture;

const char kGermanTables[] = "[PHONEME]\np0 = a, 0x1\np1 = b, 0x2\n[MOUTH]\nm0 = 1, 2\n";

// A fresh temporary directory, configuration and catalogue for each test. The catalogue is not
// built when it is made: the first query after the configuration opens builds it, so most tests
// call WriteStandard before asking anything.
class Catalogue : public ::testing::Test {
protected:
    // Languages, a synthesizer and voices, aliases among them, in this
    // order of the configuration. Listed: Anna, AliasBr, AliasPlain,
    // AliasLater, ToEarlierAlias, Bert, Zed, Carl.
    void WriteStandard()
    {
        // NoInfo is given no values, yet GetNlp(2) still lists it. Only German carries the tables
        // that LanguageTablesOfAVoice reads.
        m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252), "/lib/english.so");
        m_config.AddLanguage("German", ConfigFixture::LanguageIni("German", 7, 1, 1252, kGermanTables));
        m_config.AddLanguage("NoInfo", "");
        // The path given here is what the synthesizer key's default value reads back in
        // LookupsByNameAndIndex.
        m_config.AddSynthesizer("Unit", "/lib/unitsynth.so");

        // Anna's GENDER 2, SAMPLING_RATE 22 and SYNTH 1 are the fields that FindSpeechFont weighs
        // against Bert's 1, 16 and 1 and Carl's 1, 16 and 0.
        m_config.AddVoice("Anna", {"English", "Unit", {{"Speaker", "Anna"}},
                                   ConfigFixture::VoiceIni({{"Language", "American"},
                                                            {"GENDER", "2"},
                                                            {"SAMPLING_RATE", "22"},
                                                            {"SYNTH", "1"}})});
        // The aliases come before Bert, so those naming Bert show that a plain voice may be listed
        // after its alias, while those naming an alias need it earlier.
        m_config.AddAlias("AliasBr", "[Anna]");
        m_config.AddAlias("AliasPlain", "anna");
        m_config.AddAlias("AliasLater", "Bert");
        m_config.AddAlias("ToLaterAlias", "Zed");
        m_config.AddAlias("ToEarlierAlias", "AliasBr");
        m_config.AddAlias("Self", "[Self]");
        m_config.AddAlias("Unlisted", "Nobody");
        // Each names the other; the first would load from its own values.
        m_config.AddAlias("PairA", "PairB", {{"NlpEngine", "English"}, {"SynthEngine", "Unit"}});
        m_config.AddAlias("PairB", "PairA");
        // An alias's own NlpEngine replaces its voice's, and Klingon is no language here, so
        // Override and ToOverride are both dropped.
        m_config.AddAlias("Override", "Anna", {{"NlpEngine", "Klingon"}});
        m_config.AddAlias("ToOverride", "Override");
        m_config.AddAlias("ToSelf", "Self");
        m_config.AddVoice("Bert", {"English", "Unit", {{"Speaker", "Bert"}},
                                   ConfigFixture::VoiceIni({{"Language", "American"},
                                                            {"GENDER", "1"},
                                                            {"SAMPLING_RATE", "16"},
                                                            {"SYNTH", "1"}})});
        m_config.AddAlias("Empty", "[]");
        // Doubled brackets still resolve to Bert, and its own Speaker value overrides Bert's in
        // what it reads.
        m_config.AddAlias("Zed", "[[Bert]]", {{"Speaker", "Zed speaks"}});
        // NoNlp, NoSynth and NoInfoVoice are absent from kListed: each is dropped, the first two
        // logged as not found in LogsWhatItDrops.
        m_config.AddVoice("NoNlp", {"Klingon", "Unit", {}, ConfigFixture::VoiceIni({})});
        m_config.AddVoice("NoSynth", {"English", "Nope", {}, ConfigFixture::VoiceIni({})});
        m_config.AddVoice("NoInfoVoice", {"English", "Unit", {}, ""});
        m_config.AddVoice("Carl", {"German", "Unit", {{"Speaker", "Carl"}},
                                   ConfigFixture::VoiceIni({{"Language", "German"},
                                                            {"GENDER", "1"},
                                                            {"SAMPLING_RATE", "16"},
                                                            {"SYNTH", "0"}})});
        // Write comes first so the root points at a complete file. A catalogue queried before the
        // file opens builds nothing, as RetriesUntilTheConfigurationOpens shows.
        m_config.Write();
        m_config.UseAsRoot();
    }

    // Collects the listed names by index from 0 up to the count, so it also checks that every
    // index below the count returns a name.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (unsigned long i = 0; i < m_catalogue->GetNumSpeechFonts(); ++i)
            names.push_back(m_catalogue->GetSpeechFont(i));
        return names;
    }

    // m_dir must be declared before m_config, which is built from it; members are initialised in
    // declaration order.
    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
    // Held in a unique_ptr so tests can reset it mid-test and check what destroying the catalogue
    // logs or frees.
    std::unique_ptr<CEnumerator> m_catalogue{new CEnumerator};
};

// The configuration's order, with dropped entries taken out. Index 3 is AliasLater (10 characters)
// and index 5 is Bert; EnumSpeechFontSizeProtocol and LookupsByNameAndIndex rely on these.
const std::vector<std::string> kListed = {"Anna", "AliasBr", "AliasPlain", "AliasLater",
                                          "ToEarlierAlias", "Bert", "Zed", "Carl"};

// One alias, with the voice its m_lpParent must name and the szSpeaker its record must carry.
struct AliasCase {
    const char* name;
    const char* parent;   // null: dropped
    const char* speaker;  // the speaker it reads
};

// Every alias resolved here ends at Anna or Bert, both English and American, which is why the test
// checks the same language and modules for all of them.
const AliasCase kAliases[] = {
    {"AliasBr", "Anna", "Anna"},                  // brackets
    {"AliasPlain", "Anna", "Anna"},               // no brackets, other case
    {"AliasLater", "Bert", "Bert"},               // a normal voice listed later
    {"ToLaterAlias", nullptr, nullptr},           // an alias listed later
    {"ToEarlierAlias", "AliasBr", "Anna"},        // an alias listed earlier
    {"Self", nullptr, nullptr},                   // itself
    {"Unlisted", nullptr, nullptr},               // no such voice
    {"PairA", nullptr, nullptr},                  // a pair naming each other
    {"PairB", nullptr, nullptr},
    {"Override", nullptr, nullptr},               // its own "NlpEngine" names no language
    {"ToOverride", nullptr, nullptr},             // an alias that was dropped
    {"ToSelf", nullptr, nullptr},
    {"Empty", nullptr, nullptr},                  // names nothing
    {"Zed", "Bert", "Zed speaks"},                // its own value overrides
};

TEST_F(Catalogue, AliasesResolveOnlyToUsableVoicesBeforeThem)
{
    WriteStandard();
    EXPECT_EQ(Names(), kListed);
    for (const AliasCase& c : kAliases) {
        SCOPED_TRACE(c.name);
        CSpeechFontInfo* font = m_catalogue->GetFontInfo(c.name);
        if (!c.parent) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->m_lpParent, nullptr);
        EXPECT_STREQ(font->m_lpParent->m_strFontName, c.parent);
        // The parent must already be loaded when the alias is looked up. The loop also checks that
        // the alias shares its voice's nlp and synthesizer records rather than holding its own.
        EXPECT_TRUE(font->m_lpParent->IsLoaded());
        ZELTTSINFO info;
        ASSERT_TRUE(m_catalogue->GetSpeechFontInfo(c.name, info));
        EXPECT_STREQ(info.szName, c.name);
        EXPECT_STREQ(info.szSpeaker, c.speaker);
        EXPECT_STREQ(info.szLanguage, "American");
        EXPECT_EQ(font->m_lpNlpInfo, m_catalogue->FindNlp("English"));
        EXPECT_EQ(font->m_lpSynthInfo, m_catalogue->FindSynth("Unit"));
    }
    // An alias reads what it lacks through its voice, and nothing through
    // a missing value loops.
    CSpeechFontInfo* chained = m_catalogue->GetFontInfo("ToEarlierAlias");
    CZelString value;
    // ToEarlierAlias has no NlpEngine of its own; the value comes through AliasBr from Anna, two
    // steps up.
    EXPECT_TRUE(chained->ReadData("NlpEngine", value, KEYTYPE_GLOBAL));
    EXPECT_STREQ(value, "English");
    EXPECT_TRUE(chained->ReadData("GENDER", value, KEYTYPE_INI));
    EXPECT_STREQ(value, "2");
    EXPECT_FALSE(chained->ReadData("Absent", value, KEYTYPE_GLOBAL));
    // HasIni is false for the alias itself, even though an INI value such as GENDER is read
    // through its voice.
    EXPECT_FALSE(chained->HasIni());
}

TEST_F(Catalogue, LookupsByNameAndIndex)
{
    WriteStandard();
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), kListed.size());
    // One past the last index and ULONG_MAX both give null rather than reading past the list.
    EXPECT_EQ(m_catalogue->GetSpeechFont(kListed.size()), nullptr);
    EXPECT_EQ(m_catalogue->GetSpeechFont(ULONG_MAX), nullptr);
    EXPECT_STREQ(m_catalogue->GetNlp(0), "English");
    EXPECT_STREQ(m_catalogue->GetNlp(1), "German");
    EXPECT_STREQ(m_catalogue->GetNlp(2), "NoInfo");  // listed without values
    EXPECT_EQ(m_catalogue->GetNlp(3), nullptr);

    // Lookups ignore case: both spellings return the same record pointer, not just equal records.
    EXPECT_EQ(m_catalogue->GetFontInfo("BERT"), m_catalogue->GetFontInfo("Bert"));
    EXPECT_EQ(m_catalogue->GetFontInfo(nullptr), nullptr);
    EXPECT_EQ(m_catalogue->FindNlp("german"), m_catalogue->GetNlpInfo("Carl"));
    EXPECT_EQ(m_catalogue->FindSynth(nullptr), nullptr);
    ZELTTSINFO byIndex, byName;
    // byIndex starts as all 1 bytes while byName is not set at all. The byte compare at the end
    // holds only if each call writes every byte of the record the same way.
    std::memset(&byIndex, 1, sizeof byIndex);
    ASSERT_TRUE(m_catalogue->GetSpeechFontInfo(5ul, byIndex));
    ASSERT_TRUE(m_catalogue->GetSpeechFontInfo("Bert", byName));
    EXPECT_STREQ(byIndex.szName, "Bert");
    EXPECT_EQ(std::memcmp(&byIndex, &byName, sizeof byName), 0);
    // A failed lookup by index, by unknown name or by null must leave the caller's record byte for
    // byte as it was.
    ZELTTSINFO untouched = byIndex;
    EXPECT_FALSE(m_catalogue->GetSpeechFontInfo(99ul, byIndex));
    EXPECT_FALSE(m_catalogue->GetSpeechFontInfo("Nobody", byIndex));
    EXPECT_FALSE(m_catalogue->GetSpeechFontInfo(nullptr, byIndex));
    EXPECT_EQ(std::memcmp(&byIndex, &untouched, sizeof untouched), 0);

    ZELTTSINFO carl;
    ASSERT_TRUE(m_catalogue->GetSpeechFontInfo("Carl", carl));
    EXPECT_STREQ(carl.szLanguage, "German");
    // The rate comes from Carl's SAMPLING_RATE of 16, taken as written.
    EXPECT_EQ(carl.dwSamplingRate, 16u);
    EXPECT_EQ(carl.dwUser, 0u);

    CNlpInfo* german = m_catalogue->GetNlpInfo("Carl");
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->m_wLangId, 0x407);
    // The nlp record is itself the configuration key handed out for it, so the cast compares one
    // object with itself.
    EXPECT_EQ(m_catalogue->GetNlpConfigKey("Carl"), static_cast<CZelKeyXml*>(german));
    EXPECT_EQ(m_catalogue->GetNlpInfo("Nobody"), nullptr);

    CSynthInfo* unit = m_catalogue->GetSynthInfo("Zed");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(m_catalogue->GetSynthConfigKey("Zed"), &unit->m_key);
    CZelString path;
    // A null value name reads the key's default value, which holds the library path given to
    // AddSynthesizer.
    EXPECT_TRUE(unit->m_key.QueryValue(nullptr, path));
    EXPECT_STREQ(path, "/lib/unitsynth.so");

    // The alias Zed has a key of its own holding its Speaker, found here under the lower-case
    // name.
    CZelKeyXml* zed = m_catalogue->GetSpeechFontConfigKey("zed");
    EXPECT_TRUE(zed->QueryValue("Speaker", path));
    EXPECT_STREQ(path, "Zed speaks");

    // Unknown voices get the key that never opens.
    for (CZelKeyXml* key : {m_catalogue->GetSpeechFontConfigKey("Nobody"), m_catalogue->GetNlpConfigKey(nullptr),
                            m_catalogue->GetSynthConfigKey("Self")}) {
        // Self was dropped, so asking for its synthesizer key gives the shared dummy key, the same
        // as unknown or null names.
        EXPECT_EQ(key, CEnumerator::Dummy());
        EXPECT_FALSE(key->QueryValue("Speaker", path));
    }
    EXPECT_EQ(m_catalogue->GetSynthInfo(nullptr), nullptr);

    // The user key is the voice's path below configuration key 1.
    CSpeechFontInfo* anna = m_catalogue->GetFontInfo("Anna");
    // Built from the configuration root plus SpeechFonts and the voice's name.
    EXPECT_EQ(std::string(anna->m_keyUser.GetName()), m_config.RootKey() + "SpeechFonts\\Anna");
}

TEST_F(Catalogue, LanguageTablesOfAVoice)
{
    WriteStandard();
    // count starts at 99 so the later checks can see each failed lookup reset it to 0.
    unsigned long count = 99;
    const ZELTTSPHONEMEDEF* phonemes = m_catalogue->GetPhonemeInfo("Carl", count);
    ASSERT_NE(phonemes, nullptr);
    // Two entries, p0 and p1 in kGermanTables; the second is named "b".
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(phonemes[1].szName, "b");
    const ZELTTSMOUTHDEF* mouths = m_catalogue->GetMouthInfo("carl", count);
    ASSERT_NE(mouths, nullptr);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(mouths[0].byValues[1], 2);
    count = 99;
    // kGermanTables has no viseme section, so a known voice still gets null and a count of 0.
    EXPECT_EQ(m_catalogue->GetVisemeInfo("Carl", count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(m_catalogue->GetPhonemeInfo("Anna", count), nullptr);  // no tables in its language
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(m_catalogue->GetPhonemeInfo("Nobody", count), nullptr);
    EXPECT_EQ(count, 0u);
}

// weights holds one weight per field in the order noted; a field with weight 0 does not count.
struct FindCase {
    const char* what;
    const char* name;
    const char* speaker;
    const char* language;
    uint32_t rate, gender, synth;
    tagVceRank weights;  // name, speaker, language, gender, synth, rate
    const char* expected;
};

// Scores are summed weights of matching fields, and ties go to the voice listed later. For
// "weights add up", Bert scores 3 + 1 + 1 = 5 while Carl scores 1 + 1 = 2. For "heavier field
// wins", Bert scores 1 but each entry at rate 22 scores 2, the last of them being ToEarlierAlias.
// When nothing matches, Carl, listed last, wins.
const FindCase kFinds[] = {
    {"language only", "", "", "American", 0, 0, 0, {0, 0, 1, 0, 0, 0}, "Zed"},
    {"language case", "", "", "german", 0, 0, 0, {0, 0, 1, 0, 0, 0}, "Carl"},
    {"language of no voice", "", "", "French", 0, 0, 0, {0, 0, 1, 0, 0, 0}, "Carl"},
    {"no weights", "Anna", "Anna", "American", 22, 2, 1, {0, 0, 0, 0, 0, 0}, "Carl"},
    {"name", "bert", "", "", 0, 0, 0, {1, 0, 0, 0, 0, 0}, "Bert"},
    {"speaker ties to the later", "", "Anna", "", 0, 0, 0, {0, 1, 0, 0, 0, 0}, "ToEarlierAlias"},
    {"weights add up", "Bert", "", "", 16, 1, 0, {3, 0, 0, 1, 0, 1}, "Bert"},
    {"heavier field wins", "Bert", "", "", 22, 0, 0, {1, 0, 0, 0, 0, 2}, "ToEarlierAlias"},
    {"synth", "", "", "", 0, 0, 0, {0, 0, 0, 0, 1, 0}, "Carl"},
    {"synth of many", "", "", "", 0, 0, 1, {0, 0, 0, 0, 1, 0}, "Zed"},
    {"version and age never count", "", "", "", 0, 0, 0, {0, 0, 0, 0, 0, 0}, "Carl"},
};

TEST_F(Catalogue, FindSpeechFont)
{
    WriteStandard();
    for (const FindCase& c : kFinds) {
        SCOPED_TRACE(c.what);
        ZELTTSINFO want = {};
        strcpy(want.szName, c.name);
        strcpy(want.szSpeaker, c.speaker);
        strcpy(want.szLanguage, c.language);
        want.dwSamplingRate = c.rate;
        want.dwGender = c.gender;
        want.dwSynth = c.synth;
        CSpeechFontInfo* found = m_catalogue->FindSpeechFont(&want, &c.weights);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->m_strFontName, c.expected);
    }
    ZELTTSINFO want = {};
    tagVceRank weights = {};
    // A null request or null weights give null, not a search.
    EXPECT_EQ(m_catalogue->FindSpeechFont(nullptr, &weights), nullptr);
    EXPECT_EQ(m_catalogue->FindSpeechFont(&want, nullptr), nullptr);

    // The wanted fields need not be terminated.
    memset(want.szLanguage, 'x', sizeof want.szLanguage);
    // Neither field holds a terminator. The language matches no voice, so all entries tie at 0 and
    // the last listed, Carl, wins.
    memset(want.szSpeaker, 'y', sizeof want.szSpeaker);
    weights.nLanguageWeight = 1;
    EXPECT_STREQ(m_catalogue->FindSpeechFont(&want, &weights)->m_strFontName, "Carl");
}

// A language but no synthesizer or voice: the search finds nothing even with every weight at 1,
// while GetNlp still lists the language.
TEST_F(Catalogue, FindInAnEmptyCatalogue)
{
    m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252));
    m_config.Write();
    m_config.UseAsRoot();
    ZELTTSINFO want = {};
    tagVceRank weights = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(m_catalogue->FindSpeechFont(&want, &weights), nullptr);
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), 0u);
    EXPECT_STREQ(m_catalogue->GetNlp(0), "English");
}

// size goes in as the buffer's size and comes out as the name's length plus its terminator, or 0
// for an index past the end.
struct EnumCase {
    unsigned long index;
    bool buffer;   // a name buffer is passed
    int size;      // size given
    bool result;
    int sizeAfter;
};

// Rows traced for Anna: no buffer, or a size of 4, 0 or -1, fails but reports 5. A size of 5 or
// more succeeds. Index 3, AliasLater, reports 11. Index 8 and ULONG_MAX report 0.
TEST_F(Catalogue, EnumSpeechFontSizeProtocol)
{
    WriteStandard();
    // "Anna": 4 characters.
    const EnumCase cases[] = {
        {0, false, 100, false, 5}, {0, true, 4, false, 5},   {0, true, 0, false, 5},
        {0, true, -1, false, 5},   {0, true, 5, true, 5},    {0, true, 64, true, 5},
        {3, true, 64, true, 11},   {8, true, 64, false, 0},  {ULONG_MAX, true, 64, false, 0},
    };
    for (const EnumCase& c : cases) {
        char buffer[64];
        // The '#' fill shows which bytes the call wrote.
        memset(buffer, '#', sizeof buffer);
        int size = c.size;
        SCOPED_TRACE(std::to_string(c.index) + " size " + std::to_string(c.size));
        EXPECT_EQ(m_catalogue->EnumSpeechFont(c.index, c.buffer ? buffer : nullptr, size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.result) {
            EXPECT_EQ(std::string(buffer), kListed[c.index]);
            // After a success size is length plus 1, so buffer[size] is the first byte after the
            // terminator.
            EXPECT_EQ(buffer[size], '#');  // nothing written past the name
        } else {
            EXPECT_EQ(buffer[0], '#');
        }
    }
}

// The 50-character name fits the 64-byte enumeration buffer but not the 31 characters that szName
// holds.
TEST_F(Catalogue, NamesLongerThanTheirFields)
{
    const std::string longName = "Voice" + std::string(45, 'x');
    m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252));
    m_config.AddSynthesizer("Unit");
    m_config.AddVoice(longName, {"English", "Unit", {{"Speaker", std::string(40, 's')}},
                                 ConfigFixture::VoiceIni({})});
    m_config.AddVoice("Last", {"English", "Unit", {}, ConfigFixture::VoiceIni({})});
    m_config.Write();
    m_config.UseAsRoot();

    ASSERT_EQ(m_catalogue->GetNumSpeechFonts(), 2u);
    EXPECT_EQ(std::string(m_catalogue->GetSpeechFont(0)), longName);
    char name[64];
    int size = sizeof name;
    EXPECT_TRUE(m_catalogue->EnumSpeechFont(0, name, size));
    EXPECT_EQ(size, 51);
    EXPECT_EQ(std::string(name), longName);

    ZELTTSINFO info;
    ASSERT_TRUE(m_catalogue->GetSpeechFontInfo(longName.c_str(), info));
    // szName and szSpeaker keep their first 31 characters.
    EXPECT_EQ(std::string(info.szName), longName.substr(0, 31));
    EXPECT_EQ(std::string(info.szSpeaker), std::string(31, 's'));

    // A request made from the voice's own record finds it by name.
    ZELTTSINFO want = info;
    tagVceRank weights = {};
    weights.nNameWeight = 1;
    // With name weight 1, a tie at 0 would go to Last, listed later. Finding the long name shows
    // that its 31-character prefix matches it.
    EXPECT_STREQ(m_catalogue->FindSpeechFont(&want, &weights)->m_strFontName, longName.c_str());
}

TEST_F(Catalogue, RetriesUntilTheConfigurationOpens)
{
    // Baseline for the count of loaded log objects, so the checks are relative to tests run
    // before.
    int logs = CLogQVTDyn::GetNumLoaded();
    m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252));
    m_config.AddSynthesizer("Unit");
    m_config.AddVoice("Anna", {"English", "Unit", {}, ConfigFixture::VoiceIni({})});
    // The root points at a file not yet written, so Init fails and lookups find nothing.
    m_config.UseAsRoot();

    EXPECT_FALSE(m_catalogue->Init());
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), 0u);
    EXPECT_EQ(m_catalogue->GetFontInfo("Anna"), nullptr);
    // A file that does not parse still opens nothing, and the catalogue stays empty.
    m_dir.Write("ZelTts.conf", "<ZelTTS><SpeechFonts>");  // not a document
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), 0u);
    int size = 10;
    EXPECT_FALSE(m_catalogue->EnumSpeechFont(0, nullptr, size));
    // One log object however often it retried.
    EXPECT_EQ(CLogQVTDyn::GetNumLoaded(), logs + 1);

    // Once the document is complete, the next query builds the catalogue without Init being
    // called.
    m_config.Write();
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), 1u);
    EXPECT_TRUE(m_catalogue->Init());
    EXPECT_EQ(CLogQVTDyn::GetNumLoaded(), logs + 1);
    // Destroying the catalogue releases its one log object.
    m_catalogue.reset();
    EXPECT_EQ(CLogQVTDyn::GetNumLoaded(), logs);
}

TEST_F(Catalogue, LogsWhatItDrops)
{
    const std::string journal = m_dir.File("journal");
    // The fake log library appends each call it receives to the file named here.
    setenv("ZELFAKE_QLOG_JOURNAL", journal.c_str(), 1);
    CLogQVTDyn::SetLibraryPath(ZELFAKE_QLOG);
    m_config.UseAsRoot();
    // The first Init runs before any file is written; it accounts for the "Error opening RootKey"
    // line checked below.
    m_catalogue->Init();
    WriteStandard();
    m_catalogue->Init();
    // Destroying the catalogue before reading lets its LogDelete line reach the journal.
    m_catalogue.reset();
    // Resetting the library path and unsetting the variable keep later tests off the fake library.
    CLogQVTDyn::SetLibraryPath(nullptr);
    unsetenv("ZELFAKE_QLOG_JOURNAL");

    std::string text = zeltest::TempDir::Read(journal);
    for (const char* line : {"LogCreateEx|1|Enumerator", "LogSetUserData|1|Enumerator",
                             "LogPrintArg|1|1|Key Opened", "LogErrorArg|1|1|Nlp (Klingon) Not Found",
                             "LogErrorArg|1|1|Synth Nope Not Found", "LogErrorArg|1|1|Load Info....",
                             "LogErrorArg|1|1|Nlp () Not Found",
                             "LogErrorArg|1|1|Alias Self: voice Self Not Valid",
                             "LogErrorArg|1|1|Alias Unlisted: voice Nobody Not Found",
                             "LogErrorArg|1|1|Alias Empty names no voice", "LogDelete|1"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
    EXPECT_NE(text.find("LogPrintArg|1|1|Error opening RootKey " + m_config.RootKey()), std::string::npos);
}

// Lookups ignore case, so names that differ only in case would list a
// voice that no lookup reaches: the first is listed, later ones dropped
// with a log line, voices and aliases alike.
TEST_F(Catalogue, NamesDifferingOnlyInCaseAreListedOnce)
{
    zeltest::QlogJournal journal(m_dir, ZELFAKE_QLOG);
    m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252), "/lib/english.so");
    m_config.AddSynthesizer("Unit", "/lib/unitsynth.so");
    const ConfigFixture::Voice voice = {"English", "Unit", {}, ConfigFixture::VoiceIni({{"SYNTH", "1"}})};
    m_config.AddVoice("Anna", voice);
    // ANNA and the alias bert clash with names already listed, so each is logged and skipped.
    m_config.AddVoice("ANNA", voice);
    m_config.AddVoice("Bert", voice);
    m_config.AddAlias("bert", "[Anna]");
    m_config.AddAlias("Cara", "[Anna]");
    m_config.AddAlias("CARA", "[Bert]");
    m_config.Write();
    m_config.UseAsRoot();
    m_catalogue->Init();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Anna", "Bert", "Cara"}));
    EXPECT_STREQ(m_catalogue->GetFontInfo("anna")->m_strFontName, "Anna");
    // CARA finds the listed Cara, which stands for Anna; the later CARA naming Bert was dropped.
    EXPECT_STREQ(m_catalogue->GetFontInfo("CARA")->GetVoice()->m_strFontName, "Anna");
    CSpeechFontInfo* added = new CSpeechFontInfo("aNNa");
    added->m_strAlias = "Bert";
    // Adding at run time applies the same case rule as building from the configuration.
    EXPECT_FALSE(m_catalogue->AddSpeechFont(added));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Anna", "Bert", "Cara"}));
    m_catalogue.reset();
    std::string text = journal.Read();
    for (const char* name : {"ANNA", "bert", "CARA", "aNNa"})
        EXPECT_NE(text.find(std::string("|Voice ") + name + " skipped: a voice of the same name but for case is listed\n"),
                  std::string::npos)
            << name << "\n" << text;
}

TEST_F(Catalogue, ChainsOfAliasesEndAtTheirLimit)
{
    const std::string journal = m_dir.File("journal");
    setenv("ZELFAKE_QLOG_JOURNAL", journal.c_str(), 1);
    CLogQVTDyn::SetLibraryPath(ZELFAKE_QLOG);
    // With a limit of 3, aliases A1 to A5 are written: Anna, A1, A2 and A3 are listed, A4 is
    // logged for passing the limit, and A5, naming a dropped alias, is dropped too.
    const int kLimit = CSpeechFontInfo::kMaxAliasDepth;
    m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252));
    m_config.AddSynthesizer("Unit");
    m_config.AddVoice("Anna", {"English", "Unit", {}, ConfigFixture::VoiceIni({{"Speaker", "Anna"}})});
    std::string parent = "Anna";
    for (int depth = 1; depth <= kLimit + 2; ++depth) {
        const std::string name = "A" + std::to_string(depth);
        m_config.AddAlias(name, parent);
        parent = name;
    }
    m_config.Write();
    m_config.UseAsRoot();

    // Anna plus the kLimit aliases within the limit.
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), static_cast<unsigned long>(kLimit) + 1);
    const CSpeechFontInfo* anna = m_catalogue->GetFontInfo("Anna");
    for (int depth = 1; depth <= kLimit + 2; ++depth) {
        SCOPED_TRACE(depth);
        CSpeechFontInfo* alias = m_catalogue->GetFontInfo(("A" + std::to_string(depth)).c_str());
        if (depth > kLimit) {
            EXPECT_EQ(alias, nullptr);
            continue;
        }
        ASSERT_NE(alias, nullptr);
        EXPECT_EQ(alias->GetAliasDepth(), depth);
        // GetVoice skips every alias in the chain and returns the voice at its end, so each depth
        // reads Anna's speaker.
        EXPECT_EQ(alias->GetVoice(), anna);
        EXPECT_STREQ(alias->GetSpeechFontInfo().szSpeaker, "Anna");
    }
    m_catalogue.reset();
    CLogQVTDyn::SetLibraryPath(nullptr);
    unsetenv("ZELFAKE_QLOG_JOURNAL");
    const std::string text = zeltest::TempDir::Read(journal);
    EXPECT_NE(text.find("LogErrorArg|1|1|Alias A" + std::to_string(kLimit + 1) + ": more than " +
                        std::to_string(kLimit) + " aliases before a voice\n"),
              std::string::npos)
        << text;
}

TEST_F(Catalogue, ThreadsShareTheFirstBuildAndTheSearch)
{
    WriteStandard();
    // Each thread makes its first query before the catalogue is built, so all of them race for the
    // first build.
    const int kThreads = 4;
    std::vector<std::thread> threads;
    std::vector<std::string> found(kThreads);
    std::vector<unsigned long> counts(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &found, &counts] {
            // Every thread must see all eight names, not a list caught half built.
            counts[t] = m_catalogue->GetNumSpeechFonts();
            ZELTTSINFO want = {};
            strcpy(want.szSpeaker, "Anna");
            tagVceRank weights = {0, 1, 0, 0, 0, 0};
            for (int round = 0; round < 20; ++round) {
                CSpeechFontInfo* font = m_catalogue->FindSpeechFont(&want, &weights);
                // Each thread writes only its own slot, so the vectors need no lock.
                found[t] = font ? font->m_strFontName.c_str() : "";
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(counts[t], kListed.size());
        EXPECT_EQ(found[t], "ToEarlierAlias");
    }
}

TEST_F(Catalogue, BuiltOnceFromTheFirstOpenConfiguration)
{
    WriteStandard();
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), kListed.size());
    // Later changes to the configuration do not rebuild the lists.
    m_config.AddVoice("Dora", {"English", "Unit", {}, ConfigFixture::VoiceIni({})});
    m_config.Write();
    // The count stays at eight after Dora is written, and Dora is not found.
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), kListed.size());
    EXPECT_EQ(m_catalogue->GetFontInfo("Dora"), nullptr);
}

TEST_F(Catalogue, RemoveTakesAliasesStandingForTheVoiceWithIt)
{
    WriteStandard();
    CSpeechFontInfo* anna = m_catalogue->GetFontInfo("Anna");
    // Anna goes out with AliasBr, AliasPlain and ToEarlierAlias, which reaches her through
    // AliasBr.
    ASSERT_TRUE(m_catalogue->RemoveSpeechFont(anna));
    // The record is no longer listed, so a second remove fails; a null record fails too.
    EXPECT_FALSE(m_catalogue->RemoveSpeechFont(anna));
    EXPECT_FALSE(m_catalogue->RemoveSpeechFont(nullptr));
    // The caller owns the record now; nothing listed reads through it.
    delete anna;
    EXPECT_EQ(Names(), (std::vector<std::string>{"AliasLater", "Bert", "Zed", "Carl"}));
    ZELTTSINFO want = {};
    tagVceRank weights = {0, 1, 0, 0, 0, 0};
    strcpy(want.szSpeaker, "Bert");
    // AliasLater and Bert both read speaker Bert. The tie goes to Bert, listed later, and Zed
    // reads its own speaker.
    EXPECT_STREQ(m_catalogue->FindSpeechFont(&want, &weights)->m_strFontName, "Bert");
}

TEST_F(Catalogue, AddResolvesAndSortsOrDeletesAndAnswersFalse)
{
    // Values for the added records' keys, written into the file with the rest by WriteStandard.
    m_config.SetValue("Extra\\Bella", "", "Bert");
    m_config.SetValue("Extra\\Ghost", "", "Nobody");
    WriteStandard();
    ASSERT_EQ(m_catalogue->GetNumSpeechFonts(), kListed.size());

    CSpeechFontInfo* bella = new CSpeechFontInfo("Bella");
    // The record's global key is named by the full path under the root, so the catalogue can read
    // the record's values from it.
    bella->m_keyGlobal.SetName(CZelString((m_config.RootKey() + "Extra\\Bella").c_str()));
    bella->m_strAlias = "Bert";
    ASSERT_TRUE(m_catalogue->AddSpeechFont(bella));
    // A successful add resolves the parent at once, and the speaker is read through it.
    EXPECT_EQ(bella->m_lpParent, m_catalogue->GetFontInfo("Bert"));
    EXPECT_STREQ(bella->GetSpeechFontInfo().szSpeaker, "Bert");
    // Before the first name that sorts after it: "ToEarlierAlias".
    EXPECT_STREQ(m_catalogue->GetSpeechFont(4), "Bella");
    EXPECT_STREQ(m_catalogue->GetSpeechFont(5), "ToEarlierAlias");
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), kListed.size() + 1);

    // Listed already: refused, left alone.
    EXPECT_FALSE(m_catalogue->AddSpeechFont(bella));
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), kListed.size() + 1);

    // Does not resolve: deleted (the sanitizer build checks the record is
    // freed exactly once) and answered false.
    CSpeechFontInfo* ghost = new CSpeechFontInfo("Ghost");
    ghost->m_keyGlobal.SetName(CZelString((m_config.RootKey() + "Extra\\Ghost").c_str()));
    ghost->m_strAlias = "Nobody";
    EXPECT_FALSE(m_catalogue->AddSpeechFont(ghost));
    // An alias naming itself never resolves, so it is refused like Ghost.
    CSpeechFontInfo* self = new CSpeechFontInfo("Selfish");
    self->m_strAlias = "Selfish";
    EXPECT_FALSE(m_catalogue->AddSpeechFont(self));
    EXPECT_FALSE(m_catalogue->AddSpeechFont(nullptr));
    // After the refused adds the count is still the eight standard names plus Bella.
    EXPECT_EQ(m_catalogue->GetNumSpeechFonts(), kListed.size() + 1);
}

} // namespace
