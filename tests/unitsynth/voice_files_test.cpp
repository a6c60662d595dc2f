// The files a voice key names as the plug-in finds them on disk: ones that
// are no regular files are refused at once with the plug-in's codes and a
// log line naming them, and a streamed audio file changed after the voice
// was loaded fails the next driver without harming the ones reading it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <zeltts/ttssyn.h>

#include "logging/zellog.h"
#include "voice/qxlist.h"
#include "support/qlog_journal.h"
#include "support/non_regular_files.h"
#include "support/watchdog.h"
#include "synth_reader.h"
#include "synth_test_support.h"
#include "voice/varnek.h"

namespace {

using zeltest::KeyValues;
using zeltest::SentenceReading;
using zeltest::TestSentence;
using zeltest::NonRegularFiles;

class VoiceFilesTest : public ::testing::Test {
protected:
    VoiceFilesTest() : m_Files(m_Work.Dir(), TestVoiceOptions()), m_Voice(synthesize_test_voice(TestVoiceOptions())) {}


    std::string key(const KeyValues& values, const std::string& file)
    {
        return zeltest::VoiceKey(zeltest::WriteConfiguration(m_Work.Dir(), file, {{"testvoice", values}}),
                                    "testvoice");
    }

    std::string journal() const { return m_Journal.Read(); }

    // Speaks a few recorded phones with the driver: whatever the audio
    // gives, the sentence is read to its end or to an error.
    SentenceReading speak(CVarnek& driver)
    {
        TestSentence sentence(zeltest::SpecsOf(m_Voice, zeltest::ContiguousPhones(m_Voice, 6)));
        EXPECT_EQ(driver.WriteSentence(sentence.Get()), 0);
        return zeltest::ReadSentence(
            [&driver](short* buffer, unsigned long* count, tagTTSPhoneme** event) {
                return driver.ReadBuffer(buffer, count, event);
            },
            sentence, 1000);
    }

    zeltest::WorkDir m_Work;
    zeltest::VoiceFiles m_Files;
    TestVoice m_Voice;
    zeltest::QlogJournal m_Journal{m_Work.Dir(), ZELFAKE_QLOG};
    std::unique_ptr<CLogQVTDyn> m_lpLog{new CLogQVTDyn("Test")};
};

// Each file in turn a FIFO, a device or a directory: the driver refuses
// the voice at once, unusable data for all but a streamed form, which has
// no audio source, and the log names the file.
TEST_F(VoiceFilesTest, FilesThatAreNoRegularFilesAreRefusedAtOnce)
{
    const struct {
        const char* value;
        const char* suffix;
        int code;
    } cases[] = {{"Base", ".nuul", TTSSYN_E_VOICE},      {"Coeff", ".coef", TTSSYN_E_VOICE},
                 {"Database", ".wav", TTSSYN_E_VOICE},  {"Database", ".vcm", TTSSYN_E_VOICE},
                 {"Database", ".ogg", TTSSYN_E_NOAUDIO}, {"Database", ".vco", TTSSYN_E_NOAUDIO}};
    NonRegularFiles special;
    zeltest::Watchdog watchdog(120, "loading voices whose files are no regular files");
    int n = 0;
    for (NonRegularFiles::Kind kind : NonRegularFiles::Kinds()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.value) + c.suffix + " a " + NonRegularFiles::Name(kind));
            std::string path = special.Make(m_Work.File("special" + std::to_string(n) + c.suffix), kind);
            KeyValues values = m_Files.Values(std::string(c.value) == "Database" ? c.suffix : ".wav");
            values[c.value] = path;
            std::string voice = key(values, "voice" + std::to_string(n++) + ".xml");
            {
                CVarnek driver(m_lpLog.get());
                EXPECT_EQ(driver.Init(voice.c_str()), c.code);
                EXPECT_EQ(driver.GetLastError(), c.code);
                EXPECT_FALSE(driver.IsInitialised());
            }
            std::string log = journal() + m_Work.QxLog();
            EXPECT_NE(log.find(path), std::string::npos) << log;
            EXPECT_EQ(g_QXList.GetCount(), 0);
        }
    }
}

// Streamed audio cut short or replaced after the voice was loaded: a new
// driver of the voice fails with the data-error code and a log line naming
// the file; the driver already reading it goes on without crashing.
TEST_F(VoiceFilesTest, StreamedAudioChangedAfterTheLoadFailsNewDriversOnly)
{
    namespace fs = std::filesystem;
    const std::string other = m_Work.Write("other.bin", std::string(5000, 'x'));
    const struct {
        const char* what;
        const char* suffix;
        bool replace;
        uintmax_t keep; // bytes kept when cut
    } cases[] = {{"cut to half", ".ogg", false, 0}, {"cut to 100 bytes", ".vco", false, 100},
                 {"cut to nothing", ".ogg", false, 1}, {"replaced", ".ogg", true, 0}, {"replaced", ".vco", true, 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.suffix);
        std::string audio = m_Work.File("stream" + std::to_string(n) + c.suffix);
        fs::copy_file(m_Files.File(c.suffix), audio);
        KeyValues values = m_Files.Values(c.suffix);
        values["Database"] = audio;
        std::string voice = key(values, "stream" + std::to_string(n++) + ".xml");

        CVarnek first(m_lpLog.get());
        ASSERT_EQ(first.Init(voice.c_str()), 0);
        SentenceReading before = speak(first);
        ASSERT_FALSE(before.samples.empty());
        if (c.replace) {
            fs::copy_file(other, audio + ".new");
            fs::rename(audio + ".new", audio);
        } else {
            fs::resize_file(audio, c.keep == 0 ? fs::file_size(audio) / 2 : c.keep - 1);
        }

        CVarnek second(m_lpLog.get());
        EXPECT_EQ(second.Init(voice.c_str()), TTSSYN_E_VOICE);
        EXPECT_EQ(second.GetLastError(), TTSSYN_E_VOICE);
        std::string log = journal();
        EXPECT_NE(log.find("GetAudio: Audio " + audio), std::string::npos) << log;
        // Silence, shorter audio or an error: never a crash (the sanitizer
        // builds check the reads).
        speak(first);
        speak(first);
        EXPECT_EQ(g_QXList.GetCount(), 1);
    }
    EXPECT_EQ(g_QXList.GetCount(), 0);
}

} // namespace
