// Speaking on a sound card behind the stand-in audio backend: the worker
// threads, playback control, and every waiting caller completed once
// whatever stage a reset, pause or close comes at. Stages are reached by
// awaiting messages or observable states, with generous watchdogs; nothing
// depends on timing.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "audio/fake_out_backend.h"
#include "engine/support/engine_fixture.h"
#include "engine/support/engine_probe.h"
#include "engine/support/user_messages.h"
#include "instance/engine_threads.h"
#include "output/out_soundcard.h"
#include "support/wait_until.h"

namespace {

using zeltest::EngineFixture;
using zeltest::FakeBackendStats;
using zeltest::FakeDeviceGates;
using zeltest::FakeGate;
using zeltest::FakeOutBackend;
using zeltest::UserMessages;
using zeltest::UserMsg;
using zeltest::WaitUntil;

const unsigned long START = ZELTTSMSG_START, END = ZELTTSMSG_END, WORD = ZELTTSMSG_WORD,
                    SENTENCE = ZELTTSMSG_SENTENCE, TEXTBEGIN = ZELTTSMSG_TEXTBEGIN, TEXTEND = ZELTTSMSG_TEXTEND;

// Long enough to overflow the card's four-second ring.
const char kLong[] = "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz";

class EngineSpeak : public EngineFixture {
protected:
    // An instance whose sound card plays through a stand-in backend;
    // threaded: the backend's own thread drains the card, else the test
    // does with Pump().
    std::unique_ptr<CEngine> OpenWithCard(bool threaded, UserMessages& messages, uint32_t mask = ZELTTS_MSGMASK_DEFAULT)
    {
        std::unique_ptr<CEngine> engine = Open();
        CEngineProbe::m_newBackend(*engine) = [this, threaded]() {
            FakeOutBackend* backend = new FakeOutBackend(m_stats, threaded, &m_gates);
            backend->failStart = m_bFailStart;
            backend->failStop = m_bFailStop;
            backend->noDevice = m_bNoDevice;
            m_backend = backend;
            return backend;
        };
        CEngineProbe::m_lpCallback(*engine) = reinterpret_cast<void*>(&UserMessages::Callback);
        CEngineProbe::m_dwCallbackType(*engine) = ZELTTS_CB_FUNCTION;
        CEngineProbe::m_dwCbInstance(*engine) = reinterpret_cast<unsigned long>(&messages);
        CEngineProbe::m_dwMsgMask(*engine) = mask;
        return engine;
    }

    // A synchronous Speak on a thread of its own.
    static std::future<int> SpeakAndWait(CEngine& engine, const char* text)
    {
        return std::async(std::launch::async, [&engine, text] { return engine.Speak(text, 0); });
    }

    // Watchdog for a waiting caller: it must return, and with code.
    static void ExpectReturns(std::future<int>& caller, int code = E_ZELTTS_NOERROR)
    {
        ASSERT_EQ(caller.wait_for(zeltest::kWaitLimit), std::future_status::ready) << "caller left waiting";
        EXPECT_EQ(caller.get(), code);
    }

    static COutSoundCard* Card(CEngine& engine) { return dynamic_cast<COutSoundCard*>(CEngineProbe::m_lpDest(engine)); }

    // Plays the card by hand until the caller returns.
    void PumpUntilReady(std::future<int>& caller)
    {
        WaitUntil([&] {
            if (m_backend)
                m_backend.load()->Pump();
            return caller.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    }

    // Pumps until done() holds (false after the tests' limit).
    template <class Predicate> bool PumpUntil(Predicate done)
    {
        return WaitUntil([&] {
            if (m_backend)
                m_backend.load()->Pump();
            return done();
        });
    }

    FakeBackendStats m_stats;
    FakeDeviceGates m_gates;  // outlive the engine and its cards
    std::atomic<FakeOutBackend*> m_backend{nullptr};
    bool m_bFailStart = false;
    bool m_bFailStop = false;
    bool m_bNoDevice = false;
};

TEST_F(EngineSpeak, SynchronousSpeakReturnsOnceItsTextHasPlayed)
{
    UserMessages messages;
    auto engine = OpenWithCard(true, messages);
    ASSERT_EQ(engine->Speak("ab. cd", 0), 0);
    // Played out: the card was stopped and closed before the caller woke.
    EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
    ASSERT_TRUE(messages.WaitFor(END));
    EXPECT_EQ(UserMessages::Ids(messages.Take()),
              (std::vector<unsigned long>{START, SENTENCE, TEXTBEGIN, WORD, SENTENCE, WORD, TEXTEND, END}));
    EXPECT_EQ(m_stats.opens.load(), 1);
    EXPECT_EQ(m_stats.closes.load(), 1);

    // The threads started with the first request stay; the card is reused.
    CInstanceThread* thread = CEngineProbe::m_lpThreadEngine(*engine);
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(CEngineProbe::m_lpThreadEvent(*engine), nullptr);
    ASSERT_EQ(engine->Speak("ef", 0), 0);
    EXPECT_EQ(CEngineProbe::m_lpThreadEngine(*engine), thread);
    EXPECT_EQ(m_stats.opens.load(), 2);
    EXPECT_EQ(CEngineProbe::m_dwCodecType(*engine), CodecType::CoderPCM);
    EXPECT_EQ(CEngineProbe::m_wfx(*engine).nAvgBytesPerSec, 32000u);
}

// A second caller that comes while the first one's text is spoken has its
// text spoken after it, whole: the first text's sentences, beginning and
// end, then the second's, in one output or in two.
TEST_F(EngineSpeak, TwoCallersAreSpokenInTurn)
{
    UserMessages messages;
    auto engine =
        OpenWithCard(false, messages, ZELTTS_MSGMASK_SENTENCEDATA | ZELTTS_MSGMASK_TEXTBEGIN | ZELTTS_MSGMASK_TEXTEND);
    // Three sentences, more than the card's ring holds: the last is still
    // to be made when the second caller comes.
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::string text = letters + ". " + letters + ". " + letters;
    std::future<int> first = SpeakAndWait(*engine, text.c_str());
    // Taken, and not yet played: the card plays only when pumped.
    ASSERT_TRUE(WaitUntil([&] { return engine->GetState() == ENGINE_SPEAKING; }));
    std::future<int> second = SpeakAndWait(*engine, "cd");
    PumpUntilReady(first);
    PumpUntilReady(second);
    ExpectReturns(first);
    ExpectReturns(second);
    ASSERT_TRUE(messages.WaitFor(TEXTEND, 2));
    ASSERT_TRUE(messages.WaitFor(END, messages.Count(START)));
    std::vector<UserMsg> msgs = messages.Take();
    std::vector<std::string> spoken;
    for (const UserMsg& m : msgs) {
        if (m.id == ZELTTSMSG_SENTENCEDATA)
            spoken.push_back(m.names);
        else if (m.id == TEXTBEGIN || m.id == TEXTEND)
            spoken.push_back(m.id == TEXTBEGIN ? "begin" : "end");
    }
    const std::string sentence = "_" + letters + "_";
    EXPECT_EQ(spoken,
              (std::vector<std::string>{sentence, "begin", sentence, sentence, "end", "_cd_", "begin", "end"}));
    const std::vector<unsigned long> ids = UserMessages::Ids(msgs);
    EXPECT_EQ(ids.front(), START);
    EXPECT_EQ(ids.back(), END);
}

// A volume set by a tag ends with its text also where the next text
// follows it in the same output: the card plays the first text quieter and
// the second at the instance's volume.
TEST_F(EngineSpeak, VolumeTagEndsWithItsTextInOneOutput)
{
    UserMessages messages;
    auto engine = OpenWithCard(false, messages, ZELTTS_MSGMASK_TEXTEND);
    ASSERT_EQ(engine->Speak("\\vol=32767\\ab", ZELTTS_ASYNC | ZELTTS_TXT_TAGS), 0);
    ASSERT_EQ(engine->Speak("cd", ZELTTS_ASYNC), 0);
    // What the card plays, less its silences (and any gap while it waited).
    std::vector<short> played;
    ASSERT_TRUE(WaitUntil([&] {
        if (FakeOutBackend* backend = m_backend.load()) {
            for (short sample : backend->Pump())
                if (sample != 0)
                    played.push_back(sample);
        }
        return messages.Count(END) > 0;
    }));
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, TEXTEND, TEXTEND, END}));
    auto voiced = [](const std::vector<short>& samples) {
        std::vector<short> out;
        std::copy_if(samples.begin(), samples.end(), std::back_inserter(out), [](short v) { return v != 0; });
        return out;
    };
    // vol=32767 of 65535 is 49 percent (whole percents, rounded down),
    // applied by the codec to each sample, truncated toward 0.
    const double scale = static_cast<double>(49 / 100.0f);
    std::vector<short> first = zeltest::Expect({"ab"}).samples;
    for (short& sample : first)
        sample = static_cast<short>(static_cast<int>(scale * sample));
    first = voiced(first);
    const std::vector<short> second = voiced(zeltest::Expect({"cd"}).samples);
    ASSERT_EQ(played.size(), first.size() + second.size());
    EXPECT_EQ(std::vector<short>(played.begin(), played.begin() + static_cast<long>(first.size())), first);
    EXPECT_EQ(std::vector<short>(played.begin() + static_cast<long>(first.size()), played.end()), second);
}

// A second text queued while the first one's end plays out: the card runs
// dry before the new samples come, and plays them within the same output
// (its stream goes on, or is started again once its drain has stopped it).
// The application sees one START and one END.
TEST_F(EngineSpeak, TextQueuedWhileTheCardRunsDryKeepsOneOutput)
{
    UserMessages messages;
    auto engine = OpenWithCard(false, messages, ZELTTS_MSGMASK_TEXTEND);
    ASSERT_EQ(engine->Speak("ab", ZELTTS_ASYNC), 0);
    COutSoundCard* card = Card(*engine);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return card->IsEof(); }));
    const int queued = card->GetQueuedCount();
    {
        // The second text is taken and its sentence queued, but its samples
        // wait for the codec. Spoken from another thread: the call takes
        // the engine's turn, which comes before the codec in the lock order.
        CZelLockGuard hold(CEngineProbe::m_codecLock(*engine));
        CEngine* e = engine.get();
        ASSERT_EQ(std::async(std::launch::async, [e] { return e->Speak("cd", ZELTTS_ASYNC); }).get(), 0);
        ASSERT_TRUE(WaitUntil([&] { return card->GetQueuedCount() > queued; }));
        // The first text plays out: the card stops, dry.
        ASSERT_TRUE(WaitUntil([&] {
            m_backend.load()->Pump();
            return card->GetState() == OUT_OPENED;
        }));
    }
    ASSERT_TRUE(WaitUntil([&] {
        m_backend.load()->Pump();
        return messages.Count(END) > 0;
    }));
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, TEXTEND, TEXTEND, END}));
    EXPECT_EQ(m_stats.opens.load(), 1);
    EXPECT_GE(m_stats.starts.load(), 1);
    EXPECT_LE(m_stats.starts.load(), 2);
}

// A synchronous Speak returns once the callback has had every message of
// its text, END included, however far the event thread lags behind.
TEST_F(EngineSpeak, SynchronousSpeakReturnsAfterItsLastMessages)
{
    UserMessages messages;
    auto engine = OpenWithCard(true, messages, ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME);
    // The event thread lags: each message takes a while.
    CEngineProbe::m_lpCallback(*engine) = reinterpret_cast<void*>(&UserMessages::SlowCallback);
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(engine->Speak("ab. cd", 0), 0);
        const std::vector<unsigned long> atReturn = messages.Peek();
        ASSERT_TRUE(messages.WaitFor(END));
        const std::vector<unsigned long> all = UserMessages::Ids(messages.Take());
        EXPECT_EQ(atReturn, all);
        EXPECT_EQ(std::count(all.begin(), all.end(), ZELTTSMSG_PHONEME), 8);
    }
}

// A synchronous request made from the callback does not wait for the
// event thread it runs on: it returns once its text is done, and the call
// that the callback was reporting on returns too.
TEST_F(EngineSpeak, SynchronousRequestFromTheCallbackDoesNotWaitForItself)
{
    struct Reentrant {
        CEngine* engine = nullptr;
        bool speak = false;
        std::string file;
        UserMessages messages;
        std::atomic<int> rc{-99};
        std::atomic<bool> done{false};

        static long Callback(void* instance, unsigned long id, void* instance2, unsigned long lParam)
        {
            Reentrant* self = static_cast<Reentrant*>(instance);
            UserMessages::Callback(&self->messages, id, instance2, lParam);
            if (id == ZELTTSMSG_END && !self->done.exchange(true))
                self->rc = self->speak ? self->engine->Speak("cd", 0)
                                       : self->engine->Write("cd", self->file.c_str(), ZELTTS_FMT_RAW);
            return 0;
        }
    };
    for (bool speak : {false, true}) {
        SCOPED_TRACE(speak ? "Speak from the callback" : "Write from the callback");
        Reentrant inner;
        auto engine = OpenWithCard(true, inner.messages);
        inner.engine = engine.get();
        inner.speak = speak;
        inner.file = m_dir.File("inner.raw");
        CEngineProbe::m_lpCallback(*engine) = reinterpret_cast<void*>(&Reentrant::Callback);
        CEngineProbe::m_dwCbInstance(*engine) = reinterpret_cast<unsigned long>(&inner);
        std::future<int> outer = SpeakAndWait(*engine, "ab");
        ExpectReturns(outer);
        ASSERT_TRUE(WaitUntil([&] { return inner.rc != -99; }));
        EXPECT_EQ(inner.rc.load(), 0);
        if (!speak) {
            EXPECT_EQ(zeltest::TempDir::Read(inner.file).size(), zeltest::Expect({"cd"}).samples.size() * 2);
        }
        // The inner request's messages follow.
        ASSERT_TRUE(inner.messages.WaitFor(END, 2));
        engine.reset();
    }
}

// A card that cannot be stopped stays open; for the application its
// output ends all the same, and the next text is a new output.
TEST_F(EngineSpeak, OutputWhoseCloseFailsStillEndsForTheApplication)
{
    m_bFailStop = true;
    UserMessages messages;
    auto engine = OpenWithCard(true, messages, ZELTTS_MSGMASK_TEXTEND);
    ASSERT_EQ(engine->Speak("ab", 0), 0);
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, TEXTEND, END}));
    EXPECT_NE(Card(*engine)->GetState(), static_cast<uint32_t>(OUT_CLOSED));
    EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));

    m_backend.load()->failStop = false;
    ASSERT_EQ(engine->Speak("cd", 0), 0);
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, TEXTEND, END}));
    EXPECT_EQ(Card(*engine)->GetState(), static_cast<uint32_t>(OUT_CLOSED));
}

// An output without samples, and one reset before its first, still come
// with their START and END.
TEST_F(EngineSpeak, OutputWithoutSamplesComesInAPair)
{
    UserMessages messages;
    auto engine = OpenWithCard(true, messages, ZELTTS_MSGMASK_TEXTEND);
    ASSERT_EQ(engine->Speak("", 0), 0);
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, END}));
    ASSERT_EQ(engine->Write("", m_dir.File("e.wav").c_str(), ZELTTS_FMT_WAV), 0);
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, END}));
    EXPECT_EQ(zeltest::TempDir::Read(m_dir.File("e.wav")).size(), 44u);
}

TEST_F(EngineSpeak, ResetAtEveryStageCompletesTheCallers)
{
    enum Stage { Playing, AllSynthesized, SecondQueued, Paused, WaitingForRoom };
    for (Stage stage : {Playing, AllSynthesized, SecondQueued, Paused, WaitingForRoom}) {
        SCOPED_TRACE(stage);
        UserMessages messages;
        auto engine = OpenWithCard(false, messages);
        std::future<int> first = SpeakAndWait(*engine, stage == WaitingForRoom ? kLong : "ab. cd");
        std::future<int> second;
        ASSERT_TRUE(messages.WaitFor(START));
        COutSoundCard* card = Card(*engine);
        switch (stage) {
        case Playing:
            break;
        case AllSynthesized:
            ASSERT_TRUE(WaitUntil([&] { return card->IsEof(); }));
            break;
        case SecondQueued: {
            ASSERT_TRUE(WaitUntil([&] { return card->IsEof(); }));
            const uint32_t written = card->GetWritten();
            second = SpeakAndWait(*engine, "ef");
            ASSERT_TRUE(WaitUntil([&] { return card->GetWritten() > written; }));
            break;
        }
        case Paused:
            ASSERT_EQ(engine->Pause(), 0);
            ASSERT_TRUE(WaitUntil([&] { return engine->GetState() == ENGINE_PAUSED; }));
            EXPECT_EQ(engine->Pause(), E_ZELTTS_FAILED);
            break;
        case WaitingForRoom:
            ASSERT_TRUE(WaitUntil([&] { return card->GetFree() < 2 * 4096; }));
            break;
        }
        EXPECT_EQ(engine->Reset(), 0);
        ExpectReturns(first);
        if (second.valid())
            ExpectReturns(second);
        EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
        EXPECT_EQ(engine->Pause(), E_ZELTTS_FAILED);
        ASSERT_TRUE(messages.WaitFor(END));
        // The instance speaks again after the reset.
        std::future<int> again = SpeakAndWait(*engine, "gh");
        PumpUntilReady(again);
        ExpectReturns(again);
    }
}

TEST_F(EngineSpeak, PauseStopsSynthesisAndResumeGoesOn)
{
    UserMessages messages;
    auto engine = OpenWithCard(false, messages, ZELTTS_MSGMASK_TEXTEND);
    EXPECT_EQ(engine->Resume(), E_ZELTTS_FAILED);
    std::future<int> caller = SpeakAndWait(*engine, kLong);
    ASSERT_TRUE(messages.WaitFor(START));
    EXPECT_EQ(engine->Resume(), E_ZELTTS_FAILED);
    ASSERT_EQ(engine->Pause(), 0);
    EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_PAUSED));
    {
        // A step under way as the pause came ends; the next one stops.
        CZelLockGuard turn(CEngineProbe::m_turnLock(*engine));
    }
    // Paused: the card plays out what it holds, and no more comes.
    const uint32_t written = Card(*engine)->GetWritten();
    for (int i = 0; i < 2000; ++i)
        m_backend.load()->Pump();
    EXPECT_EQ(Card(*engine)->GetWritten(), written);
    EXPECT_EQ(caller.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    ASSERT_EQ(engine->Resume(), 0);
    PumpUntilReady(caller);
    ExpectReturns(caller);
    ASSERT_TRUE(messages.WaitFor(END));
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, TEXTEND, END}));
}

// A Resume right after a Pause undoes it, also before the engine thread
// has seen the pause; a synchronous Speak then returns.
TEST_F(EngineSpeak, ResumeRightAfterPauseUndoesIt)
{
    UserMessages messages;
    auto engine = OpenWithCard(false, messages, ZELTTS_MSGMASK_TEXTEND);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::future<int> caller = SpeakAndWait(*engine, "ab cd");
        ASSERT_TRUE(WaitUntil([&] { return engine->GetState() == ENGINE_SPEAKING; }));
        ASSERT_EQ(engine->Pause(), 0);
        EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_PAUSED));
        EXPECT_EQ(engine->Pause(), E_ZELTTS_FAILED);
        ASSERT_EQ(engine->Resume(), 0);
        PumpUntilReady(caller);
        ExpectReturns(caller);
        ASSERT_TRUE(messages.WaitFor(END, round + 1));
    }
}

TEST_F(EngineSpeak, WriteWhileSpeakingIsRefusedAndLeavesTheSpeechAlone)
{
    UserMessages messages;
    auto engine = OpenWithCard(false, messages);
    std::future<int> caller = SpeakAndWait(*engine, "ab");
    ASSERT_TRUE(messages.WaitFor(START));
    EXPECT_EQ(engine->Write("cd", m_dir.File("w.raw").c_str(), ZELTTS_FMT_RAW), E_ZELTTS_BUSY);
    EXPECT_TRUE(Logged("Error", "Write:SetDestination -6")) << Journal();
    EXPECT_NE(Card(*engine), nullptr);
    PumpUntilReady(caller);
    ExpectReturns(caller);
    // Ready again: the file takes the place of the card.
    ASSERT_EQ(engine->Write("cd", m_dir.File("w.raw").c_str(), ZELTTS_FMT_RAW), 0);
    EXPECT_EQ(zeltest::TempDir::Read(m_dir.File("w.raw")).size(), zeltest::Expect({"cd"}).samples.size() * 2);
}

// A card that does not open refuses the request at once, sending nothing;
// one that opens and then does not play ends it with START and an END
// whose code says so, which a synchronous caller returns.
TEST_F(EngineSpeak, OutputThatCannotStartEndsTheText)
{
    const struct {
        bool failStart, noDevice;
        std::vector<unsigned long> ids;
    } cases[] = {{true, false, {START, END}}, {false, true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failStart);
        m_bFailStart = c.failStart;
        m_bNoDevice = c.noDevice;
        UserMessages messages;
        auto engine = OpenWithCard(true, messages);
        for (unsigned long flags : {0ul, static_cast<unsigned long>(ZELTTS_ASYNC)}) {
            SCOPED_TRACE(flags);
            std::future<int> caller =
                std::async(std::launch::async, [&engine, flags] { return engine->Speak("ab. cd", flags); });
            ExpectReturns(caller, c.noDevice || !flags ? E_ZELTTS_FAILED : E_ZELTTS_NOERROR);
            if (!c.ids.empty()) {
                ASSERT_TRUE(messages.WaitFor(END));
            }
            std::vector<UserMsg> msgs = messages.Take();
            EXPECT_EQ(UserMessages::Ids(msgs), c.ids);
            if (!msgs.empty()) {
                EXPECT_EQ(static_cast<long>(msgs.back().number), E_ZELTTS_FAILED);
            }
            EXPECT_TRUE(WaitUntil([&] { return engine->GetState() == ENGINE_READY; }));
        }
    }
}

TEST_F(EngineSpeak, CloseWhileSpeaking)
{
    for (bool waiting : {true, false}) {
        SCOPED_TRACE(waiting);
        UserMessages messages;
        auto engine = OpenWithCard(false, messages);
        std::future<int> caller;
        if (waiting)
            caller = SpeakAndWait(*engine, kLong);
        else
            ASSERT_EQ(engine->Speak(kLong, ZELTTS_ASYNC), 0);
        ASSERT_TRUE(messages.WaitFor(START));
        engine.reset();
        if (waiting)
            ExpectReturns(caller);
        EXPECT_EQ(m_synth.live(), 0);
        EXPECT_EQ(m_nlp.live("text"), 0);
    }
}

TEST_F(EngineSpeak, IdleMessagesAreConsumed)
{
    UserMessages messages;
    auto engine = OpenWithCard(true, messages);
    ASSERT_EQ(engine->Speak("ab", 0), 0);
    // Ids without a handler change nothing; the loop goes on.
    EXPECT_EQ(CEngineProbe::m_lpThreadEngine(*engine).load()->SendMsg(7, 0, 0), -1);
    EXPECT_EQ(CEngineProbe::m_dwLastMsg(*engine), 7u);
    ASSERT_EQ(engine->Speak("cd", 0), 0);
}

// The card plays out what it holds (its drain, held here as a device that
// takes its time holds it) while the engine goes on: a Write is refused at
// once, also after a Pause, and creates no file; a text queued meanwhile
// joins the output, which ends once with one START and one END.
TEST_F(EngineSpeak, CallsDuringThePlayOutAreAnsweredAtOnce)
{
    enum Call { WRITE, WRITE_PAUSED, SPEAK };
    for (Call call : {WRITE, WRITE_PAUSED, SPEAK}) {
        SCOPED_TRACE(call);
        UserMessages messages;
        auto engine = OpenWithCard(false, messages, ZELTTS_MSGMASK_TEXTEND);
        m_gates.stop.Close();
        ASSERT_EQ(engine->Speak("ab", ZELTTS_ASYNC), 0);
        COutSoundCard* card = Card(*engine);
        ASSERT_TRUE(WaitUntil([&] { return card->IsEof(); }));
        if (call == WRITE_PAUSED) {
            ASSERT_EQ(engine->Pause(), 0);
        }
        // Played to the stream: the device still plays it out.
        ASSERT_TRUE(PumpUntil([&] { return m_gates.stop.IsHolding(); }));
        const std::string file = m_dir.File("tail.raw");
        std::future<int> other = std::async(std::launch::async, [&] {
            return call == SPEAK ? engine->Speak("cd", ZELTTS_ASYNC)
                                 : engine->Write("cd", file.c_str(), ZELTTS_FMT_RAW | ZELTTS_ASYNC);
        });
        const bool answered = other.wait_for(zeltest::kWaitLimit) == std::future_status::ready;
        const bool heldMeanwhile = m_gates.stop.IsHolding();
        m_gates.stop.Open();
        ASSERT_TRUE(answered) << "the call waited for the play-out";
        EXPECT_TRUE(heldMeanwhile) << "answered only once the play-out ended";
        EXPECT_EQ(other.get(), call == SPEAK ? E_ZELTTS_NOERROR : E_ZELTTS_BUSY);
        EXPECT_NE(access(file.c_str(), F_OK), 0) << "a refused Write created its file";
        ASSERT_TRUE(PumpUntil([&] { return messages.Count(END) > 0; }));
        const std::vector<unsigned long> ids = UserMessages::Ids(messages.Take());
        EXPECT_EQ(ids, call == SPEAK ? (std::vector<unsigned long>{START, TEXTEND, TEXTEND, END})
                                     : (std::vector<unsigned long>{START, TEXTEND, END}));
        if (call == WRITE_PAUSED) {
            EXPECT_EQ(engine->Resume(), E_ZELTTS_NOERROR);
        }
        EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
    }
}

// Pause and Resume stay a pair when the paused output ends first (its
// synthesis was complete, so it plays out): each Resume of such a pause
// answers 0 and finds the instance ready; one more fails.
TEST_F(EngineSpeak, ResumeAfterThePausedOutputEndedAnswersOk)
{
    UserMessages messages;
    auto engine = OpenWithCard(false, messages, 0);
    for (int output = 0; output < 2; ++output) {
        ASSERT_EQ(engine->Speak("ab", ZELTTS_ASYNC), 0);
        COutSoundCard* card = Card(*engine);
        ASSERT_TRUE(WaitUntil([&] { return card->IsEof(); }));
        ASSERT_EQ(engine->Pause(), E_ZELTTS_NOERROR);
        ASSERT_TRUE(PumpUntil([&] { return messages.Count(END) > static_cast<size_t>(output); }));
        EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
        EXPECT_EQ(engine->Pause(), E_ZELTTS_FAILED);  // not speaking
    }
    EXPECT_EQ(engine->Resume(), E_ZELTTS_NOERROR);
    EXPECT_EQ(engine->Resume(), E_ZELTTS_NOERROR);
    EXPECT_EQ(engine->Resume(), E_ZELTTS_FAILED);
    EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
    ASSERT_EQ(engine->Write("ab", m_dir.File("ready.raw").c_str(), ZELTTS_FMT_RAW), E_ZELTTS_NOERROR);
}

// A card whose stream ends by itself in the middle of an output (the
// device failed, a write error) ends the request: END carries
// E_ZELTTS_FAILED, which the synchronous caller returns; a later reset
// sends nothing more.
TEST_F(EngineSpeak, CardThatStopsPlayingEndsItsRequestWithTheFailure)
{
    UserMessages messages;
    auto engine = OpenWithCard(false, messages, 0);
    std::future<int> caller = SpeakAndWait(*engine, kLong);
    ASSERT_TRUE(messages.WaitFor(START));
    ASSERT_TRUE(PumpUntil([&] { return Card(*engine)->GetPosition() > 0; }));
    m_backend.load()->Die();
    ExpectReturns(caller, E_ZELTTS_FAILED);
    ASSERT_TRUE(messages.WaitFor(END));
    std::vector<UserMsg> msgs = messages.Take();
    EXPECT_EQ(UserMessages::Ids(msgs), (std::vector<unsigned long>{START, END}));
    EXPECT_EQ(static_cast<long>(msgs.back().number), E_ZELTTS_FAILED);
    EXPECT_EQ(engine->Reset(), 0);
    EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
    EXPECT_TRUE(messages.Take().empty());
}

// A device that stalls, in whichever call the engine makes of it: a reset
// or the instance's end returns while the device still holds the call,
// the output ends with E_ZELTTS_FAILED (a waiting caller returns it), and
// the card is freed once the device lets the call return. The instance
// speaks again on a new card.
TEST_F(EngineSpeak, ResetAndCloseReturnWhileTheCardStalls)
{
    enum Where { ABORT, PLAY_OUT, CLOSE_STREAM };
    const char* const names[] = {"abort", "play-out", "close"};
    for (Where where : {ABORT, PLAY_OUT, CLOSE_STREAM}) {
        for (bool close : {false, true}) {
            SCOPED_TRACE(std::string(names[where]) + (close ? ", close" : ", reset"));
            m_stats.terminates = 0;
            UserMessages messages;
            auto engine = OpenWithCard(false, messages, 0);
            FakeGate& gate = where == ABORT ? m_gates.abort : where == PLAY_OUT ? m_gates.stop : m_gates.close;
            gate.Close();
            std::future<int> caller = SpeakAndWait(*engine, where == ABORT ? kLong : "ab");
            ASSERT_TRUE(messages.WaitFor(START));
            if (where == PLAY_OUT) {
                ASSERT_TRUE(PumpUntil([&] { return gate.IsHolding(); }));
            }
            std::future<void> stop = std::async(std::launch::async, [&] {
                if (close)
                    engine.reset();
                else
                    engine->Reset();
            });
            if (where == CLOSE_STREAM) {
                // The close comes after a reset's abort: reached while the
                // stop waits.
                ASSERT_TRUE(gate.WaitHeld());
            }
            const bool returned = stop.wait_for(zeltest::kWaitLimit) == std::future_status::ready;
            const bool stalled = gate.IsHolding();
            gate.Open();
            ASSERT_TRUE(returned) << "the stop waited for the device";
            EXPECT_TRUE(stalled) << "returned only once the device answered";
            ExpectReturns(caller, E_ZELTTS_FAILED);
            ASSERT_TRUE(messages.WaitFor(END));
            std::vector<UserMsg> msgs = messages.Take();
            EXPECT_EQ(UserMessages::Ids(msgs), (std::vector<unsigned long>{START, END}));
            EXPECT_EQ(static_cast<long>(msgs.back().number), E_ZELTTS_FAILED);
            // What the device held is freed once it answered.
            EXPECT_TRUE(WaitUntil([] { return COutDeviceThread::GetAbandonedCount() == 0; }));
            EXPECT_EQ(m_stats.terminates.load(), 1);
            m_backend = nullptr;  // freed with its card
            if (!close) {
                std::future<int> again = SpeakAndWait(*engine, "cd");
                PumpUntilReady(again);
                ExpectReturns(again);
            }
        }
    }
}

} // namespace
