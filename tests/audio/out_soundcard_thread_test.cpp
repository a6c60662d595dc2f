// The sound card with a real audio thread calling back, as PortAudio's
// does: run under ThreadSanitizer, these show the hand-offs between the
// engine thread and the audio thread are race-free.

#include "output/out_soundcard.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_out_backend.h"
#include "out_events.h"
#include "wave_format.h"

namespace {

using zeltest::EventRecorder;
using zeltest::FakeBackendStats;
using zeltest::FakeOutBackend;
using zeltest::OutEvent;

struct ThreadedCard {
    ThreadedCard() : backend(new FakeOutBackend(stats, true)), card(backend)
    {
        rec.Attach(card);
        // A ring of 16000 bytes: the writer often waits.
        tWAVEFORMATEX f = zeltest::Pcm16(2000);
        EXPECT_EQ(0, card.Init(f));
    }

    // Writes a text in blocks, queuing one phoneme event after each block
    // and the end of the text after the last; returns the text's bytes.
    uint32_t Speak(unsigned long firstValue, int blocks)
    {
        std::vector<short> block(1500, 1);
        for (int i = 0; i < blocks; ++i) {
            unsigned long accepted = 0;
            EXPECT_EQ(0, card.Write(block.data(), block.size() * 2, &accepted));
            card.AddMsg(MSG_DEST_PHONEME, firstValue + static_cast<unsigned long>(i));
        }
        card.AddMsg(MSG_DEST_TEXTEND, firstValue);
        card.SetEof();
        return static_cast<uint32_t>(blocks * block.size() * 2);
    }

    FakeBackendStats stats;
    EventRecorder rec;  // outlives the card, which reports its close
    FakeOutBackend* backend;  // owned by the card
    COutSoundCard card;
};

// The events of one played text: phonemes at the end of each block in
// order, then the end of the text, then the stop, all at their stamps.
void ExpectPlayedText(const std::vector<OutEvent>& events, unsigned long firstValue, int blocks, uint32_t bytes)
{
    std::vector<OutEvent> expected;
    for (int i = 0; i < blocks; ++i)
        expected.push_back({MSG_DEST_PHONEME, 3000ul * (i + 1), firstValue + static_cast<unsigned long>(i)});
    expected.push_back({MSG_DEST_TEXTEND, bytes, firstValue});
    expected.push_back({OUTMSG_STOP, bytes, 0});
    std::vector<OutEvent> got;
    for (const OutEvent& e : events)
        if (e.event >= MSG_DEST_TEXT || e.event == OUTMSG_STOP)
            got.push_back(e);
    EXPECT_EQ(expected, got);
}

TEST(OutSoundCardThread, TextsPlayOutWithTheirEventsInOrder)
{
    ThreadedCard c;
    // Open, play, close; then two texts on one open card (the stream ends
    // by itself between them and is started again).
    ASSERT_EQ(0, c.card.Open());
    uint32_t bytes = c.Speak(100, 20);
    ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
    ExpectPlayedText(c.rec.Take(), 100, 20, bytes);
    EXPECT_EQ(0u, c.card.GetRing()->GetFill());
    EXPECT_EQ(0, c.card.Close());

    ASSERT_EQ(0, c.card.Open());
    for (unsigned long text = 1; text <= 2; ++text) {
        bytes = c.Speak(text * 1000, 12);
        ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
        std::vector<OutEvent> events = c.rec.Take();
        // Positions go on across texts of one open card.
        for (OutEvent& e : events)
            if (text == 2 && e.event != OUTMSG_START)
                e.position -= bytes;
        ExpectPlayedText(events, text * 1000, 12, bytes);
    }
    EXPECT_EQ(0, c.card.Close());
    EXPECT_EQ(3, c.stats.starts.load());
}

TEST(OutSoundCardThread, FlushWhilePlayingThenPlayAgain)
{
    ThreadedCard c;
    ASSERT_EQ(0, c.card.Open());
    std::vector<short> block(1500, 1);
    unsigned long accepted = 0;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(0, c.card.Write(block.data(), block.size() * 2, &accepted));
        c.card.AddMsg(MSG_DEST_PHONEME, 1);
    }
    EXPECT_EQ(0, c.card.Flush());
    EXPECT_EQ(0, c.card.GetQueuedCount());
    EXPECT_EQ(0, c.card.Close());
    c.rec.Take();

    ASSERT_EQ(0, c.card.Open());
    uint32_t bytes = c.Speak(500, 6);
    ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
    ExpectPlayedText(c.rec.Take(), 500, 6, bytes);
    EXPECT_EQ(0, c.card.Close());
}

TEST(OutSoundCardThread, FreeSpaceRequestIsMetOnce)
{
    ThreadedCard c;
    ASSERT_EQ(0, c.card.Open());
    std::vector<short> block(4000, 1);
    unsigned long accepted = 0;
    // Fill until full, then wait for the space the engine would ask for.
    while (c.card.GetFree() >= static_cast<int>(block.size() * 2))
        ASSERT_EQ(0, c.card.Write(block.data(), block.size() * 2, &accepted));
    c.card.RequestFreeSpace(8192);
    ASSERT_TRUE(c.rec.WaitFor(OUTMSG_FREESPACE));
    EXPECT_GE(c.card.GetFree(), 8192);
    c.card.SetEof();
    ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
    EXPECT_EQ(1, c.rec.Count(OUTMSG_FREESPACE));
    EXPECT_EQ(0, c.card.Close());
}

} // namespace
