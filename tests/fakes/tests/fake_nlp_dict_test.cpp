// The stand-in language module's dictionaries, phonetic-set functions and
// variants, driven through the interface.

#include "fakes/fake_nlp_api.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using zeltest::NlpApi;
using zeltest::NlpSession;
using zeltest::PhonemeNames;

const char kNames[] = "#name=Names\nhello\th @ l oU\t3\n# a comment\n\nbob\tb O b\n";

class FakeNlpDict : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.reset();
        ASSERT_TRUE(session.ok());
    }

    void* Load(const std::string& file, int expected = 0)
    {
        void* dict = nullptr;
        // EXPECT rather than ASSERT is used because the helper returns a value. Streaming the file
        // path makes a failure name the file that was refused.
        EXPECT_EQ(api.TTSDICT_load(session.h(), &dict, file.c_str()), expected) << file;
        return dict;
    }
    std::string Speak(const char* text)
    {
        EXPECT_EQ(session.SetText(text), 0);
        // An Extract code of 3 means the sentence just taken is the last one, so Speak only suits
        // texts that form one sentence.
        EXPECT_EQ(session.Extract(), 3);
        tagTTSSentence* s = nullptr;
        EXPECT_EQ(session.Phonetize(&s), 0);
        std::string names = PhonemeNames(s);
        session.Release(s);
        return names;
    }
    zelfake_dict_info Info(void* dict)
    {
        tagDictInfo info;
        // Every byte is filled with 0xAA first, so a field the call leaves unwritten cannot pass a
        // check for zero.
        memset(&info, 0xAA, sizeof info);
        EXPECT_EQ(api.TTSDICT_getDictInfo(session.h(), dict, &info), 0);
        zelfake_dict_info view;
        // Only the leading bytes of tagDictInfo that zelfake_dict_info covers are copied, which
        // gives the tests named fields to read.
        memcpy(&view, &info, sizeof view);
        return view;
    }

    // Declaration order matters here: control loads the module, api resolves its entry points from
    // that module, and session opens on api. Each member relies on the one declared before it.
    zelfake::NlpControl control{ZELFAKE_NLP};
    NlpApi api{control.module()};
    zeltest::TempDir dir;
    NlpSession session{api};
};

// Loading kNames yields one dictionary with two entries, because the header, the "#" comment line
// and the blank line are not counted. The dictionary starts enabled and unmodified.
TEST_F(FakeNlpDict, LoadedWordsAreSpokenWhileTheDictionaryIsEnabled)
{
    void* dict = Load(dir.Write("names.dic", kNames));
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(api.TTSDICT_getNumDictLoaded(session.h()), 1);
    void* found = nullptr;
    // enumDict takes an index. Index 0 returns the single loaded dictionary, and index 1 is past
    // the end, so it reports NOTFOUND.
    EXPECT_EQ(api.TTSDICT_enumDict(session.h(), &found, 0), 0);
    EXPECT_EQ(found, dict);
    EXPECT_EQ(api.TTSDICT_enumDict(session.h(), &found, 1), ZELFAKE_NLP_E_NOTFOUND);
    EXPECT_EQ(api.TTSDICT_getNumEntries(session.h(), dict), 2);
    EXPECT_EQ(api.TTSDICT_isDictModified(session.h(), dict), 0);

    // Lookup ignores case, so "Hello" takes the dictionary transcription "h @ l oU". "you" is not
    // in the dictionary and is spoken letter by letter. A pause "_" is placed at each end of the
    // sentence.
    EXPECT_EQ(Speak("Hello you."), "_ h @ l oU y o u _");
    ASSERT_EQ(session.SetText("HELLO"), 0);
    ASSERT_EQ(session.Extract(), 3);
    tagTTSSentence* s = nullptr;
    ASSERT_EQ(session.Phonetize(&s), 0);
    // Phoneme 0 is the opening pause, so phoneme 1 starts the word and carries the WORD flag. Its
    // wWordLen is 5, the length of "HELLO". The next phoneme carries no flags.
    EXPECT_EQ(s->lpPhonemes[1].dwFlags, TTSNLP_PHO_EVENT_WORD);
    EXPECT_EQ(s->lpPhonemes[1].wWordLen, 5);
    EXPECT_EQ(s->lpPhonemes[2].dwFlags, 0u);
    session.Release(s);

    EXPECT_EQ(api.TTSDICT_disableDict(session.h(), dict), 0);
    // While the dictionary is disabled its entries are ignored, so "Hello" falls back to spelling:
    // "h e l l o". Enabling it again restores the dictionary transcription.
    EXPECT_EQ(Speak("Hello."), "_ h e l l o _");
    EXPECT_EQ(Info(dict).dwEnabled, 0u);
    EXPECT_EQ(api.TTSDICT_enableDict(session.h(), dict), 0);
    EXPECT_EQ(Speak("Hello."), "_ h @ l oU _");
}

TEST_F(FakeNlpDict, BuffersFollowTheSizeConvention)
{
    void* dict = Load(dir.Write("names.dic", kNames));
    const struct {
        const char* name;
        std::function<int(char*, unsigned long*)> call;
        const char* text;
    } cases[] = {
        {"word transcription",
         [&](char* b, unsigned long* n) {
             // type starts at -1 so that a call which does not write the word type fails the check
             // against 3, the type stored for hello.
             ZelTtsWordType type = -1;
             int rc = api.TTSDICT_getWordTrans(session.h(), dict, "Hello", b, n, &type);
             if (rc == 0) {
                 EXPECT_EQ(type, 3);
             }
             return rc;
         },
         "h @ l oU"},
        {"any dictionary's word",
         [&](char* b, unsigned long* n) {
             // A null dictionary searches every loaded dictionary, and a null type pointer is
             // accepted.
             return api.TTSDICT_getWordTrans(session.h(), nullptr, "bob", b, n, nullptr);
         },
         "b O b"},
        {"entry",
         [&](char* b, unsigned long* n) { return api.TTSDICT_getEntry(session.h(), dict, 0, b, n); },
         "hello\th @ l oU"},
        {"ExtSampa",
         [&](char* b, unsigned long* n) {
             return api.TTSNLP_phonetizeWordInExtSampaSet(session.h(), "hello", b, n, 0);
         },
         "h @ l oU"},
        {"Tarsel",
         [&](char* b, unsigned long* n) {
             return api.TTSNLP_phonetizeWordInTarselSet(session.h(), "Abc", b, n, 0);
         },
         "A B C"},
        {"to Tarsel",
         [&](char* b, unsigned long* n) {
             // The two conversions change case: "oU" becomes "OU", and converting back yields "ou"
             // rather than the original "oU".
             return api.TTSNLP_convertSampaToTarsel(session.h(), "a @ oU", b, n);
         },
         "A @ OU"},
        {"to Sampa",
         [&](char* b, unsigned long* n) {
             return api.TTSNLP_convertTarselToSampa(session.h(), "A @ OU", b, n);
         },
         "a @ ou"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // need includes the terminator. For example, "h @ l oU" is 8 characters, so need is 9.
        unsigned long need = static_cast<unsigned long>(strlen(c.text) + 1);
        unsigned long len = 1000;
        // A null buffer acts as a size query: the call returns SMALL and sets len to need,
        // whatever len held before.
        EXPECT_EQ(c.call(nullptr, &len), ZELFAKE_NLP_SMALL);
        EXPECT_EQ(len, need);
        std::vector<char> buffer(need, '#');
        // A buffer one byte too short is refused with SMALL. The buffer is left untouched (its
        // first byte is still '#') and len is set to need.
        len = need - 1;
        EXPECT_EQ(c.call(buffer.data(), &len), ZELFAKE_NLP_SMALL);
        EXPECT_EQ(len, need);
        EXPECT_EQ(buffer[0], '#');
        // len still holds need from the previous call, so the same buffer now succeeds, and len
        // stays equal to need.
        EXPECT_EQ(c.call(buffer.data(), &len), 0);
        EXPECT_EQ(len, need);
        EXPECT_STREQ(buffer.data(), c.text);
        EXPECT_EQ(c.call(buffer.data(), nullptr), ZELFAKE_NLP_E_ARG);
    }
    unsigned long len = 100;
    char buffer[100];
    EXPECT_EQ(api.TTSDICT_getWordTrans(session.h(), dict, "nobody", buffer, &len, nullptr),
              ZELFAKE_NLP_E_NOTFOUND);
    // Entry indices run from 0 to 1 for two entries, so index 2 is not found.
    EXPECT_EQ(api.TTSDICT_getEntry(session.h(), dict, 2, buffer, &len), ZELFAKE_NLP_E_NOTFOUND);
    EXPECT_EQ(api.TTSNLP_phonetizeWordInExtSampaSet(session.h(), "", buffer, &len, 0),
              ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSNLP_isTarselEnable(session.h()), 1);
}

TEST_F(FakeNlpDict, EditsAreSavedAndReadBack)
{
    std::string file = dir.Write("names.dic", kNames);
    void* dict = Load(file);
    EXPECT_EQ(api.TTSDICT_addWord(session.h(), dict, "zed", "z E d", 2), 0);
    // addWord matches words without regard to case. "BOB" therefore replaces bob instead of adding
    // an entry: three entries minus the removed hello leaves the 2 that are checked below.
    EXPECT_EQ(api.TTSDICT_addWord(session.h(), dict, "BOB", "b A b", 1), 0);   // replaces bob
    EXPECT_EQ(api.TTSDICT_addWord(session.h(), dict, "", "x", 0), ZELFAKE_NLP_E_ARG);
    // A tab inside a word is refused, since a tab separates the fields of a dictionary line.
    EXPECT_EQ(api.TTSDICT_addWord(session.h(), dict, "a\tb", "x", 0), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSDICT_removeWord(session.h(), dict, "hello"), 0);
    EXPECT_EQ(api.TTSDICT_removeWord(session.h(), dict, "hello"), ZELFAKE_NLP_E_NOTFOUND);
    EXPECT_EQ(api.TTSDICT_isDictModified(session.h(), dict), 1);
    EXPECT_EQ(Info(dict).dwModified, 1u);

    std::string copy = dir.File("copy.dic");
    EXPECT_EQ(api.TTSDICT_saveDict(session.h(), dict, copy.c_str()), 0);
    // Saving to a file clears the modified state. Saving into a directory that does not exist
    // fails with E_FILE.
    EXPECT_EQ(api.TTSDICT_isDictModified(session.h(), dict), 0);
    EXPECT_EQ(api.TTSDICT_saveDict(session.h(), dict, dir.File("no/such/dir.dic").c_str()),
              ZELFAKE_NLP_E_FILE);

    tagDictInfo info;
    ASSERT_EQ(api.TTSDICT_getDictInfoFromFile(session.h(), copy.c_str(), &info), 0);
    zelfake_dict_info view;
    memcpy(&view, &info, sizeof view);
    EXPECT_STREQ(view.szName, "Names");
    EXPECT_STREQ(view.szFile, copy.c_str());
    EXPECT_EQ(view.dwEntries, 2u);
    EXPECT_EQ(api.TTSDICT_getDictInfoFromFile(session.h(), dir.File("none").c_str(), &info),
              ZELFAKE_NLP_E_FILE);

    void* again = Load(copy);
    ZelTtsWordType type = 0;
    char buffer[32];
    unsigned long len = sizeof buffer;
    EXPECT_EQ(api.TTSDICT_getWordTrans(session.h(), again, "Zed", buffer, &len, &type), 0);
    EXPECT_STREQ(buffer, "z E d");
    EXPECT_EQ(type, 2);

    // The record renames; saving without a file writes where it came from.
    zelfake_dict_info rename{};
    // setDictInfo takes the record by value, so info is zeroed and only the name is set before the
    // copy.
    strcpy(rename.szName, "Renamed");
    memset(&info, 0, sizeof info);
    memcpy(&info, &rename, sizeof rename);
    EXPECT_EQ(api.TTSDICT_setDictInfo(session.h(), dict, info), 0);
    EXPECT_STREQ(Info(dict).szName, "Renamed");
    // The dictionary was loaded from names.dic, and saveAllDict writes it back there. The file
    // below shows that the new name is in the header, hello is gone, bob now carries type 1, and
    // neither the comment nor the blank line is kept.
    EXPECT_EQ(api.TTSDICT_saveAllDict(session.h()), 0);
    EXPECT_EQ(zeltest::TempDir::Read(file), "#name=Renamed\nbob\tb A b\t1\nzed\tz E d\t2\n");
    // An empty old password is accepted but a null one is refused. The journal records the
    // accepted call against dictionary d1.
    EXPECT_EQ(api.TTSDICT_setPassword(session.h(), dict, "", "secret"), 0);
    EXPECT_EQ(api.TTSDICT_setPassword(session.h(), dict, nullptr, "secret"), ZELFAKE_NLP_E_ARG);
    EXPECT_NE(control.journal().find(" d1  secret -> 0"), std::string::npos);
}

TEST_F(FakeNlpDict, BadFilesHandlesAndLimitsAreRefused)
{
    std::string good = dir.Write("good.dic", kNames);
    // Each load below fails with E_FILE: a missing file, a line with no tab, a non-numeric word
    // type, and an empty path.
    Load(dir.File("missing.dic"), ZELFAKE_NLP_E_FILE);
    Load(dir.Write("notab.dic", "hello h @ l oU\n"), ZELFAKE_NLP_E_FILE);
    Load(dir.Write("badtype.dic", "hello\th\tnoun\n"), ZELFAKE_NLP_E_FILE);
    Load("", ZELFAKE_NLP_E_FILE);
    EXPECT_EQ(api.TTSDICT_load(session.h(), nullptr, good.c_str()), ZELFAKE_NLP_E_ARG);
    // None of the failed loads leaves a dictionary behind.
    EXPECT_EQ(api.TTSDICT_getNumDictLoaded(session.h()), 0);

    // The limit without a handle and the limit with a handle are separate constants, and the loop
    // fills the larger one.
    EXPECT_EQ(api.TTSDICT_getMaxNumDict(), ZELFAKE_NLP_MAX_DICT_PLAIN);
    EXPECT_EQ(api.TTSDICT_getMaxNumDictEx(session.h()), ZELFAKE_NLP_MAX_DICT);
    std::vector<void*> dicts;
    // The same file may be loaded again and again; each load counts as a separate dictionary.
    for (int i = 0; i < ZELFAKE_NLP_MAX_DICT; ++i)
        dicts.push_back(Load(good));
    Load(good, ZELFAKE_NLP_E_FULL);
    EXPECT_EQ(control.live("dict"), ZELFAKE_NLP_MAX_DICT);

    NlpSession other(api);
    // A dictionary belongs to the session that loaded it, so another session is refused.
    EXPECT_EQ(api.TTSDICT_getNumEntries(other.h(), dicts[0]), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSDICT_unload(session.h(), dicts[0]), 0);
    EXPECT_EQ(api.TTSDICT_unload(session.h(), dicts[0]), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSDICT_getNumDictLoaded(session.h()), ZELFAKE_NLP_MAX_DICT - 1);
    EXPECT_EQ(api.TTSDICT_unloadAllDict(session.h()), 0);
    EXPECT_EQ(api.TTSDICT_getNumDictLoaded(session.h()), 0);
    // unloadAllDict has freed dicts[1], so its old pointer is refused and the refusal is
    // journaled.
    EXPECT_EQ(api.TTSDICT_enableDict(session.h(), dicts[1]), ZELFAKE_NLP_E_ARG);
    EXPECT_NE(control.journal().find("TTSDICT_enableDict bad dict"), std::string::npos);
}

TEST(FakeNlpVariants, EachVariantLacksExactlyItsEntryPoints)
{
    // These are all the names a variant could export. Each expected missing list below names its
    // functions in this same order.
    const char* const all[] = {
        "TTSNLP_open", "TTSNLP_init", "TTSNLP_initEx", "TTSNLP_close", "TTSNLP_setOptionEx",
        "TTSNLP_getOptionEx", "TTSNLP_getModuleVersion", "TTSNLP_createText", "TTSNLP_destroyText",
        "TTSNLP_createTextToken", "TTSNLP_destroyTextToken", "TTSNLP_extractNextSentence",
        "TTSNLP_phonetizeTextToken", "TTSNLP_destroyLPSentence", "TTSDICT_load",
        "TTSDICT_getNumDictLoaded", "TTSDICT_getMaxNumDict", "TTSDICT_getMaxNumDictEx",
        "TTSDICT_enumDict", "TTSDICT_isDictModified", "TTSDICT_unload", "TTSDICT_unloadAllDict",
        "TTSDICT_enableDict", "TTSDICT_disableDict", "TTSDICT_saveDict", "TTSDICT_saveAllDict",
        "TTSDICT_addWord", "TTSDICT_removeWord", "TTSDICT_getWordTrans", "TTSDICT_getNumEntries",
        "TTSDICT_getEntry", "TTSDICT_getDictInfo", "TTSDICT_getDictInfoFromFile",
        "TTSDICT_setDictInfo", "TTSDICT_setPassword", "TTSNLP_phonetizeWordInExtSampaSet",
        "TTSNLP_isTarselEnable", "TTSNLP_phonetizeWordInTarselSet", "TTSNLP_convertSampaToTarsel",
        "TTSNLP_convertTarselToSampa", "zelfake_nlp_script", "zelfake_nlp_journal",
        "zelfake_nlp_reset", "zelfake_nlp_live",
    };
    const struct {
        const char* path;
        std::string missing;   // names separated by blanks
    } variants[] = {
        {ZELFAKE_NLP, ""},
        {ZELFAKE_NLP_NOINITEX, "TTSNLP_initEx"},
        {ZELFAKE_NLP_NOOPTIONAL,
         "TTSDICT_getMaxNumDictEx TTSDICT_disableDict TTSNLP_phonetizeWordInExtSampaSet "
         "TTSNLP_isTarselEnable TTSNLP_phonetizeWordInTarselSet TTSNLP_convertSampaToTarsel "
         "TTSNLP_convertTarselToSampa"},
        {ZELFAKE_NLP_NOVERSION, "TTSNLP_getModuleVersion"},
        {ZELFAKE_NLP_NOSETPASSWORD, "TTSDICT_setPassword"},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.path);
        zelfake::NlpControl control(v.path);
        // The default module lacks none of the names. Each other variant lacks only the
        // blank-separated names listed for it.
        EXPECT_EQ(zelfake::MissingFunctions(control.module(), all), v.missing);

        // Every variant speaks.
        NlpApi api(control.module());
        // Even a variant without the optional functions has to open, extract and phonetize a
        // single-word text.
        NlpSession session(api);
        ASSERT_TRUE(session.ok());
        ASSERT_EQ(session.SetText("Ok"), 0);
        ASSERT_EQ(session.Extract(), 3);
        tagTTSSentence* s = nullptr;
        ASSERT_EQ(session.Phonetize(&s), 0);
        EXPECT_EQ(PhonemeNames(s), "_ o k _");
        EXPECT_EQ(session.Release(s), 0);
    }
}

} // namespace
