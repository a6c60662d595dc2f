// Reading speech allocates nothing: every buffer of the read path (the
// concatenator's work buffer, the time-scaling stage, the audio source) is
// made when the voice loads or a sentence is written, never once a unit.
// The allocations of operator new on the reading thread are counted: the
// replacement is global, hence an executable of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "synth_fixtures.h"
#include "synth_test_support.h"
#include "voice/varnek.h"
#include "voice_fixture.h"

namespace {

thread_local bool t_bCounting = false;
thread_local long t_nAllocations = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (t_bCounting)
        ++t_nAllocations;
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

// Not inlined: where the compiler sees both the library's new and this
// delete it takes the pair for mismatched.
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using zeltest::PhonemeSpec;
using zeltest::TestSentence;

TEST(ReadAllocations, ReadingSentencesAllocatesNothing)
{
    zeltest::WorkDir work;
    const TestVoiceOptions options;
    zeltest::VoiceFiles files(work.Dir(), options);
    ASSERT_TRUE(files.Written());
    const std::string conf = zeltest::WriteConfiguration(work.Dir(), "ZelTts.conf", {{"v", files.Values(".wav")}});

    // Speed 100 reads the concatenator straight, 70 through time scaling.
    for (int speed : {100, 70}) {
        SCOPED_TRACE(speed);
        CVarnek driver(nullptr);
        ASSERT_EQ(driver.Init(zeltest::VoiceKey(conf, "v").c_str()), 0);
        ASSERT_EQ(driver.SetSpeed(speed), 0);
        for (int round = 0; round < 2; ++round) {
            std::vector<PhonemeSpec> specs;
            for (size_t i = 0; i < 40; ++i) {
                const bool pause = i == 0 || i == 20 || i == 39;
                specs.push_back({pause ? "_" : options.phonemes[1 + (i * 7 + round) % 9].c_str(), pause ? 120u : 90u,
                                 pause, 0});
            }
            TestSentence sentence(specs);
            ASSERT_EQ(driver.WriteSentence(sentence.Get()), 0);
            std::vector<short> buffer(700);
            long samples = 0;
            t_nAllocations = 0;
            for (int result = 0; result == 0;) {
                unsigned long count = buffer.size();
                tagTTSPhoneme* event = nullptr;
                t_bCounting = true;
                result = driver.ReadBuffer(buffer.data(), &count, &event);
                t_bCounting = false;
                samples += result == 0 ? static_cast<long>(count) : 0;
            }
            EXPECT_GT(samples, 16 * 3000);
            EXPECT_EQ(t_nAllocations, 0);
        }
    }
}

} // namespace
