// Feeds the tables of a language ini file ([PHONEME], [MOUTH], [VISEME]
// and [Info]) through the library and asks every phoneme query of them.
// The input's first part is the ini file's text (stored scrambled, as
// installed); its second part, one name a line, names phonemes to ask
// about and is also the text read in pull mode, whose phonemes are asked
// about too. For every input the library starts on a configuration whose
// language reads that file, hands out the tables, opens a voice of the
// language (the stand-in language module and synthesizer) and answers
// the queries, which are checked against the tables it handed out:
// the mouth of a name's first row, the viseme of its last.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/zeliniscramble.h"
#include "engine/support/config_fixture.h"
#include "engine/support/library_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "fuzz_support.h"

namespace {

const size_t kMaxIni = 16 * 1024;
const size_t kMaxNames = 64;
const size_t kMaxNameLength = 24;
const int kMaxSteps = 400;
const char kLanguageIni[] = "lang.ini";
const char* const kVoices[] = {"Tables", "Alias"};

struct Library {
    const zeltest::ZelTtsApi* tts = nullptr;
    zelfake::NlpControl* nlp = nullptr;
    zelfake::SynthControl* synth = nullptr;
};

// The configuration, whose language names the ini file each input
// rewrites, and a private copy of the library over it (never unloaded:
// the fuzzer keeps its coverage counters).
const Library& TheLibrary()
{
    static Library library = [] {
        const zeltest::TempDir& dir = zelfuzz::WorkDir();
        zeltest::ConfigFixture config(dir);
        config.AddLanguage("Tables", "", ZELFAKE_NLP);
        config.SetValue("Languages\\Tables", "Info", dir.File(kLanguageIni));
        config.AddSynthesizer("Fake", ZELFAKE_SYNTH);
        config.AddVoice("Tables", {"Tables", "Fake", {{"Style", "Plain"}},
                                   zeltest::ConfigFixture::VoiceIni({{"SYNTH", "0"}, {"SAMPLING_RATE", "16"}})});
        config.AddAlias("Alias", "[Tables]", {{"Dialect", "Other"}});
        config.Write();
        Library made;
        made.tts = &(new zeltest::LibraryFixture(dir, config.RootKey()))->Api();
        made.nlp = new zelfake::NlpControl(ZELFAKE_NLP);
        made.synth = new zelfake::SynthControl(ZELFAKE_SYNTH);
        return made;
    }();
    return library;
}

// The tables of a voice as the library hands them out, copied.
struct Tables {
    std::vector<ZELTTSPHONEMEDEF> phonemes;
    std::vector<ZELTTSMOUTHDEF> mouths;
    std::vector<ZELTTSVISEMEDEF> visemes;
};

template <typename Row>
std::vector<Row> CopyRows(const Row* rows, unsigned long count)
{
    zelfuzz::Check((rows == nullptr) == (count == 0), "a table and its row count disagree");
    std::vector<Row> copy(rows, rows + count);
    for (unsigned long i = 0; i < count; ++i)
        zelfuzz::Check(copy[i].dwIndex == i, "a row out of order");
    return copy;
}

Tables ReadTables(const zeltest::ZelTtsApi& tts, const char* voice)
{
    Tables tables;
    unsigned long count = 0;
    const ZELTTSPHONEMEDEF* phonemes = tts.PrivZelTtsGetPhoneme(voice, &count);
    tables.phonemes = CopyRows(phonemes, count);
    for (const ZELTTSPHONEMEDEF& row : tables.phonemes) {
        zelfuzz::Check(std::memchr(row.szName, 0, sizeof row.szName) != nullptr, "a phoneme name without its end");
        zelfuzz::Check(std::memchr(row.szComment, 0, sizeof row.szComment) != nullptr, "a comment without its end");
    }
    const ZELTTSMOUTHDEF* mouths = tts.PrivZelTtsGetMouth(voice, &count);
    tables.mouths = CopyRows(mouths, count);
    const ZELTTSVISEMEDEF* visemes = tts.PrivZelTtsGetViseme(voice, &count);
    tables.visemes = CopyRows(visemes, count);
    return tables;
}

// The values of the language's ini file and of the voice, through the
// calls that read them; every buffer has exactly the room stated.
void ReadValues(const zeltest::ZelTtsApi& tts, const std::vector<std::string>& keys)
{
    for (const char* voice : kVoices) {
        ZELTTSINFOEX info;
        std::memset(&info, 0, sizeof info);
        if (tts.PrivZelTTS_GetVoiceInfoEx(voice, &info) == E_ZELTTS_NOERROR)
            zelfuzz::Check(std::memchr(info.szLanguage, 0, sizeof info.szLanguage) != nullptr, "a language without its end");
        for (const std::string& key : keys) {
            zelfuzz::ExactText name(key);
            unsigned long needed = 0;
            if (tts.PrivZelTTS_ReadData(voice, name.get(), nullptr, &needed) != E_ZELTTS_INVALIDARG || needed == 0)
                continue;
            zelfuzz::Room exact(needed);
            unsigned long length = needed;
            zelfuzz::Check(tts.PrivZelTTS_ReadData(voice, name.get(), exact.get(), &length) == E_ZELTTS_NOERROR &&
                      length == needed && std::strlen(exact.get()) + 1 == needed,
                  "a value does not fill the room it asked for");
            zelfuzz::Room shorter(needed - 1);
            length = needed - 1;
            zelfuzz::Check(tts.PrivZelTTS_ReadData(voice, name.get(), shorter.get(), &length) == E_ZELTTS_INVALIDARG &&
                      length == needed,
                  "a value taken into too little room");
        }
    }
}

tagTTSPhoneme Record(char* name, uint32_t size = sizeof(tagTTSPhoneme))
{
    tagTTSPhoneme phoneme;
    std::memset(&phoneme, 0, sizeof phoneme);
    phoneme.dwSize = size;
    phoneme.lpName = name;
    phoneme.dwDuration = 80;
    return phoneme;
}

// Asks the three queries about a phoneme record and checks the answers
// against the tables: the first row of the name gives the mouth, the last
// the viseme.
void Ask(const zeltest::ZelTtsApi& tts, CEngineContainer* handle, const Tables& tables, tagTTSPhoneme& phoneme)
{
    unsigned long duration = 0;
    zelfuzz::Check(tts.ZelTTS_PhoGetDuration(handle, &phoneme, &duration) == E_ZELTTS_NOERROR &&
              duration == phoneme.dwDuration,
          "a duration not the record's");

    const char* name = phoneme.lpName ? phoneme.lpName : "";
    long first = -1, last = -1;
    for (size_t i = 0; i < tables.phonemes.size(); ++i) {
        if (std::strncmp(tables.phonemes[i].szName, name, sizeof tables.phonemes[i].szName) == 0) {
            if (first < 0)
                first = static_cast<long>(i);
            last = static_cast<long>(i);
        }
    }

    ZELTTSMOUTH mouth;
    std::memset(&mouth, 0xEE, sizeof mouth);
    int rc = tts.ZelTTS_PhoGetMouth(handle, &phoneme, &mouth);
    if (tables.mouths.empty()) {
        zelfuzz::Check(rc == E_ZELTTS_NOTIMPLEMENTED, "a mouth without a mouth table");
    } else if (first >= 0 && static_cast<size_t>(first) < tables.mouths.size()) {
        zelfuzz::Check(rc == E_ZELTTS_NOERROR &&
                  std::memcmp(mouth.byValues, tables.mouths[static_cast<size_t>(first)].byValues,
                              sizeof mouth.byValues) == 0,
              "a mouth not the first row's");
    } else {
        zelfuzz::Check(rc == E_ZELTTS_INVALIDARG, "a mouth for a phoneme without one");
    }

    unsigned long viseme = 0xEEEEu;
    rc = tts.ZelTTS_PhoGetViseme(handle, &phoneme, &viseme);
    if (tables.visemes.empty()) {
        zelfuzz::Check(rc == E_ZELTTS_NOTIMPLEMENTED, "a viseme without a viseme table");
    } else if (last >= 0 && static_cast<size_t>(last) < tables.visemes.size()) {
        long expected = tables.visemes[static_cast<size_t>(last)].nViseme;
        zelfuzz::Check(rc == E_ZELTTS_NOERROR && viseme == static_cast<unsigned long>(expected), "a viseme not the last row's");
    } else {
        zelfuzz::Check(rc == E_ZELTTS_INVALIDARG, "a viseme for a phoneme without one");
    }
}

// A record that is none of the library's is refused by every query.
void AskForeign(const zeltest::ZelTtsApi& tts, CEngineContainer* handle, char* name)
{
    tagTTSPhoneme foreign = Record(name, sizeof(tagTTSPhoneme) - 1);
    unsigned long value = 0;
    ZELTTSMOUTH mouth;
    zelfuzz::Check(tts.ZelTTS_PhoGetDuration(handle, &foreign, &value) == E_ZELTTS_INVALIDARG &&
              tts.ZelTTS_PhoGetMouth(handle, &foreign, &mouth) == E_ZELTTS_INVALIDARG &&
              tts.ZelTTS_PhoGetViseme(handle, &foreign, &value) == E_ZELTTS_INVALIDARG,
          "a foreign record answered");
}

// Reads the names as a text in pull mode and asks about every phoneme the
// steps hand out.
void ReadAndAsk(const zeltest::ZelTtsApi& tts, CEngineContainer* handle, const Tables& tables, const std::string& text)
{
    zelfuzz::ExactText exact(text);
    if (tts.ZelTTS_InsertText(handle, exact.get(), 0) != E_ZELTTS_NOERROR)
        return;
    std::vector<short> buffer(4096);
    for (int step = 0; step < kMaxSteps; ++step) {
        unsigned long got = 0;
        tagTTSPhoneme* phoneme = nullptr;
        tagTTSSentence* sentence = nullptr;
        if (tts.PrivZelTTS_ReadEx(handle, buffer.data(), static_cast<unsigned>(buffer.size()), &got, &phoneme,
                                  &sentence) != E_ZELTTS_NOERROR)
            break;
        if (phoneme)
            Ask(tts, handle, tables, *phoneme);
    }
    tts.ZelTTS_Reset(handle);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < kMaxNames) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, std::min(end - start, kMaxNameLength)));
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    const Library& library = TheLibrary();
    const zeltest::ZelTtsApi& tts = *library.tts;
    std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 2);
    if (parts[0].size() > kMaxIni)
        return 0;
    std::string coded = parts[0];
    zelIniEncode(&coded[0], coded.size());
    zelfuzz::WriteFile(kLanguageIni, coded);
    std::vector<std::string> names = Lines(parts[1]);
    // The stand-ins' journals would grow with every input.
    library.nlp->reset();
    library.synth->reset();

    zelfuzz::Check(tts.ZelTTS_Init() == 1, "the library does not start");
    Tables tables = ReadTables(tts, kVoices[0]);
    Tables aliased = ReadTables(tts, kVoices[1]);
    zelfuzz::Check(aliased.phonemes.size() == tables.phonemes.size() && aliased.mouths.size() == tables.mouths.size() &&
              aliased.visemes.size() == tables.visemes.size(),
          "an alias with other tables than its voice");
    ReadValues(tts, names);

    CEngineContainer* handle = tts.ZelTTS_Create();
    zelfuzz::Check(handle != nullptr, "no instance");
    if (tts.ZelTTS_Open(handle, kVoices[parts[1].size() & 1], 0) == E_ZELTTS_NOERROR) {
        for (ZELTTSPHONEMEDEF& row : tables.phonemes) {
            tagTTSPhoneme phoneme = Record(row.szName);
            Ask(tts, handle, tables, phoneme);
        }
        std::string text;
        for (const std::string& name : names) {
            zelfuzz::ExactText exact(name);
            tagTTSPhoneme phoneme = Record(exact.get());
            Ask(tts, handle, tables, phoneme);
            AskForeign(tts, handle, exact.get());
            text += name + ' ';
        }
        tagTTSPhoneme unnamed = Record(nullptr);
        Ask(tts, handle, tables, unnamed);
        ReadAndAsk(tts, handle, tables, text);
    }
    tts.ZelTTS_Close(handle);
    zelfuzz::Check(tts.ZelTTS_Uninit() == 1, "the library does not shut down");
    return 0;
}
