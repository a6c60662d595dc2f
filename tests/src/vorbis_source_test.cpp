/*
 * Tests the Vorbis audio sources: the byte scramble, the block file reader, and the file and
 * memory decoders that give samples through AudioInHandler. An Ogg Vorbis image is encoded from a
 * known signal, then written plain, written scrambled or kept in memory, and every source must
 * decode the same samples, also after seeks. Sources that cannot decode must return no samples and
 * leave the caller's buffer untouched. The memory source's read, seek, tell and close callbacks
 * are checked directly against a ten-byte image.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include "ogg_writer.h"
#include "synth_test_support.h"
#include "vorbis_file.h"
#include "vorbis_file_reader.h"
#include "vorbis_mem.h"
#include "vorbis_scramble.h"

namespace {

const int kRate = 16000;
// 12000 frames at 16000 Hz are three quarters of a second.
const unsigned kFrames = 12000;

// Each channel is a sine of its own frequency plus one sine shared by all channels, with
// amplitudes 8000 and 2000, so the sum stays within a short.
std::vector<short> test_signal(int channels)
{
    std::vector<short> samples(kFrames * static_cast<unsigned>(channels));
    for (unsigned i = 0; i < kFrames; ++i) {
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<unsigned>(channels) + static_cast<unsigned>(c)] =
                static_cast<short>(8000.0 * std::sin(i * (0.05 + 0.01 * c)) + 2000.0 * std::sin(i * 0.31));
    }
    return samples;
}

// Encodes the test signal to an in-memory Ogg Vorbis image and returns its bytes. A failed encode
// fails the calling test through EXPECT, but whatever was produced is still returned.
std::string ogg_image(int channels)
{
    std::vector<short> samples = test_signal(channels);
    std::vector<unsigned char> ogg;
    std::string error;
    EXPECT_TRUE(encode_ogg_vorbis(samples.data(), kFrames, channels, kRate, 0.3f, ogg, error)) << error;
    return std::string(ogg.begin(), ogg.end());
}

// Scrambles a copy from offset 0, so the result matches a whole scrambled file.
std::string scrambled(std::string bytes)
{
    vorbis_scramble(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), 0);
    return bytes;
}

std::vector<short> read_all(AudioInHandler& source)
{
    // The buffer is 1000 samples longer than the stream, so one call can return every sample and
    // its count is the true length.
    std::vector<short> samples(kFrames + 1000, 0);
    unsigned got = source.get_samples_linear16(samples.data(), 0, static_cast<unsigned>(samples.size()));
    samples.resize(got);
    return samples;
}

TEST(VorbisScramble, XorsEachByteWithTheLowByteOfItsOffset)
{
    unsigned char bytes[3] = {0x00, 0x00, 0x00};
    // Offsets 0x1FE, 0x1FF and 0x200 have low bytes FE, FF and 00, so zero bytes become exactly
    // those; a second pass with the same offset restores the zeros.
    vorbis_scramble(bytes, 3, 0x1FE);
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x00);
    vorbis_scramble(bytes, 3, 0x1FE);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
}

// The file reader gives the bytes stdio would, unscrambled by their own
// offsets, across block ends, with seeks that cost no read.
TEST(VorbisFileReader, ReadsLikeStdioInBlocks)
{
    synthtest::WorkDir work;
    const size_t block = VorbisFileReader::kBlockSize;
    // Three full blocks and 100 bytes more, so reads cross block ends and the last block is
    // partial.
    std::string bytes(3 * block + 100, '\0');
    // A pattern without a short period, so bytes read from a wrong offset would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    std::string plainPath = work.write("plain.ogg", bytes);
    std::string hiddenPath = work.write("hidden.vco", scrambled(bytes));

    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        VorbisFileReader reader((hidden ? hiddenPath : plainPath).c_str(), hidden);
        ASSERT_TRUE(reader.is_open());
        // Each row seeks, then reads count items of size bytes. For example, the third row moves
        // 20 back from block+5, where the second read ended, to block-15. Seeking 10 past the end
        // succeeds, but reading there gives nothing.
        const struct {
            int64_t offset;
            int origin;
            size_t size;
            size_t count;
            int64_t at; // where the read starts
            size_t items;
        } reads[] = {
            {0x1FE, SEEK_SET, 1, 3, 0x1FE, 3},
            {static_cast<int64_t>(block) - 5, SEEK_SET, 1, 10, static_cast<int64_t>(block) - 5, 10},
            {-20, SEEK_CUR, 4, 1000, static_cast<int64_t>(block) - 15, 1000},
            {-50, SEEK_END, 8, 10, static_cast<int64_t>(bytes.size()) - 50, 6}, // 50 bytes left: 6 items
            {0, SEEK_SET, 1, bytes.size() + 10, 0, bytes.size()},
            {10, SEEK_END, 1, 10, static_cast<int64_t>(bytes.size()) + 10, 0},
        };
        for (const auto& r : reads) {
            ASSERT_EQ(reader.seek(r.offset, r.origin), 0) << r.offset;
            EXPECT_EQ(reader.tell(), r.at);
            const size_t at = std::min(static_cast<size_t>(r.at), bytes.size());
            // consumed counts partial items as well. In the SEEK_END row, 50 bytes remain for
            // 8-byte items: 6 items are returned, yet the position moves by all 50 bytes.
            const size_t consumed = std::min(r.size * r.count, bytes.size() - at);
            // Prefilled with 0x55, and only the returned items are compared.
            std::string got(r.size * r.count, '\x55');
            ASSERT_EQ(reader.read(&got[0], r.size, r.count), r.items) << r.at;
            EXPECT_EQ(got.substr(0, r.size * r.items), bytes.substr(at, r.size * r.items)) << r.at;
            EXPECT_EQ(reader.tell(), r.at + static_cast<int64_t>(consumed)) << r.at;
        }
        // A negative position and an unknown origin both fail with -1.
        EXPECT_EQ(reader.seek(-1, SEEK_SET), -1);
        EXPECT_EQ(reader.seek(5, 9), -1);

        // Seeks among blocks already read read nothing again.
        uint64_t blocks = reader.get_block_reads();
        char byte = 0;
        for (int64_t at : {static_cast<int64_t>(3 * block), int64_t(7), static_cast<int64_t>(block + 1), int64_t(0)}) {
            ASSERT_EQ(reader.seek(at, SEEK_SET), 0);
            ASSERT_EQ(reader.read(&byte, 1, 1), 1u);
            EXPECT_EQ(byte, bytes[static_cast<size_t>(at)]);
        }
        EXPECT_EQ(reader.get_block_reads(), blocks);

        // After close, reads give 0 and seeks -1.
        reader.close();
        EXPECT_FALSE(reader.is_open());
        EXPECT_EQ(reader.read(&byte, 1, 1), 0u);
        EXPECT_EQ(reader.seek(0, SEEK_SET), -1);
    }
    EXPECT_FALSE(VorbisFileReader(work.file("missing.ogg").c_str(), false).is_open());
}

TEST(VorbisSources, PlainScrambledAndMemoryDecodeIdentically)
{
    synthtest::WorkDir work;
    std::string image = ogg_image(1);
    std::string plainPath = work.write("voice.OGG", image);
    std::string scrambledPath = work.write("voice.vco", scrambled(image));

    CVorbisFile plain(plainPath.c_str());
    CVorbisFile hidden(scrambledPath.c_str());
    CVorbisMem memory(reinterpret_cast<unsigned char*>(&image[0]), static_cast<unsigned>(image.size()));
    ASSERT_TRUE(plain.is_opened());
    ASSERT_TRUE(hidden.is_opened());
    ASSERT_TRUE(memory.is_opened());
    EXPECT_FALSE(plain.is_scrambled()); // the extension is compared without case
    EXPECT_TRUE(hidden.is_scrambled());
    EXPECT_EQ(plain.get_sampling_rate(), kRate);
    EXPECT_EQ(hidden.get_sampling_rate(), kRate);
    EXPECT_EQ(memory.get_sampling_rate(), kRate);

    // The plain file gives the reference, and all kFrames samples must come back.
    std::vector<short> reference = read_all(plain);
    ASSERT_EQ(reference.size(), kFrames);
    EXPECT_EQ(read_all(hidden), reference);
    EXPECT_EQ(read_all(memory), reference);

    // Only the file name's own extension counts.
    std::string noExtension = work.write("dir.ogg/voice", scrambled(image));
    CVorbisFile bare(noExtension.c_str());
    EXPECT_TRUE(bare.is_scrambled());
    EXPECT_EQ(read_all(bare), reference);
}

TEST(VorbisSources, ReadAfterSeekEqualsTheSequentialDecode)
{
    synthtest::WorkDir work;
    std::string image = ogg_image(1);
    std::string path = work.write("voice.vco", scrambled(image));
    CVorbisFile file(path.c_str());
    CVorbisMem memory(reinterpret_cast<unsigned char*>(&image[0]), static_cast<unsigned>(image.size()));
    std::vector<short> reference = read_all(file);
    ASSERT_EQ(reference.size(), kFrames);

    // Starts go out of order, so seeks run both ways, and the last one leaves only 50 frames.
    const unsigned starts[] = {7000, 0, 1, 4095, 4096, 11000, kFrames - 50};
    for (AudioInHandler* source : {static_cast<AudioInHandler*>(&file), static_cast<AudioInHandler*>(&memory)}) {
        for (unsigned start : starts) {
            SCOPED_TRACE(start);
            std::vector<short> part(300, 0x1234);
            unsigned got = source->get_samples_linear16(part.data(), start, 300);
            unsigned expected = start + 300 <= kFrames ? 300 : kFrames - start;
            ASSERT_EQ(got, expected);
            for (unsigned i = 0; i < got; ++i)
                ASSERT_EQ(part[i], reference[start + i]) << i;
            for (unsigned i = got; i < 300; ++i)
                ASSERT_EQ(part[i], 0x1234) << i; // past the end: left as it was
        }
        short one = 0x4321;
        EXPECT_EQ(source->get_samples_linear16(&one, kFrames + 10, 1), 0u); // the seek fails
        EXPECT_EQ(one, 0x4321);
    }
}

TEST(VorbisSources, RefuseWhatTheyCannotDecode)
{
    synthtest::WorkDir work;
    std::string stereo = ogg_image(2);
    std::string stereoPath = work.write("stereo.ogg", stereo);
    std::string garbagePath = work.write("garbage.ogg", std::string(5000, 'x'));
    std::string plainAsScrambled = work.write("plain.vco", ogg_image(1));

    CVorbisFile stereoFile(stereoPath.c_str());
    CVorbisMem stereoMemory(reinterpret_cast<unsigned char*>(&stereo[0]), static_cast<unsigned>(stereo.size()));
    CVorbisFile garbage(garbagePath.c_str());
    CVorbisFile wrongForm(plainAsScrambled.c_str());
    CVorbisFile missing(work.file("missing.ogg").c_str());
    CVorbisFile empty("");
    // Empty and null file names and a null memory image are refused too.
    CVorbisFile none(nullptr);
    CVorbisMem noImage(nullptr, 100);
    // Every refused source returns 0 samples and leaves the sample at 7.
    for (AudioInHandler* source : std::initializer_list<AudioInHandler*>{&stereoFile, &stereoMemory, &garbage, &wrongForm, &missing, &empty, &none, &noImage}) {
        short sample = 7;
        EXPECT_EQ(source->get_samples_linear16(&sample, 0, 1), 0u);
        EXPECT_EQ(sample, 7);
    }
    EXPECT_FALSE(stereoFile.is_opened());
    EXPECT_FALSE(stereoMemory.is_opened());
    EXPECT_FALSE(garbage.is_opened());
    EXPECT_FALSE(wrongForm.is_opened());
    EXPECT_FALSE(missing.is_opened());
    EXPECT_FALSE(empty.is_opened());
    EXPECT_FALSE(noImage.is_opened());
}

TEST(VorbisMemCallbacks, ReadSeekTellAndClose)
{
    unsigned char image[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CVorbisMem source(image, sizeof image); // not a Vorbis stream: unopened, callbacks usable
    EXPECT_FALSE(source.is_opened());

    // Seeking to the end puts the position at 10, where reads return nothing.
    EXPECT_EQ(CVorbisMem::seek_callback(&source, 0, SEEK_END), 0);
    EXPECT_EQ(CVorbisMem::tell_callback(&source), 10);
    unsigned char buffer[8] = {};
    EXPECT_EQ(CVorbisMem::read_callback(buffer, 1, 8, &source), 0u);

    EXPECT_EQ(CVorbisMem::seek_callback(&source, 4, SEEK_SET), 0);
    EXPECT_EQ(CVorbisMem::read_callback(buffer, 2, 4, &source), 3u); // 6 bytes left: 3 items of 2
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[5], 9);
    EXPECT_EQ(CVorbisMem::seek_callback(&source, -3, SEEK_CUR), 0);
    EXPECT_EQ(CVorbisMem::tell_callback(&source), 7);
    EXPECT_EQ(CVorbisMem::seek_callback(&source, 2, 7), 0); // unknown origin: nothing changes
    EXPECT_EQ(CVorbisMem::tell_callback(&source), 7);
    EXPECT_EQ(CVorbisMem::seek_callback(&source, -1, SEEK_SET), -1);
    EXPECT_EQ(CVorbisMem::seek_callback(&source, 11, SEEK_SET), -1);
    // An offset above 32 bits is refused even though its low bits alone would be in range; failed
    // seeks leave the position at 7.
    EXPECT_EQ(CVorbisMem::seek_callback(&source, (int64_t(1) << 32) + 2, SEEK_SET), -1);
    EXPECT_EQ(CVorbisMem::tell_callback(&source), 7);
    // An item size of zero reads nothing.
    EXPECT_EQ(CVorbisMem::read_callback(buffer, 0, 4, &source), 0u);

    // After close, reads fail and set errno.
    EXPECT_EQ(CVorbisMem::close_callback(&source), 0);
    errno = 0;
    EXPECT_EQ(CVorbisMem::read_callback(buffer, 1, 1, &source), 0u); // no image: a read error
    EXPECT_NE(errno, 0);
    EXPECT_EQ(image[9], 9); // the image is borrowed, never freed or written
}

} // namespace
