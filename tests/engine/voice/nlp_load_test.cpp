// Language-module binding: loading and refusing modules, the keys the
// module is opened with, handles released exactly once, and the option
// block.

#include "engine/voice/nlp_fixture.h"

#include <cstring>

namespace {

using zeltest::NlpFixture;

// Adds nothing to NlpFixture. Each test starts from the fixture's SetUp, which resets the default
// library's journal and live counts.
class NlpLoad : public NlpFixture {};

TEST_F(NlpLoad, OpensWithTheLanguageKeyAndReleasesEverythingOnce)
{
    // Configure must write the document before anything reads it. The two strings below are full
    // paths under the document's root, built by Key, which is what initEx is expected to receive.
    Configure();
    std::string languageKey = Key("Languages\\Fake").c_str();
    std::string voiceKey = Key("SpeechFonts\\Anna").c_str();
    {
        // The inner scope destroys the binding before the checks after it, so its release calls
        // are already in the journal when they are read.
        std::unique_ptr<CNlp> nlp = LoadNlp();
        ASSERT_TRUE(nlp);
        EXPECT_TRUE(nlp->IsValid());
        EXPECT_EQ(nlp->GetLastError(), 0);
        EXPECT_STREQ(nlp->GetPathName(), ZELFAKE_NLP);
        EXPECT_STREQ(nlp->GetLanguage(), "");
        EXPECT_EQ(nlp->GetVersion(), 0u);
        // Open gets the language key relative to the root, while initEx gets both full keys. The
        // journal shows that only initEx ran, not init, and that no version query is made while
        // loading.
        EXPECT_TRUE(JournalHas("TTSNLP_open h1 key=Languages\\Fake reserved=0,(null) -> 0"));
        EXPECT_TRUE(JournalHas("TTSNLP_initEx h1 " + languageKey + " " + voiceKey + " log -> 0"));
        EXPECT_FALSE(JournalHas("TTSNLP_init h1"));
        EXPECT_TRUE(JournalHas("TTSNLP_createTextToken h1 k1 -> 0"));
        EXPECT_FALSE(JournalHas("TTSNLP_getModuleVersion"));

        std::unique_ptr<CText> chunk = MakeChunk("Ab. Cd.");
        // Inserting a chunk creates one module text, so the destructor has a text to give back as
        // well as the token and the instance.
        ASSERT_EQ(nlp->InsertText(chunk.get()), 0);
        EXPECT_EQ(m_control->live("text"), 1);
    }
    // The destructor gives back the text, the token and the instance.
    EXPECT_TRUE(JournalHas("TTSNLP_destroyText h1 t1 -> 0"));
    EXPECT_TRUE(JournalHas("TTSNLP_destroyTextToken h1 k1 -> 0"));
    EXPECT_TRUE(JournalHas("TTSNLP_close h1 -> 0"));
    // The instance is closed exactly once. A journal entry containing " bad " would mean a
    // poisoned handle was passed back. Every kind of live object must be back to zero.
    EXPECT_EQ(JournalCount("TTSNLP_close"), 1u);
    EXPECT_EQ(JournalCount(" bad "), 0u);
    for (const char* kind : {"handle", "text", "token", "sentence"})
        EXPECT_EQ(m_control->live(kind), 0) << kind;
}

TEST_F(NlpLoad, WithoutInitExTheLanguageKeyAloneInitialises)
{
    // UseVariant points the control at the library without initEx. It is reset again because SetUp
    // reset only the default library, and each variant keeps its own state.
    UseVariant(ZELFAKE_NLP_NOINITEX);
    m_control->reset();
    Configure(ZELFAKE_NLP_NOINITEX);
    std::unique_ptr<CNlp> nlp = LoadNlp();
    ASSERT_TRUE(nlp);
    // Without initEx, init receives only the full language key; no voice key reaches the module.
    EXPECT_TRUE(JournalHas(std::string("TTSNLP_init h1 ") + Key("Languages\\Fake").c_str() + " -> 0"));
    EXPECT_FALSE(JournalHas("TTSNLP_initEx"));
}

TEST_F(NlpLoad, AnAliasIsInitialisedWithItsOwnKey)
{
    // The alias "Annie" is written into the same document. Its info names its own keys, points to
    // Anna as its parent and shares Anna's language.
    Configure();
    m_config.AddAlias("Annie", "[Anna]");
    m_config.Write();
    CSpeechFontInfo alias("Annie");
    NameVoice(alias, "Annie");
    alias.m_strAlias = "Anna";
    alias.m_lpParent = &m_voice;
    alias.m_lpNlpInfo = &m_language;

    CNlp nlp;
    ASSERT_TRUE(nlp.Load(&alias)) << nlp.GetLastError();
    // InitEx gets the alias's own global key. The second check looks for the parent's key followed
    // by a space, which would appear only if Anna's key had been passed instead.
    EXPECT_TRUE(JournalHas(std::string(" ") + Key("SpeechFonts\\Annie").c_str() + " log -> 0"));
    EXPECT_FALSE(JournalHas("SpeechFonts\\Anna "));
}

// What makes Load fail, and the code it leaves.
struct LoadFailure {
    const char* name;
    const char* variant;       // module library
    const char* languageKey;   // "" : the key is not in the document
    const char* modulePath;    // default value of the key; "" : none
    const char* script;
    // Missing pieces give E_ZELTTS_NLPERROR. A code the module returns is passed through
    // unchanged, whether it is negative or positive.
    int code;
    int closes;                // TTSNLP_close calls the failure makes
};

TEST_F(NlpLoad, EachMissingPieceOrFailingCallRefusesTheModule)
{
    // The first four cases fail before the module instance is opened, and a failing open leaves
    // nothing to close, so those cases make no close. The last three fail after open succeeded and
    // must close exactly once.
    const LoadFailure cases[] = {
        {"no language key", ZELFAKE_NLP, "", ZELFAKE_NLP, "", E_ZELTTS_NLPERROR, 0},
        {"no module path", ZELFAKE_NLP, "Fake", "", "", E_ZELTTS_NLPERROR, 0},
        {"module not loadable", ZELFAKE_NLP, "Fake", "/nonexistent/nlp.so", "", E_ZELTTS_NLPERROR, 0},
        {"required entry point missing", ZELFAKE_NLP_NOVERSION, "Fake", ZELFAKE_NLP_NOVERSION, "", E_ZELTTS_NLPERROR, 0},
        {"open fails", ZELFAKE_NLP, "Fake", ZELFAKE_NLP, "fail TTSNLP_open -3", -3, 0},
        {"initEx fails", ZELFAKE_NLP, "Fake", ZELFAKE_NLP, "fail TTSNLP_initEx -4", -4, 1},
        {"init fails", ZELFAKE_NLP_NOINITEX, "Fake", ZELFAKE_NLP_NOINITEX, "fail TTSNLP_init -6", -6, 1},
        {"token not made", ZELFAKE_NLP, "Fake", ZELFAKE_NLP, "fail TTSNLP_createTextToken 5", 5, 1},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory and document, so a key left out in one case cannot be
        // found in another.
        zeltest::TempDir dir;
        zeltest::ConfigFixture config(dir);
        if (*c.languageKey)
            config.AddLanguage(c.languageKey, "", c.modulePath);
        config.AddVoice("Anna", {"Fake", "Unit", {}, ""});
        config.Write();
        CNlpInfo language("Fake");
        // The language info is named even when the case leaves its key out of the document. Load
        // then finds nothing under that name.
        language.SetName(CZelString((config.RootKey() + "Languages\\Fake").c_str()));
        CSpeechFontInfo voice("Anna");
        voice.m_keyGlobal.SetName(CZelString((config.RootKey() + "SpeechFonts\\Anna").c_str()));
        voice.m_lpNlpInfo = &language;

        // This control belongs to the case's own library. Reset clears its journal and counts
        // before the script is loaded; an empty script means no scripted failure.
        zelfake::NlpControl control(c.variant);
        control.reset();
        ASSERT_EQ(control.script(c.script), 0);
        {
            // The binding is destroyed at the end of this scope, before the journal is read, so
            // any close its destructor makes is counted.
            CNlp nlp;
            EXPECT_FALSE(nlp.Load(&voice));
            EXPECT_EQ(nlp.GetLastError(), c.code);
            EXPECT_FALSE(nlp.IsValid());
            // Without a module the binding still answers, and calls nothing.
            std::unique_ptr<CText> chunk = MakeChunk("Ab.");
            EXPECT_NE(nlp.InsertText(chunk.get()), 0);
            CSentence* sentence = nullptr;
            EXPECT_EQ(nlp.Process(&sentence), 3);
            EXPECT_EQ(sentence, nullptr);
            nlp.SetSpeed(150);
            EXPECT_EQ(nlp.GetSpeed(), 150u);
        }
        std::string journal = control.journal();
        // This repeats JournalCount's search on the case's own control, not on the fixture's.
        size_t closes = 0;
        for (size_t at = journal.find("TTSNLP_close"); at != std::string::npos;
             at = journal.find("TTSNLP_close", at + 1))
            ++closes;
        EXPECT_EQ(closes, static_cast<size_t>(c.closes)) << journal;
        // A handle the module poisoned on failure is never used.
        EXPECT_EQ(journal.find(" bad "), std::string::npos) << journal;
        EXPECT_EQ(control.live("handle"), 0);
        EXPECT_EQ(control.live("token"), 0);
    }
}

TEST_F(NlpLoad, TheOptionBlockAlwaysCarriesItsSize)
{
    Configure();
    std::unique_ptr<CNlp> nlp = LoadNlp();
    ASSERT_TRUE(nlp);

    structTTSNlpOptionEx options{};
    options.dwSize = 7;  // a caller's stale size never reaches the module
    options.dwPitch = 120;
    options.dwSpeed = 150;
    options.dwPauseComma = 3;
    EXPECT_EQ(nlp->SetOption(options), 0);
    // The size is rewritten to 48. Pitch is sent as value, min and max (120,0,0), and dwPauseComma
    // appears third among the five pauses.
    EXPECT_TRUE(JournalHas("TTSNLP_setOptionEx h1 size=48 pitch=120,0,0 speed=150 pause=0,0,3,0,0 reserved=0,0"));

    // Each setter resends the whole block, so the pitch and speed from SetOption survive: the
    // block becomes 120,80,300 with speed 150.
    nlp->SetPitchMin(80);
    nlp->SetPitchMax(300);
    EXPECT_TRUE(JournalHas("size=48 pitch=120,80,300 speed=150 pause=0,0,3,0,0"));
    EXPECT_EQ(nlp->GetPitch(), 120u);
    EXPECT_EQ(nlp->GetPitchMin(), 80u);
    EXPECT_EQ(nlp->GetPitchMax(), 300u);

    structTTSNlpOptionEx back{};
    // GetOption fills dwSize as well, whatever the caller's block held.
    EXPECT_EQ(nlp->GetOption(back), 0);
    EXPECT_EQ(back.dwSize, sizeof(structTTSNlpOptionEx));
    EXPECT_EQ(back.dwPitchMax, 300u);
    EXPECT_EQ(nlp->GetSpeed(), 150u);
}

TEST_F(NlpLoad, OptionsSetBeforeLoadAreKeptWithoutCallingTheModule)
{
    Configure();
    // Before Load, setters only store their values. Load sends none of them; the first setter
    // after loading sends the whole block, including the earlier pitch of 140.
    CNlp nlp;
    nlp.SetPitch(140);
    nlp.SetSpeed(80);
    EXPECT_EQ(nlp.GetPitch(), 140u);
    EXPECT_EQ(nlp.GetSpeed(), 80u);
    ASSERT_TRUE(nlp.Load(&m_voice));
    EXPECT_FALSE(JournalHas("TTSNLP_setOptionEx"));
    nlp.SetSpeed(90);
    EXPECT_TRUE(JournalHas("size=48 pitch=140,0,0 speed=90"));
}

} // namespace
