// Keys of one document used from several threads at once (run under the
// ThreadSanitizer build as well).

#include "config/zelkeyxml.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

const int kThreads = 6;
const int kRounds = 60;

TEST(ZelKeyXmlThreads, ConcurrentKeysOnOneDocument)
{
    zeltest::TempDir dir;
    std::string file = dir.Write("shared.xml", "<root><Shared common=\"yes\"/><Threads/></root>");
    auto name = [&](const std::string& path) { return CZelString(("[" + file + "]" + path).c_str()); };
    std::atomic<int> failures{0};

    // Opens, reads, writes, enumerates, moves and deletes; every key closes
    // at the end of its round, so the document is freed and read again
    // whenever all threads happen to be between rounds.
    auto work = [&](int t) {
        const std::string own = "t" + std::to_string(t);
        for (int round = 0; round < kRounds; ++round) {
            CZelKeyXml shared(name("shared"));
            CZelString common;
            if (!shared.QueryValue("common", common) || common != "yes")
                ++failures;
            if (round % 3 == 0) {
                long value = -1;
                if (!shared.SetValue(own.c_str(), static_cast<long>(round)) ||
                    !shared.QueryValue(own.c_str(), &value) || value != round)
                    ++failures;

                CZelKeyXml mine;
                mine.SetName(name("Threads\\T" + std::to_string(t) + "\\Tmp"));
                if (!mine.Create(true) || !mine.GoUp() || !mine.DeleteKey("Tmp"))
                    ++failures;
                if (!mine.Close())
                    ++failures;
            }
            CZelKeyXml threads(name("Threads"));
            CZelString sub;
            long index = 0;
            while (threads.GetNextKey(sub, index))
                if (!sub.StartWith("T"))
                    ++failures;
            CZelKeyXml walker(name(""));
            if (!walker.GoDown() || !walker.GoNext() || !walker.GoUp())
                ++failures;
            if (!shared.Close())
                ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    // Every thread's last write reached the file.
    const long last = (kRounds - 1) / 3 * 3;
    CZelKeyXml check(name("Shared"));
    ASSERT_TRUE(check.IsOpened());
    for (int t = 0; t < kThreads; ++t) {
        long value = -1;
        EXPECT_TRUE(check.QueryValue(("t" + std::to_string(t)).c_str(), &value));
        EXPECT_EQ(value, last) << t;
        CZelKeyXml own(name("Threads\\T" + std::to_string(t)));
        EXPECT_TRUE(own.IsOpened()) << t;
        EXPECT_FALSE(own.HasSubkeys()) << t;
    }
}

} // namespace
