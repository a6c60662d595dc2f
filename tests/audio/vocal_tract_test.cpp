#include "vct.h"
#include "vocal_tract.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A VCT instance in test-owned, suitably aligned memory.
class Instance {
public:
    explicit Instance(int n) : m_memory(static_cast<size_t>(VCT_sizeof(n)) / sizeof(uint64_t) + 1)
    {
        m_desc = {static_cast<uint32_t>(VCT_sizeof(n)), 0xC0FFEE, m_memory.data()};
        m_vct = VCT_new_placement(&m_desc, n);
    }
    VCT* get() const { return m_vct; }
    VCT* operator->() const { return m_vct; }

private:
    std::vector<uint64_t> m_memory;
    VCT_MemDesc m_desc;
    VCT* m_vct;
};

} // namespace

TEST(VocalTract, SizeGrowsBySixBytesPerBlockSample)
{
    EXPECT_EQ(static_cast<int>(sizeof(VCT) + 2 * (6144 + 3 * 4096 + 1024)), VCT_sizeof(4096));
#if defined(__i386__)
    EXPECT_EQ(41508, VCT_sizeof(4096));
    EXPECT_EQ(2596u, sizeof(VCT));
#endif
    for (int n : {1, 100, 4096, 21503})
        EXPECT_EQ(6, VCT_sizeof(n) - VCT_sizeof(n - 1)) << n;
    EXPECT_EQ(VCT_sizeof(100), VCT_sizeof(65536 + 100));  // only 16 bits count
    EXPECT_EQ(0, VCT_sizeof(21504));                      // the work capacity would not fit
}

TEST(VocalTract, PlacementNeedsEnoughAlignedMemory)
{
    std::vector<uint64_t> memory(VCT_sizeof(4096) / sizeof(uint64_t) + 2);
    VCT_MemDesc desc = {static_cast<uint32_t>(VCT_sizeof(4096)) - 1, 7, memory.data()};
    EXPECT_EQ(nullptr, VCT_new_placement(&desc, 4096));
    EXPECT_EQ(nullptr, VCT_new_placement(nullptr, 4096));
    desc = {static_cast<uint32_t>(VCT_sizeof(4096)), 7, nullptr};
    EXPECT_EQ(nullptr, VCT_new_placement(&desc, 4096));
    desc = {static_cast<uint32_t>(VCT_sizeof(4096)), 7, reinterpret_cast<char*>(memory.data()) + 2};
    EXPECT_EQ(nullptr, VCT_new_placement(&desc, 4096));
    desc = {static_cast<uint32_t>(VCT_sizeof(21504)) + 200000, 7, memory.data()};
    EXPECT_EQ(nullptr, VCT_new_placement(&desc, 21504));

    std::memset(memory.data(), 0xAB, memory.size() * sizeof(uint64_t));
    desc = {static_cast<uint32_t>(VCT_sizeof(4096)), 7, memory.data()};
    VCT* v = VCT_new_placement(&desc, 4096);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(100, VCT_GetRatio(v));
    EXPECT_EQ(16000, v->wRate);
    EXPECT_EQ(0, VCT_held(v));
    EXPECT_EQ(0, v->sDelay);
    EXPECT_EQ(100, QV_Resamp_GetRatio(&v->resamp));
    EXPECT_EQ(3 * 4096 + 1024, v->wWorkCapacity);

    VCT_MemDesc back = {0, 0, nullptr};
    EXPECT_EQ(0, VCT_delete_placement(v, &back));
    EXPECT_EQ(desc.dwSize, back.dwSize);
    EXPECT_EQ(7u, back.dwUser);
    EXPECT_EQ(desc.pData, back.pData);
    EXPECT_EQ(-2, VCT_delete_placement(v, nullptr));
}

TEST(VocalTract, RatioIsClampedFromItsLowSixteenBits)
{
    Instance v(512);
    struct Case {
        int in, stored;
    } cases[] = {{32, 33}, {33, 33}, {301, 300}, {300, 300}, {65636, 100}, {150, 150}, {-5, 33}, {0x10096, 150}};
    for (const Case& c : cases) {
        EXPECT_EQ(0, VCT_SetRatio(v.get(), c.in));
        EXPECT_EQ(c.stored, VCT_GetRatio(v.get())) << c.in;
        EXPECT_EQ(c.stored, QV_Resamp_GetRatio(&v->resamp));
    }
    EXPECT_EQ(-2, VCT_SetRatio(nullptr, 150));
    EXPECT_EQ(-2, VCT_GetRatio(nullptr));

    CVocalTract tract(4096);
    EXPECT_TRUE(tract.SetRatio(500));
    EXPECT_EQ(300, tract.GetRatio());
}

TEST(VocalTract, RatioHundredLeavesTheSamplesAlone)
{
    CVocalTract tract(4096);
    ASSERT_TRUE(tract.Init(16000, 100));
    std::vector<short> samples = zeltest::SpeechLike(1000, 9);
    std::vector<short> copy = samples;
    EXPECT_EQ(1000, tract.Process(samples.data(), 1000, 1000));
    EXPECT_EQ(copy, samples);
}

TEST(VocalTract, FirstBlockShorterThanAFrameGivesNothingYet)
{
    CVocalTract tract(4096);
    ASSERT_TRUE(tract.Init(16000, 150));
    std::vector<short> samples = zeltest::SpeechLike(500, 9);
    EXPECT_EQ(0, tract.Process(samples.data(), 500, 500));
    short none[4] = {};
    EXPECT_EQ(0, tract.Process(none, 0, 4));
}

TEST(VocalTract, FlushNeverWritesBeyondTheCallersCapacity)
{
    CVocalTract tract(4096);
    ASSERT_TRUE(tract.Init(16000, 150));
    std::vector<short> input = zeltest::HarmonicTone(200, 16000, 64000);
    long got = 0;
    long flushed = 0;
    std::vector<short> small(16, 0x1234);
    for (size_t pos = 0; pos + 4096 <= input.size(); pos += 4096) {
        std::vector<short> block(input.begin() + static_cast<long>(pos), input.begin() + static_cast<long>(pos) + 4096);
        got += tract.Process(block.data(), 4096, 4096);
        const long k = tract.Process(small.data(), 0, 10);
        ASSERT_LE(k, 10);
        ASSERT_EQ(0x1234, small[10]);
        flushed += k;
    }
    EXPECT_GT(flushed, 0);
    EXPECT_GT(got, 60000 - 2048);
}

TEST(VocalTract, ReinitAtANewRateKeepsTheRatioInForce)
{
    Instance v(1024);
    ASSERT_EQ(0, VCT_init(v.get(), 16000));
    ASSERT_EQ(0, VCT_SetRatio(v.get(), 150));
    ASSERT_EQ(0, VCT_reinit(v.get(), 22050));
    EXPECT_EQ(734, v->picola.N);
    EXPECT_EQ(150, VCT_GetRatio(v.get()));
    EXPECT_EQ(150, QV_Picola_GetRatio(&v->picola));
    EXPECT_EQ(150, QV_Resamp_GetRatio(&v->resamp));

    // The same rate again changes nothing, not even a half-filled frame.
    std::vector<short> samples = zeltest::SpeechLike(300, 2);
    VCT_process(v.get(), samples.data(), 300, 0);
    const int filled = v->picola.F;
    EXPECT_EQ(0, VCT_reinit(v.get(), 22050));
    EXPECT_EQ(filled, v->picola.F);

    // A rate PICOLA cannot take leaves the samples as they are.
    EXPECT_EQ(-1, VCT_init(v.get(), 48000));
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
    struct Case {
        short ratio;
        double expected;
    } cases[] = {{150, 300}, {70, 140}, {33, 66}, {300, 600}};
    for (const Case& c : cases) {
        CVocalTract tract(4096);
        ASSERT_TRUE(tract.Init(16000, c.ratio));
        std::vector<short> input = zeltest::HarmonicTone(200, 16000, 16000 * 2);
        std::vector<short> output;
        for (size_t pos = 0; pos < input.size(); pos += 4096) {
            const size_t n = std::min<size_t>(4096, input.size() - pos);
            std::vector<short> block(input.begin() + static_cast<long>(pos), input.begin() + static_cast<long>(pos + n));
            const long got = tract.Process(block.data(), static_cast<long>(n), static_cast<long>(n));
            output.insert(output.end(), block.begin(), block.begin() + got);
        }
        ASSERT_GT(output.size(), 16000u);
        std::vector<short> steady(output.begin() + 4096, output.end());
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
            for (size_t n : zeltest::RandomChunks(input.size(), static_cast<size_t>(maxBlock), static_cast<unsigned>(ratio))) {
                block.assign(input.begin() + in, input.begin() + in + static_cast<long>(n));
                const int got = VCT_process(v.get(), block.data(), static_cast<int>(n), 0);
                ASSERT_LE(got, static_cast<int>(n));
                // PICOLA's output never reaches the end of the work buffer.
                ASSERT_LT(v->picola.out.position, v->picola.out.size);
                in += static_cast<long>(n);
                out += got;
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
    for (size_t pos = 0; pos + 700 <= input.size() && tract.GetHeld() == 0; pos += 700) {
        block.assign(input.begin() + static_cast<long>(pos), input.begin() + static_cast<long>(pos) + 700);
        tract.Process(block.data(), 700, 700);
    }
    const long held = tract.GetHeld();
    ASSERT_GT(held, 0);
    ASSERT_LT(held, 1000);

    // Back at 100 the held samples lead, the new block follows them.
    ASSERT_TRUE(tract.SetRatio(100));
    std::vector<short> fresh = zeltest::SpeechLike(1000, 5);
    block = fresh;
    EXPECT_EQ(1000, tract.Process(block.data(), 1000, 1000));
    EXPECT_TRUE(std::equal(block.begin() + held, block.end(), fresh.begin()));
    EXPECT_EQ(held, tract.GetHeld());
    // The flush hands out the rest of the block; after it nothing is held
    // and the transform is skipped again.
    std::vector<short> rest(4096);
    EXPECT_EQ(held, tract.Process(rest.data(), 0, 4096));
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + held, fresh.end() - held));
    EXPECT_EQ(0, tract.GetHeld());
    block = fresh;
    EXPECT_EQ(1000, tract.Process(block.data(), 1000, 1000));
    EXPECT_EQ(fresh, block);
}
