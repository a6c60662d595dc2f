// Unit selection (preselection and dynamic programme) on generated unit
// databases of 10k, 100k and 1M units and sentences of 10 to 600
// phonemes. "per_phoneme" is the time of one selection divided by its
// number of targets. The databases are made in memory, once per size.
//
//   selection_bench [--zel_iterations=N] [benchmark options]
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
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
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

const SelectorDatabase& database_of(size_t units)
{
    static std::map<size_t, std::unique_ptr<SelectorDatabase>> made;
    std::unique_ptr<SelectorDatabase>& db = made[units];
    if (!db) {
        zeltest::Lcg rng(units);
        zeltest::RandomVoiceOptions options;
        options.phonemes = 40;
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
    const SelectorDatabase& db = database_of(static_cast<size_t>(state.range(0)));
    const size_t phonemes = static_cast<size_t>(state.range(1));
    std::unique_ptr<SelectorEngine> engine = make_engine(db);
    zeltest::Lcg rng(phonemes);
    std::vector<UnitPhonological> sentence;
    while (sentence.empty())
        sentence = zeltest::RandomSentence(db, phonemes, rng);
    std::vector<UnitPhonological> targets = sentence;

    for (auto _ : state) {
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
    benchmark::Initialize(&argc, argv);
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark("BM_UnitSelection", BM_UnitSelection)
                                            ->ArgNames({"units", "phonemes"})
                                            ->ArgsProduct({{10000, 100000, 1000000}, {10, 50, 150, 600}})
                                            ->Unit(benchmark::kMicrosecond);
    if (!iterations.empty())
        b->Iterations(std::stoll(iterations));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
