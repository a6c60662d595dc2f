/*
 * Exercises the RIFF/WAVE reader and writer and the G.711 codecs. Headers are built in memory from
 * the riff_bytes helpers, written into a per-test work directory, then parsed by read_riff_header
 * or opened through AudioInFile. Refused inputs go through zeltest::FatalMessage, which runs the
 * call and gives back the message of the fatal error it raises; some tests also check the report
 * added to qx.log. The writer tests go the other way: the output of write_riff_header must match a
 * hand-built header byte for byte and read back through AudioInFile. The G711 tests sweep every
 * 8-bit code and every 16-bit sample value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sources/audio_g711.h"
#include "sources/audio_in_file.h"
#include "sources/audio_riff.h"
#include "riff_bytes.h"
#include "synth_test_support.h"

namespace {

using zeltest::Chunk;
using zeltest::FmtChunk;
using zeltest::Le16Field;
using zeltest::Le32Field;
using zeltest::Riff;

// Builds count little-endian 16-bit samples, sample i having the value (first + i) * 3 - 1000, so
// a sample read back at position p can be checked against p * 3 - 1000. For example, p = 399 gives
// 197. The cast through int16_t stores the negative values as two's complement words.
std::string pcm_samples(int count, int first = 0)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += Le16Field(static_cast<uint16_t>(static_cast<int16_t>((first + i) * 3 - 1000)));
    return bytes;
}

// One header layout for read_riff_header. A non-null error is a piece that the fatal message must
// contain. A null error means the header must be accepted, reporting 8 mono samples.
struct HeaderCase {
    const char* name;
    std::string bytes;
    const char* error; // null: accepted
};

TEST(RiffHeader, AcceptsAndRefusesChunkLayouts)
{
    // Every accepted layout ends in a data chunk of 8 samples. The accepted branch below relies on
    // this for its sample count and data offset checks.
    std::string data = Chunk("data", pcm_samples(8));
    std::string list = Chunk("LIST", "INFOabcd");
    // The cases fix the chunk order. fmt must follow the WAVE tag directly, chunks such as LIST or
    // fact may sit between fmt and data, and data must run to the end of the RIFF size. The "empty
    // file" message shows an empty tag where one was expected.
    const HeaderCase cases[] = {
        {"plain PCM", Riff(FmtChunk(1, 1, 16000, 2) + data), nullptr},
        {"LIST between fmt and data", Riff(FmtChunk(1, 1, 16000, 2) + list + data), nullptr},
        {"A-law with fmt 18 and fact", Riff(FmtChunk(6, 1, 8000, 1, Le16Field(0)) + Chunk("fact", Le32Field(8)) + Chunk("data", "12345678")), nullptr},
        {"LIST before fmt", Riff(list + FmtChunk(1, 1, 16000, 2) + data), "RIFF FILE: waiting for chunk fmt , find LIST instead"},
        {"chunk after data", Riff(FmtChunk(1, 1, 16000, 2) + data + list), "RIFF HEADER: Audio size and file size don't match"},
        {"not RIFF", "RIFX" + Riff(FmtChunk(1, 1, 16000, 2) + data).substr(4), "RIFF FILE: waiting for chunk RIFF, find RIFX instead"},
        {"not WAVE", "RIFF" + Le32Field(100) + "WAVX" + FmtChunk(1, 1, 16000, 2), "NOT A RIFF FILE, wait for WAVE format: WAVX"},
        {"empty file", "", "RIFF FILE: waiting for chunk RIFF, find  instead"},
        {"no data chunk", Riff(FmtChunk(1, 1, 16000, 2) + list), "RIFF FILE: waiting for chunk data, find  instead"},
        {"zero channels", Riff(FmtChunk(1, 0, 16000, 2) + data), "RIFF HEADER: no channel"},
        {"fmt below 16 bytes", Riff(Chunk("fmt ", Le16Field(1) + Le16Field(1) + Le32Field(16000) + Le32Field(32000) + Le16Field(2)) + data), "is too short"},
        {"rate 0", Riff(FmtChunk(1, 1, 0, 2) + data), "Wrong sampling rate 0"},
        {"unknown encoding", Riff(FmtChunk(3, 1, 16000, 4) + data), "UNKNOWN RIFF TYPE 3"},
        // 44-byte headers with tags no sample encoding of the reader has.
        {"extensible format", Riff(FmtChunk(0xFFFE, 1, 16000, 2) + Chunk("data", "")), "UNKNOWN RIFF TYPE 65534"},
        {"MPEG layer 3", Riff(FmtChunk(0x55, 1, 16000, 2) + Chunk("data", "")), "UNKNOWN RIFF TYPE 85"},
    };
    zeltest::WorkDir work;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = work.Write("case.wav", c.bytes);
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // channels and samples start at 0, so an accepted header passes the checks only if the
        // parse sets them to 1 and 8.
        RiffType encoding = RIFF_PCM16;
        int channels = 0, rate = 0;
        long samples = 0;
        if (c.error) {
            // On refusal read_riff_header does not return normally. FatalMessage catches the
            // raised error, and only a containing match is required, so messages may carry more
            // text than the case gives.
            std::string message = zeltest::FatalMessage([&] { read_riff_header(file, encoding, channels, rate, samples); });
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        } else {
            long offset = read_riff_header(file, encoding, channels, rate, samples);
            EXPECT_EQ(samples, 8);
            EXPECT_EQ(channels, 1);
            // The returned offset is where the samples start. Because data is the last chunk, that
            // offset is the file size less the sample bytes. For plain PCM this is 60 - 8 * 2 =
            // 44.
            EXPECT_EQ(offset, static_cast<long>(c.bytes.size()) - 8 * get_riff_byte_per_sample(encoding));
        }
        std::fclose(file);
    }
}

// The AudioInFile constructor refuses a file that is not mono, a path it cannot open, and a path
// that is not a regular file. Each refusal is a fatal error with the exact message checked here.
TEST(AudioInFile, RefusesStereoAndUnopenableFiles)
{
    zeltest::WorkDir work;
    std::string stereo = work.Write("stereo.wav", Riff(FmtChunk(1, 2, 16000, 2) + Chunk("data", pcm_samples(8))));
    EXPECT_EQ(zeltest::FatalMessage([&] { AudioInFile source(stereo.c_str()); }),
              "Audio database should be mono, instead of 2 channel");
    std::string missing = work.File("missing.wav");
    EXPECT_EQ(zeltest::FatalMessage([&] { AudioInFile source(missing.c_str()); }),
              "Can't open file: " + missing + " (mode rb): No such file or directory");
    // A directory path gets the reason "not a regular file" in place of a system error text.
    EXPECT_EQ(zeltest::FatalMessage([&] { AudioInFile source(work.Dir().Path().c_str()); }),
              "Can't open file: " + work.Dir().Path() + " (mode rb): not a regular file");
    // Every fatal report is appended to qx.log under a header that names the source file that
    // raised it.
    EXPECT_NE(work.QxLog().find("FATAL ERROR IN FILE:../src/audio_in_file LINE:"), std::string::npos);
}

TEST(AudioInFile, ReadsPcmByAbsolutePositionAndStopsAtTheEnd)
{
    zeltest::WorkDir work;
    // Bytes after the RIFF chunk are not audio.
    std::string path = work.Write("pcm.wav", Riff(FmtChunk(1, 1, 22050, 2) + Chunk("data", pcm_samples(400))) + "\x11\x22\x33");
    AudioInFile source(path.c_str());
    EXPECT_EQ(source.get_sampling_rate(), 22050);
    // 44 = 12 bytes of RIFF header + 24 of fmt chunk + 8 of data chunk header. The trailing bytes
    // after the RIFF chunk do not move this offset or add samples.
    EXPECT_EQ(source.get_data_offset(), 44);

    // 100 samples at 50 are the bytes 44 + 100 to 44 + 299.
    std::vector<short> buffer(100, 0);
    ASSERT_EQ(source.get_samples_linear16(buffer.data(), 50, 100), 100u);
    for (int j = 0; j < 100; ++j)
        EXPECT_EQ(buffer[j], (50 + j) * 3 - 1000) << j;

    std::vector<short> tail(100, 0x7777);
    // From position 390 only 10 of the 400 samples remain, so 10 are delivered and the rest of
    // tail keeps its 0x7777 marker. A position past the end delivers nothing.
    ASSERT_EQ(source.get_samples_linear16(tail.data(), 390, 100), 10u);
    EXPECT_EQ(tail[9], 399 * 3 - 1000);
    EXPECT_EQ(tail[10], 0x7777);
    EXPECT_EQ(source.get_samples_linear16(tail.data(), 5000, 10), 0u);
}

// A file cut short of the samples its header declares gives the samples
// it holds, to the last whole one on a page of its own, and none past them:
// nothing beyond the file's end is ever touched.
TEST(AudioInFile, FileCutShortOfItsHeaderGivesTheSamplesItHolds)
{
    zeltest::WorkDir work;
    const int present = 6000; // 12,000 bytes after the 44 of the header: a fourth page
    std::string whole = Riff(FmtChunk(1, 1, 16000, 2) + Chunk("data", pcm_samples(100000)));
    // The file keeps the header, 6000 whole samples and one stray byte of the next sample.
    // get_sample_count must therefore count only whole samples actually present, not the 100000
    // the header declares.
    std::string path = work.Write("cut.wav", whole.substr(0, 44 + 2 * present + 1));
    AudioInFile source(path.c_str());
    EXPECT_EQ(source.get_sample_count(), static_cast<uint32_t>(present));
    std::vector<short> buffer(100, 0x7777);
    // Asking for 100 samples starting 10 before the end gives just those 10, the last being sample
    // 5999. buffer[10] onward stays untouched.
    ASSERT_EQ(source.get_samples_linear16(buffer.data(), present - 10, 100), 10u);
    EXPECT_EQ(buffer[9], (present - 1) * 3 - 1000);
    EXPECT_EQ(buffer[10], 0x7777);
    std::vector<short> all(100000, 0);
    // A request for the whole declared length stops at the samples present, and a read starting at
    // the first missing sample gives none.
    EXPECT_EQ(source.get_samples_linear16(all.data(), 0, 100000), static_cast<unsigned>(present));
    EXPECT_EQ(source.get_samples_linear16(all.data(), present, 1), 0u);
}

TEST(AudioInFile, ExpandsG711AndLeavesUndeliveredSamplesAlone)
{
    zeltest::WorkDir work;
    std::string codes("\xFF\x80\x00\x7E", 4);
    std::string ulawPath = work.Write("ulaw.wav", Riff(FmtChunk(7, 1, 8000, 1, Le16Field(0)) + Chunk("fact", Le32Field(4)) + Chunk("data", codes)));
    AudioInFile ulaw(ulawPath.c_str());
    EXPECT_EQ(ulaw.get_encoding(), RIFF_ULAW);
    std::vector<short> buffer(8, 0x5555);
    // The file holds 4 codes, so a request for 8 delivers 4. The first three are pinned to fixed
    // values and the fourth to the library's own ulaw2short.
    ASSERT_EQ(ulaw.get_samples_linear16(buffer.data(), 0, 8), 4u);
    EXPECT_EQ(buffer[0], 0); // the first byte 0xFF is silence, like any other
    EXPECT_EQ(buffer[1], 32124);
    EXPECT_EQ(buffer[2], -32124);
    EXPECT_EQ(buffer[3], ulaw2short(0x7E));
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(buffer[i], 0x5555) << i; // not converted from stale bytes

    std::string alawPath = work.Write("alaw.wav", Riff(FmtChunk(6, 1, 8000, 1, Le16Field(0)) + Chunk("fact", Le32Field(3)) + Chunk("data", "\xD5\x55\x2A")));
    AudioInFile alaw(alawPath.c_str());
    std::vector<short> samples(5, 0);
    // Reading 5 A-law samples from position 1 of a 3-sample file gives 2 samples. Only samples[0]
    // and samples[1] change, and samples[2] keeps its 0.
    ASSERT_EQ(alaw.get_samples_linear16(samples.data(), 1, 5), 2u);
    EXPECT_EQ(samples[0], -8);
    EXPECT_EQ(samples[1], alaw2short(0x2A));
    EXPECT_EQ(samples[2], 0);
}

// Expanding and then compressing each code must give the code back: all 256 for A-law, all but two
// for µ-law. The checks after the loop pin where code 0x00 ends up and what a zero sample
// compresses to.
TEST(G711, CodesSurviveARoundTrip)
{
    for (int code = 0; code < 256; ++code) {
        unsigned char c = static_cast<unsigned char>(code);
        EXPECT_EQ(short2alaw(alaw2short(c)), c) << code;
        // 0x00 is never sent (zero trap) and 0x7F is the negative zero.
        if (code != 0x00 && code != 0x7F) {
            EXPECT_EQ(short2ulaw(ulaw2short(c)), c) << code;
        }
    }
    EXPECT_EQ(short2ulaw(ulaw2short(0x00)), 0x02);
    EXPECT_EQ(short2ulaw(0), 0xFF);
    EXPECT_EQ(short2alaw(0), 0xD5);
    EXPECT_EQ(alaw2short(0xD5), 8);
    EXPECT_EQ(alaw2short(0x55), -8);
}

TEST(G711, CompressionIsMonotonicWithBoundedError)
{
    // The previous values start below -32768, so the first comparison of each codec always passes.
    int previousA = -40000, previousU = -40000;
    for (int x = -32768; x <= 32767; ++x) {
        short s = static_cast<short>(x);
        int a = alaw2short(short2alaw(s));
        ASSERT_GE(a, previousA) << x;
        previousA = a;
        int magnitude = std::abs(x);
        // The A-law error bound is 16 up to magnitude 256, then magnitude / 16. For x = 16000 this
        // allows an error of 1000.
        ASSERT_LE(std::abs(a - x), std::max(16, magnitude / 16)) << x;
        // From -31612 down, µ-law skips its monotonic and error checks and previousU keeps its
        // start value. The first µ-law sample checked is therefore x = -31611.
        if (x <= -31612) {
            // These would take the all-zero code, which is sent as 0x02.
            ASSERT_EQ(short2ulaw(s), 0x02) << x;
            continue;
        }
        int u = ulaw2short(short2ulaw(s));
        ASSERT_GE(u, previousU) << x;
        previousU = u;
        // The µ-law bound is (magnitude + 132) / 16 with a floor of 8; for x = 16000 this gives
        // 1008. Above 32124, the largest decoded magnitude pinned earlier, a flat 700 applies.
        int limit = magnitude > 32124 ? 700 : std::max(8, (magnitude + 132) / 16);
        ASSERT_LE(std::abs(u - x), limit) << x;
    }
}

TEST(RiffWriter, WritesHeadersThatReadBack)
{
    zeltest::WorkDir work;
    // Each case holds the exact header write_riff_header must emit for 10 mono samples at 16000
    // Hz. PCM takes 44 bytes, with RIFF size 36 + 20 data bytes. A-law and µ-law take 58 bytes,
    // with an 18-byte fmt chunk and a fact chunk, so their RIFF size is 50 + 10.
    struct Case {
        RiffType encoding;
        std::string header;
    } cases[] = {
        {RIFF_PCM16, "RIFF" + Le32Field(36 + 20) + "WAVEfmt " + Le32Field(16) + Le16Field(1) + Le16Field(1) + Le32Field(16000) + Le32Field(32000) + Le16Field(2) + Le16Field(16) + "data" + Le32Field(20)},
        {RIFF_ALAW, "RIFF" + Le32Field(50 + 10) + "WAVEfmt " + Le32Field(18) + Le16Field(6) + Le16Field(1) + Le32Field(16000) + Le32Field(16000) + Le16Field(1) + Le16Field(8) + Le16Field(0) + "fact" + Le32Field(4) + Le32Field(10) + "data" + Le32Field(10)},
        {RIFF_ULAW, "RIFF" + Le32Field(50 + 10) + "WAVEfmt " + Le32Field(18) + Le16Field(7) + Le16Field(1) + Le32Field(16000) + Le32Field(16000) + Le16Field(1) + Le16Field(8) + Le16Field(0) + "fact" + Le32Field(4) + Le32Field(10) + "data" + Le32Field(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        std::string path = work.File("written.wav");
        std::vector<short> samples(10);
        for (int i = 0; i < 10; ++i)
            samples[i] = static_cast<short>(i * 1000 - 5000);
        std::vector<short> stored(samples);
        // The samples are converted in place to the stored encoding before writing. What reads
        // back is therefore the codec round trip of each sample, as the expected value below
        // computes.
        convert_linear16_to_buffer(stored.data(), 10, c.encoding);
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(write_riff_header(file, c.encoding, 1, 16000, 10));
        size_t bytes = 10 * static_cast<size_t>(get_riff_byte_per_sample(c.encoding));
        ASSERT_EQ(std::fwrite(stored.data(), 1, bytes, file), bytes);
        std::fclose(file);

        std::string image = zeltest::TempDir::Read(path);
        // The header is everything before the sample bytes, compared byte for byte with the
        // hand-built one.
        EXPECT_EQ(image.substr(0, image.size() - bytes), c.header);
        AudioInFile source(path.c_str());
        std::vector<short> back(10, 0);
        ASSERT_EQ(source.get_samples_linear16(back.data(), 0, 10), 10u);
        for (int i = 0; i < 10; ++i) {
            int expected = c.encoding == RIFF_PCM16 ? samples[i]
                           : c.encoding == RIFF_ALAW ? alaw2short(short2alaw(samples[i])) : ulaw2short(short2ulaw(samples[i]));
            EXPECT_EQ(back[i], expected) << i;
        }
    }
}

// Every 16-bit word, stored little-endian, is the sample of that value:
// into another buffer and in place.
TEST(RiffConversion, Pcm16WordsOfEveryValue)
{
    std::vector<unsigned char> stored(2 * 65536);
    for (size_t i = 0; i < 65536; ++i) {
        stored[2 * i] = static_cast<unsigned char>(i);
        stored[2 * i + 1] = static_cast<unsigned char>(i >> 8);
    }
    // One extra slot guards the end: converting 65536 samples must leave the 0x5555 after them.
    std::vector<short> samples(65536 + 1, 0x5555);
    convert_to_linear16(stored.data(), samples.data(), 65536, RIFF_PCM16);
    std::vector<short> inPlace(65536);
    std::memcpy(inPlace.data(), stored.data(), stored.size());
    // The in-place form reads the same little-endian bytes, copied into a short buffer, and must
    // give the same values.
    convert_buffer_to_linear16(inPlace.data(), 65536, RIFF_PCM16);
    for (size_t i = 0; i < 65536; ++i) {
        ASSERT_EQ(static_cast<uint16_t>(samples[i]), i);
        ASSERT_EQ(static_cast<uint16_t>(inPlace[i]), i);
    }
    EXPECT_EQ(samples[65536], 0x5555);
}

TEST(RiffWriter, RefusesSizesThatDoNotFitAndUnknownEncodings)
{
    zeltest::WorkDir work;
    FILE* file = std::fopen(work.File("big.wav").c_str(), "wb");
    // 0x7FFFFFF0 samples of 2 bytes make a size that does not fit the 32-bit RIFF size field. That
    // size and a channel count of 0 are refused by returning false, whereas an unknown encoding is
    // a fatal error.
    EXPECT_FALSE(write_riff_header(file, RIFF_PCM16, 1, 16000, 0x7FFFFFF0L));
    EXPECT_FALSE(write_riff_header(file, RIFF_PCM16, 0, 16000, 10));
    EXPECT_EQ(zeltest::FatalMessage([&] { write_riff_header(file, static_cast<RiffType>(2), 1, 16000, 10); }), "UNKNOWN RIFF TYPE 2");
    std::fclose(file);
    short buffer[2] = {0, 0};
    EXPECT_EQ(zeltest::FatalMessage([&] { convert_buffer_to_linear16(buffer, 2, static_cast<RiffType>(5)); }),
              "Can't handle RIFF encoding:5");
}

} // namespace
