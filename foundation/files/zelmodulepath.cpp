/*
 * Finds the file mapped at this code's own address, or the running program, from /proc/self/maps
 * or /proc/self/exe, and keeps that one path as a malloc'ed string under a mutex. The init
 * functions and br_set_exe replace it through Remember, which frees the old string; the br_find_*
 * functions take a locked copy, strip directory levels with br_dirname and append a subdirectory
 * with br_build_path. Every returned string is the caller's to free, and a static object frees the
 * kept path at static destruction.
 */
#include "files/zelmodulepath.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kMaps[] = "/proc/self/maps";
const char kDeleted[] = " (deleted)";

// A function of this copy of the library: its address lies in the mapping
// of our own code. Internal linkage keeps it from being interposed.
__attribute__((noinline)) void ModuleAnchor()
{
    __asm__ volatile("");
}

// The remembered path, freed when this copy of the library is unloaded.
std::mutex g_rememberedLock;
char* g_lpszRemembered = nullptr;

// Takes ownership of path.
void Remember(char* path)
{
    std::lock_guard<std::mutex> guard(g_rememberedLock);
    free(g_lpszRemembered);
    g_lpszRemembered = path;
}

struct RememberedRelease {
    ~RememberedRelease() { Remember(nullptr); }
} g_rememberedRelease;

char* Dup(const char* text)
{
    return text ? strdup(text) : nullptr;
}

char* Remembered()
{
    std::lock_guard<std::mutex> guard(g_rememberedLock);
    // The copy is made while the lock is held, so a concurrent Remember cannot free the string
    // during strdup.
    return Dup(g_lpszRemembered);
}

// 64-bit whatever the architecture, so any address of the map parses.
bool ParseHex(const char* first, const char* last, uint64_t& value)
{
    // More than 16 hex digits would overflow 64 bits, and an empty field is refused. "7F3a" parses
    // as 0x7f3a, since tolower accepts either case.
    if (first == last || last - first > 16)
        return false;
    value = 0;
    for (const char* p = first; p < last; ++p) {
        int c = tolower(static_cast<unsigned char>(*p));
        if (c >= '0' && c <= '9')
            value = (value << 4) | static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = (value << 4) | static_cast<uint64_t>(c - 'a' + 10);
        else
            return false;
    }
    return true;
}

// The mapped file of a maps line (text from its first '/'), line feed and
// " (deleted)" removed.
CZelString MappedFile(const char* slash)
{
    CZelString file(slash);
    file.TrimRight('\n');
    // tail is the length of " (deleted)" without its terminating null, 10; "/lib/x.so (deleted)\n"
    // becomes "/lib/x.so".
    int tail = static_cast<int>(sizeof kDeleted) - 1;
    if (file.GetLength() > tail && file.EndWith(kDeleted))
        file = file.Left(file.GetLength() - tail);
    return file;
}

// The remembered path's directory applied levels times, joined with sub
// (nothing when sub is null); a copy of def when nothing is remembered.
char* FindDir(const char* def, int levels, const char* sub)
{
    char* dir = Remembered();
    // levels 0 keeps the file, 1 its directory, 2 that directory's parent: "/opt/app/bin/prog"
    // with 2 and "lib" gives "/opt/app/lib". A failed allocation ends the loop with null, so def
    // is copied instead.
    for (int i = 0; dir && i < levels; ++i) {
        char* up = br_dirname(dir);
        free(dir);
        dir = up;
    }
    if (!dir)
        return Dup(def);
    if (!sub)
        return dir;
    char* joined = br_build_path(dir, sub);
    free(dir);
    return joined;
}

} // namespace

bool zelMatchMapLine(const char* line, uint64_t address, CZelString& path)
{
    if (!line)
        return false;
    const char* space = strchr(line, ' ');
    const char* slash = strchr(line, '/');
    // Range, then the permissions "r-xp": readable, executable, private.
    if (!space || !slash || strncmp(space, " r-xp ", 6) != 0 || slash < space)
        return false;
    const char* dash = strchr(line, '-');
    if (!dash || dash > space)
        return false;
    // Start and end must be written with the same number of digits, as in "7f00-7f10".
    if (dash - line != space - (dash + 1))
        return false;
    uint64_t start, end;
    if (!ParseHex(line, dash, start) || !ParseHex(dash + 1, space, end))
        return false;
    if (address < start || address >= end)
        return false;
    CZelString file = MappedFile(slash);
    if (file.IsEmpty())
        return false;
    path = file;
    return true;
}

bool br_init_lib(int*)
{
    FILE* maps = fopen(kMaps, "r");
    if (!maps) {
        Remember(nullptr);
        return false;
    }
    uint64_t address = reinterpret_cast<uintptr_t>(&ModuleAnchor);
    char* line = nullptr;
    size_t capacity = 0;
    CZelString found;
    bool matched = false;
    // Scanning stops at the first matching line; when none matches, the remembered path is
    // forgotten rather than left from an earlier call.
    while (!matched && getline(&line, &capacity, maps) >= 0)
        matched = zelMatchMapLine(line, address, found);
    free(line);
    fclose(maps);
    Remember(matched ? Dup(found) : nullptr);
    return matched;
}

bool br_init(int* error)
{
    char target[4095];
    // readlink writes no terminating null, so one byte is kept free and set at target[length].
    ssize_t length = readlink("/proc/self/exe", target, sizeof target - 1);
    if (length >= 0) {
        target[length] = 0;
        struct stat info;
        if (stat(target, &info) == 0) {
            char* copy = strdup(target);
            Remember(copy);
            if (!copy && error)
                *error = BR_INIT_ERROR_NOMEM;
            return copy != nullptr;
        }
    }

    // Without /proc/self/exe the first mapping is the program's.
    int code = BR_INIT_ERROR_OPEN_MAPS;
    char* found = nullptr;
    if (FILE* maps = fopen(kMaps, "r")) {
        char* line = nullptr;
        size_t capacity = 0;
        // Each step sets the code that stands if the next one fails: open, then read, then parse;
        // after a match only a failed strdup leaves NOMEM in place.
        code = BR_INIT_ERROR_READ_MAPS;
        if (getline(&line, &capacity, maps) >= 0) {
            code = BR_INIT_ERROR_INVALID_MAPS;
            const char* slash = strchr(line, '/');
            // Only the first line is examined; it must contain " r-xp " and a '/', and its text
            // from that '/' is kept without the line feed.
            if (strstr(line, " r-xp ") && slash) {
                CZelString file(slash);
                file.TrimRight('\n');
                found = strdup(file);
                code = BR_INIT_ERROR_NOMEM;
            }
        }
        free(line);
        fclose(maps);
    }
    Remember(found);
    if (!found && error)
        *error = code;
    return found != nullptr;
}

void br_set_exe(const char* path)
{
    Remember(Dup(path));
}

bool zelGetCurrentModuleFileName(CZelString& out)
{
    br_init_lib(nullptr);
    // With an empty def, a module that was not found gives an empty string, not null; null comes
    // only from a failed copy.
    char* path = br_find_exe("");
    if (!path)
        return false;
    out = path;
    free(path);
    return true;
}

char* br_find_exe(const char* def)
{
    return FindDir(def, 0, nullptr);
}

char* br_find_exe_dir(const char* def)
{
    return FindDir(def, 1, nullptr);
}

char* br_find_prefix(const char* def)
{
    return FindDir(def, 2, nullptr);
}

char* br_find_bin_dir(const char* def)
{
    return FindDir(def, 2, "bin");
}

char* br_find_sbin_dir(const char* def)
{
    return FindDir(def, 2, "sbin");
}

char* br_find_data_dir(const char* def)
{
    return FindDir(def, 2, "share");
}

char* br_find_locale_dir(const char* def)
{
    // A null def makes a missing path come back as null here, so def is copied only then;
    // otherwise the result is the data directory plus "/locale".
    char* data = br_find_data_dir(nullptr);
    if (!data)
        return Dup(def);
    char* locale = br_build_path(data, "locale");
    free(data);
    return locale;
}

char* br_find_lib_dir(const char* def)
{
    return FindDir(def, 2, "lib");
}

char* br_find_libexec_dir(const char* def)
{
    return FindDir(def, 2, "libexec");
}

char* br_find_etc_dir(const char* def)
{
    return FindDir(def, 2, "etc");
}

char* br_build_path(const char* dir, const char* file)
{
    size_t length = dir ? strlen(dir) : 0;
    // ("/opt", "bin") gives "/opt/bin", ("/", "bin") gives "/bin", and a null or empty dir gives
    // file alone.
    if (length == 0 || dir[length - 1] == '/')
        return br_strcat(dir, file);
    char* head = br_strcat(dir, "/");
    if (!head)
        return nullptr;
    char* joined = br_strcat(head, file);
    free(head);
    return joined;
}

char* br_strcat(const char* a, const char* b)
{
    size_t la = a ? strlen(a) : 0;
    size_t lb = b ? strlen(b) : 0;
    char* joined = static_cast<char*>(malloc(la + lb + 1));
    if (!joined)
        return nullptr;
    memcpy(joined, a ? a : "", la);
    memcpy(joined + la, b ? b : "", lb);
    joined[la + lb] = 0;
    return joined;
}

char* br_dirname(const char* path)
{
    if (!path)
        return nullptr;
    const char* last = strrchr(path, '/');
    if (!last)
        return strdup(".");
    size_t length = static_cast<size_t>(last - path);
    // The run of '/' before the last one is dropped, but at least one character stays: "/usr//lib"
    // gives "/usr", "//x" gives "/", and "/x" reaches length 0 and also gives "/".
    while (length > 1 && path[length - 1] == '/')
        --length;
    if (length == 0)
        return strdup("/");
    return strndup(path, length);
}
