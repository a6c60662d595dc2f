// 4-bit ADPCM end to end through a copy of the library: texts of an odd
// number of samples written to WAVE files and read in pull mode. A text's
// odd last sample ends it, in a byte padded with a zero nibble; the next
// text starts as on a fresh codec.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/coder_adpcm.h"
#include "engine/support/engine_fixture.h"
#include "engine/support/unit_voice.h"
#include "engine/api/zeltts_fixture.h"
#include "support/dialogic_adpcm.h"
#include "support/sample_bytes.h"

namespace {

using zeltest::ZelTtsFixture;

const unsigned long kRate = 44100;

class ZelTtsAdpcm : public ZelTtsFixture {
protected:
    // A voice at 44100 Hz: a sentence's first silence lasts 2205 samples,
    // so a sentence of the stand-ins has an odd number of samples.
    const zeltest::ZelTtsApi& StartAdpcm()
    {
        AddVoice("Odd", "Fake", {{"Freq", std::to_string(kRate)}});
        const zeltest::ZelTtsApi& tts = Start("Odd");
        EXPECT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
        return tts;
    }

    // The stand-ins' samples of the sentences at the voice's rate.
    static std::vector<short> Samples(const std::vector<std::string>& sentences)
    {
        std::vector<short> samples;
        for (const std::string& letters : sentences) {
            const std::vector<zeltest::ExpectedPho> phonemes = zeltest::SentencePhonemes(letters);
            for (size_t i = 0; i < phonemes.size(); ++i)
                samples.insert(samples.end(), kRate * phonemes[i].ms / 1000,
                               zelfake_synth_sample(i, phonemes[i].name.c_str()));
        }
        return samples;
    }

    // A text on a codec of its own: its bytes, the odd last sample's included.
    static std::vector<unsigned char> Encoded(std::vector<short> samples)
    {
        CoderAdpcm codec;
        EXPECT_EQ(codec.Process(samples.data(), static_cast<unsigned>(samples.size())), 0);
        std::vector<unsigned char> bytes(codec.GetOutputBuffer(), codec.GetOutputBuffer() + codec.GetOutputBytes());
        EXPECT_EQ(codec.Finish(), static_cast<int>(samples.size() % 2));
        bytes.insert(bytes.end(), codec.GetOutputBuffer(), codec.GetOutputBuffer() + codec.GetOutputBytes());
        return bytes;
    }

    struct Wave {
        uint32_t fact = 0;
        std::vector<unsigned char> data;
    };

    // The fact count and the data of a WAVE file, walking its chunks.
    Wave ReadWave(const std::string& name) const
    {
        const std::string bytes = zeltest::TempDir::Read(m_dir.File(name));
        Wave wave;
        EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
        for (const zeltest::WaveChunk& chunk : zeltest::WaveChunks(bytes)) {
            EXPECT_LE(chunk.offset + chunk.size, bytes.size()) << chunk.id;
            if (chunk.id == "fact")
                wave.fact = zeltest::Le32(bytes, chunk.offset);
            else if (chunk.id == "data")
                wave.data.assign(bytes.begin() + static_cast<long>(chunk.offset),
                                 bytes.begin() + static_cast<long>(std::min(bytes.size(), chunk.offset + chunk.size)));
        }
        return wave;
    }
};

TEST_F(ZelTtsAdpcm, WrittenTextEndsWithItsOddSampleAndTheNextFileStartsAfresh)
{
    const zeltest::ZelTtsApi& tts = StartAdpcm();
    const struct {
        const char* text;
        std::vector<std::string> sentences;
        const char* file;
    } cases[] = {{"a", {"a"}, "one.wav"}, {"b. c. d", {"b", "c", "d"}, "two.wav"}, {"e", {"e"}, "three.wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<short> samples = Samples(c.sentences);
        ASSERT_EQ(samples.size() % 2, 1u);
        ASSERT_EQ(tts.ZelTTS_Write(m_handle, c.text, m_dir.File(c.file).c_str(), ZELTTS_FMT_WAV), 0);
        const Wave wave = ReadWave(c.file);
        EXPECT_EQ(wave.fact, samples.size());
        ASSERT_EQ(wave.data.size(), samples.size() / 2 + 1);
        EXPECT_EQ(wave.data.back() & 0xF, 0);
        EXPECT_EQ(wave.data, Encoded(samples));
    }
}

// Read in calls of an odd number of samples, so that a sample is held
// from one call to the next and a step's bytes begin in the middle of a
// byte. A call's bytes are those of the samples it completed in pairs;
// the last byte of an odd text comes with the call that reports its end.
TEST_F(ZelTtsAdpcm, PulledTextEndsWithItsOddSampleAndTheNextStartsAfresh)
{
    const zeltest::ZelTtsApi& tts = StartAdpcm();
    const unsigned count = 333;
    auto pull = [&]() {
        std::vector<unsigned char> bytes;
        uint64_t total = 0;
        for (int call = 0; call < 10000; ++call) {
            std::vector<unsigned char> buffer(count / 2 + 2, 0xEE);
            unsigned long got = 0;
            const int rc = tts.ZelTTS_ReadBuffer(m_handle, buffer.data(), count, &got);
            const size_t n = (total + got) / 2 - total / 2 + (rc == W_ZELTTS_NOMOREDATA && (total + got) % 2 ? 1 : 0);
            total += got;
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
            EXPECT_EQ(buffer[n], 0xEE) << "a byte written beyond the call's samples, call " << call;
            if (rc != 0) {
                EXPECT_EQ(rc, W_ZELTTS_NOMOREDATA);
                return bytes;
            }
        }
        ADD_FAILURE() << "no end of the text";
        return bytes;
    };
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "a. b. c", 0), 0);
    EXPECT_EQ(pull(), Encoded(Samples({"a", "b", "c"})));
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "d", 0), 0);
    EXPECT_EQ(pull(), Encoded(Samples({"d"})));

    // A reset drops a held sample with the text it belongs to.
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "e", 0), 0);
    std::vector<unsigned char> part(count);
    unsigned long got = 0;
    ASSERT_EQ(tts.ZelTTS_ReadBuffer(m_handle, part.data(), count, &got), 0);
    ASSERT_EQ(tts.ZelTTS_Reset(m_handle), 0);
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "f", 0), 0);
    EXPECT_EQ(pull(), Encoded(Samples({"f"})));
}

// Speech of the unit-selection plug-in, written as ADPCM, decodes with the
// published Dialogic decoder (the arithmetic of VOX decoders such as sox
// -t vox) to the samples of the same text written as 16-bit PCM, at the
// codec's quality: the decoder's predictor follows the encoder's.
TEST_F(ZelTtsAdpcm, SpeechDecodesWithTheDialogicDecoderAtTheCodecsQuality)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    AddVoice("Unit", "Unit", voice.KeyValues());
    const zeltest::ZelTtsApi& tts = Start("Unit");
    const char text[] = "Sam amass a mass. Mama was as mass as a sam; a mama, a mass, as Sam.";
    const std::string pcm = m_dir.File("pcm.raw"), adpcm = m_dir.File("adpcm.raw");
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_PCM16), 0);
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, text, pcm.c_str(), ZELTTS_FMT_RAW), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, text, adpcm.c_str(), ZELTTS_FMT_RAW), 0);

    const std::vector<short> spoken = zeltest::Le16Samples(zeltest::TempDir::Read(pcm));
    const std::string bytes = zeltest::TempDir::Read(adpcm);
    ASSERT_GT(spoken.size(), 16000u);
    ASSERT_EQ(bytes.size(), (spoken.size() + 1) / 2);
    const std::vector<short> decoded = zeltest::DecodeDialogic(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                               bytes.size(), spoken.size());
    EXPECT_GE(zeltest::SnrDb(spoken, decoded), 12.0);
}

} // namespace
