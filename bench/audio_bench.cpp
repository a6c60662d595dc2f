// Throughput of the sample codecs, PICOLA, the vocal-tract transform and
// the equalizer, in samples per second (items_per_second), on speech-like 16 kHz blocks.
// BM_Memcpy, a copy of the codecs' block, is the floor to compare them with.

#include "codec/codec.h"
#include "dsp/equalizer.h"
#include "dsp/qv_picola.h"
#include "dsp/vocal_tract.h"
#include "audio/test_signals.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The number of samples each benchmark iteration processes and reports through SetItemsProcessed.
const int kBlock = 4096;

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<short> signal = zeltest::SpeechLike(kBlock, 1);
    std::vector<short> block(kBlock);
    for (auto _ : state) {
        std::memcpy(block.data(), signal.data(), kBlock * sizeof(short));
        benchmark::DoNotOptimize(block.data());
        // ClobberMemory makes the copy count as observable, so the timed copy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Memcpy);

void BM_Codec(benchmark::State& state)
{
    // The codec type comes from the first argument and the volume from the second, one run per
    // Args pair below.
    std::unique_ptr<Codec> codec(CreateCodec(static_cast<CodecType>(state.range(0))));
    codec->SetVolume(static_cast<unsigned long>(state.range(1)));
    const std::vector<short> signal = zeltest::SpeechLike(kBlock, 1);
    std::vector<short> block = signal;
    for (auto _ : state) {
        // The block is refilled from the signal inside the timed loop, so every pass processes the
        // same input and the copy is part of each codec's time, as it is in BM_Memcpy.
        block = signal;
        codec->Process(block.data(), kBlock);
        benchmark::DoNotOptimize(codec->GetOutputBuffer());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Codec)
    ->ArgNames({"type", "volume"})
    ->Args({0, 100})
    ->Args({1, 100})
    ->Args({1, 80})
    ->Args({6, 100})
    ->Args({7, 100})
    ->Args({10, 100});

void BM_Picola(benchmark::State& state)
{
    auto picola = std::make_unique<QV_Picola>();
    QV_Picola_init(picola.get(), 16000);
    QV_Picola_SetRatio(picola.get(), static_cast<int>(state.range(0)));
    // Four seconds at 16 kHz, so successive iterations feed different stretches of speech.
    std::vector<short> signal = zeltest::SpeechLike(16000 * 4, 2);
    std::vector<short> out(4 * kBlock);
    size_t pos = 0;
    for (auto _ : state) {
        QV_IOBuffer_Def(&picola->in, signal.data() + pos, kBlock);
        int more = 0;
        // Processing repeats on the same input block until the call sets more. Each round resets
        // the output to the start of out, so earlier output is overwritten rather than
        // accumulated.
        while (!more) {
            QV_IOBuffer_Def(&picola->out, out.data(), static_cast<int>(out.size()));
            benchmark::DoNotOptimize(QV_Picola_process(picola.get(), &more));
        }
        // Taking the offset modulo (size - kBlock) keeps each block inside the signal. Example:
        // 64000 - 4096 = 59904, so after pos 57344 the next value is 61440 % 59904 = 1536.
        pos = (pos + kBlock) % (signal.size() - kBlock);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Picola)->ArgName("ratio")->Arg(70)->Arg(150)->Arg(300);

void BM_VocalTract(benchmark::State& state)
{
    CVocalTract tract(kBlock);
    // The ratio arguments 33 and 300 below are the two ends of the range SetRatio clamps to.
    tract.Init(16000, static_cast<short>(state.range(0)));
    const std::vector<short> signal = zeltest::SpeechLike(16000 * 4, 3);
    std::vector<short> block(kBlock);
    size_t pos = 0;
    for (auto _ : state) {
        // The block is copied first because Process transforms its buffer in place.
        std::copy(signal.begin() + static_cast<long>(pos), signal.begin() + static_cast<long>(pos) + kBlock, block.begin());
        benchmark::DoNotOptimize(tract.Process(block.data(), kBlock, kBlock));
        pos = (pos + kBlock) % (signal.size() - kBlock);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_VocalTract)->ArgName("ratio")->Arg(33)->Arg(70)->Arg(150)->Arg(300);

void BM_Equalizer(benchmark::State& state)
{
    CEqualizer eq;
    eq.Init("1;30;-20;50;-60");
    const std::vector<short> signal = zeltest::SpeechLike(kBlock, 4);
    std::vector<short> block(kBlock);
    for (auto _ : state) {
        block = signal;
        // The block is restored each pass so the equalizer always sees the same input.
        benchmark::DoNotOptimize(eq.Process(block.data(), kBlock));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Equalizer);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
