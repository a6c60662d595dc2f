// Writes the seed inputs of fuzz_voice_selection (its input is described
// in voice_selection_fuzzer.cpp):
//   make_selection_seeds WORKDIR SEEDDIR
// Each seed is a whole voice: the synthetic test voice (tools/test_voice.h)
// at 8000 Hz, of a few phonemes recorded once or twice, cut small so that
// a seed stays within a few KiB: every phone keeps the middle quarter of
// its samples. The units are compiled into the binary
// database in WORKDIR; the seeds pair each voice with coefficients, a
// sentence and one of its audio forms.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/selector_database.h"
#include "ogg_writer.h"
#include "sources/audio_riff.h"
#include "test_voice.h"
#include "unit_database_compiler.h"

namespace {

const int kRate = 8000;
const int kCut = 4;
const float kOggQuality = -0.1f;
const char kSeparator[] = "\n%%\n";

// Every phone keeps the middle 1/kCut of its samples, the phones one after
// the other as before.
void CutSmall(TestVoice& voice)
{
    std::vector<short> samples;
    for (std::vector<TestVoicePhone>& recording : voice.recordings) {
        for (TestVoicePhone& phone : recording) {
            const int length = phone.length / kCut;
            const int from = phone.start + (phone.length - length) / 2;
            phone.start = static_cast<int>(samples.size());
            phone.length = length;
            samples.insert(samples.end(), voice.samples.begin() + from, voice.samples.begin() + from + length);
        }
    }
    voice.samples.swap(samples);
}

bool Write(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0)
        ok = false;
    if (!ok)
        std::perror(path.c_str());
    return ok;
}

bool Read(const std::string& path, std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    return true;
}

std::string Riff(const std::vector<short>& samples, RiffType encoding)
{
    std::vector<short> data(samples);
    convert_linear16_to_buffer(data.data(), static_cast<int>(data.size()), encoding);
    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    const bool ok = out && write_riff_header(out, encoding, 1, kRate, static_cast<long>(samples.size()));
    if (out)
        std::fclose(out);
    std::string bytes = ok ? std::string(buffer, length) : std::string();
    std::free(buffer);
    const size_t width = encoding == RIFF_PCM16 ? 2 : 1;
    bytes.append(reinterpret_cast<const char*>(data.data()), samples.size() * width);
    return bytes;
}

// A voice's unit database and audio forms.
struct Voice {
    std::string base;
    std::string alaw;
    std::string ulaw;
    std::string pcm;
    std::string ogg;
};

bool MakeVoice(const std::string& work, const std::string& name, const std::vector<std::string>& phonemes, int repeat,
               Voice& made)
{
    TestVoiceOptions options;
    options.name = name;
    options.phonemes = phonemes;
    options.rate = kRate;
    options.repeat = repeat;
    options.nb_cep = 2;
    TestVoice voice = synthesize_test_voice(options);
    CutSmall(voice);
    const std::string path = work + "/" + name;
    std::string error;
    // The compiler takes the unit array of one database at a time.
    SelectorDatabase::their_units = nullptr;
    if (!Write(path + ".alphabet", test_voice_alphabet(voice)) || !Write(path + ".nuut", test_voice_nuut(voice, options)) ||
        !compile_unit_database(path + ".alphabet", path + ".nuut", std::string(), path + ".nuul", error) ||
        !Read(path + ".nuul", made.base)) {
        std::fprintf(stderr, "make_selection_seeds: %s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    made.alaw = Riff(voice.samples, RIFF_ALAW);
    made.ulaw = Riff(voice.samples, RIFF_ULAW);
    made.pcm = Riff(voice.samples, RIFF_PCM16);
    std::vector<unsigned char> ogg;
    if (!encode_ogg_vorbis(voice.samples.data(), voice.samples.size(), 1, kRate, kOggQuality, ogg, error)) {
        std::fprintf(stderr, "make_selection_seeds: %s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    made.ogg.assign(ogg.begin(), ogg.end());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_selection_seeds WORKDIR SEEDDIR\n");
        return 2;
    }
    const std::string work = argv[1];
    const std::string seeds = argv[2];
    // Three phonemes once, and twice; a vowel and the pause twice, whose
    // seeds stay within the kept corpus's 4 KiB.
    Voice once, twice, pair;
    if (!MakeVoice(work, "seed", {"_", "a", "s"}, 1, once) || !MakeVoice(work, "sel", {"_", "a", "s"}, 2, twice) ||
        !MakeVoice(work, "pair", {"_", "a"}, 2, pair))
        return 1;

    const std::string coefficients = test_voice_coefficients();
    // Fewer candidates a target than a diphone has units (so that the
    // preselection bounds them), a wider context.
    auto keeping = [](int candidates) {
        return "nbpresel = " + std::to_string(candidates) +
               "\nphonetic_context_size = 3\nphonet_presel = 1.0\nf0_presel = 1.0\n"
               "duration_presel = 1.0\ntone_presel = 1.0\ndelta_tone_presel = 0.5\n"
               "syl_pos_presel = 0.5\nsyl_type_presel = 0.5\nword_type_presel = 0.2\n"
               "spectrum_concat = 1.0\nener_concat = 1.0\nf0_concat = 1.0\ndelta_f0_concat = 0.5\n"
               "duration_concat = 0.5\n";
    };
    const std::string narrow = keeping(2);
    const std::string single = keeping(1);
    // SPEED ROOM, then NAME,DURATION,F0,TONE,SYLPOS,SYLTYPE,WNATURE,RATE,FLAGS;
    // the phones of the cut voices last 17 to 30 ms, the pauses (flags 32)
    // frame the sentence as the engine does.
    const struct {
        const char* name;
        const Voice& voice;
        const std::string Voice::*audio;
        const std::string& coefficients;
        const char* sentence;
    } kSeeds[] = {
        {"seed-alaw", once, &Voice::alaw, coefficients, "0 0\n_,30,0,0,0,5,0,0,32 a s a a s _,30,0,0,0,5,0,0,32"},
        {"seed-pcm", once, &Voice::pcm, coefficients, "60 1000\n_,30,0,0,0,5,0,0,32 s,20 a,25,112 s a,25,112 _,30,0,0,0,5,0,0,32"},
        {"sel-ogg", twice, &Voice::ogg, coefficients,
         "150 97\n_,30,0,0,0,5,0,0,32 a,25,112,0,2,2,1 s,20,0,0,1,1,1 a,25,120,1,2,2,2 a,25,120,1,2,2,2,90 "
         "s,20,0,0,3,1,2 _,30,0,0,0,5,0,0,32"},
        {"sel-ulaw", twice, &Voice::ulaw, narrow,
         "0 0\n_,30,0,0,0,5,0,0,32 s,20,0,0,1,1,2 a,25,118,1,2,2,2 a,25,112,0,2,2,1,-1 s,20,0,0,3,1,1 s "
         "_,30,0,0,0,5,0,0,32"},
        {"sel-alaw", twice, &Voice::alaw, single, "0 31\n_ a,25,120,1,2,2,2 s a s,20,0,0,3,1,1 _"},
        {"pair-alaw", pair, &Voice::alaw, single,
         "0 0\n_,30,0,0,0,5,0,0,32 a,25,112,0,2,2,1 a,25,120,1,2,2,2 _,20,0,0,0,5,0,0 a,25,118,1,2,2,3 _,30,0,0,0,5,0,0,32"},
        {"pair-ulaw", pair, &Voice::ulaw, coefficients, "120 50\n_,30,0,0,0,5,0,0,32 a a,25,120,1,2,2,2,-1 a _,30,0,0,0,5,0,0,32"},
    };
    for (const auto& seed : kSeeds) {
        const std::string input = seed.coefficients + "%%\n" + seed.sentence + kSeparator + seed.voice.base + kSeparator +
                                  seed.voice.*seed.audio;
        if (!Write(seeds + "/" + seed.name, input))
            return 1;
    }
    return 0;
}
