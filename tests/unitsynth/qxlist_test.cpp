/*
 * Tests the registry that loads a voice from a configuration key and lets its users share one
 * loaded entry. Each test writes the fixture's small voice and a configuration into a working
 * directory, then turns that configuration into a key with configure. It then asks the CQXList for
 * an entry with CreateBase. Each CreateBase the tests make is paired with a ReleaseBase, which
 * returns the number of users left, and the entry leaves the list when that number reaches 0.
 * Audio readers and coefficient readers taken from an entry belong to the caller, and the tests
 * destroy them before releasing the entry.
 */
#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "sources/audio_in_handler.h"
#include "database/data_raw_in_file.h"
#include "voice/qxlist.h"
#include "riff_bytes.h"
#include "database/selector_coefficients.h"
#include "database/selector_database.h"
#include "synth_test_support.h"
#include "voice_fixture.h"

namespace {

using zeltest::KeyValues;
using zeltest::VoiceFiles;
using zeltest::VoiceKey;
using zeltest::WriteConfiguration;

// Counts the entries of /proc/self/fd, which include the dot entries and the directory's own
// descriptor. Only differences between two counts are compared, so that constant offset cancels
// out. Returns 0 when the directory cannot be opened.
int open_descriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// Each test gets a fresh working directory with the small voice written into it, and an empty
// registry. Members are built in declaration order, so m_Work exists before m_Voice writes its
// files into it.
class QXListTest : public ::testing::Test {
protected:
    QXListTest() : m_Voice(m_Work.Dir(), zeltest::SmallVoice()) {}

    // Writes a configuration file with one section named testvoice that holds values, and returns
    // the key naming that section. Tests that need several voices at once pass distinct file
    // names.
    std::string configure(const KeyValues& values, const std::string& file = "ZelTts.conf")
    {
        return VoiceKey(WriteConfiguration(m_Work.Dir(), file, {{"testvoice", values}}), "testvoice");
    }

    zeltest::WorkDir m_Work;
    VoiceFiles m_Voice;
    CQXList m_List;
};

TEST_F(QXListTest, EntriesAreSharedByKeyNameWithoutRegardToCase)
{
    std::string key = configure(m_Voice.Values());
    // Keeps the key up to and including its ']' and spells the rest in upper case, so the second
    // lookup differs from the first only in case.
    std::string upper = key.substr(0, key.find(']') + 1) + "SPEECHFONTS\\TESTVOICE";

    CQXData* first = m_List.CreateBase(key.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(first->GetAudioType(), QX_AUDIO_WAV);
    EXPECT_EQ(first->GetRate(), 16000);
    ASSERT_NE(first->GetDatabase(), nullptr);
    EXPECT_EQ(first->GetDatabase()->freq, 16000);

    CQXData* second = m_List.CreateBase(upper.c_str());
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(m_List.GetCount(), 1);

    // ReleaseBase returns the users left. At 1 the entry can still be found, and at 0 it is
    // removed. A null entry gives PLUGIN_E_FAILED.
    EXPECT_EQ(m_List.ReleaseBase(first), 1);
    EXPECT_EQ(m_List.FindBase(key.c_str()), first);
    EXPECT_EQ(m_List.ReleaseBase(second), 0);
    EXPECT_EQ(m_List.FindBase(key.c_str()), nullptr);
    EXPECT_EQ(m_List.GetCount(), 0);
    EXPECT_EQ(m_List.ReleaseBase(nullptr), PLUGIN_E_FAILED);
}

TEST_F(QXListTest, AudioFormIsChosenByExtension)
{
    namespace fs = std::filesystem;
    // The copies give an upper-case .WAV and a .vca file holding Ogg data. The .vca file is typed
    // QX_AUDIO_VCA by its name alone, yet it yields no audio source.
    fs::copy_file(m_Voice.File(".wav"), m_Voice.File(".WAV"));
    fs::copy_file(m_Voice.File(".ogg"), m_Voice.File(".vca"));
    const struct {
        const char* suffix;
        int type;
        bool source;
    } cases[] = {
        {".wav", QX_AUDIO_WAV, true},   {"-alaw.wav", QX_AUDIO_WAV, true}, {"-ulaw.wav", QX_AUDIO_WAV, true},
        {".WAV", QX_AUDIO_WAV, true},   {".ogg", QX_AUDIO_OGG, true},      {".vco", QX_AUDIO_VCO, true},
        {".vcm", QX_AUDIO_VCM, true},   {".vca", QX_AUDIO_VCA, false},
    };
    int file = 0;
    for (const auto& c : cases) {
        // Each case writes its own configuration file, and its entry is released to 0 at the end
        // of the loop, so every case loads afresh.
        std::string key = configure(m_Voice.Values(c.suffix), "conf" + std::to_string(file++) + ".xml");
        CQXData* entry = m_List.CreateBase(key.c_str());
        ASSERT_NE(entry, nullptr) << c.suffix;
        EXPECT_EQ(entry->GetAudioType(), c.type) << c.suffix;
        std::unique_ptr<AudioInHandler> source(entry->GetAudio());
        EXPECT_EQ(source != nullptr, c.source) << c.suffix;
        if (source) {
            EXPECT_EQ(source->get_sampling_rate(), 16000) << c.suffix;
            // The first vowel of the recording is not silent.
            std::vector<short> samples(4000, 0);
            // Reads 4000 samples starting at sample 2000 and expects all of them back, at 16000 Hz
            // for every readable form.
            EXPECT_EQ(source->get_samples_linear16(samples.data(), 2000, 4000), 4000u) << c.suffix;
            int loudest = 0;
            for (short s : samples)
                loudest = std::max(loudest, std::abs(static_cast<int>(s)));
            EXPECT_GT(loudest, 1000) << c.suffix;
        }
        source.reset();
        EXPECT_EQ(m_List.ReleaseBase(entry), 0);
    }
}

// Every refusal gives its code, closes what it opened and leaves no entry.
TEST_F(QXListTest, RefusedKeysLeaveNothingBehind)
{
    // Inputs for the refusals: 300 identical bytes that are no database, an Ogg header cut after
    // six bytes, an empty file, and the first 40 bytes of a real .vcm.
    m_Work.Write("garbage.nuul", std::string(300, '\x5A'));
    m_Work.Write("short.vcm", std::string("OggS\x00\x02", 6));
    m_Work.Write("empty.vcm", "");
    std::string image = zeltest::TempDir::Read(m_Voice.File(".vcm"));
    m_Work.Write("cut.vcm", image.substr(0, 40));

    struct Case {
        const char* name;
        const char* value; // the value changed ("" removes it)
        std::string text;
        int code;          // 1: a fatal data error while loading
    };
    const Case cases[] = {
        {"Base", "", "", QX_E_FILES},
        {"Base", "x", m_Work.File("absent.nuul"), QX_E_FILES},
        {"Base", "x", m_Work.File("garbage.nuul"), 1},
        {"Coeff", "", "", QX_E_FILES},
        {"Coeff", "x", m_Work.File("absent.coef"), QX_E_FILES},
        {"Database", "", "", QX_E_KEY},
        {"Database", "x", m_Work.File("voice.mp3"), QX_E_AUDIO},
        {"Database", "x", m_Work.File("absent.vcm"), QX_E_AUDIO},
        {"Database", "x", m_Work.File("empty.vcm"), QX_E_AUDIO},
        {"Database", "x", m_Work.File("short.vcm"), QX_E_AUDIO},
        {"Database", "x", m_Work.File("cut.vcm"), QX_E_AUDIO},
        {"Freq", "x", "0", QX_E_KEY},
        {"Freq", "x", "-16000", QX_E_KEY},
        {"Freq", "x", "65536", QX_E_KEY},
        {"Freq", "x", "16k", QX_E_KEY},
    };
    // Taken once before the loop. After each refusal the process must hold as many descriptors as
    // before, so any file opened by a failed Init or CreateBase must have been closed.
    const int descriptors = open_descriptors();
    int file = 0;
    for (const Case& c : cases) {
        KeyValues values = m_Voice.Values();
        if (*c.value)
            values[c.name] = c.text;
        else
            values.erase(c.name);
        std::string key = configure(values, "refused" + std::to_string(file++) + ".xml");
        std::string what = std::string(c.name) + "=" + c.text;

        // A standalone CQXData shows the code that Init gives. The registry is then asked for the
        // same key, must return null rather than throw, and must store nothing.
        CQXData data;
        if (c.code == 1) {
            EXPECT_THROW(data.Init(key.c_str()), FatalDataError) << what;
        } else {
            EXPECT_EQ(data.Init(key.c_str()), c.code) << what;
        }
        EXPECT_EQ(m_List.CreateBase(key.c_str()), nullptr) << what;
        EXPECT_EQ(m_List.GetCount(), 0) << what;
        EXPECT_EQ(open_descriptors(), descriptors) << what;
    }

    CQXData data;
    // Refusals that need no voice file. A null key gives QX_E_NONAME. A configuration file that
    // does not exist gives QX_E_KEY, and so does a section name the file lacks.
    EXPECT_EQ(data.Init(nullptr), QX_E_NONAME);
    EXPECT_EQ(data.Init(VoiceKey(m_Work.File("absent.xml"), "testvoice").c_str()), QX_E_KEY);
    std::string key = configure(m_Voice.Values());
    EXPECT_EQ(data.Init((key + "Other").c_str()), QX_E_KEY);
    EXPECT_EQ(m_List.CreateBase(nullptr), nullptr);
    EXPECT_EQ(m_List.GetCount(), 0);
}

// "Freq" is the rate the units are counted in: 16000 when absent, and a
// database recorded at another rate is rescaled to it (its audio is at
// that rate: here the recording taken at every second sample).
TEST_F(QXListTest, FreqSetsTheRateOfTheUnits)
{
    KeyValues values = m_Voice.Values();
    values.erase("Freq");
    CQXData* plain = m_List.CreateBase(configure(values, "plain.xml").c_str());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetRate(), 16000);

    std::vector<short> recording = synthesize_test_voice(m_Voice.Options()).samples;
    std::string halfRate;
    // Taking every second sample of the 16000 Hz recording gives the same speech at 8000 Hz. It is
    // written as a mono 16-bit WAVE with format tag 1.
    for (size_t i = 0; i < recording.size(); i += 2)
        halfRate += zeltest::Le16Field(static_cast<uint16_t>(recording[i]));
    values["Database"] = m_Work.Write("voice8k.wav", zeltest::Riff(zeltest::FmtChunk(1, 1, 8000, 2) +
                                                                     zeltest::Chunk("data", halfRate)));
    values["Freq"] = "8000";
    CQXData* halved = m_List.CreateBase(configure(values, "halved.xml").c_str());
    ASSERT_NE(halved, nullptr);
    EXPECT_EQ(halved->GetRate(), 8000);
    const SelectorDatabase& a = *plain->GetDatabase();
    const SelectorDatabase& b = *halved->GetDatabase();
    EXPECT_EQ(b.freq, 8000);
    ASSERT_EQ(a.units.size(), b.units.size());
    // The first record, the last record and boundaries are skipped. For every other unit, start
    // and lenleft must be the 16000 Hz values halved with truncation, so 1001 becomes 500.
    for (size_t i = 1; i + 1 < a.units.size(); ++i) {
        if (a.units[i].is_boundary())
            continue;
        EXPECT_EQ(b.units[i].start, a.units[i].start / 2) << i;
        EXPECT_EQ(b.units[i].lenleft, a.units[i].lenleft / 2) << i;
    }
    EXPECT_EQ(m_List.ReleaseBase(plain), 0);
    EXPECT_EQ(m_List.ReleaseBase(halved), 0);
}

TEST_F(QXListTest, CoefficientReaderReadsTheCoeffFile)
{
    CQXData* entry = m_List.CreateBase(configure(m_Voice.Values()).c_str());
    ASSERT_NE(entry, nullptr);
    // GetCoef opens the .coef file anew on each call and hands the reader to the caller. Once the
    // file is removed, the next reader is not open.
    std::unique_ptr<DataRawInFile> reader(entry->GetCoef());
    ASSERT_TRUE(reader->is_open());
    EXPECT_EQ(SelectorCoefficients(*reader).nbpresel, 10);
    std::filesystem::remove(m_Voice.File(".coef"));
    reader.reset(entry->GetCoef());
    EXPECT_FALSE(reader->is_open());
    EXPECT_EQ(m_List.ReleaseBase(entry), 0);
}

// Threads loading and releasing one voice share one entry and leave the
// registry empty.
TEST_F(QXListTest, ConcurrentUsersShareOneEntry)
{
    std::string key = configure(m_Voice.Values(".vcm"));
    // Held through the whole first round, so every thread must receive this same entry, and its
    // count must return to 1 after the threads join.
    CQXData* held = m_List.CreateBase(key.c_str());
    ASSERT_NE(held, nullptr);

    // Problems are counted in atomics inside the threads rather than asserted there, and are
    // checked once all threads have joined.
    std::atomic<int> mismatches(0), failures(0);
    auto user = [&](bool holding) {
        for (int i = 0; i < 20; ++i) {
            CQXData* entry = m_List.CreateBase(key.c_str());
            // Each pass takes a reference, reads 64 samples at sample 100 through its own reader,
            // drops the reader and then releases the reference. A null entry, a short read or a
            // negative release result counts as a failure.
            if (!entry || !entry->GetDatabase()) {
                ++failures;
                continue;
            }
            if (holding && entry != held)
                ++mismatches;
            std::unique_ptr<AudioInHandler> source(entry->GetAudio());
            short samples[64];
            if (!source || source->get_samples_linear16(samples, 100, 64) != 64)
                ++failures;
            source.reset();
            if (m_List.ReleaseBase(entry) < 0)
                ++failures;
        }
    };
    // In the second round nothing is held, so the count can fall to 0 and the entry be loaded
    // again while other threads look it up. The registry must still end up empty.
    for (bool holding : {true, false}) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(user, holding);
        for (std::thread& thread : threads)
            thread.join();
        if (holding) {
            EXPECT_EQ(held->GetRefCount(), 1);
            EXPECT_EQ(m_List.ReleaseBase(held), 0);
        }
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(m_List.GetCount(), 0);
}

} // namespace
