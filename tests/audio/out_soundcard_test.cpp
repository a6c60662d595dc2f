#include "output/out_soundcard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_out_backend.h"
#include "out_events.h"
#include "support/wait_until.h"
#include "wave_format.h"

namespace {

using zeltest::EventRecorder;
using zeltest::FakeBackendStats;
using zeltest::FakeOutBackend;
using zeltest::OutEvent;
using zeltest::Pcm16;

std::vector<short> Ramp(short first, size_t count)
{
    std::vector<short> s(count);
    for (size_t i = 0; i < count; ++i)
        s[i] = static_cast<short>(first + static_cast<short>(i));
    return s;
}

// A card on a fake backend whose callback the test calls itself.
struct Card {
    explicit Card(uint32_t rate = 16000) : backend(new FakeOutBackend(stats)), card(backend)
    {
        rec.Attach(card);
        tWAVEFORMATEX f = Pcm16(rate);
        EXPECT_EQ(0, card.Init(f));
    }
    int Write(const std::vector<short>& samples)
    {
        unsigned long accepted = 0;
        int rc = card.Write(samples.data(), samples.size() * 2, &accepted);
        EXPECT_EQ(rc == 0 ? samples.size() * 2 : accepted, accepted);
        return rc;
    }
    // A whole text: its samples, the event of its end, the end of data.
    void Speak(const std::vector<short>& text, unsigned long endValue)
    {
        ASSERT_EQ(0, Write(text));
        card.AddMsg(MSG_DEST_TEXTEND, endValue);
        card.SetEof();
    }
    std::vector<OutEvent> TakeOfKind(int event)
    {
        std::vector<OutEvent> out;
        for (const OutEvent& e : rec.Take())
            if (e.event == event)
                out.push_back(e);
        return out;
    }

    FakeBackendStats stats;
    EventRecorder rec;  // outlives the card, which reports its close
    FakeOutBackend* backend;  // owned by the card
    COutSoundCard card;
};

TEST(OutSoundCard, WriteLimitsAndStates)
{
    Card c;
    EXPECT_EQ(1u, c.card.GetState());
    EXPECT_EQ(128000, c.card.GetFree());  // four seconds
    unsigned long accepted = 7;
    std::vector<char> data(20000, 1);
    EXPECT_EQ(OUT_E_WRITE, c.card.Write(data.data(), 2, &accepted));  // not open
    EXPECT_EQ(0u, accepted);
    EXPECT_EQ(1, c.card.Close());
    EXPECT_TRUE(c.rec.Events().empty());

    ASSERT_EQ(0, c.card.Open());
    EXPECT_EQ(2u, c.card.GetState());
    EXPECT_EQ(16000ul, c.backend->Rate());
    EXPECT_EQ(220ul, c.backend->FramesPerBuffer());
    EXPECT_EQ(0, c.card.Write(data.data(), 19999, &accepted));
    EXPECT_EQ(19999u, accepted);
    EXPECT_EQ(OUT_E_WRITE, c.card.Write(data.data(), 20000, &accepted));
    EXPECT_EQ(0u, accepted);
    EXPECT_EQ(19999u, c.card.GetWritten());
    EXPECT_EQ(3u, c.card.GetState());
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0}, {OUTMSG_START, 0, 0}}), c.rec.Take());
    for (int expectedClose : {0, 1}) {
        EXPECT_EQ(0, c.card.Pause());
        EXPECT_EQ(OUT_E_FAILED, c.card.Resume());
        EXPECT_EQ(0, c.card.GetVolume());
        EXPECT_EQ(expectedClose, c.card.Close());
    }
}

TEST(OutSoundCard, LastPartialBufferPlaysPaddedThenStop)
{
    Card c;
    ASSERT_EQ(0, c.card.Open());
    std::vector<short> text = Ramp(1, 300);
    c.Speak(text, 42);

    std::vector<short> first = c.backend->Pump();
    EXPECT_EQ(std::vector<short>(text.begin(), text.begin() + 220), first);
    EXPECT_EQ(440u, c.card.GetPosition());

    std::vector<short> second = c.backend->Pump();
    std::vector<short> expected(text.begin() + 220, text.end());
    expected.resize(220, 0);  // 80 samples and 140 of silence
    EXPECT_EQ(expected, second);

    std::vector<short> third = c.backend->Pump();
    EXPECT_EQ(std::vector<short>(220, 0), third);
    // Run dry: the stop comes once the device has played it all (the
    // drain, on the card's device thread).
    ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0},
                                     {OUTMSG_START, 0, 0},
                                     {MSG_DEST_TEXTEND, 600, 42},
                                     {OUTMSG_STOP, 600, OUTSTOP_PLAYED_OUT}}),
              c.rec.Take());
    EXPECT_EQ(0u, c.card.GetRing()->GetFill());
    EXPECT_EQ(2u, c.card.GetState());
    EXPECT_FALSE(c.card.IsEof());
    EXPECT_TRUE(c.card.IsPlayedOut());
    EXPECT_FALSE(c.backend->IsStreamActive(nullptr));
    EXPECT_EQ(0, c.card.Close());
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_CLOSE, 0, 0}}), c.rec.Take());
    EXPECT_FALSE(c.backend->IsOpen());
}

TEST(OutSoundCard, ExactlyOneFreeSpaceEvent)
{
    Card c(2000);  // a ring of 16000 bytes
    ASSERT_EQ(0, c.card.Open());
    ASSERT_EQ(0, c.Write(std::vector<short>(8000, 3)));
    EXPECT_EQ(0, c.card.GetFree());
    c.card.RequestFreeSpace(8192);
    for (int i = 0; i < 18; ++i)
        c.backend->Pump();
    EXPECT_TRUE(c.TakeOfKind(OUTMSG_FREESPACE).empty());  // 7920 free
    for (int i = 0; i < 10; ++i)
        c.backend->Pump();
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_FREESPACE, 8360, 8360}}), c.TakeOfKind(OUTMSG_FREESPACE));

    // A write in between cancels the request.
    c.card.RequestFreeSpace(12000);
    ASSERT_EQ(0, c.Write(std::vector<short>(10, 3)));
    for (int i = 0; i < 30; ++i)
        c.backend->Pump();
    EXPECT_TRUE(c.TakeOfKind(OUTMSG_FREESPACE).empty());
}

TEST(OutSoundCard, NoStaleEventsOrSamplesIntoTheNextText)
{
    for (bool flushFirst : {true, false}) {
        SCOPED_TRACE(flushFirst ? "flush, close" : "close");
        Card c;
        ASSERT_EQ(0, c.card.Open());
        c.card.AddMsg(MSG_DEST_TEXT, 1);
        ASSERT_EQ(0, c.Write(Ramp(1, 1000)));
        c.card.AddMsg(MSG_DEST_PHONEME, 2);
        c.card.AddMsg(MSG_DEST_TEXTEND, 3);
        c.backend->Pump();
        c.rec.Take();
        if (flushFirst) {
            EXPECT_EQ(0, c.card.Flush());
            EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_STOP, 0, 1}}), c.rec.Take());
            EXPECT_EQ(1, c.stats.aborts.load());
            EXPECT_EQ(0u, c.card.GetRing()->GetFill());
            EXPECT_EQ(0u, c.card.GetPosition());
        }
        EXPECT_EQ(0, c.card.Close());
        EXPECT_EQ(0, c.card.GetQueuedCount());
        EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_CLOSE, 0, 0}}), c.rec.Take());

        ASSERT_EQ(0, c.card.Open());
        c.Speak(Ramp(5000, 300), 30);
        std::vector<short> played = c.backend->Pump();
        EXPECT_EQ(5000, played[0]);  // nothing left over from the first text
        c.backend->Pump();
        c.backend->Pump();
        ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
        EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0},
                                         {OUTMSG_START, 0, 0},
                                         {MSG_DEST_TEXTEND, 600, 30},
                                         {OUTMSG_STOP, 600, 0}}),
                  c.rec.Take());
    }
}

TEST(OutSoundCard, FlushWhileNotPlayingEmptiesQuietly)
{
    Card c;
    ASSERT_EQ(0, c.card.Open());
    c.card.AddMsg(MSG_DEST_TEXT, 1);
    c.rec.Take();
    EXPECT_EQ(0, c.card.Flush());
    EXPECT_TRUE(c.rec.Events().empty());
    EXPECT_EQ(0, c.card.GetQueuedCount());
    EXPECT_EQ(2u, c.card.GetState());
}

TEST(OutSoundCard, NoDeviceOrNoLibraryGivesBusy)
{
    for (bool noLibrary : {false, true}) {
        FakeBackendStats stats;
        FakeOutBackend* backend = new FakeOutBackend(stats);
        backend->noDevice = !noLibrary;
        backend->failInitialize = noLibrary;
        EventRecorder rec;
        COutSoundCard card(backend);
        rec.Attach(card);
        tWAVEFORMATEX f = Pcm16(16000);
        card.Init(f);
        EXPECT_EQ(OUT_E_BUSY, card.Open());
        EXPECT_EQ(1u, card.GetState());
        EXPECT_TRUE(rec.Events().empty());
        EXPECT_EQ(1, card.Close());
    }
}

TEST(OutSoundCard, FailedStartIsReportedOnce)
{
    Card c;
    c.backend->failStart = true;
    ASSERT_EQ(0, c.card.Open());
    unsigned long accepted = 0;
    short samples[100] = {};
    EXPECT_EQ(OUT_E_FAILED, c.card.Write(samples, sizeof(samples), &accepted));
    EXPECT_EQ(sizeof(samples), accepted);  // kept in the ring
    EXPECT_EQ(OUT_E_FAILED, c.card.Write(samples, sizeof(samples), &accepted));
    EXPECT_EQ(2u, c.card.GetState());
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0},
                                     {OUTMSG_START, 0, 0},
                                     {OUTMSG_STOP, 0, 1}}),
              c.rec.Take());
    EXPECT_EQ(0, c.card.Close());
}

TEST(OutSoundCard, StreamThatRanDryStartsAgainInTheSameOutput)
{
    Card c;
    ASSERT_EQ(0, c.card.Open());
    ASSERT_EQ(0, c.Write(Ramp(1, 220)));
    c.card.SetEof();
    c.backend->Pump();
    c.backend->Pump();  // run dry: the drain stops the stream, then OUTMSG_STOP
    ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
    ASSERT_FALSE(c.backend->IsStreamActive(nullptr));
    ASSERT_TRUE(c.backend->IsStopped());

    ASSERT_EQ(0, c.Write(Ramp(100, 220)));  // the next text, same stream
    EXPECT_EQ(2, c.stats.starts.load());
    EXPECT_EQ(Ramp(100, 220), c.backend->Pump());
    // The same output goes on: one START for it, one CLOSE.
    c.card.SetEof();
    c.backend->Pump();
    c.backend->Pump();
    ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP, 2));
    EXPECT_EQ(0, c.card.Close());
    EXPECT_EQ(1, c.card.Close());
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0},
                                     {OUTMSG_START, 0, 0},
                                     {OUTMSG_STOP, 440, 0},
                                     {OUTMSG_STOP, 880, 0},
                                     {OUTMSG_CLOSE, 0, 0}}),
              c.rec.Take());

    // The next output has its own.
    ASSERT_EQ(0, c.card.Open());
    ASSERT_EQ(0, c.Write(Ramp(1, 220)));
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0}, {OUTMSG_START, 0, 0}}), c.rec.Take());
}

TEST(OutSoundCard, WriterWaitingForSpaceIsWoken)
{
    Card c(2000);
    ASSERT_EQ(0, c.card.Open());
    ASSERT_EQ(0, c.Write(std::vector<short>(8000, 1)));  // full
    int rc = 1;
    std::thread writer([&] { rc = c.Write(std::vector<short>(2000, 2)); });
    // Only the callback frees space; keep it coming until the writer is in.
    while (c.card.GetWritten() < 20000)
        c.backend->Pump();
    writer.join();
    EXPECT_EQ(0, rc);
}

TEST(OutSoundCard, WriterIsNotLeftWaitingWhenNothingPlays)
{
    Card c(2000);
    ASSERT_EQ(0, c.card.Open());
    ASSERT_EQ(0, c.Write(std::vector<short>(8000, 1)));
    c.backend->Die();
    EXPECT_EQ(OUT_E_FAILED, c.Write(std::vector<short>(10, 2)));
}

TEST(OutSoundCard, InitTakesMono16BitOnly)
{
    FakeBackendStats stats;
    COutSoundCard card(new FakeOutBackend(stats));
    tWAVEFORMATEX f = Pcm16(16000);
    f.wBitsPerSample = 8;
    EXPECT_EQ(OUT_E_INVALIDARG, card.Init(f));
    EXPECT_EQ(0u, card.GetState());
    EXPECT_EQ(OUT_E_BUSY, card.Open());
    f = Pcm16(16000);
    f.nChannels = 2;
    EXPECT_EQ(OUT_E_INVALIDARG, card.Init(f));
    f = Pcm16(16000);
    f.nAvgBytesPerSec = 0x40000000;  // a ring GetFree could not report
    EXPECT_EQ(OUT_E_INVALIDARG, card.Init(f));
}

TEST(OutSoundCard, DestructionClosesTheStreamAndTheLibrary)
{
    FakeBackendStats stats;
    {
        COutSoundCard card(new FakeOutBackend(stats));
        tWAVEFORMATEX f = Pcm16(16000);
        card.Init(f);
        card.Open();
        short s[10] = {};
        unsigned long accepted = 0;
        card.Write(s, sizeof(s), &accepted);
    }
    EXPECT_EQ(1, stats.opens.load());
    EXPECT_EQ(1, stats.closes.load());
    EXPECT_EQ(1, stats.terminates.load());
}

// A stream that ends by itself while the card plays (the device failed,
// a write error): reported once as a failed stop; a stream that ended as
// its callback asked (run dry) reports no failure.
TEST(OutSoundCard, StreamThatEndsByItselfReportsTheFailureOnce)
{
    Card c;
    ASSERT_EQ(0, c.card.Open());
    ASSERT_EQ(0, c.Write(Ramp(1, 1000)));
    c.backend->Pump();
    c.backend->Die();
    c.backend->Die();
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0}, {OUTMSG_START, 0, 0}, {OUTMSG_STOP, 440, OUTSTOP_FAILED}}),
              c.rec.Take());
    EXPECT_EQ(static_cast<uint32_t>(OUT_OPENED), c.card.GetState());
    EXPECT_EQ(0, c.card.Flush());
    EXPECT_EQ(0, c.card.Close());
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_CLOSE, 0, 0}}), c.rec.Take());
}

// A device that stalls in the abort of a flush: without a stop asked for
// the card would wait; once one is, the flush gives up (OUT_E_STALLED)
// while the device still holds the abort, and every later call too. The
// card let go with Dispose is freed once the device answers: its stream
// closed, the audio library let go.
TEST(OutSoundCard, DeviceThatStallsIsGivenUpOnceAStopIsAsked)
{
    FakeBackendStats stats;
    zeltest::FakeDeviceGates gates;
    FakeOutBackend* backend = new FakeOutBackend(stats, false, &gates);
    COutSoundCard* card = new COutSoundCard(backend);
    EventRecorder rec;
    rec.Attach(*card);
    std::atomic<int> stopWanted{0};
    card->WatchStop(&stopWanted);
    tWAVEFORMATEX f = Pcm16(16000);
    ASSERT_EQ(0, card->Init(f));
    ASSERT_EQ(0, card->Open());
    std::vector<short> text = Ramp(1, 1000);
    unsigned long accepted = 0;
    ASSERT_EQ(0, card->Write(text.data(), text.size() * 2, &accepted));
    backend->Pump();
    gates.abort.Close();
    stopWanted = 1;
    EXPECT_EQ(OUT_E_STALLED, card->Flush());
    EXPECT_TRUE(gates.abort.IsHolding());
    EXPECT_EQ(OUT_E_STALLED, card->Close());
    EXPECT_EQ(OUT_E_STALLED, card->Start());
    card->Detach();
    card->Dispose();
    EXPECT_EQ(1, COutDeviceThread::GetAbandonedCount());
    EXPECT_EQ(0, stats.terminates.load());
    gates.abort.Open();
    ASSERT_TRUE(zeltest::WaitUntil([] { return COutDeviceThread::GetAbandonedCount() == 0; }));
    EXPECT_EQ(1, stats.closes.load());
    EXPECT_EQ(1, stats.terminates.load());
    // Nothing reached the recorder after the card was let go.
    std::vector<OutEvent> events = rec.Take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(OUTMSG_START, events.back().event);
}

// Samples written while the end of the previous ones plays out (the drain,
// held here) start the stream again once the drain is over, in the same
// output: that drain reports no stop; the new end does, once.
TEST(OutSoundCard, SamplesWrittenWhileTheEndPlaysOutGoOnInTheSameOutput)
{
    FakeBackendStats stats;
    zeltest::FakeDeviceGates gates;
    FakeOutBackend* backend = new FakeOutBackend(stats, false, &gates);
    COutSoundCard card(backend);
    EventRecorder rec;
    rec.Attach(card);
    tWAVEFORMATEX f = Pcm16(16000);
    ASSERT_EQ(0, card.Init(f));
    ASSERT_EQ(0, card.Open());
    gates.stop.Close();
    std::vector<short> first = Ramp(1, 220);
    unsigned long accepted = 0;
    ASSERT_EQ(0, card.Write(first.data(), first.size() * 2, &accepted));
    card.SetEof();
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        backend->Pump();
        return gates.stop.IsHolding();
    }));
    EXPECT_FALSE(card.IsPlayedOut());
    std::vector<short> second = Ramp(500, 220);
    std::thread writer([&] { EXPECT_EQ(0, card.Write(second.data(), second.size() * 2, &accepted)); });
    ASSERT_TRUE(zeltest::WaitUntil([&] { return card.GetState() == OUT_PLAYING; }));
    gates.stop.Open();
    writer.join();
    EXPECT_EQ(second, backend->Pump());
    card.SetEof();
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        backend->Pump();
        return rec.Count(OUTMSG_STOP) > 0;
    }));
    EXPECT_TRUE(card.IsPlayedOut());
    EXPECT_EQ(0, card.Close());
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0},
                                     {OUTMSG_START, 0, 0},
                                     {OUTMSG_STOP, 880, OUTSTOP_PLAYED_OUT},
                                     {OUTMSG_CLOSE, 0, 0}}),
              rec.Take());
}

} // namespace
