// Settings, equalizer presets and callback registration through the
// exported functions of a private library copy, on voices of the stand-in
// modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/opened_instance.h"
#include "support/sample_bytes.h"

namespace {

using zeltest::OpenedInstance;

// The all-ones 32-bit value. The table uses it as a setting that some selectors take and read back
// unchanged (volume, both silences, output device) and as one that others refuse (volume ratio,
// spell pause). Next to it, kNone - 1 probes the value just below.
constexpr unsigned long kNone = 0xFFFFFFFFul;
// Stands for the handle in the table of values after ZelTTS_Open.
constexpr unsigned long kHandle = 0xCAFEul;

// One accepted setting. The value read back can differ from the one set: in the table, equalizer 7
// reads 1 and vocal tract 20 reads 33.
struct Accepted {
    unsigned long set;
    unsigned long read;  // what ZelTTS_GetSettings gives afterwards
};

// One row per selector. configured is what the Anna voice of the constructor gives and bare what
// the Bare voice gives. The accepted pairs are applied in order on one handle, so each refused
// value is checked against whatever the last accepted pair left.
struct SettingCase {
    ZelTtsParam param;
    unsigned long configured;  // after ZelTTS_Open of a voice giving its values
    unsigned long bare;        // after ZelTTS_Open of a voice giving none
    std::vector<Accepted> accepted;
    std::vector<unsigned long> refused;
};

// Built once on first use and never changed, so ConfiguredDefaultsKeepToTheSettersRanges can keep
// pointers to its rows across the whole test.
const std::vector<SettingCase>& Settings()
{
    // Each row reads as in the pitch row. Anna configures 120 and Bare reads 110. The ends 30 and
    // 500 are taken, and 0, 29 and 501, just outside or zero, are refused. The sampling rate takes
    // nothing, not even the values it reads back.
    static const std::vector<SettingCase> cases = {
        {ZELTTS_PARAM_SAMPLINGRATE, 22050, 16000, {}, {0, 16000, 22050}},
        {ZELTTS_PARAM_PITCH, 120, 110, {{30, 30}, {500, 500}}, {0, 29, 501}},
        {ZELTTS_PARAM_SPEED, 90, 100, {{30, 30}, {300, 300}}, {0, 29, 301}},
        {ZELTTS_PARAM_CODEC, 1, 1, {{0, 0}, {6, 6}, {7, 7}, {10, 10}, {1, 1}}, {2, 3, 5, 11}},
        {ZELTTS_PARAM_VOLUME, 100, 100, {{0, 0}, {250, 250}, {kNone, kNone}}, {}},
        {ZELTTS_PARAM_PITCHMAX, 300, 0, {{0, 0}, {1000, 1000}}, {}},
        {ZELTTS_PARAM_PITCHMIN, 60, 0, {{45, 45}, {0, 0}}, {}},
        {ZELTTS_PARAM_VOLUMERATIO, 80, 100, {{0, 0}, {150, 150}}, {151, kNone}},
        {ZELTTS_PARAM_CBINSTANCE, kHandle, kHandle, {{0, 0}, {12345, 12345}}, {}},
        {ZELTTS_PARAM_LEADINGSILENCE, 20, 50, {{1, 1}, {10000, 10000}, {kNone, kNone}}, {0, 10001, kNone - 1}},
        {ZELTTS_PARAM_TRAILINGSILENCE, 30, kNone, {{1, 1}, {10000, 10000}, {kNone, kNone}}, {0, 10001}},
        // Numbers of devices are the sound devices test's.
        {ZELTTS_PARAM_WAVEOUTDEVICE, kNone, kNone, {{kNone, kNone}}, {4242, kNone - 1}},
        {ZELTTS_PARAM_MSGMASK, 0x4F, 0x4F, {{0, 0}, {0x800000FFul, 0x800000FFul}}, {}},
        {ZELTTS_PARAM_READINGMODE, ZELTTS_READ_WORD, ZELTTS_READ_TEXT,
         {{ZELTTS_READ_LETTER, ZELTTS_READ_LETTER}, {ZELTTS_READ_TEXT, ZELTTS_READ_TEXT}},
         {0, ZELTTS_READ_TEXT + 1, ZELTTS_READ_TEXT | ZELTTS_READ_WORD}},
        {ZELTTS_PARAM_PAUSEPUNCT, 2, 3, {{0, 0}, {5, 5}}, {6}},
        {ZELTTS_PARAM_PAUSESEMICOLON, 4, 0, {{5, 5}}, {6}},
        {ZELTTS_PARAM_PAUSECOMMA, 1, 0, {{5, 5}}, {6}},
        {ZELTTS_PARAM_PAUSEBRACKET, 0, 0, {{5, 5}}, {6}},
        {ZELTTS_PARAM_PAUSESPELL, 5, 0, {{0, 0}}, {6, kNone}},
        {ZELTTS_PARAM_EQUALIZER, 1, 0, {{0, 0}, {7, 1}, {0, 0}, {1, 1}}, {}},
        {ZELTTS_PARAM_FILTERVALUE1, 105, 100, {{0, 0}, {200, 200}}, {201}},
        {ZELTTS_PARAM_FILTERVALUE2, 106, 100, {{0, 0}, {200, 200}}, {201}},
        {ZELTTS_PARAM_FILTERVALUE3, 107, 100, {{0, 0}, {200, 200}}, {201}},
        {ZELTTS_PARAM_FILTERVALUE4, 108, 100, {{0, 0}, {200, 200}}, {201}},
        // The low 15 bits reach the transform, which holds its ratio to 33..300.
        {ZELTTS_PARAM_VOCALTRACT, 120, 100, {{100 | 0x8000, 100}, {20, 33}, {0x7FFF, 300}, {150, 150}}, {}},
    };
    return cases;
}

// The constructor runs before any test body, so the presets and voices are in the configuration by
// the time a test calls Start. Tests that add their own voices add them before Start too.
class ZelTtsSettings : public OpenedInstance {
protected:
    ZelTtsSettings()
    {
        // A preset's gains read back as filter values of 100 plus the gain. With Loud the four
        // filters read 110, 120, 130 and 140, and Soft's -20 is a filter value of 80.
        m_config.SetValue("Modules\\ZelTTS\\Equalizer", "Loud", "10;20;30;40");
        m_config.SetValue("Modules\\ZelTTS\\Equalizer", "Soft", "-10; -20; -30; -40");
        // Gives every value of the table's configured column. In "1;5;6;7;8" the leading 1 reads
        // back as the equalizer switched on and the four gains as filter values 105 to 108.
        AddVoice("Anna", {{"Freq", "22050"},
                          {"Pitch", "120"},
                          {"Speed", "90"},
                          {"PitchMax", "300"},
                          {"PitchMin", "60"},
                          {"VOLUMERATIO", "80"},
                          {"LeadingSilence", "20"},
                          {"TrailingSilence", "30"},
                          {"ReadingMode", std::to_string(ZELTTS_READ_WORD)},
                          {"PAUSEPUNCT", "2"},
                          {"PAUSESEMICOLON", "4"},
                          {"PAUSECOMMA", "1"},
                          {"PAUSESPELL", "5"},
                          {"Equalizer", "1;5;6;7;8"},
                          {"VocalTract", "120"}});
        // No values of its own, so it reads the defaults of the table's bare column.
        AddVoice("Bare");
        // Opened only by UnitSelectionVoicesTakeASpeedButNoPitch, where both voices refuse every
        // pitch selector. QxNoSpeed differs by its last two arguments and refuses a speed.
        AddVoice("Qx", {}, {{"SYNTH", "1"}, {"SAMPLING_RATE", "16"}});
        AddVoice("QxNoSpeed", {}, {{"SYNTH", "1"}, {"SAMPLING_RATE", "16"}}, "Fake", "NoSpeed");
        // Names a preset instead of giving gains; VoiceEqualizerNamesAPreset expects it switched
        // on as Loud.
        AddVoice("Loud", {{"Equalizer", "1;Loud"}});
    }

    // The value starts at a pattern the call must overwrite, so a getter that answers 0 without
    // writing still fails the comparison. A failing call is recorded, and the value is returned
    // all the same.
    unsigned long Get(CEngineContainer* handle, ZelTtsParam param)
    {
        unsigned long value = 0xDEADul;
        EXPECT_EQ(Tts().ZelTTS_GetSettings(handle, param, &value), 0) << "selector " << param;
        return value;
    }

    // Filling the buffer with 'x' leaves no terminator of the test's own, so the returned string
    // is only what ZelTTS_GetFilterPreset wrote.
    std::string Preset(CEngineContainer* handle)
    {
        char preset[64];
        memset(preset, 'x', sizeof preset);
        EXPECT_EQ(Tts().ZelTTS_GetFilterPreset(handle, preset), 0);
        return preset;
    }

    // Format tag and bits per sample of a WAV file written by the instance.
    std::string WavFormat(const std::string& name)
    {
        // The fmt chunk starts with the 16-bit format tag and channel count, then rate and byte
        // rate. Its 32-bit word at offset 12 holds the block alignment in the low half and the
        // bits per sample in the high half.
        const std::string bytes = m_dir.Read(m_dir.File(name));
        for (const zeltest::WaveChunk& chunk : zeltest::WaveChunks(bytes)) {
            // The size and bounds checks keep both 32-bit reads inside the file; a chunk that
            // fails them is passed over.
            if (chunk.id == "fmt " && chunk.size >= 16 && chunk.offset + 16 <= bytes.size())
                return "tag " + std::to_string(zeltest::Le32(bytes, chunk.offset) & 0xFFFFu) + " bits " +
                       std::to_string(zeltest::Le32(bytes, chunk.offset + 12) >> 16);
        }
        return "no format chunk";
    }

    // The selector number steps from FILTERVALUE1 to FILTERVALUE4, so the loop relies on the four
    // being consecutive.
    std::vector<unsigned long> Gains(CEngineContainer* handle)
    {
        std::vector<unsigned long> gains;
        for (ZelTtsParam p = ZELTTS_PARAM_FILTERVALUE1; p <= ZELTTS_PARAM_FILTERVALUE4; ++p)
            gains.push_back(Get(handle, p));
        return gains;
    }
};

TEST_F(ZelTtsSettings, ValuesAfterOpenComeFromTheVoiceOrTheDefaults)
{
    Start();
    CEngineContainer* anna = Open("Anna");
    CEngineContainer* bare = Open("Bare");
    ASSERT_TRUE(anna && bare);
    for (const SettingCase& c : Settings()) {
        SCOPED_TRACE("selector " + std::to_string(c.param));
        // Rows marked kHandle expect the handle's own pointer value, since the callback instance
        // reads as the handle right after open.
        auto expected = [&](unsigned long v, CEngineContainer* h) {
            return v == kHandle ? static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)) : v;
        };
        EXPECT_EQ(Get(anna, c.param), expected(c.configured, anna));
        EXPECT_EQ(Get(bare, c.param), expected(c.bare, bare));
    }
}

// Accepted values at both ends of each range must read back as the table says. Each refused value
// must answer E_ZELTTS_INVALIDARG and leave the previous value in place.
TEST_F(ZelTtsSettings, EverySelectorTakesItsRangeAndRefusesTheRest)
{
    // Device numbers are checked against the test's own sound devices.
    zeltest::UseNullSoundCard(m_dir);
    Start();
    CEngineContainer* handle = Open("Anna");
    ASSERT_NE(handle, nullptr);
    for (const SettingCase& c : Settings()) {
        SCOPED_TRACE("selector " + std::to_string(c.param));
        for (const Accepted& a : c.accepted) {
            EXPECT_EQ(Tts().ZelTTS_SetSettings(handle, c.param, a.set), 0) << a.set;
            EXPECT_EQ(Get(handle, c.param), a.read) << a.set;
        }
        for (unsigned long value : c.refused) {
            unsigned long before = Get(handle, c.param);
            EXPECT_EQ(Tts().ZelTTS_SetSettings(handle, c.param, value), E_ZELTTS_INVALIDARG) << value;
            EXPECT_EQ(Get(handle, c.param), before) << value;
        }
    }
}

// The configuration value a voice reads as the default of a selector.
const char* ConfigurationName(ZelTtsParam param)
{
    // Selectors with no entry here answer nullptr, and ConfiguredDefaultsKeepToTheSettersRanges
    // passes over them.
    switch (param) {
    case ZELTTS_PARAM_PITCH: return "Pitch";
    case ZELTTS_PARAM_SPEED: return "Speed";
    case ZELTTS_PARAM_PITCHMAX: return "PitchMax";
    case ZELTTS_PARAM_PITCHMIN: return "PitchMin";
    case ZELTTS_PARAM_VOLUMERATIO: return "VOLUMERATIO";
    case ZELTTS_PARAM_LEADINGSILENCE: return "LeadingSilence";
    case ZELTTS_PARAM_TRAILINGSILENCE: return "TrailingSilence";
    case ZELTTS_PARAM_READINGMODE: return "ReadingMode";
    case ZELTTS_PARAM_PAUSEPUNCT: return "PAUSEPUNCT";
    case ZELTTS_PARAM_PAUSESEMICOLON: return "PAUSESEMICOLON";
    case ZELTTS_PARAM_PAUSECOMMA: return "PAUSECOMMA";
    case ZELTTS_PARAM_PAUSEBRACKET: return "PAUSEBRACKET";
    case ZELTTS_PARAM_PAUSESPELL: return "PAUSESPELL";
    case ZELTTS_PARAM_VOCALTRACT: return "VocalTract";
    default: return nullptr;  // none, or not a number (the equalizer's own)
    }
}

// Each bad text gets a voice of its own whose only value is that text, and after open the selector
// must hold the bare default. A configured pitch of "29", refused by the setter, reads 110 as on
// Bare.
TEST_F(ZelTtsSettings, ConfiguredDefaultsKeepToTheSettersRanges)
{
    // Not numbers, or numbers no setter takes whatever its range.
    const std::vector<std::string> never = {"nan", "inf", "-inf", "1e309", "1e2", "2.5", "-5", "-0x10",
                                            "18446744073709551616", "99999999999", "4294967296", "", " ",
                                            "garbage", "120abc", "0x64"};
    // setting points into the static table of Settings(), which outlives every use here.
    struct Configured {
        std::string voice;
        const SettingCase* setting;
        std::string text;
        unsigned long expected;  // after ZelTTS_Open
    };
    std::vector<Configured> cases;
    for (const SettingCase& c : Settings()) {
        const char* name = ConfigurationName(c.param);
        if (!name)
            continue;
        std::vector<std::string> texts = never;
        for (unsigned long refused : c.refused)
            texts.push_back(std::to_string(refused));
        for (const std::string& text : texts) {
            // The voice is named after the count before the push, so V0, V1 and so on are all
            // distinct.
            cases.push_back({"V" + std::to_string(cases.size()), &c, text, c.bare});
            AddVoice(cases.back().voice, {{name, text}});
        }
    }
    // What the setters take, at the ends of their ranges, is taken.
    std::vector<Configured> taken;
    for (const SettingCase& c : Settings()) {
        const char* name = ConfigurationName(c.param);
        for (const Accepted& a : c.accepted) {
            // The vocal-tract setter keeps the low 15 bits of any value;
            // the configuration refuses a value beyond them.
            if (!name || (c.param == ZELTTS_PARAM_VOCALTRACT && a.set > 0x7FFF))
                continue;
            taken.push_back({"T" + std::to_string(taken.size()), &c, std::to_string(a.set), a.read});
            // Blanks on both sides must not stop an accepted value, though " " alone is among the
            // texts never taken. A configured VocalTract of " 20 " reads 33.
            AddVoice(taken.back().voice, {{name, " " + taken.back().text + " "}});
        }
    }
    // Started only after all the voices above are in the configuration.
    Start();
    // The handle is closed here and the last entry of m_handles is dropped. A failed open gives a
    // value no row of the table expects, so it shows as a mismatch.
    auto valueAfterOpen = [&](const Configured& c) {
        CEngineContainer* handle = Open(c.voice.c_str());
        const unsigned long value = handle ? Get(handle, c.setting->param) : 0xDEADul;
        EXPECT_EQ(Tts().ZelTTS_Close(handle), 0);
        m_handles.pop_back();
        return value;
    };
    // The texts that must fail are checked first, then the accepted values.
    cases.insert(cases.end(), taken.begin(), taken.end());
    for (const Configured& c : cases) {
        // Every case came from a selector with a configuration name, so the name here is never
        // null.
        SCOPED_TRACE(std::string(ConfigurationName(c.setting->param)) + "=\"" + c.text + "\"");
        EXPECT_EQ(valueAfterOpen(c), c.expected);
    }
}

// None of these numbers is a selector. Both set and get refuse them, and get leaves its out value
// untouched. A null out pointer is refused as well.
TEST_F(ZelTtsSettings, SelectorsThatNameNothingAreRefused)
{
    Start();
    CEngineContainer* handle = Open("Anna");
    ASSERT_NE(handle, nullptr);
    for (ZelTtsParam param : {0u, 6u, 7u, 8u, 14u, 30u, 31u, 0xFFFFFFFFu}) {
        unsigned long value = 0xDEADul;
        EXPECT_EQ(Tts().ZelTTS_SetSettings(handle, param, 100), E_ZELTTS_INVALIDARG) << param;
        EXPECT_EQ(Tts().ZelTTS_GetSettings(handle, param, &value), E_ZELTTS_INVALIDARG) << param;
        EXPECT_EQ(value, 0xDEADul) << param;
    }
    EXPECT_EQ(Tts().ZelTTS_GetSettings(handle, ZELTTS_PARAM_PITCH, nullptr), E_ZELTTS_INVALIDARG);
}

// Each m_nlp.reset() clears the journal, so each search sees only the module calls of the steps
// after it.
TEST_F(ZelTtsSettings, PitchOptionsReachTheLanguageModule)
{
    Start();
    CEngineContainer* handle = Open("Anna");
    ASSERT_NE(handle, nullptr);
    m_nlp.reset();
    // A new pitch drops the pitch range the module had.
    ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_PITCH, 150), 0);
    // Speed 90 and pauses 2,4,1,0,5 come from Anna's configuration (punctuation, semicolon, comma,
    // bracket, spell). Setting pitch 150 sends a range of 0,0.
    EXPECT_NE(m_nlp.journal().find("pitch=150,0,0 speed=90 pause=2,4,1,0,5 reserved=0,0"), std::string::npos)
        << m_nlp.journal();
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_PITCHMAX), 0u);
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_PITCHMIN), 0u);

    m_nlp.reset();
    ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_PITCHMIN, 70), 0);
    ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_SPEED, 250), 0);
    ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_PAUSEBRACKET, 3), 0);
    // After pitch minimum 70, speed 250 and bracket pause 3, an entry carries all three with the
    // earlier values kept. The search finds it anywhere in the journal.
    EXPECT_NE(m_nlp.journal().find("pitch=150,70,0 speed=250 pause=2,4,1,3,5"), std::string::npos)
        << m_nlp.journal();
    // Refused values reach nothing.
    m_nlp.reset();
    EXPECT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_SPEED, 301), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_PAUSECOMMA, 6), E_ZELTTS_INVALIDARG);
    // A refused value sends no options to the language module at all.
    EXPECT_EQ(m_nlp.journal().find("TTSNLP_setOptionEx"), std::string::npos) << m_nlp.journal();
}

// Each pitch selector on Qx is refused and keeps its earlier value, while a speed is taken.
TEST_F(ZelTtsSettings, UnitSelectionVoicesTakeASpeedButNoPitch)
{
    Start();
    CEngineContainer* qx = Open("Qx");
    CEngineContainer* slow = Open("QxNoSpeed");
    ASSERT_TRUE(qx && slow);
    for (ZelTtsParam param : {ZELTTS_PARAM_PITCH, ZELTTS_PARAM_PITCHMAX, ZELTTS_PARAM_PITCHMIN}) {
        unsigned long before = Get(qx, param);
        EXPECT_EQ(Tts().ZelTTS_SetSettings(qx, param, 100), E_ZELTTS_INVALIDARG) << param;
        EXPECT_EQ(Get(qx, param), before) << param;
    }
    EXPECT_EQ(Tts().ZelTTS_SetSettings(qx, ZELTTS_PARAM_SPEED, 150), 0);
    EXPECT_EQ(Get(qx, ZELTTS_PARAM_SPEED), 150u);
    // A plug-in without a speed control refuses it, the value stays stored.
    EXPECT_EQ(Tts().ZelTTS_SetSettings(slow, ZELTTS_PARAM_SPEED, 150), E_ZELTTS_INVALIDARG);
    // The refused speed still reads back as stored.
    EXPECT_EQ(Get(slow, ZELTTS_PARAM_SPEED), 150u);
}

// Starts from the empty preset name of Bare. Names match whatever their case: "loud" reports
// "Loud".
TEST_F(ZelTtsSettings, FilterPresetsByNameByGainsAndNone)
{
    Start();
    CEngineContainer* handle = Open("Bare");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Preset(handle), "");

    EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "loud"), 0);
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), 1u);
    EXPECT_EQ(Gains(handle), (std::vector<unsigned long>{110, 120, 130, 140}));
    EXPECT_EQ(Preset(handle), "Loud");

    // Off keeps the gains; the same name switches it on again.
    EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "NONE"), 0);
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), 0u);
    EXPECT_EQ(Preset(handle), "");
    EXPECT_EQ(Gains(handle), (std::vector<unsigned long>{110, 120, 130, 140}));
    EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "loud"), 0);
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), 1u);
    EXPECT_EQ(Preset(handle), "Loud");

    // A preset is found by its gains, whoever set them.
    EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "-10;-20;-30;-40"), 0);
    EXPECT_EQ(Preset(handle), "Soft");
    ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_FILTERVALUE2, 155), 0);
    // With no preset holding these gains, the name is the gains as text, each filter value less
    // 100: 155 gives 55.
    EXPECT_EQ(Preset(handle), "-10;55;-30;-40");
    ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_FILTERVALUE2, 80), 0);
    EXPECT_EQ(Preset(handle), "Soft");

    // An unknown preset is only logged; the equalizer is then off.
    EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "Nope"), 0);
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), 0u);
    EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "1;2;3;400"), 0);
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), 0u);

    // Each of the empty name, null and "none" switches off an equalizer that was just switched on.
    for (const char* off : {"", static_cast<const char*>(nullptr), "none"}) {
        ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_EQUALIZER, 1), 0);
        EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, off), 0);
        EXPECT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), 0u) << (off ? off : "null");
    }
    EXPECT_EQ(Tts().ZelTTS_GetFilterPreset(handle, nullptr), E_ZELTTS_INVALIDARG);
}

// Preset names against the room ZelTTS_GetFilterPreset fills: the longest
// name that fits is taken and handed back whole; longer configured names
// are unknown, by name and when their gains are set, and nothing is
// written past the room.
TEST_F(ZelTtsSettings, PresetNamesFitTheDocumentedRoom)
{
    struct Case {
        size_t length;
        const char* gains;
        bool known;
    };
    // Only the name one character shorter than ZELTTS_MAX_PRESET_NAME is known. Names of the full
    // room and longer are unknown.
    const Case cases[] = {
        {ZELTTS_MAX_PRESET_NAME - 1, "1;2;3;4", true},
        {ZELTTS_MAX_PRESET_NAME, "5;6;7;8", false},
        {ZELTTS_MAX_PRESET_NAME + 1, "9;10;11;12", false},
        {300, "13;14;15;16", false},
    };
    // All four presets go into the configuration before Start, so the instance sees them on open.
    for (const Case& c : cases)
        m_config.SetValue("Modules\\ZelTTS\\Equalizer", std::string(c.length, 'P').c_str(), c.gains);
    Start();
    CEngineContainer* handle = Open("Bare");
    ASSERT_NE(handle, nullptr);

    // Extra bytes past the room, all 'x', that must still be 'x' after the call.
    constexpr size_t kGuard = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE("a name of " + std::to_string(c.length) + " characters");
        const std::string name(c.length, 'P');
        // Switching off first means the known check below depends only on the name lookup.
        ASSERT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "none"), 0);
        EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, name.c_str()), 0);
        EXPECT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), c.known ? 1u : 0u);

        // The preset's gains set by value are reported by its name only
        // when that name fits.
        EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, c.gains), 0);
        ASSERT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), 1u);
        std::vector<char> room(ZELTTS_MAX_PRESET_NAME + kGuard, 'x');
        EXPECT_EQ(Tts().ZelTTS_GetFilterPreset(handle, room.data()), 0);
        // The read stops at the room, so the result is the full name when it fits and the gains
        // text otherwise.
        EXPECT_EQ(std::string(room.data(), strnlen(room.data(), ZELTTS_MAX_PRESET_NAME)), c.known ? name : c.gains);
        EXPECT_EQ(static_cast<size_t>(std::count(room.begin() + ZELTTS_MAX_PRESET_NAME, room.end(), 'x')), kGuard)
            << "written past the room";
    }
}

// The preset named by the voice's equalizer value is on right after open.
TEST_F(ZelTtsSettings, VoiceEqualizerNamesAPreset)
{
    Start();
    CEngineContainer* handle = Open("Loud");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_EQUALIZER), 1u);
    EXPECT_EQ(Preset(handle), "Loud");
}

// Only its address is registered; it is never expected to run.
long Callback(void*, unsigned long, void*, unsigned long)
{
    return 0;
}

// Rows run in order on one handle, so a refused row must leave the previous registration as it
// was. The third row, a null function, still reads the function of the second. Type 3 is refused,
// and the reserved type takes any non-null pointer.
TEST_F(ZelTtsSettings, CallbackRegistration)
{
    Start();
    CEngineContainer* handle = Open("Bare");
    ASSERT_NE(handle, nullptr);
    void* function = reinterpret_cast<void*>(&Callback);
    int cookie = 0;
    struct {
        void* callback;
        unsigned long type;
        int rc;
        void* storedCallback;  // what GetCallback gives afterwards
        unsigned long storedType;
    } cases[] = {
        {nullptr, ZELTTS_CB_NONE, 0, nullptr, ZELTTS_CB_NONE},
        {function, ZELTTS_CB_FUNCTION, 0, function, ZELTTS_CB_FUNCTION},
        {nullptr, ZELTTS_CB_FUNCTION, E_ZELTTS_INVALIDARG, function, ZELTTS_CB_FUNCTION},
        {function, 3, E_ZELTTS_INVALIDARG, function, ZELTTS_CB_FUNCTION},
        {&cookie, ZELTTS_CB_RESERVED, 0, &cookie, ZELTTS_CB_RESERVED},
        {nullptr, ZELTTS_CB_RESERVED, E_ZELTTS_INVALIDARG, &cookie, ZELTTS_CB_RESERVED},
        // Type 0 clears, whatever pointer comes with it.
        {function, ZELTTS_CB_NONE, 0, nullptr, ZELTTS_CB_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.callback ? " with a callback" : " with null"));
        EXPECT_EQ(Tts().ZelTTS_SetCallback(handle, c.callback, c.type), c.rc);
        // Both are preset to values the call must overwrite.
        void* callback = reinterpret_cast<void*>(1);
        unsigned long type = 99;
        EXPECT_EQ(Tts().ZelTTS_GetCallback(handle, &callback, &type), 0);
        EXPECT_EQ(callback, c.storedCallback);
        EXPECT_EQ(type, c.storedType);
    }
    void* callback = nullptr;
    unsigned long type = 0;
    // Either out pointer being null is refused.
    EXPECT_EQ(Tts().ZelTTS_GetCallback(handle, &callback, nullptr), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(Tts().ZelTTS_GetCallback(handle, nullptr, &type), E_ZELTTS_INVALIDARG);
}

// An A-law file has format tag 6 and 8-bit samples. After speaking through the card the codec
// reads PCM16, and the next file is written with that codec: tag 1, 16 bits.
TEST_F(ZelTtsSettings, TheSoundCardTakesSixteenBitPcm)
{
    zeltest::UseNullSoundCard(m_dir);
    Start();
    CEngineContainer* handle = Open("Bare");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ALAW), 0);
    ASSERT_EQ(Tts().ZelTTS_Write(handle, "ab", m_dir.File("alaw.wav").c_str(), ZELTTS_FMT_WAV), 0);
    EXPECT_EQ(WavFormat("alaw.wav"), "tag 6 bits 8");
    ASSERT_EQ(Tts().ZelTTS_Speak(handle, "ab", 0), 0);
    EXPECT_EQ(Get(handle, ZELTTS_PARAM_CODEC), ZELTTS_CODEC_PCM16);
    ASSERT_EQ(Tts().ZelTTS_Write(handle, "ab", m_dir.File("pcm.wav").c_str(), ZELTTS_FMT_WAV), 0);
    EXPECT_EQ(WavFormat("pcm.wav"), "tag 1 bits 16");
}

// Changes settings from the instance's callback, on its event thread.
struct SettingsFromCallback {
    // api and handle come from the aggregate initialisation in the test. calls counts the word
    // messages handled.
    const zeltest::ZelTtsApi* api;
    CEngineContainer* handle;
    std::atomic<int> calls{0};

    // instance is the value set as the callback instance. Messages other than words are ignored.
    // Volume cycles through 40 to 89 and pitch through 100 to 149.
    static long Callback(void* instance, unsigned long id, void*, unsigned long)
    {
        SettingsFromCallback* self = static_cast<SettingsFromCallback*>(instance);
        if (id != ZELTTSMSG_WORD)
            return 0;
        unsigned long value = 0;
        EXPECT_EQ(self->api->ZelTTS_SetSettings(self->handle, ZELTTS_PARAM_VOLUME, 40 + self->calls % 50), 0);
        EXPECT_EQ(self->api->ZelTTS_SetSettings(self->handle, ZELTTS_PARAM_PITCH, 100 + self->calls % 50), 0);
        EXPECT_EQ(self->api->ZelTTS_GetSettings(self->handle, ZELTTS_PARAM_WAVEOUTDEVICE, &value), 0);
        ++self->calls;
        return 0;
    }
};

// Settings from the application's thread and from the callback while the
// engine thread speaks with the same voice and codec.
TEST_F(ZelTtsSettings, SettingsWhileSpeaking)
{
    zeltest::UseNullSoundCard(m_dir);
    Start();
    CEngineContainer* handle = Open("Anna");
    ASSERT_NE(handle, nullptr);
    // Lives until the end of the test, after the speaker thread has joined.
    SettingsFromCallback context{&Tts(), handle};
    ASSERT_EQ(Tts().ZelTTS_SetCallback(handle, reinterpret_cast<void*>(&SettingsFromCallback::Callback),
                                       ZELTTS_CB_FUNCTION),
              0);
    // The struct's address is given as the callback instance, so Callback's first argument is this
    // context.
    ASSERT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<uintptr_t>(&context)), 0);
    const struct {
        ZelTtsParam param;
        unsigned long value;
    } changes[] = {
        {ZELTTS_PARAM_SPEED, 150},         {ZELTTS_PARAM_VOLUMERATIO, 90},   {ZELTTS_PARAM_EQUALIZER, 1},
        {ZELTTS_PARAM_FILTERVALUE3, 150},  {ZELTTS_PARAM_VOCALTRACT, 110},   {ZELTTS_PARAM_PAUSECOMMA, 2},
        {ZELTTS_PARAM_MSGMASK, 0x4F},      {ZELTTS_PARAM_READINGMODE, ZELTTS_READ_TEXT},
        {ZELTTS_PARAM_TRAILINGSILENCE, 5}, {ZELTTS_PARAM_LEADINGSILENCE, 5}, {ZELTTS_PARAM_WAVEOUTDEVICE, kNone},
        {ZELTTS_PARAM_SPEED, 100},         {ZELTTS_PARAM_VOLUMERATIO, 100},  {ZELTTS_PARAM_VOCALTRACT, 100},
    };
    std::atomic<bool> done(false);
    // Three synchronous Speak calls, each returning only when its text is done; done then ends the
    // main loop.
    std::thread speaker([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Tts().ZelTTS_Speak(handle, "one two three. four five six. seven eight nine", 0), 0);
        done = true;
    });
    // At least one full round runs even if the speaker finishes first.
    for (int round = 0; round == 0 || !done.load(); ++round) {
        for (const auto& c : changes) {
            EXPECT_EQ(Tts().ZelTTS_SetSettings(handle, c.param, c.value), 0) << c.param;
            unsigned long value = 0;
            EXPECT_EQ(Tts().ZelTTS_GetSettings(handle, c.param, &value), 0) << c.param;
        }
        // A codec replaced under the read step.
        EXPECT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
        EXPECT_EQ(Tts().ZelTTS_SetSettings(handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_PCM16), 0);
        EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "Loud"), 0);
        EXPECT_EQ(Tts().ZelTTS_SetFilterPreset(handle, "none"), 0);
    }
    speaker.join();
    // At least one word message reached the callback during the three texts.
    EXPECT_GT(context.calls.load(), 0);
    // The callback is cleared while context is still alive.
    EXPECT_EQ(Tts().ZelTTS_SetCallback(handle, nullptr, ZELTTS_CB_NONE), 0);
}

} // namespace
