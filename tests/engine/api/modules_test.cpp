// Library start-up and shut-down inside the test process, with the logging
// stand-in recording what the library log says; and the phoneme-record
// test.

#include "api/modules.h"
#include "instance/engine.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/support/config_fixture.h"
#include "catalogue/enumerator.h"
#include "logging/zellog.h"
#include <zeltts/zeltts.h>

namespace {

using Lines = std::vector<std::string>;

TEST(IsValidPho, TakesOnlyThisBuildsPhonemeRecord)
{
    EXPECT_FALSE(IsValidPho(nullptr));
    tagTTSPhoneme phoneme = {};
    const uint32_t sizes[] = {0, static_cast<uint32_t>(sizeof(tagTTSSentence)), static_cast<uint32_t>(sizeof phoneme - 1),
                              static_cast<uint32_t>(sizeof phoneme + 1)};
    for (uint32_t size : sizes) {
        phoneme.dwSize = size;
        EXPECT_FALSE(IsValidPho(&phoneme)) << size;
    }
    phoneme.dwSize = sizeof phoneme;
    EXPECT_TRUE(IsValidPho(&phoneme));
#if defined(__i386__)
    EXPECT_EQ(92u, phoneme.dwSize);
#endif
}

class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_journal = m_dir.File("journal");
        setenv("ZELFAKE_QLOG_JOURNAL", m_journal.c_str(), 1);
        CLogQVTDyn::SetLibraryPath(ZELFAKE_QLOG);
        m_config.Write();
        m_config.UseAsRoot();
    }
    void TearDown() override
    {
        CLogQVTDyn::SetLibraryPath(nullptr);
        unsetenv("ZELFAKE_QLOG_JOURNAL");
    }

    // Journal lines of the library log's records at level 5 with this text.
    size_t Count(const std::string& text) const
    {
        std::istringstream in(zeltest::TempDir::Read(m_journal));
        size_t count = 0;
        for (std::string line; std::getline(in, line);) {
            std::string tail = "|5|" + text;
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                ++count;
        }
        return count;
    }
    size_t CountCreated(const std::string& name) const
    {
        std::istringstream in(zeltest::TempDir::Read(m_journal));
        size_t count = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("LogCreateEx|", 0) == 0 && line.size() > name.size() &&
                line.compare(line.size() - name.size() - 1, std::string::npos, "|" + name) == 0)
                ++count;
        return count;
    }

    zeltest::TempDir m_dir;
    zeltest::ConfigFixture m_config{m_dir};
    std::string m_journal;
};

TEST_F(StartUp, CountsExplicitStartUpsAndTearsDownWithTheLast)
{
    // A failed implicit start-up still finds the library's own file.
    EXPECT_EQ(nullptr, ZelTTS_Create());
    std::string path = GetLibraryFileName();
    EXPECT_NE("", path);
    EXPECT_EQ(nullptr, GetLibrary());

    ASSERT_EQ(1, ZelTTS_Init());
    ASSERT_EQ(1, ZelTTS_Init());
    EXPECT_EQ(2u, GetNumInit());
    EXPECT_EQ(1u, Count("Init : 1"));
    EXPECT_EQ(1u, Count("Init : 2"));
    EXPECT_NE(nullptr, GetLibrary());
    EXPECT_EQ(0, ZelTTS_GetNumVoices());

    EXPECT_EQ(0, ZelTTS_Uninit());
    EXPECT_EQ(1u, Count("Uninit : Still Alive 1"));
    EXPECT_NE(nullptr, GetLibrary());
    EXPECT_EQ(1, ZelTTS_Uninit());
    EXPECT_EQ(1u, Count("Delete lpEnum"));
    EXPECT_EQ(nullptr, GetLibrary());
    EXPECT_EQ(0u, GetNumInit());

    // Nothing to shut down: refused, and nothing is logged or counted.
    EXPECT_EQ(0, ZelTTS_Uninit());
    EXPECT_EQ(0u, GetNumInit());

    // A new start-up makes a new log and catalogue; the path stays.
    ASSERT_EQ(1, ZelTTS_Init());
    EXPECT_EQ(2u, CountCreated("ZelTTSLib"));
    EXPECT_EQ(2u, Count("Init : 1"));
    EXPECT_EQ(path, GetLibraryFileName());
    EXPECT_EQ(1, ZelTTS_Uninit());
}

TEST_F(StartUp, ImplicitStartUpNeitherCountsNorOutlivesTheExplicitOne)
{
    ASSERT_EQ(1, ZelTTS_Init());
    EXPECT_TRUE(InitModules(true, true));
    EXPECT_EQ(1u, GetNumInit());
    CEngineContainer* handle = ZelTTS_Create();
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1u, GetNumInit());
    EXPECT_EQ(1, ZelTTS_Uninit());
    EXPECT_FALSE(InitModules(true, true));
    EXPECT_EQ(nullptr, GetLibrary());
    // A handle holds the library it was created with, which it lets go
    // of as it closes.
    EXPECT_EQ(0u, Count("Delete lpEnum"));
    EXPECT_EQ(E_ZELTTS_NOERROR, ZelTTS_Close(handle));
    EXPECT_EQ(1u, Count("Delete lpEnum"));
}

} // namespace
