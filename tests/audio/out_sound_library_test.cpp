// The process's sound library (out_sound_library.h) on real PortAudio and
// ALSA configurations of the test's own: scanned once and kept after the
// last card, scanned again only for a missing device, let go only once
// the library unloads and no card holds it; and the device a card is
// told is the one its stream asks for. Each test runs in a process of its
// own, so each starts with PortAudio not yet initialised.

#include "output/out_sound_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fake_out_backend.h"
#include "out_events.h"
#include "output/out_soundcard.h"
#include "support/temp_dir.h"
#include "wave_format.h"

namespace {

using zeltest::EventRecorder;
using zeltest::FakeBackendStats;
using zeltest::FakeOutBackend;
using zeltest::Pcm16;
using zeltest::TempDir;

const char kNullDevice[] = "pcm.!default { type null }\n";
// The default device leads to a PCM that does not exist: no sound card.
const char kNoDevice[] = "pcm.!default { type plug slave.pcm \"nosuchpcm\" }\n";

void UseAlsaConfig(const TempDir& dir, const std::string& name, const std::string& config)
{
    const std::string path = dir.Write(name, config);
    ASSERT_EQ(0, setenv("ALSA_CONFIG_PATH", path.c_str(), 1));
    ASSERT_EQ(0, setenv("JACK_NO_START_SERVER", "1", 1));
}

// A card on PortAudio, ready to open.
struct RealCard {
    RealCard()
    {
        rec.Attach(card);
        tWAVEFORMATEX f = Pcm16(16000);
        EXPECT_EQ(0, card.Init(f));
    }
    EventRecorder rec;  // outlives the card, which reports its close
    COutSoundCard card;
};

TEST(SoundLibrary, ScannedOnceAndKeptAfterTheLastCard)
{
    TempDir dir;
    UseAlsaConfig(dir, "alsa.conf", kNullDevice);
    EXPECT_FALSE(CSoundLibrary::IsInitialized());
    for (int i = 0; i < 3; ++i) {
        {
            RealCard c;
            ASSERT_EQ(0, c.card.Open());
            EXPECT_EQ(0, c.card.Close());
        }
        EXPECT_TRUE(CSoundLibrary::IsInitialized()) << "after card " << i;
    }
    EXPECT_EQ(1, CSoundLibrary::GetScanCount());
}

TEST(SoundLibrary, MissingDeviceScansOnceAndFindsACardPluggedInLater)
{
    TempDir dir;
    UseAlsaConfig(dir, "none.conf", kNoDevice);
    RealCard without;
    EXPECT_EQ(OUT_E_BUSY, without.card.Open());
    EXPECT_EQ(2, CSoundLibrary::GetScanCount());  // the first, and one more
    EXPECT_EQ(OUT_E_BUSY, without.card.Open());
    EXPECT_EQ(2, CSoundLibrary::GetScanCount());

    // A device appears: the next card scans once more and plays on it.
    UseAlsaConfig(dir, "alsa.conf", kNullDevice);
    RealCard with;
    ASSERT_EQ(0, with.card.Open());
    EXPECT_EQ(3, CSoundLibrary::GetScanCount());
    EXPECT_EQ(0, with.card.Close());
}

// An open stream keeps the devices as they are: a rescan would end it.
TEST(SoundLibrary, NoRescanWhileAStreamIsOpen)
{
    TempDir dir;
    UseAlsaConfig(dir, "alsa.conf", kNullDevice);
    RealCard open;
    ASSERT_EQ(0, open.card.Open());
    EXPECT_FALSE(CSoundLibrary::Rescan());
    RealCard other;
    other.card.SetDeviceID(4242);
    EXPECT_EQ(OUT_E_BUSY, other.card.Open());
    EXPECT_EQ(1, CSoundLibrary::GetScanCount());
    EXPECT_EQ(0, open.card.Close());
    EXPECT_TRUE(CSoundLibrary::Rescan());
    EXPECT_EQ(2, CSoundLibrary::GetScanCount());
}

TEST(SoundLibrary, UnloadLetsGoOnlyAfterTheLastCard)
{
    TempDir dir;
    UseAlsaConfig(dir, "alsa.conf", kNullDevice);
    std::unique_ptr<RealCard> c(new RealCard);
    ASSERT_EQ(0, c->card.Open());
    CSoundLibrary::Unload();
    EXPECT_TRUE(CSoundLibrary::IsInitialized());
    EXPECT_EQ(0, c->card.Close());
    EXPECT_TRUE(CSoundLibrary::IsInitialized());
    c.reset();
    EXPECT_FALSE(CSoundLibrary::IsInitialized());
}

TEST(SoundLibrary, DeviceNumbersAreTheScansOutputDevices)
{
    TempDir dir;
    UseAlsaConfig(dir, "alsa.conf",
                  std::string(kNullDevice) + "pcm.first { type null }\npcm.second { type null }\n");
    EXPECT_TRUE(CSoundLibrary::IsOutputDevice(CSoundLibrary::DEFAULT_DEVICE));
    uint32_t count = 0;
    while (count < 64 && CSoundLibrary::IsOutputDevice(count))
        ++count;
    EXPECT_GE(count, 3u);  // default, first and second at least
    EXPECT_FALSE(CSoundLibrary::IsOutputDevice(4242));
    for (uint32_t number : {0u, count - 1}) {
        RealCard c;
        c.card.SetDeviceID(number);
        EXPECT_EQ(0, c.card.Open()) << number;
        EXPECT_EQ(0, c.card.Close());
    }
}

// The card asks its backend for the device it was told, at each open.
TEST(SoundLibrary, CardOpensTheDeviceItWasTold)
{
    FakeBackendStats stats;
    EventRecorder rec;
    COutSoundCard card(new FakeOutBackend(stats));
    rec.Attach(card);
    tWAVEFORMATEX f = Pcm16(16000);
    ASSERT_EQ(0, card.Init(f));
    ASSERT_EQ(0, card.Open());
    EXPECT_EQ(COutBackend::DEFAULT_DEVICE, stats.device.load());
    EXPECT_EQ(0, card.Close());
    card.SetDeviceID(2);
    ASSERT_EQ(0, card.Open());
    EXPECT_EQ(2u, stats.device.load());
    EXPECT_EQ(0, card.Close());
}

} // namespace
