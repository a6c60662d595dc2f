/*
 * Tests COutFile, the destination that writes audio to a file, by opening it on a temporary path,
 * writing known bytes and reading the file back. The byte cases compare whole files as hex against
 * expected headers for the raw, RIFF/WAVE and AU layouts. The other cases follow the destination
 * through Init, SetFileName, Open, Write, SetEof, Flush and Close. They check its state numbers,
 * the events an EventRecorder sees and when header sizes are written. Failures come from
 * /dev/full, a missing directory and a lowered file-size limit that plays a full disk.
 */
#include "output/out_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "out_events.h"
#include "out_file_fixtures.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

using zeltest::EventRecorder;
using zeltest::Format;
using zeltest::Hex;
using zeltest::Le32;
using zeltest::Pattern;
using zeltest::OutEvent;
using zeltest::TempDir;

// Open, one write, end, close: the whole file.
std::string WriteFile(const TempDir& dir, unsigned long flags, tWAVEFORMATEX format, const std::string& data)
{
    // Each call runs the whole sequence on a fresh destination, and the file is read only after
    // Close.
    COutFile out;
    out.Init(format);
    std::string path = dir.File("out");
    EXPECT_EQ(0, out.SetFileName(path.c_str(), flags));
    EXPECT_EQ(0, out.Open());
    unsigned long accepted = 0;
    EXPECT_EQ(0, out.Write(data.data(), data.size(), &accepted));
    EXPECT_EQ(data.size(), accepted);
    EXPECT_EQ(0, out.SetEof());
    EXPECT_EQ(0, out.Close());
    return TempDir::Read(path);
}

TEST(OutFile, FileBytes)
{
    struct Case {
        const char* name;
        unsigned long flags;
        tWAVEFORMATEX format;
        std::string data;
        const char* header;    // hex
        std::string stored;    // hex of the sample bytes; empty: the data as given
    };
    // Each expected file is the header followed by the sample bytes. For 16-bit AU each sample's
    // two bytes swap, so 34 12 cd ab is stored as 12 34 ab cd. For 8-bit linear AU each byte's top
    // bit flips, so 80 00 ff 7f becomes 00 80 7f ff. Odd-sized WAV data gains one zero byte, which
    // raw and AU never get.
    const Case cases[] = {
        {"PCM WAV, 1000 samples at 16 kHz", COutFile::FORMAT_WAV, Format(1, 16000, 16), Pattern(2000),
         "52494646f4070000" "57415645" "666d7420" "10000000" "0100" "0100" "803e0000" "007d0000" "0200" "1000"
         "64617461" "d0070000",
         ""},
        {"A-law WAV, 800 bytes", COutFile::FORMAT_WAV, Format(6, 8000, 8), Pattern(800),
         "5249464652030000" "57415645" "666d7420" "12000000" "0600" "0100" "401f0000" "401f0000" "0100" "0800"
         "0000" "66616374" "04000000" "20030000" "64617461" "20030000",
         ""},
        {"ADPCM WAV: the fact chunk counts samples", COutFile::FORMAT_WAV, Format(0x10, 8000, 4), Pattern(100),
         "5249464696000000" "57415645" "666d7420" "12000000" "1000" "0100" "401f0000" "a00f0000" "0100" "0400"
         "0000" "66616374" "04000000" "c8000000" "64617461" "64000000",
         ""},
        {"A-law WAV, odd size: a pad byte after the data, counted by RIFF only", COutFile::FORMAT_WAV,
         Format(6, 8000, 8), Pattern(3),
         "5249464636000000" "57415645" "666d7420" "12000000" "0600" "0100" "401f0000" "401f0000" "0100" "0800"
         "0000" "66616374" "04000000" "03000000" "64617461" "03000000",
         Hex(Pattern(3)) + "00"},
        {"8-bit PCM WAV, odd size", COutFile::FORMAT_WAV, Format(1, 8000, 8), Pattern(5),
         "524946462a000000" "57415645" "666d7420" "10000000" "0100" "0100" "401f0000" "401f0000" "0100" "0800"
         "64617461" "05000000",
         Hex(Pattern(5)) + "00"},
        {"ADPCM WAV, odd size: the fact chunk counts the bytes' samples", COutFile::FORMAT_WAV,
         Format(0x10, 8000, 4), Pattern(3),
         "5249464636000000" "57415645" "666d7420" "12000000" "1000" "0100" "401f0000" "a00f0000" "0100" "0400"
         "0000" "66616374" "04000000" "06000000" "64617461" "03000000",
         Hex(Pattern(3)) + "00"},
        {"AU 16-bit: big-endian samples", COutFile::FORMAT_SND, Format(1, 16000, 16), std::string("\x34\x12\xcd\xab", 4),
         "2e736e64" "0000001c" "00000004" "00000003" "00003e80" "00000001" "51565420", "1234abcd"},
        {"AU 8-bit linear: signed samples", COutFile::FORMAT_SND, Format(1, 8000, 8), std::string("\x80\x00\xff\x7f", 4),
         "2e736e64" "0000001c" "00000004" "00000002" "00001f40" "00000001" "51565420", "00807fff"},
        {"AU A-law", COutFile::FORMAT_SND, Format(6, 8000, 8), std::string("\xd5\x2a", 2),
         "2e736e64" "0000001c" "00000002" "0000001b" "00001f40" "00000001" "51565420", ""},
        {"AU mu-law", COutFile::FORMAT_SND, Format(7, 8000, 8), std::string("\xff\x80", 2),
         "2e736e64" "0000001c" "00000002" "00000001" "00001f40" "00000001" "51565420", ""},
        {"AU ADPCM: full header, unspecified encoding", COutFile::FORMAT_SND, Format(0x10, 8000, 4),
         std::string("\x17\x77\x80", 3),
         "2e736e64" "0000001c" "00000003" "00000000" "00001f40" "00000001" "51565420", ""},
        {"raw", COutFile::FORMAT_RAW, Format(1, 16000, 16), Pattern(10), "", ""},
        {"raw, odd size: no pad", COutFile::FORMAT_RAW, Format(6, 8000, 8), Pattern(3), "", ""},
        {"AU, odd size: no pad", COutFile::FORMAT_SND, Format(6, 8000, 8), Pattern(3),
         "2e736e64" "0000001c" "00000003" "0000001b" "00001f40" "00000001" "51565420", ""},
        {"no format flag: data only", 0, Format(1, 16000, 16), Pattern(10), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string file = WriteFile(dir, c.flags, c.format, c.data);
        EXPECT_EQ(std::string(c.header) + (c.stored.empty() ? Hex(c.data) : c.stored), Hex(file));
    }
}

TEST(OutFile, HeaderSizesBeforeAndAfterTheEnd)
{
    struct Case {
        unsigned long flags;
        size_t sizeOffset;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {COutFile::FORMAT_SND, 8, "ffffffff", "00000006"},
        {COutFile::FORMAT_WAV, 40, "00000000", "06000000"},
    };
    // Only SetEof writes the size. After Open and after a write, the AU size still reads ffffffff
    // and the WAV data size 0. SetEof then puts in 6, big-endian at AU offset 8 and little-endian
    // at WAV offset 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        TempDir dir;
        std::string path = dir.File("out");
        COutFile out;
        tWAVEFORMATEX f = Format(1, 16000, 16);
        out.Init(f);
        ASSERT_EQ(0, out.SetFileName(path.c_str(), c.flags));
        ASSERT_EQ(0, out.Open());
        EXPECT_EQ(c.before, Hex(TempDir::Read(path).substr(c.sizeOffset, 4)));
        unsigned long accepted = 0;
        out.Write("\1\2\3\4\5\6", 6, &accepted);
        EXPECT_EQ(c.before, Hex(TempDir::Read(path).substr(c.sizeOffset, 4)));
        out.SetEof();
        EXPECT_EQ(c.after, Hex(TempDir::Read(path).substr(c.sizeOffset, 4)));
    }
}

TEST(OutFile, EventsFollowTheBytesWrittenAndAllComeBeforeStop)
{
    TempDir dir;
    COutFile out;
    EventRecorder rec;
    rec.Attach(out);
    tWAVEFORMATEX f = Format(1, 16000, 16);
    // GetState reads 0 before Init, 1 once initialized, 2 after Open and 3 after the first
    // non-empty write; Close returns it to 1.
    EXPECT_EQ(0u, out.GetState());
    out.Init(f);
    EXPECT_EQ(1u, out.GetState());
    ASSERT_EQ(0, out.SetFileName(dir.File("a.wav").c_str(), COutFile::FORMAT_WAV));
    ASSERT_EQ(0, out.Open());
    EXPECT_EQ(2u, out.GetState());
    EXPECT_EQ(1u, out.GetTolerance());

    unsigned long accepted = 99;
    // An empty write accepts 0 bytes and leaves the state at 2, so START is reported only when
    // data first arrives.
    EXPECT_EQ(0, out.Write("", 0, &accepted));  // no data: no start
    EXPECT_EQ(0u, accepted);
    EXPECT_EQ(2u, out.GetState());

    // Queued before any data, this event is stamped 0 and delivered right after START. The phoneme
    // stamped 100 goes out with the second write, which brings the count to 200.
    out.AddMsg(MSG_DEST_TEXT, 1);
    std::string block = Pattern(100);
    out.Write(block.data(), block.size(), &accepted);
    EXPECT_EQ(3u, out.GetState());
    out.AddMsg(MSG_DEST_PHONEME, 2);
    out.Write(block.data(), block.size(), &accepted);
    // These are stamped 200 after the last write, and no later write comes. SetEof therefore
    // delivers them before STOP, and the file is 44 header bytes plus 200 data bytes.
    out.AddMsg(MSG_DEST_PHONEME, 3);
    out.AddMsg(MSG_DEST_TEXTEND, 4);
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_OPEN, 0, 0},
                                     {OUTMSG_START, 0, 0},
                                     {MSG_DEST_TEXT, 0, 1},
                                     {MSG_DEST_PHONEME, 100, 2}}),
              rec.Take());

    EXPECT_EQ(0, out.SetEof());
    EXPECT_EQ((std::vector<OutEvent>{{MSG_DEST_PHONEME, 200, 3}, {MSG_DEST_TEXTEND, 200, 4}, {OUTMSG_STOP, 200, 0}}),
              rec.Take());
    EXPECT_EQ(0, out.Close());
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_CLOSE, 0, 0}}), rec.Take());
    EXPECT_EQ(1u, out.GetState());
    EXPECT_EQ(244u, TempDir::Read(dir.File("a.wav")).size());
}

TEST(OutFile, FlushEndsTheFileAndDropsQueuedEvents)
{
    TempDir dir;
    COutFile out;
    EventRecorder rec;
    rec.Attach(out);
    tWAVEFORMATEX f = Format(1, 16000, 16);
    out.Init(f);
    ASSERT_EQ(0, out.SetFileName(dir.File("a.wav").c_str(), COutFile::FORMAT_WAV));
    out.Open();
    unsigned long accepted = 0;
    out.Write("\1\2\3\4", 4, &accepted);
    // Stamped at 4 with nothing written after it, this event is still queued when Flush runs, and
    // Flush drops it undelivered. STOP is reported with position 0 and parameter 1, then CLOSE,
    // and the header still records the 4 bytes.
    out.AddMsg(MSG_DEST_TEXTEND, 7);
    rec.Take();
    EXPECT_EQ(0, out.Flush());
    EXPECT_EQ((std::vector<OutEvent>{{OUTMSG_STOP, 0, 1}, {OUTMSG_CLOSE, 0, 0}}), rec.Take());
    EXPECT_EQ(1u, out.GetState());
    EXPECT_EQ(0, out.GetQueuedCount());
    EXPECT_EQ("04000000", Hex(TempDir::Read(dir.File("a.wav")).substr(40, 4)));
    EXPECT_EQ(0, out.Flush());  // no file: nothing happens
    EXPECT_TRUE(rec.Events().empty());
}

// Whichever way an output ends, and however often it is closed, it
// reports one close, and the file's sizes match its data.
TEST(OutFile, OneCloseForEveryOpenAndAValidFile)
{
    enum Step { Eof, Flush, Close };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> events;  // after OPEN and START
    } cases[] = {
        {"end, close", {Eof, Close}, {OUTMSG_STOP, OUTMSG_CLOSE}},
        {"end, close, close", {Eof, Close, Close}, {OUTMSG_STOP, OUTMSG_CLOSE}},
        {"flush, close (a reset)", {Flush, Close}, {OUTMSG_STOP, OUTMSG_CLOSE}},
        {"end, flush, close (a reset at the very end)", {Eof, Flush, Close}, {OUTMSG_STOP, OUTMSG_CLOSE}},
        {"flush, flush, close", {Flush, Flush, Close}, {OUTMSG_STOP, OUTMSG_CLOSE}},
        {"close alone", {Close}, {OUTMSG_CLOSE}},
        {"close, flush, close", {Close, Flush, Close}, {OUTMSG_CLOSE}},
    };
    for (const auto& c : cases) {
        // Every sequence runs with no data, an odd 7 bytes and 300 bytes. Without data no START
        // appears, and however the steps end the output, at most one STOP and exactly one CLOSE
        // follow.
        for (size_t bytes : {size_t(0), size_t(7), size_t(300)}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes) + " bytes");
            TempDir dir;
            COutFile out;
            EventRecorder rec;
            rec.Attach(out);
            tWAVEFORMATEX f = Format(6, 8000, 8);
            out.Init(f);
            ASSERT_EQ(0, out.SetFileName(dir.File("a.wav").c_str(), COutFile::FORMAT_WAV));
            ASSERT_EQ(0, out.Open());
            std::string data = Pattern(bytes);
            unsigned long accepted = 0;
            out.Write(data.data(), data.size(), &accepted);
            for (Step step : c.steps)
                EXPECT_EQ(0, step == Eof ? out.SetEof() : step == Flush ? out.Flush() : out.Close());
            std::vector<int> expected = {OUTMSG_OPEN};
            if (bytes)
                expected.push_back(OUTMSG_START);
            expected.insert(expected.end(), c.events.begin(), c.events.end());
            EXPECT_EQ(expected, rec.Kinds());
            EXPECT_EQ(1u, out.GetState());

            const std::string file = TempDir::Read(dir.File("a.wav"));
            // The A-law header is 58 bytes, with the fact count at 46 and the data size at 54.
            // Both equal the byte count, since each byte is one sample; 7 bytes are padded to 8,
            // giving a 66-byte file.
            const size_t padded = bytes + bytes % 2;
            ASSERT_EQ(58 + padded, file.size());
            EXPECT_EQ(Hex(file.substr(0, 4)), Hex("RIFF"));
            EXPECT_EQ(file.size() - 8, Le32(file, 4));
            EXPECT_EQ(bytes, Le32(file, 46));  // fact: one sample a byte
            EXPECT_EQ(bytes, Le32(file, 54));
            EXPECT_EQ(data, file.substr(58, bytes));
        }
    }
}

// A file whose header cannot be written does not open: nothing is
// reported and the destination stays closed.
TEST(OutFile, OpenThatFailsReportsNothing)
{
    // Every write to /dev/full fails, so the test needs it writable and is skipped where it is
    // missing.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    for (unsigned long flags : {COutFile::FORMAT_WAV, COutFile::FORMAT_SND}) {
        SCOPED_TRACE(flags);
        COutFile out;
        EventRecorder rec;
        rec.Attach(out);
        tWAVEFORMATEX f = Format(1, 16000, 16);
        out.Init(f);
        // Naming the device succeeds; only Open fails, because the header cannot be written, for
        // WAV and AU alike.
        ASSERT_EQ(0, out.SetFileName("/dev/full", flags));
        EXPECT_EQ(OUT_E_FILE, out.Open());
        EXPECT_EQ(1u, out.GetState());
        EXPECT_FALSE(out.IsFileOpen());
        unsigned long accepted = 5;
        // After the failed Open, Write refuses with OUT_E_FAILED, while Flush and Close on the
        // never-opened output return 0 and report nothing.
        EXPECT_EQ(OUT_E_FAILED, out.Write("ab", 2, &accepted));
        EXPECT_EQ(0, out.Flush());
        EXPECT_EQ(0, out.Close());
        EXPECT_TRUE(rec.Events().empty());
        EXPECT_EQ(OUT_E_FILE, out.Open());  // created again, and again refused
        EXPECT_TRUE(rec.Events().empty());
    }
}

TEST(OutFile, FullDiskIsAShortWriteAndOnlyStoredBytesAreCounted)
{
    TempDir dir;
    struct rlimit old;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    // SIGXFSZ is ignored so that writing past the limit fails short instead of ending the process.
    // The limit is lowered only after Open, so the 44-byte header is already on disk.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 44 + 1000;  // the file system is full after 1000 data bytes

    COutFile out;
    tWAVEFORMATEX f = Format(1, 16000, 16);
    out.Init(f);
    ASSERT_EQ(0, out.SetFileName(dir.File("a.wav").c_str(), COutFile::FORMAT_WAV));
    ASSERT_EQ(0, out.Open());
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    std::string block = Pattern(1500);
    unsigned long accepted = 0;
    // The first 1500-byte write stores the 1000 bytes that fit and returns OUT_E_FAILED with
    // accepted 1000; the second stores nothing.
    int first = out.Write(block.data(), block.size(), &accepted);
    unsigned long firstAccepted = accepted;
    int second = out.Write(block.data(), block.size(), &accepted);
    unsigned long secondAccepted = accepted;
    int eof = out.SetEof();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(OUT_E_FAILED, first);
    EXPECT_EQ(1000u, firstAccepted);
    EXPECT_EQ(OUT_E_FAILED, second);
    EXPECT_EQ(0u, secondAccepted);
    EXPECT_EQ(0, eof);  // the header fits: the file is complete with what it holds
    std::string file = TempDir::Read(dir.File("a.wav"));
    ASSERT_EQ(1044u, file.size());
    // The RIFF size is 1044 - 8 = 1036, little-endian 0c040000, and the data size is 1000,
    // little-endian e8030000.
    EXPECT_EQ("0c040000", Hex(file.substr(4, 4)));
    EXPECT_EQ("e8030000", Hex(file.substr(40, 4)));
    EXPECT_EQ(block.substr(0, 1000), file.substr(44));
}

TEST(OutFile, NamesStatesAndRefusals)
{
    TempDir dir;
    COutFile out;
    tWAVEFORMATEX f = Format(1, 16000, 16);
    out.Init(f);
    unsigned long accepted = 5;
    // Without a file name, Open fails with OUT_E_FILE and Write accepts nothing.
    EXPECT_EQ(OUT_E_FILE, out.Open());
    EXPECT_EQ(OUT_E_FAILED, out.Write("ab", 2, &accepted));
    EXPECT_EQ(0u, accepted);
    EXPECT_EQ(OUT_E_INVALIDARG, out.SetFileName(nullptr, COutFile::FORMAT_RAW));
    // A path under a missing directory is refused with OUT_E_FILE. Once a name is set, a second
    // name is refused with OUT_E_BUSY.
    EXPECT_EQ(OUT_E_FILE, out.SetFileName(dir.File("missing/out.raw").c_str(), COutFile::FORMAT_RAW));
    ASSERT_EQ(0, out.SetFileName(dir.File("a.raw").c_str(), COutFile::FORMAT_RAW));
    EXPECT_EQ(OUT_E_BUSY, out.SetFileName(dir.File("b.raw").c_str(), COutFile::FORMAT_WAV));
    EXPECT_EQ(COutFile::FORMAT_WAV, out.GetFormatFlags());  // stored even when refused
    // Pause and Resume are unsupported, and the volume stays OUT_NO_VOLUME even after SetVolume
    // returns 0.
    EXPECT_EQ(OUT_E_NOTIMPL, out.Pause());
    EXPECT_EQ(OUT_E_NOTIMPL, out.Resume());
    EXPECT_EQ(OUT_NO_VOLUME, out.GetVolume());
    EXPECT_EQ(0, out.SetVolume(50));
    EXPECT_EQ(OUT_NO_VOLUME, out.GetVolume());
    int free = out.GetFree();
    EXPECT_GE(free, COutFile::MIN_REPORTED_FREE);
    EXPECT_LE(free, 0x7FFFFFFF);
}

TEST(OutFile, ANameWithoutDirectoryIsInTheWorkingDirectory)
{
    TempDir dir;
    int rc;
    CZelString full;
    {
        // The destination is created and finished inside the scope in which the working directory
        // is dir, so the relative name resolves there. GetFullPath reports it as ./out.raw.
        zeltest::WorkingDirectory cwd(dir);
        ASSERT_TRUE(cwd.Ok());
        COutFile out;
        tWAVEFORMATEX f = Format(1, 16000, 16);
        out.Init(f);
        rc = out.SetFileName("out.raw", COutFile::FORMAT_RAW);
        full = out.GetFullPath();
        out.Open();
        unsigned long accepted = 0;
        out.Write("xyz", 3, &accepted);
        out.SetEof();
    }
    EXPECT_EQ(0, rc);
    EXPECT_STREQ("./out.raw", full.c_str());
    EXPECT_EQ("xyz", TempDir::Read(dir.File("out.raw")));
}

TEST(OutFile, OpenAfterTheEndCreatesTheFileAgain)
{
    TempDir dir;
    COutFile out;
    tWAVEFORMATEX f = Format(1, 16000, 16);
    out.Init(f);
    std::string path = dir.File("a.raw");
    ASSERT_EQ(0, out.SetFileName(path.c_str(), COutFile::FORMAT_RAW));
    unsigned long accepted = 0;
    out.Open();
    out.Write("first", 5, &accepted);
    out.SetEof();
    out.Close();
    // Opening again after SetEof and Close recreates the file from empty. Only the second write's
    // bytes remain, not the first's followed by them.
    ASSERT_EQ(0, out.Open());
    EXPECT_EQ(2u, out.GetState());
    out.Write("2nd", 3, &accepted);
    out.SetEof();
    EXPECT_EQ("2nd", TempDir::Read(path));
}

} // namespace
