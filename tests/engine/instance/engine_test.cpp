// The engine instance's life: Init with its main voice, defaults, codec,
// secondary voice and preprocessors; the voice list; destruction.

#include <gtest/gtest.h>

#include "instance/engine.h"
#include "engine/support/engine_probe.h"
#include "engine/support/speech_font_fixture.h"
#include "voice/speech_font.h"
#include "text/text_vce.h"

namespace {

using zeltest::SpeechFontFixture;

class Engine : public SpeechFontFixture {
protected:
    // Every instance built here shares the fixture's voice catalogue and writes to the fixture's
    // log, so Logged and Journal can see its lines; the first constructor argument is always null.
    std::unique_ptr<CEngine> NewEngine()
    {
        std::unique_ptr<CEngine> engine(new CEngine(nullptr, &Catalogue()));
        engine->SetLog(m_log.get());
        return engine;
    }

    // Walks the probe's voice list from its head, with GetNext advancing p until it comes back
    // null, so tests can check the order of the voices and not only which voices are there.
    static std::vector<std::string> VoiceNames(const CEngine& engine)
    {
        std::vector<std::string> names;
        for (list_item* p = CEngineProbe::m_voices(engine).GetHeadPosition(); p;)
            names.push_back(static_cast<CSpeechFont*>(CEngineProbe::m_voices(engine).GetNext(p))->GetInfo()->m_strFontName.c_str());
        return names;
    }
};

TEST_F(Engine, InitLoadsTheMainVoiceAndSetsTheDefaults)
{
    // The VOLUMERATIO of 80 should reach the codec as its volume, which is checked against
    // GetVolume below.
    AddVoice("Anna", "Fake", {{"VOLUMERATIO", "80"}});
    auto engine = NewEngine();
    // The flag value 0x10 is stored unchanged in m_dwOpenFlags and is logged in decimal, as "16
    // flag".
    ASSERT_EQ(engine->Init("ANNA", 0x10), 0);
    EXPECT_TRUE(engine->IsInit());
    EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
    EXPECT_EQ(VoiceNames(*engine), std::vector<std::string>{"Anna"});
    EXPECT_STREQ(engine->GetMainVoiceName(), "Anna");
    // The stored request keeps the caller's casing, "ANNA", while the main voice reports the
    // font's own name, "Anna"; so the lookup by name ignores case.
    EXPECT_STREQ(CEngineProbe::m_strVoiceName(*engine), "ANNA");
    EXPECT_EQ(CEngineProbe::m_dwOpenFlags(*engine), 0x10u);
    EXPECT_TRUE(Logged("Info", "Begin Init of ANNA with 16 flag"));

    EXPECT_EQ(CEngineProbe::m_dwCodecType(*engine), CodecType::CoderPCM);
    ASSERT_NE(CEngineProbe::m_lpCodec(*engine), nullptr);
    EXPECT_EQ(CEngineProbe::m_lpCodec(*engine)->GetType(), CodecType::CoderPCM);
    EXPECT_EQ(CEngineProbe::m_lpCodec(*engine)->GetVolume(), 80u);
    // These are the defaults before any request: no device chosen, message mask 0x4F, no callback,
    // no worker threads, no destination, and a last message id of 1.
    EXPECT_EQ(CEngineProbe::m_dwDevice(*engine), 0xFFFFFFFFu);
    EXPECT_EQ(CEngineProbe::m_dwMsgMask(*engine).load(), 0x4Fu);
    EXPECT_EQ(CEngineProbe::m_dwSpeed(*engine).load(), 0u);
    EXPECT_EQ(CEngineProbe::m_lpCallback(*engine).load(), nullptr);
    EXPECT_EQ(CEngineProbe::m_dwCallbackType(*engine).load(), 0u);
    EXPECT_EQ(CEngineProbe::m_dwCbInstance(*engine).load(), 0u);
    EXPECT_EQ(CEngineProbe::m_lpThreadEngine(*engine), nullptr);
    EXPECT_EQ(CEngineProbe::m_lpThreadEvent(*engine), nullptr);
    EXPECT_EQ(CEngineProbe::m_lpDest(*engine), nullptr);
    EXPECT_EQ(CEngineProbe::m_dwDestKind(*engine), DEST_NONE);
    EXPECT_TRUE(CEngineProbe::m_bOutputOn(*engine));
    EXPECT_FALSE(CEngineProbe::m_bResetting(*engine).load());
    EXPECT_EQ(CEngineProbe::m_dwLastMsg(*engine), 1u);
    // A voice without a Textpro entry gets exactly one preprocessor, a CTextVce.
    ASSERT_EQ(CEngineProbe::m_prepros(*engine).GetCount(), 1);
    EXPECT_NE(dynamic_cast<CTextVce*>(static_cast<CTextPrepro*>(CEngineProbe::m_prepros(*engine).GetHead())), nullptr);
}

TEST_F(Engine, InitFailures)
{
    // The "Missing" module cannot load, so this voice fails with -22 while the catalogue still
    // finds its info.
    AddVoice("Broken", "Missing");
    const struct {
        const char* voice;
        const char* log;
    } cases[] = {
        {nullptr, "Init:No Name..."},
        {"Nobody", "Init:SpeechfontInfo not found"},
        {"Broken", "Init:Loading Voice -22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        auto engine = NewEngine();
        // Each of the three cases is refused with E_ZELTTS_INVALIDARG and leaves the instance as
        // it was: ENGINE_NEW, no voices, and no synth instance left alive.
        EXPECT_EQ(engine->Init(c.voice, 0), E_ZELTTS_INVALIDARG);
        EXPECT_TRUE(Logged("Error", c.log)) << Journal();
        EXPECT_FALSE(engine->IsInit());
        EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_NEW));
        EXPECT_EQ(engine->GetNumVoices(), 0);
        EXPECT_EQ(engine->GetMainVoice(), nullptr);
        EXPECT_EQ(engine->GetMainVoiceName(), nullptr);
        // LoadDefSettings needs a main voice, so it answers E_ZELTTS_NOVOICE here.
        EXPECT_EQ(engine->LoadDefSettings(), E_ZELTTS_NOVOICE);
        EXPECT_EQ(m_synth.live(), 0);
    }
}

// A secondary voice is loaded after the main one only if the catalogue knows it and it loads. An
// unknown name is skipped without an error line. A broken one logs its load error, yet Init still
// succeeds. A voice naming itself is not loaded twice. The lowercase "bert" still finds Bert.
TEST_F(Engine, SecondaryVoice)
{
    AddVoice("WithBert", "Fake", {{"Secondary", "bert"}});
    AddVoice("WithNobody", "Fake", {{"Secondary", "Nobody"}});
    AddVoice("WithBroken", "Fake", {{"Secondary", "Broken"}});
    AddVoice("WithItself", "Fake", {{"Secondary", "WithItself"}});
    AddVoice("Bert");
    AddVoice("Broken", "Missing");
    const struct {
        const char* voice;
        std::vector<std::string> voices;
        bool logged;
    } cases[] = {
        {"WithBert", {"WithBert", "Bert"}, false},
        {"WithNobody", {"WithNobody"}, false},
        {"WithBroken", {"WithBroken"}, true},
        {"WithItself", {"WithItself"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voice);
        // The journal is emptied before each case so that the logged check sees only that case's
        // lines.
        m_dir.Write("log.journal", "");
        auto engine = NewEngine();
        EXPECT_EQ(engine->Init(c.voice, 0), 0);
        EXPECT_EQ(VoiceNames(*engine), c.voices);
        EXPECT_EQ(Journal().find("Init:Loading Voice") != std::string::npos, c.logged) << Journal();
        // Destroying the engine must free every synth instance it loaded, the secondary voice
        // included.
        engine.reset();
        EXPECT_EQ(m_synth.live(), 0);
    }
}

TEST_F(Engine, PreprocessorsVceFirstThenTheVoicesTextpro)
{
    // The voice's Textpro follows CTextVce in the list; an unknown Textpro name, as with
    // "Klingon", adds nothing and does not fail Init.
    AddVoice("Arabic", "Fake", {{"Textpro", "AlrArEn"}});
    AddVoice("Unknown", "Fake", {{"Textpro", "Klingon"}});
    auto engine = NewEngine();
    ASSERT_EQ(engine->Init("Arabic", 0), 0);
    ASSERT_EQ(CEngineProbe::m_prepros(*engine).GetCount(), 2);
    EXPECT_NE(dynamic_cast<CTextVce*>(static_cast<CTextPrepro*>(CEngineProbe::m_prepros(*engine).GetHead())), nullptr);
    EXPECT_STREQ(static_cast<CTextPrepro*>(CEngineProbe::m_prepros(*engine).GetTail())->GetName(), "AlrArEn");

    auto other = NewEngine();
    ASSERT_EQ(other->Init("Unknown", 0), 0);
    ASSERT_EQ(CEngineProbe::m_prepros(*other).GetCount(), 1);
    EXPECT_NE(dynamic_cast<CTextVce*>(static_cast<CTextPrepro*>(CEngineProbe::m_prepros(*other).GetHead())), nullptr);
}

TEST_F(Engine, OpenFlagsReachEveryVoiceTheInstanceLoads)
{
    for (const char* file : {"anna.dic", "bert.dic", "carl.dic"})
        m_dir.Write(file, "mama\tm a m a\n");
    AddVoice("Anna", "Fake", {{"Secondary", "Bert"}, {"DefDict", m_dir.File("anna.dic")}});
    AddVoice("Bert", "Fake", {{"DefDict", m_dir.File("bert.dic")}});
    AddVoice("Carl", "Fake", {{"DefDict", m_dir.File("carl.dic")}});
    auto engine = NewEngine();
    // With ZELTTS_OPEN_DEFDICT, each voice loads its own DefDict: the main voice, its secondary,
    // and Carl, loaded later through GetSpeechFont.
    ASSERT_EQ(engine->Init("Anna", ZELTTS_OPEN_DEFDICT), 0);
    ASSERT_NE(engine->GetSpeechFont(Info("Carl")), nullptr);
    // Each voice's module instance loads its own list.
    std::string journal = m_nlp.journal();
    const char* const loads[] = {"h1 anna.dic", "h2 bert.dic", "h3 carl.dic"};
    for (const char* load : loads) {
        std::string line = std::string("TTSDICT_load ") + load;
        // "TTSDICT_load " is 13 characters, so this finds the space after the handle token. For
        // "h1" that space is at index 15, and the directory plus "/" is inserted at 16, giving
        // "TTSDICT_load h1 <dir>/anna.dic".
        line.replace(line.find(' ', 13) + 1, 0, m_dir.Path() + "/");
        EXPECT_NE(journal.find(line + " d"), std::string::npos) << line << "\n" << journal;
    }
}

// A voice is loaded on its first lookup and then cached. A voice that fails to load falls back to
// the main voice and is not cached, so each lookup tries it again. A null info also gives the main
// voice.
TEST_F(Engine, GetSpeechFontLoadsOnFirstUseAndFallsBackToTheMainVoice)
{
    AddVoice("Anna");
    AddVoice("Carl");
    AddVoice("Broken", "Missing");
    auto engine = NewEngine();
    ASSERT_EQ(engine->Init("Anna", 0), 0);
    CSpeechFont* main = engine->GetMainVoice();
    EXPECT_EQ(engine->GetSpeechFont(Info("Anna")), main);

    CSpeechFont* carl = engine->GetSpeechFont(Info("Carl"));
    ASSERT_NE(carl, nullptr);
    EXPECT_NE(carl, main);
    EXPECT_EQ(carl->GetInfo(), Info("Carl"));
    EXPECT_EQ(engine->GetSpeechFont(Info("Carl")), carl);
    // Two synth instances are alive, one for Anna and one for Carl; Broken never adds one.
    EXPECT_EQ(m_synth.live(), 2);

    // A voice that does not load is tried again the next time.
    EXPECT_EQ(engine->GetSpeechFont(Info("Broken")), main);
    EXPECT_EQ(engine->GetSpeechFont(Info("Broken")), main);
    EXPECT_EQ(Count(Journal(), "Init:Loading Voice -22"), 2u);
    EXPECT_EQ(engine->GetSpeechFont(nullptr), main);
    EXPECT_EQ(VoiceNames(*engine), (std::vector<std::string>{"Anna", "Carl"}));
}

// SetMainVoice swaps the given voice with the head of the list and does not rotate it: Anna, Bert,
// Carl becomes Carl, Bert, Anna. Calling it for the voice already at the head changes nothing. So
// does a voice owned by another instance, or null.
TEST_F(Engine, SetMainVoiceSwapsWithTheHead)
{
    AddVoice("Anna", "Fake", {{"Secondary", "Bert"}});
    AddVoice("Bert");
    AddVoice("Carl");
    auto engine = NewEngine();
    ASSERT_EQ(engine->Init("Anna", 0), 0);
    CSpeechFont* carl = engine->GetSpeechFont(Info("Carl"));
    ASSERT_EQ(VoiceNames(*engine), (std::vector<std::string>{"Anna", "Bert", "Carl"}));

    engine->SetMainVoice(carl);
    EXPECT_EQ(VoiceNames(*engine), (std::vector<std::string>{"Carl", "Bert", "Anna"}));
    EXPECT_STREQ(engine->GetMainVoiceName(), "Carl");
    engine->SetMainVoice(carl);
    EXPECT_EQ(VoiceNames(*engine), (std::vector<std::string>{"Carl", "Bert", "Anna"}));

    auto other = NewEngine();
    ASSERT_EQ(other->Init("Bert", 0), 0);
    engine->SetMainVoice(other->GetMainVoice());
    engine->SetMainVoice(nullptr);
    EXPECT_EQ(VoiceNames(*engine), (std::vector<std::string>{"Carl", "Bert", "Anna"}));
}

// Destruction frees both voices' synth instances and module handles. The journal shows ~CEngine
// first, then the speech fonts being deleted, then the output destination being deleted.
TEST_F(Engine, DestructionReleasesEveryVoice)
{
    AddVoice("Anna", "Fake", {{"Secondary", "Bert"}, {"Textpro", "AlrArEn"}});
    AddVoice("Bert");
    auto engine = NewEngine();
    ASSERT_EQ(engine->Init("Anna", 0), 0);
    EXPECT_EQ(m_synth.live(), 2);
    EXPECT_EQ(m_nlp.live("handle"), 2);
    engine.reset();
    EXPECT_EQ(m_synth.live(), 0);
    EXPECT_EQ(m_nlp.live("handle"), 0);
    std::string journal = Journal();
    size_t start = journal.find("|~CEngine");
    size_t voices = journal.find("|end deleting speechfont");
    size_t dest = journal.find("|end deleting DestOut");
    ASSERT_NE(start, std::string::npos);
    EXPECT_LT(start, voices);
    EXPECT_LT(voices, dest);
    EXPECT_NE(dest, std::string::npos);

    // An instance that never initialised goes as quietly.
    CEngine never(nullptr, &Catalogue());
}

// The set log receives the constructor's "|CEngine" line. An instance without SetLog still has a
// log and can Init, and SetLog(nullptr) leaves it with a non-null log.
TEST_F(Engine, LogTaggedAndWorksWithoutOne)
{
    AddVoice("Anna");
    auto engine = NewEngine();
    EXPECT_EQ(engine->GetLog(), m_log.get());
    EXPECT_NE(Journal().find("|CEngine\n"), std::string::npos);

    CEngine quiet(nullptr, &Catalogue());
    EXPECT_NE(quiet.GetLog(), nullptr);
    EXPECT_EQ(quiet.Init("Anna", 0), 0);
    quiet.SetLog(nullptr);
    EXPECT_NE(quiet.GetLog(), nullptr);
}

} // namespace
