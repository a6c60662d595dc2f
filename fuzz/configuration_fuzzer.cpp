// Feeds a whole configuration document through the library's interface:
// start the library, list the voices and read their information and
// values, open a few of them, speak a few words in pull mode, close, shut
// the library down. The document is the input; the files it may name lie
// in the working directory: the stand-in language module "./nlp.so", the
// plug-in "./unitsynth.so", the ini files "lang.ini" and "voice.ini"
// (encoded) and the seed voice "voice/seed.nuul", ".coef", ".wav", ".ogg",
// ".vco", ".vcm" (the seed corpus shows a usable document).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/support/config_fixture.h"
#include "engine/support/library_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fuzz_support.h"

namespace {

const size_t kMaxDocument = 16 * 1024;
const unsigned long kMaxVoices = 8;
const unsigned long kMaxOpened = 2;
const unsigned long kMaxSamples = 4 * 16000;

const char kDocument[] = "ZelTts.conf";

// The files a document may name, and a private copy of the library whose
// root is the document (never unloaded: the fuzzer keeps its coverage
// counters).
const zeltest::ZelTtsApi& Library()
{
    static const zeltest::ZelTtsApi* api = [] {
        const zeltest::TempDir& dir = zelfuzz::WorkDir();
        namespace fs = std::filesystem;
        fs::create_symlink(ZELFAKE_NLP, dir.File("nlp.so"));
        fs::create_symlink(ZEL_UNITSYNTH_PLUGIN, dir.File("unitsynth.so"));
        fs::create_directory(dir.File("voice"));
        for (const char* suffix : {".nuul", ".coef", ".wav", "-alaw.wav", "-ulaw.wav", ".ogg", ".vco", ".vcm"})
            fs::copy_file(std::string(ZEL_FUZZ_SEED_VOICE) + suffix, dir.File(std::string("voice/seed") + suffix));
        zeltest::ConfigFixture config(dir, kDocument);
        config.WriteIni("lang.ini", zeltest::ConfigFixture::LanguageIni("Demo", 9, 1, 1252));
        config.WriteIni("voice.ini", zeltest::ConfigFixture::VoiceIni({{"Language", "Demo"}, {"Speaker", "Seed"},
                                                                       {"SYNTH", "1"}, {"SAMPLING_RATE", "8"},
                                                                       {"AGE", "30"}, {"GENDER", "2"}}));
        return &(new zeltest::LibraryFixture(dir, config.RootKey()))->Api();
    }();
    return *api;
}

void Speak(const zeltest::ZelTtsApi& tts, CEngineContainer* handle)
{
    ZELTTSINFO info;
    tts.ZelTTS_GetInstanceInfo(handle, &info);
    tts.ZelTTS_InsertText(handle, "as sa. 1", 0);
    std::vector<short> buffer(4096);
    unsigned long total = 0;
    while (total < kMaxSamples) {
        unsigned long got = 0;
        if (tts.ZelTTS_ReadBuffer(handle, buffer.data(), static_cast<unsigned int>(buffer.size()), &got) != 0)
            break;
        total += got;
    }
    tts.ZelTTS_Reset(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    const zeltest::ZelTtsApi& tts = Library();
    // The language module's journal would grow with every input.
    static const zelfake::NlpControl nlp(ZELFAKE_NLP);
    nlp.reset();
    if (size > kMaxDocument)
        return 0;
    zelfuzz::WriteFile(kDocument, data, size);

    zelfuzz::Check(tts.ZelTTS_Init() == 1, "the library does not start");
    int count = tts.ZelTTS_GetNumVoices();
    std::vector<std::string> names;
    for (unsigned long i = 0; i < static_cast<unsigned long>(count < 0 ? 0 : count) && i < kMaxVoices; ++i) {
        char name[ZELTTS_VOICE_NAME_SIZE] = "";
        if (tts.ZelTTS_EnumVoices(i, name) != 0)
            continue;
        names.push_back(name);
        ZELTTSINFO info;
        ZELTTSINFOEX infoEx;
        tts.ZelTTS_GetVoiceInfo(name, &info);
        tts.PrivZelTTS_GetVoiceInfoEx(name, &infoEx);
        char value[64];
        unsigned long length = sizeof value;
        tts.PrivZelTTS_ReadData(name, "Freq", value, &length);
        unsigned long rows = 0;
        tts.PrivZelTtsGetPhoneme(name, &rows);
        tts.PrivZelTtsGetMouth(name, &rows);
        tts.PrivZelTtsGetViseme(name, &rows);
    }
    for (unsigned long i = 0; i < 10; ++i)
        tts.PrivZelTTS_GetRegistry(i);

    CEngineContainer* handle = tts.ZelTTS_Create();
    zelfuzz::Check(handle != nullptr, "no instance");
    for (size_t i = 0; i < names.size() && i < kMaxOpened; ++i) {
        if (tts.ZelTTS_Open(handle, names[i].c_str(), i == 0 ? 0 : ZELTTS_OPEN_DEFDICT) == 0)
            Speak(tts, handle);
    }
    tts.ZelTTS_Close(handle);
    zelfuzz::Check(tts.ZelTTS_Uninit() == 1, "the library does not shut down");
    return 0;
}
