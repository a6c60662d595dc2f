// The codec's volume against a volume setting made on another thread: a
// setting changes the main voice's ratio, then gives the codec that ratio
// under the codec's lock; a codec made meanwhile (an output's or a pull
// read's codec set while it was held) must not take the ratio from before.

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "codec/codec.h"
#include "engine/support/engine_fixture.h"
#include "engine/support/engine_probe.h"
#include "support/thread_state.h"
#include "support/wait_until.h"
#include "voice/speech_font.h"

namespace {

using zeltest::EngineFixture;

class EngineCodecVolume : public EngineFixture {};

// A holder releases the codec (the end of a pull read or an output) after
// another codec was set while it held it: the new codec is made then. The
// release waits for the codec's lock while a volume setting's first step
// changes the main voice's ratio; the codec made once the lock is free has
// that ratio, which the setting's second step (under the lock) would give
// it as well. Reading the ratio before the lock, the release made the
// codec with the old ratio after the setting had run.
TEST_F(EngineCodecVolume, CodecMadeOnReleaseHasTheRatioSetWhileItWaited)
{
    auto engine = Open();
    CSpeechFont* voice = engine->GetMainVoice();
    ASSERT_NE(voice, nullptr);
    voice->SetVolumeRatio(100);
    ASSERT_EQ(engine->HoldCodec(), CodecType::CoderPCM);
    // Held: the codec set follows the release.
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_CODEC, static_cast<unsigned long>(CodecType::CoderMULaw)), 0);

    CZelLock& codecLock = CEngineProbe::m_codecLock(*engine);
    std::atomic<int> releaser{0};
    std::future<void> release;
    {
        CZelLockGuard hold(codecLock);
        CEngine* e = engine.get();
        release = std::async(std::launch::async, [e, &releaser] {
            releaser = zeltest::CurrentThreadId();
            e->ReleaseCodec();
        });
        // Until the release waits for the lock.
        ASSERT_TRUE(zeltest::WaitUntil([&] { return releaser != 0 && zeltest::IsThreadAsleep(releaser); }));
        voice->SetVolumeRatio(40);
    }
    ASSERT_EQ(release.wait_for(zeltest::kWaitLimit), std::future_status::ready);
    release.get();
    CZelLockGuard hold(codecLock);
    Codec* codec = CEngineProbe::m_lpCodec(*engine);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->GetType(), CodecType::CoderMULaw);
    EXPECT_EQ(codec->GetVolume(), 40u) << "the codec was made with the ratio read before the setting";
}

}  // namespace
