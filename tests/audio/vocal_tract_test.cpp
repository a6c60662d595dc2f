/*
 * Exercises the vocal-tract transform in two ways: through its C interface (VCT_*) on an instance
 * placed in test memory, and through the CVocalTract wrapper. Process(buffer, count, capacity)
 * transforms count samples in place and returns how many of them are output. A call with count 0
 * is the flush, which hands out held samples up to capacity. FlushAll drains that flush under
 * guard checks, and Sentence feeds a whole input in fixed reads and then flushes. The tests
 * measure lengths, pitch, held counts and buffer bounds through these helpers.
 */
#include "dsp/vct.h"
#include "dsp/vocal_tract.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A VCT instance in test-owned, suitably aligned memory.
class Instance {
public:
    // One uint64_t more than VCT_sizeof(n) / 8 rounds the byte count up, and uint64_t storage
    // starts on an 8-byte boundary; VCT_new_placement refuses a start two bytes off that boundary
    // (see PlacementNeedsEnoughAlignedMemory).
    explicit Instance(int n) : m_memory(static_cast<size_t>(VCT_sizeof(n)) / sizeof(uint64_t) + 1)
    {
        // The descriptor holds the size, an opaque user value that VCT_delete_placement hands back
        // unchanged, and the data pointer.
        m_desc = {static_cast<uint32_t>(VCT_sizeof(n)), 0xC0FFEE, m_memory.data()};
        // Null when the placement is refused, for instance when VCT_sizeof(n) is 0 because n is
        // too large.
        m_vct = VCT_new_placement(&m_desc, n);
    }
    VCT* get() const { return m_vct; }
    VCT* operator->() const { return m_vct; }

private:
    std::vector<uint64_t> m_memory;
    VCT_MemDesc m_desc;
    VCT* m_vct;
};

// Calls the flush with the given capacity until it gives nothing; what it
// gave. Fails on a write beyond the capacity.
std::vector<short> FlushAll(CVocalTract& tract, long capacity)
{
    // Every slot is reset to this value before each call, and the 8 slots past the capacity must
    // still hold it afterwards, which catches any write beyond the capacity.
    const short guard = 0x5A5A;
    std::vector<short> out;
    std::vector<short> buffer(static_cast<size_t>(capacity) + 8);
    // The call limit turns a flush that never returns 0 into a test failure instead of a hang.
    for (int call = 0; call < 100000; ++call) {
        std::fill(buffer.begin(), buffer.end(), guard);
        const long held = tract.GetHeld();
        // A count of 0 gives the transform no input, so the call only hands out held samples, at
        // most capacity of them.
        const long got = tract.Process(buffer.data(), 0, capacity);
        EXPECT_LE(got, capacity);
        // Each call must lower GetHeld by exactly what it returned; with capacity 1 the held count
        // drops by one per call.
        EXPECT_EQ(held - got, tract.GetHeld());
        for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
            EXPECT_EQ(guard, buffer[i]) << "write beyond the capacity";
        // A zero return ends the sentence's flush; what was gathered is the whole tail.
        if (got <= 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    ADD_FAILURE() << "the flush never ends";
    return out;
}

// One sentence through the transform as the voice passes it: blocks of up to
// read samples, then the flush within the same room.
std::vector<short> Sentence(CVocalTract& tract, const std::vector<short>& input, size_t read)
{
    std::vector<short> out;
    std::vector<short> block;
    // The last read may be short: 3360 samples in reads of 37 are 90 full reads and one of 30.
    for (size_t pos = 0; pos < input.size(); pos += read) {
        const size_t n = std::min(read, input.size() - pos);
        block.assign(input.begin() + static_cast<long>(pos), input.begin() + static_cast<long>(pos + n));
        // Count and capacity are both n: the block is transformed in place, and its first got
        // samples are the output, never more than went in.
        const long got = tract.Process(block.data(), static_cast<long>(n), static_cast<long>(n));
        EXPECT_LE(got, static_cast<long>(n));
        out.insert(out.end(), block.begin(), block.begin() + got);
    }
    // With a read size of 1 this drains the tail one sample per call.
    const std::vector<short> tail = FlushAll(tract, static_cast<long>(read));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Index of the last sample louder than level; -1 for none.
long LastLoud(const std::vector<short>& x, int level)
{
    // The i-- > 0 test walks from the last index down to 0 without wrapping the unsigned index; an
    // empty vector skips the loop and gives -1.
    for (size_t i = x.size(); i-- > 0;)
        if (std::abs(x[i]) > level)
            return static_cast<long>(i);
    return -1;
}

} // namespace

TEST(VocalTract, SizeGrowsBySixBytesPerBlockSample)
{
    // For n = 4096 the size is sizeof(VCT) plus 2 bytes for each of 6144 + 12288 + 1024 = 19456
    // shorts, which is 38912 bytes. Only the 3n term grows with n, and that term gives the six
    // bytes per sample.
    EXPECT_EQ(static_cast<int>(sizeof(VCT) + 2 * (6144 + 3 * 4096 + 1024)), VCT_sizeof(4096));
#if defined(__i386__)
    // On i386 this is 2596 + 38912 = 41508.
    EXPECT_EQ(41508, VCT_sizeof(4096));
    EXPECT_EQ(2596u, sizeof(VCT));
#endif
    // 21503 is the largest n with a nonzero size, so the six-byte step is checked right up to the
    // limit.
    for (int n : {1, 100, 4096, 21503})
        EXPECT_EQ(6, VCT_sizeof(n) - VCT_sizeof(n - 1)) << n;
    EXPECT_EQ(VCT_sizeof(100), VCT_sizeof(65536 + 100));  // only 16 bits count
    // The work capacity 3n + 1024 reaches 64512 + 1024 = 65536 at n = 21504; at 21503 it is 65533.
    EXPECT_EQ(0, VCT_sizeof(21504));                      // the work capacity would not fit
}

TEST(VocalTract, PlacementNeedsEnoughAlignedMemory)
{
    std::vector<uint64_t> memory(VCT_sizeof(4096) / sizeof(uint64_t) + 2);
    // One byte short of VCT_sizeof(4096) is refused, as are a null descriptor and a descriptor
    // without data.
    VCT_MemDesc desc = {static_cast<uint32_t>(VCT_sizeof(4096)) - 1, 7, memory.data()};
    EXPECT_EQ(nullptr, VCT_new_placement(&desc, 4096));
    EXPECT_EQ(nullptr, VCT_new_placement(nullptr, 4096));
    desc = {static_cast<uint32_t>(VCT_sizeof(4096)), 7, nullptr};
    EXPECT_EQ(nullptr, VCT_new_placement(&desc, 4096));
    desc = {static_cast<uint32_t>(VCT_sizeof(4096)), 7, reinterpret_cast<char*>(memory.data()) + 2};
    // The same memory two bytes past its aligned start is refused.
    EXPECT_EQ(nullptr, VCT_new_placement(&desc, 4096));
    // n = 21504 is refused however much room is given, since its size is 0.
    desc = {static_cast<uint32_t>(VCT_sizeof(21504)) + 200000, 7, memory.data()};
    EXPECT_EQ(nullptr, VCT_new_placement(&desc, 21504));

    // Filling the memory with a nonzero byte pattern first shows that placement sets each field
    // checked below itself, rather than relying on zeroed memory.
    std::memset(memory.data(), 0xAB, memory.size() * sizeof(uint64_t));
    desc = {static_cast<uint32_t>(VCT_sizeof(4096)), 7, memory.data()};
    VCT* v = VCT_new_placement(&desc, 4096);
    ASSERT_NE(nullptr, v);
    // A fresh instance has ratio 100 in both itself and its resampler, rate 16000, nothing held,
    // zero delay, and a work capacity of 3n + 1024 = 13312 for n = 4096.
    EXPECT_EQ(100, VCT_GetRatio(v));
    EXPECT_EQ(16000, v->wRate);
    EXPECT_EQ(0, VCT_held(v));
    EXPECT_EQ(0, v->sDelay);
    EXPECT_EQ(100, QV_Resamp_GetRatio(&v->resamp));
    EXPECT_EQ(3 * 4096 + 1024, v->wWorkCapacity);

    VCT_MemDesc back = {0, 0, nullptr};
    // Deleting writes the original size, user value and pointer back into the caller's descriptor.
    EXPECT_EQ(0, VCT_delete_placement(v, &back));
    EXPECT_EQ(desc.dwSize, back.dwSize);
    EXPECT_EQ(7u, back.dwUser);
    EXPECT_EQ(desc.pData, back.pData);
    // With the instance already deleted and no descriptor given, the call returns VCT_E_INSTANCE.
    EXPECT_EQ(VCT_E_INSTANCE, VCT_delete_placement(v, nullptr));
}

TEST(VocalTract, RatioIsClampedFromItsLowSixteenBits)
{
    Instance v(512);
    // Stored ratios are the input's low 16 bits clamped to 33..300. So 32 becomes 33, 301 becomes
    // 300 and -5 becomes 33; 65636 = 65536 + 100 becomes 100, and 0x10096 = 65536 + 150 becomes
    // 150.
    struct Case {
        int in, stored;
    } cases[] = {{32, 33}, {33, 33}, {301, 300}, {300, 300}, {65636, 100}, {150, 150}, {-5, 33}, {0x10096, 150}};
    for (const Case& c : cases) {
        EXPECT_EQ(0, VCT_SetRatio(v.get(), c.in));
        EXPECT_EQ(c.stored, VCT_GetRatio(v.get())) << c.in;
        // The resampler receives the same clamped value as the instance.
        EXPECT_EQ(c.stored, QV_Resamp_GetRatio(&v->resamp));
    }
    EXPECT_EQ(VCT_E_INSTANCE, VCT_SetRatio(nullptr, 150));
    EXPECT_EQ(VCT_E_INSTANCE, VCT_GetRatio(nullptr));

    CVocalTract tract(4096);
    // The wrapper's SetRatio still reports success when it clamps: 500 is stored as 300.
    EXPECT_TRUE(tract.SetRatio(500));
    EXPECT_EQ(300, tract.GetRatio());
}

TEST(VocalTract, RatioHundredLeavesTheSamplesAlone)
{
    CVocalTract tract(4096);
    ASSERT_TRUE(tract.Init(16000, 100));
    std::vector<short> samples = zeltest::SpeechLike(1000, 9);
    std::vector<short> copy = samples;
    // At ratio 100 every sample is returned, unchanged and in place.
    EXPECT_EQ(1000, tract.Process(samples.data(), 1000, 1000));
    EXPECT_EQ(copy, samples);
}

TEST(VocalTract, FirstBlockShorterThanAFrameGivesNothingYet)
{
    CVocalTract tract(4096);
    ASSERT_TRUE(tract.Init(16000, 150));
    short none[4] = {};
    EXPECT_EQ(0, tract.Process(none, 0, 4));
    std::vector<short> samples = zeltest::SpeechLike(500, 9);
    // 500 samples are shorter than a frame here, so none can be output and all 500 are held.
    EXPECT_EQ(0, tract.Process(samples.data(), 500, 500));
    // Such a sentence still comes out whole when it ends.
    EXPECT_EQ(500, tract.GetHeld());
    EXPECT_EQ(500, FlushAll(tract, 4096).size());
    EXPECT_EQ(0, tract.Process(none, 0, 4));
}

TEST(VocalTract, FlushNeverWritesBeyondTheCallersCapacity)
{
    CVocalTract tract(4096);
    ASSERT_TRUE(tract.Init(16000, 150));
    std::vector<short> input = zeltest::HarmonicTone(200, 16000, 64000);
    long got = 0;
    long flushed = 0;
    // Sixteen slots all set to one value; with capacity 10, slot 10 must keep that value after
    // every flush.
    std::vector<short> small(16, 0x1234);
    // Only whole 4096-sample blocks are fed: 15 of them, 61440 samples, fit in the 64000.
    for (size_t pos = 0; pos + 4096 <= input.size(); pos += 4096) {
        std::vector<short> block(input.begin() + static_cast<long>(pos), input.begin() + static_cast<long>(pos) + 4096);
        got += tract.Process(block.data(), 4096, 4096);
        // A small flush between blocks, in the middle of the stream, must still stay within its
        // capacity of 10.
        const long k = tract.Process(small.data(), 0, 10);
        ASSERT_LE(k, 10);
        ASSERT_EQ(0x1234, small[10]);
        flushed += k;
    }
    EXPECT_GT(flushed, 0);
    // Besides what the small flushes gave, the blocks' own output must exceed 57952 samples.
    EXPECT_GT(got, 60000 - 2048);
}

TEST(VocalTract, ReinitAtANewRateKeepsTheRatioInForce)
{
    Instance v(1024);
    ASSERT_EQ(0, VCT_init(v.get(), 16000));
    ASSERT_EQ(0, VCT_SetRatio(v.get(), 150));
    ASSERT_EQ(0, VCT_reinit(v.get(), 22050));
    // The frame length N is recomputed for the new rate, 734 at 22050. The ratio 150 stays set in
    // the instance, in PICOLA and in the resampler.
    EXPECT_EQ(734, v->picola.N);
    EXPECT_EQ(150, VCT_GetRatio(v.get()));
    EXPECT_EQ(150, QV_Picola_GetRatio(&v->picola));
    EXPECT_EQ(150, QV_Resamp_GetRatio(&v->resamp));

    // The same rate again changes nothing, not even a half-filled frame.
    std::vector<short> samples = zeltest::SpeechLike(300, 2);
    // 300 samples leave a partly filled frame, and the repeated rate must not touch its fill count
    // F.
    VCT_process(v.get(), samples.data(), 300, 0);
    const int filled = v->picola.F;
    EXPECT_EQ(0, VCT_reinit(v.get(), 22050));
    EXPECT_EQ(filled, v->picola.F);

    // A rate PICOLA cannot take leaves the samples as they are.
    EXPECT_EQ(QV_PICOLA_E_ARG, VCT_init(v.get(), 48000));
    std::vector<short> copy = samples;
    EXPECT_EQ(300, VCT_process(v.get(), samples.data(), 300, 0));
    EXPECT_EQ(copy, samples);
    CVocalTract tract(1024);
    EXPECT_FALSE(tract.Init(48000, 150));
}

TEST(VocalTract, DriftControlNeverStopsTheResampler)
{
    Instance v(4096);
    ASSERT_EQ(0, VCT_init(v.get(), 16000));
    ASSERT_EQ(0, VCT_SetRatio(v.get(), 33));
    std::vector<short> input = zeltest::SpeechLike(4096 * 4, 3);
    for (int block = 0; block < 4; ++block) {
        // Output far ahead of input and still falling: the controller
        // lowers the ratio on every block.
        v->resamp.ratio = 1;
        v->sDelay = -30000;
        std::vector<short> samples(input.begin() + block * 4096, input.begin() + (block + 1) * 4096);
        VCT_process(v.get(), samples.data(), 4096, 0);
        EXPECT_GE(QV_Resamp_GetRatio(&v->resamp), 1);
    }
}

TEST(VocalTract, ToneComesOutAtTheRatioTimesItsPitch)
{
    // Each case's expected pitch is the 200 Hz tone times ratio/100: 150 gives 300 Hz, 33 gives 66
    // Hz.
    struct Case {
        short ratio;
        double expected;
    } cases[] = {{150, 300}, {70, 140}, {33, 66}, {300, 600}};
    for (const Case& c : cases) {
        CVocalTract tract(4096);
        ASSERT_TRUE(tract.Init(16000, c.ratio));
        std::vector<short> input = zeltest::HarmonicTone(200, 16000, 16000 * 2);
        std::vector<short> output;
        // Two seconds of tone are fed in blocks of up to 4096, keeping only what each block
        // outputs.
        for (size_t pos = 0; pos < input.size(); pos += 4096) {
            const size_t n = std::min<size_t>(4096, input.size() - pos);
            std::vector<short> block(input.begin() + static_cast<long>(pos), input.begin() + static_cast<long>(pos + n));
            const long got = tract.Process(block.data(), static_cast<long>(n), static_cast<long>(n));
            output.insert(output.end(), block.begin(), block.begin() + got);
        }
        ASSERT_GT(output.size(), 16000u);
        // The first 4096 output samples are dropped, so the measurement sees only steady output.
        std::vector<short> steady(output.begin() + 4096, output.end());
        // The peak is searched between 0.7 and 1.4 times the expected pitch and must lie within 3
        // %, e.g. 300 ± 9 Hz for ratio 150.
        EXPECT_NEAR(c.expected, zeltest::DominantFrequency(steady, 16000, c.expected * 0.7, c.expected * 1.4),
                    c.expected * 0.03)
            << "ratio " << c.ratio;
    }
}

TEST(VocalTract, InputAndOutputCountsStayBalanced)
{
    std::vector<short> input = zeltest::SpeechLike(160000, 11);
    for (int maxBlock : {4096, 64}) {
        for (int ratio : {33, 70, 150, 300}) {
            SCOPED_TRACE(::testing::Message() << "ratio " << ratio << ", blocks up to " << maxBlock);
            Instance v(4096);
            ASSERT_EQ(0, VCT_init(v.get(), 16000));
            ASSERT_EQ(0, VCT_SetRatio(v.get(), ratio));
            long in = 0;
            long out = 0;
            int maxHeld = 0;
            int lowRatio = ratio;
            int highRatio = ratio;
            std::vector<short> block;
            // Chunk sizes are random up to maxBlock, seeded with the ratio, so each case repeats
            // the same cuts.
            for (size_t n : zeltest::RandomChunks(input.size(), static_cast<size_t>(maxBlock), static_cast<unsigned>(ratio))) {
                block.assign(input.begin() + in, input.begin() + in + static_cast<long>(n));
                const int got = VCT_process(v.get(), block.data(), static_cast<int>(n), 0);
                ASSERT_LE(got, static_cast<int>(n));
                // PICOLA's output never reaches the end of the work buffer.
                ASSERT_LT(v->picola.out.position, v->picola.out.size);
                in += static_cast<long>(n);
                out += got;
                // The peak FIFO fill and the resampler's lowest and highest ratio are sampled
                // after every chunk.
                maxHeld = std::max(maxHeld, VCT_held(v.get()));
                lowRatio = std::min(lowRatio, QV_Resamp_GetRatio(&v->resamp));
                highRatio = std::max(highRatio, QV_Resamp_GetRatio(&v->resamp));
            }
            // What has not come out is held by the FIFO or is the last
            // frame still inside PICOLA: nothing is lost, nothing piles up.
            EXPECT_LE(in - out - VCT_held(v.get()), 3 * v->picola.N);
            EXPECT_GE(in - out - VCT_held(v.get()), -v->picola.N);
            EXPECT_LT(maxHeld, 5000);
            // The drift control keeps the resampler near the ratio set.
            EXPECT_GE(lowRatio, ratio - ratio / 8 - 1);
            EXPECT_LE(highRatio, ratio + ratio / 8 + 1);
        }
    }
}

TEST(VocalTract, SamplesHeldWhenTheRatioReturnsToHundredComeOutInOrder)
{
    CVocalTract tract(4096);
    ASSERT_TRUE(tract.Init(16000, 150));
    std::vector<short> input = zeltest::HarmonicTone(200, 16000, 64000);
    std::vector<short> block;
    long held = 0;
    // Each block goes in at 150, and the ratio is put back to 100 after it. This repeats until a
    // block leaves samples in the FIFO; the ratio is set to 150 again before each next block.
    for (size_t pos = 0; pos + 700 <= input.size() && held == 0; pos += 700) {
        ASSERT_TRUE(tract.SetRatio(150));
        block.assign(input.begin() + static_cast<long>(pos), input.begin() + static_cast<long>(pos) + 700);
        tract.Process(block.data(), 700, 700);
        // At 100 the stages are bypassed: only what the FIFO holds is held.
        ASSERT_TRUE(tract.SetRatio(100));
        held = tract.GetHeld();
    }
    // The loop must find such a block, and the held count must stay under 1000 so the following
    // block of 1000 can show it.
    ASSERT_GT(held, 0);
    ASSERT_LT(held, 1000);

    // Back at 100 the held samples lead, the new block follows them.
    std::vector<short> fresh = zeltest::SpeechLike(1000, 5);
    block = fresh;
    EXPECT_EQ(1000, tract.Process(block.data(), 1000, 1000));
    // The output starts with the held samples, and from index held on it is fresh shifted by held;
    // the last held samples of fresh take their place in the FIFO.
    EXPECT_TRUE(std::equal(block.begin() + held, block.end(), fresh.begin()));
    EXPECT_EQ(held, tract.GetHeld());
    // The flush hands out the rest of the block; after it nothing is held
    // and the transform is skipped again.
    std::vector<short> rest(4096);
    // The flush returns exactly those last held samples of fresh.
    EXPECT_EQ(held, tract.Process(rest.data(), 0, 4096));
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + held, fresh.end() - held));
    EXPECT_EQ(0, tract.GetHeld());
    block = fresh;
    EXPECT_EQ(1000, tract.Process(block.data(), 1000, 1000));
    EXPECT_EQ(fresh, block);
}

TEST(VocalTract, SentenceComesOutAsLongAsItWentInWhateverTheReadSize)
{
    // The voice's sentence of 3360 samples, and a longer one.
    const std::vector<short> speech = zeltest::SpeechLike(3360, 4);
    const std::vector<short> longer = zeltest::SpeechLike(23457, 8);
    // Both rates and every read size, down to single samples, must give back exactly as many
    // samples as went in and leave nothing held.
    for (unsigned short rate : {16000, 36000}) {
        for (short ratio : {33, 70, 150, 300}) {
            for (size_t read : {1, 37, 4096}) {
                for (const std::vector<short>* input : {&speech, &longer}) {
                    SCOPED_TRACE(::testing::Message() << rate << " Hz, ratio " << ratio << ", reads of " << read
                                                      << ", " << input->size() << " samples");
                    CVocalTract tract(4096);
                    ASSERT_TRUE(tract.Init(rate, ratio));
                    EXPECT_EQ(input->size(), Sentence(tract, *input, read).size());
                    EXPECT_EQ(0, tract.GetHeld());
                }
            }
        }
    }
}

TEST(VocalTract, TailOfAToneComesOutAtTheEnd)
{
    const size_t n = 6000;
    const std::vector<short> tone = zeltest::HarmonicTone(200, 16000, n);
    for (short ratio : {33, 70, 150, 300}) {
        for (size_t read : {37, 4096}) {
            SCOPED_TRACE(::testing::Message() << "ratio " << ratio << ", reads of " << read);
            CVocalTract tract(4096);
            ASSERT_TRUE(tract.Init(16000, ratio));
            const std::vector<short> out = Sentence(tract, tone, read);
            ASSERT_EQ(n, out.size());
            // The tone sounds up to the end, with its strength: its last peak
            // lies within the last period of the transformed pitch.
            const long period = 16000 * 100 / (200 * ratio);
            // The last sample above 500 in magnitude must lie no further than one period plus 8
            // samples from the end.
            EXPECT_GE(LastLoud(out, 500), static_cast<long>(n) - period - 8);
            const std::vector<short> last(out.end() - 400, out.end());
            // The last 400 samples must keep more than 80 % of the tone's RMS.
            EXPECT_GT(zeltest::Rms(last), 0.8 * zeltest::Rms(tone));
        }
    }
}

TEST(VocalTract, NextSentenceStartsFromNothing)
{
    const std::vector<short> tone = zeltest::HarmonicTone(180, 16000, 5000);
    const std::vector<short> speech = zeltest::SpeechLike(7000, 6);
    const std::vector<short> silence(3000, 0);
    for (short ratio : {33, 150}) {
        for (size_t read : {37, 4096}) {
            SCOPED_TRACE(::testing::Message() << "ratio " << ratio << ", reads of " << read);
            CVocalTract tract(4096);
            ASSERT_TRUE(tract.Init(16000, ratio));
            ASSERT_EQ(tone.size(), Sentence(tract, tone, read).size());
            // Nothing of the tone spills into a silent sentence after it.
            EXPECT_EQ(silence, Sentence(tract, silence, read));
            // A sentence after another comes out as from a fresh transform.
            ASSERT_EQ(tone.size(), Sentence(tract, tone, read).size());
            // A second transform with no history gives the reference output for the speech
            // sentence.
            CVocalTract fresh(4096);
            ASSERT_TRUE(fresh.Init(16000, ratio));
            EXPECT_EQ(Sentence(fresh, speech, read), Sentence(tract, speech, read));
        }
    }
}

TEST(VocalTract, TailHandedOutOneSampleAtATime)
{
    const std::vector<short> input = zeltest::SpeechLike(9000, 12);
    for (short ratio : {33, 70, 300}) {
        SCOPED_TRACE(::testing::Message() << "ratio " << ratio);
        CVocalTract tract(4096);
        CVocalTract reference(4096);
        ASSERT_TRUE(tract.Init(16000, ratio));
        ASSERT_TRUE(reference.Init(16000, ratio));
        std::vector<short> a = input;
        std::vector<short> b = input;
        // Both transforms get the same input as 4096 and then 4904 samples, 9000 in total.
        const long got = tract.Process(a.data(), 4096, 4096) + tract.Process(a.data() + 4096, 4904, 4904);
        ASSERT_EQ(got, reference.Process(b.data(), 4096, 4096) + reference.Process(b.data() + 4096, 4904, 4904));
        const long held = tract.GetHeld();
        // After these two calls, everything that did not come out is held, and that must be more
        // than 100 samples.
        ASSERT_EQ(static_cast<long>(input.size()) - got, held);
        ASSERT_GT(held, 100);
        // FlushAll checks every call against the capacity and the count held.
        const std::vector<short> pieces = FlushAll(tract, 1);
        EXPECT_EQ(held, static_cast<long>(pieces.size()));
        EXPECT_EQ(FlushAll(reference, 4096), pieces);
    }
}

TEST(VocalTract, InitDropsWhatAnAbandonedSentenceHeld)
{
    CVocalTract tract(4096);
    ASSERT_TRUE(tract.Init(16000, 150));
    std::vector<short> input = zeltest::HarmonicTone(200, 16000, 5000);
    tract.Process(input.data(), 5000, 5000);
    ASSERT_GT(tract.GetHeld(), 0);
    // Init at the same rate and ratio drops the held samples of the unfinished sentence.
    ASSERT_TRUE(tract.Init(16000, 150));
    EXPECT_EQ(0, tract.GetHeld());
    short none[4] = {};
    EXPECT_EQ(0, tract.Process(none, 0, 4));
    // The next sentence is the transform's first.
    const std::vector<short> speech = zeltest::SpeechLike(4000, 3);
    CVocalTract fresh(4096);
    ASSERT_TRUE(fresh.Init(16000, 150));
    EXPECT_EQ(Sentence(fresh, speech, 4096), Sentence(tract, speech, 4096));
}

TEST(VocalTract, FlushDeliversExactlyWhatIsOwedBeyondTheFifosSize)
{
    Instance v(4096);
    ASSERT_EQ(0, VCT_init(v.get(), 16000));
    ASSERT_EQ(0, VCT_SetRatio(v.get(), 70));
    std::vector<short> input = zeltest::HarmonicTone(200, 16000, 3000);
    // The flush below is asked for what did not come out of these 3000 samples, plus three FIFO
    // sizes more.
    const int got = VCT_process(v.get(), input.data(), 3000, 0);
    // More than the FIFO can hold at once: it fills in rounds, and what the
    // stages cannot give is silence.
    int owed = 3000 - got + 3 * VCT_FIFO_SAMPLES;
    long total = 0;
    std::vector<short> out(4096 + 1, 0x5A5A);
    for (int calls = 0; owed > 0 && calls < 100; ++calls) {
        // VCT_pending reports the whole owed count back each round.
        ASSERT_EQ(owed, VCT_pending(v.get(), owed));
        // Each call gives between 1 and 4096 samples and leaves slot 4096 untouched; the count
        // owed falls by what it gave, within 100 calls.
        const int k = VCT_flush(v.get(), out.data(), 4096, owed);
        ASSERT_GT(k, 0);
        ASSERT_LE(k, 4096);
        ASSERT_EQ(0x5A5A, out[4096]);
        owed -= k;
        total += k;
    }
    // The flush delivers exactly the sum owed. After that nothing is held, and a flush owing 0
    // gives 0.
    EXPECT_EQ(0, owed);
    EXPECT_EQ(3000 - got + 3 * VCT_FIFO_SAMPLES, total);
    EXPECT_EQ(0, VCT_held(v.get()));
    EXPECT_EQ(0, VCT_flush(v.get(), out.data(), 4096, 0));
}
