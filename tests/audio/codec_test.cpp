#include "codec/codec.h"
#include "codec/coder_adpcm.h"
#include "codec/coder_g711.h"
#include "codec/coder_linear.h"
#include "files/zelriff.h"
#include "support/dialogic_adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

TEST(Codec, WaveFormatOfEachCodec)
{
    const struct {
        CodecType type;
        tWAVEFORMATEX wfx;
    } cases[] = {
        {CodecType::Coder8Lin, {1, 1, 22050, 22050, 1, 8, 0}},
        {CodecType::CoderPCM, {1, 1, 22050, 44100, 2, 16, 0}},
        {CodecType::CoderALaw, {6, 1, 22050, 22050, 1, 8, 0}},
        {CodecType::CoderMULaw, {7, 1, 22050, 22050, 1, 8, 0}},
        {CodecType::CoderAdpcm, {0x10, 1, 22050, 11025, 1, 4, 2}},
        {static_cast<CodecType>(2), {0, 1, 22050, 0, 0, 0, 0}},  // no codec
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.type));
        tWAVEFORMATEX wfx;
        std::memset(&wfx, 0x5A, sizeof wfx);
        fnComputeWavformat(wfx, c.type, 22050);
        EXPECT_EQ(wfx.wFormatTag, c.wfx.wFormatTag);
        EXPECT_EQ(wfx.nChannels, c.wfx.nChannels);
        EXPECT_EQ(wfx.nSamplesPerSec, c.wfx.nSamplesPerSec);
        EXPECT_EQ(wfx.nAvgBytesPerSec, c.wfx.nAvgBytesPerSec);
        EXPECT_EQ(wfx.nBlockAlign, c.wfx.nBlockAlign);
        EXPECT_EQ(wfx.wBitsPerSample, c.wfx.wBitsPerSample);
        EXPECT_EQ(wfx.cbSize, c.wfx.cbSize);
    }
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
    // x = 1000 against steps 16, 34, 73, 157: every code is 7, the step
    // index climbs by 8 per code and the predictor by 15/8 of each step
    // rounded down once (a sum of the halved steps would give 293 for 157),
    // until the predictor (523) nears the input.
    std::vector<unsigned char> out = Encode(codec, std::vector<int16_t>(2, 16000));
    EXPECT_EQ(0x77, out[0]);
    EXPECT_EQ(16, codec.GetStepIndex());
    out = Encode(codec, std::vector<int16_t>(2, 16000));
    EXPECT_EQ(0x77, out[0]);
    EXPECT_EQ(32, codec.GetStepIndex());
    EXPECT_EQ(30 + 63 + 136 + 294, codec.GetPredictor());
}

TEST(Codec, AdpcmPredictorStaysInTwelveBitsAndTracksTheDecoder)
{
    // Full-scale square wave: the steps overshoot 2047 without the clamp.
    std::vector<int16_t> signal;
    for (int i = 0; i < 4000; ++i)
        signal.push_back((i / 40) % 2 ? -32768 : 32767);
    CoderAdpcm codec;
    zeltest::DialogicDecoder decoder;
    for (size_t pos = 0; pos < signal.size(); pos += 2) {
        std::vector<unsigned char> out = Encode(codec, {signal[pos], signal[pos + 1]});
        ASSERT_EQ(1u, out.size());
        decoder.Decode(out[0] >> 4);
        decoder.Decode(out[0] & 0xF);
        ASSERT_GE(codec.GetPredictor(), -2048);
        ASSERT_LE(codec.GetPredictor(), 2047);
        ASSERT_EQ(decoder.Value(), codec.GetPredictor()) << pos;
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

namespace {

uint32_t Fnv1a(const unsigned char* bytes, size_t count, uint32_t hash = 2166136261u)
{
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Every 16-bit sample, from -32768 up.
std::vector<int16_t> EverySample()
{
    std::vector<int16_t> all(65536);
    for (int i = 0; i < 65536; ++i)
        all[static_cast<size_t>(i)] = static_cast<int16_t>(i - 32768);
    return all;
}

// Process over samples in calls of 1, 2, 3, ... 97 samples (so every
// length of remainder is met), the output bytes joined.
std::vector<unsigned char> EncodeInPieces(Codec& codec, std::vector<int16_t>& samples)
{
    std::vector<unsigned char> out;
    size_t n = 1;
    for (size_t pos = 0; pos < samples.size(); pos += n, n = n % 97 + 1) {
        n = std::min(n, samples.size() - pos);
        EXPECT_EQ(0, codec.Process(samples.data() + pos, static_cast<unsigned>(n)));
        out.insert(out.end(), codec.GetOutputBuffer(), codec.GetOutputBuffer() + codec.GetOutputBytes());
    }
    return out;
}

// G.711 from its definition: sign, a 3-bit exponent (the segment: the bit
// length of the magnitude above the first 8 bits) and the 4 bits below
// the leading one (the 4 bits above the lowest 4 in the first segment).
// A-law takes negative samples 8 nearer zero; mu-law adds its bias of 132
// to magnitudes clipped at 32635.
unsigned char ReferenceALaw(int s)
{
    const int sign = s >= 0 ? 0x80 : 0;
    const int x = s >= 0 ? s : std::max(-s - 8, 0);
    int exponent = 0;
    while (exponent < 7 && (x >> (exponent + 8)) != 0)
        ++exponent;
    const int mantissa = (x >> (exponent == 0 ? 4 : exponent + 3)) & 0xF;
    return static_cast<unsigned char>((sign | exponent << 4 | mantissa) ^ 0x55);
}

unsigned char ReferenceMuLaw(int s)
{
    const int sign = s < 0 ? 0x80 : 0;
    const int x = std::min(std::abs(s), 32635) + 132;
    int exponent = 0;
    while ((x >> (exponent + 8)) != 0)
        ++exponent;
    const int mantissa = (x >> (exponent + 3)) & 0xF;
    return static_cast<unsigned char>(~(sign | exponent << 4 | mantissa));
}

unsigned char ReferenceLinear8(int s)
{
    return static_cast<unsigned char>((s >> 8) + 128);
}

// The volume step as defined: the product in extended precision, clipped,
// else truncated.
int16_t ReferenceVolume(int16_t s, unsigned long percent)
{
    const long double v = static_cast<long double>(static_cast<float>(percent) / 100.0f) * s;
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return static_cast<int16_t>(v);
}

// A long signal of integer arithmetic only (the same on every machine): a
// sawtooth and a square wave under a noise, in stretches from quiet to
// full scale.
std::vector<int16_t> CodecSignal(size_t count)
{
    std::vector<int16_t> out(count);
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 20) - 2048;
        const int saw = static_cast<int>(i % 97) * 600 - 29000;
        const int square = (i / 41) % 2 ? 9000 : -9000;
        const int shift = static_cast<int>((i / 5003) % 7);
        const int v = ((saw + square) >> shift) + noise;
        out[i] = static_cast<int16_t>(std::min(32767, std::max(-32768, v)));
    }
    return out;
}

// The encoder as defined, one code at a time, with the 12-bit predictor.
struct ReferenceAdpcm {
    zeltest::DialogicDecoder decoder;
    int Encode(int16_t s)
    {
        const int x = std::min(2047, std::max(-2047, s / 16));
        int d = x - decoder.Value();
        const int step = decoder.StepSize();
        int code = 0;
        if (d < 0) {
            code = 8;
            d = -d;
        }
        if (d >= step) {
            code |= 4;
            d -= step;
        }
        if (d >= step / 2) {
            code |= 2;
            d -= step / 2;
        }
        if (d >= step / 4)
            code |= 1;
        decoder.Decode(code);
        return code;
    }
};

} // namespace

// The codes of every sample, through Process in pieces of every length,
// against the definitions and against checksums of the bytes the coders
// have always produced (the same on both architectures).
TEST(Codec, EveryByteCodeOfEverySample)
{
    const struct {
        unsigned type;
        unsigned char (*reference)(int);
        uint32_t checksum;
    } cases[] = {
        {0, ReferenceLinear8, 0x46EF1DC5u},
        {6, ReferenceALaw, 0xF11DB532u},
        {7, ReferenceMuLaw, 0xCE4A6812u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto codec = Make(c.type);
        std::vector<int16_t> samples = EverySample();
        const std::vector<unsigned char> out = EncodeInPieces(*codec, samples);
        ASSERT_EQ(out.size(), 65536u);
        for (int s = -32768; s <= 32767; ++s)
            ASSERT_EQ(out[static_cast<size_t>(s + 32768)], c.reference(s)) << s;
        std::vector<int16_t> whole = EverySample();
        ASSERT_EQ(0, codec->Process(whole.data(), 65536));
        EXPECT_EQ(Fnv1a(codec->GetOutputBuffer(), codec->GetOutputBytes()), c.checksum);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), codec->GetOutputBuffer()));
    }
}

TEST(Codec, VolumeOfEverySample)
{
    const struct {
        unsigned long percent;
        uint32_t checksum;
    } cases[] = {
        {0, 0x3B849DC5u},  {1, 0xE5BAE94Du},  {33, 0x5D62151Au},  {50, 0xE34D3685u},  {70, 0x86D9C3EAu},
        {80, 0xD6322766u}, {99, 0xD45D8EBFu}, {101, 0x8471DB46u}, {120, 0x1B26C888u}, {150, 0xED83C309u},
        {6553600, 0},      {4000000000u, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        auto codec = Make(1);
        codec->SetVolume(c.percent);
        std::vector<int16_t> samples = EverySample();
        const std::vector<unsigned char> out = EncodeInPieces(*codec, samples);
        for (int s = -32768; s <= 32767; ++s)
            ASSERT_EQ(samples[static_cast<size_t>(s + 32768)], ReferenceVolume(static_cast<int16_t>(s), c.percent)) << s;
        if (c.checksum) {
            EXPECT_EQ(Fnv1a(out.data(), out.size()), c.checksum);
        }
    }
}

TEST(Codec, AdpcmOfALongSignalInPieces)
{
    std::vector<int16_t> signal = CodecSignal(100001);
    CoderAdpcm codec;
    ReferenceAdpcm reference;
    uint32_t checksum = 2166136261u, seed = 7;
    size_t at = 0;
    for (size_t pos = 0; pos < signal.size();) {
        seed = seed * 1664525u + 1013904223u;
        const size_t n = std::min<size_t>(1 + (seed >> 16) % 1500, signal.size() - pos);
        ASSERT_EQ(0, codec.Process(signal.data() + pos, static_cast<unsigned>(n)));
        const unsigned char* out = codec.GetOutputBuffer();
        for (uint32_t i = 0; i < codec.GetOutputBytes(); ++i, at += 2) {
            ASSERT_EQ(out[i] >> 4, reference.Encode(signal[at])) << at;
            ASSERT_EQ(out[i] & 0xF, reference.Encode(signal[at + 1])) << at + 1;
        }
        checksum = Fnv1a(out, codec.GetOutputBytes(), checksum);
        pos += n;
    }
    EXPECT_EQ(at, 100000u);
    EXPECT_EQ(checksum, 0x0854D479u);
}

// A voiced sound at 16 kHz: pulses at 110 Hz exciting three decaying
// resonances, as a vowel's, louder and quieter twice a second.
std::vector<int16_t> VoicedSignal(size_t count)
{
    const double kRate = 16000, kPitch = 110, kPi = 3.14159265358979;
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double p = std::fmod(t * kPitch, 1.0) / kPitch;  // time since the last pulse
        const double loudness = 0.2 + 0.8 * std::fabs(std::sin(2 * kPi * 2 * t));
        const double v = 8000 * std::exp(-p * 250) * std::sin(2 * kPi * 600 * p) +
                         4000 * std::exp(-p * 150) * std::sin(2 * kPi * 1500 * p) +
                         2000 * std::exp(-p * 100) * std::sin(2 * kPi * 2500 * p);
        out[i] = static_cast<int16_t>(loudness * v);
    }
    return out;
}

// Decoded with the published Dialogic decoder (as VOX decoders such as sox
// decode), speech-like sound comes back at the codec's quality: the
// decoder's predictor follows the encoder's over seconds of it.
TEST(Codec, AdpcmDecodesWithTheDialogicDecoderAtItsQuality)
{
    std::vector<int16_t> signal = VoicedSignal(5 * 16000);
    const std::vector<short> original(signal.begin(), signal.end());
    CoderAdpcm codec;
    const std::vector<unsigned char> bytes = Encode(codec, signal);
    const std::vector<short> decoded = zeltest::DecodeDialogic(bytes.data(), bytes.size(), original.size());
    ASSERT_EQ(decoded.size(), original.size());
    EXPECT_GE(zeltest::SnrDb(original, decoded), 12.0);
}

// At the end of a text the held sample is written in the high nibble of
// a byte of its own, and the next text starts as on a new codec.
TEST(Codec, AdpcmFinishWritesTheHeldSampleAndStartsAfresh)
{
    const std::vector<int16_t> text = CodecSignal(1001);
    CoderAdpcm codec;
    std::vector<unsigned char> first = Encode(codec, text);
    ASSERT_EQ(first.size(), 500u);
    ASSERT_TRUE(codec.HasHeldSample());
    EXPECT_EQ(codec.Finish(), 1);
    ASSERT_EQ(codec.GetOutputBytes(), 1u);
    const unsigned char last = codec.GetOutputBuffer()[0];
    EXPECT_FALSE(codec.HasHeldSample());
    EXPECT_EQ(codec.GetPredictor(), 0);
    EXPECT_EQ(codec.GetStepIndex(), 0);

    // The held sample's code is the one a longer text would have given it.
    CoderAdpcm longer;
    std::vector<int16_t> padded = text;
    padded.push_back(0);
    std::vector<unsigned char> whole = Encode(longer, padded);
    ASSERT_EQ(whole.size(), 501u);
    EXPECT_EQ(last, whole[500] & 0xF0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));

    const std::vector<int16_t> next = CodecSignal(40);
    CoderAdpcm fresh;
    EXPECT_EQ(Encode(codec, next), Encode(fresh, next));

    // Nothing held: nothing written, and still a fresh start.
    Encode(codec, next);
    EXPECT_EQ(codec.Finish(), 0);
    EXPECT_EQ(codec.GetOutputBytes(), 0u);
    EXPECT_EQ(codec.GetPredictor(), 0);
    CoderAdpcm another;
    EXPECT_EQ(Encode(codec, next), Encode(another, next));
}

TEST(Codec, FinishOfTheOtherCodecsWritesNothing)
{
    for (unsigned type : {0u, 1u, 6u, 7u}) {
        SCOPED_TRACE(type);
        auto codec = Make(type);
        Encode(*codec, {1000, -2000, 3000});
        EXPECT_EQ(codec->Finish(), 0);
        EXPECT_EQ(codec->GetOutputBytes(), 0u);
    }
}
