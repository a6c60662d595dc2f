/*
 * Tests of the generated test voice: write_test_voice puts its files into a fresh working
 * directory, and the synthesizer's own readers load them back. These readers are the binary
 * database, the coefficient file, WAV in three encodings, and Vorbis from a file, a scrambled file
 * and memory. The tests compare what was written with the voice synthesised whole in memory. They
 * also check label fields over a thousand repetitions and the bounds that check_test_voice_options
 * enforces. Every test that loads a database clears the process-wide SelectorDatabase::their_units
 * first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "sources/audio_in_file.h"
#include "database/data_in_file.h"
#include "database/data_raw_in_file.h"
#include "database/selector_coefficients.h"
#include "database/selector_database.h"
#include "synth_test_support.h"
#include "test_voice.h"
#include "sources/vorbis_file.h"
#include "sources/vorbis_mem.h"
#include "sources/vorbis_scramble.h"
#include "ogg_writer.h"
#include "support/sample_bytes.h"

namespace {

// The generated voice loads through every reader of the synthesizer, and
// its labels describe its audio.
TEST(TestVoice, LoadsThroughTheSynthesizerReaders)
{
    zeltest::WorkDir work;
    // The database readers share this process-wide pointer, so it is cleared before load_binary in
    // case an earlier test in the process left it set.
    SelectorDatabase::their_units = nullptr;
    TestVoiceOptions options;
    options.phonemes = {"_", "a", "m", "s"};
    options.repeat = 2;
    options.rate = 22050;
    std::string error;
    ASSERT_TRUE(write_test_voice(options, work.Dir().Path(), error)) << error;
    std::string base = work.File("testvoice");

    FILE* file = std::fopen((base + ".nuul").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    DataInFile in(file);
    SelectorDatabase db;
    db.load_binary(in);
    std::fclose(file);
    EXPECT_EQ(db.freq, 22050);
    EXPECT_EQ(db.alphabet.nb_phonemes, 4);
    // Every diphone twice (two recordings), each recording of 17 phonemes.
    EXPECT_EQ(db.nb_units, 34u);
    // Each recording of 17 phonemes adds 16 diphones to the sorted index; its last phoneme closes
    // it as a boundary and is left out. So 2 × 16 = 32, while nb_units counts all 34 records.
    EXPECT_EQ(db.nb_sorted, 32u);
    // Four phonemes give 16 diphone cells, and each must span exactly two sorted entries: one
    // occurrence per recording.
    for (unsigned char x = 0; x < 4; ++x) {
        for (unsigned char y = 0; y < 4; ++y) {
            const SortedUnitInterval& cell = db.alphabet.get_interval(x, y);
            EXPECT_EQ(cell.end - cell.begin, 2u) << int(x) << "-" << int(y);
        }
    }

    DataRawInFile coefficients(std::fopen((base + ".coef").c_str(), "rt"));
    SelectorCoefficients c(coefficients);
    EXPECT_EQ(c.nbpresel, 10);

    AudioInFile pcm((base + ".wav").c_str());
    AudioInFile alaw((base + "-alaw.wav").c_str());
    AudioInFile ulaw((base + "-ulaw.wav").c_str());
    EXPECT_EQ(pcm.get_sampling_rate(), 22050);
    EXPECT_EQ(alaw.get_encoding(), RIFF_ALAW);
    EXPECT_EQ(ulaw.get_encoding(), RIFF_ULAW);

    // A unit's samples: silent exactly where its phoneme is the pause.
    unsigned char pause = db.alphabet.get_phonemeCode("_");
    // Each unit's left half is read from the PCM file at the unit's start. A pause must sum to
    // zero absolute amplitude, and any other phoneme to more than zero.
    for (uint32_t record : db.sorted) {
        const UnitAcoustic& unit = db.units[record];
        std::vector<short> left(unit.lenleft, 0);
        ASSERT_EQ(pcm.get_samples_linear16(left.data(), static_cast<unsigned>(unit.start), unit.lenleft), unit.lenleft);
        long energy = 0;
        for (short s : left)
            energy += std::abs(s);
        if (unit.code == pause)
            EXPECT_EQ(energy, 0) << record;
        else
            EXPECT_GT(energy, 0) << record;
    }

    CVorbisFile ogg((base + ".ogg").c_str());
    CVorbisFile vco((base + ".vco").c_str());
    std::string image = zeltest::TempDir::Read(base + ".vcm");
    // vorbis_scramble works in place on the .vcm image, turning it into a stream CVorbisMem can
    // open. The next test shows the same call turning .vco bytes into the .ogg bytes.
    vorbis_scramble(reinterpret_cast<unsigned char*>(&image[0]), image.size(), 0);
    CVorbisMem vcm(reinterpret_cast<unsigned char*>(&image[0]), static_cast<unsigned>(image.size()));
    ASSERT_TRUE(ogg.is_opened());
    ASSERT_TRUE(vco.is_opened());
    ASSERT_TRUE(vcm.is_opened());
    std::vector<short> a(500), b(500), m(500);
    // One indexed unit is picked, and all three Vorbis readers must decode the same 500 samples
    // from its start.
    const UnitAcoustic& unit = db.units[db.sorted[5]];
    ASSERT_EQ(ogg.get_samples_linear16(a.data(), static_cast<unsigned>(unit.start), 500), 500u);
    ASSERT_EQ(vco.get_samples_linear16(b.data(), static_cast<unsigned>(unit.start), 500), 500u);
    ASSERT_EQ(vcm.get_samples_linear16(m.data(), static_cast<unsigned>(unit.start), 500), 500u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, m);
}

// The files are written one recording at a time: they hold what the
// voice synthesised whole gives, the Ogg Vorbis stream included.
TEST(TestVoice, FilesWrittenByRecordingHoldTheWholeVoice)
{
    zeltest::WorkDir work;
    SelectorDatabase::their_units = nullptr;
    TestVoiceOptions options;
    options.phonemes = {"_", "a", "m", "s"};
    options.repeat = 3;
    options.rate = 11025;
    std::string error;
    ASSERT_TRUE(write_test_voice(options, work.Dir().Path(), error)) << error;
    const std::string base = work.File("testvoice");
    const TestVoice voice = synthesize_test_voice(options);

    // The .nuut text must equal what test_voice_nuut renders for the voice synthesised whole, so
    // writing recording by recording changes nothing.
    EXPECT_EQ(zeltest::TempDir::Read(base + ".nuut"), test_voice_nuut(voice, options));
    // The first 44 bytes, the WAV header, are skipped, and the rest is read as little-endian
    // 16-bit samples.
    EXPECT_EQ(zeltest::Le16Samples(zeltest::TempDir::Read(base + ".wav"), 44), voice.samples);
    std::vector<unsigned char> ogg;
    // The whole voice is encoded again in one call, and the written .ogg must match it byte for
    // byte.
    ASSERT_TRUE(encode_ogg_vorbis(voice.samples.data(), voice.samples.size(), 1, options.rate, options.quality, ogg, error));
    const std::string written = zeltest::TempDir::Read(base + ".ogg");
    EXPECT_TRUE(written == std::string(ogg.begin(), ogg.end()));
    std::string scrambled = zeltest::TempDir::Read(base + ".vco");
    vorbis_scramble(reinterpret_cast<unsigned char*>(&scrambled[0]), scrambled.size(), 0);
    EXPECT_TRUE(scrambled == written);
}

// A voice of real size: the pitch of every repetition stays within the 9
// bits of a unit record, the first eight keep theirs, and the positions
// run on within 32 bits.
TEST(TestVoice, ManyRepetitionsKeepTheirFieldsInRange)
{
    TestVoiceOptions options;
    // 1000 is the largest repeat count the options accept; 1001 is refused below.
    options.repeat = 1000;
    ASSERT_EQ(check_test_voice_options(options), "");
    const TestVoice voice = label_test_voice(options);
    ASSERT_EQ(voice.recordings.size(), 1000u);
    // Positions run on across recordings: every phone must start exactly where the one before it
    // ended.
    int64_t next = 0;
    for (const std::vector<TestVoicePhone>& recording : voice.recordings) {
        for (const TestVoicePhone& phone : recording) {
            ASSERT_EQ(phone.start, next);
            next += phone.length;
            ASSERT_LT(phone.f0, 512) << "repetition " << phone.repetition;
            if (phone.f0 != 0 && phone.repetition < 8) {
                // For example, code 3 at repetition 2 gives 100 + 36 + 16 = 152. The largest value
                // under these conditions is 100 + 180 + 56 = 336, below the 9-bit limit of 512.
                ASSERT_EQ(phone.f0, 100 + 12 * static_cast<int>(phone.code % 16) + 8 * phone.repetition);
            }
        }
    }
    // The end of the last phone, which is the total sample count, must fit in a signed 32-bit
    // start field.
    EXPECT_LE(next, std::numeric_limits<int32_t>::max());
}

TEST(TestVoice, OptionsAreChecked)
{
    TestVoiceOptions options;
    EXPECT_EQ(check_test_voice_options(options), "");
    // A phoneme name given twice is refused, and so is the eight-character name after it.
    options.phonemes = {"_", "a", "a"};
    EXPECT_NE(check_test_voice_options(options), "");
    options.phonemes = {"abcdefgh"};
    EXPECT_NE(check_test_voice_options(options), "");
    options = TestVoiceOptions();
    // Each case starts from the defaults, so only the one field changed can cause the refusal.
    options.nb_cep = 11;
    EXPECT_NE(check_test_voice_options(options), "");
    options = TestVoiceOptions();
    options.name = "a/b";
    EXPECT_NE(check_test_voice_options(options), "");
    options = TestVoiceOptions();
    for (int repeat : {0, 1001}) {
        options.repeat = repeat;
        EXPECT_NE(check_test_voice_options(options), "") << repeat;
    }
    // 40 phonemes at 48000 Hz: 1601 phones a recording, too many samples
    // for the files long before the repeat count's own bound.
    options.rate = 48000;
    options.phonemes.clear();
    for (int i = 0; i < 40; ++i)
        options.phonemes.push_back("a" + std::to_string(i));
    options.repeat = 200;
    EXPECT_EQ(check_test_voice_options(options), "");
    options.repeat = 300;
    // The message must mention samples, which shows the size limit refused it and not the repeat
    // bound.
    EXPECT_NE(check_test_voice_options(options).find("samples"), std::string::npos);
}

} // namespace
