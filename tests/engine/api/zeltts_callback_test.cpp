// Changing what the application's callback is called with (the callback,
// its instance value, the message mask) while the event thread calls it,
// through a copy of the library. Once the change returns, no call with the
// old values is running or will start, so the application may free what
// they named; made from the callback itself, the change does not wait for
// itself and holds from the next message.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "engine/api/zeltts_fixture.h"
#include "support/wait_until.h"
#include "support/watchdog.h"

namespace {

using zeltest::ZelTtsApi;
using zeltest::ZelTtsFixture;

// Many words, so that messages queue up behind a slow callback.
const char kText[] = "ab cd ef gh ij kl mn op qr st uv wx. yz ab cd ef gh ij kl mn op qr st uv wx yz";

// What an application hands its callback: "inside" while a call uses it;
// once the application has freed it, a call that still reaches it is late.
// The first call waits until the test lets it go (unless it makes the
// change itself), so the change comes while calls run and messages queue.
struct Context {
    unsigned long watched = 0;  // the message the old values stand for; 0: every one
    std::function<void()> fromInside;  // a change the first call makes
    std::atomic<int> inside{0};
    std::atomic<int> entered{0};
    std::atomic<bool> go{false};
    std::atomic<int> late{0};
    std::atomic<bool> freed{false};

    static long Callback(void* instance, unsigned long id, void*, unsigned long)
    {
        Context* self = static_cast<Context*>(instance);
        if (self->watched && id != self->watched)
            return 0;
        if (self->freed)
            ++self->late;
        ++self->inside;
        const bool first = self->entered++ == 0;
        if (first && !self->fromInside)
            zeltest::WaitUntil([self] { return self->go.load(); });
        // A slow application.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (first && self->fromInside) {
            self->fromInside();
            self->freed = true;
        }
        --self->inside;
        return 0;
    }
};

long Ignore(void*, unsigned long, void*, unsigned long)
{
    return 0;
}

// A change of the values the callback gets; other: a context that stays.
struct Change {
    const char* name;
    unsigned long watched;
    int (*apply)(const ZelTtsApi& tts, CEngineContainer* handle, Context* other);
};

const Change kChanges[] = {
    {"no callback", 0,
     [](const ZelTtsApi& tts, CEngineContainer* h, Context*) { return tts.ZelTTS_SetCallback(h, nullptr, ZELTTS_CB_NONE); }},
    {"another callback", 0,
     [](const ZelTtsApi& tts, CEngineContainer* h, Context*) {
         return tts.ZelTTS_SetCallback(h, reinterpret_cast<void*>(&Ignore), ZELTTS_CB_FUNCTION);
     }},
    {"another instance value", 0,
     [](const ZelTtsApi& tts, CEngineContainer* h, Context* other) {
         return tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<uintptr_t>(other));
     }},
    {"a mask without words", ZELTTSMSG_WORD,
     [](const ZelTtsApi& tts, CEngineContainer* h, Context*) {
         return tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_SENTENCE);
     }},
};

class ZelTtsCallback : public ZelTtsFixture {
protected:
    void Listen(const ZelTtsApi& tts, Context& context)
    {
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<uintptr_t>(&context)), 0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_DEFAULT), 0);
        ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&Context::Callback), ZELTTS_CB_FUNCTION), 0);
    }

    // The text written on a thread of its own.
    std::future<int> WriteText(const ZelTtsApi& tts, unsigned long flags)
    {
        const std::string file = m_dir.File("text.wav");
        return std::async(std::launch::async, [&tts, this, file, flags] {
            return tts.ZelTTS_Write(m_handle, kText, file.c_str(), ZELTTS_FMT_WAV | flags);
        });
    }

    // A synchronous text returns once the callback has had the messages
    // queued before its own: those of every earlier text.
    void Drain(const ZelTtsApi& tts)
    {
        EXPECT_EQ(tts.ZelTTS_Write(m_handle, "ab", m_dir.File("drain.wav").c_str(), ZELTTS_FMT_WAV), 0);
    }

    // Watchdog for a caller: it must return, and with 0.
    static void ExpectReturns(std::future<int>& caller)
    {
        ASSERT_EQ(caller.wait_for(zeltest::kWaitLimit), std::future_status::ready) << "caller left waiting";
        EXPECT_EQ(caller.get(), 0);
    }

};

// The application changes the values from its own thread while a call
// with them runs (or has just returned), a text of its own going on
// asynchronously or waiting synchronously on another thread, then frees
// the old context at once.
TEST_F(ZelTtsCallback, AChangeReturnsOnceNoCallUsesTheOldValues)
{
    AddVoice("Anna");
    const ZelTtsApi& tts = Start();
    std::mt19937 random(7);
    for (const Change& change : kChanges) {
        for (int run = 0; run < 24; ++run) {
            const bool sync = run % 2 == 1;
            SCOPED_TRACE(std::string(change.name) + (sync ? ", synchronous text " : ", asynchronous text ") +
                         std::to_string(run));
            Context old, other;
            old.watched = change.watched;
            other.go = true;
            Listen(tts, old);
            std::future<int> writer = WriteText(tts, sync ? 0 : ZELTTS_ASYNC);
            ASSERT_TRUE(zeltest::WaitUntil([&] { return old.entered > 0; })) << "the callback was never called";
            old.go = true;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 800));
            ASSERT_EQ(change.apply(tts, m_handle, &other), 0);
            EXPECT_EQ(old.inside.load(), 0) << "the change returned while a call used the old values";
            old.freed = true;
            ExpectReturns(writer);
            if (!sync) {
                EXPECT_EQ(tts.ZelTTS_Reset(m_handle), 0);
            }
            Drain(tts);
            EXPECT_EQ(old.late.load(), 0) << "calls with the old values after the change";
        }
    }
}

// The callback changes the values itself while a synchronous text waits
// for it: the change does not wait for the call making it, the text
// returns, and the old values are not used from the next message on.
TEST_F(ZelTtsCallback, AChangeFromTheCallbackHoldsFromTheNextMessage)
{
    AddVoice("Anna");
    const ZelTtsApi& tts = Start();
    for (const Change& change : kChanges) {
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(std::string(change.name) + " " + std::to_string(run));
            Context old, other;
            old.watched = change.watched;
            other.go = true;
            std::atomic<int> rc{-99};
            old.fromInside = [&] { rc = change.apply(tts, m_handle, &other); };
            Listen(tts, old);
            std::future<int> writer = WriteText(tts, 0);
            ExpectReturns(writer);
            EXPECT_EQ(rc.load(), 0);
            Drain(tts);
            EXPECT_EQ(old.late.load(), 0) << "calls with the old values after the change";
        }
    }
}

// Two instances write at once, and the callback of each changes, on every
// message, the mask and the callback registration of the other. A change
// made on an event thread waits for no callback: neither event thread
// waits for the other's, and both writes end.
struct Crossed {
    const ZelTtsApi* tts = nullptr;
    CEngineContainer* other = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};

    static long Callback(void* instance, unsigned long, void*, unsigned long)
    {
        Crossed* self = static_cast<Crossed*>(instance);
        const ZelTtsApi& tts = *self->tts;
        const int mask = tts.ZelTTS_SetSettings(self->other, ZELTTS_PARAM_MSGMASK,
                                                ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME);
        const int callback =
            tts.ZelTTS_SetCallback(self->other, reinterpret_cast<void*>(&Crossed::Callback), ZELTTS_CB_FUNCTION);
        if (mask != 0 || callback != 0)
            ++self->failures;
        ++self->calls;
        // Long enough for the other instance's callback to be running.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return 0;
    }
};

TEST_F(ZelTtsCallback, CallbacksOfTwoInstancesChangeEachOtherWithoutWaiting)
{
    AddVoice("Anna");
    const ZelTtsApi& tts = Start();
    CEngineContainer* second = tts.ZelTTS_Create();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(tts.ZelTTS_Open(second, "Anna", 0), 0);
    Crossed crossed[2];
    CEngineContainer* handles[2] = {m_handle, second};
    for (int i = 0; i < 2; ++i) {
        crossed[i].tts = &tts;
        crossed[i].other = handles[1 - i];
        ASSERT_EQ(tts.ZelTTS_SetSettings(handles[i], ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<uintptr_t>(&crossed[i])),
                  0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(handles[i], ZELTTS_PARAM_MSGMASK,
                                         ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME),
                  0);
        ASSERT_EQ(tts.ZelTTS_SetCallback(handles[i], reinterpret_cast<void*>(&Crossed::Callback), ZELTTS_CB_FUNCTION),
                  0);
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        zeltest::Watchdog watchdog(60, "two instances whose callbacks change each other");
        const std::string first = m_dir.File("a.wav"), other = m_dir.File("b.wav");
        std::future<int> writer = std::async(std::launch::async, [&] {
            return tts.ZelTTS_Write(second, kText, other.c_str(), ZELTTS_FMT_WAV);
        });
        EXPECT_EQ(tts.ZelTTS_Write(m_handle, kText, first.c_str(), ZELTTS_FMT_WAV), 0);
        ExpectReturns(writer);
    }
    EXPECT_GT(crossed[0].calls.load(), 0);
    EXPECT_GT(crossed[1].calls.load(), 0);
    EXPECT_EQ(crossed[0].failures.load() + crossed[1].failures.load(), 0);
    EXPECT_EQ(tts.ZelTTS_Close(second), 0);
}

} // namespace
