// The codec of an output stays with it: a codec set while the sound card
// speaks or a file is written holds from the next output, and the card
// always plays 16-bit PCM. A file is written in one format.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "engine/api/zeltts_fixture.h"
#include "support/dialogic_adpcm.h"
#include "support/read_only_mount.h"
#include "support/sample_bytes.h"
#include "support/wait_until.h"

namespace {

using zeltest::Expect;
using zeltest::ZelTtsFixture;

std::atomic<int> g_ends{0};

long CountEnds(void*, unsigned long message, void*, unsigned long)
{
    if (message == ZELTTSMSG_END)
        ++g_ends;
    return 0;
}

class ZelTtsCodecOutput : public ZelTtsFixture {
protected:
    // The format tag and the size of the data chunk of a WAVE file.
    void ReadWave(const std::string& path, unsigned& tag, uint32_t& data)
    {
        const std::string bytes = zeltest::TempDir::Read(path);
        ASSERT_GE(bytes.size(), 12u);
        tag = 0;
        data = 0;
        for (const zeltest::WaveChunk& chunk : zeltest::WaveChunks(bytes)) {
            if (chunk.id == "fmt ")
                tag = zeltest::Le32(bytes, chunk.offset) & 0xFFFFu;
            else if (chunk.id == "data")
                data = chunk.size;
        }
    }
};

TEST_F(ZelTtsCodecOutput, TheCardPlaysPcmAlsoAfterACodecWasSetBetweenItsOutputs)
{
    AddVoice("Anna");
    UseNullSoundCard();
    const zeltest::ZelTtsApi& tts = Start();
    unsigned long codec = 0;
    for (unsigned long set : {ZELTTS_CODEC_ADPCM, ZELTTS_CODEC_ALAW, ZELTTS_CODEC_PCM8}) {
        SCOPED_TRACE(set);
        ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "ab", 0), 0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, set), 0);
        ASSERT_EQ(tts.ZelTTS_GetSettings(m_handle, ZELTTS_PARAM_CODEC, &codec), 0);
        EXPECT_EQ(codec, set);
        ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "ab", 0), 0);
        ASSERT_EQ(tts.ZelTTS_GetSettings(m_handle, ZELTTS_PARAM_CODEC, &codec), 0);
        EXPECT_EQ(codec, ZELTTS_CODEC_PCM16);
    }
}

// Whenever the change comes, the file is written in one encoding, the one
// its header names; the next file has the new codec.
TEST_F(ZelTtsCodecOutput, ACodecSetWhileAFileIsWrittenHoldsFromTheNextFile)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&CountEnds), ZELTTS_CB_FUNCTION), 0);
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "ab. ";
    const uint32_t samples = static_cast<uint32_t>(Expect({"ab"}).samples.size()) * 100;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
        const std::string first = m_dir.File("first" + std::to_string(round) + ".wav");
        g_ends = 0;
        ASSERT_EQ(tts.ZelTTS_Write(m_handle, text.c_str(), first.c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC), 0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_PCM16), 0);
        ASSERT_TRUE(zeltest::WaitUntil([] { return g_ends > 0; })) << "no END";
        unsigned tag = 0;
        uint32_t data = 0;
        ReadWave(first, tag, data);
        EXPECT_NE(tag, 1u);
        EXPECT_EQ(data, (samples + 1) / 2);

        const std::string second = m_dir.File("second" + std::to_string(round) + ".wav");
        ASSERT_EQ(tts.ZelTTS_Write(m_handle, "ab", second.c_str(), ZELTTS_FMT_WAV), 0);
        ReadWave(second, tag, data);
        EXPECT_EQ(tag, 1u);
        EXPECT_EQ(data, samples / 100 * 2);
    }
}

}  // namespace

namespace {

// One format bit, or none, is a format; two or more are refused, and no
// file is made.
TEST_F(ZelTtsCodecOutput, WriteTakesOneFileFormatAtMost)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    const size_t samples = Expect({"ab"}).samples.size();
    struct Case {
        unsigned long format;
        int rc;
        size_t size;  // of the file written
    };
    const Case cases[] = {
        {0, 0, 2 * samples},
        {ZELTTS_FMT_RAW, 0, 2 * samples},
        {ZELTTS_FMT_WAV, 0, 44 + 2 * samples},
        {ZELTTS_FMT_SND, 0, 28 + 2 * samples},
        {ZELTTS_FMT_WAV | ZELTTS_FMT_SND, E_ZELTTS_INVALIDARG, 0},
        {ZELTTS_FMT_WAV | ZELTTS_FMT_RAW, E_ZELTTS_INVALIDARG, 0},
        {ZELTTS_FMT_SND | ZELTTS_FMT_RAW, E_ZELTTS_INVALIDARG, 0},
        {ZELTTS_FMT_WAV | ZELTTS_FMT_SND | ZELTTS_FMT_RAW, E_ZELTTS_INVALIDARG, 0},
        {ZELTTS_FMT_WAV | 0x200000ul, E_ZELTTS_INVALIDARG, 0},
        {ZELTTS_FMT_MASK, E_ZELTTS_INVALIDARG, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << std::hex << c.format);
        const std::string file = m_dir.File("f" + std::to_string(n++));
        for (const unsigned long async : {0ul, static_cast<unsigned long>(ZELTTS_ASYNC)}) {
            EXPECT_EQ(tts.ZelTTS_Write(m_handle, "ab", file.c_str(), c.format | async | ZELTTS_TXT_TAGS), c.rc);
            ASSERT_EQ(tts.ZelTTS_Reset(m_handle), 0);
            if (c.rc != 0) {
                EXPECT_FALSE(std::filesystem::exists(file));
            } else if (!async) {
                EXPECT_EQ(std::filesystem::file_size(file), c.size);
            }
        }
    }
}

// A directory the process cannot make a file in is refused before any
// file is tried, as one that does not exist: here a read-only file system,
// which stops the superuser too.
TEST_F(ZelTtsCodecOutput, WriteRefusesADirectoryOnAReadOnlyFileSystem)
{
    const std::string mounted = m_dir.File("ro");
    ASSERT_TRUE(std::filesystem::create_directory(mounted));
    zeltest::ReadOnlyMount ro(mounted);
    if (!ro.Ok())
        GTEST_SKIP() << ro.Why();
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    for (const unsigned long async : {0ul, static_cast<unsigned long>(ZELTTS_ASYNC)})
        EXPECT_EQ(tts.ZelTTS_Write(m_handle, "ab", (mounted + "/a.wav").c_str(), ZELTTS_FMT_WAV | async),
                  E_ZELTTS_INVALIDARG);
    EXPECT_EQ(tts.ZelTTS_Write(m_handle, "ab", m_dir.File("a.wav").c_str(), ZELTTS_FMT_WAV), E_ZELTTS_NOERROR);
}

}  // namespace

namespace {

// ADPCM files carry the format fields zeltts.h names, and their data, the
// same in every form, decode with the published Dialogic decoder to the
// samples spoken (within a step once a phoneme's level has been reached).
TEST_F(ZelTtsCodecOutput, AdpcmFilesHoldDialogicAdpcmWithTheDocumentedFields)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
    const std::vector<short> spoken = Expect({"ab", "c"}).samples;
    const std::string wav = m_dir.File("a.wav"), au = m_dir.File("a.au"), raw = m_dir.File("a.raw");
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, "ab. c", wav.c_str(), ZELTTS_FMT_WAV), 0);
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, "ab. c", au.c_str(), ZELTTS_FMT_SND), 0);
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, "ab. c", raw.c_str(), ZELTTS_FMT_RAW), 0);

    const std::string w = zeltest::TempDir::Read(wav);
    const std::vector<zeltest::WaveChunk> chunks = zeltest::WaveChunks(w);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].id, "fmt ");
    EXPECT_EQ(chunks[0].size, 18u);
    const size_t f = chunks[0].offset;
    EXPECT_EQ(zeltest::Le32(w, f), 0x10u | 1u << 16);                 // tag 0x10, 1 channel
    EXPECT_EQ(zeltest::Le32(w, f + 4), 16000u);                        // rate
    EXPECT_EQ(zeltest::Le32(w, f + 8), 8000u);                         // byte rate
    EXPECT_EQ(zeltest::Le32(w, f + 12), 1u | 4u << 16);                // block align 1, 4 bits
    EXPECT_EQ(zeltest::Le32(w, f + 14) >> 16, 0u);                     // cbSize
    EXPECT_EQ(chunks[1].id, "fact");
    EXPECT_EQ(zeltest::Le32(w, chunks[1].offset), spoken.size());
    EXPECT_EQ(chunks[2].id, "data");
    EXPECT_EQ(chunks[2].offset, 58u);

    const std::string a = zeltest::TempDir::Read(au);
    ASSERT_GE(a.size(), 28u);
    EXPECT_EQ(a.substr(0, 4), ".snd");
    EXPECT_EQ(zeltest::Be32(a, 4), 28u);       // data offset
    EXPECT_EQ(zeltest::Be32(a, 12), 0u);       // encoding: unspecified
    EXPECT_EQ(zeltest::Be32(a, 16), 16000u);   // rate
    EXPECT_EQ(zeltest::Be32(a, 20), 1u);       // channels

    const std::string data = zeltest::TempDir::Read(raw);
    EXPECT_EQ(data.size(), (spoken.size() + 1) / 2);
    EXPECT_EQ(w.substr(58), data);
    EXPECT_EQ(a.substr(28), data);
    const std::vector<short> decoded = zeltest::DecodeDialogic(reinterpret_cast<const unsigned char*>(data.data()),
                                                               data.size(), spoken.size());
    ASSERT_EQ(decoded.size(), spoken.size());
    size_t settled = 0;
    for (size_t i = 200; i < spoken.size(); ++i) {
        if (spoken[i] != spoken[i - 200])
            continue;
        ++settled;
        ASSERT_LE(std::abs(decoded[i] - spoken[i]), 64) << "sample " << i;
    }
    EXPECT_GT(settled, spoken.size() / 2);
}

}  // namespace
