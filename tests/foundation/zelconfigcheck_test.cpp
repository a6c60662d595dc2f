// What log lines about configuration mistakes say: a file's problem, a
// relative path's note, and which names count as misspellings.

#include "config/zelconfigcheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

TEST(ZelConfigCheck, NearNames)
{
    // Each row asks whether a name is a near miss for the wanted one. One letter dropped, added or
    // changed, or two neighbouring letters swapped, counts ("NlpEnigne" for "NlpEngine"). A
    // difference in case alone, an empty side, two changed letters ("Bxxe") or a much longer name
    // does not.
    const struct {
        const char* name;
        const char* wanted;
        bool near;
    } cases[] = {
        {"NlpEngin", "NlpEngine", true},    {"nlpengine", "NlpEngine", false},  // the same but for case
        {"NplEngine", "NlpEngine", true},   {"NlpEnigne", "NlpEngine", true},   {"Databse", "Database", true},
        {"SynthEngine", "NlpEngine", false}, {"RootDir", "RootKey", false},      {"Base", "Bass", true},
        {"Base", "Bxxe", false},            {"Info", "", false},                {"", "Info", false},
        {"Coef", "Coeff", true},            {"Coefficients", "Coeff", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zelIsNearName(c.name, c.wanted), c.near) << c.name << " for " << c.wanted;
    // A null name is simply not near; it must not crash.
    EXPECT_FALSE(zelIsNearName(nullptr, "Info"));
}

TEST(ZelConfigCheck, FileProblems)
{
    // The directory gets one entry of each kind: a full file, an empty file, a subdirectory and a
    // FIFO. Each kind must produce its own problem text.
    zeltest::TempDir dir;
    const std::string full = dir.Write("full", "x");
    const std::string empty = dir.Write("empty", "");
    ASSERT_EQ(mkdir(dir.File("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    // An empty string means the file is usable.
    EXPECT_STREQ(zelConfigFileProblem(full.c_str()), "");
    EXPECT_STREQ(zelConfigFileProblem(empty.c_str()), "is empty");
    EXPECT_STREQ(zelConfigFileProblem(dir.File("none").c_str()), "does not exist");
    // A path that continues below a regular file is reported as missing, not as some other error.
    EXPECT_STREQ(zelConfigFileProblem(dir.File("full/below").c_str()), "does not exist");
    EXPECT_STREQ(zelConfigFileProblem(dir.File("dir").c_str()), "is a directory");
    EXPECT_STREQ(zelConfigFileProblem(dir.File("fifo").c_str()), "is no regular file");
    // Empty and null names give the same text.
    EXPECT_STREQ(zelConfigFileProblem(""), "is not named");
    EXPECT_STREQ(zelConfigFileProblem(nullptr), "is not named");
}

TEST(ZelConfigCheck, RelativePathsAreTakenFromTheWorkingDirectory)
{
    zeltest::TempDir dir;
    // The working directory is switched to the temporary directory, so the note for a relative
    // path names a known place.
    zeltest::WorkingDirectory cwd(dir);
    ASSERT_TRUE(cwd.Ok());
    // getcwd supplies the expected text so that it matches the form in which the working directory
    // is actually reported.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(std::string(zelConfigPathNote("voice/demo.wav")),
              std::string(" (a relative path, taken from the working directory ") + here + ")");
    // Absolute and empty paths get no note at all.
    EXPECT_STREQ(zelConfigPathNote("/opt/voice/demo.wav"), "");
    EXPECT_STREQ(zelConfigPathNote(""), "");
}

} // namespace
