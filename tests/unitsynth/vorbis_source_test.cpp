/*
 * Tests the Vorbis audio sources: a synthetic signal is encoded to Ogg Vorbis in memory, stored as
 * a plain file, a scrambled file and a memory image, and the three sources must decode it alike,
 * seek exactly, refuse what they cannot decode and give every library decoder back once. The
 * counters of vorbis_calls.h watch the ov_* calls; tests reset them before acting and read them
 * after the sources' scope ends, so clears made by destructors are counted too. StoredForms builds
 * the three forms of one stream and runs one check over each under a trace label.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "ogg_bytes.h"
#include "ogg_writer.h"
#include "synth_test_support.h"
#include "vorbis_calls.h"
#include "base/plugin_result.h"
#include "sources/vorbis_file.h"
#include "sources/vorbis_file_reader.h"
#include "sources/vorbis_mem.h"
#include "sources/vorbis_scramble.h"

namespace {

// 12000 frames at 16000 Hz are 0.75 s of audio; starts and lengths in the tests below are chosen
// against kFrames to reach its end.
const int kRate = 16000;
const unsigned kFrames = 12000;

// Interleaved samples: channel c at frame i is 8000·sin(i·(0.05+0.01c)) + 2000·sin(0.31i), so the
// magnitude stays at most 10000, inside a short, and the two stereo channels differ in their first
// tone.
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

// A failed encode is reported with EXPECT, since ASSERT cannot return from a function with a
// value, and the test goes on with whatever bytes were produced.
std::string ogg_image(int channels)
{
    std::vector<short> samples = test_signal(channels);
    std::vector<unsigned char> ogg;
    std::string error;
    EXPECT_TRUE(encode_ogg_vorbis(samples.data(), kFrames, channels, kRate, 0.3f, ogg, error)) << error;
    return std::string(ogg.begin(), ogg.end());
}

// Takes the bytes by value and scrambles the copy from offset 0; scrambling is its own inverse, as
// the first test shows, so the source undoes it with the same call.
std::string scrambled(std::string bytes)
{
    vorbis_scramble(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), 0);
    return bytes;
}

// The buffer is 1000 frames longer than the signal so a source returning more than kFrames would
// show in the size; it keeps only the count returned, read from frame 0.
std::vector<short> read_all(AudioInHandler& source)
{
    std::vector<short> samples(kFrames + 1000, 0);
    unsigned got = source.get_samples_linear16(samples.data(), 0, static_cast<unsigned>(samples.size()));
    samples.resize(got);
    return samples;
}

// A stream the fuzz target keeps, with its page checksums set as the
// target sets them before it stores the stream.
std::string reproducer(const char* name)
{
    // The page checksums are recomputed so the library meets the stream's contents and does not
    // stop at a checksum mismatch.
    std::string stream = zeltest::TempDir::Read(std::string(ZEL_TEST_SOURCE_DIR) + "/fuzz/regressions/ogg_audio/" + name);
    zeltest::FixOggChecksums(stream);
    return stream;
}

// A mono stream whose setup header does not parse: the library fails to
// open it after it has read the other two headers.
std::string bad_setup_header()
{
    std::string stream = ogg_image(1);
    // Packet 2 is the third packet, the setup header; the size check guards the index used two
    // lines below.
    std::vector<size_t> setup = zeltest::OggPacketOffsets(stream, 2);
    EXPECT_GT(setup.size(), 10u);
    stream[setup[8]] = 'X'; // the first codebook's sync pattern
    // Without new checksums the changed page would be dropped for its checksum, and the open would
    // fail for that reason rather than for the setup header.
    zeltest::FixOggChecksums(stream);
    return stream;
}

// One stream opened by the three sources: a plain file, a scrambled file
// and the image in memory.
class StoredForms {
public:
    // Members start in declaration order, so m_Image holds its bytes before m_Memory borrows them,
    // and being destroyed last it outlives the memory source. The extension picks the form: ".ogg"
    // is read plain, ".vco" scrambled.
    StoredForms(const zeltest::WorkDir& work, const std::string& name, const std::string& stream)
        : m_Image(stream),
          m_Plain(new CVorbisFile(work.Write(name + ".ogg", stream).c_str())),
          m_Hidden(new CVorbisFile(work.Write(name + ".vco", scrambled(stream)).c_str())),
          m_Memory(new CVorbisMem(reinterpret_cast<unsigned char*>(&m_Image[0]), static_cast<unsigned>(m_Image.size())))
    {
    }

    // Runs the check on plain, scrambled and memory in that order, also on sources that did not
    // open; SCOPED_TRACE tags each failure with its form.
    void each(const std::function<void(AudioInHandler& source, const VorbisDecoder& decoder)>& check)
    {
        const struct {
            const char* form;
            AudioInHandler* source;
            const VorbisDecoder* decoder;
        } forms[] = {{"plain", m_Plain.get(), &m_Plain->get_decoder()},
                     {"scrambled", m_Hidden.get(), &m_Hidden->get_decoder()},
                     {"memory", m_Memory.get(), &m_Memory->get_decoder()}};
        for (const auto& f : forms) {
            SCOPED_TRACE(f.form);
            check(*f.source, *f.decoder);
        }
    }

private:
    std::string m_Image;
    std::unique_ptr<CVorbisFile> m_Plain;
    std::unique_ptr<CVorbisFile> m_Hidden;
    std::unique_ptr<CVorbisMem> m_Memory;
};

// Offsets 0x1FE, 0x1FF and 0x200 have low bytes FE, FF and 00, which is what zero bytes become; a
// second pass with the same offset gives the zeros back.
TEST(VorbisScramble, XorsEachByteWithTheLowByteOfItsOffset)
{
    unsigned char bytes[3] = {0x00, 0x00, 0x00};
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
    zeltest::WorkDir work;
    const size_t block = VorbisFileReader::kBlockSize;
    std::string bytes(3 * block + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    std::string plainPath = work.Write("plain.ogg", bytes);
    std::string hiddenPath = work.Write("hidden.vco", scrambled(bytes));

    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        VorbisFileReader reader((hidden ? hiddenPath : plainPath).c_str(), hidden);
        ASSERT_TRUE(reader.is_open());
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
        // Row three seeks -20 from block+5, where row two left off, to block-15. In row four 50
        // bytes remain, so six 8-byte items are returned yet all 50 bytes are consumed, as fread
        // does. Row six seeks 10 past the end: the seek succeeds and the read returns nothing.
        for (const auto& r : reads) {
            ASSERT_EQ(reader.seek(r.offset, r.origin), 0) << r.offset;
            EXPECT_EQ(reader.tell(), r.at);
            // A position past the end is clamped to the size, so the expected advance there is
            // zero.
            const size_t at = std::min(static_cast<size_t>(r.at), bytes.size());
            const size_t consumed = std::min(r.size * r.count, bytes.size() - at);
            // Filled with 0x55 so that bytes the reader did not write differ from the file's.
            std::string got(r.size * r.count, '\x55');
            ASSERT_EQ(reader.read(&got[0], r.size, r.count), r.items) << r.at;
            EXPECT_EQ(got.substr(0, r.size * r.items), bytes.substr(at, r.size * r.items)) << r.at;
            EXPECT_EQ(reader.tell(), r.at + static_cast<int64_t>(consumed)) << r.at;
        }
        // A negative absolute position and an unknown origin both fail.
        EXPECT_EQ(reader.seek(-1, SEEK_SET), PLUGIN_E_FAILED);
        EXPECT_EQ(reader.seek(5, 9), PLUGIN_E_FAILED);

        // Seeks among blocks already read read nothing again.
        uint64_t blocks = reader.get_block_reads();
        char byte = 0;
        // The whole-file read of the table touched every block, so each of these offsets, visited
        // backwards and forwards, lies in a block read before.
        for (int64_t at : {static_cast<int64_t>(3 * block), int64_t(7), static_cast<int64_t>(block + 1), int64_t(0)}) {
            ASSERT_EQ(reader.seek(at, SEEK_SET), 0);
            ASSERT_EQ(reader.read(&byte, 1, 1), 1u);
            EXPECT_EQ(byte, bytes[static_cast<size_t>(at)]);
        }
        EXPECT_EQ(reader.get_block_reads(), blocks);

        // After close the reader neither reads nor seeks.
        reader.close();
        EXPECT_FALSE(reader.is_open());
        EXPECT_EQ(reader.read(&byte, 1, 1), 0u);
        EXPECT_EQ(reader.seek(0, SEEK_SET), PLUGIN_E_FAILED);
    }
    EXPECT_FALSE(VorbisFileReader(work.File("missing.ogg").c_str(), false).is_open());
}

TEST(VorbisSources, PlainScrambledAndMemoryDecodeIdentically)
{
    zeltest::WorkDir work;
    std::string image = ogg_image(1);
    // The upper-case ".OGG" still selects the plain form.
    std::string plainPath = work.Write("voice.OGG", image);
    std::string scrambledPath = work.Write("voice.vco", scrambled(image));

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

    std::vector<short> reference = read_all(plain);
    ASSERT_EQ(reference.size(), kFrames);
    EXPECT_EQ(read_all(hidden), reference);
    EXPECT_EQ(read_all(memory), reference);

    // Only the file name's own extension counts.
    std::string noExtension = work.Write("dir.ogg/voice", scrambled(image));
    // A name without an extension of its own is read as scrambled, even inside a directory ending
    // in ".ogg".
    CVorbisFile bare(noExtension.c_str());
    EXPECT_TRUE(bare.is_scrambled());
    EXPECT_EQ(read_all(bare), reference);
}

TEST(VorbisSources, ReadAfterSeekEqualsTheSequentialDecode)
{
    zeltest::WorkDir work;
    std::string image = ogg_image(1);
    std::string path = work.Write("voice.vco", scrambled(image));
    CVorbisFile file(path.c_str());
    CVorbisMem memory(reinterpret_cast<unsigned char*>(&image[0]), static_cast<unsigned>(image.size()));
    std::vector<short> reference = read_all(file);
    ASSERT_EQ(reference.size(), kFrames);

    // 4095 and 4096 straddle a power of two; kFrames - 50 leaves 50 frames, so 50 are expected
    // instead of 300.
    const unsigned starts[] = {7000, 0, 1, 4095, 4096, 11000, kFrames - 50};
    for (AudioInHandler* source : {static_cast<AudioInHandler*>(&file), static_cast<AudioInHandler*>(&memory)}) {
        for (unsigned start : starts) {
            SCOPED_TRACE(start);
            std::vector<short> part(300, 0x1234);
            unsigned got = source->get_samples_linear16(part.data(), start, 300);
            // For 11000 the request ends at 11300, within 12000, giving 300; for 11950 it gives
            // 12000 - 11950 = 50.
            unsigned expected = start + 300 <= kFrames ? 300 : kFrames - start;
            ASSERT_EQ(got, expected);
            for (unsigned i = 0; i < got; ++i)
                ASSERT_EQ(part[i], reference[start + i]) << i;
            for (unsigned i = got; i < 300; ++i)
                ASSERT_EQ(part[i], 0x1234) << i; // past the end: left as it was
        }
        short one = 0x4321;
        // A start past the last frame fails its seek, returns 0 and leaves the buffer alone.
        EXPECT_EQ(source->get_samples_linear16(&one, kFrames + 10, 1), 0u); // the seek fails
        EXPECT_EQ(one, 0x4321);
    }
}

TEST(VorbisSources, RefuseWhatTheyCannotDecode)
{
    zeltest::WorkDir work;
    std::string stereo = ogg_image(2);
    std::string stereoPath = work.Write("stereo.ogg", stereo);
    std::string garbagePath = work.Write("garbage.ogg", std::string(5000, 'x'));
    // A plain stream under ".vco" is unscrambled on reading and so is no longer Vorbis.
    std::string plainAsScrambled = work.Write("plain.vco", ogg_image(1));

    CVorbisFile stereoFile(stereoPath.c_str());
    CVorbisMem stereoMemory(reinterpret_cast<unsigned char*>(&stereo[0]), static_cast<unsigned>(stereo.size()));
    CVorbisFile garbage(garbagePath.c_str());
    CVorbisFile wrongForm(plainAsScrambled.c_str());
    CVorbisFile missing(work.File("missing.ogg").c_str());
    CVorbisFile empty("");
    CVorbisFile none(nullptr);
    CVorbisMem noImage(nullptr, 100);
    // Every refused source returns 0 samples and writes nothing, whether it failed on the file, on
    // the stream or on a null name or image.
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

    // Seeking to the end of a 10-byte image puts the position at 10, where a read returns no
    // items.
    EXPECT_EQ(CVorbisMem::seek_callback(&source, 0, SEEK_END), 0);
    EXPECT_EQ(CVorbisMem::tell_callback(&source), 10);
    unsigned char buffer[8] = {};
    EXPECT_EQ(CVorbisMem::read_callback(buffer, 1, 8, &source), 0u);

    EXPECT_EQ(CVorbisMem::seek_callback(&source, 4, SEEK_SET), 0);
    // From offset 4 the read stops at the end of the image, so position 10, and the relative seek
    // below goes to 7.
    EXPECT_EQ(CVorbisMem::read_callback(buffer, 2, 4, &source), 3u); // 6 bytes left: 3 items of 2
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[5], 9);
    EXPECT_EQ(CVorbisMem::seek_callback(&source, -3, SEEK_CUR), 0);
    EXPECT_EQ(CVorbisMem::tell_callback(&source), 7);
    EXPECT_EQ(CVorbisMem::seek_callback(&source, 2, 7), 0); // unknown origin: nothing changes
    EXPECT_EQ(CVorbisMem::tell_callback(&source), 7);
    EXPECT_EQ(CVorbisMem::seek_callback(&source, -1, SEEK_SET), PLUGIN_E_FAILED);
    EXPECT_EQ(CVorbisMem::seek_callback(&source, 11, SEEK_SET), PLUGIN_E_FAILED);
    // 2^32 + 2 would be 2 if cut to 32 bits; it is refused, and the position stays at 7.
    EXPECT_EQ(CVorbisMem::seek_callback(&source, (int64_t(1) << 32) + 2, SEEK_SET), PLUGIN_E_FAILED);
    EXPECT_EQ(CVorbisMem::tell_callback(&source), 7);
    // A zero item size returns zero items.
    EXPECT_EQ(CVorbisMem::read_callback(buffer, 0, 4, &source), 0u);

    EXPECT_EQ(CVorbisMem::close_callback(&source), 0);
    errno = 0;
    // Reading after close reports an error through errno as a stdio read would, not a clean end of
    // stream.
    EXPECT_EQ(CVorbisMem::read_callback(buffer, 1, 1, &source), 0u); // no image: a read error
    EXPECT_NE(errno, 0);
    EXPECT_EQ(image[9], 9); // the image is borrowed, never freed or written
}

// A stream whose headers parse but whose codebooks build no decoder is
// refused when it opens, in every form: the installed library would keep
// the half-built decoder and divide by zero in the next read.
TEST(VorbisSources, RefuseAStreamWhoseCodebooksBuildNoDecoder)
{
    zeltest::WorkDir work;
    std::string generated = ogg_image(1);
    ASSERT_TRUE(zeltest::BreakFirstCodebook(generated));
    const struct {
        const char* name;
        std::string stream;
    } streams[] = {
        {"generated", generated},
        {"reproducer", reproducer("unbuildable-codebook.ogg")},
        {"after-junk", reproducer("unbuildable-codebook-after-junk.ogg")},
    };
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        // The counts are read after the forms' block, so the clears of their destructors are
        // included.
        zeltest::ResetVorbisCalls();
        {
            StoredForms forms(work, s.name, s.stream);
            forms.each([](AudioInHandler& source, const VorbisDecoder& decoder) {
                EXPECT_EQ(decoder.get_status(), VorbisDecoder::VORBIS_UNDECODABLE);
                EXPECT_FALSE(decoder.is_opened());
                if (decoder.is_opened())
                    return; // reading it would stop the test
                for (unsigned start : {0u, 1u, 4000u}) {
                    std::vector<short> buffer(4096, 0x5A5A);
                    EXPECT_EQ(source.get_samples_linear16(buffer.data(), start, 4096), 0u);
                    EXPECT_EQ(buffer, std::vector<short>(4096, 0x5A5A));
                }
            });
        }
        zeltest::VorbisCallCounts calls = zeltest::VorbisCalls();
        EXPECT_EQ(calls.seeks + calls.reads, 0); // the decoder was never asked
        // Each form's open succeeds in the library and is refused by the source, so three opens
        // must meet three clears, with no decoder left open.
        EXPECT_EQ(calls.opens, 3);
        EXPECT_EQ(calls.clears, 3);
        EXPECT_EQ(calls.open, 0u);
    }
}

// Once a seek or a read reported an error the decoder is cleared and never
// called again: later reads give nothing. A seek past the end and a gap in
// the pages concern that one read only.
TEST(VorbisSources, ADecoderThatReportedAnErrorIsNotCalledAgain)
{
    zeltest::WorkDir work;
    std::string image = ogg_image(1);
    std::vector<short> reference;
    {
        CVorbisMem memory(reinterpret_cast<unsigned char*>(&image[0]), static_cast<unsigned>(image.size()));
        reference = read_all(memory);
    }
    ASSERT_EQ(reference.size(), kFrames);
    const struct {
        const char* what;
        bool seek; // else the read
        long error;
        bool lasting;
    } cases[] = {
        {"seek past the end", true, OV_EINVAL, false},
        {"seek, read error", true, OV_EREAD, true},
        {"seek, link that does not decode", true, OV_EBADLINK, true},
        {"read, link that does not decode", false, OV_EBADLINK, true},
        {"read error", false, OV_EREAD, true},
        {"read, fault in the library", false, OV_EFAULT, true},
        {"read across missing pages", false, OV_HOLE, false},
    };
    // Each case writes new files under its own name so no case reuses another's sources.
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoredForms forms(work, "voice" + std::to_string(file++), image);
        forms.each([&](AudioInHandler& source, const VorbisDecoder& decoder) {
            ASSERT_TRUE(decoder.is_opened());
            // Reset per form because each form has its own decoder; reset keeps open decoders
            // known, so open is taken after it as the baseline.
            zeltest::ResetVorbisCalls();
            const size_t open = zeltest::VorbisCalls().open;
            if (c.seek)
                zeltest::FailNextVorbisSeek(static_cast<int>(c.error));
            else
                zeltest::FailNextVorbisRead(c.error);
            std::vector<short> part(300, 0x1234);
            // Frame 1000 needs a seek first: an injected seek error stops the request after one
            // call, an injected read error after a seek and a read.
            EXPECT_EQ(source.get_samples_linear16(part.data(), 1000, 300), 0u);
            EXPECT_EQ(part, std::vector<short>(300, 0x1234));
            zeltest::VorbisCallCounts failed = zeltest::VorbisCalls();
            EXPECT_EQ(failed.seeks + failed.reads, c.seek ? 1 : 2);

            // The same request again tells a lasting error, which leaves the decoder cleared and
            // uncalled, from one that only spoiled the first request and now decodes frames 1000
            // to 1299 as before.
            unsigned got = source.get_samples_linear16(part.data(), 1000, 300);
            zeltest::VorbisCallCounts after = zeltest::VorbisCalls();
            if (c.lasting) {
                EXPECT_EQ(got, 0u);
                EXPECT_EQ(decoder.get_status(), VorbisDecoder::VORBIS_FAILED);
                EXPECT_EQ(after.seeks + after.reads, failed.seeks + failed.reads);
                EXPECT_EQ(after.clears, 1); // given back at the failure
                EXPECT_EQ(after.open, open - 1);
            } else {
                ASSERT_EQ(got, 300u);
                EXPECT_EQ(std::vector<short>(part.begin(), part.end()),
                          std::vector<short>(reference.begin() + 1000, reference.begin() + 1300));
                EXPECT_EQ(decoder.get_status(), VorbisDecoder::VORBIS_OPENED);
                EXPECT_EQ(after.clears, 0);
            }
        });
    }
    // The counts run from the reset in the last form, so they include the clears made when the
    // last case's sources are destroyed.
    EXPECT_EQ(zeltest::VorbisCalls().strayClears, 0);
}

// A read the library itself fails (the image was taken away under the
// decoder) ends the decoder likewise.
TEST(VorbisSources, AReadTheLibraryFailsEndsTheDecoder)
{
    std::string image = ogg_image(1);
    zeltest::ResetVorbisCalls();
    {
        CVorbisMem memory(reinterpret_cast<unsigned char*>(&image[0]), static_cast<unsigned>(image.size()));
        ASSERT_TRUE(memory.is_opened());
        // The close callback takes the image away while the decoder stays open, so the library's
        // own next read fails.
        EXPECT_EQ(CVorbisMem::close_callback(&memory), 0);
        short sample = 7;
        EXPECT_EQ(memory.get_samples_linear16(&sample, 4000, 1), 0u);
        EXPECT_EQ(memory.get_decoder().get_status(), VorbisDecoder::VORBIS_FAILED);
        zeltest::VorbisCallCounts failed = zeltest::VorbisCalls();
        // The second request makes no library call and the sample keeps its value 7.
        EXPECT_EQ(memory.get_samples_linear16(&sample, 0, 1), 0u);
        EXPECT_EQ(sample, 7);
        zeltest::VorbisCallCounts after = zeltest::VorbisCalls();
        EXPECT_EQ(after.seeks + after.reads, failed.seeks + failed.reads);
        EXPECT_EQ(after.clears, 1);
    }
    // After destruction the count is still one: the source cleared at the failure and did not
    // clear again.
    zeltest::VorbisCallCounts calls = zeltest::VorbisCalls();
    EXPECT_EQ(calls.clears, 1);
    EXPECT_EQ(calls.strayClears, 0);
    EXPECT_EQ(calls.open, 0u);
}

// Every decoder the library opened is given back exactly once, whether the
// stream is read, refused after it opened or never opened; what a failed
// open allocated the library gives back itself (the leak check of the
// sanitizer build sees the rest).
TEST(VorbisSources, EveryOpenedDecoderIsClearedExactlyOnce)
{
    // The static_asserts check at compile time that neither decoders nor sources can be copied.
    static_assert(!std::is_copy_constructible<VorbisDecoder>::value && !std::is_copy_assignable<VorbisDecoder>::value,
                  "a copied decoder would be cleared twice");
    static_assert(!std::is_copy_constructible<CVorbisFile>::value && !std::is_copy_constructible<CVorbisMem>::value,
                  "a copied source would clear its decoder twice");
    zeltest::WorkDir work;
    std::string undecodable = ogg_image(1);
    ASSERT_TRUE(zeltest::BreakFirstCodebook(undecodable));
    const struct {
        const char* name;
        std::string stream;
        // stereo and no-decoder do open in the library and are refused afterwards, so they must
        // still be cleared; the last three fail inside ov_open_callbacks.
        bool opens; // ov_open_callbacks succeeds
        bool read;
    } streams[] = {
        {"read", ogg_image(1), true, true},
        {"unread", ogg_image(1), true, false},
        {"stereo", ogg_image(2), true, true},
        {"no-decoder", undecodable, true, true},
        {"bad-setup", bad_setup_header(), false, true},
        {"broken-second-link", reproducer("open-failure-leak.ogg"), false, true},
        {"garbage", std::string(5000, 'x'), false, true},
    };
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        zeltest::ResetVorbisCalls();
        {
            StoredForms forms(work, s.name, s.stream);
            // The unread stream is only ever cleared by its source's destructor.
            forms.each([&](AudioInHandler& source, const VorbisDecoder&) {
                if (s.read) {
                    std::vector<short> buffer(500);
                    source.get_samples_linear16(buffer.data(), 100, 500);
                }
            });
        }
        zeltest::VorbisCallCounts calls = zeltest::VorbisCalls();
        // Three opens or three failed opens, one per form, and clears matching opens, cover every
        // outcome of the table.
        EXPECT_EQ(calls.opens, s.opens ? 3 : 0);
        EXPECT_EQ(calls.failedOpens, s.opens ? 0 : 3);
        EXPECT_EQ(calls.clears, calls.opens);
        EXPECT_EQ(calls.strayClears, 0);
        EXPECT_EQ(calls.open, 0u);
    }
}

} // namespace
