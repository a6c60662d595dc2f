// An asynchronous request is taken on the caller's thread: the call returns
// once its output is open and its text queued, without waiting for the
// engine thread, and what a call answers synchronously stays so.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/support/engine_fixture.h"
#include "engine/support/engine_probe.h"
#include "engine/support/user_messages.h"
#include "instance/engine_threads.h"
#include "support/sample_bytes.h"
#include "support/thread_state.h"
#include "support/wait_until.h"

namespace {

using zeltest::EngineFixture;
using zeltest::Expect;
using zeltest::UserMessages;
using zeltest::UserMsg;

const unsigned long START = ZELTTSMSG_START, END = ZELTTSMSG_END;
// Bytes of the RIFF/WAVE header of a PCM file.
const size_t kWavHeader = 44;

// Holds one thread of the process inside a signal handler until released.
// Sent to a thread that sleeps in its message loop's wait, it holds the
// thread where it holds no lock of the instance.
class ThreadHold {
public:
    ThreadHold()
    {
        EXPECT_EQ(pipe(s_pipe), 0);
        struct sigaction action {};
        action.sa_handler = &ThreadHold::Handler;
        sigemptyset(&action.sa_mask);
        EXPECT_EQ(sigaction(kSignal, &action, &m_saved), 0);
    }
    ~ThreadHold()
    {
        Release();
        sigaction(kSignal, &m_saved, nullptr);
        close(s_pipe[0]);
        close(s_pipe[1]);
    }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

    // Once tid sleeps (its state in /proc), holds it: false when it never
    // sleeps or the handler never runs.
    bool HoldWhenAsleep(int tid)
    {
        if (!zeltest::WaitUntil([tid] { return zeltest::IsThreadAsleep(tid); }))
            return false;
        if (syscall(SYS_tgkill, getpid(), tid, kSignal) != 0)
            return false;
        m_bHeld = zeltest::WaitUntil([] { return s_held.load(); });
        return m_bHeld;
    }
    void Release()
    {
        if (!m_bHeld)
            return;
        m_bHeld = false;
        const char go = 1;
        EXPECT_EQ(write(s_pipe[1], &go, 1), 1);
        EXPECT_TRUE(zeltest::WaitUntil([] { return !s_held.load(); }));
    }

private:
    static constexpr int kSignal = SIGUSR2;

    static void Handler(int)
    {
        const int saved = errno;
        s_held = true;
        char go = 0;
        while (read(s_pipe[0], &go, 1) < 0 && errno == EINTR) {
        }
        s_held = false;
        errno = saved;
    }
    static int s_pipe[2];
    static std::atomic<bool> s_held;
    struct sigaction m_saved {};
    bool m_bHeld = false;
};

int ThreadHold::s_pipe[2] = {-1, -1};
std::atomic<bool> ThreadHold::s_held{false};

class EngineAsyncHandover : public EngineFixture {
protected:
    static void Listen(CEngine& engine, UserMessages& messages)
    {
        CEngineProbe::m_lpCallback(engine) = reinterpret_cast<void*>(&UserMessages::Callback);
        CEngineProbe::m_dwCallbackType(engine) = ZELTTS_CB_FUNCTION;
        CEngineProbe::m_dwCbInstance(engine) = reinterpret_cast<unsigned long>(&messages);
        CEngineProbe::m_dwMsgMask(engine) = 0;
    }
    // An instance whose callback messages go to messages, with a file
    // written already: its threads run, and a file destination has ended.
    std::unique_ptr<CEngine> OpenAfterAWrite(UserMessages& messages)
    {
        auto engine = Open();
        Listen(*engine, messages);
        EXPECT_EQ(engine->Write("ab", m_dir.File("first.wav").c_str(), ZELTTS_FMT_WAV), 0);
        EXPECT_TRUE(messages.WaitFor(END));
        messages.Take();
        return engine;
    }
};

// The engine thread is held asleep in its message loop, so it can neither
// take a request nor write a sample: an asynchronous Write returns all the
// same, with its file created and valid (the header of an empty file).
// Meanwhile a second request is refused as busy at once, a Write making no
// file; once the engine thread runs, the request ends with one START and
// END and the file is whole.
TEST_F(EngineAsyncHandover, WriteReturnsWithItsFileWhileTheEngineThreadIsHeld)
{
    UserMessages messages;
    auto engine = OpenAfterAWrite(messages);
    CInstanceThread* thread = CEngineProbe::m_lpThreadEngine(*engine);
    ASSERT_NE(thread, nullptr);

    const std::string file = m_dir.File("held.wav");
    const std::string text = "abcdef";
    ThreadHold hold;
    ASSERT_TRUE(hold.HoldWhenAsleep(thread->GetId()));
    CEngine* e = engine.get();
    std::future<int> write = std::async(std::launch::async, [e, &file, &text] {
        return e->Write(text.c_str(), file.c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC);
    });
    const bool returned = write.wait_for(zeltest::kWaitLimit) == std::future_status::ready;
    const bool created = access(file.c_str(), F_OK) == 0;
    const std::string atReturn = created ? zeltest::TempDir::Read(file) : std::string();
    int busyWrite = E_ZELTTS_NOERROR, busySpeak = E_ZELTTS_NOERROR;
    if (returned) {
        busyWrite = engine->Write("ab", m_dir.File("busy.wav").c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC);
        busySpeak = engine->Speak("ab", ZELTTS_ASYNC);
    }
    hold.Release();
    ASSERT_TRUE(returned) << "the call waited for the engine thread";
    EXPECT_EQ(write.get(), E_ZELTTS_NOERROR);
    ASSERT_TRUE(created);
    ASSERT_EQ(atReturn.size(), kWavHeader) << "written past the header while the engine thread was held";
    EXPECT_EQ(atReturn.substr(0, 4), "RIFF");
    EXPECT_EQ(atReturn.substr(8, 4), "WAVE");
    EXPECT_EQ(atReturn.substr(36, 4), "data");
    EXPECT_EQ(zeltest::Le32(atReturn, 40), 0u);
    EXPECT_EQ(busyWrite, E_ZELTTS_BUSY);
    EXPECT_NE(access(m_dir.File("busy.wav").c_str(), F_OK), 0) << "a refused request made a file";
    EXPECT_EQ(busySpeak, E_ZELTTS_BUSY);

    ASSERT_TRUE(messages.WaitFor(END));
    std::vector<UserMsg> msgs = messages.Take();
    EXPECT_EQ(UserMessages::Ids(msgs), (std::vector<unsigned long>{START, END}));
    EXPECT_EQ(msgs.back().number, 0u);
    EXPECT_EQ(zeltest::FileSamples(file, kWavHeader), Expect({text}).samples);
}

// Requests refused on the caller's thread answer synchronously with their
// code and send nothing, also where the file destination of the write
// before is used again, and the instance takes the next request: a file
// in no directory, a file that cannot be created, a text that cannot be
// read.
TEST_F(EngineAsyncHandover, RefusedAsynchronousWritesAnswerAtOnce)
{
    UserMessages messages;
    auto engine = OpenAfterAWrite(messages);
    m_dir.Write("plain", "x");
    ASSERT_EQ(mkdir(m_dir.File("dir").c_str(), 0700), 0);
    const std::string missing = m_dir.File("missing.txt");
    const struct {
        const char* text;
        unsigned long flags;
        std::string file;
        int rc;
    } cases[] = {
        {"ab", 0, m_dir.File("plain/a.wav"), E_ZELTTS_INVALIDARG},
        {"ab", 0, m_dir.File("dir"), E_ZELTTS_FILEERROR},
        {missing.c_str(), ZELTTS_TXT_FILE, m_dir.File("t.wav"), E_ZELTTS_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(engine->Write(c.text, c.file.c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC | c.flags), c.rc);
    }
    EXPECT_NE(access(m_dir.File("t.wav").c_str(), F_OK), 0);
    ASSERT_EQ(engine->Write("ab", m_dir.File("next.wav").c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC), 0);
    ASSERT_TRUE(messages.WaitFor(END));
    EXPECT_EQ(UserMessages::Ids(messages.Take()), (std::vector<unsigned long>{START, END}));
    EXPECT_EQ(zeltest::FileSamples(m_dir.File("next.wav"), kWavHeader), Expect({"ab"}).samples);
}

}  // namespace
