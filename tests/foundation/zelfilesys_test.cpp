/*
 * Tests the file-system helpers. These cover attribute words derived from modes and access rights;
 * existence checks that tell files from directories; size and time queries; create, rename, remove
 * and copy; recursive directory creation; path expansion against HOME and the working directory;
 * temporary file names; and free-space queries. Each test builds its own tree in a TempDir and
 * checks both the return values and the effects on disk. On failure it checks that out-parameters
 * were kept or zeroed as expected. ScopedEnv and WorkingDirectory change process-wide state for
 * one test and restore it when destroyed. Several tests skip as the superuser, without /dev/full,
 * or without a read-only mount.
 */
#include "files/zelfilesys.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/read_only_mount.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {


// Sets an environment variable, or removes it when the value is null, for the object's lifetime.
// On destruction it restores the earlier value, or removes the variable if it was absent.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = getenv(name);
        m_bHad = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_bHad)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    // This flag tells a variable that was set to an empty string apart from one that was absent;
    // m_old alone holds "" in both cases.
    bool m_bHad = false;
};

std::string Cwd()
{
    // On glibc, a null buffer with size 0 makes getcwd allocate as much as the path needs, so the
    // very long paths in LongWorkingDirectory fit. A failure gives "".
    char* dir = getcwd(nullptr, 0);
    std::string result = dir ? dir : "";
    free(dir);
    return result;
}

bool IsRoot()
{
    return geteuid() == 0;
}

TEST(ZelFileSys, FixedAnswers)
{
    // These answers do not depend on the file system: names are case-sensitive, the default
    // attribute words are fixed, volume labels cannot be set and the root is not removable.
    EXPECT_TRUE(zelGetSystemCaseSensitivity());
    EXPECT_EQ(zelGetDefaultAttributes(), 0x81A40020UL);
    EXPECT_EQ(zelGetDefaultDirAttributes(), 0x41FF0010UL);
    EXPECT_FALSE(zelSetVolLabel("/", "x"));
    EXPECT_FALSE(zelIsDriveRemovable("/"));
    // zelIsDirectory tests a single bit: 0x10 counts and 0x80 does not. Each default word is
    // classified according to whether it is the file default or the directory default.
    EXPECT_EQ(zelIsDirectory(0x10), 1);
    EXPECT_EQ(zelIsDirectory(0x80), 0);
    EXPECT_EQ(zelIsDirectory(zelGetDefaultDirAttributes()), 1);
    EXPECT_EQ(zelIsDirectory(zelGetDefaultAttributes()), 0);
}

TEST(ZelFileSys, ExistenceTable)
{
    zeltest::TempDir dir;
    std::string file = dir.Write("f.txt", "x");
    std::string sub = dir.File("sub");
    ASSERT_TRUE(zelCreateDirectory(sub.c_str()));
    std::string link = dir.File("link");
    ASSERT_EQ(symlink(sub.c_str(), link.c_str()), 0);

    // zelFileExists returns 1 for a regular file, -1 (ZEL_FILE_IS_DIRECTORY) for a directory and 0
    // for anything missing. A symbolic link to a directory counts as a directory. A path through a
    // file, and the empty path, count as missing.
    struct Case {
        std::string path;
        int exists;
        bool directory;
    };
    const Case cases[] = {
        {file, 1, false},
        {sub, -1, true},
        {link, -1, true},
        {dir.File("missing"), 0, false},
        {dir.File("f.txt/x"), 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zelFileExists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(zelDirectoryExists(c.path.c_str()), c.directory) << c.path;
    }
    EXPECT_EQ(zelFileExists(nullptr), 0);
    EXPECT_FALSE(zelDirectoryExists(nullptr));
}

TEST(ZelFileSys, DirectoryThatCannotBeEnteredDoesNotCount)
{
    if (IsRoot())
        GTEST_SKIP() << "root enters every directory";
    zeltest::TempDir dir;
    std::string closed = dir.File("closed");
    ASSERT_TRUE(zelCreateDirectory(closed.c_str()));
    // Mode 0600 removes search permission, so the directory cannot be entered by a process without
    // privileges.
    ASSERT_EQ(chmod(closed.c_str(), 0600), 0);
    EXPECT_FALSE(zelDirectoryExists(closed.c_str()));
    // The same directory is then reported by zelFileExists as 1, the answer for a file, not -1.
    EXPECT_EQ(zelFileExists(closed.c_str()), 1);
    // Search permission is restored so the TempDir can remove the directory.
    chmod(closed.c_str(), 0755);
}

TEST(ZelFileSys, ExistenceTestsLeaveTheWorkingDirectoryAlone)
{
    zeltest::TempDir dir;
    // The working directory is recorded first so the test can show that existence checks and
    // zelForceDirectory do not leave it changed.
    std::string before = Cwd();
    EXPECT_TRUE(zelDirectoryExists(dir.Path().c_str()));
    EXPECT_EQ(zelFileExists(dir.Path().c_str()), ZEL_FILE_IS_DIRECTORY);
    EXPECT_TRUE(zelForceDirectory(dir.File("a/b").c_str()));
    EXPECT_EQ(Cwd(), before);
}

TEST(ZelFileSys, AttributeTable)
{
    zeltest::TempDir dir;
    struct Case {
        const char* name;
        bool directory;
        mode_t mode;
        unsigned long attr;
    };
    // Each row sets a mode through zelSetFileAttr and expects an attribute word. A directory gives
    // 0x10 and a 0444 file gives 0x01; the other file modes, 0400 and 0555 among them, give 0x80.
    const Case cases[] = {
        {"dir", true, 0755, 0x10},
        {"file-0444", false, 0444, 0x01},
        {"file-0644", false, 0644, 0x80},
        {"file-0400", false, 0400, 0x80},
        {"file-0555", false, 0555, 0x80},
    };
    for (const Case& c : cases) {
        std::string path = dir.File(c.name);
        if (c.directory)
            ASSERT_TRUE(zelCreateDirectory(path.c_str()));
        else
            dir.Write(c.name, "x");
        ASSERT_TRUE(zelSetFileAttr(path.c_str(), c.mode));
        unsigned long attr = 0;
        EXPECT_TRUE(zelGetFileAttr(path.c_str(), attr)) << c.name;
        EXPECT_EQ(attr, c.attr) << c.name;
        // Write permission is restored after each row so the directory can be cleaned up.
        chmod(path.c_str(), 0755);
    }
    // A failed query must leave the out-parameter at its prior value, 0x1234.
    unsigned long attr = 0x1234;
    EXPECT_FALSE(zelGetFileAttr(dir.File("missing").c_str(), attr));
    EXPECT_EQ(attr, 0x1234UL);
    EXPECT_FALSE(zelSetFileAttr(dir.File("missing").c_str(), 0644));
}

// The attributes of a directory, seen by a process without privileges:
// this one, or a child with the ids of nobody when the test runs as the
// superuser, who may write anywhere its file system lets it. 0 when all
// were as expected; else the index of the first that was not, plus one;
// kClosed when the directories cannot be reached without privileges.
const int kClosed = 101;

// Runs the check directly for an unprivileged process. For the superuser it forks a child that
// drops to nobody's group and user ids and reports the check's result as its exit status. The
// child exits 100 when it cannot drop privileges. The parent returns -1 when fork or wait fails or
// the child did not exit normally.
int UnprivilegedDirectoryAttributes(const std::string& parent,
                                    const std::vector<std::pair<std::string, unsigned long>>& expected)
{
    auto check = [&]() {
        // AT_EACCESS makes the search-permission test use the effective ids, which are nobody's in
        // the child.
        if (faccessat(AT_FDCWD, parent.c_str(), X_OK, AT_EACCESS) != 0)
            return kClosed;
        for (size_t i = 0; i < expected.size(); ++i) {
            unsigned long attr = 0;
            if (!zelGetFileAttr(expected[i].first.c_str(), attr) || attr != expected[i].second)
                return static_cast<int>(i) + 1;
        }
        return 0;
    };
    if (geteuid() != 0)
        return check();
    const uid_t kNobody = 65534;
    const pid_t child = fork();
    if (child == 0)
        _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 ? check() : 100);
    int status = 0;
    // Only a normal exit carries a result; a signal or a failed wait yields -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A directory is read-only where the process cannot make a file in it: by
// its mode, for a process without privileges.
TEST(ZelFileSys, DirectoryIsReadOnlyWhereItsModeStopsTheProcess)
{
    zeltest::TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // open to the unprivileged child
    // Only 0777 lets nobody both make files in the directory and enter it. Removing write (0555),
    // search (0666) or both (0444) marks the directory read-only.
    const struct {
        const char* name;
        mode_t mode;
        unsigned long attr;
    } modes[] = {
        {"open", 0777, ZEL_ATTR_DIRECTORY},
        {"no-write", 0555, ZEL_ATTR_DIRECTORY | ZEL_ATTR_READONLY},
        {"no-search", 0666, ZEL_ATTR_DIRECTORY | ZEL_ATTR_READONLY},
        {"read-only bits", 0444, ZEL_ATTR_DIRECTORY | ZEL_ATTR_READONLY},
    };
    std::vector<std::pair<std::string, unsigned long>> expected;
    for (const auto& m : modes) {
        const std::string path = dir.File(m.name);
        ASSERT_TRUE(zelCreateDirectory(path.c_str()));
        ASSERT_EQ(chmod(path.c_str(), m.mode), 0);
        expected.emplace_back(path, m.attr);
    }
    const int wrong = UnprivilegedDirectoryAttributes(dir.Path(), expected);
    if (wrong == kClosed)
        GTEST_SKIP() << dir.Path() << " cannot be reached without privileges";
    EXPECT_EQ(wrong, 0) << (wrong > 0 ? modes[wrong - 1].name : "the child did not run");
    // The superuser passes the mode bits.
    if (geteuid() == 0) {
        // When run as the superuser, the same no-write directory must come back without the
        // read-only flag, since mode bits do not stop that user.
        unsigned long attr = 0;
        ASSERT_TRUE(zelGetFileAttr(dir.File("no-write").c_str(), attr));
        EXPECT_EQ(attr, ZEL_ATTR_DIRECTORY);
    }
}

// A read-only file system stops everyone, the superuser too.
TEST(ZelFileSys, DirectoryOnAReadOnlyFileSystemIsReadOnly)
{
    zeltest::TempDir dir;
    const std::string mounted = dir.File("mounted");
    ASSERT_TRUE(zelCreateDirectory(mounted.c_str()));
    // Mounting usually needs privileges, so the test skips with the reason the helper reports.
    zeltest::ReadOnlyMount ro(mounted);
    if (!ro.Ok())
        GTEST_SKIP() << ro.Why();
    unsigned long attr = 0;
    ASSERT_TRUE(zelGetFileAttr(mounted.c_str(), attr));
    EXPECT_EQ(attr, ZEL_ATTR_DIRECTORY | ZEL_ATTR_READONLY);
    EXPECT_TRUE(zelIsDirectory(attr));
}

TEST(ZelFileSys, SizeAndTimes)
{
    zeltest::TempDir dir;
    std::string path = dir.Write("sized", std::string(1234, 'x'));
    unsigned long size = 0;
    EXPECT_TRUE(zelGetFileSize(path.c_str(), size));
    EXPECT_EQ(size, 1234UL);

    // The modification time is set in whole seconds and read back unchanged.
    EXPECT_TRUE(zelSetFileModTime(path.c_str(), 1000000000L));
    long time = 0;
    EXPECT_TRUE(zelGetFileModTime(path.c_str(), time));
    EXPECT_EQ(time, 1000000000L);

    std::string missing = dir.File("missing");
    // The sentinel 7 shows that a failed size query leaves its out-parameter alone.
    size = 7;
    time = 7;
    EXPECT_FALSE(zelGetFileSize(missing.c_str(), size));
    EXPECT_FALSE(zelGetFileModTime(missing.c_str(), time));
    EXPECT_FALSE(zelSetFileModTime(missing.c_str(), 0));
    EXPECT_EQ(size, 7UL);
}

TEST(ZelFileSys, CreateRenameRemove)
{
    zeltest::TempDir dir;
    std::string sub = dir.File("sub");
    EXPECT_TRUE(zelCreateDirectory(sub.c_str()));
    // Creating a directory that already exists fails.
    EXPECT_FALSE(zelCreateDirectory(sub.c_str()));
    // A missing parent is not created; zelForceDirectory is the call that does that.
    EXPECT_FALSE(zelCreateDirectory(dir.File("x/y").c_str()));  // one level only
    struct stat info;
    ASSERT_EQ(stat(sub.c_str(), &info), 0);

    std::string from = dir.Write("from", "data");
    std::string to = dir.File("sub/to");
    EXPECT_TRUE(zelRenameFile(from.c_str(), to.c_str()));
    EXPECT_EQ(zelFileExists(from.c_str()), 0);
    EXPECT_EQ(zeltest::TempDir::Read(to), "data");
    // Once the source has been moved away, a second rename fails, and so does a second remove.
    EXPECT_FALSE(zelRenameFile(from.c_str(), to.c_str()));
    EXPECT_TRUE(zelRemoveFile(to.c_str()));
    EXPECT_FALSE(zelRemoveFile(to.c_str()));
}

TEST(ZelFileSys, CopyFile)
{
    zeltest::TempDir dir;
    std::string big(200000, '\0');
    // The pattern i * 7 + i / 300 changes from byte to byte, so a dropped, repeated or reordered
    // stretch of the 200000 bytes would not compare equal.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 300);
    std::string from = dir.Write("from.bin", big);
    std::string to = dir.File("to.bin");

    EXPECT_TRUE(zelCopyFile(from.c_str(), to.c_str(), false));
    EXPECT_EQ(zeltest::TempDir::Read(to), big);

    // An existing target needs overwrite.
    std::string other = dir.Write("other.bin", "other");
    // Without overwrite, an existing target makes the copy fail and keeps its content.
    EXPECT_FALSE(zelCopyFile(other.c_str(), to.c_str(), false));
    EXPECT_EQ(zeltest::TempDir::Read(to), big);
    EXPECT_TRUE(zelCopyFile(other.c_str(), to.c_str(), true));
    EXPECT_EQ(zeltest::TempDir::Read(to), "other");

    // An empty file is copied whole.
    std::string empty = dir.Write("empty", "");
    std::string emptyCopy = dir.File("empty-copy");
    EXPECT_TRUE(zelCopyFile(empty.c_str(), emptyCopy.c_str(), false));
    EXPECT_EQ(zelFileExists(emptyCopy.c_str()), 1);
    EXPECT_EQ(zeltest::TempDir::Read(emptyCopy), "");

    // A failed copy must not leave a target behind.
    EXPECT_FALSE(zelCopyFile(dir.File("missing").c_str(), dir.File("never").c_str(), true));
    EXPECT_EQ(zelFileExists(dir.File("never").c_str()), 0);
    // A target in a directory that does not exist fails, and so does a null source.
    EXPECT_FALSE(zelCopyFile(from.c_str(), dir.File("no/such/dir").c_str(), true));
    EXPECT_FALSE(zelCopyFile(nullptr, to.c_str(), true));
}

TEST(ZelFileSys, CopyOntoItselfIsRefusedAndKeepsTheFile)
{
    zeltest::TempDir dir;
    std::string path = dir.Write("self.txt", "precious");
    std::string hard = dir.File("hard.txt");
    std::string soft = dir.File("soft.txt");
    ASSERT_EQ(link(path.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink(path.c_str(), soft.c_str()), 0);
    // Four spellings reach the same file: the path itself, a path with "/./", a hard link and a
    // symbolic link.
    const std::string spellings[] = {path, dir.Path() + "/./self.txt", hard, soft};
    for (const std::string& to : spellings) {
        // The copy must be refused even with overwrite, because opening the target for writing
        // would truncate the very file being read.
        EXPECT_FALSE(zelCopyFile(path.c_str(), to.c_str(), true)) << to;
        EXPECT_EQ(zeltest::TempDir::Read(path), "precious") << to;
    }
}

TEST(ZelFileSys, CopyReportsWriteErrors)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    zeltest::TempDir dir;
    std::string from = dir.Write("from", std::string(100, 'x'));
    // Every write to /dev/full fails, so the copy must report failure rather than success.
    EXPECT_FALSE(zelCopyFile(from.c_str(), "/dev/full", true));
}

TEST(ZelFileSys, ForceDirectory)
{
    zeltest::TempDir dir;
    // A trailing slash is accepted, and all missing levels are created.
    std::string deep = dir.File("a/b/c/");
    EXPECT_TRUE(zelForceDirectory(deep.c_str()));
    EXPECT_TRUE(zelDirectoryExists(dir.File("a/b/c").c_str()));
    EXPECT_TRUE(zelForceDirectory(deep.c_str()));
    // The root, however many slashes spell it, counts as already present.
    EXPECT_TRUE(zelForceDirectory("/"));
    EXPECT_TRUE(zelForceDirectory("///"));
    EXPECT_TRUE(zelForceDirectory(dir.Path().c_str()));

    // A file in the way.
    dir.Write("file", "x");
    // A regular file in the way, either in the path or at the target itself, makes creation fail.
    EXPECT_FALSE(zelForceDirectory(dir.File("file/sub").c_str()));
    EXPECT_FALSE(zelForceDirectory(dir.File("file").c_str()));
    EXPECT_FALSE(zelForceDirectory(""));
    EXPECT_FALSE(zelForceDirectory(nullptr));

    // Relative to the working directory.
    zeltest::WorkingDirectory cwd(dir.Path());
    ASSERT_TRUE(cwd.Ok());
    // A relative path is resolved from the working directory.
    EXPECT_TRUE(zelForceDirectory("rel/x"));
    EXPECT_TRUE(zelDirectoryExists(dir.File("rel/x").c_str()));
}

TEST(ZelFileSys, ReadDirectory)
{
    zeltest::TempDir dir;
    dir.Write("one", "1");
    dir.Write("two", "2");
    CZelListString names;
    // The list already holds an entry, to show that reading appends to it rather than replacing
    // it.
    names.AddTail("kept");
    EXPECT_TRUE(zelReadDirectory(dir.Path().c_str(), names));
    // The count includes "." and "..", so "kept" plus four entries from the directory makes five.
    EXPECT_EQ(names.GetCount(), 5);
    for (const char* name : {"kept", ".", "..", "one", "two"})
        EXPECT_NE(names.Find(name), nullptr) << name;
    // A failed read leaves the list as it was.
    EXPECT_FALSE(zelReadDirectory(dir.File("missing").c_str(), names));
    EXPECT_EQ(names.GetCount(), 5);
}

TEST(ZelFileSys, ExpandPathTable)
{
    zeltest::TempDir dir;
    ScopedEnv home("HOME", "/home/u");
    zeltest::WorkingDirectory cwd(dir.Path());
    ASSERT_TRUE(cwd.Ok());
    const std::string w = Cwd();
    struct Case {
        std::string path;
        std::string expanded;
    };
    // A leading "~" becomes HOME, while a "~" inside a name stays as it is. A relative path gets
    // the working directory and "/" in front, with "." and ".." kept unresolved; an empty path
    // gives the working directory plus "/".
    const Case cases[] = {
        {"/abs/x", "/abs/x"},
        {"~/a~b", "/home/u/a~b"},
        {"~", "/home/u"},
        {"./x/./y", w + "/x/./y"},
        {"x", w + "/x"},
        {"../x", w + "/../x"},
        {"", w + "/"},
    };
    for (const Case& c : cases) {
        CZelString path(c.path.c_str());
        EXPECT_TRUE(zelExpandPath(path)) << c.path;
        EXPECT_EQ(std::string(path), c.expanded);
    }
    // Without HOME a leading "~" cannot be expanded: the call fails and leaves the string
    // unchanged.
    ScopedEnv noHome("HOME", nullptr);
    CZelString tilde("~/x");
    EXPECT_FALSE(zelExpandPath(tilde));
    EXPECT_STREQ(tilde, "~/x");
}

TEST(ZelFileSys, LongWorkingDirectory)
{
    zeltest::TempDir dir;
    std::string deep = dir.Path();
    // Components of 60 characters are added until the path is at least 400 characters long.
    while (deep.size() < 400)
        deep += "/" + std::string(60, 'd');
    ASSERT_TRUE(zelForceDirectory(deep.c_str()));
    zeltest::WorkingDirectory cwd(deep);
    ASSERT_TRUE(cwd.Ok());
    CZelString out("unchanged");
    // The whole long directory must come back, both here and as the prefix added by zelExpandPath.
    EXPECT_TRUE(zelGetCurrentDirectory(out));
    EXPECT_EQ(std::string(out), Cwd());
    CZelString relative("x");
    EXPECT_TRUE(zelExpandPath(relative));
    EXPECT_EQ(std::string(relative), Cwd() + "/x");
}

TEST(ZelFileSys, ChangeDirectory)
{
    zeltest::TempDir dir;
    zeltest::WorkingDirectory cwd("/");
    ASSERT_TRUE(cwd.Ok());
    EXPECT_TRUE(zelChangeDirectory(dir.Path().c_str()));
    CZelString now;
    EXPECT_TRUE(zelGetCurrentDirectory(now));
    // The working directory is reported with symbolic links resolved, so the comparison is made
    // against realpath of the TempDir.
    char* real = realpath(dir.Path().c_str(), nullptr);
    EXPECT_STREQ(now, real);
    free(real);
    EXPECT_FALSE(zelChangeDirectory(dir.File("missing").c_str()));
}

TEST(ZelFileSys, TemporaryFiles)
{
    zeltest::TempDir dir;
    std::string tmp = dir.File("tmp");
    ASSERT_TRUE(zelCreateDirectory(tmp.c_str()));
    // TMPDIR points at a fresh directory, and zelGetTmpPath returns it unchanged.
    ScopedEnv env("TMPDIR", tmp.c_str());
    EXPECT_STREQ(zelGetTmpPath(), tmp.c_str());

    // Without a directory: $TMPDIR.
    CZelString name = zelGetTmpFileName(nullptr, 0);
    ASSERT_FALSE(name.IsEmpty());
    EXPECT_EQ(std::string(name).substr(0, tmp.size() + 4), tmp + "/ZEL");
    // The name is TMPDIR, then "/ZEL", then six more characters: the TMPDIR length plus 10 in all.
    // The file is created empty, so the name is taken.
    EXPECT_EQ(name.GetLength(), static_cast<int>(tmp.size()) + 10);
    EXPECT_EQ(zelFileExists(name), 1);
    EXPECT_EQ(zeltest::TempDir::Read(std::string(name)), "");

    // A directory with room is used.
    CZelString inDir = zelGetTmpFileName(dir.Path().c_str(), 1);
    // The second argument is the room needed. A directory with enough room is used in place of
    // TMPDIR, and the name differs from the earlier one.
    EXPECT_EQ(std::string(inDir).substr(0, dir.Path().size() + 4), dir.Path() + "/ZEL");
    EXPECT_NE(std::string(inDir), std::string(name));

    // A directory that cannot take the file falls back to $TMPDIR.
    CZelString fallback = zelGetTmpFileName(dir.File("missing").c_str(), 0);
    // A directory that does not exist cannot hold the file, so the name falls back to TMPDIR.
    EXPECT_EQ(std::string(fallback).substr(0, tmp.size() + 4), tmp + "/ZEL");

    // No directory anywhere has this much room.
    if (zelGetDeviceFreeSpace(tmp.c_str()) < ULONG_MAX && zelGetDeviceFreeSpace(".") < ULONG_MAX) {
        // The check only runs when both devices report less than ULONG_MAX free, since only then
        // can no directory have that much room; the result is an empty name.
        EXPECT_STREQ(zelGetTmpFileName(nullptr, ULONG_MAX), "");
    }

    ScopedEnv unset("TMPDIR", nullptr);
    // Without TMPDIR, the temporary path is /tmp.
    EXPECT_STREQ(zelGetTmpPath(), "/tmp");
}

TEST(ZelFileSys, DeviceFreeSpace)
{
    zeltest::TempDir dir;
    // An existing directory reports some free space; a missing path or a null one reports 0.
    EXPECT_GT(zelGetDeviceFreeSpace(dir.Path().c_str()), 0u);
    EXPECT_EQ(zelGetDeviceFreeSpace(dir.File("missing").c_str()), 0u);
    EXPECT_EQ(zelGetDeviceFreeSpace(nullptr), 0u);

    // What a process without privileges may fill is part of what is free.
    uint64_t free = 0, available = 0;
    // free and available are 64-bit values, so large devices are not clipped to unsigned long.
    ASSERT_TRUE(zelGetDeviceSpace(dir.Path().c_str(), free, available));
    EXPECT_GT(free, 0u);
    // What a process without privileges may fill never exceeds what is free.
    EXPECT_LE(available, free);
    const std::string missing = dir.File("missing");
    for (const char* path : {missing.c_str(), static_cast<const char*>(nullptr)}) {
        // The sentinel 7 shows that failure sets both out-parameters to 0 rather than leaving them
        // alone.
        free = available = 7;
        EXPECT_FALSE(zelGetDeviceSpace(path, free, available));
        EXPECT_EQ(free, 0u);
        EXPECT_EQ(available, 0u);
    }
}

} // namespace
