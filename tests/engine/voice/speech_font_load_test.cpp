// Loading a voice: binding the plug-in, its handle, the language and
// dictionary bindings, and the voice's default settings.

#include <gtest/gtest.h>

#include <mutex>

#include "engine/support/speech_font_fixture.h"
#include "voice/nlp_abstract.h"
#include "catalogue/speech_font_info.h"
#include "dsp/vocal_tract.h"

namespace {

using zeltest::SpeechFontFixture;

// Adds nothing to the fixture; every test here works through its helpers and through m_synth and
// m_nlp, which script, journal and count the handles of the plug-in and of the language module.
class SpeechFontLoad : public SpeechFontFixture {};

// Each row makes loading fail at a different step: the plug-in, its handle, its init, the language
// module, or the dictionary interface. Load must return false, keep that step's code, log the
// reason, and leave no handle open.
TEST_F(SpeechFontLoad, FailuresKeepTheirCodeAndLogTheirReason)
{
    struct Case {
        const char* voice;
        const char* synth;
        const char* nlp;
        const char* synthScript;  // for the stand-in plug-in
        const char* nlpScript;    // for the stand-in language module
        // For a scripted failure this is the value the script makes the call return; "fail
        // TTSSYN_init -8" gives -8. The NoHandle row expects 0: Load still fails and logs, but
        // keeps no error code.
        int code;
        const char* kind;
        const char* log;
    };
    const Case cases[] = {
        {"NoPath", "NoPath", "Fake", "", "", E_ZELTTS_NOVOICE, "Error", "Problem while loading Synth Dll : "},
        {"Missing", "Missing", "Fake", "", "", E_ZELTTS_NOVOICE, "Error", "Problem while loading Synth Dll : /nonexistent/synth.so"},
        {"NoLastError", "NoLastError", "Fake", "", "", E_ZELTTS_NOTIMPLEMENTED, "Error", "Some Synth Functions not exported 1 0 1 1 1 1 1"},
        {"NotPlugin", "NotPlugin", "Fake", "", "", E_ZELTTS_NOTIMPLEMENTED, "Error", "Some Synth Functions not exported 0 0 0 0 0 0 0"},
        {"NoHandle", "Fake", "Fake", "fail TTSSYN_createEx 0", "", 0, "Error", "TTSSYN_create"},
        {"InitFails", "Fake", "Fake", "fail TTSSYN_init -8", "", -8, "Error", "TTSSYN_init -8"},
        {"NlpOpenFails", "Fake", "Fake", "", "fail TTSNLP_open -5", -5, "Error", "Init:Loading NLP -5"},
        {"NlpInitFails", "Fake", "Fake", "", "fail TTSNLP_initEx 7", 7, "Error", "InitNlp 7"},
        {"NlpMissing", "Fake", "NlpMissing", "", "", E_ZELTTS_NLPERROR, "Error", "Init:Loading NLP -12"},
        {"NoDict", "Fake", "NoSetPassword", "", "", E_ZELTTS_DICTERROR, "Error", "Init:Loading Dict interface"},
    };
    // Every voice is added before Catalogue builds the records, so each Info(c.voice) in the loop
    // below finds its own record.
    for (const Case& c : cases)
        AddVoice(c.voice, c.synth, {}, DefaultIni(), c.nlp);
    Catalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        // Rows with empty scripts fail through the plug-in or module they name, not through a
        // scripted call.
        ASSERT_EQ(m_synth.script(c.synthScript), 0);
        ASSERT_EQ(m_nlp.script(c.nlpScript), 0);
        // A fresh voice for each row, so no handle or error code carries over from the row before.
        std::unique_ptr<CSpeechFont> voice = NewVoice();
        EXPECT_FALSE(voice->Load(Info(c.voice), 0));
        EXPECT_EQ(voice->GetLastError(), c.code);
        EXPECT_TRUE(Logged(c.kind, c.log)) << Journal();
        // Whatever was made is released with the voice.
        voice.reset();
        // Counts must be back to zero even when loading stopped part way, with the plug-in open
        // and the module not.
        EXPECT_EQ(m_synth.live(), 0);
        EXPECT_EQ(m_nlp.live("handle"), 0);
        // Clears scripts, journals and counters, so the next row starts from nothing.
        m_synth.reset();
        m_nlp.reset();
    }
}

TEST_F(SpeechFontLoad, VoiceKeyThatDoesNotOpen)
{
    // A record naming a key of a document that does not exist.
    CSpeechFontInfo info("Ghost");
    // The bracketed part names the document and the rest the key within it; the document is
    // absent, so opening the key fails.
    info.m_keyGlobal.SetName(CZelString("[/nonexistent/ZelTts.conf]SpeechFonts\\Ghost"));
    std::unique_ptr<CSpeechFont> voice = NewVoice();
    EXPECT_FALSE(voice->Load(&info, 0));
    // The code stays 0 although Load fails, and the voice still keeps the record it was given.
    EXPECT_EQ(voice->GetLastError(), 0);
    EXPECT_EQ(voice->GetInfo(), &info);
    EXPECT_NE(Journal().find("Problem for opening key"), std::string::npos);
    EXPECT_FALSE(voice->IsLoaded());
}

TEST_F(SpeechFontLoad, CreateExWhenExportedElseCreate)
{
    AddVoice("Ex", "Fake");
    AddVoice("Plain", "NoCreateEx");
    auto ex = LoadVoice("Ex");
    ASSERT_TRUE(ex);
    // The plug-in's handle shows as y1 in its journal; init gets that handle, the voice's key and
    // the rate 16000.
    EXPECT_NE(m_synth.journal().find("TTSSYN_createEx 0 (null) log -> y1\n"), std::string::npos);
    EXPECT_NE(m_synth.journal().find("TTSSYN_init y1 " + VoiceKey("Ex") + " rate=16000 -> 0"), std::string::npos)
        << m_synth.journal();

    // This plug-in has a control of its own, apart from m_synth; reset clears its journal and
    // counters before the load.
    zelfake::SynthControl plain(ZELFAKE_SYNTH_NOCREATEEX);
    plain.reset();
    auto voice = LoadVoice("Plain");
    ASSERT_TRUE(voice);
    EXPECT_NE(plain.journal().find("TTSSYN_create 0 (null) -> y1\n"), std::string::npos) << plain.journal();
    // One handle is open while the voice lives, and it is closed with TTSSYN_close when the voice
    // is destroyed.
    EXPECT_EQ(plain.live(), 1);
    voice.reset();
    EXPECT_EQ(plain.live(), 0);
    EXPECT_NE(plain.journal().find("TTSSYN_close y1 -> 0"), std::string::npos);
}

TEST_F(SpeechFontLoad, AliasInitialisesThePluginWithTheVoiceAtTheEndAndTheModuleWithItself)
{
    // Annie is an alias of Anna, Ann an alias of Annie.
    const struct {
        const char* loaded;
        const char* pluginKey;  // the voice whose key the plug-in gets
    } cases[] = {
        {"Annie", "Anna"},
        {"Ann", "Anna"},
    };
    // Annie names its parent in brackets and Ann without them; both forms resolve, since both rows
    // reach Anna.
    AddVoice("Anna");
    m_config.AddAlias("Annie", "[Anna]");
    m_config.AddAlias("Ann", "Annie");
    // Both controls are reset for each row, so the journal searches see only this load.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded);
        m_synth.reset();
        m_nlp.reset();
        auto voice = LoadVoice(c.loaded);
        ASSERT_TRUE(voice);
        // Through one alias or two, the plug-in is initialised with the key of the voice at the
        // end of the chain.
        EXPECT_NE(m_synth.journal().find("TTSSYN_init y1 " + VoiceKey(c.pluginKey) + " "), std::string::npos)
            << m_synth.journal();
        // The language module is opened with the alias's own key.
        EXPECT_NE(m_nlp.journal().find(VoiceKey(c.loaded) + " log"), std::string::npos) << m_nlp.journal();
        // The loaded voice still reports the alias's own record and name, not its parent's.
        EXPECT_EQ(voice->GetInfo(), Info(c.loaded));
        EXPECT_STREQ(voice->GetVoiceInfo().szName, c.loaded);
    }
}

TEST_F(SpeechFontLoad, AliasesThatLeadToNoVoiceAreRefused)
{
    // The catalogue gives A and B keys; the records built by hand below borrow those keys by name.
    AddVoice("Anna");
    m_config.AddAlias("A", "Anna");
    m_config.AddAlias("B", "Anna", {{"NlpEngine", "Fake"}, {"SynthEngine", "Fake"}});
    Catalogue();
    // Records the catalogue would never make: a loop, and an alias whose
    // parent was never set.
    CSpeechFontInfo a("A"), b("B"), orphan("B");
    // Records that read through each other share a lock, as the
    // catalogue's do.
    std::recursive_mutex lock;
    for (CSpeechFontInfo* font : {&a, &b, &orphan}) {
        font->ShareLock(lock);
        // Each record takes the key of the catalogue record with the same name, so orphan, named
        // B, shares B's key.
        font->m_keyGlobal.SetName(Info(font->m_strFontName.c_str())->m_keyGlobal);
        font->m_strAlias = "Anna";
    }
    // a and b are each other's parent, a loop; orphan's parent is never set.
    a.m_lpParent = &b;
    b.m_lpParent = &a;
    for (CSpeechFontInfo* font : {&a, &orphan}) {
        SCOPED_TRACE(font->m_strFontName.c_str());
        EXPECT_EQ(font->GetVoice(), nullptr);
        // GetAliasDepth gives -1 when the walk finds no voice, whether it circles or stops at a
        // missing parent.
        EXPECT_EQ(font->GetAliasDepth(), -1);
        std::unique_ptr<CSpeechFont> voice = NewVoice();
        EXPECT_FALSE(voice->Load(font, 0));
        // The refusal comes before any plug-in handle is made, as the live count of 0 shows.
        EXPECT_EQ(voice->GetLastError(), E_ZELTTS_NOTOPENED);
        EXPECT_TRUE(Logged("Error", std::string("Load: alias ") + font->m_strFontName.c_str() +
                                        " leads to no voice within 16 aliases"))
            << Journal();
        EXPECT_EQ(m_synth.live(), 0);
    }
    // Lookups that go round the loop end too.
    EXPECT_TRUE(b.LoadInfo());
    EXPECT_TRUE(a.LoadInfo());
    CZelString value;
    EXPECT_FALSE(a.ReadData("Absent", value, KEYTYPE_GLOBAL));
    EXPECT_TRUE(a.ReadData("SynthEngine", value, KEYTYPE_GLOBAL));
}

TEST_F(SpeechFontLoad, DefaultsWhenTheConfigurationSaysNothing)
{
    // Only the synthesis type and the rate code come from the ini file; the rate code 22 gives
    // 22050 Hz.
    AddVoice("Anna", "Fake", {}, {{"SYNTH", "1"}, {"SAMPLING_RATE", "22"}});
    auto voice = LoadVoice("Anna");
    ASSERT_TRUE(voice);
    // The option block's size; the language module gets the same block, as size=48 in its journal
    // shows.
    EXPECT_EQ(voice->GetOptions().dwSize, 48u);
    EXPECT_EQ(voice->GetOptions().dwPitch, 110u);
    EXPECT_EQ(voice->GetOptions().dwPitchMax, 0u);
    EXPECT_EQ(voice->GetOptions().dwPitchMin, 0u);
    EXPECT_EQ(voice->GetOptions().dwSpeed, 100u);
    EXPECT_EQ(voice->GetSamplingRate(), 22050u);
    EXPECT_EQ(voice->GetLeadingSilence(), 50u);
    // With nothing configured, trailing silence keeps all bits set.
    EXPECT_EQ(voice->GetTrailingSilence(), 0xFFFFFFFFu);
    EXPECT_EQ(voice->GetOptions().dwPausePunct, 3u);
    EXPECT_EQ(voice->GetOptions().dwPauseSemicolon, 0u);
    EXPECT_EQ(voice->GetOptions().dwPauseComma, 0u);
    EXPECT_EQ(voice->GetOptions().dwPauseBracket, 0u);
    EXPECT_EQ(voice->GetOptions().dwPauseSpell, 0u);
    EXPECT_EQ(voice->GetReadingMode(), static_cast<uint32_t>(ZELTTS_READ_TEXT));
    EXPECT_EQ(voice->GetVolume(), 100u);
    EXPECT_EQ(voice->GetVolumeRatio(), 100u);
    EXPECT_FALSE(voice->IsVolumeSet());
    EXPECT_FALSE(voice->GetUseFilter());
    ASSERT_NE(voice->GetVocalTract(), nullptr);
    // The vocal tract starts at ratio 100 and at the voice's own rate.
    EXPECT_EQ(voice->GetVocalTract()->GetRatio(), 100);
    EXPECT_EQ(voice->GetVocalTract()->GetRate(), 22050);
    // No Speed is configured, so nothing waits for the first write.
    EXPECT_FALSE(voice->IsSpeedPending());
    // The language module got the block.
    EXPECT_NE(m_nlp.journal().find("TTSNLP_setOptionEx h1 size=48 pitch=110,0,0 speed=100 pause=3,0,0,0,0"),
              std::string::npos)
        << m_nlp.journal();
}

TEST_F(SpeechFontLoad, SamplingRateFromTheRecordsCode)
{
    // Each code names a fixed rate. Code 12 is not among them and gives 0, but the voice still
    // loads.
    const struct {
        const char* code;
        uint32_t rate;
    } cases[] = {{"6", 6000}, {"8", 8000}, {"11", 11025}, {"16", 16000}, {"22", 22050},
                 {"32", 32000}, {"44", 44100}, {"12", 0}};
    for (const auto& c : cases)
        AddVoice(std::string("Rate") + c.code, "Fake", {}, {{"SYNTH", "1"}, {"SAMPLING_RATE", c.code}});
    for (const auto& c : cases) {
        auto voice = LoadVoice(std::string("Rate") + c.code);
        ASSERT_TRUE(voice);
        EXPECT_EQ(voice->GetSamplingRate(), c.rate) << c.code;
    }
}

TEST_F(SpeechFontLoad, ValuesFromTheKeyThenTheIniFile)
{
    // PitchMin keeps spaces around its digits and PAUSECOMMA a plus sign; both still parse. Freq
    // overrides the rate code 16. The Equalizer's first field turns the filter on, and the next
    // four are gains 0 to 3.
    AddVoice("Anna", "Fake",
             {{"Pitch", "120"}, {"PitchMax", "200"}, {"PitchMin", " 80 "}, {"Freq", "11025"},
              {"LeadingSilence", "10"}, {"TrailingSilence", "20"}, {"PAUSECOMMA", "+4"},
              {"ReadingMode", "8388608"}, {"VOLUMERATIO", "80"}, {"Equalizer", "1;10;20;30;40"},
              {"VocalTract", "150"}},
             {{"SYNTH", "1"}, {"SAMPLING_RATE", "16"}, {"PAUSEPUNCT", "5"}, {"Pitch", "999"},
              {"PAUSESPELL", "2"}});
    auto voice = LoadVoice("Anna");
    ASSERT_TRUE(voice);
    // The ini file's Pitch=999 loses to the key's 120.
    EXPECT_EQ(voice->GetOptions().dwPitch, 120u);  // the key before the ini file
    EXPECT_EQ(voice->GetOptions().dwPitchMax, 200u);
    EXPECT_EQ(voice->GetOptions().dwPitchMin, 80u);
    // Freq takes the place of SAMPLING_RATE code 16.
    EXPECT_EQ(voice->GetSamplingRate(), 11025u);
    EXPECT_EQ(voice->GetLeadingSilence(), 10u);
    EXPECT_EQ(voice->GetTrailingSilence(), 20u);
    EXPECT_EQ(voice->GetOptions().dwPausePunct, 5u);
    EXPECT_EQ(voice->GetOptions().dwPauseComma, 4u);
    EXPECT_EQ(voice->GetOptions().dwPauseSpell, 2u);
    EXPECT_EQ(voice->GetReadingMode(), static_cast<uint32_t>(ZELTTS_READ_WORD));
    EXPECT_EQ(voice->GetVolumeRatio(), 80u);
    EXPECT_TRUE(voice->GetUseFilter());
    EXPECT_EQ(voice->GetFilterValue(0), 10);
    EXPECT_EQ(voice->GetFilterValue(3), 40);
    EXPECT_EQ(voice->GetVocalTract()->GetRatio(), 150);
    // The vocal tract follows the rate that Freq set.
    EXPECT_EQ(voice->GetVocalTract()->GetRate(), 11025);
}

TEST_F(SpeechFontLoad, ValuesOutsideTheirRangeAreLoggedAndTheDefaultsKept)
{
    // Each value is refused in its own way: 1e309 overflows, nan and inf are not numbers, and -1
    // is negative. 16000 is too much leading silence. ReadingMode is written in hex, where the
    // previous test took the same value in decimal.
    AddVoice("Anna", "Fake",
             {{"Speed", "1e309"}, {"LeadingSilence", "16000"}, {"Pitch", "nan"}, {"PAUSEPUNCT", "-1"},
              {"ReadingMode", "0x800000"}, {"VocalTract", "inf"}, {"TrailingSilence", ""}});
    auto voice = LoadVoice("Anna");
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->GetOptions().dwSpeed, 100u);
    EXPECT_FALSE(voice->IsSpeedPending());
    EXPECT_EQ(voice->GetLeadingSilence(), 50u);
    EXPECT_EQ(voice->GetTrailingSilence(), 0xFFFFFFFFu);
    EXPECT_EQ(voice->GetOptions().dwPitch, 110u);
    EXPECT_EQ(voice->GetOptions().dwPausePunct, 3u);
    EXPECT_EQ(voice->GetReadingMode(), static_cast<uint32_t>(ZELTTS_READ_TEXT));
    EXPECT_EQ(voice->GetVocalTract()->GetRatio(), 100);
    // Each refused value is logged with its text in quotes, and the default stays.
    for (const char* value : {"Speed=\"1e309\"", "LeadingSilence=\"16000\"", "Pitch=\"nan\"", "PAUSEPUNCT=\"-1\"",
                              "ReadingMode=\"0x800000\"", "VocalTract=\"inf\""})
        EXPECT_TRUE(Logged("Error", std::string("Init:Value ") + value + " of Anna out of range, default kept"))
            << value << "\n"
            << Journal();
    // An empty value is no value.
    EXPECT_EQ(Journal().find("TrailingSilence"), std::string::npos);
}

TEST_F(SpeechFontLoad, ConfiguredSpeedReachesAUnitSelectionPluginOnlyAtTheFirstWrite)
{
    // SYNTH decides where the speed goes. With 1 the plug-in gets it by setSpeedRatio at the first
    // write. With 0 it goes to the language module in the option block, as speed=150.
    AddVoice("Unit", "Fake", {{"Speed", "150"}}, {{"SYNTH", "1"}, {"SAMPLING_RATE", "16"}});
    AddVoice("Other", "Fake", {{"Speed", "150"}}, {{"SYNTH", "0"}, {"SAMPLING_RATE", "16"}});
    auto unit = LoadVoice("Unit");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->GetOptions().dwSpeed, 150u);
    EXPECT_TRUE(unit->IsSpeedPending());
    EXPECT_EQ(m_synth.journal().find("TTSSYN_setSpeedRatio"), std::string::npos);
    // Two phonemes of 40 and 80 ms; the same sentence is written to both voices.
    auto sentence = zeltest::MakeSentence({{"_", 40, {}}, {"a", 80, {}}});
    ASSERT_EQ(unit->Write(sentence.get()), 0);
    EXPECT_NE(m_synth.journal().find("TTSSYN_setSpeedRatio y1 150 -> 0"), std::string::npos);
    EXPECT_FALSE(unit->IsSpeedPending());
    unit.reset();

    // Reset so that journal searches see only Other's load and write.
    m_synth.reset();
    m_nlp.reset();
    auto other = LoadVoice("Other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetOptions().dwSpeed, 150u);
    EXPECT_FALSE(other->IsSpeedPending());
    ASSERT_EQ(other->Write(sentence.get()), 0);
    EXPECT_EQ(m_synth.journal().find("TTSSYN_setSpeedRatio"), std::string::npos);
    EXPECT_NE(m_nlp.journal().find("speed=150"), std::string::npos);
}

TEST_F(SpeechFontLoad, ARateFromATextEndsWithItsText)
{
    // The voices are a unit-selection voice with speed 150, a plain voice at the default 100, and
    // a plug-in that exports no setSpeedRatio.
    AddVoice("Unit", "Fake", {{"Speed", "150"}}, {{"SYNTH", "1"}, {"SAMPLING_RATE", "16"}});
    AddVoice("Plain", "Fake");
    AddVoice("NoSpeed", "NoSpeed");
    auto plainSentence = zeltest::MakeSentence({{"_", 40, {}}, {"a", 80, {}}});
    for (const char* name : {"Unit", "Plain", "NoSpeed"}) {
        SCOPED_TRACE(name);
        m_synth.reset();
        auto voice = LoadVoice(name);
        ASSERT_TRUE(voice);
        // The speed that must come back after a text: the configured 150 for Unit, otherwise 100.
        const std::string speed = std::string(name) == "Unit" ? "150" : "100";
        // The spd=90 tag on "a" sets a rate for the current text.
        auto rated = zeltest::MakeSentence({{"_", 40, {}}, {"a", 80, {"spd=90"}}, {"_", 40, {}}});
        ASSERT_EQ(voice->Write(rated.get()), 0);
        // Not within the text.
        ASSERT_EQ(voice->Write(plainSentence.get()), 0);
        // Counts the rate calls so far; a write with no BeginText before it has added none.
        const size_t sent = Count(m_synth.journal(), "TTSSYN_setSpeedRatio");
        // A new text adds exactly one more call, which restores the voice's own speed.
        voice->BeginText();
        ASSERT_EQ(voice->Write(plainSentence.get()), 0);
        const std::string journal = m_synth.journal();
        if (std::string(name) == "NoSpeed") {
            EXPECT_EQ(Count(journal, "TTSSYN_setSpeedRatio"), 0u);
            continue;
        }
        EXPECT_EQ(Count(journal, "TTSSYN_setSpeedRatio"), sent + 1) << journal;
        // The last rate call carries the restored speed, not the tag's 90.
        EXPECT_NE(journal.rfind("TTSSYN_setSpeedRatio y1 " + speed + " -> 0"), std::string::npos) << journal;
        // A text without rates leaves the plug-in alone.
        voice->BeginText();
        ASSERT_EQ(voice->Write(plainSentence.get()), 0);
        // Restoring happens once: a second text with no tags sends nothing.
        EXPECT_EQ(Count(m_synth.journal(), "TTSSYN_setSpeedRatio"), sent + 1);
    }
}

TEST_F(SpeechFontLoad, DefaultDictionariesOnlyWithTheOpenFlag)
{
    // Writes a dictionary file of one entry into the test directory.
    m_dir.Write("a.dic", "mama\tm a m a\n");
    AddVoice("Anna", "Fake", {{"DefDict", m_dir.File("a.dic")}});
    auto plain = LoadVoice("Anna");
    ASSERT_TRUE(plain);
    // Without ZELTTS_OPEN_DEFDICT, the DefDict value is never loaded.
    EXPECT_EQ(m_nlp.journal().find("TTSDICT_load"), std::string::npos);
    auto withDicts = LoadVoice("Anna", ZELTTS_OPEN_DEFDICT);
    ASSERT_TRUE(withDicts);
    // The path reaches TTSDICT_load just as it was configured.
    EXPECT_NE(m_nlp.journal().find("TTSDICT_load h2 " + m_dir.File("a.dic") + " d1 -> 0"), std::string::npos)
        << m_nlp.journal();
    ASSERT_NE(withDicts->GetDict(), nullptr);
    ASSERT_NE(withDicts->GetNlp(), nullptr);
}

TEST_F(SpeechFontLoad, DestructorClosesTheHandleAndTheModule)
{
    AddVoice("Anna");
    auto voice = LoadVoice("Anna");
    ASSERT_TRUE(voice);
    EXPECT_EQ(m_synth.live(), 1);
    // While the voice lives, one plug-in handle and one module handle are open.
    EXPECT_EQ(m_nlp.live("handle"), 1);
    voice.reset();
    EXPECT_EQ(m_synth.live(), 0);
    EXPECT_EQ(m_nlp.live("handle"), 0);
    // No token of the module is left open either.
    EXPECT_EQ(m_nlp.live("token"), 0);
}

} // namespace
