/*
 * Tests CZelCompletion, a one-shot signal carrying an int result. Only the first Complete call
 * returns true and fixes the result; later calls return false and change nothing. Wait returns
 * true at once if completion already happened, and false after its timeout otherwise. The last
 * test races four completers against four waiting threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "threads/zelcompletion.h"

TEST(ZelCompletion, CompletionBeforeTheWaitIsKept)
{
    CZelCompletion done;
    EXPECT_TRUE(done.Complete(-7));
    EXPECT_TRUE(done.Wait(0));
    EXPECT_TRUE(done.Wait());
    EXPECT_EQ(done.GetResult(), -7);
}

TEST(ZelCompletion, OnlyTheFirstCompletionCounts)
{
    CZelCompletion done;
    EXPECT_TRUE(done.Complete(0));
    EXPECT_FALSE(done.Complete(-10));
    EXPECT_EQ(done.GetResult(), 0);
}

TEST(ZelCompletion, WaitTimesOutWhenNothingCompletes)
{
    CZelCompletion done;
    EXPECT_FALSE(done.Wait(1));
    EXPECT_FALSE(done.IsComplete());
}

TEST(ZelCompletion, RacingCompletersWakeEveryWaiterOnce)
{
    // Shared ownership keeps the completion alive for every thread, whichever finishes last.
    auto done = std::make_shared<CZelCompletion>();
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([done] { EXPECT_TRUE(done->Wait()); });
    int firsts = 0;
    std::vector<std::thread> completers;
    std::mutex countLock;
    for (int i = 0; i < 4; ++i)
        completers.emplace_back([done, i, &firsts, &countLock] {
            // Only the completer whose call returned true counts. The lock keeps the four threads
            // from racing on the counter, which must end at exactly one.
            if (done->Complete(i)) {
                std::lock_guard<std::mutex> guard(countLock);
                ++firsts;
            }
        });
    for (auto& t : completers)
        t.join();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(firsts, 1);
}
