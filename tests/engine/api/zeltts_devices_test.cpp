// Requests on sound cards that take real time, stop or stall, through a
// copy of the library: ALSA devices of the test's own (sound_devices.h).
// A card that stops ends its request with E_ZELTTS_FAILED; against a card
// that stalls ZelTTS_Reset, ZelTTS_Close and ZelTTS_Open return while it
// still stalls, and what it held is freed once it plays on; on a paced
// card the calls made while it plays its end are answered at once. Each
// test holds a stall until after the call it checks; nothing asserts a
// time or the pace.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <unistd.h>

#include "engine/support/user_messages.h"
#include "engine/api/zeltts_fixture.h"
#include "support/sound_devices.h"
#include "support/wait_until.h"

namespace {

using zeltest::SoundDevice;
using zeltest::UserMessages;
using zeltest::UserMsg;
using zeltest::ZelTtsApi;
using zeltest::ZelTtsFixture;

const unsigned long START = ZELTTSMSG_START, END = ZELTTSMSG_END, TEXTEND = ZELTTSMSG_TEXTEND;

// Several seconds of speech.
std::string LongText()
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "abcdefghij klmnopqrst. ";
    return text;
}

class ZelTtsDevices : public ZelTtsFixture {
protected:
    const ZelTtsApi& StartOn(SoundDevice device)
    {
        m_card.reset(new zeltest::SoundCard(device, m_dir));
        AddVoice("Anna");
        return Start();
    }

    // Texts end in seconds of silence: when the callback hears of a text's
    // end (TEXTEND, its last phoneme, which the silence follows), the card
    // still plays for that long, however late the message comes.
    static void LongSilenceAtTheEnd(const ZelTtsApi& tts, CEngineContainer* handle)
    {
        ASSERT_EQ(tts.ZelTTS_SetSettings(handle, ZELTTS_PARAM_TRAILINGSILENCE, kTail), 0);
    }
    static constexpr unsigned long kTail = 1500;

    std::unique_ptr<zeltest::SoundCard> m_card;  // outlives the handle (TearDown)

    // messages records what the callback receives, mask the messages.
    void Listen(const ZelTtsApi& tts, CEngineContainer* handle, UserMessages& messages,
                uint32_t mask = ZELTTS_MSGMASK_TEXTEND)
    {
        ASSERT_EQ(tts.ZelTTS_SetCallback(handle, reinterpret_cast<void*>(&UserMessages::Callback),
                                         ZELTTS_CB_FUNCTION),
                  0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&messages)),
                  0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(handle, ZELTTS_PARAM_MSGMASK, mask), 0);
    }

    // The START and END messages, END's code taken as a number.
    static std::vector<long> PairCodes(const std::vector<UserMsg>& msgs)
    {
        std::vector<long> codes;
        for (const UserMsg& m : msgs)
            if (m.id == START)
                codes.push_back(1);
            else if (m.id == END)
                codes.push_back(static_cast<long>(m.number));
        return codes;
    }
};

// A card whose writes fail stops playing in its first buffer: the request
// ends with END carrying E_ZELTTS_FAILED, which a synchronous Speak
// returns; a reset afterwards sends nothing more.
TEST_F(ZelTtsDevices, CardThatStopsEndsItsRequestWithTheFailure)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const ZelTtsApi& tts = StartOn(SoundDevice::STOPPING);
    UserMessages messages;
    Listen(tts, m_handle, messages, 0);
    for (unsigned long flags : {0ul, static_cast<unsigned long>(ZELTTS_ASYNC)}) {
        SCOPED_TRACE(flags);
        std::future<int> speak =
            std::async(std::launch::async, [&] { return tts.ZelTTS_Speak(m_handle, LongText().c_str(), flags); });
        const bool returned = speak.wait_for(zeltest::kWaitLimit) == std::future_status::ready;
        if (!returned)
            tts.ZelTTS_Reset(m_handle);  // lets a caller left waiting go
        ASSERT_TRUE(returned) << "Speak on a card that stopped never returned";
        EXPECT_EQ(speak.get(), flags ? E_ZELTTS_NOERROR : E_ZELTTS_FAILED);
        ASSERT_TRUE(messages.WaitFor(END));
        EXPECT_EQ(PairCodes(messages.Take()), (std::vector<long>{1, E_ZELTTS_FAILED}));
        EXPECT_EQ(tts.ZelTTS_Reset(m_handle), 0);
        EXPECT_TRUE(messages.Take().empty());
    }
}

// A card that stalls while it plays (the sound server hangs, its pipe no
// longer read): Reset, Close and Open return while it still stalls; the
// output ends with E_ZELTTS_FAILED; once the card plays on, its stream
// is closed, and the instance speaks again.
TEST_F(ZelTtsDevices, StopsReturnWhileTheCardStalls)
{
    const ZelTtsApi& tts = StartOn(SoundDevice::STALLING);
    zeltest::StallingDevice stall(*m_card);
    for (const char* stop : {"Reset", "Open", "Close"}) {
        SCOPED_TRACE(stop);
        const std::string how = stop;
        UserMessages messages;
        Listen(tts, m_handle, messages);
        ASSERT_EQ(tts.ZelTTS_Speak(m_handle, LongText().c_str(), ZELTTS_ASYNC), 0);
        ASSERT_TRUE(messages.WaitFor(START));
        stall.Hold();
        ASSERT_TRUE(stall.WaitHeld());
        std::future<int> call = std::async(std::launch::async, [&] {
            if (how == "Reset")
                return tts.ZelTTS_Reset(m_handle);
            if (how == "Open")
                return tts.ZelTTS_Open(m_handle, "Anna", 0);
            return tts.ZelTTS_Close(m_handle);
        });
        const bool returned = call.wait_for(zeltest::kWaitLimit) == std::future_status::ready;
        stall.Release();
        ASSERT_TRUE(returned) << how << " waited for the stalled card";
        EXPECT_EQ(call.get(), E_ZELTTS_NOERROR);
        ASSERT_TRUE(messages.WaitFor(END));
        std::vector<long> codes = PairCodes(messages.Take());
        EXPECT_EQ(codes, (std::vector<long>{1, E_ZELTTS_FAILED}));
        // Played on: the stream the instance gave up is closed.
        EXPECT_TRUE(stall.WaitClosed());
        if (how == "Close") {
            m_handle = tts.ZelTTS_Create();
            ASSERT_EQ(tts.ZelTTS_Open(m_handle, "Anna", 0), 0);
        }
        Listen(tts, m_handle, messages, 0);
        EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "ab", 0), 0);
    }
}

// Pause, answered while the card plays the end of an output whose text is
// all made, stays a pair with Resume: the output plays out and ends while
// paused, the Resume answers 0 and the instance is ready. (The pause comes
// from the callback as the text's last phoneme plays, seconds after its
// samples were all made; should the message come so late that the output
// has ended, the pause fails and the text is spoken again.)
TEST_F(ZelTtsDevices, PauseAtTheEndOfAnOutputStaysAPairWithResume)
{
    const ZelTtsApi& tts = StartOn(SoundDevice::PACED);
    struct Pauser {
        Pauser(const ZelTtsApi* api, CEngineContainer* h) : tts(api), handle(h) {}
        const ZelTtsApi* tts;
        CEngineContainer* handle;
        UserMessages messages;
        std::atomic<int> paused{1};
        static long Callback(void* instance, unsigned long id, void* instance2, unsigned long lParam)
        {
            Pauser* self = static_cast<Pauser*>(instance);
            if (id == ZELTTSMSG_TEXTEND)
                self->paused = self->tts->ZelTTS_Pause(self->handle);
            return UserMessages::Callback(&self->messages, id, instance2, lParam);
        }
    } pauser(&tts, m_handle);
    ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&Pauser::Callback), ZELTTS_CB_FUNCTION), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&pauser)), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_TEXTEND), 0);
    for (int attempt = 0; attempt < 5 && pauser.paused != E_ZELTTS_NOERROR; ++attempt) {
        ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "abcdefghijklmnop", ZELTTS_ASYNC), 0);
        ASSERT_TRUE(pauser.messages.WaitFor(END, static_cast<size_t>(attempt) + 1));
    }
    ASSERT_EQ(pauser.paused.load(), E_ZELTTS_NOERROR) << "every pause came after its output's end";
    EXPECT_EQ(tts.ZelTTS_Resume(m_handle), E_ZELTTS_NOERROR);
    EXPECT_EQ(tts.ZelTTS_Resume(m_handle), E_ZELTTS_FAILED);
    EXPECT_EQ(tts.ZelTTS_Pause(m_handle), E_ZELTTS_FAILED);  // ready: nothing to pause
    EXPECT_EQ(tts.ZelTTS_Write(m_handle, "ab", m_dir.File("ready.raw").c_str(), ZELTTS_FMT_RAW), E_ZELTTS_NOERROR);
    // No call of the callback, whose context ends here, after this.
    EXPECT_EQ(tts.ZelTTS_Close(m_handle), 0);
    m_handle = nullptr;
}

// While the card plays the end of an output: a Write is refused at once
// (also after a Pause) and creates no file, and a text spoken from the
// callback joins the output, which has one START and one END.
TEST_F(ZelTtsDevices, CallsWhileTheCardPlaysItsEndAreAnsweredAtOnce)
{
    const ZelTtsApi& tts = StartOn(SoundDevice::PACED);
    struct Caller {
        Caller(const ZelTtsApi* api, CEngineContainer* h, std::string path) : tts(api), handle(h), file(std::move(path)) {}
        const ZelTtsApi* tts;
        CEngineContainer* handle;
        std::string file;
        UserMessages messages;
        std::atomic<int> written{1}, writtenPaused{1}, spoken{1};
        std::atomic<int> textEnds{0};
        static long Callback(void* instance, unsigned long id, void* instance2, unsigned long lParam)
        {
            Caller* self = static_cast<Caller*>(instance);
            if (id == ZELTTSMSG_TEXTEND && self->textEnds++ == 0) {
                const char* file = self->file.c_str();
                self->written = self->tts->ZelTTS_Write(self->handle, "ab", file, ZELTTS_FMT_RAW | ZELTTS_ASYNC);
                self->spoken = self->tts->ZelTTS_Speak(self->handle, "cd", ZELTTS_ASYNC);
                if (self->tts->ZelTTS_Pause(self->handle) == E_ZELTTS_NOERROR) {
                    self->writtenPaused =
                        self->tts->ZelTTS_Write(self->handle, "ab", file, ZELTTS_FMT_RAW | ZELTTS_ASYNC);
                    self->tts->ZelTTS_Resume(self->handle);
                }
            }
            return UserMessages::Callback(&self->messages, id, instance2, lParam);
        }
    } caller(&tts, m_handle, m_dir.File("tail.raw"));
    ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&Caller::Callback), ZELTTS_CB_FUNCTION), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&caller)), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_TEXTEND), 0);
    LongSilenceAtTheEnd(tts, m_handle);
    ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "abcdefgh", ZELTTS_ASYNC), 0);
    ASSERT_TRUE(caller.messages.WaitFor(END));
    EXPECT_EQ(caller.written.load(), E_ZELTTS_BUSY);
    EXPECT_EQ(caller.spoken.load(), E_ZELTTS_NOERROR);
    EXPECT_EQ(caller.writtenPaused.load(), E_ZELTTS_BUSY);
    EXPECT_NE(access(caller.file.c_str(), F_OK), 0) << "a refused Write created its file";
    EXPECT_EQ(UserMessages::Ids(caller.messages.Take()), (std::vector<unsigned long>{START, TEXTEND, TEXTEND, END}));
    // No call of the callback, whose context ends here, after this.
    EXPECT_EQ(tts.ZelTTS_Close(m_handle), 0);
    m_handle = nullptr;
}

} // namespace
