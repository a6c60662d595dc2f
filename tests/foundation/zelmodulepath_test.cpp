/*
 * Tests the search for the file that a piece of code was loaded from. zelMatchMapLine picks the
 * mapping line that holds an address, the br_ helpers derive directories from a remembered path,
 * and zelGetCurrentModuleFileName and br_init_lib find the file that holds the calling code. Every
 * br_ call that returns a string hands over a heap copy, which Take frees after copying it. When
 * ZEL_TEST_MODULEPATH_PROBE is defined, a probe library is copied, loaded and asked for its own
 * path, also after its file was deleted.
 */
#include "files/zelmodulepath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

// One row of the mapping-line table: a line in the format of /proc/self/maps, an address to look
// up, and the path expected back.
struct MapCase {
    const char* line;
    uint64_t address;
    const char* path;  // null: the line is not chosen
};

// The rows expect a match only for an executable private mapping ("r-xp") of a file whose start is
// at most the address and whose end lies above it: 0x7f0000000000 is chosen, 0x7f0000010000 is
// not. A trailing newline is optional, a " (deleted)" suffix is cut off, spaces inside the path
// are kept and upper-case hex is read. Anonymous and "[vdso]" lines, lines with unparsable
// addresses or addresses of 17 hex digits, and the empty line are never chosen.
const MapCase kMapLines[] = {
    {"7f0000000000-7f0000010000 r-xp 00000000 08:01 1234   /opt/tts/lib/libzeltts.so\n", 0x7f0000000100,
     "/opt/tts/lib/libzeltts.so"},
    {"7f0000000000-7f0000010000 r-xp 00000000 08:01 1234   /opt/tts/lib/libzeltts.so (deleted)\n",
     0x7f0000000100, "/opt/tts/lib/libzeltts.so"},
    {"7f0000000000-7f0000010000 r-xp 00000000 08:01 1234   /opt/tts/lib/libzeltts.so", 0x7f0000000000,
     "/opt/tts/lib/libzeltts.so"},
    {"7f0000000000-7f0000010000 r-xp 00000000 08:01 1234   /opt/tts/lib/libzeltts.so\n", 0x7f0000010000, nullptr},
    {"7f0000000000-7f0000010000 r-xp 00000000 08:01 1234   /opt/tts/lib/libzeltts.so\n", 0x7effffffffff, nullptr},
    {"7f0000000000-7f0000010000 r--p 00000000 08:01 1234   /opt/tts/lib/libzeltts.so\n", 0x7f0000000100, nullptr},
    {"7f0000000000-7f0000010000 rw-p 00000000 08:01 1234   /opt/tts/lib/libzeltts.so\n", 0x7f0000000100, nullptr},
    {"7f0000000000-7f0000010000 r-xs 00000000 08:01 1234   /opt/tts/lib/libzeltts.so\n", 0x7f0000000100, nullptr},
    {"7f0000000000-7f0000010000 r-xp 00000000 00:00 0 \n", 0x7f0000000100, nullptr},
    {"7f0000000000-7f0000010000 r-xp 00000000 00:00 0                          [vdso]\n", 0x7f0000000100, nullptr},
    // Addresses written with different numbers of digits.
    {"ffffff00-100000000 r-xp 00000000 08:01 1 /opt/x.so\n", 0xffffff10, nullptr},
    // 32-bit layout, and addresses above 4 GiB on any architecture.
    {"08048000-08050000 r-xp 00000000 08:01 1 /usr/bin/prog\n", 0x08048010, "/usr/bin/prog"},
    {"ffffffffff600000-ffffffffff601000 r-xp 00000000 08:01 1 /high.so\n", 0xffffffffff600500, "/high.so"},
    {"7F0000000000-7F0000010000 r-xp 00000000 08:01 1 /upper.so\n", 0x7f0000000001, "/upper.so"},
    {"7f0000000000-7f0000010000 r-xp 00000000 08:01 1 /opt/my lib/libz.so\n", 0x7f0000000001,
     "/opt/my lib/libz.so"},
    {"7f0000000000-7f0000010000 r-xp 00000000 08:01 1 / (deleted)\n", 0x7f0000000001, "/"},
    // Malformed.
    {"zzzzzzzzzzzz-7f0000010000 r-xp 00000000 08:01 1 /x.so\n", 0x7f0000000001, nullptr},
    {"7f0000000000 r-xp 00000000 08:01 1 /x.so\n", 0x7f0000000001, nullptr},
    {"/7f0000000000-7f0000010000 r-xp 00000000 08:01 1 /x.so\n", 0x7f0000000001, nullptr},
    {"-7f0000010000 r-xp 00000000 08:01 1 /x.so\n", 0x0, nullptr},
    {"11111111111111111-11111111111111112 r-xp 0 08:01 1 /x.so\n", 0x0, nullptr},
    {"", 0, nullptr},
};

// Lets gtest print a row as its quoted line in failure messages.
void PrintTo(const MapCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.line));
}

class MapLines : public testing::TestWithParam<MapCase> {};

TEST_P(MapLines, Match)
{
    const MapCase& c = GetParam();
    // A line that is not chosen must leave the output as it was, so the path starts with a marker
    // value that is checked afterwards.
    CZelString path("unchanged");
    EXPECT_EQ(zelMatchMapLine(c.line, c.address, path), c.path != nullptr) << c.line;
    EXPECT_STREQ(path, c.path ? c.path : "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Table, MapLines, testing::ValuesIn(kMapLines));

// Takes ownership of a malloc'd result, frees it and returns a copy. A null result becomes
// "(null)", so an unexpected null still fails the comparison with a readable value.
std::string Take(char* text)
{
    std::string result = text ? text : "(null)";
    free(text);
    return result;
}

std::string ExeLink()
{
    char target[4096];
    // readlink does not terminate its output, so one byte is kept free for the terminator written
    // below. On failure the empty string is returned, and the caller's ASSERT stops the test.
    ssize_t length = readlink("/proc/self/exe", target, sizeof target - 1);
    if (length < 0)
        return "";
    target[length] = 0;
    return target;
}

TEST(ModulePath, DirectoryHelpers)
{
    // br_dirname drops the last component and the separators before it. It gives "." when there is
    // no separator at all or the input is empty, and it keeps "/" for the root.
    const std::pair<const char*, const char*> dirnames[] = {
        {"libzeltts.so", "."}, {"/libzeltts.so", "/"}, {"usr//lib", "usr"}, {"/opt/tts/lib/x.so", "/opt/tts/lib"},
        {"//x", "/"},          {"a/", "a"},            {"", "."},           {"/", "/"},
    };
    for (const auto& c : dirnames)
        EXPECT_EQ(Take(br_dirname(c.first)), c.second) << c.first;
    // A null input gives null, so it is compared directly rather than through Take.
    EXPECT_EQ(br_dirname(nullptr), nullptr);

    // br_build_path adds a separator only when the directory lacks one, and returns just the name
    // for an empty or null directory; br_strcat treats a null side as empty.
    EXPECT_EQ(Take(br_build_path("/opt/", "bin")), "/opt/bin");
    EXPECT_EQ(Take(br_build_path("/opt", "bin")), "/opt/bin");
    EXPECT_EQ(Take(br_build_path("", "bin")), "bin");
    EXPECT_EQ(Take(br_build_path(nullptr, "bin")), "bin");
    EXPECT_EQ(Take(br_strcat("a", "b")), "ab");
    EXPECT_EQ(Take(br_strcat(nullptr, "b")), "b");
    EXPECT_EQ(Take(br_strcat("a", nullptr)), "a");
}

TEST(ModulePath, DirectoriesOfTheRememberedPath)
{
    // With a path remembered, each lookup ignores its fallback argument. The executable directory
    // is the path's dirname, the prefix is the dirname of that, and the other directories are
    // fixed names under the prefix.
    br_set_exe("/opt/tts/lib/libzeltts.so");
    EXPECT_EQ(Take(br_find_exe("/d")), "/opt/tts/lib/libzeltts.so");
    EXPECT_EQ(Take(br_find_exe_dir("/d")), "/opt/tts/lib");
    EXPECT_EQ(Take(br_find_prefix("/d")), "/opt/tts");
    EXPECT_EQ(Take(br_find_bin_dir("/d")), "/opt/tts/bin");
    EXPECT_EQ(Take(br_find_sbin_dir("/d")), "/opt/tts/sbin");
    EXPECT_EQ(Take(br_find_data_dir("/d")), "/opt/tts/share");
    EXPECT_EQ(Take(br_find_locale_dir("/d")), "/opt/tts/share/locale");
    EXPECT_EQ(Take(br_find_lib_dir("/d")), "/opt/tts/lib");
    EXPECT_EQ(Take(br_find_libexec_dir("/d")), "/opt/tts/libexec");
    EXPECT_EQ(Take(br_find_etc_dir("/d")), "/opt/tts/etc");

    // At the root the prefix is "/" and the bin directory is "/bin", with no doubled separator.
    br_set_exe("/libzeltts.so");
    EXPECT_EQ(Take(br_find_prefix(nullptr)), "/");
    EXPECT_EQ(Take(br_find_bin_dir(nullptr)), "/bin");

    // With nothing remembered, each lookup returns a copy of its fallback, or null when the
    // fallback is null.
    br_set_exe(nullptr);
    EXPECT_EQ(Take(br_find_exe("/usr/bin/x")), "/usr/bin/x");
    EXPECT_EQ(Take(br_find_bin_dir("/usr/bin")), "/usr/bin");
    EXPECT_EQ(br_find_bin_dir(nullptr), nullptr);
    EXPECT_EQ(br_find_exe_dir(nullptr), nullptr);
    EXPECT_EQ(Take(br_find_locale_dir("/loc")), "/loc");
    EXPECT_EQ(br_find_locale_dir(nullptr), nullptr);
    CZelString out("x");
    // The module file name is still found with nothing remembered.
    EXPECT_TRUE(zelGetCurrentModuleFileName(out));
}

TEST(ModulePath, FindsTheProgramThatHoldsThisCode)
{
    // The test program links the foundation statically: its code is ours.
    std::string exe = ExeLink();
    ASSERT_FALSE(exe.empty());
    // br_init_lib(nullptr) looks for the file that holds the foundation's code, which here is the
    // test executable itself.
    EXPECT_TRUE(br_init_lib(nullptr));
    EXPECT_EQ(Take(br_find_exe(nullptr)), exe);

    CZelString found;
    EXPECT_TRUE(zelGetCurrentModuleFileName(found));
    EXPECT_EQ(std::string(found), exe);

    br_set_exe(nullptr);
    int error = -1;
    // After a successful br_init, the error out-parameter keeps the value it had.
    EXPECT_TRUE(br_init(&error));
    EXPECT_EQ(error, -1);
    EXPECT_EQ(Take(br_find_exe(nullptr)), exe);
}

#ifdef ZEL_TEST_MODULEPATH_PROBE
// A copy of the probe library in the test's directory, loaded.
class LoadedProbe {
public:
    // The copy is resolved with realpath, so it compares equal to what the probe reports even when
    // the temporary directory's path passes through symbolic links.
    LoadedProbe(const zeltest::TempDir& dir, const std::string& name)
    {
        m_path = dir.Write(name, zeltest::TempDir::Read(ZEL_TEST_MODULEPATH_PROBE));
        char* real = realpath(m_path.c_str(), nullptr);
        m_path = real ? real : m_path;
        free(real);
        // RTLD_NOW resolves every symbol at load time, so a broken copy fails here rather than
        // later; the query function is looked up only when loading worked.
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle)
            m_query = reinterpret_cast<char* (*)()>(dlsym(m_handle, "zelprobe_module_path"));
    }
    ~LoadedProbe()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    // True only when both dlopen and dlsym succeeded.
    bool Loaded() const { return m_query != nullptr; }
    // The probe returns a heap string, which Take frees.
    std::string Path() const { return Take(m_query()); }
    const std::string& File() const { return m_path; }

private:
    std::string m_path;
    void* m_handle = nullptr;
    char* (*m_query)() = nullptr;
};

TEST(ModulePath, FindsACopiedLibraryFromInside)
{
    zeltest::TempDir dir;
    LoadedProbe probe(dir, "libcopied.so");
    ASSERT_TRUE(probe.Loaded()) << dlerror();
    // The probe must report the copy it was loaded from, not the location of the probe library it
    // was copied from.
    EXPECT_EQ(probe.Path(), probe.File());
    // The program's own finder still finds the program.
    CZelString exe;
    EXPECT_TRUE(zelGetCurrentModuleFileName(exe));
    EXPECT_EQ(std::string(exe), ExeLink());
}

TEST(ModulePath, FindsALibraryDeletedAfterLoading)
{
    zeltest::TempDir dir;
    LoadedProbe probe(dir, "libdeleted.so");
    ASSERT_TRUE(probe.Loaded()) << dlerror();
    // Once the file is unlinked, the kernel marks the mapping " (deleted)", and the path must
    // still come back without that suffix.
    ASSERT_EQ(unlink(probe.File().c_str()), 0);
    EXPECT_EQ(probe.Path(), probe.File());
}
#endif

} // namespace
