#include "codec.h"
#include "coder_adpcm.h"
#include "coder_g711.h"
#include "coder_linear.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<Codec> Make(unsigned type)
{
    return std::unique_ptr<Codec>(CreateCodec(static_cast<CodecType>(type)));
}

// Reference G.711 decoders (the system itself never decodes).
int DecodeALaw(unsigned char a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else
        t = (t + 0x108) << (seg - 1);
    return (a & 0x80) ? t : -t;
}

int DecodeMuLaw(unsigned char u)
{
    u = static_cast<unsigned char>(~u);
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (u & 0x80) ? 0x84 - t : t - 0x84;
}

// Reference OKI decoder with the 12-bit predictor clamp.
struct OkiDecoder {
    int predictor = 0;
    int index = 0;
    int Decode(int code)
    {
        static const int steps[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,   41,   45,   50,
                                      55,  60,  66,  73,  80,  88,  97,  107, 118, 130,  143,  157,  173,
                                      190, 209, 230, 253, 279, 307, 337, 371, 408, 449,  494,  544,  598,
                                      658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
        static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        const int step = steps[index];
        int diff = step / 8;
        if (code & 4)
            diff += step;
        if (code & 2)
            diff += step / 2;
        if (code & 1)
            diff += step / 4;
        predictor += (code & 8) ? -diff : diff;
        predictor = predictor < -2048 ? -2048 : predictor > 2047 ? 2047 : predictor;
        index += adjust[code & 7];
        index = index < 0 ? 0 : index > 48 ? 48 : index;
        return predictor;
    }
};

std::vector<unsigned char> Encode(Codec& codec, std::vector<int16_t> samples)
{
    EXPECT_EQ(0, codec.Process(samples.data(), static_cast<unsigned>(samples.size())));
    return std::vector<unsigned char>(codec.GetOutputBuffer(), codec.GetOutputBuffer() + codec.GetOutputBytes());
}

} // namespace

TEST(Codec, CreateCodecMakesTheCoderOfEachTypeAndNothingElse)
{
    struct Case {
        unsigned type;
        float outputBits;
        uint32_t granule;
        int predict6;
        int predict7;
    } cases[] = {
        {0, 8, 1, 6, 7}, {1, 16, 1, 12, 14}, {6, 8, 1, 6, 7}, {7, 8, 1, 6, 7}, {10, 4, 2, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto codec = Make(c.type);
        ASSERT_NE(nullptr, codec);
        EXPECT_EQ(c.type, static_cast<unsigned>(codec->GetType()));
        EXPECT_EQ(16.0f, codec->GetInputBits());
        EXPECT_EQ(c.outputBits, codec->GetOutputBits());
        EXPECT_EQ(c.granule, codec->GetGranule());
        EXPECT_EQ(c.predict6, codec->PredictOutput(6));
        EXPECT_EQ(c.predict7, codec->PredictOutput(7));
        EXPECT_EQ(100u, codec->GetVolume());
    }
    for (unsigned type : {2u, 3u, 4u, 5u, 8u, 9u, 11u, 0xFFFFFFFFu})
        EXPECT_EQ(nullptr, Make(type)) << type;
}

TEST(Codec, SampleToByteTable)
{
    struct Case {
        unsigned type;
        int16_t sample;
        unsigned char byte;
    } cases[] = {
        {0, 0, 0x80},      {0, 32767, 0xFF},   {0, -32768, 0x00}, {0, 255, 0x80},    {0, 256, 0x81},
        {0, -1, 0x7F},     {7, 0, 0xFF},       {7, 32767, 0x80},  {7, -32768, 0x00}, {7, 32636, 0x80},
        {7, 32635, 0x80},  {7, -1, 0x7F},      {7, 100, 0xF2},    {6, 0, 0xD5},      {6, 32767, 0xAA},
        {6, -32768, 0x2A}, {6, 15, 0xD5},      {6, 16, 0xD4},     {6, -8, 0x55},     {6, -9, 0x55},
        {6, -24, 0x54},
        // The smallest negative samples share the step of -8, not the far end of the segment.
        {6, -1, 0x55},     {6, -4, 0x55},      {6, -7, 0x55},
    };
    for (const Case& c : cases) {
        auto codec = Make(c.type);
        ASSERT_NE(nullptr, codec);
        std::vector<unsigned char> out = Encode(*codec, {c.sample});
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ(c.byte, out[0]) << "type " << c.type << " sample " << c.sample;
    }
}

TEST(Codec, G711RoundTripsEveryByteAndKeepsEverySampleNearItsStep)
{
    struct Law {
        unsigned char (*encode)(int16_t);
        int (*decode)(unsigned char);
        const char* name;
    } laws[] = {{CoderALaw::Encode, DecodeALaw, "A-law"}, {CoderMULaw::Encode, DecodeMuLaw, "mu-law"}};
    for (const Law& law : laws) {
        SCOPED_TRACE(law.name);
        for (int b = 0; b < 256; ++b) {
            const unsigned char byte = static_cast<unsigned char>(b);
            // Mu-law has two zeros; the encoder uses the positive one.
            const unsigned char expected = (law.decode == DecodeMuLaw && byte == 0x7F) ? 0xFF : byte;
            EXPECT_EQ(expected, law.encode(static_cast<int16_t>(law.decode(byte)))) << b;
        }
        int previous = -40000;
        for (int s = -32768; s <= 32767; ++s) {
            const int decoded = law.decode(law.encode(static_cast<int16_t>(s)));
            // Quantisation error stays within one step of the sample's segment
            // (a step is 16 for the smallest magnitudes, 1024 for the largest).
            const int magnitude = std::abs(s);
            int step = 16;
            while (step < 1024 && magnitude >= step * 32)
                step *= 2;
            ASSERT_LE(std::abs(decoded - s), step) << s;
            ASSERT_GE(decoded, previous) << s;  // monotonic
            previous = decoded;
        }
    }
}

TEST(Codec, VolumeScalesTruncatesAndClips)
{
    auto codec = Make(1);
    std::vector<int16_t> samples = {30000, -30000, -3, 7, 32767, -32768};
    codec->SetVolume(100);
    codec->Process(samples.data(), 6);
    EXPECT_EQ((std::vector<int16_t>{30000, -30000, -3, 7, 32767, -32768}), samples);
    codec->SetVolume(150);
    EXPECT_EQ(150u, codec->GetVolume());
    codec->Process(samples.data(), 6);
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, -4, 10, 32767, -32768}), samples);
    std::vector<int16_t> half = {-3, 3, 1001, -32768};
    codec->SetVolume(50);
    codec->ApplyVolume(half.data(), 4);
    EXPECT_EQ((std::vector<int16_t>{-1, 1, 500, -16384}), half);
    // The getter reports what was set, including values a float cannot hold exactly.
    for (unsigned long percent = 0; percent <= 150; ++percent) {
        codec->SetVolume(percent);
        EXPECT_EQ(percent, codec->GetVolume());
    }
}

TEST(Codec, PcmHandsBackTheCallersSamples)
{
    auto codec = Make(1);
    int16_t samples[3] = {1, -2, 3};
    EXPECT_EQ(0, codec->Process(samples, 3));
    EXPECT_EQ(reinterpret_cast<unsigned char*>(samples), codec->GetOutputBuffer());
    EXPECT_EQ(6u, codec->GetOutputBytes());
    EXPECT_EQ(0, codec->Reset());
    EXPECT_EQ(nullptr, codec->GetOutputBuffer());
    EXPECT_EQ(0u, codec->GetOutputBytes());
}

TEST(Codec, AdpcmHoldsAnOddSampleForTheNextCall)
{
    const std::vector<int16_t> signal = {1000, -2000, 3000, 8000, -16000, 200, 5, 30000};
    CoderAdpcm split;
    std::vector<unsigned char> a = Encode(split, {signal[0], signal[1], signal[2]});
    EXPECT_TRUE(split.HasHeldSample());
    std::vector<unsigned char> b = Encode(split, {signal[3], signal[4], signal[5]});
    EXPECT_FALSE(split.HasHeldSample());
    std::vector<unsigned char> c = Encode(split, {signal[6], signal[7]});
    ASSERT_EQ(1u, a.size());
    ASSERT_EQ(2u, b.size());
    ASSERT_EQ(1u, c.size());

    CoderAdpcm whole;
    std::vector<unsigned char> all = Encode(whole, signal);
    EXPECT_EQ(all, (std::vector<unsigned char>{a[0], b[0], b[1], c[0]}));
    // The held third sample is the high nibble of the second call's first byte.
    CoderAdpcm pair;
    Encode(pair, {signal[0], signal[1]});
    EXPECT_EQ(Encode(pair, {signal[2], signal[3]})[0], b[0]);
}

TEST(Codec, AdpcmSplitAtRandomPointsEqualsOneCall)
{
    std::mt19937 rng(8);
    std::vector<int16_t> signal(20000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng) / (1 + (i / 997) % 7));
    CoderAdpcm whole;
    std::vector<unsigned char> expected = Encode(whole, signal);
    ASSERT_EQ(signal.size() / 2, expected.size());

    CoderAdpcm split;
    std::vector<unsigned char> got;
    for (size_t pos = 0; pos < signal.size();) {
        size_t n = std::min(signal.size() - pos, static_cast<size_t>(std::uniform_int_distribution<int>(1, 301)(rng)));
        std::vector<unsigned char> part =
            Encode(split, std::vector<int16_t>(signal.begin() + static_cast<long>(pos), signal.begin() + static_cast<long>(pos + n)));
        got.insert(got.end(), part.begin(), part.end());
        pos += n;
    }
    EXPECT_EQ(expected, got);
}

TEST(Codec, AdpcmClimbsTheStepTableOnAConstant)
{
    CoderAdpcm codec;
    // x = 1000 against steps 16, 34, 73, 157: every code is 7 and the step
    // index climbs by 8 per code, until the predictor (522) nears the input.
    std::vector<unsigned char> out = Encode(codec, std::vector<int16_t>(2, 16000));
    EXPECT_EQ(0x77, out[0]);
    EXPECT_EQ(16, codec.GetStepIndex());
    out = Encode(codec, std::vector<int16_t>(2, 16000));
    EXPECT_EQ(0x77, out[0]);
    EXPECT_EQ(32, codec.GetStepIndex());
    EXPECT_EQ(30 + 63 + 136 + 293, codec.GetPredictor());
}

TEST(Codec, AdpcmPredictorStaysInTwelveBitsAndTracksTheDecoder)
{
    // Full-scale square wave: the steps overshoot 2047 without the clamp.
    std::vector<int16_t> signal;
    for (int i = 0; i < 4000; ++i)
        signal.push_back((i / 40) % 2 ? -32768 : 32767);
    CoderAdpcm codec;
    OkiDecoder decoder;
    for (size_t pos = 0; pos < signal.size(); pos += 2) {
        std::vector<unsigned char> out = Encode(codec, {signal[pos], signal[pos + 1]});
        ASSERT_EQ(1u, out.size());
        decoder.Decode(out[0] >> 4);
        decoder.Decode(out[0] & 0xF);
        ASSERT_GE(codec.GetPredictor(), -2048);
        ASSERT_LE(codec.GetPredictor(), 2047);
        ASSERT_EQ(decoder.predictor, codec.GetPredictor()) << pos;
    }
}

TEST(Codec, AdpcmResetKeepsTheHeldSample)
{
    CoderAdpcm codec;
    Encode(codec, {16000, 16000, 16000});
    EXPECT_NE(0, codec.GetPredictor());
    EXPECT_EQ(0, codec.Reset());
    EXPECT_EQ(0, codec.GetPredictor());
    EXPECT_EQ(0, codec.GetStepIndex());
    EXPECT_EQ(0u, codec.GetOutputBytes());
    EXPECT_TRUE(codec.HasHeldSample());
}
