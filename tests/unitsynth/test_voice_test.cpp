#include <gtest/gtest.h>

#include <cstdlib>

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

namespace {

// The generated voice loads through every reader of the synthesizer, and
// its labels describe its audio.
TEST(TestVoice, LoadsThroughTheSynthesizerReaders)
{
    zeltest::WorkDir work;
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
    EXPECT_EQ(db.nb_sorted, 32u);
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
    vorbis_scramble(reinterpret_cast<unsigned char*>(&image[0]), image.size(), 0);
    CVorbisMem vcm(reinterpret_cast<unsigned char*>(&image[0]), static_cast<unsigned>(image.size()));
    ASSERT_TRUE(ogg.is_opened());
    ASSERT_TRUE(vco.is_opened());
    ASSERT_TRUE(vcm.is_opened());
    std::vector<short> a(500), b(500), m(500);
    const UnitAcoustic& unit = db.units[db.sorted[5]];
    ASSERT_EQ(ogg.get_samples_linear16(a.data(), static_cast<unsigned>(unit.start), 500), 500u);
    ASSERT_EQ(vco.get_samples_linear16(b.data(), static_cast<unsigned>(unit.start), 500), 500u);
    ASSERT_EQ(vcm.get_samples_linear16(m.data(), static_cast<unsigned>(unit.start), 500), 500u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, m);
}

TEST(TestVoice, OptionsAreChecked)
{
    TestVoiceOptions options;
    EXPECT_EQ(check_test_voice_options(options), "");
    options.phonemes = {"_", "a", "a"};
    EXPECT_NE(check_test_voice_options(options), "");
    options.phonemes = {"abcdefgh"};
    EXPECT_NE(check_test_voice_options(options), "");
    options = TestVoiceOptions();
    options.nb_cep = 11;
    EXPECT_NE(check_test_voice_options(options), "");
    options = TestVoiceOptions();
    options.name = "a/b";
    EXPECT_NE(check_test_voice_options(options), "");
}

} // namespace
