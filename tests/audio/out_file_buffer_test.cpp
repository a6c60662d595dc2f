// The audio-file destination writes through a buffer: what reaches the
// disk, what the events find there and how a full disk shows must be what
// writing every block straight to the file gives.

#include "output/out_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "out_file_fixtures.h"
#include "output/buffered_file.h"
#include "support/speech_run.h"
#include "support/temp_dir.h"

namespace {

using zeltest::Format;
using zeltest::Le32;
using zeltest::StreamBytes;
using zeltest::TempDir;

off_t FileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// An open destination writing a 16-bit PCM RIFF/WAVE file.
struct WavOutput {
    explicit WavOutput(const TempDir& dir) : path(dir.File("a.wav"))
    {
        tWAVEFORMATEX f = Format(1, 16000, 16);
        out.Init(f);
        EXPECT_EQ(0, out.SetFileName(path.c_str(), COutFile::FORMAT_WAV));
        EXPECT_EQ(0, out.Open());
    }
    // Writes the next bytes of the stream; the call's result.
    int Write(size_t bytes, unsigned long* accepted = nullptr)
    {
        unsigned long stored = 0;
        const std::string block = StreamBytes(given, bytes);
        given += bytes;
        const int rc = out.Write(block.data(), block.size(), &stored);
        if (accepted)
            *accepted = stored;
        return rc;
    }
    // The file is valid and holds a prefix of the stream: its sizes count
    // exactly the data that follows the header. The data bytes.
    size_t CheckedData()
    {
        const std::string file = TempDir::Read(path);
        EXPECT_GE(file.size(), 44u);
        if (file.size() < 44)
            return 0;
        const uint32_t data = Le32(file, 40);
        EXPECT_EQ(file.size(), 44 + data + data % 2);
        EXPECT_EQ(Le32(file, 4), file.size() - 8);
        EXPECT_TRUE(file.compare(44, data, StreamBytes(0, data)) == 0);
        return data;
    }
    std::string path;
    COutFile out;
    size_t given = 0;
};

// Long files in every layout, written in pieces of every size (none, one
// byte, larger than the buffer), hold every byte in order.
TEST(OutFileBuffer, LongFilesHoldEveryByteInOrder)
{
    const struct {
        const char* name;
        unsigned long flags;
        tWAVEFORMATEX format;
        size_t header;
    } cases[] = {
        {"raw", COutFile::FORMAT_RAW, Format(1, 16000, 16), 0},
        {"16-bit WAV", COutFile::FORMAT_WAV, Format(1, 16000, 16), 44},
        {"A-law WAV", COutFile::FORMAT_WAV, Format(6, 8000, 8), 58},
        {"16-bit AU", COutFile::FORMAT_SND, Format(1, 16000, 16), 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("out");
        COutFile out;
        tWAVEFORMATEX f = c.format;
        out.Init(f);
        ASSERT_EQ(0, out.SetFileName(path.c_str(), c.flags));
        ASSERT_EQ(0, out.Open());
        zeltest::RunRandom random(9);
        const bool au16 = c.flags == COutFile::FORMAT_SND;
        std::string expected;
        while (expected.size() < 2500000) {
            const unsigned kind = random.Below(4);
            size_t n = kind == 0 ? random.Below(3) : kind == 1 ? random.Below(70000) : random.Below(9000);
            if (au16)
                n -= n % 2;
            const std::string block = StreamBytes(expected.size(), n);
            unsigned long accepted = 0;
            ASSERT_EQ(0, out.Write(block.data(), block.size(), &accepted));
            ASSERT_EQ(n, accepted);
            expected += block;
        }
        ASSERT_EQ(0, out.SetEof());
        const std::string file = TempDir::Read(path);
        const size_t pad = c.flags == COutFile::FORMAT_WAV ? expected.size() % 2 : 0;
        ASSERT_EQ(c.header + expected.size() + pad, file.size());
        if (au16) {
            for (size_t i = 0; i < expected.size(); i += 2)
                std::swap(expected[i], expected[i + 1]);
        }
        EXPECT_TRUE(file.compare(c.header, expected.size(), expected) == 0);
        if (c.flags == COutFile::FORMAT_WAV) {
            EXPECT_EQ(expected.size(), Le32(file, c.header - 4));
        }
    }
}

// Records, for every event, how long the file was when it came.
struct SizeAtEvents {
    static ZelTtsError Callback(void* user, int event, unsigned long position, unsigned long)
    {
        SizeAtEvents* self = static_cast<SizeAtEvents*>(user);
        self->seen.push_back({event, position, FileSize(self->path)});
        return 0;
    }
    struct Seen {
        int event;
        unsigned long position;
        off_t size;
    };
    std::string path;
    std::vector<Seen> seen;
};

// Whoever hears of an event finds the bytes in front of it in the file,
// and the first bytes are there when the start is reported.
TEST(OutFileBuffer, EveryEventFindsItsBytesInTheFile)
{
    TempDir dir;
    WavOutput w(dir);
    SizeAtEvents sizes;
    sizes.path = w.path;
    w.out.SetCallback(&SizeAtEvents::Callback, &sizes);
    zeltest::RunRandom random(4);
    for (int step = 0; step < 400; ++step) {
        ASSERT_EQ(0, w.Write(1 + random.Below(8192)));
        if (random.Below(5) == 0)
            w.out.AddMsg(random.Below(2) ? MSG_DEST_PHONEME : MSG_DEST_SENTENCE, static_cast<unsigned long>(step));
    }
    ASSERT_EQ(0, w.out.SetEof());
    size_t queued = 0;
    for (const auto& s : sizes.seen) {
        SCOPED_TRACE(std::to_string(s.event) + " at " + std::to_string(s.position));
        if (s.event == OUTMSG_START) {
            EXPECT_GT(s.size, 44);
        }
        if (s.event >= MSG_DEST_TEXT) {
            EXPECT_GE(s.size, static_cast<off_t>(44 + s.position));
            ++queued;
        }
    }
    EXPECT_GT(queued, 40u);
    EXPECT_EQ(w.given, w.CheckedData());
}

// A disk that fills up while the bytes come is reported as before: every
// write returns 0 until the one that does not fit, which stores what fits
// and says so; the file then holds exactly that.
TEST(OutFileBuffer, ADiskFillingUpShowsInTheWriteThatHitsIt)
{
    TempDir dir;
    WavOutput w(dir);
    const size_t room = 3 * 1048576 + 778;
    zeltest::FileSizeLimit full(44 + room);
    ASSERT_TRUE(full.IsSet());
    unsigned long accepted = 0;
    int rc = 0;
    size_t stored = 0;
    while ((rc = w.Write(8192, &accepted)) == 0) {
        ASSERT_EQ(8192u, accepted);
        stored += accepted;
        ASSERT_LT(stored, room);
    }
    EXPECT_EQ(OUT_E_FAILED, rc);
    EXPECT_EQ(room - stored, accepted);
    EXPECT_EQ(OUT_E_FAILED, w.Write(8192, &accepted));
    EXPECT_EQ(0u, accepted);
    EXPECT_EQ(0, w.out.SetEof());
    EXPECT_EQ(room, w.CheckedData());
}

// A disk filled by someone else while bytes are still to be written: the
// error is reported, by a write or by the end, never lost, and the file is
// valid with what reached it.
TEST(OutFileBuffer, ADiskFilledMeanwhileIsReportedAndTheFileStaysValid)
{
    for (bool writeAgain : {false, true}) {
        SCOPED_TRACE(writeAgain ? "full before the next write" : "full before the end");
        TempDir dir;
        WavOutput w(dir);
        std::vector<int> results;
        for (int i = 0; i < 4; ++i)
            results.push_back(w.Write(8192));
        int eof = 0;
        {
            zeltest::FileSizeLimit full(44 + 8192 + 5000);
            ASSERT_TRUE(full.IsSet());
            if (writeAgain)
                results.push_back(w.Write(30000));
            eof = w.out.SetEof();
        }
        const size_t data = w.CheckedData();
        bool reported = eof != 0;
        for (int rc : results)
            reported = reported || rc != 0;
        // Everything is there, or the loss was reported.
        EXPECT_TRUE(data == w.given || reported) << data << " of " << w.given;
        EXPECT_EQ(data == w.given, !reported);
    }
}

// A destination dropped before its end leaves all the data it was given
// behind its first header.
TEST(OutFileBuffer, AnAbandonedFileKeepsItsData)
{
    TempDir dir;
    std::string path;
    size_t given = 0;
    {
        WavOutput w(dir);
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(0, w.Write(5000));
        path = w.path;
        given = w.given;
    }
    const std::string file = TempDir::Read(path);
    ASSERT_EQ(44 + given, file.size());
    EXPECT_EQ(0u, Le32(file, 40));
    EXPECT_TRUE(file.compare(44, given, StreamBytes(0, given)) == 0);
}

// A file's header may be written on the application's thread, where
// SIGPIPE is neither blocked nor ignored: a pipe whose reader left fails
// the write (EPIPE) instead of ending the process, and no signal is left
// pending for the thread.
TEST(OutFileBuffer, APipeWhoseReaderLeftFailsTheWriteWithoutASignal)
{
    TempDir dir;
    const std::string path = dir.File("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    CBufferedFile file;
    ASSERT_TRUE(file.Create(CZelString(path.c_str()), CZelString(dir.Path().c_str())));
    close(reader);

    struct sigaction byDefault {}, before {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &byDefault, &before);
    sigset_t pipe, mask;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, &mask);

    const unsigned char header[44] = {};
    EXPECT_EQ(file.Append(header, sizeof header), sizeof header);
    EXPECT_FALSE(file.Flush());
    sigset_t pending;
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    sigset_t now;
    pthread_sigmask(SIG_SETMASK, &mask, &now);
    EXPECT_EQ(sigismember(&now, SIGPIPE), 0) << "the write left SIGPIPE blocked";
    sigaction(SIGPIPE, &before, nullptr);
    file.Close();
}

} // namespace
