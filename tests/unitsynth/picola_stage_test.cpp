#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "join/out_picola.h"
#include "join/picola.h"
#include "support/speech_run.h"
#include "support/temp_dir.h"
#include "synth_fixtures.h"

namespace {

using zeltest::StreamSource;

// One period of a bumpy waveform, repeated: its AMDF has a clear minimum
// at the period and at its multiples only.
std::vector<short> periodic(int period, size_t count)
{
    std::vector<short> out(count);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < count; ++i) {
        double phase = 2 * pi * static_cast<double>(i % static_cast<size_t>(period)) / period;
        out[i] = static_cast<short>(6000 * std::sin(phase) + 2500 * std::sin(3 * phase + 0.4) + 900 * std::cos(7 * phase));
    }
    return out;
}

std::vector<short> ramp(size_t count)
{
    std::vector<short> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<short>(static_cast<int>(i % 20000) - 10000);
    return out;
}

// A stage wired between a stream and its output buffer.
struct Stage {
    explicit Stage(std::vector<short> input) : source(std::move(input)), out(new COutPicola)
    {
        picola.IO_Def(&source, out.get());
        out->SetPicola(&picola);
    }
    std::vector<short> read_all(unsigned chunk = 700)
    {
        std::vector<short> result, buffer(chunk);
        for (;;) {
            unsigned got = out->get_samples_linear16(buffer.data(), 0, chunk);
            result.insert(result.end(), buffer.begin(), buffer.begin() + got);
            if (got < chunk)
                return result;
        }
    }
    StreamSource source;
    std::unique_ptr<COutPicola> out;
    CPicola picola;
};

TEST(Picola, AmdfFindsThePeriodAndPrefersTheSmallerLagOnTies)
{
    const struct {
        std::vector<short> signal;
        int expected;
    } cases[] = {
        {periodic(100, 512), 100},
        {periodic(37, 512), 37},
        {periodic(50, 512), 50},                  // 100, 150, 200 and 250 tie with it
        {std::vector<short>(512, 1234), PICOLA_PERIOD_MIN}, // every lag ties
    };
    for (const auto& c : cases)
        EXPECT_EQ(amdfpitch(PICOLA_PERIOD_MIN, PICOLA_PERIOD_MAX, PICOLA_WINDOW, c.signal.data()), c.expected);
    EXPECT_EQ(covpitch(PICOLA_PERIOD_MIN, PICOLA_PERIOD_MAX, PICOLA_WINDOW, periodic(100, 512).data()) % 100, 0);
}

// The sum written out, lag by lag.
int direct_amdf(int Pmin, int Pmax, int W, const short* buffer)
{
    int best = Pmin;
    long long bestSum = -1;
    for (int lag = Pmin; lag <= Pmax; ++lag) {
        long long sum = 0;
        for (int j = 0; j < W; ++j)
            sum += std::abs(buffer[j + lag] - buffer[j]);
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// The search gives the lag of the smallest sum where shortcuts could go
// wrong: ties, full-scale differences, windows and lag ranges of odd
// sizes, sums beyond 32 bits.
TEST(Picola, AmdfIsTheLagOfTheSmallestSum)
{
    const std::vector<short> speech = zeltest::SpeechRunSignal(200000, 5);
    zeltest::RunRandom random(3);
    int last = 0;
    for (size_t at = 0; at + PICOLA_FRAME <= speech.size(); at += 97) {
        const short* frame = speech.data() + at;
        const int expected = direct_amdf(PICOLA_PERIOD_MIN, PICOLA_PERIOD_MAX, PICOLA_WINDOW, frame);
        ASSERT_EQ(amdfpitch(PICOLA_PERIOD_MIN, PICOLA_PERIOD_MAX, PICOLA_WINDOW, frame), expected) << "frame at " << at;
        // A first guess, good, bad or out of range, changes nothing.
        const int guess = static_cast<int>(random.Below(300));
        for (int hint : {last, guess, expected, expected + 1, PICOLA_PERIOD_MIN - 1, PICOLA_PERIOD_MAX + 1})
            ASSERT_EQ(amdfpitch(PICOLA_PERIOD_MIN, PICOLA_PERIOD_MAX, PICOLA_WINDOW, frame, hint), expected)
                << "frame at " << at << ", guess " << hint;
        last = expected;
    }
    const std::vector<short> floor(600, -32768);
    std::vector<short> square(140000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 3) % 2 ? 32767 : -32768;
    const struct {
        int Pmin, Pmax, W;
        const short* buffer;
    } cases[] = {
        {1, 7, 5, speech.data() + 1000},
        {3, 300, 1, speech.data() + 2000},
        {31, 257, 33, speech.data() + 3000},
        {0, 40, 100, speech.data() + 4000},      // lag 0 sums to 0
        {50, 49, 256, speech.data()},            // no lag but Pmin
        {32, 256, 0, speech.data()},             // every sum 0
        {1, 7, 130000, square.data()},           // sums beyond 2^32
        {32, 256, 256, floor.data()},
    };
    for (const auto& c : cases) {
        const int expected = direct_amdf(c.Pmin, c.Pmax, c.W, c.buffer);
        EXPECT_EQ(amdfpitch(c.Pmin, c.Pmax, c.W, c.buffer), expected) << c.Pmin << ".." << c.Pmax << " over " << c.W;
        EXPECT_EQ(amdfpitch(c.Pmin, c.Pmax, c.W, c.buffer, c.Pmax), expected) << c.Pmin << ".." << c.Pmax << " over " << c.W;
    }
}

TEST(Picola, OlaFadesFromTheFirstIntoTheSecond)
{
    std::vector<short> a(5, 1000), b(5, -1000);
    ola(5, a.data(), b.data());
    EXPECT_EQ(b, (std::vector<short>{1000, 500, 0, -500, -1000}));
}

// Samples written and copied per period decision: one period repeated
// (ratio above 1) or dropped (below 1), and L x T copied, the rounding
// error carried over.
TEST(Picola, CopyLengthsFollowTheRatio)
{
    const struct {
        float ratio;
        std::vector<int> copies;
        std::vector<int> written;
    } cases[] = {
        {2.0f, {100, 100, 100}, {200, 200, 200}},
        {0.5f, {100, 100, 100}, {100, 100, 100}},
        {1.25f, {400, 400, 400}, {500, 500, 500}},
        {1.3f, {333, 334, 333, 333, 334, 333}, {433, 434, 433, 433, 434, 433}},
    };
    for (const auto& c : cases) {
        Stage stage(periodic(100, 40000));
        stage.picola.SetRatio(c.ratio);
        size_t consumed = 0;
        for (size_t step = 0; step < c.copies.size(); ++step) {
            int written = stage.picola.Process();
            EXPECT_EQ(stage.picola.GetPeriod(), 100) << c.ratio;
            EXPECT_EQ(stage.picola.GetLastCopy(), c.copies[step]) << c.ratio << " step " << step;
            EXPECT_EQ(written, c.written[step]) << c.ratio << " step " << step;
            // The input consumed per decision: c (slower) or T + c (faster),
            // with the frame of 512 read ahead.
            size_t used = c.ratio > 1.0f ? c.copies[step] : 100 + c.copies[step];
            consumed += used;
            EXPECT_EQ(stage.source.Consumed(), consumed + PICOLA_FRAME) << c.ratio << " step " << step;
            stage.out->Clear();
        }
    }
}

// A periodic input stays periodic at every ratio, and its length scales by
// the ratio.
TEST(Picola, PeriodicInputStaysPeriodic)
{
    for (float ratio : {0.5f, 0.8f, 1.25f, 1.5f, 2.0f, 3.0f}) {
        const size_t inputLength = 48000;
        Stage stage(periodic(80, inputLength));
        stage.picola.SetRatio(ratio);
        std::vector<short> out = stage.read_all();
        double expected = ratio * inputLength;
        EXPECT_NEAR(static_cast<double>(out.size()), expected, 0.01 * expected + 600) << ratio;
        ASSERT_GT(out.size(), 2000u);
        // The end holds the frame that ran dry; check well before it.
        for (size_t i = 0; i + 80 + PICOLA_FRAME * 2 < out.size(); ++i)
            ASSERT_LE(std::abs(out[i + 80] - out[i]), 1) << ratio << " at " << i;
    }
}

// An input that runs dry mid-frame: what is left comes out once, then
// nothing.
TEST(Picola, DryInputEndsTheStreamOnce)
{
    Stage stage(periodic(100, 700));
    stage.picola.SetRatio(2.0f);
    std::vector<short> out = stage.read_all(64);
    EXPECT_GT(out.size(), 700u);
    EXPECT_EQ(stage.picola.Process(), 0);
    short buffer[8];
    EXPECT_EQ(stage.out->get_samples_linear16(buffer, 0, 8), 0u);
}

TEST(Picola, SameRatioKeepsTheStateOtherRatiosRestart)
{
    Stage stage(ramp(20000));
    stage.picola.SetRatio(2.0f);
    stage.picola.Process();
    size_t consumed = stage.source.Consumed();
    stage.picola.SetRatio(2.0f);
    stage.picola.Process();
    EXPECT_LT(stage.source.Consumed() - consumed, static_cast<size_t>(PICOLA_FRAME));
    consumed = stage.source.Consumed();
    stage.picola.SetRatio(1.5f);
    stage.picola.Process();
    EXPECT_GE(stage.source.Consumed() - consumed, static_cast<size_t>(PICOLA_FRAME));
}

// Reset (and a ratio of exactly 1.0) passes the input through.
TEST(Picola, UnitRatioPassesThrough)
{
    Stage stage(ramp(3000));
    stage.picola.SetRatio(2.0f);
    stage.picola.Reset();
    EXPECT_EQ(stage.read_all(), ramp(3000));
}

// Flushing hands out exactly the samples read but not processed, so the
// input can be read on directly with nothing lost and nothing played twice.
TEST(Picola, FlushHandsOutTheUnprocessedInputOnce)
{
    for (float ratio : {0.6f, 2.0f}) {
        std::vector<short> input = ramp(20000);
        Stage stage(input);
        stage.picola.SetRatio(ratio);
        for (int i = 0; i < 5; ++i)
            stage.picola.Process();
        stage.out->Clear();
        int flushed = stage.picola.Flush();
        EXPECT_GT(flushed, 0);
        std::vector<short> held(static_cast<size_t>(flushed));
        ASSERT_EQ(stage.out->read_held(held.data(), static_cast<unsigned>(flushed)), static_cast<unsigned>(flushed));
        size_t consumed = stage.source.Consumed();
        EXPECT_EQ(held, std::vector<short>(input.begin() + static_cast<long>(consumed) - flushed,
                                           input.begin() + static_cast<long>(consumed)));
        EXPECT_EQ(stage.picola.Flush(), 0);
        EXPECT_EQ(stage.out->GetHeld(), 0u);
    }
}

// Long speech-like runs at the speeds a voice is asked for, read in pieces
// of changing size, give the samples recorded from the stage (their hashes,
// in the data file): the same on every machine and in every build.
TEST(Picola, LongRunsGiveTheRecordedSamples)
{
    zeltest::RecordedRuns recorded(std::string(ZEL_TEST_SOURCE_DIR) + "/tests/unitsynth/data/picola_runs.txt");
    ASSERT_TRUE(recorded.Loaded());
    for (int speed : {30, 50, 75, 150, 300}) {
        Stage stage(zeltest::SpeechRunSignal(64000, 11));
        stage.picola.SetRatio(100.0f / static_cast<float>(speed));
        zeltest::RunRandom random(static_cast<uint32_t>(speed));
        std::vector<short> out, buffer(4096);
        for (;;) {
            const unsigned chunk = 1 + random.Below(4096);
            const unsigned got = stage.out->get_samples_linear16(buffer.data(), 0, chunk);
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
            if (got < chunk)
                break;
        }
        const std::string form = zeltest::RecordedForm(out);
        EXPECT_EQ(form, recorded.Expected(std::to_string(speed), form)) << "speed " << speed;
    }
}

TEST(Picola, OutputAppendsAreBoundedByItsCapacity)
{
    std::unique_ptr<COutPicola> out(new COutPicola);
    std::vector<short> block(50000, 7);
    out->write_samples_linear16(block.data(), 50000);
    out->write_samples_linear16(block.data(), 50000);
    EXPECT_EQ(out->GetHeld(), OUT_PICOLA_SIZE);
    std::vector<short> buffer(30000);
    EXPECT_EQ(out->read_held(buffer.data(), 30000), 30000u);
    // Room freed at the front is used again.
    out->write_samples_linear16(block.data(), 50000);
    EXPECT_EQ(out->GetHeld(), OUT_PICOLA_SIZE);
    EXPECT_EQ(out->get_samples_linear16(buffer.data(), 0, 30000), 30000u);
    EXPECT_EQ(buffer[29999], 7);
}

} // namespace
