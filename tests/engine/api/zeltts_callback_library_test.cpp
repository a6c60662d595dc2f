// An application's callback that uses the library's own functions (voice
// enumeration and information, start-up, an instance of its own) while
// another thread switches the voice of the callback's instance or closes
// it, through a copy of the library. The switch and the close wait for the
// instance's last callback; whatever they hold meanwhile, those functions
// must not need it. A deadlock ends in the watchdog's message.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <string>

#include "engine/api/zeltts_fixture.h"
#include "support/wait_until.h"
#include "support/watchdog.h"

namespace {

using zeltest::ZelTtsApi;

// Many words, so that the callback still has messages to take when the
// instance is stopped.
const char kText[] =
    "ab cd ef gh ij kl mn op qr st uv wx yz. ab cd ef gh ij kl mn op qr st uv wx yz. "
    "ab cd ef gh ij kl mn op qr st uv wx yz. ab cd ef gh ij kl mn op qr st uv wx yz.";

const int kRounds = 8;

// What the callback calls: on every message the voice list, a voice's
// extended information and a setting of its own handle (which has no
// voice any more once the stop has begun); at the start and the end of an
// output also a start-up of its own and an instance of its own, opened and
// closed.
struct Listener {
    const ZelTtsApi* tts = nullptr;
    CEngineContainer* handle = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};

    static long Callback(void* instance, unsigned long id, void*, unsigned long)
    {
        Listener* self = static_cast<Listener*>(instance);
        const ZelTtsApi& tts = *self->tts;
        char name[ZELTTS_VOICE_NAME_SIZE];
        ZELTTSINFOEX info{};
        bool ok = tts.ZelTTS_GetNumVoices() == 2 && tts.ZelTTS_EnumVoices(1, name) == 0 &&
                  tts.PrivZelTTS_GetVoiceInfoEx(name, &info) == 0;
        unsigned long mask = 0;
        const int rc = tts.ZelTTS_GetSettings(self->handle, ZELTTS_PARAM_MSGMASK, &mask);
        ok = (rc == E_ZELTTS_NOERROR || rc == E_ZELTTS_INVALIDARG) && ok;
        if (id == ZELTTSMSG_START || id == ZELTTSMSG_END) {
            // Not the last shut-down: the test's own start-up stays.
            ok = tts.ZelTTS_Init() == 1 && tts.ZelTTS_Uninit() == 0 && ok;
            CEngineContainer* own = tts.ZelTTS_Create();
            ok = own && tts.ZelTTS_Open(own, "Bert", 0) == 0 && ok;
            ok = (!own || tts.ZelTTS_Close(own) == 0) && ok;
        }
        if (!ok)
            ++self->failures;
        ++self->calls;
        return 0;
    }
};

struct Case {
    const char* id;
    const char* name;
    bool sync;   // the text waits on a thread of its own, else it is asynchronous
    bool close;  // the instance is closed (and a new one opened), else it switches voices
};

const Case kCases[] = {
    {"SwitchWhileAsync", "switching the voice of an instance speaking asynchronously", false, false},
    {"SwitchWhileSync", "switching the voice while a synchronous text waits", true, false},
    {"CloseWhileAsync", "closing an instance speaking asynchronously", false, true},
    {"CloseWhileSync", "closing while a synchronous text waits", true, true},
};

class ZelTtsCallbackLibrary : public zeltest::ZelTtsFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override { UseNullSoundCard(); }

    void Listen(const ZelTtsApi& tts, Listener& listener)
    {
        listener.tts = &tts;
        listener.handle = m_handle;
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<uintptr_t>(&listener)), 0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME),
                  0);
        ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&Listener::Callback), ZELTTS_CB_FUNCTION),
                  0);
    }
};

TEST_P(ZelTtsCallbackLibrary, TheInstanceStopsWhileItsCallbackUsesTheLibrary)
{
    const Case& c = GetParam();
    AddVoice("Anna");
    AddVoice("Bert");
    const ZelTtsApi& tts = Start();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
        zeltest::Watchdog watchdog(60, std::string(c.name) + ", round " + std::to_string(round));
        Listener listener;
        Listen(tts, listener);
        CEngineContainer* handle = m_handle;
        std::future<int> speaker = std::async(std::launch::async, [&tts, handle, &c] {
            return tts.ZelTTS_Speak(handle, kText, c.sync ? 0 : ZELTTS_ASYNC);
        });
        ASSERT_TRUE(zeltest::WaitUntil([&] { return listener.calls > 0; })) << "the callback was never called";
        if (c.close) {
            EXPECT_EQ(tts.ZelTTS_Close(m_handle), 0);
            m_handle = tts.ZelTTS_Create();
            ASSERT_NE(m_handle, nullptr);
        }
        ASSERT_EQ(tts.ZelTTS_Open(m_handle, round % 2 ? "Anna" : "Bert", 0), 0);
        EXPECT_EQ(speaker.get(), 0);
        EXPECT_EQ(listener.failures.load(), 0) << "library calls from the callback failed";
    }
    // The instance speaks on after all that.
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "ab", 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Stops, ZelTtsCallbackLibrary, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.id); });

} // namespace
