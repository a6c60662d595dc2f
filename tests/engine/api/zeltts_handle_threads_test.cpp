// One handle used from several threads at once, through a copy of the
// library: ZelTTS_Open coming while a synchronous call is still entering,
// PrivZelTTS_LogAttach while the instance's threads write to its log, and
// a callback that asks to open or close its own handle. Nothing may use a
// freed instance or log (the sanitizer builds check), nobody is left
// waiting, and START and END still come in pairs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "engine/support/user_messages.h"
#include "engine/api/zeltts_fixture.h"
#include "logging/zellog.h"
#include "support/watchdog.h"

namespace {

using zeltest::UserMessages;
using zeltest::ZelTtsApi;
using zeltest::ZelTtsFixture;

const unsigned long START = ZELTTSMSG_START, END = ZELTTSMSG_END;

class ZelTtsHandleThreads : public ZelTtsFixture {
protected:
    void SetUp() override { UseNullSoundCard(); }

    void Listen(const ZelTtsApi& tts, UserMessages& messages, uint32_t mask = 0)
    {
        ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&UserMessages::Callback),
                                         ZELTTS_CB_FUNCTION),
                  0);
        ASSERT_EQ(
            tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&messages)), 0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, mask), 0);
    }
};

// ZelTTS_Open on another thread at any moment of a synchronous Speak or
// Write, also while the call is still entering: the call returns 0 (its
// request was ended by the open) or E_ZELTTS_INVALIDARG (caught before
// its request was queued: nothing was sent for it), and every START has
// its END by the time Open returns.
TEST_F(ZelTtsHandleThreads, OpenWhileASynchronousCallEntersEndsItCleanly)
{
    AddVoice("Anna");
    const ZelTtsApi& tts = Start();
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        zeltest::Watchdog watchdog(120, "a call racing ZelTTS_Open");
        UserMessages messages;
        Listen(tts, messages);
        const bool write = round % 2 == 0;
        const std::string file = m_dir.File("race.wav");
        std::future<int> call = std::async(std::launch::async, [&] {
            return write ? tts.ZelTTS_Write(m_handle, "ab cd ef", file.c_str(), ZELTTS_FMT_WAV)
                         : tts.ZelTTS_Speak(m_handle, "ab cd ef", 0);
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
        ASSERT_EQ(tts.ZelTTS_Open(m_handle, "Anna", 0), E_ZELTTS_NOERROR);
        EXPECT_EQ(messages.Count(START), messages.Count(END));
        const int rc = call.get();
        EXPECT_TRUE(rc == E_ZELTTS_NOERROR || rc == E_ZELTTS_INVALIDARG) << rc;
        EXPECT_EQ(messages.Count(START), messages.Count(END));
    }
}

// PrivZelTTS_LogAttach while the instance speaks asynchronously (no other
// call runs): the instance's threads go on writing to a log that stays
// alive, and every output still ends.
TEST_F(ZelTtsHandleThreads, LogAttachWhileTheInstanceSpeaks)
{
    AddVoice("Anna");
    const ZelTtsApi& tts = Start();
    UserMessages messages;
    Listen(tts, messages, ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME);
    CLogQVTDyn master("Master");
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "ab cd. ef gh. ij kl", ZELTTS_ASYNC), 0);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(tts.PrivZelTTS_LogAttach(m_handle, &master), 0);
        ASSERT_TRUE(messages.WaitFor(END, static_cast<size_t>(round) + 1));
    }
    EXPECT_EQ(messages.Count(START), messages.Count(END));
}

// A callback that asks to open or close its own handle, which would end
// the thread it runs on: refused with E_ZELTTS_FAILED; the output goes on
// to its END and the handle keeps working.
TEST_F(ZelTtsHandleThreads, OpenOrCloseFromTheHandlesOwnCallbackIsRefused)
{
    AddVoice("Anna");
    const ZelTtsApi& tts = Start();
    struct Context {
        Context(const ZelTtsApi* api, CEngineContainer* h) : tts(api), handle(h) {}
        const ZelTtsApi* tts;
        CEngineContainer* handle;
        UserMessages messages;
        std::atomic<int> closed{1}, opened{1};
        static long Callback(void* instance, unsigned long id, void* instance2, unsigned long lParam)
        {
            Context* self = static_cast<Context*>(instance);
            if (id == ZELTTSMSG_START) {
                self->closed = self->tts->ZelTTS_Close(self->handle);
                self->opened = self->tts->ZelTTS_Open(self->handle, "Anna", 0);
            }
            return UserMessages::Callback(&self->messages, id, instance2, lParam);
        }
    } context(&tts, m_handle);
    ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&Context::Callback), ZELTTS_CB_FUNCTION), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&context)), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, 0), 0);
    ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "ab cd", 0), 0);
    ASSERT_TRUE(context.messages.WaitFor(END));
    EXPECT_EQ(context.closed.load(), E_ZELTTS_FAILED);
    EXPECT_EQ(context.opened.load(), E_ZELTTS_FAILED);
    EXPECT_EQ(UserMessages::Ids(context.messages.Take()), (std::vector<unsigned long>{START, END}));
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "ef", 0), E_ZELTTS_NOERROR);
}

} // namespace
