/*
 * Tests the PICOLA time-scale stage through its C interface. QV_Picola_init sets the pitch-period
 * range and frame length from the sample rate, and QV_Picola_SetRatio turns a percentage into the
 * fixed-point q and copy factor. QV_Picola_process reads st->in and writes st->out, both set with
 * QV_IOBuffer_Def, returns the samples written and sets more when it needs input. RunPicola drives
 * whole signals in chunks and OneStep makes a single call.
 */
#include "dsp/qv_picola.h"
#include "support/speech_run.h"
#include "support/temp_dir.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QV_Picola> MakePicola(int rate, int ratio)
{
    auto st = std::make_unique<QV_Picola>();
    EXPECT_EQ(0, QV_Picola_init(st.get(), rate));
    EXPECT_EQ(0, QV_Picola_SetRatio(st.get(), ratio));
    return st;
}

// Feeds input in the given chunks, calling until PICOLA asks for more each
// time; fails instead of looping forever.
std::vector<short> RunPicola(QV_Picola* st, std::vector<short> input, const std::vector<size_t>& chunks)
{
    std::vector<short> output;
    // Each call gets this whole buffer anew; the check that position stays under size shows no
    // single call fills all 65536 samples.
    std::vector<short> buffer(65536);
    size_t pos = 0;
    for (size_t n : chunks) {
        // in.position counts the samples of this chunk taken so far, so once more is set it must
        // equal the chunk length.
        QV_IOBuffer_Def(&st->in, input.data() + pos, static_cast<int>(n));
        int more = 0;
        // Calls repeat while more is 0, since a call may write output and still hold unread input;
        // the call count only stops a state that never asks for more.
        for (int calls = 0; !more; ++calls) {
            if (calls > 100000) {
                ADD_FAILURE() << "PICOLA never asks for more input";
                return output;
            }
            QV_IOBuffer_Def(&st->out, buffer.data(), static_cast<int>(buffer.size()));
            const int written = QV_Picola_process(st, &more);
            EXPECT_EQ(written, st->out.position);
            EXPECT_LT(st->out.position, st->out.size);
            output.insert(output.end(), buffer.begin(), buffer.begin() + written);
        }
        EXPECT_EQ(static_cast<int>(n), st->in.position);
        pos += n;
    }
    return output;
}

// Calls PICOLA once with all of input available; returns samples written
// and samples consumed.
std::pair<int, int> OneStep(QV_Picola* st, std::vector<short>& out)
{
    // The change in in.position over the call is what this step took; more must stay 0, so callers
    // give far more input than one step uses.
    const int before = st->in.position;
    QV_IOBuffer_Def(&st->out, out.data(), static_cast<int>(out.size()));
    int more = 0;
    const int written = QV_Picola_process(st, &more);
    EXPECT_EQ(0, more);
    return {written, st->in.position - before};
}

} // namespace

TEST(Picola, InitDerivesPeriodsAndFrameFromTheRate)
{
    // The rows fit Pmin = rate / 350 and Pmax = rate / 60, truncated, with W = Pmax and N = 2 *
    // Pmax: 16000 / 60 = 266 gives N = 532. 36839 is the highest rate accepted and 700 the lowest.
    struct Case {
        int rate, pmin, pmax, n;
    } cases[] = {{16000, 45, 266, 532}, {8000, 22, 133, 266}, {22050, 63, 367, 734}, {700, 2, 11, 22}, {36839, 105, 613, 1226}};
    for (const Case& c : cases) {
        auto st = std::make_unique<QV_Picola>();
        ASSERT_EQ(0, QV_Picola_init(st.get(), c.rate)) << c.rate;
        EXPECT_EQ(c.pmin, st->Pmin);
        EXPECT_EQ(c.pmax, st->Pmax);
        EXPECT_EQ(c.pmax, st->W);
        EXPECT_EQ(c.n, st->N);
        EXPECT_EQ(100, QV_Picola_GetRatio(st.get()));
    }
    // Rates the frame buffer cannot hold are refused and leave nothing to run.
    for (int rate : {0, 699, 36840, 44100, -16000}) {
        auto st = std::make_unique<QV_Picola>();
        EXPECT_EQ(QV_PICOLA_E_ARG, QV_Picola_init(st.get(), rate)) << rate;
        EXPECT_EQ(0, st->N);
        int more = 0;
        EXPECT_EQ(0, QV_Picola_process(st.get(), &more));
        EXPECT_EQ(1, more);
    }
}

TEST(Picola, SetRatioGivesRateAndCopyFactor)
{
    // With r the ratio over 100, q is ratio * 65536 / 100 truncated plus one, but exactly 65536 at
    // 100. The factor is near 32768 / (r - 1) when lengthening and 32768 * r / (1 - r) when
    // shortening: 150 gives about 65536, 50 and 200 about 32768, and 100 gives 0.
    struct Case {
        int ratio;
        uint32_t q, factor;
    } cases[] = {
        {99, 64881, 3245832}, {200, 131073, 32767}, {100, 65536, 0},  {150, 98305, 65534},
        {50, 32769, 32770},   {33, 21627, 16139},   {300, 196609, 16383}, {101, 66192, 3273603},
    };
    auto st = MakePicola(16000, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(0, QV_Picola_SetRatio(st.get(), c.ratio));
        EXPECT_EQ(c.q, st->q);
        EXPECT_EQ(c.factor, st->factor);
        EXPECT_EQ(c.ratio, QV_Picola_GetRatio(st.get()));
    }
    // A ratio of 0 or below is refused and the previous one stays.
    for (int ratio : {0, -1, -100}) {
        EXPECT_EQ(QV_PICOLA_E_ARG, QV_Picola_SetRatio(st.get(), ratio));
        EXPECT_EQ(101, QV_Picola_GetRatio(st.get()));
    }
}

TEST(Picola, NullStateIsHarmless)
{
    int more = 0;
    EXPECT_EQ(QV_PICOLA_E_ARG, QV_Picola_init(nullptr, 16000));
    EXPECT_EQ(QV_PICOLA_E_ARG, QV_Picola_SetRatio(nullptr, 150));
    EXPECT_EQ(100, QV_Picola_GetRatio(nullptr));
    QV_Picola_Reset(nullptr);
    EXPECT_EQ(0, QV_Picola_process(nullptr, &more));
    EXPECT_EQ(1, more);
}

TEST(Picola, EmptyInputOnAFreshStateAsksForMore)
{
    auto st = MakePicola(16000, 150);
    QV_IOBuffer_Def(&st->in, nullptr, 0);
    int more = 0;
    EXPECT_EQ(0, QV_Picola_process(st.get(), &more));
    EXPECT_EQ(1, more);
}

TEST(Picola, RatioHundredPassesTheSignalThrough)
{
    std::vector<short> input = zeltest::SpeechLike(20000, 1);
    auto st = MakePicola(16000, 100);
    std::vector<short> output = RunPicola(st.get(), input, zeltest::RandomChunks(input.size(), 900, 2));
    // Everything but the last partial frame comes out unchanged.
    ASSERT_GE(output.size(), input.size() - static_cast<size_t>(st->N));
    ASSERT_LE(output.size(), input.size());
    EXPECT_TRUE(std::equal(output.begin(), output.end(), input.begin()));
}

TEST(Picola, RatioTwoHundredWritesTwoPeriodsPerPeriodConsumed)
{
    std::vector<short> input = zeltest::PeriodicTone(100, 40000);
    auto st = MakePicola(16000, 200);
    QV_IOBuffer_Def(&st->in, input.data(), static_cast<int>(input.size()));
    std::vector<short> out(4096);
    std::pair<int, int> first = OneStep(st.get(), out);
    // PeriodicTone repeats every 100 samples, so each step works on a period of 100 and, at ratio
    // 200, writes 200.
    EXPECT_EQ(200, first.first);
    EXPECT_EQ(532 + 100, first.second);  // the first frame, then one period
    for (int step = 0; step < 100; ++step) {
        std::pair<int, int> s = OneStep(st.get(), out);
        ASSERT_EQ(200, s.first) << step;
        ASSERT_EQ(100, s.second) << step;
    }
}

TEST(Picola, RatioFiftyWritesAboutOnePeriodPerTwoConsumed)
{
    std::vector<short> input = zeltest::PeriodicTone(100, 60000);
    auto st = MakePicola(16000, 50);
    QV_IOBuffer_Def(&st->in, input.data(), static_cast<int>(input.size()));
    std::vector<short> out(4096);
    OneStep(st.get(), out);
    int written = 0;
    int consumed = 0;
    for (int step = 0; step < 200; ++step) {
        std::pair<int, int> s = OneStep(st.get(), out);
        // L = T, one more now and then as the carry fills.
        ASSERT_TRUE(s.first == 100 || s.first == 101) << step;
        // Each step consumes one period plus the L samples it writes. The factor 32770 times the
        // period 100 is 3277000, which is 100 in Q15 with 200 left over. The carry gains 200 a
        // step, so a 101 appears about every 82 steps (16384 / 200).
        ASSERT_EQ(100 + s.first, s.second) << step;
        written += s.first;
        consumed += s.second;
    }
    EXPECT_NEAR(0.5, static_cast<double>(written) / consumed, 0.001);
}

TEST(Picola, RatioNinetyNineCarriesTheFractionOfTheCopyLength)
{
    std::vector<short> input = zeltest::PeriodicTone(100, 200000);
    auto st = MakePicola(16000, 99);
    QV_IOBuffer_Def(&st->in, input.data(), static_cast<int>(input.size()));
    std::vector<short> out(20000);
    const int expected[] = {9905, 9906, 9905, 9906, 9905, 9906};
    // product is the factor 3245832 times the period 100; shifted down by 15 it gives 9905 with
    // 16160 (0x3F20) left. That remainder is added to the carry each step. A sum of 16160 is below
    // half of 32768, so 9905 is written. The next sum, 32320, is past it, so 9906 is written and
    // the carry becomes 32320 - 32768 = -448.
    const int carries[] = {0x3F20, -448, 0x3F20 - 448, -896, 0x3F20 - 896, -1344};
    for (int step = 0; step < 6; ++step) {
        std::pair<int, int> s = OneStep(st.get(), out);
        EXPECT_EQ(324583200u, st->product);
        EXPECT_EQ(carries[step], st->carry) << step;
        EXPECT_EQ(expected[step], s.first) << step;
        // Step 0 also takes the first frame, so only later steps consume exactly one period plus
        // what they write.
        if (step > 0) {
            EXPECT_EQ(100 + expected[step], s.second) << step;
        }
    }
}

TEST(Picola, InputSplitAtRandomPointsGivesTheSameOutput)
{
    std::vector<short> input = zeltest::SpeechLike(48000, 7);
    for (int ratio : {33, 50, 70, 99, 100, 101, 150, 200, 300}) {
        SCOPED_TRACE(ratio);
        auto whole = MakePicola(16000, ratio);
        // The signal is fed once whole, then in random chunks of up to 1500 seeded by the ratio;
        // both runs must give identical samples.
        std::vector<short> expected = RunPicola(whole.get(), input, {input.size()});
        auto split = MakePicola(16000, ratio);
        std::vector<short> got = RunPicola(split.get(), input, zeltest::RandomChunks(input.size(), 1500, static_cast<unsigned>(ratio)));
        ASSERT_EQ(expected.size(), got.size());
        EXPECT_TRUE(expected == got);
        // Over the whole signal the length follows the ratio.
        EXPECT_NEAR(ratio / 100.0, static_cast<double>(expected.size()) / input.size(), 0.02 * ratio / 100.0);
    }
}

TEST(Picola, ResetForgetsAHalfFinishedStep)
{
    std::vector<short> input = zeltest::SpeechLike(3000, 3);
    auto st = MakePicola(16000, 150);
    RunPicola(st.get(), input, {1000});
    // Reset comes after a partial run. It also puts the ratio back to 100, which is why 150 is set
    // again below.
    QV_Picola_Reset(st.get());
    EXPECT_EQ(100, QV_Picola_GetRatio(st.get()));
    EXPECT_EQ(0, st->F);
    EXPECT_EQ(0, st->G);
    EXPECT_EQ(0, st->S);
    // After a reset the state behaves like a fresh one.
    QV_Picola_SetRatio(st.get(), 150);
    auto fresh = MakePicola(16000, 150);
    EXPECT_EQ(RunPicola(fresh.get(), input, {input.size()}), RunPicola(st.get(), input, {input.size()}));
}

// Long speech-like runs at the ratios of the speeds a voice is asked for,
// at rates whose window is no multiple of any block, fed in pieces of
// changing size, give the samples recorded from PICOLA (their hashes, in
// the data file): the same on every machine and in every build.
TEST(Picola, LongRunsGiveTheRecordedSamples)
{
    zeltest::RecordedRuns recorded(std::string(ZEL_TEST_SOURCE_DIR) + "/tests/audio/data/picola_runs.txt");
    ASSERT_TRUE(recorded.Loaded());
    const std::vector<short> input = zeltest::SpeechRunSignal(64000, 11);
    const struct {
        int rate, ratio;
    } runs[] = {{16000, 333}, {16000, 200}, {16000, 133}, {16000, 66}, {16000, 33}, {8000, 150}, {22050, 70}};
    for (const auto& run : runs) {
        const std::string key = std::to_string(run.rate) + "/" + std::to_string(run.ratio);
        // Chunk lengths of 1 to 3000 come from a generator seeded by the ratio, so each run splits
        // its input the same way every time.
        zeltest::RunRandom random(static_cast<uint32_t>(run.ratio));
        std::vector<size_t> chunks;
        for (size_t left = input.size(); left > 0;) {
            const size_t chunk = std::min<size_t>(left, 1 + random.Below(3000));
            chunks.push_back(chunk);
            left -= chunk;
        }
        auto st = MakePicola(run.rate, run.ratio);
        const std::string form = zeltest::RecordedForm(RunPicola(st.get(), input, chunks));
        EXPECT_EQ(form, recorded.Expected(key, form)) << key;
    }
}
