/*
 * Tests the event queue of COutAbstract through a minimal destination whose only live state is its
 * tolerance and its written-byte count. AddMsg stamps an event with the current written count,
 * Advance moves that count on, and SendMsgAt delivers every event that is due at a position.
 * Results are checked through EventRecorder or small callback structs. The cases pin the due rule,
 * queue order, pointer-wide values, callbacks that throw or touch the queue, and that each event
 * is either delivered or passed to the discard callback.
 */
#include "output/out_abstract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "out_events.h"

namespace {

using zeltest::EventRecorder;
using zeltest::OutEvent;

// The queue as a destination drives it: Advance stands for a write.
class QueueDest : public COutAbstract {
public:
    // The tolerance is set straight on the base member so each case can choose it; Advance moves
    // the written count that AddMsg stamps onto new events.
    explicit QueueDest(uint32_t tolerance = 0) { m_dwTolerance = tolerance; }
    void Advance(uint32_t bytes) { m_dwWritten += bytes; }

    // Every device operation is a stub returning 0, since only the queue inherited from
    // COutAbstract is exercised.
    int SetVolume(unsigned long) override { return 0; }
    int GetVolume() override { return 0; }
    int Open() override { return 0; }
    int Close() override { return 0; }
    int Write(void const*, unsigned long, unsigned long*) override { return 0; }
    int Flush() override { return 0; }
    int WaitForFree(bool*) override { return 0; }
    int RequestFreeSpace(int) override { return 0; }
    int WaitForEnd(bool*) override { return 0; }
    int GetFree() override { return 0; }
    int Pause() override { return 0; }
    int Resume() override { return 0; }
};

TEST(OutEventQueue, DeliversAtTheStampWithinHalfTheTolerance)
{
    struct Case {
        uint32_t tolerance;
        unsigned long position;
        bool delivered;
    };
    // Event stamped at 1000.
    const Case cases[] = {
        {0, 999, false}, {0, 1000, true}, {0, 5000, true},
        {1, 999, false}, {1, 1000, true},  // unsigned halving: 1 adds nothing
        {2, 998, false}, {2, 999, true},   {4, 997, false}, {4, 998, true},
    };
    // An event is due when position plus half the tolerance reaches its stamp. With tolerance 4,
    // 998 + 2 = 1000 delivers and 997 + 2 = 999 waits. A delivered event carries its stamp 1000,
    // not the position that was asked for.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tolerance " << c.tolerance << " position " << c.position);
        QueueDest dest(c.tolerance);
        EventRecorder rec;
        rec.Attach(dest);
        dest.Advance(1000);
        ASSERT_EQ(0, dest.AddMsg(MSG_DEST_PHONEME, 77));
        EXPECT_EQ(0, dest.SendMsgAt(c.position));
        if (c.delivered) {
            EXPECT_EQ((std::vector<OutEvent>{{MSG_DEST_PHONEME, 1000, 77}}), rec.Events());
            EXPECT_EQ(0, dest.GetQueuedCount());
        } else {
            EXPECT_TRUE(rec.Events().empty());
            EXPECT_EQ(1, dest.GetQueuedCount());
        }
    }
}

TEST(OutEventQueue, SameStampKeepsQueueOrderAndLaterStampsWait)
{
    QueueDest dest;
    EventRecorder rec;
    rec.Attach(dest);
    dest.Advance(440);
    dest.AddMsg(MSG_DEST_SENTENCE, 1);
    dest.AddMsg(MSG_DEST_TEXT, 2);
    dest.AddMsg(MSG_DEST_PHONEME, 3);
    dest.Advance(440);
    dest.AddMsg(MSG_DEST_TEXTEND, 4);

    // SendMsgAt(500) releases the three events stamped 440 in the order they were added. The one
    // stamped 880 stays queued until a later call reaches 880.
    dest.SendMsgAt(500);
    EXPECT_EQ((std::vector<OutEvent>{{MSG_DEST_SENTENCE, 440, 1}, {MSG_DEST_TEXT, 440, 2}, {MSG_DEST_PHONEME, 440, 3}}),
              rec.Take());
    dest.SendMsgAt(880);
    EXPECT_EQ((std::vector<OutEvent>{{MSG_DEST_TEXTEND, 880, 4}}), rec.Take());
}

TEST(OutEventQueue, ValuesArePointerWide)
{
#if UINTPTR_MAX > 0xFFFFFFFFu
    const unsigned long value = 0x123456789ABCDEF0ul;  // above 4 GiB
#else
    const unsigned long value = 0xFFFFFFF0ul;  // every bit of a 32-bit pointer
#endif
    // The static_assert ties the value field to pointer width, so an address survives the queue;
    // on 64-bit builds the constant also needs its high 32 bits kept.
    static_assert(sizeof(tagOutEvent::dwValue) == sizeof(void*), "event value holds a pointer");
    QueueDest dest;
    EventRecorder rec;
    rec.Attach(dest);
    int object = 0;
    dest.AddMsg(MSG_DEST_SENTENCE, value);
    dest.AddMsg(MSG_DEST_TEXT, reinterpret_cast<unsigned long>(&object));
    dest.SendMsgAt(0);
    EXPECT_EQ((std::vector<OutEvent>{{MSG_DEST_SENTENCE, 0, value},
                                     {MSG_DEST_TEXT, 0, reinterpret_cast<unsigned long>(&object)}}),
              rec.Events());
}

// A callback that fails once on a chosen value, and can act on the queue
// from inside a delivery (the queue lock is not held then).
struct Flaky {
    QueueDest* dest = nullptr;
    unsigned long failOn = 0;
    bool clearBeforeFailing = false;
    bool queueFromCallback = false;
    std::vector<unsigned long> seen;

    // Throws once on failOn, then resets it to 0 so a retry of the same value succeeds. With
    // clearBeforeFailing it first empties the queue; with queueFromCallback it adds 99 while value
    // 1 is being delivered.
    static ZelTtsError Callback(void* user, int, unsigned long, unsigned long value)
    {
        Flaky* self = static_cast<Flaky*>(user);
        if (value == self->failOn) {
            self->failOn = 0;
            if (self->clearBeforeFailing)
                self->dest->ClearMsgQueue();
            throw std::runtime_error("callback failed");
        }
        self->seen.push_back(value);
        if (self->queueFromCallback && value == 1)
            self->dest->AddMsg(MSG_DEST_PHONEME, 99);
        return 0;
    }
};

TEST(OutEventQueue, ThrowingCallbackPutsUndeliveredEventsBackInOrder)
{
    QueueDest dest;
    Flaky flaky;
    flaky.dest = &dest;
    flaky.failOn = 2;
    dest.SetCallback(&Flaky::Callback, &flaky);
    for (unsigned long v = 1; v <= 3; ++v)
        dest.AddMsg(MSG_DEST_PHONEME, v);
    dest.Advance(100);
    dest.AddMsg(MSG_DEST_PHONEME, 4);

    // Value 1 is delivered and 2 throws, yet SendMsgAt still returns 0. 2 and 3 go back ahead of
    // 4, giving a count of 3; the next call at 50 delivers them while 4, stamped 100, waits.
    EXPECT_EQ(0, dest.SendMsgAt(50));
    EXPECT_EQ((std::vector<unsigned long>{1}), flaky.seen);
    EXPECT_EQ(3, dest.GetQueuedCount());

    dest.SendMsgAt(50);
    EXPECT_EQ((std::vector<unsigned long>{1, 2, 3}), flaky.seen);
    dest.SendMsgAt(100);
    EXPECT_EQ((std::vector<unsigned long>{1, 2, 3, 4}), flaky.seen);
}

// Collects the values of dropped events.
struct Dropped {
    std::vector<unsigned long> values;
    static void Callback(void* user, int, unsigned long value) { static_cast<Dropped*>(user)->values.push_back(value); }
};

TEST(OutEventQueue, EventFailingAfterAClearIsDroppedNotResurrected)
{
    QueueDest dest;
    Flaky flaky;
    Dropped dropped;
    flaky.dest = &dest;
    flaky.failOn = 1;
    flaky.clearBeforeFailing = true;
    dest.SetCallback(&Flaky::Callback, &flaky);
    dest.SetDiscardCallback(&Dropped::Callback, &dropped);
    dest.AddMsg(MSG_DEST_TEXT, 1);
    dest.AddMsg(MSG_DEST_TEXT, 2);
    // The clear inside the callback drops 2 first. 1 then throws, and because the queue was
    // cleared it goes to the discard callback instead of back into the queue, so dropped reads 2,
    // 1.
    dest.SendMsgAt(0);
    EXPECT_EQ(0, dest.GetQueuedCount());
    EXPECT_TRUE(flaky.seen.empty());
    EXPECT_EQ((std::vector<unsigned long>{2, 1}), dropped.values);
}

TEST(OutEventQueue, EveryEventIsDeliveredOrReportedDropped)
{
    // dropped lives outside the inner scope so the destructor of dest can still report event 4
    // into it.
    Dropped dropped;
    {
        QueueDest dest;
        EventRecorder rec;
        rec.Attach(dest);
        dest.SetDiscardCallback(&Dropped::Callback, &dropped);
        dest.AddMsg(MSG_DEST_SENTENCE, 1);
        dest.Advance(10);
        dest.AddMsg(MSG_DEST_SENTENCE, 2);
        dest.AddMsg(MSG_DEST_SENTENCE, 3);
        // Only event 1, stamped 0, is due; 2 and 3, stamped 10, are left for the clear to drop.
        dest.SendMsgAt(0);
        dest.ClearMsgQueue();
        EXPECT_EQ((std::vector<unsigned long>{2, 3}), dropped.values);
        dest.AddMsg(MSG_DEST_SENTENCE, 4);
        EXPECT_EQ(1u, rec.Events().size());
    }
    EXPECT_EQ((std::vector<unsigned long>{2, 3, 4}), dropped.values);  // the destructor drops 4
}

TEST(OutEventQueue, CallbackMayQueueEventsWhileDelivering)
{
    QueueDest dest;
    Flaky flaky;
    flaky.dest = &dest;
    flaky.queueFromCallback = true;
    dest.SetCallback(&Flaky::Callback, &flaky);
    dest.AddMsg(MSG_DEST_TEXT, 1);
    dest.AddMsg(MSG_DEST_TEXT, 2);
    // Event 99 is stamped at written count 0 while 1 is delivered, so this same call delivers it
    // too, after 2.
    dest.SendMsgAt(0);  // would deadlock if the lock were held in the callback
    EXPECT_EQ((std::vector<unsigned long>{1, 2, 99}), flaky.seen);
}

TEST(OutEventQueue, NoCallbackAndEmptyQueue)
{
    QueueDest dest;
    // Without a callback, sending returns 0 and a due event is still removed.
    EXPECT_EQ(0, dest.SendMsg(OUTMSG_START, 0, 0));
    EXPECT_EQ(0, dest.ClearMsgQueue());
    dest.AddMsg(MSG_DEST_TEXT, 1);
    EXPECT_EQ(0, dest.SendMsgAt(0));  // delivered to nobody, and gone
    EXPECT_EQ(0, dest.GetQueuedCount());
    dest.AddMsg(MSG_DEST_TEXT, 1);
    dest.ClearMsgQueue();
    EXPECT_EQ(0, dest.GetQueuedCount());
}

} // namespace
