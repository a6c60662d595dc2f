// Speaking and writing end to end through a copy of the library: the
// sound card on real PortAudio over the test's own ALSA null device (not
// paced: nothing here depends on timing), files in the test's directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "engine/support/engine_fixture.h"
#include "engine/support/unit_voice.h"
#include "engine/support/user_messages.h"
#include "engine/api/zeltts_fixture.h"
#include "support/run_program.h"
#include "support/sample_bytes.h"
#include "support/speech_run.h"
#include "support/watchdog.h"
#include "support/working_directory.h"

namespace {

using zeltest::Expect;
using zeltest::ZelTtsFixture;

class ZelTtsSpeak : public ZelTtsFixture {
protected:
    void SetUp() override { UseNullSoundCard(); }

    // messages records what the callback receives.
    void Listen(const zeltest::ZelTtsApi& tts, zeltest::UserMessages& messages)
    {
        ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&zeltest::UserMessages::Callback),
                                         ZELTTS_CB_FUNCTION),
                  0);
        ASSERT_EQ(
            tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&messages)), 0);
    }

    // The START and END messages so far, taken.
    static std::vector<unsigned long> StartsAndEnds(zeltest::UserMessages& messages)
    {
        std::vector<unsigned long> ids = zeltest::UserMessages::Ids(messages.Take());
        ids.erase(std::remove_if(ids.begin(), ids.end(),
                                 [](unsigned long id) { return id != ZELTTSMSG_START && id != ZELTTSMSG_END; }),
                  ids.end());
        return ids;
    }

    // A file with at least a wave header.
    static void ExpectWaveFile(const std::string& file)
    {
        std::string bytes = zeltest::TempDir::Read(file);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    }

    std::vector<short> FileSamples(const std::string& name, size_t header) const
    {
        return zeltest::FileSamples(m_dir.File(name), header);
    }
};

TEST_F(ZelTtsSpeak, SpeakOnTheNullDevice)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "Hello. World", 0), 0);
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "again", 0), 0);
    EXPECT_EQ(tts.ZelTTS_Pause(m_handle), E_ZELTTS_FAILED);
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, nullptr, 0), E_ZELTTS_INVALIDARG);

    // Asynchronous, then a reset at whatever point it has reached.
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "one two three four five six seven", ZELTTS_ASYNC), 0);
    EXPECT_EQ(tts.ZelTTS_Reset(m_handle), 0);
    EXPECT_EQ(tts.ZelTTS_Pause(m_handle), E_ZELTTS_FAILED);
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "done", 0), 0);
}

TEST_F(ZelTtsSpeak, CloseWhileSpeaking)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "one two three four five six seven eight nine ten", ZELTTS_ASYNC), 0);
    EXPECT_EQ(tts.ZelTTS_Close(m_handle), 0);
    m_handle = nullptr;
    EXPECT_EQ(m_synth.live(), 0);
    EXPECT_EQ(m_nlp.live("handle"), 0);
}

TEST_F(ZelTtsSpeak, WriteSynchronouslyAndAsynchronously)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    const std::string wav = m_dir.File("a.wav"), au = m_dir.File("b.au"), raw = m_dir.File("c.raw");
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, "ab. cd", wav.c_str(), ZELTTS_FMT_WAV), 0);
    EXPECT_EQ(FileSamples("a.wav", 44), Expect({"ab", "cd"}).samples);

    // The second file waits behind the first; once it is done, so is the
    // first.
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, "ef", au.c_str(), ZELTTS_FMT_SND | ZELTTS_ASYNC), 0);
    int second = E_ZELTTS_BUSY;
    for (int i = 0; i < 100000 && second == E_ZELTTS_BUSY; ++i)
        second = tts.ZelTTS_Write(m_handle, "gh", raw.c_str(), ZELTTS_FMT_RAW);
    ASSERT_EQ(second, 0);
    std::string auBytes = zeltest::TempDir::Read(au);
    ASSERT_GE(auBytes.size(), 28u);
    EXPECT_EQ(auBytes.substr(0, 4), ".snd");
    EXPECT_EQ(auBytes.size(), 28 + Expect({"ef"}).samples.size() * 2);
    EXPECT_EQ(FileSamples("c.raw", 0), Expect({"gh"}).samples);

    EXPECT_EQ(tts.ZelTTS_Write(m_handle, "ab", m_dir.File("missing/x.wav").c_str(), ZELTTS_FMT_WAV),
              E_ZELTTS_INVALIDARG);
    EXPECT_EQ(tts.ZelTTS_Write(m_handle, "ab", "", ZELTTS_FMT_WAV), E_ZELTTS_INVALIDARG);
}

TEST_F(ZelTtsSpeak, CallbackReceivesTheMessagesTheMaskAsksFor)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    zeltest::UserMessages messages;
    Listen(tts, messages);
    const unsigned long START = ZELTTSMSG_START, END = ZELTTSMSG_END, WORD = ZELTTSMSG_WORD,
                        SENTENCE = ZELTTSMSG_SENTENCE, MARKER = ZELTTSMSG_MARKER, TEXTBEGIN = ZELTTSMSG_TEXTBEGIN,
                        TEXTEND = ZELTTSMSG_TEXTEND, PHONEME = ZELTTSMSG_PHONEME;
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, "ab. \\mrk=3\\cd", m_dir.File("m.wav").c_str(),
                               ZELTTS_FMT_WAV | ZELTTS_TXT_TAGS),
              0);
    ASSERT_TRUE(messages.WaitFor(END));
    EXPECT_EQ(zeltest::UserMessages::Ids(messages.Take()),
              (std::vector<unsigned long>{START, SENTENCE, TEXTBEGIN, WORD, SENTENCE, MARKER, WORD, TEXTEND, END}));

    // On the sound card, phonemes only.
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_PHONEME), 0);
    ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "ab", 0), 0);
    ASSERT_TRUE(messages.WaitFor(END));
    EXPECT_EQ(zeltest::UserMessages::Ids(messages.Take()),
              (std::vector<unsigned long>{START, PHONEME, PHONEME, PHONEME, PHONEME, END}));
}

// Two texts spoken asynchronously, the second queued at any point of the
// first (while it is made, while its end plays out, after the card ran
// dry and stopped, after its output ended): one START and one END per
// output, in that order.
TEST_F(ZelTtsSpeak, StartAndEndComeInPairsWhereverTheSecondTextComes)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    zeltest::UserMessages messages;
    Listen(tts, messages);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_TEXTEND), 0);
    const unsigned long START = ZELTTSMSG_START, END = ZELTTSMSG_END, TEXTEND = ZELTTSMSG_TEXTEND;
    std::mt19937 random(3);
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "ab", ZELTTS_ASYNC), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "cd", ZELTTS_ASYNC), 0);
        // Both texts have ended and so has the output after the second.
        ASSERT_TRUE(messages.WaitUntil([&](const std::vector<zeltest::UserMsg>& msgs) {
            size_t ends = 0;
            for (const zeltest::UserMsg& m : msgs)
                ends += m.id == TEXTEND;
            return ends == 2 && msgs.back().id == END;
        }));
        std::vector<unsigned long> ids = zeltest::UserMessages::Ids(messages.Take());
        // START TEXTEND (END START)? TEXTEND END.
        const std::vector<unsigned long> one = {START, TEXTEND, TEXTEND, END};
        const std::vector<unsigned long> two = {START, TEXTEND, END, START, TEXTEND, END};
        EXPECT_TRUE(ids == one || ids == two) << ::testing::PrintToString(ids);
    }
    // Whatever came late would show here.
    ASSERT_EQ(tts.ZelTTS_Speak(m_handle, "ef", 0), 0);
    EXPECT_EQ(zeltest::UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, TEXTEND, END}));
}

// A synchronous call returns once the callback has had every message of
// its text, END included.
TEST_F(ZelTtsSpeak, SynchronousCallsReturnAfterTheirLastMessages)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    zeltest::UserMessages messages;
    Listen(tts, messages);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME),
              0);
    const std::string wav = m_dir.File("s.wav");
    for (bool speak : {false, true}) {
        for (int run = 0; run < 100; ++run) {
            SCOPED_TRACE(std::string(speak ? "Speak " : "Write ") + std::to_string(run));
            ASSERT_EQ(speak ? tts.ZelTTS_Speak(m_handle, "ab. cd", 0)
                            : tts.ZelTTS_Write(m_handle, "ab. cd", wav.c_str(), ZELTTS_FMT_WAV),
                      0);
            std::vector<unsigned long> ids = zeltest::UserMessages::Ids(messages.Take());
            ASSERT_FALSE(ids.empty());
            EXPECT_EQ(ids.back(), static_cast<unsigned long>(ZELTTSMSG_END));
            EXPECT_EQ(std::count(ids.begin(), ids.end(), ZELTTSMSG_PHONEME), 8);
        }
    }
}

// A synchronous Speak waiting on one thread returns when another thread
// reopens or closes the handle, whatever point the text has reached; the
// waiting call never touches the engine that was taken from it.
TEST_F(ZelTtsSpeak, OpenOrCloseEndsTheWaitOfASynchronousSpeak)
{
    AddVoice("Anna");
    AddVoice("Bert");
    const zeltest::ZelTtsApi& tts = Start();
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "one two three. ";
    std::mt19937 random(7);
    zeltest::UserMessages messages;
    for (int run = 0; run < 60; ++run) {
        const bool close = run % 2;
        SCOPED_TRACE(std::string(close ? "Close " : "Open ") + std::to_string(run));
        zeltest::Watchdog watchdog(60, "a synchronous Speak ended by another thread");
        Listen(tts, messages);
        CEngineContainer* handle = m_handle;
        std::future<int> speaker =
            std::async(std::launch::async, [&tts, handle, &text] { return tts.ZelTTS_Speak(handle, text.c_str(), 0); });
        // The call is under way once its output has started.
        ASSERT_TRUE(messages.WaitFor(ZELTTSMSG_START));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        if (close) {
            ASSERT_EQ(tts.ZelTTS_Close(handle), 0);
            m_handle = nullptr;
        } else {
            ASSERT_EQ(tts.ZelTTS_Open(handle, run % 4 ? "Anna" : "Bert", 0), 0);
        }
        const int rc = speaker.get();
        EXPECT_TRUE(rc == 0 || rc == E_ZELTTS_INVALIDARG) << rc;
        messages.Take();
        if (close) {
            EXPECT_EQ(m_synth.live(), 0);
            m_handle = tts.ZelTTS_Create();
            ASSERT_NE(m_handle, nullptr);
            ASSERT_EQ(tts.ZelTTS_Open(m_handle, "Anna", 0), 0);
        }
        EXPECT_EQ(m_synth.live(), 1);
    }
}

// An instance still open at the last ZelTTS_Uninit keeps the voice
// catalogue it was opened with: it ends its text, switching voices as the
// text asks, speaks again and closes; the library starts afresh meanwhile.
TEST_F(ZelTtsSpeak, InstanceOpenAtTheLastUninitKeepsWorkingUntilClosed)
{
    AddVoice("Anna");
    AddVoice("Bert");
    const zeltest::ZelTtsApi& tts = Start();
    zeltest::UserMessages messages;
    Listen(tts, messages);
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "one \\vce=voice=Bert\\ two. \\vce=voice=Anna\\ three. ";
    ASSERT_EQ(tts.ZelTTS_Speak(m_handle, text.c_str(), ZELTTS_ASYNC | ZELTTS_TXT_TAGS), 0);
    ASSERT_TRUE(messages.WaitFor(ZELTTSMSG_START));
    ASSERT_EQ(tts.ZelTTS_Uninit(), 1);
    EXPECT_EQ(tts.ZelTTS_GetNumVoices(), E_ZELTTS_FAILED);
    // The handle's functions work on what it holds. The main voice is the
    // one whose sentence plays, Anna's or already Bert's.
    ZELTTSINFO info{};
    EXPECT_EQ(tts.ZelTTS_GetInstanceInfo(m_handle, &info), 0);
    EXPECT_TRUE(std::string(info.szName) == "Anna" || std::string(info.szName) == "Bert") << info.szName;
    ASSERT_TRUE(messages.WaitFor(ZELTTSMSG_END));
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, text.c_str(), ZELTTS_TXT_TAGS), 0);
    EXPECT_EQ(messages.Count(ZELTTSMSG_END), 2u);
    // Opened anew on a voice of the catalogue it holds.
    ASSERT_EQ(tts.ZelTTS_Open(m_handle, "Bert", 0), 0);
    EXPECT_EQ(tts.ZelTTS_GetInstanceInfo(m_handle, &info), 0);
    EXPECT_STREQ(info.szName, "Bert");
    Listen(tts, messages);
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "ab", 0), 0);
    EXPECT_EQ(messages.Count(ZELTTSMSG_END), 3u);

    ASSERT_EQ(tts.ZelTTS_Init(), 1);
    CEngineContainer* second = tts.ZelTTS_Create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tts.ZelTTS_Open(second, "Bert", 0), 0);
    EXPECT_EQ(tts.ZelTTS_Close(m_handle), 0);
    m_handle = second;
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, text.c_str(), ZELTTS_TXT_TAGS), 0);
    EXPECT_EQ(tts.ZelTTS_Close(m_handle), 0);
    m_handle = nullptr;
    EXPECT_EQ(m_synth.live(), 0);
    EXPECT_EQ(m_nlp.live("handle"), 0);
}

// A handle's functions read what the handle holds, never what another
// thread's ZelTTS_Uninit frees: a handle kept while the library stops and
// starts on another thread answers as before.
TEST_F(ZelTtsSpeak, KeptHandleWorksWhileTheLibraryStopsAndStarts)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    std::atomic<bool> stop{false};
    std::thread cycler([&] {
        while (!stop) {
            EXPECT_EQ(tts.ZelTTS_Uninit(), 1);
            EXPECT_EQ(tts.ZelTTS_Init(), 1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        ZELTTSINFO info{};
        ASSERT_EQ(tts.ZelTTS_GetInstanceInfo(m_handle, &info), 0) << i;
        ASSERT_STREQ(info.szName, "Anna");
    }
    stop = true;
    cycler.join();
}

// Close and Open stop the output and deliver its END before they return,
// also to a slow callback with messages still queued; a request they
// overtake before its output opened ends with START and END as well.
TEST_F(ZelTtsSpeak, CloseAndOpenDeliverEndBeforeTheyReturn)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "one two three. ";
    for (int run = 0; run < 12; ++run) {
        const bool close = run % 2;
        const bool write = run % 4 >= 2;
        const bool started = run < 8;
        SCOPED_TRACE(std::string(close ? "Close " : "Open ") + (write ? "Write " : "Speak ") + std::to_string(run));
        zeltest::Watchdog watchdog(60, "a stop while a slow callback takes its messages");
        zeltest::UserMessages messages;
        ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&zeltest::UserMessages::SlowCallback),
                                         ZELTTS_CB_FUNCTION),
                  0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&messages)),
                  0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME),
                  0);
        const std::string file = m_dir.File("stop" + std::to_string(run) + ".wav");
        const int rc = write ? tts.ZelTTS_Write(m_handle, text.c_str(), file.c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC)
                             : tts.ZelTTS_Speak(m_handle, text.c_str(), ZELTTS_ASYNC);
        ASSERT_EQ(rc, 0);
        if (started) {
            ASSERT_TRUE(messages.WaitFor(ZELTTSMSG_START));
        }
        if (close) {
            ASSERT_EQ(tts.ZelTTS_Close(m_handle), 0);
            m_handle = nullptr;
        } else {
            ASSERT_EQ(tts.ZelTTS_Open(m_handle, "Anna", 0), 0);
        }
        EXPECT_EQ(StartsAndEnds(messages), (std::vector<unsigned long>{ZELTTSMSG_START, ZELTTSMSG_END}));
        if (write)
            ExpectWaveFile(file);
        if (close) {
            m_handle = tts.ZelTTS_Create();
            ASSERT_NE(m_handle, nullptr);
            ASSERT_EQ(tts.ZelTTS_Open(m_handle, "Anna", 0), 0);
        }
    }
}

// A Reset right after an asynchronous Speak or Write, before the engine
// thread has begun it: the request still ends with START and END, and the
// file is a wave file.
TEST_F(ZelTtsSpeak, RequestResetAtOnceStillEnds)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    zeltest::UserMessages messages;
    Listen(tts, messages);
    for (int run = 0; run < 40; ++run) {
        const bool write = run % 2;
        SCOPED_TRACE(std::string(write ? "Write " : "Speak ") + std::to_string(run));
        const std::string file = m_dir.File("reset" + std::to_string(run) + ".wav");
        const int rc = write ? tts.ZelTTS_Write(m_handle, "ab cd ef", file.c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC)
                             : tts.ZelTTS_Speak(m_handle, "ab cd ef", ZELTTS_ASYNC);
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(tts.ZelTTS_Reset(m_handle), 0);
        ASSERT_TRUE(messages.WaitFor(ZELTTSMSG_END));
        EXPECT_EQ(StartsAndEnds(messages), (std::vector<unsigned long>{ZELTTSMSG_START, ZELTTSMSG_END}));
        if (write)
            ExpectWaveFile(file);
    }
}

// Texts with nothing to say, or only tags (some of them broken), go
// through synchronous Speak and Write with tags on and off: each call
// returns, and every output it opens ends with one START and one END.
TEST_F(ZelTtsSpeak, TextsWithNothingToSayReturnAndPairTheirMessages)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    zeltest::UserMessages messages;
    Listen(tts, messages);
    const std::string wav = m_dir.File("n.wav");
    const std::string texts[] = {"",
                                 " ",
                                 "\\",
                                 "\\\\\\",
                                 "\\spd=\\",
                                 "\\spd=99999999999999999999\\",
                                 "\\vce=voice=Nobody\\",
                                 "\\vce=\\",
                                 "\\mrk=\\",
                                 "\\unknown=1\\",
                                 "...;;;!!!",
                                 std::string(300, '\\'),
                                 "\xff\xfe\x01\x7f"};
    zeltest::Watchdog watchdog(120, "texts with nothing to say");
    for (const std::string& text : texts) {
        for (unsigned long flags : {0ul, static_cast<unsigned long>(ZELTTS_TXT_TAGS)}) {
            for (bool speak : {true, false}) {
                SCOPED_TRACE("text \"" + text.substr(0, 40) + "\", flags " + std::to_string(flags) +
                             (speak ? ", Speak" : ", Write"));
                const int rc = speak ? tts.ZelTTS_Speak(m_handle, text.c_str(), flags)
                                     : tts.ZelTTS_Write(m_handle, text.c_str(), wav.c_str(), ZELTTS_FMT_WAV | flags);
                EXPECT_EQ(rc, 0);
                std::vector<unsigned long> ids = zeltest::UserMessages::Ids(messages.Take());
                const long starts = std::count(ids.begin(), ids.end(), ZELTTSMSG_START);
                EXPECT_EQ(starts, std::count(ids.begin(), ids.end(), ZELTTSMSG_END));
                EXPECT_LE(starts, 1);
                if (starts == 1) {
                    EXPECT_EQ(ids.front(), static_cast<unsigned long>(ZELTTSMSG_START));
                    EXPECT_EQ(ids.back(), static_cast<unsigned long>(ZELTTSMSG_END));
                }
            }
        }
    }
}

// A volume set by a tag holds to the end of its text: the rest of that text
// is quieter, and the text after it starts at the instance's volume again,
// in the next file, in pull reading after a file, and in the same stream
// of pull reading.
TEST_F(ZelTtsSpeak, VolumeTagEndsWithItsText)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    const char kTagged[] = "\\vol=32767\\ab";
    const std::vector<short> plain = Expect({"ab"}).samples;
    const std::vector<short> next = Expect({"cd"}).samples;
    auto pull = [&](const std::vector<std::pair<const char*, unsigned long>>& texts) {
        for (const auto& t : texts)
            EXPECT_EQ(tts.ZelTTS_InsertText(m_handle, t.first, t.second), 0);
        std::vector<short> samples;
        short buffer[1000];
        for (int rc = 0; rc == 0;) {
            unsigned long got = 0;
            rc = tts.ZelTTS_ReadBuffer(m_handle, buffer, 1000, &got);
            EXPECT_TRUE(rc == 0 || rc == W_ZELTTS_NOMOREDATA) << rc;
            samples.insert(samples.end(), buffer, buffer + got);
        }
        return samples;
    };

    ASSERT_EQ(tts.ZelTTS_Write(m_handle, kTagged, m_dir.File("one.raw").c_str(), ZELTTS_FMT_RAW | ZELTTS_TXT_TAGS), 0);
    const std::vector<short> quiet = FileSamples("one.raw", 0);
    ASSERT_EQ(quiet.size(), plain.size());
    EXPECT_NE(quiet, plain);
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, "cd", m_dir.File("two.raw").c_str(), ZELTTS_FMT_RAW), 0);
    EXPECT_EQ(FileSamples("two.raw", 0), next);

    ASSERT_EQ(tts.ZelTTS_Write(m_handle, kTagged, m_dir.File("three.raw").c_str(), ZELTTS_FMT_RAW | ZELTTS_TXT_TAGS),
              0);
    EXPECT_EQ(pull({{"cd", 0}}), next);

    std::vector<short> both = pull({{kTagged, ZELTTS_TXT_TAGS}, {"cd", 0}});
    ASSERT_EQ(both.size(), quiet.size() + next.size());
    EXPECT_EQ(std::vector<short>(both.begin(), both.begin() + static_cast<long>(quiet.size())), quiet);
    EXPECT_EQ(std::vector<short>(both.begin() + static_cast<long>(quiet.size()), both.end()), next);
}

TEST_F(ZelTtsSpeak, UnitSelectionVoiceSpeaksAndWrites)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    AddVoice("Qx", "Unit", voice.KeyValues());
    const zeltest::ZelTtsApi& tts = Start("Qx");
    EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "mama sam. sam", 0), 0);
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, "mama sam", m_dir.File("u.wav").c_str(), ZELTTS_FMT_WAV), 0);
    std::vector<short> samples = FileSamples("u.wav", 44);
    EXPECT_GT(samples.size(), 16u * (50 + 7 * 80));
    size_t loud = 0;
    for (short s : samples)
        loud += s != 0;
    EXPECT_GT(loud, samples.size() / 4);
}

// ---- What the callback hears, pinned

// Every message of an output as a line of text: its id and what its record
// holds, the positions of texts, sentences and words included, so that the
// place of every message in the stream of samples is in the log.
class MessageLog {
public:
    static long Callback(void* instance, unsigned long id, void*, unsigned long lParam)
    {
        MessageLog* self = static_cast<MessageLog*>(instance);
        std::ostringstream line;
        line << std::hex << id << std::dec;
        switch (id) {
        case ZELTTSMSG_WORD:
        case ZELTTSMSG_SENTENCE:
        case ZELTTSMSG_TEXTBEGIN: {
            const ZELTTSMSGINFO* info = reinterpret_cast<const ZELTTSMSGINFO*>(lParam);
            line << " " << info->dwOffset << " " << info->dwLength << " " << info->dwPosition << " "
                 << info->dwDuration;
            break;
        }
        case ZELTTSMSG_MARKER:
        case ZELTTSMSG_END:
            line << " " << static_cast<long>(lParam);
            break;
        case ZELTTSMSG_PHONEME:
            Phoneme(line, *reinterpret_cast<const tagTTSPhoneme*>(lParam));
            break;
        case ZELTTSMSG_SENTENCEDATA: {
            const tagTTSSentence* s = reinterpret_cast<const tagTTSSentence*>(lParam);
            line << " " << s->dwDuration << " " << s->dwByteOffset << " " << s->dwByteLength;
            for (uint32_t i = 0; i < s->dwPhonemeCount; ++i)
                Phoneme(line, s->lpPhonemes[i]);
            break;
        }
        default:
            break;
        }
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_lines += line.str() + "\n";
        return 0;
    }

    std::string Take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::string lines;
        lines.swap(m_lines);
        return lines;
    }

private:
    static void Phoneme(std::ostringstream& line, const tagTTSPhoneme& p)
    {
        line << " " << (p.lpName ? p.lpName : "") << " " << p.dwDuration << " " << p.dwOffset << " " << p.wWordPos
             << " " << p.wWordLen << " " << p.dwFlags << " " << p.nRate;
        for (uint32_t i = 0; p.lpTags && i < p.dwTagCount; ++i)
            line << " " << (p.lpTags[i] ? p.lpTags[i] : "");
    }

    std::mutex m_lock;
    std::string m_lines;
};

// FNV-1a, 64 bits, in hexadecimal: any changed byte changes it.
std::string Digest(const std::string& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// The demo voice (the unit-selection plug-in, one phoneme a letter) writes
// texts into files of every codec and speaks them on the sound card, with
// every message asked for: each output's messages and each file must equal
// the recorded ones (tests/engine/api/data/speech_messages.digests), so that a
// change in how the engine runs its steps moves no message and changes no
// byte. Record them again with ZEL_RECORD=1 after a change meant to.
TEST_F(ZelTtsSpeak, MessagesAndFilesOfTheDemoVoiceAreUnchanged)
{
    zeltest::WorkingDirectory cwd(m_dir);
    ASSERT_TRUE(zeltest::RunProgram({ZEL_MAKE_TEST_VOICE, "-o", m_dir.Path(), "-n", "demo", "-p",
                                     "_,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,0,1,2,3,4,5,6,7,8,9",
                                     "-r", "16000"}));
    AddVoice("Demo", "Unit",
             {{"Base", m_dir.File("demo.nuul")},
              {"Coeff", m_dir.File("demo.coef")},
              {"Database", m_dir.File("demo.wav")},
              {"Freq", "16000"}});
    const zeltest::ZelTtsApi& tts = Start("Demo");
    MessageLog log;
    ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&MessageLog::Callback), ZELTTS_CB_FUNCTION), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&log)), 0);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK,
                                     ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_SENTENCEDATA | ZELTTS_MSGMASK_PHONEME),
              0);
    const std::string stops = "The boats come home as the light fails. Each engine has its own note. "
                              "The whole town knows 42 of them, and 7 more by 1999.";
    std::string nostops = stops;
    std::replace(nostops.begin(), nostops.end(), '.', ' ');
    const struct {
        const char* name;
        std::string text;
        unsigned long flags;
        unsigned long speed;
    } texts[] = {
        {"stops", stops, 0, 100},
        {"nostops", nostops, 0, 100},
        {"fast", stops, 0, 170},
        {"tags",
         "Plain words \\spd=250\\ then fast \\mrk=3\\ marked. \\rspd=50\\ Slower \\rst\\ and back "
         "\\out=0\\ off \\out=1\\ on. \\mrk=9\\ Done.",
         ZELTTS_TXT_TAGS, 100},
        {"harbour", zeltest::TempDir::Read(ZEL_TEST_SOURCE_DIR "/bench/texts/harbour.txt"), 0, 100},
    };
    const struct {
        const char* name;
        unsigned long value;
    } codecs[] = {{"pcm8", ZELTTS_CODEC_PCM8},
                  {"pcm16", ZELTTS_CODEC_PCM16},
                  {"alaw", ZELTTS_CODEC_ALAW},
                  {"mulaw", ZELTTS_CODEC_MULAW},
                  {"adpcm", ZELTTS_CODEC_ADPCM}};
    zeltest::RecordedRuns recorded(ZEL_TEST_SOURCE_DIR "/tests/engine/api/data/speech_messages.digests");
    ASSERT_TRUE(recorded.Loaded());
    auto check = [&](const std::string& key, const std::string& form) {
        EXPECT_EQ(recorded.Expected(key, form), form) << key << " (size, digest)";
    };
    const std::string wav = m_dir.File("out.wav");
    for (const auto& t : texts) {
        ASSERT_GT(t.text.size(), 10u) << t.name;
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_SPEED, t.speed), 0);
        for (const auto& codec : codecs) {
            const std::string key = std::string(t.name) + " " + codec.name;
            SCOPED_TRACE(key);
            ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, codec.value), 0);
            ASSERT_EQ(tts.ZelTTS_Write(m_handle, t.text.c_str(), wav.c_str(), ZELTTS_FMT_WAV | t.flags), 0);
            const std::string messages = log.Take();
            const std::string file = zeltest::TempDir::Read(wav);
            check(key + " messages", std::to_string(messages.size()) + " " + Digest(messages));
            check(key + " wav", std::to_string(file.size()) + " " + Digest(file));
        }
        ASSERT_EQ(tts.ZelTTS_Speak(m_handle, t.text.c_str(), t.flags), 0);
        const std::string messages = log.Take();
        check(std::string(t.name) + " card messages", std::to_string(messages.size()) + " " + Digest(messages));
    }
}

} // namespace
