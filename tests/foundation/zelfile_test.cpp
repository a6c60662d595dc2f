/*
 * Tests CZelFile, a wrapper over stdio streams. It covers how numeric open modes map to fopen mode
 * strings, and how text mode turns CR LF into LF when reading and LF into CR LF when writing, with
 * a \x16 byte ending the transfer. It also covers item-counted reads and writes, positioning, and
 * how a closed or never-opened object answers every call with a failure value. Each test writes
 * its input through TempDir, opens it with CZelFile, and checks both the return values and the
 * bytes left on disk. The last two tests cover the OpenRegular helpers, which refuse anything but
 * regular files when reading.
 */
#include "files/zelfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>

#include "support/non_regular_files.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {

struct ModeCase {
    unsigned mode;
    const char* stdioMode;
};

TEST(ZelFile, OpenModeTable)
{
    // Each row pairs a mode number with the fopen string it must produce. 1 and 3 both give "wb";
    // 0x100 and 0x8000 on their own leave "rb" unchanged; modes with 0x4000 end in "t" instead of
    // "b".
    const ModeCase cases[] = {
        {9, "ab"},       {10, "a+b"},     {0, "rb"},      {0x102, "w+b"},   {1, "wb"},
        {2, "r+b"},      {3, "wb"},       {0x100, "rb"},  {0x8000, "rb"},   {0x4000, "rt"},
        {0x4001, "wt"},  {0x4002, "r+t"}, {0x4009, "wt"}, {0x8001, "wb"},   {0x4102, "r+t"},
    };
    for (const ModeCase& c : cases)
        EXPECT_STREQ(CZelFile::ModeString(c.mode), c.stdioMode) << "mode " << c.mode;
}

struct TextReadCase {
    std::string bytes;
    unsigned count;
    std::string stored;
};

TEST(ZelFile, TextModeReadTable)
{
    // Each row lists the file's bytes, the count asked for and what ends up stored. A CR LF pair
    // is stored as LF, while a lone CR, or a CR at the end of the file, is kept as it is. A \x16
    // byte stops the read, but a high byte such as \xFF does not.
    const TextReadCase cases[] = {
        {"a\r\nb", 4, "a\nb"},
        {"ab\x16" "cd", 5, "ab"},
        {"a\xFF" "b", 3, "a\xFF" "b"},
        {"\r\r\n", 3, "\r\n"},
        {"a\r", 2, "a\r"},
        {"a\nb", 10, "a\nb"},       // the end of the file ends the read
        {"abcdef", 3, "abc"},
        {"a\r\n", 2, "a\r"},        // the LF lies beyond the count
    };
    zeltest::TempDir dir;
    for (const TextReadCase& c : cases) {
        std::string path = dir.Write("text.txt", c.bytes);
        CZelFile file(path.c_str(), ZELFILE_TEXT);
        ASSERT_FALSE(file.IsClosed());
        // The buffer is prefilled with '#' so that bytes Read never wrote cannot match the
        // expectation by chance.
        std::string buffer(c.count + 1, '#');
        // The return value counts bytes stored after translation, not bytes taken from the file.
        unsigned got = file.Read(&buffer[0], c.count);
        EXPECT_EQ(got, c.stored.size()) << c.bytes;
        EXPECT_EQ(buffer.substr(0, got), c.stored);
    }
}

TEST(ZelFile, TextModeReadCountsWholeItems)
{
    zeltest::TempDir dir;
    std::string path = dir.Write("items.txt", "ab\r\ncd");
    CZelFile file(path.c_str(), ZELFILE_TEXT);
    char buffer[8] = {};
    // Six bytes taken from the file, five stored: two whole items of two.
    EXPECT_EQ(file.Read(buffer, 2, 3), 2u);
    // The CR was dropped, so "cd" follows directly after the LF at offset 3.
    EXPECT_EQ(std::string(buffer, 5), "ab\ncd");
}

struct TextWriteCase {
    std::string data;
    unsigned consumed;
    std::string written;
};

TEST(ZelFile, TextModeWriteTable)
{
    // In text mode each LF is written as CR LF and a \x16 byte stops the write. The return value
    // counts input bytes consumed: 2 for "ab\x16c", while "a\nb" consumes 3 and puts 4 bytes on
    // disk.
    const TextWriteCase cases[] = {
        {"a\nb", 3, "a\r\nb"},
        {"ab\x16" "c", 2, "ab"},
        {"\n\n", 2, "\r\n\r\n"},
        {"x\xFF", 2, "x\xFF"},
    };
    zeltest::TempDir dir;
    for (const TextWriteCase& c : cases) {
        std::string path = dir.File("out.txt");
        {
            // The enclosing block destroys the object before the file is read back, so its
            // buffered bytes reach the disk first.
            CZelFile file(path.c_str(), ZELFILE_WRITE | ZELFILE_TEXT);
            ASSERT_FALSE(file.IsClosed());
            EXPECT_EQ(file.Write(c.data.data(), static_cast<unsigned>(c.data.size())), c.consumed);
        }
        EXPECT_EQ(zeltest::TempDir::Read(path), c.written);
    }
}

TEST(ZelFile, BinaryRoundTripInItems)
{
    zeltest::TempDir dir;
    std::string path = dir.File("bin.dat");
    const char data[] = "a\r\nb\x16z";
    {
        CZelFile file(path.c_str(), ZELFILE_WRITE);
        // Three items of two bytes make 6 bytes, but the return value is the item count, 3.
        EXPECT_EQ(file.Write(data, 2, 3), 3u);
        EXPECT_EQ(file.GetPosition(), 6);
    }
    EXPECT_EQ(zeltest::TempDir::Read(path), std::string(data, 6));

    CZelFile file(path.c_str(), 0);
    EXPECT_EQ(file.GetLength(), 6);
    char buffer[8] = {};
    // Items of four, count 2, from a 6-byte file: all 6 bytes are copied, but only one whole item
    // is counted, and the short read leaves the file at its end.
    EXPECT_EQ(file.Read(buffer, 4, 2), 1u);  // one whole item of four
    EXPECT_EQ(std::string(buffer, 6), std::string(data, 6));
    EXPECT_TRUE(file.IsEOF());
}

TEST(ZelFile, ModeDecidesWhatIsAllowed)
{
    zeltest::TempDir dir;
    std::string path = dir.Write("rw.dat", "0123456789");
    char buffer[4];

    // Mode 0 opens for reading only, so Write returns 0. Mode 1 opens for writing only, so Read
    // returns 0, and opening it truncates the ten digits away before "abcd" is written.
    CZelFile readOnly(path.c_str(), 0);
    EXPECT_EQ(readOnly.Write("x", 1), 0u);
    EXPECT_EQ(readOnly.Read(buffer, 4), 4u);
    readOnly.Close();

    CZelFile writeOnly(path.c_str(), 1);
    EXPECT_EQ(writeOnly.Read(buffer, 4), 0u);
    EXPECT_EQ(writeOnly.Write("abcd", 4), 4u);
    writeOnly.Close();

    // Mode 2 reads and writes without truncating. A seek is made between the read and the write
    // because a stdio update stream needs one when switching direction; Seek returns 0 on success,
    // not the position.
    CZelFile both(path.c_str(), 2);
    EXPECT_EQ(both.Read(buffer, 2), 2u);
    EXPECT_EQ(both.Seek(0, SEEK_CUR), 0);
    EXPECT_EQ(both.Write("XY", 2), 2u);
    both.Close();
    EXPECT_EQ(zeltest::TempDir::Read(path), "abXY");

    // After Close, even a read into a null buffer returns 0 without touching the stream.
    EXPECT_EQ(both.Read(nullptr, 4), 0u);
}

TEST(ZelFile, GetLengthKeepsThePosition)
{
    zeltest::TempDir dir;
    std::string path = dir.Write("len.dat", "0123456789");
    CZelFile file(path.c_str(), 0);
    // GetLength must move back to the earlier position after measuring, which is checked by the
    // position still being 3 afterwards.
    EXPECT_EQ(file.Seek(3, SEEK_SET), 0);
    EXPECT_EQ(file.GetLength(), 10);
    EXPECT_EQ(file.GetPosition(), 3);
    EXPECT_EQ(file.SeekToEnd(), 0);
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_EQ(file.SeekToBegin(), 0);
    EXPECT_EQ(file.GetPosition(), 0);
}

TEST(ZelFile, ClosedOrNeverOpenedFileFailsEverything)
{
    zeltest::TempDir dir;
    // A default-constructed object and one whose open failed must behave the same. The failed one
    // still keeps the path it was given.
    CZelFile never;
    CZelFile failed(dir.File("missing").c_str(), 0);
    EXPECT_TRUE(failed.IsClosed());
    EXPECT_EQ(std::string(failed.GetFilePath()), dir.File("missing"));

    for (CZelFile* file : {&never, &failed}) {
        char buffer[4];
        EXPECT_TRUE(file->IsClosed());
        EXPECT_EQ(file->Read(buffer, 4), 0u);
        EXPECT_EQ(file->Write("abcd", 4), 0u);
        // Calls that return a position or status answer ZEL_FAILED. IsEOF reports true and Flush
        // false, while Close still succeeds.
        EXPECT_EQ(file->GetPosition(), ZEL_FAILED);
        EXPECT_EQ(file->Seek(0, SEEK_SET), ZEL_FAILED);
        EXPECT_EQ(file->SeekToEnd(), ZEL_FAILED);
        EXPECT_EQ(file->GetLength(), ZEL_FAILED);
        EXPECT_TRUE(file->IsEOF());
        EXPECT_FALSE(file->Flush());
        EXPECT_TRUE(file->Close());
    }
}

TEST(ZelFile, NullPathChangesNothingAndCloseForgets)
{
    zeltest::TempDir dir;
    std::string path = dir.Write("keep.txt", "x");
    CZelFile file(path.c_str(), 0);
    // Open with a null path fails without closing the current file or forgetting its path.
    EXPECT_FALSE(file.Open(nullptr, 1));
    EXPECT_FALSE(file.IsClosed());
    EXPECT_EQ(std::string(file.GetFilePath()), path);
    EXPECT_TRUE(file.Close());
    // A successful Close clears the stored path to an empty string.
    EXPECT_STREQ(file.GetFilePath(), "");
    EXPECT_EQ(zeltest::TempDir::Read(path), "x");
}

TEST(ZelFile, WriteErrorIsReportedOnClose)
{
    // /dev/full accepts opening, but every write to it fails. The bytes sit in the stdio buffer
    // until Close flushes them, so the error can only surface there: Close returns false yet still
    // closes.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    CZelFile file("/dev/full", ZELFILE_WRITE);
    ASSERT_FALSE(file.IsClosed());
    file.Write("data", 4);  // buffered by stdio
    EXPECT_FALSE(file.Close());
    EXPECT_TRUE(file.IsClosed());
}

// Reading opens regular files only: a FIFO, a device or a directory in
// place of a file is refused at once instead of waiting or reading on.
TEST(ZelFile, ReadOnlyOpenRefusesWhatIsNoRegularFile)
{
    zeltest::TempDir dir;
    zeltest::NonRegularFiles special;
    zeltest::Watchdog watchdog(60, "opening files that are no regular files");
    for (zeltest::NonRegularFiles::Kind kind : zeltest::NonRegularFiles::Kinds()) {
        SCOPED_TRACE(zeltest::NonRegularFiles::Name(kind));
        std::string path = special.Make(dir.File("special"), kind);
        // Every read-only mode, with and without the text flag, must refuse the special file.
        for (unsigned mode : {0u, unsigned(ZELFILE_BINARY), unsigned(ZELFILE_TEXT)}) {
            CZelFile file;
            EXPECT_FALSE(file.Open(path.c_str(), mode)) << "mode " << mode;
            EXPECT_TRUE(file.IsClosed());
        }
        errno = 0;
        // The helper reports refusal as a null stream with errno set to EINVAL.
        FILE* stream = CZelFile::OpenRegular(path.c_str(), "rb");
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(errno, EINVAL);
        if (stream)
            fclose(stream);
        // The descriptor form refuses the same files with ZEL_FAILED, and OpenErrorText supplies
        // the matching message.
        EXPECT_EQ(CZelFile::OpenRegularDescriptor(path.c_str()), ZEL_FAILED);
        EXPECT_STREQ(CZelFile::OpenErrorText(EINVAL), "not a regular file");
    }
}

TEST(ZelFile, OpenRegularReadsRegularFilesAndLinksToThem)
{
    zeltest::TempDir dir;
    std::string path = dir.Write("plain.txt", "abc");
    std::string link = dir.File("link.txt");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    // A symbolic link to a regular file is followed and accepted.
    for (const std::string& name : {path, link}) {
        FILE* stream = CZelFile::OpenRegular(name.c_str(), "r");
        ASSERT_NE(stream, nullptr) << name;
        char bytes[4] = {};
        EXPECT_EQ(fread(bytes, 1, 4, stream), 3u);
        EXPECT_STREQ(bytes, "abc");
        fclose(stream);
    }
    errno = 0;
    // A missing file keeps the errno from the failed open, ENOENT, rather than EINVAL.
    EXPECT_EQ(CZelFile::OpenRegular(dir.File("missing").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // Only plain read modes are accepted: update and write modes are refused, as is a null path.
    EXPECT_EQ(CZelFile::OpenRegular(path.c_str(), "r+"), nullptr);
    EXPECT_EQ(CZelFile::OpenRegular(path.c_str(), "w"), nullptr);
    EXPECT_EQ(CZelFile::OpenRegular(nullptr, "r"), nullptr);
}

} // namespace
