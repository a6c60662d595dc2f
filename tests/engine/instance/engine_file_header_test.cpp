// A write whose file cannot take its header leaves no file without one: the
// file the write created is removed and the request ends with the file
// error; a file that was there before is left, and the log says so.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "engine/support/engine_fixture.h"
#include "instance/engine.h"

namespace {

using zeltest::EngineFixture;

// Files of this process may not grow past max bytes while it lives; a write
// beyond fails (EFBIG) instead of raising SIGXFSZ. The log journal is a
// file too: what is logged meanwhile is lost.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t max) : m_oldSignal(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = max;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int);
    bool m_set = false;
};

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class EngineFileHeader : public EngineFixture {};

TEST_F(EngineFileHeader, AFileWhoseHeaderCannotBeWrittenIsRemovedWhenTheWriteCreatedIt)
{
    auto engine = Open();
    const struct {
        const char* name;
        const char* before;  // the file's content before the write; null: none
        unsigned long format;
    } cases[] = {
        {"new.wav", nullptr, ZELTTS_FMT_WAV},
        {"new.au", nullptr, ZELTTS_FMT_SND},
        {"old.wav", "an older file", ZELTTS_FMT_WAV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.File(c.name);
        if (c.before)
            m_dir.Write(c.name, c.before);
        for (unsigned long async : {0ul, static_cast<unsigned long>(ZELTTS_ASYNC)}) {
            SCOPED_TRACE(async ? "async" : "sync");
            int rc = 0;
            {
                FileSizeLimit full(0);
                ASSERT_TRUE(full.IsSet());
                rc = engine->Write("ab", path.c_str(), c.format | async);
            }
            EXPECT_EQ(rc, E_ZELTTS_FILEERROR);
            EXPECT_EQ(Exists(path), c.before != nullptr);
        }
        // The instance writes the next file as ever.
        ASSERT_EQ(engine->Write("ab", path.c_str(), c.format), E_ZELTTS_NOERROR);
        EXPECT_GT(m_dir.Read(path).size(), 0u);
    }
}

// A device that is full: not the write's to remove, and the log says why it
// stays.
TEST_F(EngineFileHeader, AFileThatExistedBeforeIsLeftAndTheLogSaysSo)
{
    if (!Exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    auto engine = Open();
    EXPECT_EQ(engine->Write("ab", "/dev/full", ZELTTS_FMT_WAV), E_ZELTTS_FILEERROR);
    EXPECT_TRUE(Exists("/dev/full"));
    EXPECT_TRUE(Logged("Error", "/dev/full existed before: left as the failed header write leaves it")) << Journal();
}

}  // namespace
