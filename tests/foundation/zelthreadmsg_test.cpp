/*
 * Tests the message-loop thread CZelThreadMsg by driving a Loop subclass from test threads and
 * checking, through a Journal that outlives the Loop, which message ids were handled, finished or
 * discarded and in what order. A message may carry a heap Payload in wParam, and whichever hook
 * ends up with the message frees it and adds its value to a sum. handledSum plus discardedSum
 * therefore shows that each payload was taken exactly once. Posted messages reach OnMsgFinish
 * after handling, and sent ones hand the handler's result back to the blocked sender. A message
 * dropped by a reset, by the loop's end or by the destructor goes to OnMsgDiscard with result -1.
 * Tests that can block use a Watchdog, and they poll GetMsgCount because queueing raises no
 * signal.
 */
#include "threads/zelthreadmsg.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/wait_until.h"
#include "support/watchdog.h"

namespace {

using zeltest::Watchdog;

// What a message may carry: whoever ends up with the message frees it.
struct Payload {
    int value;
};

// Moves ownership of a new Payload into the wParam value; Take is the only place it is freed, so a
// payload never handled or discarded shows up as a leak and one taken twice as a double delete.
unsigned long Carry(int value)
{
    return reinterpret_cast<unsigned long>(new Payload{value});
}

using Ids = std::vector<unsigned long>;

// What a message thread did, kept apart from it so that it can be read
// after the thread object is gone.
struct Journal {
    // Written by the loop; read once it has ended or after a reply.
    Ids handled;
    // Counts OnMsgFinish calls; in these tests only posted messages (the posted quit included)
    // reach it, sent ones never do.
    std::atomic<int> finished{0};
    // With Carry(1) on every payload, this equals the number of payload-carrying messages the
    // handler saw.
    std::atomic<long> handledSum{0};
    // Discards happen on any thread.
    std::atomic<long> discardedSum{0};
    // The loop's thread is ending (Wait() would stop a loop still busy).
    CZelSignal ended;

    // Returns a copy taken under the lock, so the caller can compare it while other threads may
    // still be discarding.
    Ids Discarded()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_discarded;
    }
    void AddDiscarded(unsigned long id)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_discarded.push_back(id);
    }

private:
    std::mutex m_lock;
    Ids m_discarded;
};

// Reclaims the Payload built by Carry and frees it on return; a second call with the same value
// would delete it twice.
long Take(unsigned long param)
{
    std::unique_ptr<Payload> payload(reinterpret_cast<Payload*>(param));
    return payload->value;
}

// A message thread whose handler is given by the test. The payload in
// wParam is freed by whoever ends up with the message.
class Loop : public CZelThreadMsg {
public:
    using Handler = std::function<int(Loop&, CZelMsg&)>;

    explicit Loop(Journal& journal, Handler handler = {}) : m_journal(journal), m_handler(std::move(handler)) {}
    // Shutdown runs here, before the base destructor, so messages dropped at destruction still
    // reach this class's OnMsgDiscard and journal; DestructorDropsWhatIsQueued depends on those
    // discards.
    ~Loop() override { Shutdown(); }

    void Start()
    {
        // A failed ASSERT here returns only from Start, not from the calling test.
        ASSERT_EQ(Create(), ZEL_THREAD_NO_ERROR);
        ASSERT_EQ(Run(), ZEL_THREAD_NO_ERROR);
    }
    // Ends the loop the owner's way: quit message, then wait.
    void Quit()
    {
        // SendQuitMsg yields 0 once the loop handled the quit, after which Wait returns the
        // thread's exit value 0.
        EXPECT_EQ(SendQuitMsg(), 0);
        EXPECT_EQ(Wait(), 0);
    }

protected:
    int MsgHandler(CZelMsg& msg) override
    {
        // Written on the loop thread without a lock; tests read it only after the loop ended or
        // after a send was answered.
        m_journal.handled.push_back(msg.id);
        int r = m_handler ? m_handler(*this, msg) : 0;
        if (msg.wParam)
            m_journal.handledSum += Take(msg.wParam);
        return r;
    }
    void OnMsgFinish(unsigned long, int) override { ++m_journal.finished; }
    void OnExit() override { m_journal.ended.Signal(); }
    void OnMsgDiscard(CZelMsg& msg) override
    {
        // Every discarded message carries -1, the value a dropped send returns to its sender.
        EXPECT_EQ(msg.result, -1);
        if (msg.wParam)
            m_journal.discardedSum += Take(msg.wParam);
        m_journal.AddDiscarded(msg.id);
    }

private:
    Journal& m_journal;
    Handler m_handler;
};


// Nothing signals a message being queued: polls the count.
void WaitForCount(Loop& loop, int count)
{
    // Polls within the wait limit; a failure returns only from this helper.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return loop.GetMsgCount() >= count; })) << "never queued";
}

TEST(ZelThreadMsg, HeadMessagesGoFirst)
{
    Journal journal;
    Loop loop(journal);
    loop.PostMsg(10, 0, 0);
    loop.PostMsg(11, 0, 0, false);
    // The head flag lets 12 overtake 10 and 11, and 11 posted with false queues like the default;
    // the quit then arrives last as id 0.
    loop.PostMsg(12, 0, 0, true);
    loop.PostQuitMsg();
    EXPECT_EQ(loop.GetMsgCount(), 4);
    loop.Start();
    journal.ended.Wait();
    EXPECT_EQ(loop.Wait(), 0);
    EXPECT_EQ(journal.handled, (Ids{12, 10, 11, 0}));
    EXPECT_EQ(journal.finished, 4);
    EXPECT_TRUE(journal.Discarded().empty());
}

TEST(ZelThreadMsg, SendReturnsTheHandlersResult)
{
    Journal journal;
    Loop loop(journal, [](Loop&, CZelMsg& msg) {
        if (msg.id == 20)
            msg.result = static_cast<int>(msg.lParam * 2);
        return 0;
    });
    loop.Start();
    // 21 * 2 gives 42; message 21 leaves result untouched, so its sender gets the default -1.
    EXPECT_EQ(loop.SendMsg(20, 0, 21), 42);
    EXPECT_EQ(loop.SendMsg(21, 0, 0), -1);
    loop.Quit();
    EXPECT_EQ(journal.handled, (Ids{20, 21, 0}));
    // Sent messages are not finished through OnMsgFinish.
    EXPECT_EQ(journal.finished, 0);
}

TEST(ZelThreadMsg, AnEndedLoopAnswersAtOnce)
{
    Watchdog watchdog(60);
    Journal journal;
    Loop loop(journal);
    loop.Start();
    // The loop has ended once this returns 0, so every later send or post is discarded at once:
    // 30, 31, 32, the second quit as id 0 and 33, carrying 1 + 2 + 4 = 7.
    EXPECT_EQ(loop.SendQuitMsg(), 0);
    // Before and after the thread was waited for.
    EXPECT_EQ(loop.SendMsg(30, Carry(1), 0), -1);
    EXPECT_EQ(loop.PostMsg(31, Carry(2), 0), nullptr);
    EXPECT_EQ(loop.Wait(), 0);
    EXPECT_EQ(loop.SendMsg(32, Carry(4), 0), -1);
    EXPECT_EQ(loop.SendQuitMsg(), -1);
    EXPECT_EQ(loop.PostMsg(33, 0, 0), nullptr);
    EXPECT_EQ(journal.handled, (Ids{0}));
    EXPECT_EQ(journal.Discarded(), (Ids{30, 31, 32, 0, 33}));
    EXPECT_EQ(journal.discardedSum, 7);
}

TEST(ZelThreadMsg, NonZeroHandlerResultEndsTheLoop)
{
    Journal journal;
    // Returning 1 for message 40 ends the loop, yet the thread's exit value stays 0.
    Loop loop(journal, [](Loop&, CZelMsg& msg) { return msg.id == 40 ? 1 : 0; });
    loop.PostMsg(40, 0, 0);
    loop.PostMsg(41, Carry(5), 0);
    loop.Start();
    journal.ended.Wait();
    EXPECT_EQ(loop.Wait(), 0);
    EXPECT_EQ(journal.handled, (Ids{40}));
    // What was still queued is dropped when the loop ends.
    EXPECT_EQ(journal.Discarded(), (Ids{41}));
    EXPECT_EQ(journal.discardedSum, 5);
}

TEST(ZelThreadMsg, QuitAtTheHeadOvertakesQueuedMessages)
{
    Watchdog watchdog(60);
    Journal journal;
    Loop loop(journal);
    loop.PostMsg(50, 0, 0);
    loop.PostMsg(51, 0, 0);
    int quit = -2;
    std::thread sender([&] { quit = loop.SendQuitMsg(true); });
    // The sender blocks until the loop answers; waiting for three queued messages makes sure its
    // quit sits at the head before the loop starts, so 50 and 51 are discarded, not handled.
    WaitForCount(loop, 3);
    loop.Start();
    sender.join();
    EXPECT_EQ(quit, 0);
    EXPECT_EQ(loop.Wait(), 0);
    EXPECT_EQ(journal.handled, (Ids{0}));
    EXPECT_EQ(journal.Discarded(), (Ids{50, 51}));
}

TEST(ZelThreadMsg, IdleTicksFollowTheTimeOut)
{
    Watchdog watchdog(60);
    CZelSignal ticked;
    Journal journal;
    Loop loop(journal, [&](Loop&, CZelMsg& msg) {
        // Idle ticks arrive as id 1; returning 1 on the first tick ends the loop, so exactly one
        // tick is handled.
        if (msg.id != 1)
            return 0;
        ticked.Signal();
        return 1;
    });
    EXPECT_EQ(loop.GetIdleTimeout(), CZelThreadMsg::kNoIdle);
    loop.Start();
    // Waiting without limit: no tick in between these messages.
    EXPECT_EQ(loop.SendMsg(60, 0, 0), -1);
    EXPECT_EQ(loop.SendMsg(61, 0, 0), -1);
    EXPECT_EQ(journal.handled, (Ids{60, 61}));
    // The new time-out reaches the loop while it waits.
    loop.SetIdleTimeout(1);
    EXPECT_EQ(loop.GetIdleTimeout(), 1u);
    ticked.Wait();
    EXPECT_EQ(loop.Wait(), 0);
    EXPECT_EQ(journal.handled, (Ids{60, 61, 1}));
}

TEST(ZelThreadMsg, ResetDropsEverythingQueued)
{
    Watchdog watchdog(60);
    CZelSignal entered, gate;
    Journal journal;
    Loop loop(journal, [&](Loop&, CZelMsg& msg) {
        // Holding the loop inside message 70 keeps everything posted afterwards queued for
        // ResetMsg.
        if (msg.id == 70) {
            entered.Signal();
            gate.Wait();
        }
        if (msg.id == 74)
            msg.result = 74;
        return 0;
    });
    loop.Start();
    loop.PostMsg(70, 0, 0);
    entered.Wait();
    loop.PostMsg(71, 0, 0);
    loop.PostMsg(72, Carry(3), 0, true);
    int sent = -2;
    std::thread sender([&] { sent = loop.SendMsg(73, Carry(8), 0); });
    // The three are 71, 72 and 73; 70 has already left the queue.
    WaitForCount(loop, 3);
    loop.ResetMsg();
    sender.join();
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(loop.GetMsgCount(), 0);
    gate.Signal();
    // The loop goes on after a reset.
    EXPECT_EQ(loop.SendMsg(74, 0, 0), 74);
    loop.Quit();
    EXPECT_EQ(journal.handled, (Ids{70, 74, 0}));
    // The reset discards in queue order, head message 72 first, and frees 3 + 8 = 11.
    EXPECT_EQ(journal.Discarded(), (Ids{72, 71, 73}));
    EXPECT_EQ(journal.discardedSum, 11);
}

TEST(ZelThreadMsg, DestructorDropsWhatIsQueued)
{
    Watchdog watchdog(60);
    Journal journal;
    auto loop = std::make_unique<Loop>(journal);
    ASSERT_EQ(loop->Create(), ZEL_THREAD_NO_ERROR);  // never run
    loop->PostMsg(80, Carry(1), 0);
    loop->PostMsg(81, Carry(2), 0);
    int sent = -2;
    // The raw pointer is used because the sender is still blocked when loop.reset() runs; the
    // destructor must answer it with -1 before the object is gone.
    std::thread sender([&, l = loop.get()] { sent = l->SendMsg(82, Carry(4), 0); });
    WaitForCount(*loop, 3);
    loop.reset();
    sender.join();
    EXPECT_EQ(sent, -1);
    EXPECT_TRUE(journal.handled.empty());
    EXPECT_EQ(journal.Discarded(), (Ids{80, 81, 82}));
    EXPECT_EQ(journal.discardedSum, 7);
}

TEST(ZelThreadMsg, SendingToItsOwnLoopFails)
{
    Journal journal;
    Loop loop(journal, [](Loop& self, CZelMsg& msg) {
        // The loop thread cannot handle a send it is itself waiting on, so the call returns -1 and
        // message 91 is discarded, freeing its payload of 6.
        if (msg.id == 90)
            msg.result = self.SendMsg(91, Carry(6), 0);
        return 0;
    });
    loop.Start();
    EXPECT_EQ(loop.SendMsg(90, 0, 0), -1);
    loop.Quit();
    EXPECT_EQ(journal.handled, (Ids{90, 0}));
    EXPECT_EQ(journal.Discarded(), (Ids{91}));
    EXPECT_EQ(journal.discardedSum, 6);
}

TEST(ZelThreadMsg, WaitEndsALoopWaitingForMessages)
{
    Watchdog watchdog(60);
    Journal journal;
    Loop loop(journal);
    loop.Start();
    // The handler never sets a result here, so -1 only means the message was handled.
    EXPECT_EQ(loop.SendMsg(100, 0, 0), -1);
    // No quit message: Wait() must still reach the waiting loop.
    EXPECT_EQ(loop.Wait(), 0);
    EXPECT_EQ(loop.SendMsg(101, 0, 0), -1);
}

TEST(ZelThreadMsg, NullAndPostedWithReply)
{
    Journal journal;
    Loop loop(journal);
    EXPECT_EQ(loop.PostMsg(nullptr), nullptr);
    EXPECT_EQ(loop.SendMsg(nullptr), -1);
    // Its reply signal is freed (checked by the leak checker).
    EXPECT_NE(loop.PostMsg(new CZelMsg(110, 0, 0, true)), nullptr);
    loop.Start();
    loop.Quit();
    EXPECT_EQ(journal.handled, (Ids{110, 0}));
}

TEST(ZelThreadMsg, AHandlerThatThrowsOrExitsAnswersItsSender)
{
    Watchdog watchdog(60);
    struct Case {
        const char* name;
        bool exit;
        int exitValue;
    } cases[] = {{"throws", false, -1}, {"Exit()", true, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Loop loop(journal, [&c](Loop& self, CZelMsg& msg) -> int {
            if (msg.id == 120) {
                // In the Exit case the throw is never reached; in both cases the sender gets -1
                // despite this result of 5.
                msg.result = 5;
                if (c.exit)
                    self.Exit(reinterpret_cast<void*>(intptr_t(c.exitValue)));
                throw std::runtime_error("handler");
            }
            return 0;
        });
        loop.PostMsg(121, 0, 0);
        loop.Start();
        // Answered while the loop unwinds: nothing is handled after it.
        EXPECT_EQ(loop.SendMsg(120, 0, 0), -1);
        // An escaping exception gives exit value -1, while Exit gives the value passed to it, 9.
        EXPECT_EQ(loop.Wait(), c.exitValue);
        EXPECT_EQ(loop.SendMsg(122, 0, 0), -1);
        EXPECT_EQ(journal.handled, (Ids{121, 120}));
    }
}

TEST(ZelThreadMsg, ManySendersGetTheirOwnResults)
{
    Watchdog watchdog(120);
    std::atomic<long> posted{0};
    Journal journal;
    Loop loop(journal, [&](Loop&, CZelMsg& msg) {
        if (msg.id == 200)
            msg.result = static_cast<int>(msg.lParam * 2 + 1);
        if (msg.id == 201)
            ++posted;
        return 0;
    });
    loop.Start();

    // Every fifth send goes to the head, yet each must get tag * 2 + 1, e.g. sender 1, round 3:
    // tag 403 gives 807. Each of the 1600 posts carries 1, so handledSum and finished both reach
    // 1600.
    const int senders = 4, rounds = 400;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            for (int i = 0; i < rounds; ++i) {
                unsigned long tag = static_cast<unsigned long>(s * rounds + i);
                loop.PostMsg(201, Carry(1), 0, i % 3 == 0);
                if (loop.SendMsg(200, 0, tag, i % 5 == 0) != static_cast<int>(tag * 2 + 1))
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    loop.Quit();
    EXPECT_EQ(posted, senders * rounds);
    EXPECT_EQ(journal.handledSum, senders * rounds);
    EXPECT_EQ(journal.finished, senders * rounds);
    EXPECT_TRUE(journal.Discarded().empty());
}

TEST(ZelThreadMsg, EveryMessageIsHandledOrDiscardedExactlyOnce)
{
    // Senders race resets and the end of the loop; each payload must be
    // freed once (ASan), each sender answered (no hang), and every sent
    // result is either the handler's or -1.
    Watchdog watchdog(120);
    // The handler ends the loop after 500 messages while senders still run; from then on sends get
    // -1 and posts are discarded. Each round carries two payloads of 1, so handled and discarded
    // together total 2 * 4 * 300 = 2400.
    const int senders = 4, rounds = 300, endAfter = 500;
    std::atomic<int> seen{0};
    Journal journal;
    Loop loop(journal, [&](Loop&, CZelMsg& msg) {
        if (msg.id == 300)
            msg.result = static_cast<int>(msg.lParam);
        return ++seen >= endAfter ? 1 : 0;
    });
    loop.Start();

    std::atomic<int> wrong{0}, answered{0};
    std::atomic<bool> stop{false};
    // Spins ResetMsg until every sender is done, so resets race both handling and the loop's end.
    std::thread resetter([&] {
        while (!stop)
            loop.ResetMsg();
    });
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            for (int i = 0; i < rounds; ++i) {
                int tag = s * rounds + i;
                loop.PostMsg(301, Carry(1), 0, i % 2 == 0);
                int r = loop.SendMsg(300, Carry(1), static_cast<unsigned long>(tag));
                if (r != tag && r != -1)
                    ++wrong;
                ++answered;
            }
        });
    for (std::thread& t : threads)
        t.join();
    stop = true;
    resetter.join();
    // The loop ended through the handler's non-zero result, which leaves the exit value at 0.
    EXPECT_EQ(loop.Wait(), 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(answered, senders * rounds);
    EXPECT_EQ(journal.handledSum + journal.discardedSum, 2L * senders * rounds);
    EXPECT_EQ(static_cast<long>(journal.handled.size() + journal.Discarded().size()), 2L * senders * rounds);
}

} // namespace
