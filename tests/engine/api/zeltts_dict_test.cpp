// Dictionaries, default dictionary lists, transcriptions and phonetic sets
// through the exported functions of a private library copy, on the
// stand-in language module.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/opened_instance.h"

namespace {

// Fixture for the dictionary and phonetic-set tests, on top of an opened-instance fixture; it adds
// two languages whose modules lack some functions, and a control for the first of them.
class ZelTtsDict : public zeltest::OpenedInstance {
protected:
    // Registers "Lean", built without the optional functions, and "NoPassword", built without the
    // password setter; tests reach them through voices added on those languages.
    ZelTtsDict()
    {
        m_config.AddLanguage("Lean", zeltest::ConfigFixture::LanguageIni("Lean", 9, 1, 1252), ZELFAKE_NLP_NOOPTIONAL);
        m_config.AddLanguage("NoPassword", zeltest::ConfigFixture::LanguageIni("NoPassword", 9, 1, 1252),
                             ZELFAKE_NLP_NOSETPASSWORD);
        // Reset here, as m_nlp is reset before each journal check, so the journal read in
        // ModulesWithoutTheOptionalFunctions holds only the calls the test makes.
        m_lean.reset();
    }

    // Whether the module's journal has a line starting with head and
    // ending with its result rc.
    static bool Journaled(const std::string& journal, const std::string& head, int rc)
    {
        // A line counts when it starts with head and ends in " -> rc": head "TTSDICT_getNumEntries
        // h1 d1" with rc 3 matches "TTSDICT_getNumEntries h1 d1 -> 3".
        const std::string tail = " -> " + std::to_string(rc);
        std::istringstream in(journal);
        // The size check comes before compare, since a start position past the line's end would
        // make compare throw.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(head, 0) == 0 && line.size() >= tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }

    // The default list that ZelTTS_DictGetDefList gives for a selector.
    std::string DefList(CEngineContainer* handle, const char* selector)
    {
        // The selector goes in the same buffer the list comes back in, so it must fit 128 bytes
        // with its terminator; len passes the room in and the needed size out.
        char list[128];
        strcpy(list, selector);
        unsigned long len = sizeof list;
        int rc = Tts().ZelTTS_DictGetDefList(handle, list, &len);
        // A failure comes back as "rc N", so a string comparison in a test shows the code instead
        // of an empty list.
        if (rc != 0)
            return "rc " + std::to_string(rc);
        // On success the reported length counts the terminator: "a.dic;b.dic" gives 12.
        EXPECT_EQ(len, strlen(list) + 1);
        return list;
    }

    // Created with the same flag as the "Lean" language; its journal records what the module did
    // for voices on that language.
    zelfake::NlpControl m_lean{ZELFAKE_NLP_NOOPTIONAL};
};

// Cases run in order on one dictionary and depend on each other: addWord makes 2 entries 3, so
// entry 2 is "cat", and the rename to Beta and the added word are what the save must hold.
TEST_F(ZelTtsDict, EveryFunctionReachesItsNamesakeInTheModule)
{
    // Two entries and a "#name=" header; "world" carries type 2, which getWordTrans must hand
    // back.
    const std::string file = m_dir.Write("a.dic", "#name=Alpha\nhello\th e l o\nworld\tw o r l d\t2\n");
    const std::string saved = m_dir.File("saved.dic");
    AddVoice("Anna");
    Start();
    CEngineContainer* h = Open("Anna");
    ASSERT_NE(h, nullptr);
    const zeltest::ZelTtsApi& t = Tts();
    void* d = nullptr;
    ASSERT_EQ(t.ZelTTS_DictLoad(h, &d, file.c_str()), 0);
    ASSERT_NE(d, nullptr);

    void* found = nullptr;
    char out[64] = "";
    unsigned long len = sizeof out;
    // Starts at -1 so the check for 2 shows the module wrote it.
    ZelTtsWordType type = -1;
    tagDictInfo info{};
    zelfake_dict_info renamed{};
    // Filled through the module's own info type and copied byte for byte into tagDictInfo, so
    // SetInfo passes the name "Beta".
    strcpy(renamed.szName, "Beta");
    tagDictInfo beta{};
    memcpy(&beta, &renamed, sizeof renamed);
    // Each buffered call rewrites len, so it is set back to the full 64 bytes before the next one.
    auto room = [&] { len = sizeof out; };

    const struct {
        std::string head;  // of the module's journal line
        int rc;
        std::function<int()> call;
    } cases[] = {
        {"TTSDICT_getNumDictLoaded h1", 1, [&] { return t.ZelTTS_DictGetNumLoaded(h); }},
        {"TTSDICT_getMaxNumDictEx h1", ZELFAKE_NLP_MAX_DICT, [&] { return t.ZelTTS_DictGetMax(h); }},
        {"TTSDICT_enumDict h1 0 d1", 0, [&] { return t.ZelTTS_DictEnum(h, &found, 0); }},
        {"TTSDICT_isDictModified h1 d1", 0, [&] { return t.ZelTTS_DictIsModified(h, d); }},
        {"TTSDICT_addWord h1 d1 cat \"k a t\" 3", 0, [&] { return t.ZelTTS_DictAddWord(h, d, "cat", "k a t", 3); }},
        {"TTSDICT_removeWord h1 d1 dog", ZELFAKE_NLP_E_NOTFOUND, [&] { return t.ZelTTS_DictRemoveWord(h, d, "dog"); }},
        {"TTSDICT_getWordTrans h1 world", 0,
         [&] { return room(), t.ZelTTS_DictGetWordTrans(h, d, "world", out, &len, &type); }},
        {"TTSDICT_getNumEntries h1 d1", 3, [&] { return t.ZelTTS_DictGetNumEntries(h, d); }},
        {"TTSDICT_getEntry h1 d1 2", 0, [&] { return room(), t.ZelTTS_DictGetEntry(h, d, 2, out, &len); }},
        {"TTSDICT_getDictInfo h1 d1", 0, [&] { return t.ZelTTS_DictGetInfo(h, d, &info); }},
        {"TTSDICT_getDictInfoFromFile h1 " + file, 0, [&] { return t.ZelTTS_DictGetInfoFromFile(h, file.c_str(), &info); }},
        {"TTSDICT_setDictInfo h1 d1 Beta", 0, [&] { return t.ZelTTS_DictSetInfo(h, d, beta); }},
        {"TTSDICT_setPassword h1 d1 first second", 0, [&] { return t.ZelTTS_DictSetPassword(h, d, "first", "second"); }},
        {"TTSDICT_disableDict h1 d1", 0, [&] { return t.ZelTTS_DictDisable(h, d); }},
        {"TTSDICT_enableDict h1 d1", 0, [&] { return t.ZelTTS_DictEnable(h, d); }},
        {"TTSDICT_saveDict h1 d1 " + saved, 0, [&] { return t.ZelTTS_DictSave(h, d, saved.c_str()); }},
        {"TTSDICT_saveAllDict h1", 0, [&] { return t.ZelTTS_DictSaveAll(h); }},
        {"TTSNLP_phonetizeWordInExtSampaSet h1 Cab 7", 0,
         [&] { return room(), t.PrivZelTtsPhonetizeWordInExtSampaSet(h, "Cab", out, &len, 7); }},
        {"TTSNLP_isTarselEnable h1", 1, [&] { return t.PrivZelTtsIsTarselEnable(h); }},
        {"TTSNLP_phonetizeWordInTarselSet h1 Cab 0", 0,
         [&] { return room(), t.PrivZelTtsPhonetizeWordInTarselSet(h, "Cab", out, &len, 0); }},
        {"TTSNLP_convertSampaToTarsel h1 c a b", 0,
         [&] { return room(), t.PrivZelTtsConvertSampaToTarsel(h, "c a b", out, &len); }},
        {"TTSNLP_convertTarselToSampa h1 C A B", 0,
         [&] { return room(), t.PrivZelTtsConvertTarselToSampa(h, "C A B", out, &len); }},
        {"TTSDICT_unload h1 d1", 0, [&] { return t.ZelTTS_DictUnload(h, d); }},
        {"TTSDICT_unloadAllDict h1", 0, [&] { return t.ZelTTS_DictUnloadAll(h); }},
    };
    std::string last;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        // Clears the journal so only this case's call is matched against its head and result.
        m_nlp.reset();
        EXPECT_EQ(c.call(), c.rc);
        EXPECT_TRUE(Journaled(m_nlp.journal(), c.head, c.rc)) << m_nlp.journal();
        // What the module wrote reaches the caller.
        if (c.head.rfind("TTSDICT_getWordTrans", 0) == 0) {
            EXPECT_STREQ(out, "w o r l d");
            EXPECT_EQ(type, 2);
        } else if (c.head.rfind("TTSDICT_getEntry", 0) == 0) {
            EXPECT_STREQ(out, "cat\tk a t");
        } else if (c.head.rfind("TTSDICT_enumDict", 0) == 0) {
            EXPECT_EQ(found, d);
        } else if (c.head.rfind("TTSNLP_phonetizeWordInTarselSet", 0) == 0) {
            EXPECT_STREQ(out, "C A B");
        }
    }
    // info was last filled by getDictInfoFromFile, from the unchanged file: name Alpha and 2
    // entries, not the renamed dictionary's 3.
    zelfake_dict_info view;
    memcpy(&view, &info, sizeof view);
    EXPECT_STREQ(view.szName, "Alpha");
    EXPECT_EQ(view.dwEntries, 2u);
    EXPECT_NE(m_dir.Read(saved).find("#name=Beta\n"), std::string::npos) << m_dir.Read(saved);
    EXPECT_NE(m_dir.Read(saved).find("cat\tk a t\t3\n"), std::string::npos) << m_dir.Read(saved);
    // After unload and unloadAll the module holds no dictionary object.
    EXPECT_EQ(m_nlp.live("dict"), 0);
}

TEST_F(ZelTtsDict, BuffersFollowTheModulesConventions)
{
    const std::string file = m_dir.Write("a.dic", "hello\th e l o\n");
    AddVoice("Anna");
    Start();
    CEngineContainer* h = Open("Anna");
    ASSERT_NE(h, nullptr);
    void* d = nullptr;
    ASSERT_EQ(Tts().ZelTTS_DictLoad(h, &d, file.c_str()), 0);
    char out[16];
    memset(out, 'x', sizeof out);
    // 3 bytes is too small for "h e l o" with its terminator (8): the call fails with the needed
    // size and leaves the buffer as it was.
    unsigned long len = 3;
    ZelTtsWordType type = 0;
    // A null dictionary and an upper-case word still find the loaded entry.
    EXPECT_EQ(Tts().ZelTTS_DictGetWordTrans(h, nullptr, "HELLO", out, &len, &type), ZELFAKE_NLP_SMALL);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(out[0], 'x');
    // len now holds the 8 reported, so the same call succeeds.
    EXPECT_EQ(Tts().ZelTTS_DictGetWordTrans(h, nullptr, "HELLO", out, &len, &type), 0);
    EXPECT_STREQ(out, "h e l o");
    len = 0;
    // A null buffer with a length of 0 asks for the entry's size: 13 characters plus terminator.
    EXPECT_EQ(Tts().ZelTTS_DictGetEntry(h, d, 0, nullptr, &len), ZELFAKE_NLP_SMALL);
    EXPECT_EQ(len, strlen("hello\th e l o") + 1);
    len = 2;
    // Two bytes are too few here; 6 is the size reported back.
    EXPECT_EQ(Tts().PrivZelTtsPhonetizeWordInExtSampaSet(h, "abc", out, &len, 0), ZELFAKE_NLP_SMALL);
    EXPECT_EQ(len, 6u);
    void* none = nullptr;
    // A missing file fails with the module's file error and leaves the handle null.
    EXPECT_EQ(Tts().ZelTTS_DictLoad(h, &none, m_dir.File("none.dic").c_str()), ZELFAKE_NLP_E_FILE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ZelTtsDict, ModulesWithoutTheOptionalFunctions)
{
    AddVoice("Lean", {}, PlainIni(), "Lean");
    AddVoice("Locked", {}, PlainIni(), "NoPassword");
    Start();
    CEngineContainer* h = Open("Lean");
    ASSERT_NE(h, nullptr);
    // Without the Ex variant the plain getMaxNumDict is called, as the journal line shows.
    EXPECT_EQ(Tts().ZelTTS_DictGetMax(h), ZELFAKE_NLP_MAX_DICT_PLAIN);
    EXPECT_TRUE(Journaled(m_lean.journal(), "TTSDICT_getMaxNumDict", ZELFAKE_NLP_MAX_DICT_PLAIN));
    char out[16];
    unsigned long len = sizeof out;
    // Each optional function the module lacks answers E_ZELTTS_NOTIMPLEMENTED, and len is left as
    // passed.
    EXPECT_EQ(Tts().ZelTTS_DictDisable(h, nullptr), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(Tts().PrivZelTtsIsTarselEnable(h), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(Tts().PrivZelTtsPhonetizeWordInExtSampaSet(h, "ab", out, &len, 0), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(Tts().PrivZelTtsPhonetizeWordInTarselSet(h, "ab", out, &len, 0), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(Tts().PrivZelTtsConvertSampaToTarsel(h, "a", out, &len), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(Tts().PrivZelTtsConvertTarselToSampa(h, "A", out, &len), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_EQ(len, sizeof out);

    // A required function missing keeps the voice from opening.
    CEngineContainer* locked = Tts().ZelTTS_Create();
    // Kept in m_handles like the handles Open returns.
    m_handles.push_back(locked);
    EXPECT_EQ(Tts().ZelTTS_Open(locked, "Locked", 0), E_ZELTTS_INVALIDARG);
}

TEST_F(ZelTtsDict, DefaultDictionariesLoadOnceEachLastFirst)
{
    const std::string a = m_dir.Write("a.dic", "apple\ta p\n");
    const std::string b = m_dir.Write("b.dic", "bean\tb i n\n");
    // Bert's list names a.dic twice.
    AddVoice("Anna", {{"DefDict", a + ";" + b}});
    AddVoice("Bert", {{"DefDict", a + ";" + b + ";" + a}});
    Start();
    ASSERT_NE(Open("Anna", ZELTTS_OPEN_DEFDICT), nullptr);
    // The user list and the voice's list are the same value here.
    std::string journal = m_nlp.journal();
    // The last file in the list is loaded first: b.dic comes before a.dic.
    size_t first = journal.find("TTSDICT_load h1 " + b);
    size_t second = journal.find("TTSDICT_load h1 " + a);
    EXPECT_NE(first, std::string::npos) << journal;
    EXPECT_LT(first, second) << journal;
    // A second search past each first match finds none, so each file is loaded once.
    EXPECT_EQ(journal.find("TTSDICT_load h1 " + b, first + 1), std::string::npos) << journal;
    EXPECT_EQ(journal.find("TTSDICT_load h1 " + a, second + 1), std::string::npos) << journal;
    EXPECT_EQ(Tts().ZelTTS_DictGetNumLoaded(m_handles.back()), 2);

    // A file the list names twice.
    CEngineContainer* bert = Open("Bert", ZELTTS_OPEN_DEFDICT);
    ASSERT_NE(bert, nullptr);
    // A repeated name loads once, so two dictionaries, not three.
    EXPECT_EQ(Tts().ZelTTS_DictGetNumLoaded(bert), 2);
    // Without the flag nothing is loaded.
    CEngineContainer* plain = Open("Anna");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Tts().ZelTTS_DictGetNumLoaded(plain), 0);
}

TEST_F(ZelTtsDict, DefaultListsReadBack)
{
    AddVoice("Anna", {{"DefDict", "a.dic;b.dic"}});
    AddVoice("Bare");
    Start();
    CEngineContainer* h = Open("Anna");
    CEngineContainer* bare = Open("Bare");
    ASSERT_TRUE(h && bare);
    // "USER", "global" and an empty selector all give the voice's list, whatever the case of the
    // letters.
    EXPECT_EQ(DefList(h, "USER"), "a.dic;b.dic");
    EXPECT_EQ(DefList(h, "global"), "a.dic;b.dic");
    EXPECT_EQ(DefList(h, ""), "a.dic;b.dic");
    EXPECT_EQ(DefList(bare, ""), "");
    EXPECT_EQ(DefList(bare, "global"), "");

    // Sizes: a null buffer asks; a buffer one short is left alone.
    const unsigned long size = strlen("a.dic;b.dic") + 1;
    unsigned long len = 0;
    // A null buffer returns 0 with the needed size, 12.
    EXPECT_EQ(Tts().ZelTTS_DictGetDefList(h, nullptr, &len), 0);
    EXPECT_EQ(len, size);
    char list[32] = "";
    // One byte short returns 1, reports 12 and leaves the buffer empty; the next call, with len at
    // 12, fills it.
    len = size - 1;
    EXPECT_EQ(Tts().ZelTTS_DictGetDefList(h, list, &len), 1);
    EXPECT_EQ(len, size);
    EXPECT_STREQ(list, "");
    EXPECT_EQ(Tts().ZelTTS_DictGetDefList(h, list, &len), 0);
    EXPECT_STREQ(list, "a.dic;b.dic");
    // A length beyond the signed range counts as too small.
    len = static_cast<unsigned long>(-1);
    strcpy(list, "user");
    EXPECT_EQ(Tts().ZelTTS_DictGetDefList(h, list, &len), 1);
    EXPECT_EQ(len, size);
    EXPECT_EQ(Tts().ZelTTS_DictGetDefList(h, list, nullptr), E_ZELTTS_INVALIDARG);
}

// The selector is read within the caller's *len bytes, terminated or not
// (under the address sanitizer a read past them is a fault).
TEST_F(ZelTtsDict, SelectorsAreReadWithinTheBuffer)
{
    // Each case's bytes fill the whole buffer with no terminator, and len is exactly their count,
    // so the selector must be read within len bytes.
    AddVoice("Anna", {{"DefDict", "a.dic;b.dic"}});
    Start();
    CEngineContainer* h = Open("Anna");
    ASSERT_NE(h, nullptr);
    const unsigned long size = strlen("a.dic;b.dic") + 1;
    const struct {
        std::string bytes;  // the whole buffer, without a terminator
        int rc;
        const char* list;  // the result when it fits
    } cases[] = {
        {"user", 1, nullptr},
        {"global", 1, nullptr},
        {"", 1, nullptr},
        {std::string(size, 'x'), 0, "a.dic;b.dic"},
        {std::string(300, '\xff'), 0, "a.dic;b.dic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 16));
        // One byte at least, for a length of 0 whose pointer is not null.
        std::vector<char> buffer(std::max<size_t>(c.bytes.size(), 1), 'x');
        memcpy(buffer.data(), c.bytes.data(), c.bytes.size());
        unsigned long len = c.bytes.size();
        EXPECT_EQ(Tts().ZelTTS_DictGetDefList(h, buffer.data(), &len), c.rc);
        // Whatever the outcome, len reports the list's size, 12.
        EXPECT_EQ(len, size);
        if (c.list) {
            EXPECT_STREQ(buffer.data(), c.list);
        }
    }
}

TEST_F(ZelTtsDict, DefaultListsAreWrittenToTheConfiguration)
{
    AddVoice("Anna");
    Start();
    CEngineContainer* h = Open("Anna");
    ASSERT_NE(h, nullptr);
    // Of "::;x.dic;" only x.dic is written to the configuration and read back.
    EXPECT_EQ(Tts().ZelTTS_DictSetDefList(h, "::;x.dic;"), 0);
    EXPECT_NE(m_dir.Read(m_config.Path()).find("DefDict=\"x.dic\""), std::string::npos) << m_dir.Read(m_config.Path());
    EXPECT_EQ(DefList(h, "global"), "x.dic");
    EXPECT_EQ(Tts().ZelTTS_DictSetDefList(h, ";y.dic;z.dic"), 0);
    EXPECT_NE(m_dir.Read(m_config.Path()).find("DefDict=\"y.dic;z.dic\""), std::string::npos);
    EXPECT_EQ(DefList(h, "user"), "y.dic;z.dic");
    // A null list clears it to empty.
    EXPECT_EQ(Tts().ZelTTS_DictSetDefList(h, nullptr), 0);
    EXPECT_EQ(DefList(h, ""), "");

    // A new instance loads what was written.
    const std::string c = m_dir.Write("c.dic", "cat\tk a t\n");
    ASSERT_EQ(Tts().ZelTTS_DictSetDefList(h, c.c_str()), 0);
    // Opened with the default-dictionary flag, the new instance loads the one file just written.
    CEngineContainer* again = Open("Anna", ZELTTS_OPEN_DEFDICT);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Tts().ZelTTS_DictGetNumLoaded(again), 1);
}

TEST_F(ZelTtsDict, TranscriptsOfWords)
{
    const std::string file = m_dir.Write("a.dic", "hello\th e l o\n");
    AddVoice("Anna");
    Start();
    CEngineContainer* h = Open("Anna");
    ASSERT_NE(h, nullptr);
    // A transcript starts with "# " and puts a space after each phoneme; the sentences of a text
    // run together.
    EXPECT_STREQ(Tts().PrivZelTtsGetTranscript(h, "Hallo"), "# h a l l o ");
    EXPECT_STREQ(Tts().PrivZelTtsGetTranscript(h, "Ab. Cd. E"), "# a b c d e ");
    EXPECT_EQ(Tts().PrivZelTtsGetTranscript(h, ""), nullptr);
    EXPECT_EQ(Tts().PrivZelTtsGetTranscript(h, nullptr), nullptr);
    // Words of a loaded dictionary are transcribed as it says.
    void* d = nullptr;
    ASSERT_EQ(Tts().ZelTTS_DictLoad(h, &d, file.c_str()), 0);
    EXPECT_STREQ(Tts().PrivZelTtsGetTranscript(h, "hello"), "# h e l o ");
    // After the transcripts, the module holds no text object.
    EXPECT_EQ(m_nlp.live("text"), 0);
}

// Pull reading in steps of 100 samples; a transcript asked for after the
// second step. The samples of the text.
unsigned long PullWithTranscript(const zeltest::ZelTtsApi& t, CEngineContainer* h, const char** transcript)
{
    EXPECT_EQ(t.ZelTTS_InsertText(h, "Hello there. A second sentence. A third one.", 0), 0);
    // 200 bytes hold the 100 samples asked for in each step, at 2 bytes a sample.
    std::vector<char> buffer(200);
    unsigned long total = 0;
    int rc = 0;
    // The step bound keeps a read that never ends from looping forever.
    for (int step = 1; rc == 0 && step < 100000; ++step) {
        unsigned long got = 0;
        rc = t.ZelTTS_ReadBuffer(h, buffer.data(), 100, &got);
        total += got;
        if (step == 2 && transcript)
            *transcript = t.PrivZelTtsGetTranscript(h, "abc");
    }
    // Reading stops on the first non-zero code, which must be the end of the text.
    EXPECT_EQ(rc, W_ZELTTS_NOMOREDATA);
    return total;
}

// A transcript would take the language binding from a text being read.
TEST_F(ZelTtsDict, NoTranscriptWhileATextIsRead)
{
    AddVoice("Anna");
    Start();
    CEngineContainer* h = Open("Anna");
    ASSERT_NE(h, nullptr);
    const unsigned long whole = PullWithTranscript(Tts(), h, nullptr);
    ASSERT_GT(whole, 200u);
    const char* during = "unset";
    // The transcript asked for in the middle of the read must not change how many samples it
    // gives.
    EXPECT_EQ(PullWithTranscript(Tts(), h, &during), whole);
    EXPECT_EQ(during, nullptr);
    EXPECT_STREQ(Tts().PrivZelTtsGetTranscript(h, "abc"), "# a b c ");
    // A text given up by ZelTTS_Reset no longer holds the binding.
    ASSERT_EQ(Tts().ZelTTS_InsertText(h, "Hello there. A second sentence.", 0), 0);
    std::vector<char> buffer(200);
    unsigned long got = 0;
    // One step leaves the text half read, so it still holds the binding until the reset.
    ASSERT_EQ(Tts().ZelTTS_ReadBuffer(h, buffer.data(), 100, &got), 0);
    EXPECT_EQ(Tts().PrivZelTtsGetTranscript(h, "abc"), nullptr);
    ASSERT_EQ(Tts().ZelTTS_Reset(h), 0);
    EXPECT_STREQ(Tts().PrivZelTtsGetTranscript(h, "abc"), "# a b c ");
}

} // namespace
