// Feeds the whole engine in pull mode: a text is inserted into an instance
// of the demo voice (the unit-selection plug-in with the stand-in language
// module) and read back. The front of the input chooses the text's type
// and flags, the codec and the other settings; the rest is the text. The
// instance is reset and every setting given again for each input, so
// inputs do not see each other, and the samples read per input are
// bounded, so that no text can keep a run busy for long.
// Because of that bound, a text that would sound far too long is never
// read to its end: reading step by step, every phoneme handed out is
// checked instead to last what the voice's phonemes last at some speed an
// application or a speed tag may ask for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/support/config_fixture.h"
#include "engine/support/library_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fuzz_support.h"

namespace {

const size_t kMaxText = 400;
const unsigned long kRate = 8000;
// Four seconds of the voice; half a second when the speed or the vocal
// tract is not the voice's own, where every sample costs a pitch search
// many times over.
const unsigned long kMaxSamples = 4 * kRate;
const unsigned long kMaxSamplesStretched = kRate / 2;
const int kMaxSteps = 4000;
// How long a phoneme that is not a pause may last as the plug-in hands it
// out. The voice's phonemes last 70 to 120 ms (make_test_voice), at most
// 400 ms at the slowest speed (TTS_SPEED_MIN) and about 23 ms at the
// fastest; a rate from the text that escaped those speeds stretches a
// phoneme up to 180 times or cuts it to nothing.
const unsigned long kMaxPhonemeMs = 1000;
const unsigned long kMinPhonemeMs = 1;

const unsigned long kTypes[] = {ZELTTS_TXT_ANSI, ZELTTS_TXT_OEM, ZELTTS_TXT_BYTES, ZELTTS_TXT_UNICODE, 0x8};
const unsigned long kCodecs[] = {ZELTTS_CODEC_PCM8, ZELTTS_CODEC_PCM16, ZELTTS_CODEC_ALAW, ZELTTS_CODEC_MULAW,
                                 ZELTTS_CODEC_ADPCM};
const unsigned long kReadingModes[] = {0, ZELTTS_READ_TEXT, ZELTTS_READ_WORD, ZELTTS_READ_LETTER};

struct Instance {
    const zeltest::ZelTtsApi* tts = nullptr;
    CEngineContainer* handle = nullptr;
    zelfake::NlpControl* nlp = nullptr;
};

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
                                  {"Database", voice + ".wav"}, {"Freq", std::to_string(kRate)}},
                                 zeltest::ConfigFixture::VoiceIni({{"Language", "Demo"}, {"Speaker", "Demo"},
                                                                   {"SYNTH", "1"}, {"SAMPLING_RATE", "8"},
                                                                   {"AGE", "30"}, {"GENDER", "1"}})});
        config.Write();
        auto* library = new zeltest::LibraryFixture(dir, config.RootKey());
        Instance made;
        made.tts = &library->Api();
        made.nlp = new zelfake::NlpControl(ZELFAKE_NLP);
        zelfuzz::Check(made.tts->ZelTTS_Init() == 1, "the library does not start");
        made.handle = made.tts->ZelTTS_Create();
        zelfuzz::Check(made.handle && made.tts->ZelTTS_Open(made.handle, "Demo", 0) == 0, "the demo voice does not open");
        return made;
    }();
    return instance;
}

// A setting in percent: 100 (the voice's own) for three inputs in four,
// else low + a number below count.
unsigned long Percent(zelfuzz::Input& in, unsigned long low, uint32_t count)
{
    const uint32_t word = in.Word();
    return (word & 3) ? 100 : low + (word >> 2) % count;
}

// Every setting, from the input; the setters refuse what is out of range.
// Returns whether the speed or the vocal tract changes the voice's own.
bool Configure(const Instance& demo, zelfuzz::Input& in)
{
    const zeltest::ZelTtsApi& tts = *demo.tts;
    CEngineContainer* h = demo.handle;
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_CODEC, kCodecs[in.Pick(5)]);
    const unsigned long speed = Percent(in, 30, 300);
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_SPEED, speed);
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
    const unsigned long tract = Percent(in, 0, 400);
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_VOCALTRACT, tract);
    tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_MSGMASK, in.Word());
    return speed != 100 || tract != 100;
}

void Insert(const Instance& demo, std::string text, unsigned long flags)
{
    // Terminated in the text's own width.
    text.append(2, '\0');
    demo.tts->ZelTTS_InsertText(demo.handle, text.data(), flags);
}

// Reads in whole buffers until the texts run out or the bound is reached.
void ReadBuffers(const Instance& demo, unsigned int count, unsigned long maxSamples)
{
    std::vector<short> buffer(count);
    unsigned long total = 0;
    for (int step = 0; step < kMaxSteps && total < maxSamples; ++step) {
        unsigned long got = 0;
        int rc = demo.tts->ZelTTS_ReadBuffer(demo.handle, buffer.data(), count, &got);
        zelfuzz::Check(got <= count, "more samples than asked for");
        total += got;
        if (rc != 0)
            return;
    }
}

// Reads step by step, asking about every phoneme the steps hand out.
void ReadSteps(const Instance& demo, unsigned int count, unsigned long maxSamples)
{
    const zeltest::ZelTtsApi& tts = *demo.tts;
    std::vector<short> buffer(count);
    unsigned long total = 0;
    for (int step = 0; step < kMaxSteps && total < maxSamples; ++step) {
        unsigned long got = 0;
        tagTTSPhoneme* phoneme = nullptr;
        tagTTSSentence* sentence = nullptr;
        int rc = tts.PrivZelTTS_ReadEx(demo.handle, buffer.data(), count, &got, &phoneme, &sentence);
        zelfuzz::Check(got <= count && got <= 4096, "more samples than a step makes");
        total += got;
        if (rc != 0)
            return;
        if (phoneme) {
            if (!(phoneme->dwFlags & TTSNLP_PHO_EVENT_PAUSE))
                zelfuzz::Check(phoneme->dwDuration >= kMinPhonemeMs && phoneme->dwDuration <= kMaxPhonemeMs,
                               "a phoneme lasts longer or shorter than any speed makes it");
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
    // The language module's journal would grow with every input.
    demo.nlp->reset();
    const unsigned long maxSamples = Configure(demo, in) ? kMaxSamplesStretched : kMaxSamples;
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
        ReadSteps(demo, count, maxSamples);
    else
        ReadBuffers(demo, count, maxSamples);
    demo.tts->ZelTTS_Reset(demo.handle);
    return 0;
}
