/*
 * Tests the registry key table: a fixed set of keys that REGISTRY_Init derives from one root, and
 * the way REGISTRY_Init picks that root for a library path. It reads RootKey in section Kernel of
 * an ini file named after the library, falls back to a ZelTts.conf beside the library, and
 * otherwise keeps the root it had. The root is process state that outlives each test, so most
 * tests first set a known one with SetRoot. The other tests capture the lines the search logs,
 * either through a fake log journal or through the log module that the ini file names.
 */
#include "config/zelregistry.h"

#include <gtest/gtest.h>

#include <string>

#include "logging/zellog.h"
#include "support/qlog_journal.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

const char kDefault[] = "[/usr/etc/ZelTts.conf]";

// Checks every entry derived from root.
void ExpectTable(const std::string& root)
{
    // Each key except the two reserved ones is the root followed by a fixed suffix separated by
    // backslashes; both reserved keys stay empty.
    EXPECT_EQ(REGISTRY_GetKey(ZELTTS_KEY_ROOT), root);
    EXPECT_EQ(REGISTRY_GetKey(ZELTTS_KEY_ROOT_COPY), root);
    EXPECT_EQ(REGISTRY_GetKey(ZELTTS_KEY_LANG), root + "Languages\\");
    EXPECT_EQ(REGISTRY_GetKey(ZELTTS_KEY_FONT), root + "SpeechFonts\\");
    EXPECT_STREQ(REGISTRY_GetKey(ZELTTS_KEY_RESERVED), "");
    EXPECT_EQ(REGISTRY_GetKey(ZELTTS_KEY_MODULES), root + "Modules\\");
    EXPECT_EQ(REGISTRY_GetKey(ZELTTS_KEY_SYNT), root + "Synthesizers\\");
    EXPECT_STREQ(REGISTRY_GetKey(ZELTTS_KEY_RESERVED2), "");
    EXPECT_EQ(REGISTRY_GetKey(ZELTTS_KEY_DEBUG), root + "Modules\\Debug\\");
    EXPECT_EQ(REGISTRY_GetKey(ZELTTS_KEY_ENGINE), root + "Modules\\ZelTTS\\");
}

// Makes root the current root through an ini file of its own.
void SetRoot(const std::string& root)
{
    // The temporary directory goes away when SetRoot returns, but the root read from it stays in
    // the table. libprev.so itself is never created; the ini file beside its name is what supplies
    // the root.
    zeltest::TempDir dir;
    dir.Write("libprev.ini", "[Kernel]\nRootKey=" + root + "\n");
    REGISTRY_Init(dir.File("libprev.so").c_str());
    // A failed ASSERT here ends only SetRoot, not the calling test.
    ASSERT_EQ(REGISTRY_GetKey(ZELTTS_KEY_ROOT), root);
}

TEST(Registry, TableBeforeInit)
{
    // This holds only while no REGISTRY_Init has run in this process: the root and its copy start
    // at kDefault and the derived keys are empty. Indices 10 and -1 lie outside the table and give
    // null.
    EXPECT_STREQ(REGISTRY_GetKey(ZELTTS_KEY_ROOT), kDefault);
    EXPECT_STREQ(REGISTRY_GetKey(ZELTTS_KEY_ROOT_COPY), kDefault);
    EXPECT_STREQ(REGISTRY_GetKey(ZELTTS_KEY_LANG), "");
    EXPECT_STREQ(REGISTRY_GetKey(ZELTTS_KEY_ENGINE), "");
    EXPECT_EQ(REGISTRY_GetKey(static_cast<enumTTSRegistryKeys>(10)), nullptr);
    EXPECT_EQ(REGISTRY_GetKey(static_cast<enumTTSRegistryKeys>(-1)), nullptr);
}

struct RootCase {
    const char* name;
    const char* library;   // below the test directory
    const char* ini;       // name and text of the ini file; null: none
    const char* iniText;
    bool conf;             // "ZelTts.conf" beside the library
    const char* previous;  // the root before REGISTRY_Init
    const char* expected;  // "@conf": the ZelTts.conf beside the library; null: previous
    const char* otherIni = nullptr;   // a second ini file, name and text
    const char* otherIniText = nullptr;
};

// RootKey in the matching ini file wins, trimmed of blanks and not expanded, with section and key
// matched regardless of case. An ini file that exists but gives no usable RootKey keeps the
// previous root and hides ZelTts.conf. Only when no ini file exists does ZelTts.conf become the
// root, written as "[<its path>]". For "libzeltts.so.0.1.0", "libzeltts.so.0.1.ini" is tried
// before "libzeltts.ini". A suffix such as ".so.x", with no version, keeps "libzeltts.ini" from
// being used.
const RootCase kRoots[] = {
    {"neither file", "lib/libzeltts.so", nullptr, nullptr, false, kDefault, nullptr},
    {"neither file keeps previous", "lib/libzeltts.so", nullptr, nullptr, false, "[/prev.xml]", nullptr},
    {"only conf", "lib/libzeltts.so", nullptr, nullptr, true, kDefault, "@conf"},
    {"root key with root path", "lib/libzeltts.so", "lib/libzeltts.ini",
     "[Kernel]\nRootKey=[/data/tts.xml:Engine]\n", true, kDefault, "[/data/tts.xml:Engine]"},
    {"key path without backslash", "lib/libzeltts.so", "lib/libzeltts.ini", "[Kernel]\nRootKey=[/data/tts.xml]Cfg\n",
     false, kDefault, "[/data/tts.xml]Cfg"},
    {"blanks around the value", "lib/libzeltts.so", "lib/libzeltts.ini", "[Kernel]\nRootKey = [/data/tts.xml] \t\n",
     false, kDefault, "[/data/tts.xml]"},
    {"blank value keeps the root", "lib/libzeltts.so", "lib/libzeltts.ini", "[Kernel]\nRootKey =  \t \n", true,
     "[/prev.xml]", nullptr},
    {"names without regard to case", "lib/libzeltts.so", "lib/libzeltts.ini", "[KERNEL]\nrootkey=[/c.xml]\n", false,
     kDefault, "[/c.xml]"},
    {"ini without the key hides conf", "lib/libzeltts.so", "lib/libzeltts.ini", "[Kernel]\nOther=1\n", true,
     "[/prev.xml]", nullptr},
    {"empty root key keeps previous", "lib/libzeltts.so", "lib/libzeltts.ini", "[Kernel]\nRootKey=\n", true,
     "[/prev.xml]", nullptr},
    {"root key not expanded", "lib/libzeltts.so", "lib/libzeltts.ini",
     "[var]\n%R% = x\n[Kernel]\nRootKey=[%R%.xml]\n", false, kDefault, "[%R%.xml]"},
    {"versioned library", "lib/libzeltts.so.1", "lib/libzeltts.so.ini", "[Kernel]\nRootKey=[/v.xml]\n", false,
     kDefault, "[/v.xml]"},
    {"library without extension", "lib/zeltts", "lib/zeltts.ini", "[Kernel]\nRootKey=[/n.xml]\n", false, kDefault,
     "[/n.xml]"},
    // The name without ".so" and version serves every version.
    {"unversioned ini of a versioned library", "lib/libzeltts.so.0.1.0", "lib/libzeltts.ini",
     "[Kernel]\nRootKey=[/u.xml]\n", true, kDefault, "[/u.xml]"},
    {"unversioned ini of a major version", "lib/libzeltts.so.1", "lib/libzeltts.ini", "[Kernel]\nRootKey=[/m.xml]\n",
     false, kDefault, "[/m.xml]"},
    {"versioned ini still read", "lib/libzeltts.so.0.1.0", "lib/libzeltts.so.0.1.ini",
     "[Kernel]\nRootKey=[/v.xml]\n", true, kDefault, "[/v.xml]"},
    {"versioned ini before the unversioned one", "lib/libzeltts.so.0.1.0", "lib/libzeltts.so.0.1.ini",
     "[Kernel]\nRootKey=[/v.xml]\n", false, kDefault, "[/v.xml]", "lib/libzeltts.ini", "[Kernel]\nRootKey=[/u.xml]\n"},
    {"versioned ini without the key hides the rest", "lib/libzeltts.so.0.1.0", "lib/libzeltts.so.0.1.ini",
     "[Kernel]\n", true, "[/prev.xml]", nullptr, "lib/libzeltts.ini", "[Kernel]\nRootKey=[/u.xml]\n"},
    {"unversioned ini without the key hides conf", "lib/libzeltts.so.0.1.0", "lib/libzeltts.ini", "[Kernel]\n", true,
     "[/prev.xml]", nullptr},
    {"only the last .so and its version go", "lib/libzel.sound.so.2.0", "lib/libzel.sound.ini",
     "[Kernel]\nRootKey=[/s.xml]\n", false, kDefault, "[/s.xml]"},
    {"no version after .so", "lib/libzeltts.so.x", "lib/libzeltts.ini", "[Kernel]\nRootKey=[/wrong.xml]\n", true,
     kDefault, "@conf"},
};

// gtest prints a row by its name.
void PrintTo(const RootCase& c, std::ostream* out)
{
    *out << c.name;
}

class RootLookup : public testing::TestWithParam<RootCase> {};

TEST_P(RootLookup, Table)
{
    const RootCase& c = GetParam();
    // The previous root is set first, because rows that expect no change compare against it.
    SetRoot(c.previous);
    zeltest::TempDir dir;
    dir.Write(c.library, "not really a library");
    if (c.ini)
        dir.Write(c.ini, c.iniText);
    if (c.otherIni)
        dir.Write(c.otherIni, c.otherIniText);
    // The path is built whether or not the file is written, because "@conf" rows expect it inside
    // brackets.
    std::string conf = dir.File("lib/ZelTts.conf");
    if (c.conf)
        dir.Write("lib/ZelTts.conf", "<ZelTts/>");

    EXPECT_EQ(REGISTRY_Init(dir.File(c.library).c_str()), 0);
    // For example, the "only conf" row in directory D expects "[D/lib/ZelTts.conf]", and a row
    // with null expected gets back its previous root, such as "[/prev.xml]".
    std::string expected = !c.expected ? c.previous : std::string(c.expected) == "@conf" ? "[" + conf + "]" : c.expected;
    ExpectTable(expected);
}

// gtest accepts only letters, digits and underscores in parameter names, so "only conf" becomes
// "only_conf".
INSTANTIATE_TEST_SUITE_P(Roots, RootLookup, testing::ValuesIn(kRoots), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(Registry, EmptyLibraryPathNeverReadsTheWorkingDirectory)
{
    SetRoot("[/prev.xml]");
    zeltest::TempDir dir;
    // Both files sit in the working directory, where an empty library path would point if it were
    // taken as relative, so reading either of them would change the root.
    dir.Write(".ini", "[Kernel]\nRootKey=[/cwd.xml]\n");
    dir.Write("ZelTts.conf", "<ZelTts/>");
    zeltest::WorkingDirectory cwd(dir);
    ASSERT_TRUE(cwd.Ok());
    // Both the empty and the null path return 0 and keep "[/prev.xml]".
    EXPECT_EQ(REGISTRY_Init(""), 0);
    ExpectTable("[/prev.xml]");
    EXPECT_EQ(REGISTRY_Init(nullptr), 0);
    ExpectTable("[/prev.xml]");
}

TEST(Registry, LibraryInTheRootDirectoryLooksThere)
{
    // "/libzeltts.so" sits in "/", not in the working directory.
    SetRoot(kDefault);
    zeltest::TempDir dir;
    dir.Write("libzeltts.ini", "[Kernel]\nRootKey=[/cwd.xml]\n");
    zeltest::WorkingDirectory cwd(dir);
    ASSERT_TRUE(cwd.Ok());
    // The library sits in "/", so the search belongs there; with neither file present, the root
    // stays kDefault.
    REGISTRY_Init("/libzeltts-test-not-there.so");
    ExpectTable(kDefault);
}

// Every mistake of the ini file beside the library is logged with the
// file and the problem, as is the configuration the search ends on.
TEST(Registry, MistakesOfTheIniFileAreLogged)
{
    // The two RootDir cases share one text, because that file yields both the line about the
    // unread value and the line about the missing RootKey.
    const struct {
        const char* name;
        const char* iniText;  // null: no ini file
        const char* line;     // after "<ini path>", or the whole line with a leading '='
    } cases[] = {
        {"empty", "", " is empty: it names no configuration (section Kernel, value RootKey)"},
        {"no section", "RootKey=[/a.xml]\n", " has no section [Kernel]: it names no configuration"},
        {"misspelt key", "[Kernel]\nRootDir=[/a.xml]\n",
         ": section Kernel has the value \"RootDir\", which the library does not read (it reads RootKey, Log and "
         "LogLevel)"},
        {"no root key", "[Kernel]\nRootDir=[/a.xml]\n", ": section Kernel has no value RootKey: it names no configuration"},
        {"empty root key", "[Kernel]\nRootKey =\n", ": the value RootKey is empty: it names no configuration"},
        {"no key name", "[Kernel]\nRootKey=/a.xml\n",
         ": RootKey \"/a.xml\" is no key name: it has the form [FILE] or [FILE:ROOT]PATH"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case name to any failure in this iteration.
        SCOPED_TRACE(c.name);
        zeltest::TempDir dir;
        const std::string ini = dir.Write("libzeltts.ini", c.iniText);
        {
            // Each case gets a fresh journal, so a line found in it was written by this case's
            // REGISTRY_Init.
            zeltest::QlogJournal journal(dir, ZELFAKE_QLOG);
            REGISTRY_Init(dir.File("libzeltts.so").c_str());
            const std::string text = journal.Read();
            // The ini path is the one that Write returned, so the expected line carries the exact
            // path.
            EXPECT_NE(text.find("LogErrorArg|1|1|" + ini + c.line + "\n"), std::string::npos) << text;
        }
    }
}

TEST(Registry, TheConfigurationFoundIsLogged)
{
    SetRoot(kDefault);
    zeltest::TempDir dir;
    {
        zeltest::QlogJournal journal(dir, ZELFAKE_QLOG);
        REGISTRY_Init(dir.File("libzeltts.so").c_str());
        // With no files at all, the info line names both files that were looked for beside the
        // library.
        EXPECT_NE(journal.Read().find("LogInfoArg|1|1|neither " + dir.File("libzeltts.ini") + " nor " +
                                      dir.File("ZelTts.conf") + " exists\n"),
                  std::string::npos)
            << journal.Read();
    }
    dir.Write("libzeltts.ini", "[Kernel]\nRootKey=[rel.xml]\n");
    // A relative root is read from the working directory, so the test moves into dir, whose path
    // then appears in the logged line.
    zeltest::WorkingDirectory cwd(dir);
    ASSERT_TRUE(cwd.Ok());
    {
        zeltest::QlogJournal journal(dir, ZELFAKE_QLOG);
        REGISTRY_Init(dir.File("libzeltts.so").c_str());
        EXPECT_NE(journal.Read().find("LogInfoArg|1|1|the configuration is [rel.xml], named by " +
                                      dir.File("libzeltts.ini") +
                                      " (a relative path, taken from the working directory " + dir.Path() + ")\n"),
                  std::string::npos)
            << journal.Read();
    }
}

// The ini file may ask for the log module: the search's own lines then
// reach the file it names.
TEST(Registry, TheIniFileAsksForTheLogModule)
{
    SetRoot(kDefault);
    zeltest::TempDir dir;
    // The variable is cleared before the search so that an inherited value plays no part in this
    // test.
    unsetenv(CLogQVTDyn::kEnvTarget);
    const std::string file = dir.File("zeltts.log");
    // The ini file gives Log and LogLevel but only RootDir, not RootKey, so the search logs an
    // error and keeps the default root, as the two checks below expect.
    dir.Write("libzeltts.ini", "[Kernel]\nLog = " + file + "\nLogLevel = 1\nRootDir=[/a.xml]\n");
    CLogQVTDyn::SetLibraryPath(dir.File("qlog.so").c_str());
    CLogQVTDyn::SetModulePath(ZEL_TEST_LOG_MODULE);
    REGISTRY_Init(dir.File("libzeltts.so").c_str());
    // The module choice and both paths are reset after the search, so later tests start without
    // them.
    CLogQVTDyn::SetModuleChoice(nullptr, nullptr);
    CLogQVTDyn::SetModulePath(nullptr);
    CLogQVTDyn::SetLibraryPath(nullptr);
    const std::string text = zeltest::TempDir::Read(file);
    EXPECT_NE(text.find("Configuration: error: " + dir.File("libzeltts.ini") + ": section Kernel has no value RootKey"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Configuration: info: the configuration is [/usr/etc/ZelTts.conf]"), std::string::npos) << text;
}

} // namespace
