// Drives the functions of the application interface from the input, each
// output buffer holding exactly the room the call is told it has, so that
// AddressSanitizer sees a byte written or read past it: dictionaries
// (ZelTTS_Dict*), default dictionary lists, settings, the equalizer
// presets, the callback, ZelTTS_Write (texts in memory and in files),
// pull reading, transcriptions, the phonetic-set functions and the voice
// descriptions. The voices run on the stand-in language module and
// synthesizer, whose dictionaries are files in the working directory.
//
// The input's first part is a script: a byte choosing the voice and the
// open flags, then operations (an opcode byte and its arguments, texts
// ending at a NUL); the second part is the text of the dictionary file
// "in.dic", the third that of the text file "text.txt". Every input opens
// the voice anew, so settings, callback and dictionaries start afresh,
// and the default lists are put back when the script changed them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/config_fixture.h"
#include "engine/support/library_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "fuzz_support.h"

namespace {

const int kMaxOperations = 64;
const size_t kMaxText = 32;
const size_t kMaxFileText = 64;
const unsigned kMaxRoom = 96;
const unsigned kMaxReads = 8;
const unsigned kReadSamples = 4096;

// The voices a script opens, and one that does not exist.
const char* const kVoices[] = {"Fake", "Partial", "Alias", "Nobody"};
const unsigned kOpenable = 3;
const char kDefaultList[] = "base.dic;;in.dic;base.dic;missing.dic;";
const char kBaseDictionary[] = "#name=Base\nhello\th e l l o\t3\nzel\tz e l\n# comment\n\nlonger\tl o\n";
// Files the script may name: dictionaries, a directory, nothing, a path
// whose directory does not exist, the text file.
const char* const kFiles[] = {"in.dic", "base.dic", "saved.dic", "", "missing/none.dic", ".", "text.txt"};
const char* const kOutputs[] = {"out.wav", "", "missing/out.wav", ".", "out.raw"};
const char* const kPresets[][2] = {{"Loud", "10;20;30;40"},   {"Flat", "0;0;0;0"},       {"Spaced", " 5 ; 005;-5;  0"},
                                   {"Bad", "1;2;3"},          {"Empty", ""},             {"Wide", "-100;100;-100;100"},
                                   {"Over", "101;0;0;0"},     {"AVeryLongPresetNameOfFortyCharactersXX", "1;1;1;1"}};

const unsigned long kTypes[] = {ZELTTS_TXT_ANSI, ZELTTS_TXT_OEM, ZELTTS_TXT_BYTES, ZELTTS_TXT_UNICODE, 0x8};
const unsigned long kFormats[] = {0, ZELTTS_FMT_RAW, ZELTTS_FMT_WAV, ZELTTS_FMT_SND, ZELTTS_FMT_WAV | ZELTTS_FMT_SND};
const unsigned long kReadingModes[] = {0, ZELTTS_READ_TEXT, ZELTTS_READ_WORD, ZELTTS_READ_LETTER};
const unsigned long kCodecs[] = {ZELTTS_CODEC_PCM8, ZELTTS_CODEC_PCM16, ZELTTS_CODEC_ALAW, ZELTTS_CODEC_MULAW,
                                 ZELTTS_CODEC_ADPCM};

struct Library {
    const zeltest::ZelTtsApi* tts = nullptr;
    zelfake::NlpControl* nlp = nullptr;
    zelfake::SynthControl* synth = nullptr;
    CEngineContainer* handle = nullptr;
};

// The configuration and a private copy of the library over it, started
// once with one handle (never unloaded: the fuzzer keeps its coverage
// counters).
const Library& TheLibrary()
{
    static Library library = [] {
        const zeltest::TempDir& dir = zelfuzz::WorkDir();
        zeltest::ConfigFixture config(dir);
        const std::string tables = "[PHONEME]\np0 = _\np1 = h\np2 = e\np3 = l\n[MOUTH]\nm0 = 1\nm1 = 2, 3\n[VISEME]\nv0 = 7\n";
        config.AddLanguage("Fake", zeltest::ConfigFixture::LanguageIni("Fake", 9, 1, 1252, tables), ZELFAKE_NLP);
        config.AddLanguage("Partial", zeltest::ConfigFixture::LanguageIni("Partial", 7, 1, 1252), ZELFAKE_NLP_NOOPTIONAL);
        config.AddSynthesizer("Fake", ZELFAKE_SYNTH);
        const zeltest::ConfigFixture::Values ini = {{"SYNTH", "0"}, {"SAMPLING_RATE", "16"}};
        config.AddVoice("Fake", {"Fake", "Fake", {{"DefDict", kDefaultList}}, zeltest::ConfigFixture::VoiceIni(ini)});
        config.AddVoice("Partial", {"Partial", "Fake", {}, zeltest::ConfigFixture::VoiceIni(ini)});
        config.AddAlias("Alias", "[Fake]");
        for (const auto& preset : kPresets)
            config.SetValue("Modules\\ZelTTS\\Equalizer", preset[0], preset[1]);
        config.Write();
        // A device number set is checked against the sound devices: the
        // fuzzer's own null device, not the machine's ALSA plugins.
        setenv("ALSA_CONFIG_PATH", dir.Write("alsa.conf", "pcm.!default { type null }\n").c_str(), 1);
        Library made;
        made.tts = &(new zeltest::LibraryFixture(dir, config.RootKey()))->Api();
        made.nlp = new zelfake::NlpControl(ZELFAKE_NLP);
        made.synth = new zelfake::SynthControl(ZELFAKE_SYNTH);
        zelfuzz::Check(made.tts->ZelTTS_Init() == 1, "the library does not start");
        made.handle = made.tts->ZelTTS_Create();
        zelfuzz::Check(made.handle != nullptr, "no instance");
        return made;
    }();
    return library;
}

// Room for a preset: the longest name and at least the four gains.
size_t PresetRoom()
{
    size_t room = 20;
    for (const auto& preset : kPresets)
        room = std::max(room, std::strlen(preset[0]) + 1);
    return room;
}

std::atomic<unsigned long> g_messages{0};

// Asks what a callback may ask about the message it receives.
long Callback(void* instance, unsigned long message, void* instance2, unsigned long lParam)
{
    const Library& library = TheLibrary();
    const zeltest::ZelTtsApi& tts = *library.tts;
    zelfuzz::Check(instance == instance2, "the callback's two instance values differ");
    ++g_messages;
    if (message == ZELTTSMSG_PHONEME && lParam) {
        tagTTSPhoneme* phoneme = reinterpret_cast<tagTTSPhoneme*>(lParam);
        unsigned long value = 0;
        ZELTTSMOUTH mouth;
        tts.ZelTTS_PhoGetDuration(library.handle, phoneme, &value);
        tts.ZelTTS_PhoGetMouth(library.handle, phoneme, &mouth);
        tts.ZelTTS_PhoGetViseme(library.handle, phoneme, &value);
    } else if ((message == ZELTTSMSG_WORD || message == ZELTTSMSG_SENTENCE || message == ZELTTSMSG_TEXTBEGIN) &&
               lParam) {
        // Every record is read whole, so a record already gone is seen.
        ZELTTSMSGINFO info;
        std::memcpy(&info, reinterpret_cast<const void*>(lParam), sizeof info);
    } else if (message == ZELTTSMSG_SENTENCEDATA && lParam) {
        const tagTTSSentence* sentence = reinterpret_cast<const tagTTSSentence*>(lParam);
        std::vector<tagTTSPhoneme> phonemes(sentence->lpPhonemes, sentence->lpPhonemes + sentence->dwPhonemeCount);
    }
    unsigned long value = 0;
    tts.ZelTTS_GetSettings(library.handle, ZELTTS_PARAM_SPEED, &value);
    return 0;
}

// A text in the form its type asks for: 16-bit units end with a 16-bit 0.
std::unique_ptr<zelfuzz::Room> TextOfType(const std::string& bytes, unsigned long flags)
{
    std::string text = bytes;
    if ((flags & ZELTTS_TXT_TYPEMASK) == ZELTTS_TXT_UNICODE && text.size() % 2 != 0)
        text += ' ';
    auto room = std::make_unique<zelfuzz::Room>(text.size() + 2, '\0');
    std::memcpy(room->get(), text.data(), text.size());
    return room;
}

class Script {
public:
    // originalList: the default list of the voice opened.
    Script(const Library& library, zelfuzz::Input& in, const std::string& originalList)
        : m_lib(library), m_tts(*library.tts), m_in(in), m_strOriginalList(originalList)
    {
    }

    void Run()
    {
        for (int i = 0; i < kMaxOperations && !m_in.AtEnd(); ++i)
            Step();
        if (m_bListChanged) {
            m_tts.ZelTTS_DictSetDefList(m_lib.handle, m_strOriginalList.c_str());
            m_tts.ZelTTS_DictSetDefList(m_lib.handle, ("::" + m_strOriginalList).c_str());
        }
    }

private:
    CEngineContainer* Handle() const { return m_lib.handle; }
    std::string Text() { return m_in.Text(kMaxText); }
    const char* File() { return kFiles[m_in.Pick(sizeof kFiles / sizeof kFiles[0])]; }

    // A dictionary handle: one the module gave, none, or one it never made.
    void* Dict()
    {
        uint8_t choice = m_in.Byte();
        if (choice < 8 && !m_dicts.empty())
            return m_dicts[choice % m_dicts.size()];
        if (choice < 12)
            return nullptr;
        return &m_nForeign;
    }

    // The room a buffer call is told about: what a first call asked for
    // (when the input asks so and it answered a size), or a number.
    unsigned long RoomFor(unsigned long asked)
    {
        uint8_t choice = m_in.Byte();
        if (choice & 0x80 && asked > 0 && asked <= 4096)
            return asked - (choice & 1);
        return choice % kMaxRoom;
    }

    // Calls a function that copies a text into (buffer, *len): first with
    // a null buffer to learn the size, then with the room chosen; a text
    // copied must end within its room. own: a text the library makes
    // itself, not one the language module hands on.
    template <typename Call>
    void CopyOut(Call call, bool own = false)
    {
        unsigned long asked = 0;
        call(nullptr, &asked);
        unsigned long room = RoomFor(asked);
        zelfuzz::Room buffer(room);
        unsigned long length = room;
        if (call(buffer.get(), &length) != 0)
            return;
        zelfuzz::Check(buffer.Terminated() && length <= room, "a text past its room");
        // The library's own texts hold no NUL; the language module's may.
        if (own)
            zelfuzz::Check(length == std::strlen(buffer.get()) + 1, "a text's length not told");
    }

    void Step()
    {
        switch (m_in.Byte() % 36) {
        case 0: {
            void* dict = nullptr;
            if (m_tts.ZelTTS_DictLoad(Handle(), &dict, File()) == 0 && dict)
                m_dicts.push_back(dict);
            break;
        }
        case 1: m_tts.ZelTTS_DictGetNumLoaded(Handle()); break;
        case 2: m_tts.ZelTTS_DictGetMax(Handle()); break;
        case 3: {
            void* dict = nullptr;
            if (m_tts.ZelTTS_DictEnum(Handle(), &dict, m_in.Byte() % 10) == 0 && dict)
                m_dicts.push_back(dict);
            break;
        }
        case 4: m_tts.ZelTTS_DictIsModified(Handle(), Dict()); break;
        case 5: m_tts.ZelTTS_DictUnload(Handle(), Dict()); break;
        case 6: m_tts.ZelTTS_DictUnloadAll(Handle()); break;
        case 7: m_tts.ZelTTS_DictEnable(Handle(), Dict()); break;
        case 8: m_tts.ZelTTS_DictDisable(Handle(), Dict()); break;
        case 9: m_tts.ZelTTS_DictSave(Handle(), Dict(), File()); break;
        case 10: m_tts.ZelTTS_DictSaveAll(Handle()); break;
        case 11: {
            void* dict = Dict();
            zelfuzz::ExactText word(Text()), transcription(Text());
            m_tts.ZelTTS_DictAddWord(Handle(), dict, word.get(), transcription.get(),
                                     static_cast<ZelTtsWordType>(m_in.Word()));
            break;
        }
        case 12: {
            void* dict = Dict();
            zelfuzz::ExactText word(Text());
            m_tts.ZelTTS_DictRemoveWord(Handle(), dict, word.get());
            break;
        }
        case 13: {
            void* dict = Dict();
            zelfuzz::ExactText word(Text());
            ZelTtsWordType type = 0;
            CopyOut([&](char* out, unsigned long* len) {
                return m_tts.ZelTTS_DictGetWordTrans(Handle(), dict, word.get(), out, len, &type);
            });
            break;
        }
        case 14: m_tts.ZelTTS_DictGetNumEntries(Handle(), Dict()); break;
        case 15: {
            void* dict = Dict();
            unsigned long index = m_in.Byte() % 12;
            CopyOut([&](char* out, unsigned long* len) {
                return m_tts.ZelTTS_DictGetEntry(Handle(), dict, index, out, len);
            });
            break;
        }
        case 16: {
            auto info = std::make_unique<tagDictInfo>();
            m_tts.ZelTTS_DictGetInfo(Handle(), Dict(), info.get());
            break;
        }
        case 17: {
            auto info = std::make_unique<tagDictInfo>();
            m_tts.ZelTTS_DictGetInfoFromFile(Handle(), File(), info.get());
            break;
        }
        case 18: {
            void* dict = Dict();
            tagDictInfo info;
            std::string bytes = m_in.Rest(sizeof info.abData);
            std::memset(&info, 0, sizeof info);
            std::memcpy(info.abData, bytes.data(), bytes.size());
            m_tts.ZelTTS_DictSetInfo(Handle(), dict, info);
            break;
        }
        case 19: {
            void* dict = Dict();
            zelfuzz::ExactText first(Text()), second(Text());
            m_tts.ZelTTS_DictSetPassword(Handle(), dict, first.get(), second.get());
            break;
        }
        case 20: DefaultList(); break;
        case 21: {
            zelfuzz::ExactText list(Text());
            m_tts.ZelTTS_DictSetDefList(Handle(), list.get());
            m_bListChanged = true;
            break;
        }
        case 22: {
            auto value = std::make_unique<unsigned long>(0);
            m_tts.ZelTTS_GetSettings(Handle(), m_in.Byte() % 32, value.get());
            break;
        }
        case 23: SetSetting(); break;
        case 24: {
            uint8_t choice = m_in.Byte();
            std::string preset = choice < 128 ? kPresets[choice % 8][0] : Text();
            zelfuzz::ExactText text(preset);
            m_tts.ZelTTS_SetFilterPreset(Handle(), choice == 255 ? nullptr : text.get());
            break;
        }
        case 25: {
            zelfuzz::Room preset(PresetRoom());
            zelfuzz::Check(m_tts.ZelTTS_GetFilterPreset(Handle(), preset.get()) == E_ZELTTS_NOERROR && preset.Terminated(),
                  "a preset past its room");
            break;
        }
        case 26: {
            static const unsigned long types[] = {ZELTTS_CB_NONE, ZELTTS_CB_RESERVED, ZELTTS_CB_FUNCTION, 3};
            unsigned long type = types[m_in.Byte() % 4];
            void* callback = (m_in.Byte() & 1) ? reinterpret_cast<void*>(&Callback) : nullptr;
            m_tts.ZelTTS_SetCallback(Handle(), callback, type);
            break;
        }
        case 27: {
            void* callback = nullptr;
            unsigned long type = 0;
            m_tts.ZelTTS_GetCallback(Handle(), &callback, &type);
            break;
        }
        case 28: Write(); break;
        case 29: Pull(); break;
        case 30: {
            zelfuzz::ExactText word(Text());
            const char* transcript = m_tts.PrivZelTtsGetTranscript(Handle(), word.get());
            if (transcript)
                zelfuzz::Check(std::strlen(transcript) < 4096, "a transcript without its end");
            break;
        }
        case 31: Phonetic(); break;
        case 32: Describe(); break;
        case 33: {
            std::string name = m_in.Byte() < 200 ? kVoices[m_in.Byte() % 4] : Text();
            zelfuzz::ExactText voice(name), key(Text());
            CopyOut([&](char* out, unsigned long* len) {
                return m_tts.PrivZelTTS_ReadData(voice.get(), key.get(), out, len);
            }, true);
            break;
        }
        case 34: m_tts.ZelTTS_Reset(Handle()); break;
        default: {
            zelfuzz::Room name(ZELTTS_VOICE_NAME_SIZE);
            if (m_tts.ZelTTS_EnumVoices(m_in.Byte() % 6, name.get()) == E_ZELTTS_NOERROR)
                zelfuzz::Check(name.Terminated(), "a voice name past its room");
            break;
        }
        }
    }

    // The default lists: the selector is written into the caller's buffer,
    // terminated or not, and the list comes back in the same bytes.
    void DefaultList()
    {
        std::string selector = Text();
        unsigned long asked = 0;
        m_tts.ZelTTS_DictGetDefList(Handle(), nullptr, &asked);
        unsigned long room = RoomFor(asked);
        zelfuzz::Room list(room);
        std::memcpy(list.get(), selector.data(), std::min<size_t>(room, selector.size() + 1));
        unsigned long length = room;
        bool sizeOnly = m_in.Byte() & 1;
        int rc = m_tts.ZelTTS_DictGetDefList(Handle(), sizeOnly ? nullptr : list.get(), &length);
        if (rc == E_ZELTTS_NOERROR && !sizeOnly)
            zelfuzz::Check(length <= room && list.Terminated() && length == std::strlen(list.get()) + 1,
                  "a default list past its room");
    }

    void SetSetting()
    {
        ZelTtsParam param = m_in.Byte() % 32;
        unsigned long value = 0;
        switch (m_in.Byte() % 4) {
        case 0: value = kCodecs[m_in.Pick(5)]; break;
        case 1: value = m_in.Pick(600); break;
        case 2: value = 0xFFFFFFFFu; break;
        default: value = m_in.Word(); break;
        }
        // The callback never takes its instance value for a handle.
        m_tts.ZelTTS_SetSettings(Handle(), param, value);
    }

    unsigned long TextFlags()
    {
        uint8_t choice = m_in.Byte();
        unsigned long flags = kTypes[choice % 5] | kReadingModes[(choice >> 3) & 3];
        if (choice & 0x20)
            flags |= ZELTTS_TXT_TAGS;
        if (choice & 0x40)
            flags |= ZELTTS_TXT_FILE;
        return flags;
    }

    // A text in memory, or the path of a file when the flags say so.
    std::unique_ptr<zelfuzz::Room> TextArgument(unsigned long flags)
    {
        std::string text = Text();
        if (flags & ZELTTS_TXT_FILE)
            return TextOfType(File(), 0);
        return TextOfType(text, flags);
    }

    void Write()
    {
        unsigned long flags = TextFlags();
        uint8_t choice = m_in.Byte();
        flags |= kFormats[choice % 5];
        bool async = choice & 0x10;
        if (async)
            flags |= ZELTTS_ASYNC;
        auto text = TextArgument(flags);
        const char* file = kOutputs[m_in.Pick(5)];
        int rc = m_tts.ZelTTS_Write(Handle(), text->get(), file, flags);
        if (!*file)
            zelfuzz::Check(rc == E_ZELTTS_INVALIDARG, "an empty file name taken");
        if (async) {
            // Dictionaries and pull reading wait for an instance that
            // writes no more.
            if (choice & 0x20 && m_tts.ZelTTS_Pause(Handle()) == E_ZELTTS_NOERROR)
                m_tts.ZelTTS_Resume(Handle());
            m_tts.ZelTTS_Reset(Handle());
        }
    }

    void Pull()
    {
        unsigned long flags = TextFlags();
        auto text = TextArgument(flags);
        m_tts.ZelTTS_InsertText(Handle(), text->get(), flags);
        unsigned int count = 1 + m_in.Pick(kReadSamples);
        // Room for count samples of the widest codec.
        std::vector<short> buffer(count);
        for (unsigned i = 0; i < kMaxReads; ++i) {
            unsigned long got = 0;
            int rc = m_tts.ZelTTS_ReadBuffer(Handle(), buffer.data(), count, &got);
            zelfuzz::Check(got <= count, "more samples than asked for");
            if (rc != E_ZELTTS_NOERROR)
                break;
        }
        if (m_in.Byte() & 1)
            m_tts.ZelTTS_Reset(Handle());
    }

    void Phonetic()
    {
        zelfuzz::ExactText word(Text());
        unsigned long flags = m_in.Word();
        switch (m_in.Byte() % 5) {
        case 0:
            CopyOut([&](char* out, unsigned long* len) {
                return m_tts.PrivZelTtsPhonetizeWordInExtSampaSet(Handle(), word.get(), out, len, flags);
            });
            break;
        case 1:
            CopyOut([&](char* out, unsigned long* len) {
                return m_tts.PrivZelTtsPhonetizeWordInTarselSet(Handle(), word.get(), out, len, flags);
            });
            break;
        case 2:
            CopyOut([&](char* out, unsigned long* len) {
                return m_tts.PrivZelTtsConvertSampaToTarsel(Handle(), word.get(), out, len);
            });
            break;
        case 3:
            CopyOut([&](char* out, unsigned long* len) {
                return m_tts.PrivZelTtsConvertTarselToSampa(Handle(), word.get(), out, len);
            });
            break;
        default: m_tts.PrivZelTtsIsTarselEnable(Handle()); break;
        }
    }

    // The descriptions of the voices and of the instance.
    void Describe()
    {
        std::string name = m_in.Byte() < 200 ? kVoices[m_in.Byte() % 4] : Text();
        zelfuzz::ExactText voice(name);
        auto info = std::make_unique<ZELTTSINFO>();
        if (m_tts.ZelTTS_GetVoiceInfo(voice.get(), info.get()) == E_ZELTTS_NOERROR)
            zelfuzz::Check(std::memchr(info->szName, 0, sizeof info->szName) != nullptr, "a voice name without its end");
        auto infoEx = std::make_unique<ZELTTSINFOEX>();
        m_tts.PrivZelTTS_GetVoiceInfoEx(voice.get(), infoEx.get());
        m_tts.ZelTTS_GetInstanceInfo(Handle(), info.get());
    }

    const Library& m_lib;
    const zeltest::ZelTtsApi& m_tts;
    zelfuzz::Input& m_in;
    std::vector<void*> m_dicts;
    std::string m_strOriginalList;
    int m_nForeign = 0;
    bool m_bListChanged = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    const Library& library = TheLibrary();
    const zeltest::ZelTtsApi& tts = *library.tts;
    std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 3);
    if (parts[1].size() > kMaxFileText || parts[2].size() > kMaxFileText)
        return 0;
    // The files as every input finds them.
    zelfuzz::WriteFile("in.dic", parts[1]);
    zelfuzz::WriteFile("base.dic", kBaseDictionary);
    zelfuzz::WriteFile("text.txt", parts[2]);
    std::remove("saved.dic");
    // The stand-ins' journals would grow with every input.
    library.nlp->reset();
    library.synth->reset();

    zelfuzz::Input in(reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size());
    uint8_t choice = in.Byte();
    const unsigned voice = choice % kOpenable;
    int rc = tts.ZelTTS_Open(library.handle, kVoices[voice], (choice & 0x10) ? ZELTTS_OPEN_DEFDICT : 0);
    zelfuzz::Check(rc == E_ZELTTS_NOERROR, "a voice does not open");
    Script(library, in, kVoices[voice] == std::string("Partial") ? "" : kDefaultList).Run();
    tts.ZelTTS_Reset(library.handle);
    return 0;
}

// glibc keeps the result of a failed dlopen (the logging library, absent
// here, is looked for by every output the engine thread makes) in the
// thread's own storage and frees it once the thread has ended, after the
// sanitizer has stopped counting that storage as the thread's: a leak
// check that meets a thread in that moment would report the block.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:_dlerror_run\n";
}

// GCC's ThreadSanitizer runtime clears the dynamic TLS block a new thread
// asks for (a library loaded with the copy may keep thread_local data);
// once enough instances have come and gone in one process it computes a
// block of hundreds of terabytes, fails to map its shadow and ends the
// replay. The block needs no clearing for the races the build looks for.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
