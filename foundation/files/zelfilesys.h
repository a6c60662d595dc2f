#ifndef ZEL_FILESYS_H
#define ZEL_FILESYS_H

// File-system functions with Windows-style attribute words. None throws,
// logs or changes the working directory; each reports failure through its
// result.

#include <cstdint>

#include "strings/zellist.h"
#include "strings/zelstring.h"

// Attribute bits (low half of an attribute word).
enum : unsigned long {
    ZEL_ATTR_READONLY = 0x01,
    ZEL_ATTR_DIRECTORY = 0x10,
    ZEL_ATTR_ARCHIVE = 0x20,
    ZEL_ATTR_NORMAL = 0x80,
};

bool zelGetSystemCaseSensitivity();
// Mode 0100644 in the high half, archive in the low half.
unsigned long zelGetDefaultAttributes();
// Mode 040777 in the high half, directory in the low half.
unsigned long zelGetDefaultDirAttributes();

// Free bytes (blocks reserved for the superuser included); 0 on failure.
uint64_t zelGetDeviceFreeSpace(const char* path);
// The free bytes as above and those a process without privileges may still
// fill, of the file system holding path, from one look; false (both 0) on
// failure.
bool zelGetDeviceSpace(const char* path, uint64_t& free, uint64_t& available);
// $TMPDIR, or "/tmp" when it is not set.
CZelString zelGetTmpPath();
bool zelGetCurrentDirectory(CZelString& out);
// A new, empty, closed file "ZELxxxxxx" in dir when it has minFree free
// bytes, else in the temporary directory, else in the working directory;
// "" when none has the space or the file cannot be made.
CZelString zelGetTmpFileName(const char* dir, unsigned long minFree);
bool zelChangeDirectory(const char* path);

bool zelSetFileAttr(const char* path, unsigned long mode);
// A directory: ZEL_ATTR_DIRECTORY, with ZEL_ATTR_READONLY when this process
// cannot make a file in it (its mode and the process's ids, or a file
// system mounted read-only). Anything else: ZEL_ATTR_READONLY when its
// permissions are exactly r--r--r--, else ZEL_ATTR_NORMAL. False (attr
// unchanged) when the path cannot be read.
bool zelGetFileAttr(const char* path, unsigned long& attr);
bool zelGetFileModTime(const char* path, long& time);
// Access time now, modification time as given.
bool zelSetFileModTime(const char* path, long time);
// False also when the size does not fit the result.
bool zelGetFileSize(const char* path, unsigned long& size);

// One level, mode 0755.
bool zelCreateDirectory(const char* path);
bool zelSetVolLabel(const char* drive, const char* label);
bool zelRemoveFile(const char* path);
bool zelRenameFile(const char* from, const char* to);
// A directory that can be entered.
bool zelDirectoryExists(const char* path);
bool zelIsDriveRemovable(const char* path);
int zelIsDirectory(unsigned long attr);

// What zelFileExists finds at a path.
enum ZelFileExistence : int {
    ZEL_FILE_MISSING = 0,
    ZEL_FILE_IS_DIRECTORY = -1,  // a directory that can be entered
    ZEL_FILE_PRESENT = 1,        // anything else
};
int zelFileExists(const char* path);

// True when the whole file was copied. Refuses an existing target unless
// overwrite is set, and always refuses copying a file onto itself. An
// empty file copies too: true, with an empty target.
bool zelCopyFile(const char* from, const char* to, bool overwrite);
// Creates the directory with every missing parent; true when it exists.
bool zelForceDirectory(const char* path);
// Appends every entry's name, "." and ".." included, in the system's order.
bool zelReadDirectory(const char* path, CZelListString& names);
// Makes path absolute: "~" is $HOME, a relative path is put under the
// working directory. False when it starts with "~" and HOME is not set.
bool zelExpandPath(CZelString& path);

#endif
