// Unit selection (preselection and dynamic programme) on generated unit
// databases of 10k, 100k and 1M units and sentences of 10 to 600
// phonemes. "per_phoneme" is the time of one selection divided by its
// number of targets. The databases are made in memory, once per size.
// "sentences" is how many different sentences the iterations take in
// turn: with one, the processor learns the branches of that sentence's
// selection and the short sentences look cheaper than text ever makes
// them; 64 is what speaking text meets.
//
//   selection_bench [--zel_iterations=N] [--zel_phonemes=N] [benchmark options]
//
// --zel_phonemes=N sets the size of the databases' phoneme set (2 to 255,
// the pause included; 40 by default). A diphone's run of the sorted index
// holds about units / N^2 units: 625 at 1M units with 40, 10,000 with 10,
// as a real voice's few longest runs do.
//
// --zel_iterations=N runs each benchmark N times exactly, for instruction
// counts that do not depend on the machine's load (valgrind --tool=callgrind
// --toggle-collect='SelectorEngine::unit_selection*').

#include "database/data_in_file.h"
#include "options.h"
#include "select/selector_engine.h"
#include "unit_database_builder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A voice's coefficient file of a common kind: 10 candidates per target,
// two phonemes of context, every term weighed.
std::unique_ptr<SelectorEngine> make_engine(const SelectorDatabase& db)
{
    std::string text = zeltest::SelectionWeights().Text();
    FILE* file = fmemopen(&text[0], text.size(), "r");
    if (!file)
        throw std::runtime_error("fmemopen failed");
    DataInFile in(file);
    std::unique_ptr<SelectorEngine> engine(new SelectorEngine(&db, in));
    std::fclose(file);
    return engine;
}

const SelectorDatabase& database_of(size_t units, unsigned phonemeSet)
{
    static std::map<std::pair<size_t, unsigned>, std::unique_ptr<SelectorDatabase>> made;
    std::unique_ptr<SelectorDatabase>& db = made[std::make_pair(units, phonemeSet)];
    if (!db) {
        zeltest::Lcg rng(units);
        zeltest::RandomVoiceOptions options;
        options.phonemes = phonemeSet;
        options.units = units;
        options.recording = 60;
        options.tones = 4;
        options.nbCep = 10;
        db.reset(new SelectorDatabase(zeltest::RandomDatabase(options, rng)));
        // As a loaded voice has it.
        db->index_units();
    }
    return *db;
}

void BM_UnitSelection(benchmark::State& state)
{
    const SelectorDatabase& db = database_of(static_cast<size_t>(state.range(0)), static_cast<unsigned>(state.range(3)));
    const size_t phonemes = static_cast<size_t>(state.range(1));
    const size_t count = static_cast<size_t>(state.range(2));
    std::unique_ptr<SelectorEngine> engine = make_engine(db);
    zeltest::Lcg rng(phonemes);
    std::vector<std::vector<UnitPhonological>> sentences;
    while (sentences.size() < count) {
        std::vector<UnitPhonological> sentence = zeltest::RandomSentence(db, phonemes, rng);
        if (!sentence.empty())
            sentences.push_back(std::move(sentence));
    }

    size_t turn = 0;
    for (auto _ : state) {
        std::vector<UnitPhonological>& targets = sentences[turn];
        turn = (turn + 1) % count;
        engine->unit_selection(targets[1], static_cast<int>(phonemes), false, nullptr);
        benchmark::DoNotOptimize(targets.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(phonemes));
    state.counters["per_phoneme"] = benchmark::Counter(static_cast<double>(phonemes),
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

int main(int argc, char** argv)
{
    const std::string iterations = zelbench::TakeOption(argc, argv, "--zel_iterations");
    const std::string phonemes = zelbench::TakeOption(argc, argv, "--zel_phonemes");
    long phonemeSet = 40;
    if (!phonemes.empty()) {
        char* end = nullptr;
        phonemeSet = std::strtol(phonemes.c_str(), &end, 10);
        if (*end != '\0' || phonemeSet < 2 || phonemeSet > 255) {
            std::fprintf(stderr, "selection_bench: --zel_phonemes takes 2 to 255, not %s\n", phonemes.c_str());
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark("BM_UnitSelection", BM_UnitSelection)
                                            ->ArgNames({"units", "phonemes", "sentences", "phoneme_set"})
                                            ->ArgsProduct({{10000, 100000, 1000000}, {10, 50, 150, 600}, {1, 64}, {phonemeSet}})
                                            ->Unit(benchmark::kMicrosecond);
    if (!iterations.empty())
        b->Iterations(std::stoll(iterations));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
