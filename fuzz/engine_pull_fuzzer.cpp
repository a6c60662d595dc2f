// Feeds the whole engine in pull mode: a text is inserted into an instance
// of the demo voice (the unit-selection plug-in with the stand-in language
// module) and read back. The front of the input chooses the text's type
// and flags, the codec and the other settings; the rest is the text. The
// instance is reset and every setting given again for each input, so
// inputs do not see each other, and the samples read per input are
// bounded, so that no text can keep a run busy for long.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/config_fixture.h"
#include "engine/library_fixture.h"
#include "fuzz_support.h"

namespace {

const size_t kMaxText = 400;
// Four seconds of the voice's 16000 Hz.
const unsigned long kMaxSamples = 4 * 16000;
const int kMaxSteps = 4000;

const unsigned long kTypes[] = {ZELTTS_TXT_ANSI, ZELTTS_TXT_OEM, ZELTTS_TXT_BYTES, ZELTTS_TXT_UNICODE, 0x8};
const unsigned long kCodecs[] = {ZELTTS_CODEC_PCM8, ZELTTS_CODEC_PCM16, ZELTTS_CODEC_ALAW, ZELTTS_CODEC_MULAW,
                                 ZELTTS_CODEC_ADPCM};
const unsigned long kReadingModes[] = {0, ZELTTS_READ_TEXT, ZELTTS_READ_WORD, ZELTTS_READ_LETTER};

struct Instance {
    const zeltest::ZelTtsApi* tts = nullptr;
    CEngineContainer* handle = nullptr;
};

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "engine_pull: %s\n", what);
        std::abort();
    }
}

// The demo voice's configuration in the working directory, and a private
// copy of the library that takes it as its root, opened once for the
// whole run (never unloaded: the fuzzer keeps its coverage counters).
const Instance& Demo()
{
    static Instance instance = [] {
        const zeltest::TempDir& dir = zelfuzz::WorkDir();
        zeltest::ConfigFixture config(dir);
        config.AddLanguage("Demo", zeltest::ConfigFixture::LanguageIni("Demo", 9, 1, 1252), ZELFAKE_NLP);
        config.AddSynthesizer("Unit", ZEL_UNITSYNTH_PLUGIN);
        const std::string voice = ZEL_FUZZ_DEMO_VOICE;
        config.AddVoice("Demo", {"Demo", "Unit",
                                 {{"Base", voice + ".nuul"}, {"Coeff", voice + ".coef"},
                                  {"Database", voice + ".wav"}, {"Freq", "16000"}},
                                 zeltest::ConfigFixture::VoiceIni({{"Language", "Demo"}, {"Speaker", "Demo"},
                                                                   {"SYNTH", "1"}, {"SAMPLING_RATE", "16"},
                                                                   {"AGE", "30"}, {"GENDER", "1"}})});
        config.Write();
        auto* library = new zeltest::LibraryFixture(dir, config.RootKey());
        Instance made;
        made.tts = &library->Api();
        Check(made.tts->ZelTTS_Init() == 1, "the library does not start");
        made.handle = made.tts->ZelTTS_Create();
        Check(made.handle && made.tts->ZelTTS_Open(made.handle, "Demo", 0) == 0, "the demo voice does not open");
        return made;
    }();
    return instance;
}

// Every setting, from the input; the setters refuse what is out of range.
void Configure(const Instance& demo, zelfuzz::Input& in)
{
    const zeltest::ZelTtsApi& tts = *demo.tts;
    CEngineContainer* h = demo.handle;
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_CODEC, kCodecs[in.Pick(5)]);
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_SPEED, 30 + in.Pick(300));
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_PITCH, 30 + in.Pick(500));
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_VOLUME, in.Word());
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_VOLUMERATIO, in.Pick(160));
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_LEADINGSILENCE, 1 + in.Pick(400));
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_TRAILINGSILENCE, 1 + in.Pick(400));
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_READINGMODE, kReadingModes[1 + in.Pick(3)]);
    for (ZelTtsParam pause = ZELTTS_PARAM_PAUSEPUNCT; pause <= ZELTTS_PARAM_PAUSESPELL; ++pause)
        tts.ZelTTS_SetSettings(h, pause, in.Pick(7));
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_EQUALIZER, in.Byte() & 1);
    for (ZelTtsParam band = ZELTTS_PARAM_FILTERVALUE1; band <= ZELTTS_PARAM_FILTERVALUE4; ++band)
        tts.ZelTTS_SetSettings(h, band, in.Pick(210));
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_VOCALTRACT, in.Pick(400));
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_MSGMASK, in.Word());
}

void Insert(const Instance& demo, std::string text, unsigned long flags)
{
    // Terminated in the text's own width.
    text.append(2, '\0');
    demo.tts->ZelTTS_InsertText(demo.handle, text.data(), flags);
}

// Reads in whole buffers until the texts run out or the bound is reached.
void ReadBuffers(const Instance& demo, unsigned int count)
{
    std::vector<short> buffer(count);
    unsigned long total = 0;
    for (int step = 0; step < kMaxSteps && total < kMaxSamples; ++step) {
        unsigned long got = 0;
        int rc = demo.tts->ZelTTS_ReadBuffer(demo.handle, buffer.data(), count, &got);
        Check(got <= count, "more samples than asked for");
        total += got;
        if (rc != 0)
            return;
    }
}

// Reads step by step, asking about every phoneme the steps hand out.
void ReadSteps(const Instance& demo, unsigned int count)
{
    const zeltest::ZelTtsApi& tts = *demo.tts;
    std::vector<short> buffer(count);
    unsigned long total = 0;
    for (int step = 0; step < kMaxSteps && total < kMaxSamples; ++step) {
        unsigned long got = 0;
        tagTTSPhoneme* phoneme = nullptr;
        tagTTSSentence* sentence = nullptr;
        int rc = tts.PrivZelTTS_ReadEx(demo.handle, buffer.data(), count, &got, &phoneme, &sentence);
        Check(got <= count && got <= 4096, "more samples than a step makes");
        total += got;
        if (rc != 0)
            return;
        if (phoneme) {
            unsigned long value = 0;
            ZELTTSMOUTH mouth;
            tts.ZelTTS_PhoGetDuration(demo.handle, phoneme, &value);
            tts.ZelTTS_PhoGetViseme(demo.handle, phoneme, &value);
            tts.ZelTTS_PhoGetMouth(demo.handle, phoneme, &mouth);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    const Instance& demo = Demo();
    zelfuzz::Input in(data, size);
    uint8_t choice = in.Byte();
    unsigned long flags = kTypes[(choice & 7) % 5] | kReadingModes[(choice >> 3) & 3];
    if (choice & 0x20)
        flags |= ZELTTS_TXT_TAGS;
    demo.tts->ZelTTS_Reset(demo.handle);
    Configure(demo, in);
    unsigned int count = 1 + in.Pick(6000);
    bool steps = choice & 0x40;
    bool twoTexts = choice & 0x80;

    std::string text = in.Rest(kMaxText);
    if (twoTexts) {
        // A second text queued behind the first.
        size_t half = text.size() / 2 & ~static_cast<size_t>(1);
        Insert(demo, text.substr(0, half), flags);
        Insert(demo, text.substr(half), flags);
    } else {
        Insert(demo, text, flags);
    }
    if (steps)
        ReadSteps(demo, count);
    else
        ReadBuffers(demo, count);
    demo.tts->ZelTTS_Reset(demo.handle);
    return 0;
}
