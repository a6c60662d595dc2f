// Writing texts to audio files on the engine thread, with the user
// messages the event thread hands to the application's callback.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <csignal>
#include <future>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codec/codec.h"
#include "engine/support/engine_fixture.h"
#include "engine/support/engine_probe.h"
#include "engine/support/unit_voice.h"
#include "engine/support/user_messages.h"
#include "support/fifo_reader.h"
#include "support/non_regular_files.h"
#include "support/sample_bytes.h"
#include "support/wait_until.h"
#include "support/watchdog.h"
#include "instance/engine_threads.h"
#include "output/buffered_file.h"

namespace {

using zeltest::EngineFixture;
using zeltest::FifoReader;
using zeltest::Expect;
using zeltest::UserMessages;
using zeltest::UserMsg;

class EngineWrite : public EngineFixture {
protected:
    static void Listen(CEngine& engine, UserMessages& messages, uint32_t mask, uint32_t type = ZELTTS_CB_FUNCTION)
    {
        CEngineProbe::m_lpCallback(engine) = reinterpret_cast<void*>(&UserMessages::Callback);
        CEngineProbe::m_dwCallbackType(engine) = type;
        CEngineProbe::m_dwCbInstance(engine) = reinterpret_cast<unsigned long>(&messages);
        CEngineProbe::m_dwMsgMask(engine) = mask;
    }

    // The bytes and the 16-bit samples of a file of the test's directory.
    std::string FileBytes(const std::string& name) const { return zeltest::TempDir::Read(m_dir.File(name)); }
    std::vector<short> FileSamples(const std::string& name, size_t header) const
    {
        return zeltest::FileSamples(m_dir.File(name), header);
    }
};

const unsigned long START = ZELTTSMSG_START, END = ZELTTSMSG_END, WORD = ZELTTSMSG_WORD,
                    SENTENCE = ZELTTSMSG_SENTENCE, PHONEME = ZELTTSMSG_PHONEME, MARKER = ZELTTSMSG_MARKER,
                    TEXTBEGIN = ZELTTSMSG_TEXTBEGIN, TEXTEND = ZELTTSMSG_TEXTEND, DATA = ZELTTSMSG_SENTENCEDATA;

TEST_F(EngineWrite, SynchronousWaveFileWithTheDefaultMessages)
{
    auto engine = Open();
    UserMessages messages;
    Listen(*engine, messages, ZELTTS_MSGMASK_DEFAULT);
    const std::string file = m_dir.File("out.wav");
    ASSERT_EQ(engine->Write("ab. cd", file.c_str(), ZELTTS_FMT_WAV), 0);
    EXPECT_EQ(FileSamples("out.wav", 44), Expect({"ab", "cd"}).samples);
    const std::string bytes = FileBytes("out.wav");
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");

    ASSERT_TRUE(messages.WaitFor(END));
    std::vector<UserMsg> msgs = messages.Take();
    EXPECT_EQ(UserMessages::Ids(msgs),
              (std::vector<unsigned long>{START, SENTENCE, TEXTBEGIN, WORD, SENTENCE, WORD, TEXTEND, END}));
    const uint32_t first = (50 + 160 + 40) * 16 * 2;
    const struct {
        size_t index;
        ZELTTSMSGINFO info;
    } infos[] = {
        {1, {0, 3, 0, 250}},
        {2, {0, 0, 0, 0}},
        {3, {0, 2, 50 * 32, 160}},
        {4, {4, 2, first, 250}},
        {5, {4, 2, first + 50 * 32, 160}},
    };
    for (const auto& i : infos) {
        SCOPED_TRACE(i.index);
        const ZELTTSMSGINFO& got = msgs[i.index].info;
        EXPECT_EQ(got.dwOffset, i.info.dwOffset);
        EXPECT_EQ(got.dwLength, i.info.dwLength);
        EXPECT_EQ(got.dwPosition, i.info.dwPosition);
        EXPECT_EQ(got.dwDuration, i.info.dwDuration);
    }
    for (const UserMsg& m : msgs) {
        EXPECT_TRUE(m.sameInstance);
        EXPECT_NE(m.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
}

TEST_F(EngineWrite, MasksChooseTheMessages)
{
    const struct {
        uint32_t mask;
        uint32_t type;
        std::vector<unsigned long> ids;
    } cases[] = {
        {ZELTTS_MSGMASK_PHONEME, 2, {START, PHONEME, PHONEME, PHONEME, PHONEME, END}},
        {ZELTTS_MSGMASK_SENTENCEDATA | ZELTTS_MSGMASK_SENTENCE, 2, {START, DATA, SENTENCE, END}},
        {ZELTTS_MSGMASK_TEXTEND | ZELTTS_MSGMASK_TEXTBEGIN, 2, {START, TEXTBEGIN, TEXTEND, END}},
        {0, 2, {START, END}},
        {ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        auto engine = Open();
        UserMessages messages;
        Listen(*engine, messages, c.mask, c.type);
        ASSERT_EQ(engine->Write("ab", m_dir.File("out.raw").c_str(), ZELTTS_FMT_RAW), 0);
        // The end is the last message; a callback of type 1 gets nothing,
        // so the instance's end stands in for it.
        if (c.type == ZELTTS_CB_FUNCTION) {
            ASSERT_TRUE(messages.WaitFor(END));
        }
        engine.reset();
        std::vector<UserMsg> msgs = messages.Take();
        EXPECT_EQ(UserMessages::Ids(msgs), c.ids);
        for (const UserMsg& m : msgs) {
            EXPECT_FALSE(m.linked);
            if (m.id == DATA) {
                EXPECT_EQ(m.names, "_ab_");
            }
        }
    }
}

TEST_F(EngineWrite, MarkersInOrderOncePerTag)
{
    auto engine = Open();
    UserMessages messages;
    Listen(*engine, messages, ZELTTS_MSGMASK_MARKER);
    ASSERT_EQ(engine->Write("\\mrk=5\\\\MRK=6\\\\mark=7\\ab \\mrk=\\c", m_dir.File("m.raw").c_str(),
                            ZELTTS_FMT_RAW | ZELTTS_TXT_TAGS),
              0);
    ASSERT_TRUE(messages.WaitFor(END));
    std::vector<UserMsg> msgs = messages.Take();
    ASSERT_EQ(UserMessages::Ids(msgs), (std::vector<unsigned long>{START, MARKER, MARKER, MARKER, END}));
    EXPECT_EQ(msgs[1].number, 5u);
    EXPECT_EQ(msgs[2].number, 6u);
    EXPECT_EQ(msgs[3].number, 0u);
}

TEST_F(EngineWrite, FileFormatsAndCodecs)
{
    const std::vector<short> samples = Expect({"abc"}).samples;
    const struct {
        const char* name;
        unsigned long format;
        CodecType codec;
        size_t header;
        const char* magic;
        uint16_t tag;
    } cases[] = {
        {"a.wav", ZELTTS_FMT_WAV, CodecType::CoderALaw, 58, "RIFF", 6},
        {"a.au", ZELTTS_FMT_SND, CodecType::CoderMULaw, 28, ".snd", 7},
        {"a.raw", ZELTTS_FMT_RAW, CodecType::CoderAdpcm, 0, nullptr, 0x10},
        {"b.wav", ZELTTS_FMT_WAV, CodecType::Coder8Lin, 44, "RIFF", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = Open();
        delete CEngineProbe::m_lpCodec(*engine);
        CEngineProbe::m_lpCodec(*engine) = CreateCodec(c.codec);
        CEngineProbe::m_dwCodecType(*engine) = c.codec;
        ASSERT_EQ(engine->Write("abc", m_dir.File(c.name).c_str(), c.format), 0);
        std::unique_ptr<Codec> reference(CreateCodec(c.codec));
        std::vector<short> copy = samples;
        ASSERT_EQ(reference->Process(copy.data(), static_cast<unsigned>(copy.size())), 0);
        std::vector<unsigned char> expected(reference->GetOutputBuffer(),
                                            reference->GetOutputBuffer() + reference->GetOutputBytes());
        const std::string bytes = FileBytes(c.name);
        ASSERT_EQ(bytes.size(), c.header + expected.size());
        if (c.magic) {
            EXPECT_EQ(bytes.substr(0, 4), c.magic);
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                               reinterpret_cast<const unsigned char*>(bytes.data()) + c.header));
        EXPECT_EQ(CEngineProbe::m_wfx(*engine).wFormatTag, c.tag);
    }
}

TEST_F(EngineWrite, AsynchronousWritesQueueBehindEachOther)
{
    auto engine = Open();
    UserMessages messages;
    Listen(*engine, messages, ZELTTS_MSGMASK_TEXTEND);
    ASSERT_EQ(engine->Write("ab", m_dir.File("one.raw").c_str(), ZELTTS_FMT_RAW | ZELTTS_ASYNC), 0);
    ASSERT_TRUE(messages.WaitFor(END));
    ASSERT_EQ(engine->Write("cd", m_dir.File("two.raw").c_str(), ZELTTS_FMT_RAW | ZELTTS_ASYNC), 0);
    ASSERT_TRUE(messages.WaitFor(END, 2));
    EXPECT_EQ(FileSamples("one.raw", 0), Expect({"ab"}).samples);
    EXPECT_EQ(FileSamples("two.raw", 0), Expect({"cd"}).samples);
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, TEXTEND, END, START, TEXTEND, END}));
}

// A synchronous Write returns once the callback has had every message of
// its text, END included, however far the event thread lags behind.
TEST_F(EngineWrite, SynchronousWriteReturnsAfterItsLastMessages)
{
    auto engine = Open();
    UserMessages messages;
    Listen(*engine, messages, ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME);
    CEngineProbe::m_lpCallback(*engine) = reinterpret_cast<void*>(&UserMessages::SlowCallback);
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(engine->Write("ab. cd", m_dir.File("s.wav").c_str(), ZELTTS_FMT_WAV), 0);
        const std::vector<unsigned long> atReturn = messages.Peek();
        ASSERT_TRUE(messages.WaitFor(END));
        const std::vector<unsigned long> all = UserMessages::Ids(messages.Take());
        EXPECT_EQ(atReturn, all);
        EXPECT_EQ(std::count(all.begin(), all.end(), PHONEME), 8);
    }
}

// A write interrupted by a reset, or by the instance's end, at any point,
// also before its output opened: the request ends with one START and one
// END, delivered before the reset or the end returns, and the file is a
// whole wave file of what was written (its header at least).
TEST_F(EngineWrite, InterruptedWriteEndsOnceAndLeavesAValidFile)
{
    // One byte a sample: odd data sizes come too.
    const char kLong[] = "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz";
    std::mt19937 random(7);
    for (bool close : {false, true}) {
        std::unique_ptr<CEngine> engine;
        UserMessages messages;
        for (int run = 0; run < (close ? 30 : 150); ++run) {
            SCOPED_TRACE(std::string(close ? "close" : "reset") + " run " + std::to_string(run));
            if (!engine) {
                engine = Open();
                Listen(*engine, messages, ZELTTS_MSGMASK_DEFAULT);
                ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ALAW), 0);
            }
            const std::string file = m_dir.File("i" + std::to_string(run) + ".wav");
            ASSERT_EQ(engine->Write(kLong, file.c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC), 0);
            // Often at once, before the engine thread has begun the text.
            if (run % 3)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            if (close) {
                engine.reset();
            } else {
                EXPECT_EQ(engine->Reset(), 0);
                // Every message before a synchronous request's last one has
                // come when it returns.
                ASSERT_EQ(engine->Write("ab", m_dir.File("after.wav").c_str(), ZELTTS_FMT_WAV), 0);
            }
            std::vector<unsigned long> ids = UserMessages::Ids(messages.Take());
            ids.erase(std::remove_if(ids.begin(), ids.end(), [](unsigned long id) { return id != START && id != END; }),
                      ids.end());
            const std::vector<unsigned long> pairs =
                close ? std::vector<unsigned long>{START, END} : std::vector<unsigned long>{START, END, START, END};
            EXPECT_EQ(ids, pairs);

            const std::string bytes = FileBytes("i" + std::to_string(run) + ".wav");
            ASSERT_GE(bytes.size(), 58u);
            const uint32_t data = zeltest::Le32(bytes, 54);
            EXPECT_EQ(bytes.substr(0, 4), "RIFF");
            EXPECT_EQ(zeltest::Le32(bytes, 4), bytes.size() - 8);
            EXPECT_EQ(bytes.size(), 58 + data + data % 2);
            EXPECT_EQ(zeltest::Le32(bytes, 46), data);
        }
    }
}

// A block of synthesis gives way to other work at its next step, however
// long the block may run (here without end): a reset, the instance's end, a
// second request and pull reading on another thread are each handled while
// the text is still being made.
//
// A reset and the end: the engine is held at a step by the codec, which
// every step with samples takes, once it is seen early in the text (else
// the text is written anew on a new instance). They stop the text, so the
// file then holds what was written when the engine was held and at most
// the steps under way as the work came (each at most one phoneme's
// samples).
//
// A request and a pull, which the engine refuses and then goes on (both
// wait for the engine's turn): the file is a FIFO that the test reads, so
// the engine waits in a step's write once the pipe is full, early in the
// text. The test lets that
// write through (and at most one more buffer of the file): an engine that
// did not give way would fill the pipe again within the same block and
// never answer.
TEST_F(EngineWrite, SynthesisGivesWayToOtherWorkAtItsNextStep)
{
    enum Action { RESET, CLOSE, REQUEST, PULL };
    const char* const names[] = {"reset", "close", "request", "pull"};
    std::string text;
    for (int word = 0; word < 200; ++word)
        text += std::string(20, 'x') + (word % 10 == 9 ? ". " : " ");
    const uint32_t total = static_cast<uint32_t>(Expect({text}).samples.size() * 2);
    // The longest phoneme of the text: 80 ms at 16 kHz, 16-bit.
    const uint32_t step = ZELFAKE_NLP_LETTER_MS * 16 * 2;
    const std::string file = m_dir.File("long.raw");
    for (Action action : {RESET, CLOSE}) {
        SCOPED_TRACE(names[action]);
        std::unique_ptr<CEngine> engine;
        std::future<int> other;
        uint32_t heldAt = 0;
        for (int attempt = 0; attempt < 100 && !other.valid(); ++attempt) {
            engine = Open();
            CEngineProbe::m_synthesisBlock(*engine) = std::chrono::hours(1);
            ASSERT_EQ(engine->Write(text.c_str(), file.c_str(), ZELTTS_FMT_RAW | ZELTTS_ASYNC), 0);
            CEngine* e = engine.get();
            COutAbstract* dest = CEngineProbe::m_lpDest(*e);
            ASSERT_TRUE(zeltest::WaitUntil([&] { return dest->GetWritten() > 0 || e->GetState() != ENGINE_SPEAKING; }));
            // Until it is released the engine can neither make samples nor
            // end its output, nor the instance its end.
            CZelLockGuard hold(CEngineProbe::m_codecLock(*e));
            heldAt = dest->GetWritten();
            if (e->GetState() != ENGINE_SPEAKING || heldAt > total / 2)
                continue;  // too late: most of the text is made
            if (action == RESET)
                other = std::async(std::launch::async, [e] { return e->Reset(); });
            else
                other = std::async(std::launch::async, [&engine] {
                    engine.reset();
                    return 0;
                });
            // Until the reset has reached the engine: queued, or already
            // taken by an engine thread that was between two steps when the
            // codec was held (it then waits for the codec as it drops the
            // text).
            CInstanceThread* thread = CEngineProbe::m_lpThreadEngine(*e);
            ASSERT_TRUE(zeltest::WaitUntil([&] {
                return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
                       thread->GetMsgCount() > 0 || CEngineProbe::m_bResetting(*e);
            }));
        }
        ASSERT_TRUE(other.valid()) << "the text was always made before it could be held";
        ASSERT_EQ(other.wait_for(zeltest::kWaitLimit), std::future_status::ready) << "not answered";
        EXPECT_EQ(other.get(), E_ZELTTS_NOERROR);
        engine.reset();
        const size_t stored = zeltest::TempDir::Read(file).size();
        EXPECT_GE(stored, heldAt);
        EXPECT_LE(stored, heldAt + 4 * step) << "the text went on past the work that came";
        unlink(file.c_str());
    }
    for (Action action : {REQUEST, PULL}) {
        SCOPED_TRACE(names[action]);
        FifoReader fifo(m_dir.File("long.fifo"));
        auto engine = Open();
        CEngineProbe::m_synthesisBlock(*engine) = std::chrono::hours(1);
        ASSERT_EQ(engine->Write(text.c_str(), fifo.Path().c_str(), ZELTTS_FMT_RAW | ZELTTS_ASYNC), 0);
        ASSERT_TRUE(fifo.WaitFull());
        CEngine* e = engine.get();
        std::future<int> other = std::async(std::launch::async, [e, action, this] {
            return action == REQUEST ? e->Write("ef", m_dir.File("second.raw").c_str(), ZELTTS_FMT_RAW)
                                     : e->Insert("ef", 0);
        });
        // Both wait for the engine's turn.
        ASSERT_TRUE(zeltest::WaitUntil([&] {
            return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
                   CEngineProbe::m_nTurnWanted(*e) > 0;
        }));
        fifo.Read(2 * CBufferedFile::BUFFER_SIZE);
        const bool answered = other.wait_for(zeltest::kWaitLimit) == std::future_status::ready;
        std::thread rest([&fifo] { fifo.ReadToEnd(); });
        EXPECT_TRUE(answered) << "not answered within the block";
        if (answered) {
            EXPECT_EQ(other.get(), E_ZELTTS_BUSY);
        }
        engine.reset();
        rest.join();
        unlink(fifo.Path().c_str());
    }
}

// A file whose data the file system stops taking (here the process's limit
// on file sizes) ends its request: a synchronous Write answers
// E_ZELTTS_FILEERROR, an asynchronous one gets START and END, whose code
// says the same; the instance writes the next file.
TEST_F(EngineWrite, WriteThatCannotStoreItsDataEndsWithTheFileError)
{
    auto engine = Open();
    UserMessages messages;
    Listen(*engine, messages, 0);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    for (unsigned long flags : {0ul, static_cast<unsigned long>(ZELTTS_ASYNC)}) {
        SCOPED_TRACE(flags);
        const std::string file = m_dir.File("full" + std::to_string(flags) + ".wav");
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int rc = engine->Write("abcdefgh", file.c_str(), ZELTTS_FMT_WAV | flags);
        if (!flags) {
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        }
        EXPECT_EQ(rc, flags ? E_ZELTTS_NOERROR : E_ZELTTS_FILEERROR);
        ASSERT_TRUE(messages.WaitFor(END));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::vector<UserMsg> msgs = messages.Take();
        EXPECT_EQ(UserMessages::Ids(msgs), (std::vector<unsigned long>{START, END}));
        EXPECT_EQ(static_cast<long>(msgs.back().number), E_ZELTTS_FILEERROR);
    }
    signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(engine->Write("ab", m_dir.File("next.raw").c_str(), ZELTTS_FMT_RAW), 0);
    EXPECT_EQ(FileSamples("next.raw", 0), Expect({"ab"}).samples);
    std::vector<UserMsg> msgs = messages.Take();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().number, 0u);
}

// Pause concerns the sound card: while a file is written it answers
// E_ZELTTS_FAILED, says why in the log, and the file is written whole. The
// file is a FIFO whose reader waits to read: the write cannot end before
// the test reads it.
TEST_F(EngineWrite, PauseWhileWritingAFileFails)
{
    auto engine = Open();
    UserMessages messages;
    Listen(*engine, messages, 0);
    const std::string text = "ab. cd. " + std::string(400, 'x');
    FifoReader fifo(m_dir.File("p.raw"));
    ASSERT_EQ(engine->Write(text.c_str(), fifo.Path().c_str(), ZELTTS_FMT_RAW | ZELTTS_ASYNC), 0);
    EXPECT_EQ(engine->Pause(), E_ZELTTS_FAILED);
    EXPECT_TRUE(Logged("Error", "Pause: a file being written is not paused")) << Journal();
    EXPECT_EQ(engine->Resume(), E_ZELTTS_FAILED);
    EXPECT_EQ(messages.Count(END), 0u);
    const std::string bytes = fifo.ReadToEnd();
    ASSERT_TRUE(messages.WaitFor(END));
    EXPECT_EQ(zeltest::Le16Samples(bytes), Expect({"ab", "cd", std::string(400, 'x')}).samples);
}

// A FIFO that no process reads refuses the file at once (opening it would
// wait for a reader); one whose reader stops reading holds the write only
// until a reset or the instance's end, which return while the reader still
// does not read: the request ends with E_ZELTTS_FILEERROR.
TEST_F(EngineWrite, FifoWithoutReaderOrWithAStalledOneHoldsNothing)
{
    const std::string path = m_dir.File("fifo.raw");
    {
        auto engine = Open();
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        for (unsigned long flags : {0ul, static_cast<unsigned long>(ZELTTS_ASYNC)}) {
            std::future<int> write = std::async(std::launch::async, [&] {
                return engine->Write("ab", path.c_str(), ZELTTS_FMT_RAW | flags);
            });
            const bool answered = write.wait_for(zeltest::kWaitLimit) == std::future_status::ready;
            if (!answered)
                FifoReader::Unblock(path);
            ASSERT_TRUE(answered) << "the open waited for a reader";
            EXPECT_EQ(write.get(), E_ZELTTS_FILEERROR);
        }
        unlink(path.c_str());
    }
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "abcdefghijklmnopqrstuvwxyz ";
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "reset");
        auto engine = Open();
        UserMessages messages;
        Listen(*engine, messages, 0);
        FifoReader fifo(path);
        ASSERT_EQ(engine->Write(text.c_str(), path.c_str(), ZELTTS_FMT_RAW | ZELTTS_ASYNC), 0);
        ASSERT_TRUE(fifo.WaitFull());
        std::future<void> stop = std::async(std::launch::async, [&] {
            if (close)
                engine.reset();
            else
                engine->Reset();
        });
        const bool returned = stop.wait_for(zeltest::kWaitLimit) == std::future_status::ready;
        const bool stalled = fifo.IsFull();
        fifo.ReadToEnd();
        ASSERT_TRUE(returned) << "the stop waited for the reader";
        EXPECT_TRUE(stalled);
        ASSERT_TRUE(messages.WaitFor(END));
        std::vector<UserMsg> msgs = messages.Take();
        EXPECT_EQ(UserMessages::Ids(msgs), (std::vector<unsigned long>{START, END}));
        EXPECT_EQ(static_cast<long>(msgs.back().number), E_ZELTTS_FILEERROR);
        if (!close) {
            EXPECT_EQ(engine->Write("ab", m_dir.File("next.raw").c_str(), ZELTTS_FMT_RAW), 0);
        }
        unlink(path.c_str());
    }
}

// A file that cannot take its header does not open: the call answers
// E_ZELTTS_FILEERROR at once, synchronous or not, the application hears
// nothing of it, and the next file is written.
TEST_F(EngineWrite, FileThatCannotTakeItsHeaderIsRefused)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    auto engine = Open();
    UserMessages messages;
    Listen(*engine, messages, ZELTTS_MSGMASK_TEXTEND);
    for (unsigned long flags : {0ul, static_cast<unsigned long>(ZELTTS_ASYNC)}) {
        const int rc = engine->Write("ab", "/dev/full", ZELTTS_FMT_WAV | flags);
        if (rc == E_ZELTTS_INVALIDARG)
            GTEST_SKIP() << "/dev is read-only here";
        EXPECT_EQ(rc, E_ZELTTS_FILEERROR);
        EXPECT_TRUE(Logged("Error", "Opening Dest -15")) << Journal();
    }
    ASSERT_EQ(engine->Write("ab", m_dir.File("next.raw").c_str(), ZELTTS_FMT_RAW), 0);
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, TEXTEND, END}));
    EXPECT_EQ(FileSamples("next.raw", 0), Expect({"ab"}).samples);
}

// Bare samples to a device that takes none: the file opens (it has no
// header), the first bytes fail, and the request ends with START before
// any other message and an END carrying E_ZELTTS_FILEERROR, which the
// synchronous call answers.
TEST_F(EngineWrite, BareSamplesToAFullDeviceEndWithTheFileError)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    auto engine = Open();
    UserMessages messages;
    Listen(*engine, messages, ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME);
    const int rc = engine->Write("ab cd", "/dev/full", ZELTTS_FMT_RAW);
    if (rc == E_ZELTTS_INVALIDARG)
        GTEST_SKIP() << "/dev is read-only here";
    EXPECT_EQ(rc, E_ZELTTS_FILEERROR);
    std::vector<UserMsg> msgs = messages.Take();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs.front().id, START);
    EXPECT_EQ(msgs.back().id, END);
    EXPECT_EQ(static_cast<long>(msgs.back().number), E_ZELTTS_FILEERROR);
}

// A text file that is a FIFO, a device or a directory is refused at once
// by Speak and Write, and the log names it.
TEST_F(EngineWrite, TextFileThatIsNoRegularFileIsRefusedAtOnce)
{
    auto engine = Open();
    zeltest::NonRegularFiles special;
    zeltest::Watchdog watchdog(60, "taking text files that are no regular files");
    for (zeltest::NonRegularFiles::Kind kind : zeltest::NonRegularFiles::Kinds()) {
        SCOPED_TRACE(zeltest::NonRegularFiles::Name(kind));
        std::string path = special.Make(m_dir.File("text.txt"), kind);
        const std::string logged = "CreateText: text file " + path +
                                   " not read (missing, empty, unreadable or not a regular file) ";
        for (unsigned long type : {ZELTTS_TXT_ANSI, ZELTTS_TXT_UNICODE}) {
            EXPECT_EQ(engine->Write(path.c_str(), m_dir.File("t.wav").c_str(), ZELTTS_FMT_WAV | ZELTTS_TXT_FILE | type),
                      E_ZELTTS_INVALIDARG);
            EXPECT_TRUE(Logged("Error", logged + std::to_string(ZELTTS_FMT_WAV | ZELTTS_TXT_FILE | type))) << Journal();
            EXPECT_EQ(engine->Speak(path.c_str(), ZELTTS_TXT_FILE | type), E_ZELTTS_INVALIDARG);
            EXPECT_TRUE(Logged("Error", logged + std::to_string(ZELTTS_TXT_FILE | type))) << Journal();
        }
        EXPECT_NE(access(m_dir.File("t.wav").c_str(), F_OK), 0);
    }
}

TEST_F(EngineWrite, RefusedRequests)
{
    auto engine = Open();
    m_dir.Write("plain", "x");
    const std::string missing = m_dir.File("missing.txt");
    EXPECT_EQ(engine->Speak(nullptr, 0), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Speak:No Text"));
    EXPECT_EQ(engine->Pause(), E_ZELTTS_FAILED);
    EXPECT_EQ(engine->Resume(), E_ZELTTS_FAILED);
    EXPECT_EQ(CEngineProbe::m_lpDest(*engine), nullptr);

    const struct {
        const char* text;
        std::string file;
        int rc;
        const char* log;
    } cases[] = {
        {nullptr, m_dir.File("a.wav"), E_ZELTTS_INVALIDARG, "Write:No Text"},
        {"ab", m_dir.File("missing/a.wav"), E_ZELTTS_INVALIDARG, "Write:Dir Attributes 0"},
        {"ab", m_dir.File("plain/a.wav"), E_ZELTTS_INVALIDARG, nullptr},
        {missing.c_str(), m_dir.File("t.wav"), E_ZELTTS_INVALIDARG, "Write:Create Text container"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(engine->Write(c.text, c.file.c_str(), ZELTTS_FMT_WAV | ZELTTS_TXT_FILE), c.rc);
        if (c.log) {
            EXPECT_TRUE(Logged("Error", c.log)) << Journal();
        }
    }
    // A text that was refused made no file.
    EXPECT_NE(access(m_dir.File("t.wav").c_str(), F_OK), 0);
    // Nothing to say is said at once.
    ASSERT_EQ(engine->Write("", m_dir.File("e.wav").c_str(), ZELTTS_FMT_WAV), 0);
    EXPECT_EQ(FileBytes("e.wav").size(), 44u);

    // A bare file name goes into the working directory.
    zeltest::WorkingDirectory cwd(m_dir);
    ASSERT_EQ(engine->Write("ab", "bare.raw", ZELTTS_FMT_RAW), 0);
    EXPECT_EQ(FileSamples("bare.raw", 0), Expect({"ab"}).samples);
}

TEST_F(EngineWrite, VoiceSwitchMidText)
{
    AddVoice("Anna");
    AddVoice("Bert", "Fake", {{"Freq", "8000"}});
    auto engine = Open("Anna");
    UserMessages messages;
    Listen(*engine, messages, ZELTTS_MSGMASK_SENTENCEDATA);
    ASSERT_EQ(engine->Write("ab \\vce=voice=Bert\\cd", m_dir.File("v.raw").c_str(), ZELTTS_FMT_RAW | ZELTTS_TXT_TAGS),
              0);
    std::vector<short> got = FileSamples("v.raw", 0);
    std::vector<short> anna = Expect({"ab"}).samples;
    // Bert's chunk opens with the configured leading silence (50 ms).
    ASSERT_EQ(got.size(), anna.size() + (50 + 160 + 40) * 8u);
    EXPECT_TRUE(std::equal(anna.begin(), anna.end(), got.begin()));
    ASSERT_TRUE(messages.WaitFor(END));
    std::vector<UserMsg> msgs = messages.Take();
    ASSERT_EQ(UserMessages::Ids(msgs), (std::vector<unsigned long>{START, DATA, DATA, END}));
    EXPECT_EQ(msgs[1].names, "_ab_");
    EXPECT_EQ(msgs[2].names, "_cd_");
    EXPECT_STREQ(engine->GetMainVoiceName(), "Bert");
}

TEST_F(EngineWrite, LanguageModuleFailureMidText)
{
    auto engine = Open();
    ASSERT_EQ(m_nlp.script("extract 0 -5"), 0);
    ASSERT_EQ(engine->Write("ab. cd. ef", m_dir.File("f.raw").c_str(), ZELTTS_FMT_RAW), 0);
    EXPECT_EQ(FileSamples("f.raw", 0), Expect({"ab"}).samples);
    // The next request is whole again.
    ASSERT_EQ(engine->Write("gh", m_dir.File("g.raw").c_str(), ZELTTS_FMT_RAW), 0);
    EXPECT_EQ(FileSamples("g.raw", 0), Expect({"gh"}).samples);
}

TEST_F(EngineWrite, UnitSelectionVoice)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    m_config.AddSynthesizer("Unit", ZEL_UNITSYNTH_PLUGIN);
    AddVoice("Qx", "Unit", voice.KeyValues());
    auto engine = Open("Qx");
    UserMessages messages;
    Listen(*engine, messages, ZELTTS_MSGMASK_WORD);
    ASSERT_EQ(engine->Write("mama sam", m_dir.File("u.wav").c_str(), ZELTTS_FMT_WAV), 0);
    std::vector<short> samples = FileSamples("u.wav", 44);
    EXPECT_GT(samples.size(), 16u * (50 + 7 * 80));
    ASSERT_TRUE(messages.WaitFor(END));
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, WORD, WORD, END}));
}

} // namespace
