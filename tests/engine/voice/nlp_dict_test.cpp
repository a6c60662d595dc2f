// Dictionary binding: binding the dictionary functions, forwarding with the
// module's buffer conventions and codes, the default lists written to and
// read from the configuration, and word transcriptions.

#include "engine/voice/nlp_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "voice/nlp_dict.h"
#include "config/zelkeyxml.h"

namespace {

using zeltest::NlpFixture;

// Start must run before any dictionary call. It configures the fake module, loads the language
// binding, and binds m_dict to it.
class NlpDict : public NlpFixture {
protected:
    // Loads the binding for the module at modulePath and binds the
    // dictionary functions; Init's result.
    int Start(const char* modulePath = ZELFAKE_NLP)
    {
        Configure(modulePath);
        m_nlp = LoadNlp();
        // A failed load returns -1, so that it is never mistaken for a code from Init.
        if (!m_nlp)
            return -1;
        return m_dict.Init(m_nlp.get());
    }

    // A dictionary file in the test's directory.
    std::string DictFile(const std::string& name, const std::string& text) { return m_dir.Write(name, text); }

    // The module's record of a dictionary.
    zelfake_dict_info Info(void* dict)
    {
        tagDictInfo info;
        // Fills the record with 0xA5 so that any field the module does not write shows that
        // pattern, not zero.
        memset(&info, 0xA5, sizeof info);
        EXPECT_EQ(m_dict.GetDictInfo(dict, &info), 0);
        zelfake_dict_info view;
        // Reads the record through the fake module's own layout, copying sizeof view bytes.
        memcpy(&view, &info, sizeof view);
        return view;
    }

    std::unique_ptr<CNlp> m_nlp;
    CNlpDict m_dict;
};

TEST_F(NlpDict, InitNeedsTheLanguageBindingAndEveryRequiredFunction)
{
    CNlpDict unbound;
    // Init refuses a null binding.
    EXPECT_EQ(unbound.Init(nullptr), E_ZELTTS_INVALIDARG);

    // Before a successful Init nothing reaches a module.
    void* dict = nullptr;
    unsigned long len = 0;
    tagDictInfo info{};
    EXPECT_EQ(unbound.Load(&dict, "x.dic"), E_ZELTTS_DICTERROR);
    EXPECT_EQ(unbound.GetNumDictLoaded(), E_ZELTTS_DICTERROR);
    EXPECT_EQ(unbound.GetMaxNumDict(), E_ZELTTS_DICTERROR);
    EXPECT_EQ(unbound.DisableDict(nullptr), E_ZELTTS_DICTERROR);
    EXPECT_EQ(unbound.SetDictInfo(nullptr, info), E_ZELTTS_DICTERROR);
    EXPECT_EQ(unbound.isTarselEnable(), E_ZELTTS_DICTERROR);
    EXPECT_EQ(unbound.convertSampaToTarsel("a", nullptr, &len), E_ZELTTS_DICTERROR);
    // An unbound PhonetizeWord gives null for an empty word, and only the "# " start for a
    // non-empty one.
    EXPECT_EQ(unbound.PhonetizeWord(""), nullptr);
    EXPECT_STREQ(unbound.PhonetizeWord("ab"), "# ");
    CZelString list("user");
    // An unbound GetDefaultList returns 1 and empties the list. SetDefaultList refuses the call.
    EXPECT_EQ(unbound.GetDefaultList(list), 1);
    EXPECT_STREQ(list, "");
    CZelString set("a.dic");
    EXPECT_EQ(unbound.SetDefaultList(set), E_ZELTTS_INVALIDARG);

    // A module without TTSDICT_setPassword is refused.
    UseVariant(ZELFAKE_NLP_NOSETPASSWORD);
    // Clears the journal so that the search below sees only the calls made by Start.
    m_control->reset();
    EXPECT_EQ(Start(ZELFAKE_NLP_NOSETPASSWORD), E_ZELTTS_NLPERROR);
    EXPECT_EQ(m_dict.GetNumDictLoaded(), E_ZELTTS_DICTERROR);
    // No TTSDICT function is called once binding fails.
    EXPECT_EQ(m_control->journal().find("TTSDICT"), std::string::npos);
}

TEST_F(NlpDict, OptionalFunctionsMissingGiveNotImplemented)
{
    UseVariant(ZELFAKE_NLP_NOOPTIONAL);
    m_control->reset();
    ASSERT_EQ(Start(ZELFAKE_NLP_NOOPTIONAL), 0);
    // Without getMaxNumDictEx the plain function is asked, without argument.
    EXPECT_EQ(m_dict.GetMaxNumDict(), ZELFAKE_NLP_MAX_DICT_PLAIN);
    // Without getMaxNumDictEx, the plain function is asked and its value (4) is returned.
    EXPECT_TRUE(JournalHas("TTSDICT_getMaxNumDict -> 4"));

    std::string file = DictFile("a.dic", "hello\th e l o\n");
    void* dict = nullptr;
    ASSERT_EQ(m_dict.Load(&dict, file.c_str()), 0);
    char out[32];
    unsigned long len = sizeof out;
    EXPECT_EQ(m_dict.DisableDict(dict), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(m_dict.isTarselEnable(), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(m_dict.phonetizeWordInExtSampaSet("ab", out, &len, 0), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(m_dict.phonetizeWordInTarselSet("ab", out, &len, 0), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(m_dict.convertSampaToTarsel("a", out, &len), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(m_dict.convertTarselToSampa("A", out, &len), E_ZELTTS_NOTIMPLEMENTED);
    // A call to a function the module lacks leaves the length untouched.
    EXPECT_EQ(len, sizeof out);
    // Everything else works as usual.
    EXPECT_EQ(m_dict.GetNumDictLoaded(), 1);
}

TEST_F(NlpDict, OperationsReachTheModuleWithItsCodesAndBufferConventions)
{
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(m_dict.GetMaxNumDict(), ZELFAKE_NLP_MAX_DICT);
    // The journal shows the module's handle as h1.
    EXPECT_TRUE(JournalHas("TTSDICT_getMaxNumDictEx h1 -> 8"));

    std::string file = DictFile("a.dic", "#name=Alpha\nhello\th e l o\nworld\tw o r l d\t2\n");
    void* dict = nullptr;
    ASSERT_EQ(m_dict.Load(&dict, file.c_str()), 0);
    ASSERT_NE(dict, nullptr);
    void* missing = nullptr;
    EXPECT_EQ(m_dict.Load(&missing, m_dir.File("none.dic").c_str()), ZELFAKE_NLP_E_FILE);
    EXPECT_EQ(m_dict.GetNumDictLoaded(), 1);
    void* found = nullptr;
    EXPECT_EQ(m_dict.EnumDict(&found, 0), 0);
    EXPECT_EQ(found, dict);
    EXPECT_EQ(m_dict.EnumDict(&found, 1), ZELFAKE_NLP_E_NOTFOUND);
    EXPECT_EQ(m_dict.GetNumEntries(dict), 2);

    // Buffers: *len is the room; too small or null gives the size needed.
    const std::string entry = "hello\th e l o";
    // The entry is 13 characters, so the room needed is 14. If *len is too small or the buffer is
    // null, *len becomes 14 and the buffer is not touched.
    char buffer[64];
    memset(buffer, 'x', sizeof buffer);
    unsigned long len = 5;
    EXPECT_EQ(m_dict.GetEntry(dict, 0, buffer, &len), ZELFAKE_NLP_SMALL);
    EXPECT_EQ(len, entry.size() + 1);
    EXPECT_EQ(buffer[0], 'x');
    len = 0;
    EXPECT_EQ(m_dict.GetEntry(dict, 0, nullptr, &len), ZELFAKE_NLP_SMALL);
    EXPECT_EQ(len, entry.size() + 1);
    // len still holds 14 from the call above, which is enough.
    EXPECT_EQ(m_dict.GetEntry(dict, 0, buffer, &len), 0);
    EXPECT_EQ(std::string(buffer), entry);
    EXPECT_EQ(m_dict.GetEntry(dict, 2, buffer, &len), ZELFAKE_NLP_E_NOTFOUND);

    ZelTtsWordType type = -1;
    len = sizeof buffer;
    // The word is found regardless of case. len returns the transcription's length including the
    // terminator (9+1 = 10), and type is the entry's third column.
    EXPECT_EQ(m_dict.GetWordTrans(dict, "WORLD", buffer, &len, &type), 0);
    EXPECT_STREQ(buffer, "w o r l d");
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(type, 2);
    len = 3;
    EXPECT_EQ(m_dict.GetWordTrans(nullptr, "hello", buffer, &len, &type), ZELFAKE_NLP_SMALL);
    // With room for only 3 bytes, len becomes 8, the size of "h e l o" plus its terminator.
    EXPECT_EQ(len, 8u);

    // Changes, and the record the module describes them with.
    EXPECT_EQ(m_dict.IsDictModified(dict), 0);
    EXPECT_EQ(m_dict.AddWord(dict, "cat", "k a t", 3), 0);
    EXPECT_EQ(m_dict.RemoveWord(dict, "dog"), ZELFAKE_NLP_E_NOTFOUND);
    EXPECT_EQ(m_dict.RemoveWord(dict, "world"), 0);
    EXPECT_EQ(m_dict.IsDictModified(dict), 1);
    // After adding cat and removing world, 2 entries remain, and the name comes from the file's
    // "#name=" line.
    zelfake_dict_info view = Info(dict);
    EXPECT_STREQ(view.szName, "Alpha");
    EXPECT_EQ(view.dwEntries, 2u);

    tagDictInfo info{};
    zelfake_dict_info renamed{};
    strcpy(renamed.szName, "Beta");
    // A tagDictInfo is built through the fake module's layout to rename the dictionary.
    memcpy(&info, &renamed, sizeof renamed);
    EXPECT_EQ(m_dict.SetDictInfo(dict, info), 0);
    EXPECT_STREQ(Info(dict).szName, "Beta");

    std::string saved = m_dir.File("saved.dic");
    EXPECT_EQ(m_dict.SaveDict(dict, saved.c_str()), 0);
    EXPECT_EQ(m_dict.SaveDict(dict, m_dir.File("no/such/dir.dic").c_str()), ZELFAKE_NLP_E_FILE);
    tagDictInfo fromFile{};
    // The saved file holds the new name and entry count, and they can be read without loading it.
    EXPECT_EQ(m_dict.GetDictInfoFromFile(saved.c_str(), &fromFile), 0);
    memcpy(&view, &fromFile, sizeof view);
    EXPECT_STREQ(view.szName, "Beta");
    EXPECT_EQ(view.dwEntries, 2u);
    EXPECT_EQ(m_dict.SaveAllDict(), 0);

    EXPECT_EQ(m_dict.DisableDict(dict), 0);
    EXPECT_EQ(Info(dict).dwEnabled, 0u);
    EXPECT_EQ(m_dict.EnableDict(dict), 0);
    EXPECT_EQ(Info(dict).dwEnabled, 1u);
    EXPECT_EQ(m_dict.SetPassword(dict, "first", "second"), 0);
    EXPECT_TRUE(JournalHas("TTSDICT_setPassword h1 d1 first second -> 0")) << m_control->journal();

    EXPECT_EQ(m_dict.Unload(dict), 0);
    EXPECT_EQ(m_dict.GetNumDictLoaded(), 0);
    // Unloading a dictionary a second time is refused as a bad argument.
    EXPECT_EQ(m_dict.Unload(dict), ZELFAKE_NLP_E_ARG);
    ASSERT_EQ(m_dict.Load(&dict, saved.c_str()), 0);
    EXPECT_EQ(m_dict.UnloadAllDict(), 0);
    // UnloadAllDict leaves no dictionary alive in the module.
    EXPECT_EQ(m_control->live("dict"), 0);
}

TEST_F(NlpDict, PhoneticSetsUseTheModulesBuffers)
{
    ASSERT_EQ(Start(), 0);
    char out[16];
    unsigned long len = 0;
    EXPECT_EQ(m_dict.isTarselEnable(), 1);
    // With a null buffer, len becomes 6, the size of "c a b" plus its terminator. The Tarsel set
    // gives the same phonemes in capitals.
    EXPECT_EQ(m_dict.phonetizeWordInExtSampaSet("Cab", nullptr, &len, 7), ZELFAKE_NLP_SMALL);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(m_dict.phonetizeWordInExtSampaSet("Cab", out, &len, 7), 0);
    EXPECT_STREQ(out, "c a b");
    EXPECT_TRUE(JournalHas("TTSNLP_phonetizeWordInExtSampaSet h1 Cab 7 -> 0"));
    len = sizeof out;
    EXPECT_EQ(m_dict.phonetizeWordInTarselSet("Cab", out, &len, 0), 0);
    EXPECT_STREQ(out, "C A B");
    len = sizeof out;
    EXPECT_EQ(m_dict.convertTarselToSampa("C A B", out, &len), 0);
    EXPECT_STREQ(out, "c a b");
    len = 2;
    EXPECT_EQ(m_dict.convertSampaToTarsel("c a b", out, &len), ZELFAKE_NLP_SMALL);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(m_dict.convertSampaToTarsel("c a b", out, &len), 0);
    EXPECT_STREQ(out, "C A B");
}

// rc is the expected return of GetDefaultList, and list is the expected value of the list
// afterwards.
struct ListCase {
    const char* selector;
    bool userVoice;  // dwUser of the voice's record not 0
    int rc;
    const char* list;
};

TEST_F(NlpDict, DefaultListsAreReadFromTheUserAndTheVoicesKeys)
{
    m_config.SetValue("Users\\Anna", "DefDict", "a.dic;b.dic");
    m_config.SetValue("SpeechFonts\\Anna", "DefDict", "g.dic");
    ASSERT_EQ(Start(), 0);
    // Selectors are matched regardless of case. An empty selector or "both" joins the user's list,
    // then the voice's list, with ';' between. For a user voice, "global" returns 1 and leaves the
    // selector unchanged, while an empty selector gives only the user's list.
    const ListCase cases[] = {
        {"user", false, 0, "a.dic;b.dic"},
        {"USER", false, 0, "a.dic;b.dic"},
        {"Global", false, 0, "g.dic"},
        {"", false, 0, "a.dic;b.dic;g.dic"},
        {"both", false, 0, "a.dic;b.dic;g.dic"},
        {"global", true, 1, "global"},
        {"", true, 0, "a.dic;b.dic"},
        {"user", true, 0, "a.dic;b.dic"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + (c.userVoice ? " of a user voice" : ""));
        // Sets dwUser of the voice's record, which is what makes it a user voice.
        m_voice.SetUser(c.userVoice ? 1 : 0);
        CZelString list(c.selector);
        EXPECT_EQ(m_dict.GetDefaultList(list), c.rc);
        EXPECT_STREQ(list, c.list);
    }
}

TEST_F(NlpDict, MissingListsAreReportedEmpty)
{
    m_config.SetValue("SpeechFonts\\Anna", "Other", "1");
    ASSERT_EQ(Start(), 0);
    for (const char* selector : {"user", "global", ""}) {
        SCOPED_TRACE(selector);
        CZelString list(selector);
        // A key with no DefDict value gives 1 and an empty list for every selector.
        EXPECT_EQ(m_dict.GetDefaultList(list), 1);
        EXPECT_STREQ(list, "");
    }
}

// The "DefDict" value of key path in a copy of the configuration file read
// from disk afresh (the copy has no cached document).
std::string ValueOnDisk(const zeltest::TempDir& dir, const std::string& document, const std::string& path)
{
    // Each copy gets a new name, because std::filesystem::copy_file fails by default when the
    // target already exists.
    static int copies = 0;
    std::string copy = dir.File("disk" + std::to_string(++copies) + ".conf");
    std::filesystem::copy_file(document, copy);
    // The key is named by the file in brackets followed by the path within it.
    CZelKeyXml key(CZelString(("[" + copy + "]" + path).c_str()));
    CZelString value;
    key.QueryValue("DefDict", value);
    return value.c_str();
}

TEST_F(NlpDict, DefaultListsAreWrittenBackAndReadAgain)
{
    ASSERT_EQ(Start(), 0);
    // A global list: colons and semicolons around it are dropped.
    CZelString global("::;x.dic;");
    // A list led by '::' goes to the voice's key. The colons and semicolons at its ends are
    // dropped, and the list is updated in place.
    EXPECT_EQ(m_dict.SetDefaultList(global), 0);
    EXPECT_STREQ(global, "x.dic");
    EXPECT_EQ(ValueOnDisk(m_dir, m_config.Path(), "SpeechFonts\\Anna"), "x.dic");

    // A user list, its key made on the way.
    CZelString user(";y.dic;z.dic");
    // A list led by ';' goes to the user's key, which is created if it is not there.
    EXPECT_EQ(m_dict.SetDefaultList(user), 0);
    EXPECT_EQ(ValueOnDisk(m_dir, m_config.Path(), "Users\\Anna"), "y.dic;z.dic");

    CZelString list("");
    // The empty selector reads both lists back, the user's first.
    EXPECT_EQ(m_dict.GetDefaultList(list), 0);
    EXPECT_STREQ(list, "y.dic;z.dic;x.dic");

    // A user voice has no global list to change.
    m_voice.SetUser(1);
    CZelString refused("::w.dic");
    // For a user voice, a global list is refused and the value on disk stays as it was.
    EXPECT_EQ(m_dict.SetDefaultList(refused), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(ValueOnDisk(m_dir, m_config.Path(), "SpeechFonts\\Anna"), "x.dic");
}

TEST_F(NlpDict, AListThatCannotBeWrittenIsReported)
{
    ASSERT_EQ(Start(), 0);
    // The voice's own key is not in the document: nothing to store into.
    CSpeechFontInfo ghost("Ghost");
    NameVoice(ghost, "Ghost");
    ghost.m_lpNlpInfo = &m_language;
    CNlp nlp;
    ASSERT_TRUE(nlp.Load(&ghost));
    CNlpDict dict;
    ASSERT_EQ(dict.Init(&nlp), 0);
    CZelString global("::x.dic");
    // The voice has no key in the configuration to store the list into, so the list is refused and
    // the file never gains x.dic.
    EXPECT_EQ(dict.SetDefaultList(global), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(m_dir.Read(m_config.Path()).find("x.dic"), std::string::npos);
}

TEST_F(NlpDict, DefaultDictionariesLoadLastEntryFirst)
{
    std::string a = DictFile("a.dic", "apple\ta p\n");
    std::string b = DictFile("b.dic", "bean\tb i n\n");
    std::string g = DictFile("g.dic", "grape\tg r\n");
    m_config.SetValue("Users\\Anna", "DefDict", a + ";" + m_dir.File("missing.dic") + ";" + b);
    m_config.SetValue("SpeechFonts\\Anna", "DefDict", g + ";;");
    ASSERT_EQ(Start(), 0);
    m_control->reset();

    // Entries are loaded from the end of the joined list. All 6 are tried, including the two empty
    // names, which appear in the journal with a double blank before g.
    EXPECT_EQ(m_dict.LoadDefDict(), 0);
    // The joined list "a;missing;b;g;;" is taken from its end: the two
    // empty entries, then g, b, the missing file and a.
    std::string journal = m_control->journal();
    std::vector<size_t> at;
    for (const std::string& name : {g, b, m_dir.File("missing.dic"), a})
        at.push_back(journal.find("TTSDICT_load h1 " + name));
    for (size_t i = 0; i < at.size(); ++i) {
        EXPECT_NE(at[i], std::string::npos) << i << "\n" << journal;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << journal;
        }
    }
    // Of the 6 loads, the two empty names and the file that does not exist fail without stopping
    // the rest, so 3 dictionaries end up loaded.
    EXPECT_EQ(JournalCount("TTSDICT_load"), 6u);
    EXPECT_LT(journal.find("TTSDICT_load h1  "), at[0]) << journal;
    // A failing entry is passed over.
    EXPECT_EQ(m_dict.GetNumDictLoaded(), 3);
}

TEST_F(NlpDict, NoDefaultListLoadsNothing)
{
    ASSERT_EQ(Start(), 0);
    m_control->reset();
    // With no list, LoadDefDict returns 1 and loads nothing.
    EXPECT_EQ(m_dict.LoadDefDict(), 1);
    EXPECT_EQ(JournalCount("TTSDICT_load"), 0u);
}

TEST_F(NlpDict, TranscriptsListThePhonemesWithoutSilences)
{
    ASSERT_EQ(Start(), 0);
    // A transcript starts with "# " and puts a blank after each phoneme. An empty or null word
    // gives null.
    EXPECT_STREQ(m_dict.PhonetizeWord("hello"), "# h e l l o ");
    EXPECT_EQ(m_dict.PhonetizeWord(""), nullptr);
    EXPECT_EQ(m_dict.PhonetizeWord(nullptr), nullptr);
    // Every sentence of the text counts.
    EXPECT_STREQ(m_dict.PhonetizeWord("Ab. Cd. E"), "# a b c d e ");

    // A transcription with a silence inside.
    std::string file = DictFile("w.dic", "hello\th _ e l o\n");
    void* dict = nullptr;
    ASSERT_EQ(m_dict.Load(&dict, file.c_str()), 0);
    // A loaded dictionary's transcription is used, with its silence "_" left out.
    EXPECT_STREQ(m_dict.PhonetizeWord("hello"), "# h e l o ");

    // Whatever the module does, the binding keeps no pointer to the text.
    ASSERT_EQ(m_control->script("phonetize 2 -3"), 0);
    // Even with the module scripted this way, a transcript comes back, the binding holds no text,
    // and no text or sentence stays alive.
    EXPECT_STREQ(m_dict.PhonetizeWord("ab cd. ef"), "# a b e f ");
    EXPECT_EQ(m_nlp->GetText(), nullptr);
    EXPECT_EQ(m_control->live("text"), 0);
    EXPECT_EQ(m_control->live("sentence"), 0);
}

} // namespace
