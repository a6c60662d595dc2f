// The sound card on real PortAudio. The ALSA configuration is the test's
// own (ALSA_CONFIG_PATH), so the default device exists on every machine:
// a null device, or ALSA's file plugin in front of one to capture what was
// played. Neither is paced, and nothing here depends on timing.

#include "output/out_soundcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "out_events.h"
#include "output/out_portaudio.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "wave_format.h"

namespace {

using zeltest::EventRecorder;
using zeltest::OutEvent;
using zeltest::TempDir;

void UseAlsaConfig(const TempDir& dir, const std::string& config)
{
    std::string path = dir.Write("alsa.conf", config);
    ASSERT_EQ(0, setenv("ALSA_CONFIG_PATH", path.c_str(), 1));
}

struct RealCard {
    RealCard()
    {
        rec.Attach(card);
        tWAVEFORMATEX f = zeltest::Pcm16(16000);
        EXPECT_EQ(0, card.Init(f));
    }
    // Writes the samples in blocks of at most 4096, as the engine does;
    // playback starts with the first.
    void Write(const std::vector<short>& samples)
    {
        size_t done = 0;
        while (done < samples.size()) {
            size_t n = std::min<size_t>(4096, samples.size() - done);
            unsigned long accepted = 0;
            ASSERT_EQ(0, card.Write(samples.data() + done, n * 2, &accepted));
            ASSERT_EQ(n * 2, accepted);
            done += n;
        }
    }

    EventRecorder rec;  // outlives the card, which reports its close
    COutSoundCard card;
};

// Never 0, so the samples stand out from the device's silence.
std::vector<short> Signal(size_t count, int seed)
{
    std::vector<short> s(count);
    for (size_t i = 0; i < count; ++i)
        s[i] = static_cast<short>((static_cast<int>(i) * 37 + seed) % 20000 + 1);
    return s;
}

TEST(OutPortAudio, TextsPlayOutOnTheNullDevice)
{
    TempDir dir;
    UseAlsaConfig(dir, "pcm.!default { type null }\n");
    RealCard c;
    ASSERT_EQ(0, c.card.Open());

    // Two texts on one open card: the stream ends by itself after the
    // first and must be stopped before it starts again, in the same output
    // (one START). 9123 samples: the last buffer of each text is a
    // partial one.
    for (int text = 1; text <= 2; ++text) {
        uint32_t start = c.card.GetWritten();
        c.Write(Signal(9123, text));
        c.card.AddMsg(MSG_DEST_TEXTEND, static_cast<unsigned long>(text));
        c.card.SetEof();
        ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
        uint32_t end = start + 9123 * 2;
        std::vector<OutEvent> events = c.rec.Take();
        ASSERT_GE(events.size(), 2u);
        if (text == 1) {
            ASSERT_GE(events.size(), 3u);
            EXPECT_EQ((OutEvent{OUTMSG_START, start, 0}), events[events.size() - 3]);
        }
        EXPECT_EQ(text == 1 ? 1 : 0, std::count_if(events.begin(), events.end(), [](const OutEvent& e) {
                      return e.event == OUTMSG_START;
                  }));
        EXPECT_EQ((OutEvent{MSG_DEST_TEXTEND, end, static_cast<unsigned long>(text)}), events[events.size() - 2]);
        EXPECT_EQ((OutEvent{OUTMSG_STOP, end, 0}), events.back());
        EXPECT_EQ(0u, c.card.GetRing()->GetFill());
    }

    // A reset: flush aborts the stream, and closing an aborted (stopped)
    // stream is no error.
    c.Write(Signal(20000, 3));
    c.card.AddMsg(MSG_DEST_TEXTEND, 3);
    EXPECT_EQ(0, c.card.Flush());
    EXPECT_EQ(0, c.card.Close());
    std::vector<OutEvent> events = c.rec.Take();
    ASSERT_GE(events.size(), 2u);
    EXPECT_NE(OUTMSG_START, events.front().event);
    EXPECT_EQ((OutEvent{OUTMSG_STOP, 0, 1}), events[events.size() - 2]);
    EXPECT_EQ((OutEvent{OUTMSG_CLOSE, 0, 0}), events.back());

    ASSERT_EQ(0, c.card.Open());
    EXPECT_EQ(0, c.card.Close());
}

TEST(OutPortAudio, WhatIsPlayedIsWhatWasWritten)
{
    TempDir dir;
    std::string capture = dir.File("capture.raw");
    UseAlsaConfig(dir, "pcm.!default {\n"
                       "  type file\n"
                       "  slave.pcm { type null }\n"
                       "  file \"" + capture + "\"\n"
                       "  format \"raw\"\n"
                       "}\n");
    // The first text goes into the ring in one write, before the stream
    // starts: its whole buffers must come out in one piece. Its partial
    // last buffer plays once the end is set, which the unpaced device may
    // reach first (silence in between). The second text is written while
    // the device drains the ring faster than it fills, so silence is
    // played between its buffers.
    std::vector<short> first = Signal(9999, 5);
    std::vector<short> second = Signal(30000, 7);
    {
        RealCard c;
        ASSERT_EQ(0, c.card.Open());
        unsigned long accepted = 0;
        ASSERT_EQ(0, c.card.Write(first.data(), first.size() * 2, &accepted));
        c.card.SetEof();
        ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP));
        c.Write(second);
        c.card.SetEof();
        ASSERT_TRUE(c.rec.WaitFor(OUTMSG_STOP, 2));
        EXPECT_EQ(0, c.card.Close());
    }
    std::string bytes = TempDir::Read(capture);
    std::vector<short> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);

    size_t start = 0;
    while (start < played.size() && played[start] == 0)
        ++start;
    const size_t whole = first.size() / 220 * 220;
    ASSERT_LE(start + whole, played.size());
    EXPECT_EQ(std::vector<short>(first.begin(), first.begin() + whole),
              std::vector<short>(played.begin() + start, played.begin() + start + whole));

    std::vector<short> sound;
    for (short s : played)
        if (s != 0)
            sound.push_back(s);
    std::vector<short> written = first;
    written.insert(written.end(), second.begin(), second.end());
    EXPECT_EQ(written, sound);  // nothing lost, repeated or out of order
}

// A callback that ends the stream on its third buffer and says so.
struct Ender {
    std::mutex lock;
    std::condition_variable done;
    int calls = 0;

    static int Callback(void* user, short* out, unsigned long frames)
    {
        Ender* self = static_cast<Ender*>(user);
        std::memset(out, 0, frames * sizeof(short));
        std::lock_guard<std::mutex> guard(self->lock);
        if (++self->calls < 3)
            return OUTSTREAM_CONTINUE;
        self->done.notify_all();
        return OUTSTREAM_COMPLETE;
    }
    [[nodiscard]] bool WaitUntilEnded()
    {
        std::unique_lock<std::mutex> guard(lock);
        return zeltest::WaitOn(done, guard, [this] { return calls >= 3; });
    }
};

TEST(OutPortAudio, StreamEndedByItsCallbackMustBeStoppedAndStoppingTwiceIsNoError)
{
    TempDir dir;
    UseAlsaConfig(dir, "pcm.!default { type null }\n");
    CPortAudioBackend backend;
    ASSERT_EQ(OUTBACKEND_OK, backend.Initialize());
    Ender ender;
    void* stream = nullptr;
    ASSERT_EQ(OUTBACKEND_OK, backend.OpenStream(COutBackend::DEFAULT_DEVICE, 16000, 220, &Ender::Callback, nullptr, &ender, &stream));
    ASSERT_EQ(OUTBACKEND_OK, backend.StartStream(stream));
    ASSERT_TRUE(ender.WaitUntilEnded());
    EXPECT_EQ(OUTBACKEND_ERROR, backend.StartStream(stream));  // ended, but not stopped
    EXPECT_EQ(OUTBACKEND_OK, backend.StopStream(stream));
    EXPECT_FALSE(backend.IsStreamActive(stream));
    EXPECT_EQ(OUTBACKEND_OK, backend.StopStream(stream));  // stopped already
    ASSERT_EQ(OUTBACKEND_OK, backend.StartStream(stream));
    EXPECT_EQ(OUTBACKEND_OK, backend.AbortStream(stream));
    EXPECT_EQ(OUTBACKEND_OK, backend.StopStream(stream));
    EXPECT_EQ(OUTBACKEND_OK, backend.AbortStream(stream));
    EXPECT_EQ(OUTBACKEND_OK, backend.CloseStream(stream));
    backend.Terminate();
}

} // namespace
