// Large-file interfaces, so i386 sizes and free space do not overflow.
#define _FILE_OFFSET_BITS 64

#include "files/zelfilesys.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utime.h>

#include "files/zelpath.h"

namespace {

const char kTmpTemplate[] = "ZELXXXXXX";

// Whether this process may make a file in the directory: its rights by
// its effective ids (a superuser passes the mode bits), and a file system
// mounted for writing (EROFS otherwise, for the superuser too).
bool CanCreateIn(const char* directory)
{
    return faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0;
}

// Closes the stream; false when that or an earlier write failed.
bool CloseChecked(FILE* file)
{
    bool ok = !ferror(file);
    // fclose stands first in the && so the stream is always closed, even when ferror already
    // reported a failure; fclose also flushes buffered output, and a failed flush shows in its
    // result.
    return (fclose(file) == 0) && ok;
}

// Copies the contents of one open stream to another in pieces.
bool CopyStream(FILE* in, FILE* out)
{
    char buffer[65536];
    size_t got;
    // The loop ends on end of file and on a read error alike; the ferror check after it tells the
    // two apart. A short fwrite means a write error.
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (fwrite(buffer, 1, got, out) != got)
            return false;
    }
    return !ferror(in);
}

// A directory (not a missing path, whose free space reads as 0) with room.
bool HasRoom(const char* dir, unsigned long minFree)
{
    return dir && zelDirectoryExists(dir) && zelGetDeviceFreeSpace(dir) >= minFree;
}

bool SameFile(const char* a, const char* b)
{
    struct stat sa, sb;
    // Device and inode numbers match for two spellings or hard links of one file; false when
    // either path cannot be stat'ed, as for a target that does not exist yet.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

bool zelGetSystemCaseSensitivity()
{
    return true;
}

unsigned long zelGetDefaultAttributes()
{
    return 0x81A40020UL;
}

unsigned long zelGetDefaultDirAttributes()
{
    return 0x41FF0010UL;
}

uint64_t zelGetDeviceFreeSpace(const char* path)
{
    uint64_t free = 0, available = 0;
    zelGetDeviceSpace(path, free, available);
    return free;
}

bool zelGetDeviceSpace(const char* path, uint64_t& free, uint64_t& available)
{
    free = available = 0;
    struct statfs info;
    if (!path || statfs(path, &info) != 0)
        return false;
    // Widening before multiplying keeps the product from overflowing a narrower field type: 2^31
    // blocks of 4096 bytes give 2^43 bytes.
    free = static_cast<uint64_t>(info.f_bfree) * static_cast<uint64_t>(info.f_bsize);
    available = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_bsize);
    return true;
}

CZelString zelGetTmpPath()
{
    const char* dir = getenv("TMPDIR");
    return CZelString(dir ? dir : "/tmp");
}

bool zelGetCurrentDirectory(CZelString& out)
{
    char* dir = getcwd(nullptr, 0);
    if (!dir)
        return false;
    out = dir;
    free(dir);
    return true;
}

CZelString zelGetTmpFileName(const char* dir, unsigned long minFree)
{
    CZelString where;
    if (HasRoom(dir, minFree)) {
        where = dir;
    } else {
        where = zelGetTmpPath();
        // zelGetCurrentDirectory overwrites where, and the && makes it run only after the
        // temporary directory lacked room.
        if (!HasRoom(where, minFree) && !(zelGetCurrentDirectory(where) && HasRoom(where, minFree)))
            return CZelString();
    }
    CZelString name = where + CZelPathComponent::m_cSeparator + kTmpTemplate;
    // mkstemp requires the name to end in six 'X' characters; it creates the file exclusively and
    // writes the chosen characters into name's buffer, so the returned name is the file that now
    // exists.
    int fd = mkstemp(name.GetBuffer(name.GetLength()));
    name.ReleaseBuffer();
    if (fd < 0)
        return CZelString();
    // Only the descriptor is closed; the empty file stays on disk under the returned name.
    close(fd);
    return name;
}

bool zelChangeDirectory(const char* path)
{
    return path && chdir(path) == 0;
}

bool zelSetFileAttr(const char* path, unsigned long mode)
{
    return path && chmod(path, static_cast<mode_t>(mode)) == 0;
}

bool zelGetFileAttr(const char* path, unsigned long& attr)
{
    struct stat info;
    if (!path || stat(path, &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        attr = CanCreateIn(path) ? ZEL_ATTR_DIRECTORY : ZEL_ATTR_DIRECTORY | ZEL_ATTR_READONLY;
    else if ((info.st_mode & 0777) == 0444)
        attr = ZEL_ATTR_READONLY;
    else
        attr = ZEL_ATTR_NORMAL;
    return true;
}

bool zelGetFileModTime(const char* path, long& time)
{
    struct stat info;
    if (!path || stat(path, &info) != 0)
        return false;
    time = static_cast<long>(info.st_mtime);
    return time != -1;
}

bool zelSetFileModTime(const char* path, long time)
{
    if (!path)
        return false;
    struct utimbuf times;
    times.actime = ::time(nullptr);
    times.modtime = static_cast<time_t>(time);
    return utime(path, &times) == 0;
}

bool zelGetFileSize(const char* path, unsigned long& size)
{
    struct stat info;
    if (!path || stat(path, &info) != 0)
        return false;
    // With 64-bit file offsets st_size can exceed a 32-bit unsigned long; a 5 GiB file there
    // yields false rather than a truncated size.
    if (static_cast<unsigned long long>(info.st_size) > ULONG_MAX)
        return false;
    size = static_cast<unsigned long>(info.st_size);
    return true;
}

bool zelCreateDirectory(const char* path)
{
    return path && mkdir(path, 0755) == 0;
}

bool zelSetVolLabel(const char*, const char*)
{
    return false;
}

bool zelRemoveFile(const char* path)
{
    return path && unlink(path) == 0;
}

bool zelRenameFile(const char* from, const char* to)
{
    return from && to && rename(from, to) == 0;
}

bool zelDirectoryExists(const char* path)
{
    // Never chdir: the working directory belongs to every thread at once.
    struct stat info;
    // A directory without search permission for this process counts as not existing.
    return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode) && access(path, X_OK) == 0;
}

bool zelIsDriveRemovable(const char*)
{
    return false;
}

int zelIsDirectory(unsigned long attr)
{
    return (attr & ZEL_ATTR_DIRECTORY) ? 1 : 0;
}

int zelFileExists(const char* path)
{
    if (!path || access(path, F_OK) != 0)
        return ZEL_FILE_MISSING;
    // Because zelDirectoryExists needs search permission, a directory that cannot be entered
    // reports ZEL_FILE_PRESENT.
    return zelDirectoryExists(path) ? ZEL_FILE_IS_DIRECTORY : ZEL_FILE_PRESENT;
}

bool zelCopyFile(const char* from, const char* to, bool overwrite)
{
    if (!from || !to)
        return false;
    // Any nonzero result, a file or an enterable directory, counts as an existing target.
    if (!overwrite && zelFileExists(to) != 0)
        return false;
    // Opening the target would empty the source.
    if (SameFile(from, to))
        return false;
    FILE* in = fopen(from, "rb");
    if (!in)
        return false;
    FILE* out = fopen(to, "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    bool ok = CopyStream(in, out);
    // CloseChecked stands first so out is closed even after a failed copy, and a failed close
    // fails the copy too.
    ok = CloseChecked(out) && ok;
    fclose(in);
    return ok;
}

bool zelForceDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    CZelString dir(path);
    // Trailing separators go first, so "/a/b/" is handled as "/a/b" and a path made only of
    // separators becomes the root.
    dir.TrimRight(CZelPathComponent::m_cSeparator);
    if (dir.IsEmpty())
        dir = CZelString(CZelPathComponent::m_cSeparator, 1);  // the root
    CZelPathComponent split(dir);
    CZelString parent = split.GetFilePath();
    // Recursion stops at an existing enterable directory or where the parent equals the path: the
    // root, or "." for a relative path such as "a/b", which climbs through "a" to ".".
    if (parent == dir || zelFileExists(dir) == -1)
        return true;
    // Parents are made first, top down; if dir then exists as a plain file, mkdir fails with
    // EEXIST and the directory check returns false.
    if (!zelForceDirectory(parent))
        return false;
    // Another thread or process may have made it in the meantime.
    return zelCreateDirectory(dir) || (errno == EEXIST && zelDirectoryExists(dir));
}

bool zelReadDirectory(const char* path, CZelListString& names)
{
    DIR* dir = path ? opendir(path) : nullptr;
    if (!dir)
        return false;
    while (struct dirent* entry = readdir(dir))
        names.AddTail(entry->d_name);
    closedir(dir);
    return true;
}

bool zelExpandPath(CZelString& path)
{
    if (path.StartWith("/"))
        return true;
    if (path.StartWith("~")) {
        const char* home = getenv("HOME");
        if (!home)
            return false;
        path = CZelString(home) + path.Mid(1);
        return true;
    }
    CZelString dir;
    zelGetCurrentDirectory(dir);
    // Trimming and then appending one separator keeps a working directory of "/" from giving "//":
    // with "/home/u", "./a" becomes "/home/u/a", while "../a" stays unnormalized as
    // "/home/u/../a".
    dir.TrimRight(CZelPathComponent::m_cSeparator);
    dir += CZelPathComponent::m_cSeparator;
    if (path.StartWith("./"))
        path = dir + path.Mid(2);
    else
        path = dir + path;
    return true;
}
