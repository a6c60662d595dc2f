// Pull reading while other threads call on the same handle: a reset, a
// Speak, an insertion or a setting meets no read step halfway.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "engine/api/zeltts_fixture.h"
#include "support/wait_until.h"

namespace {

using zeltest::Expect;
using zeltest::ZelTtsFixture;

class ZelTtsPullThreads : public ZelTtsFixture {
protected:
    // Every sample of the texts inserted, read in buffers of count.
    std::vector<short> ReadAll(const zeltest::ZelTtsApi& tts, unsigned int count)
    {
        std::vector<short> all, buffer(count);
        int rc = 0;
        for (int call = 0; call < 100000 && rc == 0; ++call) {
            unsigned long got = 0;
            rc = tts.ZelTTS_ReadBuffer(m_handle, buffer.data(), count, &got);
            all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        }
        EXPECT_EQ(rc, W_ZELTTS_NOMOREDATA);
        return all;
    }
};

// A call on another thread once the reader has had its first buffer of a
// long text; the read ends with one of the codes the action allows, and
// the handle then reads a new text whole.
TEST_F(ZelTtsPullThreads, CallsFromAnotherThreadDuringARead)
{
    AddVoice("Anna");
    UseNullSoundCard();
    const zeltest::ZelTtsApi& tts = Start();
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "abcdefgh. ";
    CEngineContainer* h = m_handle;
    // Values the settings already have: set again, they change nothing
    // that is read, but are written while texts are inserted.
    unsigned long leading = 0, trailing = 0, mode = 0;
    ASSERT_EQ(tts.ZelTTS_GetSettings(h, ZELTTS_PARAM_LEADINGSILENCE, &leading), 0);
    ASSERT_EQ(tts.ZelTTS_GetSettings(h, ZELTTS_PARAM_TRAILINGSILENCE, &trailing), 0);
    ASSERT_EQ(tts.ZelTTS_GetSettings(h, ZELTTS_PARAM_READINGMODE, &mode), 0);
    auto setAgain = [&] {
        return tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_LEADINGSILENCE, leading) |
               tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_TRAILINGSILENCE, trailing) |
               tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_READINGMODE, mode);
    };
    const struct {
        const char* name;
        std::function<int()> call;
        std::vector<int> callCodes, readEnds;
    } actions[] = {
        // The texts are dropped: the read ends there.
        {"reset", [&] { return tts.ZelTTS_Reset(h); }, {0}, {W_ZELTTS_NOMOREDATA}},
        // The output takes over, or is refused while the read holds it.
        {"speak", [&] { return tts.ZelTTS_Speak(h, "ab", ZELTTS_ASYNC); }, {0, E_ZELTTS_BUSY},
         {W_ZELTTS_NOMOREDATA, E_ZELTTS_BUSY}},
        {"insert", [&] { return tts.ZelTTS_InsertText(h, "ab", 0); }, {0}, {W_ZELTTS_NOMOREDATA}},
        {"volume", [&] { return tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_VOLUMERATIO, 100); }, {0},
         {W_ZELTTS_NOMOREDATA}},
        {"silences", setAgain, {0}, {W_ZELTTS_NOMOREDATA}},
    };
    for (const auto& action : actions) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(action.name) + " " + std::to_string(round));
            // Read in 4-bit ADPCM into heap blocks of just the room: the
            // card's 16-bit codec must not reach them.
            ASSERT_EQ(tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
            ASSERT_EQ(tts.ZelTTS_InsertText(h, text.c_str(), 0), 0);
            std::atomic<bool> started{false};
            int end = 0;
            std::thread reader([&] {
                for (int call = 0; call < 100000 && end == 0; ++call) {
                    // The reader inserts too (refused while the card speaks).
                    if (call % 8 == 7)
                        tts.ZelTTS_InsertText(h, "ab", 0);
                    std::unique_ptr<unsigned char[]> buffer(new unsigned char[500]);
                    unsigned long got = 0;
                    end = tts.ZelTTS_ReadBuffer(h, buffer.get(), 1000, &got);
                    started = true;
                }
            });
            EXPECT_TRUE(zeltest::WaitUntil([&] { return started.load(); })) << "the reader never read";
            const int rc = action.call();
            reader.join();
            EXPECT_NE(std::find(action.callCodes.begin(), action.callCodes.end(), rc), action.callCodes.end()) << rc;
            EXPECT_NE(std::find(action.readEnds.begin(), action.readEnds.end(), end), action.readEnds.end()) << end;
            ASSERT_EQ(tts.ZelTTS_Reset(h), 0);
            ASSERT_EQ(tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_PCM16), 0);
            ASSERT_EQ(tts.ZelTTS_InsertText(h, "ab", 0), 0);
            EXPECT_EQ(ReadAll(tts, 4096), Expect({"ab"}).samples);
        }
    }
}

// Pull reading once an output has ended, whichever way it ended, reads a
// text whole: the output no longer holds the codec or the queues.
TEST_F(ZelTtsPullThreads, ReadsAfterEveryKindOfOutput)
{
    AddVoice("Anna");
    UseNullSoundCard();
    const zeltest::ZelTtsApi& tts = Start();
    CEngineContainer* h = m_handle;
    const std::string file = m_dir.File("out.wav");
    const struct {
        const char* name;
        std::function<int()> output;
        bool reset;
    } outputs[] = {
        {"speak", [&] { return tts.ZelTTS_Speak(h, "ab", 0); }, false},
        {"write", [&] { return tts.ZelTTS_Write(h, "ab", file.c_str(), ZELTTS_FMT_WAV); }, false},
        {"speak reset", [&] { return tts.ZelTTS_Speak(h, "ab", ZELTTS_ASYNC); }, true},
        {"write reset", [&] { return tts.ZelTTS_Write(h, "ab", file.c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC); }, true},
        // A file that cannot be made: no output at all.
        {"write refused",
         [&] {
             return tts.ZelTTS_Write(h, "ab", m_dir.Path().c_str(), ZELTTS_FMT_WAV) == E_ZELTTS_FILEERROR ? 0 : -1;
         },
         false},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.name);
        ASSERT_EQ(tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
        ASSERT_EQ(o.output(), 0);
        if (o.reset) {
            ASSERT_EQ(tts.ZelTTS_Reset(h), 0);
        }
        ASSERT_EQ(tts.ZelTTS_SetSettings(h, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_PCM16), 0);
        ASSERT_EQ(tts.ZelTTS_InsertText(h, "ab", 0), 0);
        EXPECT_EQ(ReadAll(tts, 4096), Expect({"ab"}).samples);
    }
}

}  // namespace
