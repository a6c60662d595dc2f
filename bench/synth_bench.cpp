// A whole sentence through the synthesizer's interface: TTSSYN_writeSentence
// (targets, unit selection, durations) then TTSSYN_readBuffer to the end,
// on the generated test voice. Reports the time per phoneme and the
// real-time factor (synthesis time over the duration of the audio made).
//
// The voices: "wav" and "vcm" are the test voice of ten phonemes, four
// recordings of every pair, with its audio in those forms; "letters" is a
// voice as the demo's, a phoneme for each letter and digit recorded once,
// and "letters_no_nuclei" the same voice with no syllable nucleus marked
// (make_test_voice --no-nuclei), where every syllable walk of the joins
// goes on to the end of its recording (about 1,400 records).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/selector_database.h"
#include "support/temp_dir.h"
#include "test_voice.h"
#include <zeltts/ttssyn.h>

namespace {

// The voices, in a temporary directory with a configuration key each.
class BenchVoices {
public:
    BenchVoices()
    {
        TestVoiceOptions test;
        test.repeat = 4;
        TestVoiceOptions letters;
        letters.name = "letters";
        letters.phonemes = {"_"};
        for (char c = 'a'; c <= 'z'; ++c)
            letters.phonemes.push_back(std::string(1, c));
        for (char c = '0'; c <= '9'; ++c)
            letters.phonemes.push_back(std::string(1, c));
        TestVoiceOptions lettersNoNuclei = letters;
        lettersNoNuclei.name = "letters_no_nuclei";
        lettersNoNuclei.nuclei = false;

        m_bReady = true;
        for (const TestVoiceOptions* options : {&test, &letters, &lettersNoNuclei}) {
            std::string error;
            SelectorDatabase::their_units = nullptr;
            m_bReady = m_bReady && write_test_voice(*options, m_Dir.Path(), error);
        }
        const struct {
            const char* key;
            const TestVoiceOptions& voice;
            const char* form;
        } keys[] = {{"wav", test, "wav"}, {"vcm", test, "vcm"}, {"letters", letters, "wav"}, {"letters_no_nuclei", lettersNoNuclei, "wav"}};
        std::string text = "<?xml version=\"1.0\"?>\n<ZelTts><SpeechFonts>\n";
        for (const auto& k : keys) {
            const std::string base = m_Dir.File(k.voice.name);
            text += std::string("<") + k.key + " Base=\"" + base + ".nuul\" Coeff=\"" + base + ".coef\" Database=\"" + base +
                    "." + k.form + "\" Freq=\"16000\"/>\n";
            m_Phonemes[k.key] = k.voice.phonemes;
        }
        text += "</SpeechFonts></ZelTts>\n";
        m_strConf = m_Dir.Write("ZelTts.conf", text);
    }

    bool ready() const { return m_bReady; }
    std::string key(const std::string& voice) const { return "[" + m_strConf + "]SpeechFonts\\" + voice; }
    const std::vector<std::string>& phonemes(const std::string& voice) const { return m_Phonemes.at(voice); }

private:
    zeltest::TempDir m_Dir;
    std::map<std::string, std::vector<std::string>> m_Phonemes;
    std::string m_strConf;
    bool m_bReady;
};

BenchVoices& voices()
{
    static BenchVoices v;
    return v;
}

// A pseudo-random sentence of the voice's phonemes between two pauses.
struct BenchSentence {
    BenchSentence(const std::vector<std::string>& names, size_t count)
    {
        uint32_t seed = 2024;
        phonemes.resize(count);
        for (size_t i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            bool pause = i == 0 || i + 1 == count;
            const std::string& name = pause ? names[0] : names[1 + (seed >> 16) % (names.size() - 1)];
            labels.push_back(name);
        }
        for (size_t i = 0; i < count; ++i) {
            std::memset(&phonemes[i], 0, sizeof phonemes[i]);
            phonemes[i].dwSize = sizeof(tagTTSPhoneme);
            phonemes[i].lpName = &labels[i][0];
            phonemes[i].dwFlags = labels[i] == "_" ? TTSNLP_PHO_EVENT_PAUSE : 0;
        }
        std::memset(&sentence, 0, sizeof sentence);
        sentence.dwSize = sizeof sentence;
        sentence.dwPhonemeCount = static_cast<uint32_t>(count);
        sentence.lpPhonemes = phonemes.data();
    }
    // The durations the language module would give; writing rewrites them.
    void refresh()
    {
        for (size_t i = 0; i < phonemes.size(); ++i)
            phonemes[i].dwDuration = labels[i] == "_" ? 150 : 85;
    }
    std::vector<std::string> labels;
    std::vector<tagTTSPhoneme> phonemes;
    tagTTSSentence sentence;
};

void BM_SynthSentence(benchmark::State& state, const char* voice)
{
    if (!voices().ready()) {
        state.SkipWithError("the test voices could not be written");
        return;
    }
    TTSSYN_HANDLE h = TTSSYN_create(0, nullptr);
    if (TTSSYN_init(h, voices().key(voice).c_str()) != 0 || TTSSYN_setSpeedRatio(h, static_cast<int>(state.range(1))) != 0) {
        state.SkipWithError("the voice does not load");
        TTSSYN_close(h);
        return;
    }
    BenchSentence s(voices().phonemes(voice), static_cast<size_t>(state.range(0)));
    std::vector<short> buffer(4096);
    double seconds = 0.0;
    uint64_t samples = 0;
    for (auto _ : state) {
        s.refresh();
        auto begin = std::chrono::steady_clock::now();
        if (TTSSYN_writeSentence(h, &s.sentence) != 0) {
            state.SkipWithError("the sentence was refused");
            break;
        }
        for (;;) {
            unsigned long count = buffer.size();
            tagTTSPhoneme* event = nullptr;
            int result = TTSSYN_readBuffer(h, buffer.data(), &count, &event);
            if (result != 0)
                break;
            samples += count;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize(buffer.data());
    }
    const double phonemes = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
    if (phonemes > 0 && samples > 0) {
        state.counters["us_per_phoneme"] = seconds * 1e6 / phonemes;
        state.counters["rtf"] = seconds / (static_cast<double>(samples) / 16000.0);
        state.counters["audio_s"] = static_cast<double>(samples) / 16000.0 / static_cast<double>(state.iterations());
    }
    TTSSYN_close(h);
}

// Every size at normal speed and at half speed; the 60-phoneme sentence
// also at the other speeds, which all run the time-scaling stage.
void sentence_sizes(benchmark::internal::Benchmark* b)
{
    for (int phonemes : {10, 60, 200, 600}) {
        b->Args({phonemes, 100});
        b->Args({phonemes, 50});
        if (phonemes == 60) {
            for (int speed : {30, 75, 150, 300})
                b->Args({phonemes, speed});
        }
    }
    b->ArgNames({"phonemes", "speed"})->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_SynthSentence, wav, "wav")->Apply(sentence_sizes);
BENCHMARK_CAPTURE(BM_SynthSentence, vcm, "vcm")->Apply(sentence_sizes);
BENCHMARK_CAPTURE(BM_SynthSentence, letters, "letters")->Apply(sentence_sizes);
BENCHMARK_CAPTURE(BM_SynthSentence, letters_no_nuclei, "letters_no_nuclei")->Apply(sentence_sizes);

} // namespace

BENCHMARK_MAIN();
