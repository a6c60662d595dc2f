// The project's log module, as the binding chooses it and as it writes:
// never in place of the maker's library, only when the environment or the
// library's ini file asks for it, and then one line a record, errors at
// every level, others up to its level.

#include "logging/zelfunctionlog.h"
#include "logging/zellog.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class LogModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv(CLogQVTDyn::kEnvTarget);
        unsetenv(CLogQVTDyn::kEnvLevel);
        // The maker's library is absent, the module is this build's.
        CLogQVTDyn::SetLibraryPath(m_dir.File("qlog.so").c_str());
        CLogQVTDyn::SetModulePath(ZEL_TEST_LOG_MODULE);
        CLogQVTDyn::SetModuleChoice(nullptr, nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(CLogQVTDyn::GetNumLoaded(), 0);
        EXPECT_FALSE(CLogQVTDyn::IsLibraryLoaded());
        CLogQVTDyn::SetLibraryPath(nullptr);
        CLogQVTDyn::SetModulePath(nullptr);
        CLogQVTDyn::SetModuleChoice(nullptr, nullptr);
        unsetenv(CLogQVTDyn::kEnvTarget);
        unsetenv(CLogQVTDyn::kEnvLevel);
        unsetenv("ZELFAKE_QLOG_JOURNAL");
    }

    // The lines of a log file, without the time in front of each
    // ("2026-12-13 18:00:00.123 ").
    static Lines Read(const std::string& path)
    {
        static const std::string kTimeShape = "dddd-dd-dd dd:dd:dd.ddd ";
        Lines lines;
        std::istringstream in(zeltest::TempDir::Read(path));
        for (std::string line; std::getline(in, line);) {
            bool timed = line.size() > kTimeShape.size();
            for (size_t i = 0; timed && i < kTimeShape.size(); ++i)
                timed = kTimeShape[i] == 'd' ? isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == kTimeShape[i];
            EXPECT_TRUE(timed) << line;
            lines.push_back(timed ? line.substr(kTimeShape.size()) : line);
        }
        return lines;
    }

    // "zeltts[PID]: " of this process.
    static std::string Prefix() { return "zeltts[" + std::to_string(getpid()) + "]: "; }

    bool Exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

    zeltest::TempDir m_dir;
};

TEST_F(LogModule, NotAskedForNothingIsLoaded)
{
    CLogQVTDyn log("Lib");
    log.Error(1, "nobody hears this");
    EXPECT_FALSE(CLogQVTDyn::IsLibraryLoaded());
    EXPECT_EQ(log.GetLevel(), 0u);
}

TEST_F(LogModule, TheMakersLibraryComesFirst)
{
    const std::string journal = m_dir.File("journal");
    const std::string file = m_dir.File("zeltts.log");
    setenv("ZELFAKE_QLOG_JOURNAL", journal.c_str(), 1);
    setenv(CLogQVTDyn::kEnvTarget, file.c_str(), 1);
    CLogQVTDyn::SetLibraryPath(ZELFAKE_QLOG);
    {
        CLogQVTDyn log("Lib");
        log.Error(1, "to the maker's library");
    }
    EXPECT_NE(zeltest::TempDir::Read(journal).find("LogErrorArg|1|1|to the maker's library"), std::string::npos);
    EXPECT_FALSE(Exists(file));
}

// Errors and exceptions at every level, other records up to the level;
// a slave writes as its tag, a log without a tag as its name; a record's
// final line feed is no part of it.
TEST_F(LogModule, RecordsUpToTheLevelErrorsAlways)
{
    const std::string file = m_dir.File("zeltts.log");
    const struct {
        const char* level;  // ZELTTS_LOG_LEVEL; null: unset
        Lines expected;
    } cases[] = {
        {nullptr, {"Lib: error: at 9", "CEngine: exception: at 20"}},
        {"2",
         {"Lib: at 2", "Lib: error: at 9", "CEngine: info: at 1", "CEngine: exception: at 20", "CEngine: enter: Scope",
          "CEngine: leave: Scope"}},
        {"nonsense", {"Lib: error: at 9", "CEngine: exception: at 20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level ? c.level : "unset");
        unlink(file.c_str());
        setenv(CLogQVTDyn::kEnvTarget, file.c_str(), 1);
        if (c.level)
            setenv(CLogQVTDyn::kEnvLevel, c.level, 1);
        else
            unsetenv(CLogQVTDyn::kEnvLevel);
        {
            CLogQVTDyn log("Lib");
            ASSERT_TRUE(CLogQVTDyn::IsLibraryLoaded());
            log.Print(2, "at %d\n", 2);
            log.Print(3, "at %d", 3);
            log.Error(9, "at %d", 9);
            CLogQVTDyn slave(log);
            slave.SetUserData("CEngine");
            slave.Info(1, "at %d", 1);
            slave.Event(5, "at %d", 5);
            slave.Exception(20, "at %d", 20);
            CFunctionLog scope(&slave, 2, "Scope");
        }
        Lines expected;
        for (const std::string& line : c.expected)
            expected.push_back(Prefix() + line);
        EXPECT_EQ(Read(file), expected);
    }
}

TEST_F(LogModule, ControlCharactersCannotMakeALineOfTheirOwn)
{
    const std::string file = m_dir.File("zeltts.log");
    setenv(CLogQVTDyn::kEnvTarget, file.c_str(), 1);
    {
        CLogQVTDyn log("Lib");
        log.Error(1, "%s", "a value\n" "zeltts[1]: Lib: error: forged\x1b[0m\r\n");
    }
    EXPECT_EQ(Read(file), Lines{Prefix() + "Lib: error: a value?zeltts[1]: Lib: error: forged?[0m"});
}

// The environment names the target, else the library's ini file does
// (SetModuleChoice); the environment wins. Either may name the module
// itself instead, which then writes to standard error.
TEST_F(LogModule, TheEnvironmentBeforeTheIniFile)
{
    const std::string fromIni = m_dir.File("ini.log");
    const std::string fromEnv = m_dir.File("env.log");
    CLogQVTDyn::SetModuleChoice(fromIni.c_str(), "5");
    {
        CLogQVTDyn log("Lib");
        log.Print(5, "ini");
    }
    setenv(CLogQVTDyn::kEnvTarget, fromEnv.c_str(), 1);
    {
        CLogQVTDyn log("Lib");
        log.Print(5, "hidden: level 0");
        log.Error(5, "env");
    }
    EXPECT_EQ(Read(fromIni), Lines{Prefix() + "Lib: ini"});
    EXPECT_EQ(Read(fromEnv), Lines{Prefix() + "Lib: error: env"});

    // The module named by its path; the one beside the library is missing.
    CLogQVTDyn::SetModulePath(m_dir.File("libzeltts_log.so").c_str());
    setenv(CLogQVTDyn::kEnvTarget, ZEL_TEST_LOG_MODULE, 1);
    testing::internal::CaptureStderr();
    {
        CLogQVTDyn log("Lib");
        log.Error(1, "on standard error");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Prefix() + "Lib: error: on standard error\n");
}

// The plug-in's binding is not asked for when the library's ini file
// asked: it takes the module another binding of the process loaded.
TEST_F(LogModule, ABindingNotAskedForTakesTheLoadedModule)
{
    const std::string file = m_dir.File("zeltts.log");
    void* other = dlopen(ZEL_TEST_LOG_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(other, nullptr) << dlerror();
    // As the library's binding does: it uses the module, and tells it the
    // target that its ini file named.
    auto init = reinterpret_cast<void (*)()>(dlsym(other, "QVT_InitLogLibrary"));
    auto uninit = reinterpret_cast<void (*)()>(dlsym(other, "QVT_UninitLogLibrary"));
    auto setTarget = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(other, "ZelLogSetTarget"));
    ASSERT_TRUE(init && uninit && setTarget);
    init();
    setTarget(file.c_str(), "1");
    {
        CLogQVTDyn log("Plugin");
        EXPECT_TRUE(CLogQVTDyn::IsLibraryLoaded());
        EXPECT_EQ(log.GetLevel(), 1u);
        log.Error(1, "through the loaded module");
    }
    uninit();
    dlclose(other);
    EXPECT_EQ(Read(file), Lines{Prefix() + "Plugin: error: through the loaded module"});
}

TEST_F(LogModule, AFileThatCannotBeOpenedLeavesStandardError)
{
    const std::string file = m_dir.File("no/such/dir/zeltts.log");
    setenv(CLogQVTDyn::kEnvTarget, file.c_str(), 1);
    testing::internal::CaptureStderr();
    {
        CLogQVTDyn log("Lib");
        log.Error(1, "still seen");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Prefix() + "cannot open the log file " + file +
                  ": No such file or directory; the log goes to standard error\n" + Prefix() +
                  "Lib: error: still seen\n");
}

} // namespace
