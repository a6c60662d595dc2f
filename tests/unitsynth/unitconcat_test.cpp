#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth_fixtures.h"
#include "synth_test_support.h"
#include "join/crossfade.h"
#include "join/unitconcat.h"
#include "support/speech_run.h"
#include "unitconcat_run.h"

namespace {

using zeltest::MemorySource;
using zeltest::TestSentence;

const int kRate = 16000;
const int kOverlap = 160; // 10 ms at 16000 Hz

// Distinct, non-zero recorded samples.
std::vector<short> recording(size_t count)
{
    std::vector<short> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<short>(static_cast<int>((i * 37) % 30001) - 15000 + (i % 2 == 0 ? 1 : 0));
    return samples;
}

struct Unit {
    int start;
    unsigned lenleft;
    unsigned lenright;
};

// Record 0 a boundary, then the units, then the closing record.
std::vector<UnitPhonological> targets(const std::vector<Unit>& units)
{
    std::vector<UnitPhonological> records(units.size() + 2);
    std::memset(records.data(), 0, records.size() * sizeof(UnitPhonological));
    records[0].code = UNIT_NO_PHONEME;
    for (size_t i = 0; i < units.size(); ++i) {
        records[i + 1].start = units[i].start;
        records[i + 1].lenleft = static_cast<uint16_t>(units[i].lenleft);
        records[i + 1].lenright = static_cast<uint16_t>(units[i].lenright);
    }
    records.back().start = -1;
    return records;
}

std::vector<short> read_all(CUnitConcatenation& concat, unsigned chunk)
{
    std::vector<short> out;
    std::vector<short> buffer(chunk);
    for (;;) {
        unsigned got = concat.get_samples_linear16(buffer.data(), 0, chunk);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        if (got < chunk)
            return out;
    }
}

// A fade in from silence, as the cross-fade with an all-zero tail gives it.
short faded_in(short sample, int i)
{
    return static_cast<short>(static_cast<long double>(i) / kOverlap * sample);
}

TEST(UnitConcatenation, OverlapIsTenMillisecondsAtTheSourceRate)
{
    const struct {
        int rate;
        int overlap;
    } cases[] = {{22050, 220}, {8000, 80}, {16000, 160}, {0, 0}};
    for (const auto& c : cases) {
        MemorySource source({}, c.rate);
        CUnitConcatenation concat(&source, 10);
        EXPECT_EQ(concat.GetOverlap(), c.overlap) << c.rate;
        EXPECT_EQ(concat.get_sampling_rate(), c.rate);
    }
}

// Units recorded one after the other come out as the recording: exactly,
// but for the cross-fade samples, which truncate and so may lose 1.
TEST(UnitConcatenation, ContiguousUnitsReproduceTheRecording)
{
    MemorySource source(recording(8000), kRate);
    CUnitConcatenation concat(&source, 10);
    TestSentence sentence({{"a", 100, false, 0}, {"b", 100, false, 0}, {"c", 100, false, 0}, {"d", 100, false, 0}});
    std::vector<UnitPhonological> records = targets({{1000, 800, 600}, {2400, 700, 900}, {4000, 500, 400}});
    for (unsigned chunk : {37u, 800u, 4096u}) {
        concat.SetSentence(sentence.Get(), records.data());
        std::vector<short> out = read_all(concat, chunk);
        ASSERT_EQ(out.size(), 3900u) << chunk;
        const std::vector<short>& src = source.Samples();
        for (int i = 0; i < 3900; ++i) {
            bool crossFade = (i >= 1400 && i < 1400 + kOverlap) || (i >= 3000 && i < 3000 + kOverlap);
            if (i < kOverlap) {
                if (chunk == 37u) { // the first run fades in from silence
                    ASSERT_EQ(out[i], faded_in(src[1000 + i], i)) << i;
                }
            } else if (crossFade) {
                ASSERT_LE(std::abs(out[i] - src[1000 + i]), 1) << i;
            } else {
                ASSERT_EQ(out[i], src[1000 + i]) << i;
            }
        }
        EXPECT_FALSE(concat.HasSentence());
        short more[10];
        EXPECT_EQ(concat.get_samples_linear16(more, 0, 10), 0u);
    }
}

// The phoneme index moves at each middle; a read that ends exactly there
// moves it, and the next read starts with the right half.
TEST(UnitConcatenation, PhonemeIndexAdvancesAtTheMiddle)
{
    MemorySource source(recording(8000), kRate);
    CUnitConcatenation concat(&source, 10);
    TestSentence sentence({{"a", 100, false, 0}, {"b", 100, false, 0}, {"c", 100, false, 0}});
    std::vector<UnitPhonological> records = targets({{1000, 800, 600}, {2400, 700, 900}});
    concat.SetSentence(sentence.Get(), records.data());

    std::vector<short> buffer(2000);
    ASSERT_EQ(concat.get_samples_linear16(buffer.data(), 0, 799), 799u);
    EXPECT_EQ(concat.GetPhonemeIndex(), 0);
    ASSERT_EQ(concat.get_samples_linear16(buffer.data(), 0, 1), 1u);
    EXPECT_EQ(concat.GetPhonemeIndex(), 1);
    ASSERT_EQ(concat.get_samples_linear16(buffer.data(), 0, 1), 1u);
    EXPECT_EQ(buffer[0], source.Samples()[1800]);
    ASSERT_EQ(concat.get_samples_linear16(buffer.data(), 0, 599 + 700), 1299u);
    EXPECT_EQ(concat.GetPhonemeIndex(), 2);
}

// A first pause is played whole by the first unit: from the end of its
// left half when that is long enough, else behind silence.
TEST(UnitConcatenation, FirstPauseTakesTheEndOfTheLeftHalfOrSilence)
{
    const struct {
        unsigned lenleft;
        unsigned silence;   // zeros in front
        unsigned readStart; // first sample taken
    } cases[] = {{4000, 0, 5000 + 800}, {3200, 0, 5000}, {2000, 1200, 5000}};
    for (const auto& c : cases) {
        MemorySource source(recording(20000), kRate);
        CUnitConcatenation concat(&source, 10);
        TestSentence sentence({{"_", 200, true, 0}, {"a", 100, false, 0}, {"b", 100, false, 0}});
        int second = 5000 + static_cast<int>(c.lenleft) + 600;
        std::vector<UnitPhonological> records = targets({{5000, c.lenleft, 600}, {second, 500, 500}});
        concat.SetSentence(sentence.Get(), records.data());
        std::vector<short> out = read_all(concat, 1000);
        ASSERT_EQ(out.size(), 3200u + 600 + 1000) << c.lenleft;
        for (unsigned i = 0; i < c.silence; ++i)
            ASSERT_EQ(out[i], 0) << i;
        for (unsigned i = c.silence; i < 3200; ++i) {
            short expected = source.Samples()[c.readStart + i - c.silence];
            ASSERT_EQ(out[i], i < static_cast<unsigned>(kOverlap) ? faded_in(expected, static_cast<int>(i)) : expected)
                << c.lenleft << " at " << i;
        }
        EXPECT_EQ(out[3200], source.Samples()[5000 + c.lenleft]);
    }
}

// An inner pause gives half its length to each of its two units, divided
// by the speed ratio; the unit before it ends in silence without a tail.
TEST(UnitConcatenation, InnerPauseIsSplitBetweenItsUnits)
{
    const struct {
        float ratio;
        unsigned half;
    } cases[] = {{1.0f, 800}, {0.5f, 1600}, {2.0f, 400}};
    for (const auto& c : cases) {
        MemorySource source(recording(20000), kRate);
        CUnitConcatenation concat(&source, 10);
        concat.SetSpeedRatio(c.ratio);
        TestSentence sentence({{"a", 100, false, 0}, {"_", 100, true, 0}, {"b", 100, false, 0}});
        std::vector<UnitPhonological> records = targets({{1000, 1000, 1200}, {8000, 1500, 600}});
        concat.SetSentence(sentence.Get(), records.data());
        std::vector<short> out = read_all(concat, 512);
        ASSERT_EQ(out.size(), 1000u + c.half + c.half + 600) << c.ratio;
        const std::vector<short>& src = source.Samples();
        // Left of the pause: the unit's own samples, then (past its right
        // half and the overlap behind it) silence.
        unsigned played = std::min(c.half, 1200u + kOverlap);
        for (unsigned i = kOverlap; i < 1000 + played; ++i)
            ASSERT_EQ(out[i], src[1000 + i]) << c.ratio << " at " << i;
        for (unsigned i = 1000 + played; i < 1000 + c.half; ++i)
            ASSERT_EQ(out[i], 0) << c.ratio << " at " << i;
        // Right of the pause: the end of the left half, faded in from silence.
        unsigned begin = 1000 + c.half;
        unsigned from = 8000 + 1500 - c.half;
        EXPECT_EQ(out[begin], 0);
        for (unsigned i = kOverlap; i < c.half; ++i)
            ASSERT_EQ(out[begin + i], src[from + i]) << c.ratio << " at " << i;
    }
}

// A pause of 0 ms leaves a unit with an empty left half; the units after
// it still know their phonemes, so the final pause is played in full.
TEST(UnitConcatenation, ZeroLengthMiddleKeepsThePhonemesInStep)
{
    MemorySource source(recording(20000), kRate);
    CUnitConcatenation concat(&source, 10);
    TestSentence sentence({{"a", 100, false, 0}, {"_", 0, true, 0}, {"b", 100, false, 0}, {"_", 200, true, 0}});
    std::vector<UnitPhonological> records = targets({{1000, 800, 500}, {3000, 500, 800}, {6000, 800, 400}});
    concat.SetSentence(sentence.Get(), records.data());

    std::vector<short> buffer(800);
    ASSERT_EQ(concat.get_samples_linear16(buffer.data(), 0, 800), 800u);
    EXPECT_EQ(concat.GetPhonemeIndex(), 1);
    ASSERT_EQ(concat.get_samples_linear16(buffer.data(), 0, 800), 800u);
    EXPECT_EQ(buffer[kOverlap], source.Samples()[3000 + 500 + kOverlap]);
    EXPECT_EQ(concat.GetPhonemeIndex(), 2);
    std::vector<short> rest = read_all(concat, 1000);
    ASSERT_EQ(rest.size(), 800u + 3200u);
    EXPECT_EQ(concat.GetPhonemeIndex(), 3);
    for (size_t i = 800 + 400 + kOverlap; i < rest.size(); ++i)
        ASSERT_EQ(rest[i], 0) << i;
}

// The samples after the last unit of a sentence fade into the first unit
// of the next; Reset silences them.
TEST(UnitConcatenation, TailCarriesIntoTheNextSentenceUntilReset)
{
    MemorySource source(recording(20000), kRate);
    CUnitConcatenation concat(&source, 10);
    TestSentence first({{"a", 100, false, 0}, {"b", 100, false, 0}});
    TestSentence second({{"c", 100, false, 0}, {"d", 100, false, 0}});
    std::vector<UnitPhonological> one = targets({{1000, 400, 400}});
    std::vector<UnitPhonological> two = targets({{5000, 300, 300}});
    const std::vector<short>& src = source.Samples();

    concat.SetSentence(first.Get(), one.data());
    ASSERT_EQ(read_all(concat, 256).size(), 800u);
    concat.SetSentence(second.Get(), two.data());
    std::vector<short> out = read_all(concat, 256);
    ASSERT_EQ(out.size(), 600u);
    for (int i = 0; i < kOverlap; ++i) {
        double expected = src[1800 + i] * (kOverlap - i) / double(kOverlap) + i / double(kOverlap) * src[5000 + i];
        ASSERT_LE(std::fabs(out[i] - expected), 1.0) << i;
    }
    EXPECT_NE(out[0], 0);

    concat.Reset();
    concat.SetSentence(second.Get(), two.data());
    out = read_all(concat, 256);
    for (int i = 0; i < kOverlap; ++i)
        ASSERT_EQ(out[i], faded_in(src[5000 + i], i)) << i;
}

// Sentences of fewer than two phonemes have no unit: nothing is read.
TEST(UnitConcatenation, ShortSentencesHaveNoUnit)
{
    MemorySource source(recording(2000), kRate);
    CUnitConcatenation concat(&source, 10);
    TestSentence one({{"a", 100, false, 0}});
    TestSentence none({});
    std::vector<UnitPhonological> records = targets({});
    records[1].start = -1;
    records[1].lenleft = 800;
    short buffer[64];
    for (TestSentence* s : {&one, &none}) {
        concat.SetSentence(s->Get(), records.data());
        EXPECT_EQ(concat.get_samples_linear16(buffer, 0, 64), 0u);
        EXPECT_FALSE(concat.HasSentence());
    }
    concat.SetSentence(nullptr, nullptr);
    EXPECT_EQ(concat.get_samples_linear16(buffer, 0, 64), 0u);
    EXPECT_EQ(source.reads, 0);
}

TEST(UnitConcatenation, OversizedUnitIsAFatalError)
{
    zeltest::WorkDir work;
    MemorySource source(recording(2000), kRate);
    CUnitConcatenation concat(&source, 10);
    TestSentence sentence({{"a", 100, false, 0}, {"b", 100, false, 0}});
    std::vector<UnitPhonological> records = targets({{0, 50000, 50000}});
    concat.SetSentence(sentence.Get(), records.data());
    short buffer[16];
    EXPECT_EQ(zeltest::FatalMessage([&] { concat.get_samples_linear16(buffer, 0, 16); }), "CHUNK TOO BIG 100000");
    EXPECT_NE(work.QxLog().find("FATAL ERROR IN FILE:../src/unitconcat LINE:"), std::string::npos);
}

// Long pauses grow the work buffer (Reset shrinks it again), up to a
// bound beyond which the unit is refused rather than allocated.
TEST(UnitConcatenation, LongPausesGrowTheBufferWithinABound)
{
    zeltest::WorkDir work;
    MemorySource source(recording(4000), kRate);
    CUnitConcatenation concat(&source, 10);
    TestSentence sentence({{"_", 10000, true, 0}, {"a", 100, false, 0}});
    std::vector<UnitPhonological> records = targets({{1000, 800, 600}});
    concat.SetSentence(sentence.Get(), records.data());
    std::vector<short> out = read_all(concat, 4096);
    EXPECT_EQ(out.size(), 160000u + 600u);
    EXPECT_EQ(concat.GetBufferCapacity(), static_cast<unsigned>((160000 + 600 + kOverlap) * 1.5));
    concat.Reset();
    EXPECT_EQ(concat.GetBufferCapacity(), UNITCONCAT_BUFFER_SIZE);

    TestSentence endless({{"_", 4000000000u, true, 0}, {"a", 100, false, 0}});
    concat.SetSentence(endless.Get(), records.data());
    short buffer[16];
    EXPECT_NE(zeltest::FatalMessage([&] { concat.get_samples_linear16(buffer, 0, 16); }).find("CHUNK TOO BIG"),
              std::string::npos);
    EXPECT_EQ(concat.GetBufferCapacity(), UNITCONCAT_BUFFER_SIZE);
}

// The cross-fade is the weighted mean of tail and unit, truncated toward
// zero, to the sample: even where the mean is a whole number, which an
// inexact sum can miss by one (i / 160 is no binary fraction).
TEST(UnitConcatenation, CrossFadeIsTheTruncatedWeightedMean)
{
    // Units of 1600, the first one's tail of -3000.
    std::vector<short> samples(6000, 1600);
    std::fill(samples.begin() + 2800, samples.begin() + 2800 + kOverlap, -3000);
    MemorySource source(samples, kRate);
    CUnitConcatenation concat(&source, 10);
    TestSentence sentence({{"a", 100, false, 0}, {"b", 100, false, 0}, {"c", 100, false, 0}});
    std::vector<UnitPhonological> records = targets({{2000, 400, 400}, {3000, 500, 500}});
    concat.SetSentence(sentence.Get(), records.data());
    std::vector<short> out = read_all(concat, 333);
    ASSERT_EQ(out.size(), 1800u);
    for (int i = 0; i < kOverlap; ++i) {
        ASSERT_EQ(out[static_cast<size_t>(i)], i * 1600 / kOverlap) << i;
        ASSERT_EQ(out[800 + static_cast<size_t>(i)], (-3000 * (kOverlap - i) + i * 1600) / kOverlap) << i;
    }
}

// Every pair of extreme 16-bit samples at every position of fades of
// several lengths (vector steps, their remainders, the overlaps of the
// rates, the longest fade the vector path takes and one more):
// the exact weighted mean, truncated toward zero, which lies between the
// two samples, so no result ever needs clipping.
TEST(CrossFade, ExtremeSamplesAtEveryPositionGiveTheExactMean)
{
    const short extremes[] = {-32768, -32767, -16385, -1, 0, 1, 16383, 32766, 32767};
    const int lengths[] = {1, 2, 7, 8, 9, 15, 16, 80, 110, 160, 220, 441, 480, 655, 1000, 32767, 32768};
    for (int n : lengths) {
        for (short t : extremes) {
            for (short s : extremes) {
                // Tail and unit alternate between the pair and its swap, so
                // that every lane meets both orders.
                std::vector<short> tail(static_cast<size_t>(n)), samples(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    tail[static_cast<size_t>(i)] = (i / 3) % 2 ? s : t;
                    samples[static_cast<size_t>(i)] = (i / 3) % 2 ? t : s;
                }
                const std::vector<short> unit = samples;
                crossfade_linear16(tail.data(), samples.data(), n);
                for (int i = 0; i < n; ++i) {
                    const int64_t a = tail[static_cast<size_t>(i)], b = unit[static_cast<size_t>(i)];
                    const int64_t mean = (a * (n - i) + b * i) / n;
                    ASSERT_EQ(samples[static_cast<size_t>(i)], mean) << "n " << n << " at " << i << ": " << a << ", " << b;
                    ASSERT_GE(mean, std::min(a, b));
                    ASSERT_LE(mean, std::max(a, b));
                }
            }
        }
    }
}

// A long run stays within 1 of the samples recorded from the concatenator
// when it summed in extended precision (the file holds them as 16-bit
// little-endian words, the same on both architectures; README.md beside
// it says how it is recorded anew).
TEST(UnitConcatenation, LongRunStaysWithinOneOfTheRecordedRun)
{
    const std::vector<short> out = zeltest::ConcatenationRun();
    ASSERT_EQ(out.size(), 21906u);
    const std::vector<short> recorded =
        zeltest::RecordedSamples(std::string(ZEL_TEST_SOURCE_DIR) + "/tests/unitsynth/data/unitconcat_run.raw", out);
    ASSERT_EQ(recorded.size(), out.size());
    size_t differing = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_LE(std::abs(out[i] - recorded[i]), 1) << i;
        differing += out[i] != recorded[i];
    }
    // Only means that are whole numbers can differ.
    EXPECT_LT(differing, out.size() / 200);
}

} // namespace
