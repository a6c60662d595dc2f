/*
 * Tests the thread lock CZelCriticalSection and CZelMutex in its two kinds: unnamed, and named.
 * For the named kind, objects of one name share a System V semaphore set whose key is the CRC of
 * the name. The named tests derive that key themselves with ZelCrc, so semget and semctl can check
 * that the set exists, has gone, or has a waiter. The last test forks a child that blocks on the
 * named lock, is interrupted by a signal, and reports its results through a pipe.
 */
#include "threads/zelcritsect.h"
#include "strings/zelhash.h"
#include "threads/zelmutex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <sys/sem.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/wait_until.h"

namespace {

// A name no other test process uses at the same time.
std::string UniqueName(const char* what)
{
    // The pid suffix keeps test processes that run at the same time off each other's semaphore
    // sets. A forked child sees the same name because the string is built before fork.
    return std::string("zeltts-test-") + what + "-" + std::to_string(getpid());
}

TEST(ZelCriticalSection, ExcludesThreads)
{
    CZelCriticalSection section;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            EXPECT_EQ(section.Enter(), 0);
            ++counter;
            EXPECT_EQ(section.Leave(), 0);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // Two threads add 20000 each, so 40000 is reached only if no increment was lost.
    EXPECT_EQ(counter, 40000);
}

TEST(ZelMutex, TryLockReportsAHeldLock)
{
    CZelMutex mutex;
    ASSERT_EQ(mutex.Lock(), ZEL_MUTEX_NO_ERROR);
    int held = -1;
    // TryLock runs on another thread, so the busy result shows exclusion between threads.
    std::thread([&] { held = mutex.TryLock(); }).join();
    EXPECT_EQ(held, ZEL_MUTEX_BUSY);
    EXPECT_EQ(mutex.Unlock(), ZEL_MUTEX_NO_ERROR);

    int taken = -1;
    std::thread([&] {
        taken = mutex.TryLock();
        if (taken == ZEL_MUTEX_NO_ERROR)
            mutex.Unlock();
    }).join();
    EXPECT_EQ(taken, ZEL_MUTEX_NO_ERROR);
}

TEST(ZelMutex, NullOrEmptyNameMakesTheUnnamedKind)
{
    CZelMutex none(nullptr), empty("");
    EXPECT_FALSE(none.IsNamed());
    EXPECT_FALSE(empty.IsNamed());
    EXPECT_STREQ(empty.GetName(), "");
    EXPECT_EQ(empty.Lock(), ZEL_MUTEX_NO_ERROR);
    // The unnamed kind is not recursive either: its holder's own TryLock reports busy.
    EXPECT_EQ(empty.TryLock(), ZEL_MUTEX_BUSY);
    EXPECT_EQ(empty.Unlock(), ZEL_MUTEX_NO_ERROR);
}

TEST(ZelMutexNamed, SameNameSharesOneSemaphore)
{
    std::string name = UniqueName("share");
    CZelMutex a(name.c_str());
    ASSERT_TRUE(a.IsNamed());
    EXPECT_STREQ(a.GetName(), name.c_str());
    {
        CZelMutex b(name.c_str());
        ASSERT_EQ(a.Lock(), ZEL_MUTEX_NO_ERROR);
        // Not recursive, even for its holder.
        EXPECT_EQ(a.TryLock(), ZEL_MUTEX_BUSY);
        EXPECT_EQ(b.TryLock(), ZEL_MUTEX_BUSY);
        EXPECT_EQ(a.Unlock(), ZEL_MUTEX_NO_ERROR);
        EXPECT_EQ(b.TryLock(), ZEL_MUTEX_NO_ERROR);
        EXPECT_EQ(b.Unlock(), ZEL_MUTEX_NO_ERROR);
    }
    // The attached object left the set alone.
    EXPECT_EQ(a.TryLock(), ZEL_MUTEX_NO_ERROR);
    EXPECT_EQ(a.Unlock(), ZEL_MUTEX_NO_ERROR);
}

TEST(ZelMutexNamed, ReportsFailureOnceTheCreatorRemovedTheSet)
{
    std::string name = UniqueName("removed");
    key_t key = static_cast<key_t>(ZelCrc(name.c_str()));
    auto creator = std::make_unique<CZelMutex>(name.c_str());
    CZelMutex user(name.c_str());
    ASSERT_GE(semget(key, 1, 0), 0);
    // Destroying the creator removes the set. The user object still refers to it, and each
    // operation then reports ZEL_MUTEX_ERROR.
    creator.reset();
    EXPECT_LT(semget(key, 1, 0), 0);
    EXPECT_EQ(user.Lock(), ZEL_MUTEX_ERROR);
    EXPECT_EQ(user.TryLock(), ZEL_MUTEX_ERROR);
    EXPECT_EQ(user.Unlock(), ZEL_MUTEX_ERROR);
}

// The pending signals of a process (shared and its main thread's).
bool SignalPending(pid_t pid, int signo)
{
    // SigPnd holds the signals pending for the thread and ShdPnd those pending for the whole
    // process; the two masks are merged, and bit signo-1 stands for signal signo. substr(7) skips
    // the seven-character tag, and stoull skips the whitespace after it.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    unsigned long long mask = 0;
    while (std::getline(status, line))
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            mask |= std::stoull(line.substr(7), nullptr, 16);
    return mask & (1ULL << (signo - 1));
}

TEST(ZelMutexNamed, ExcludesAcrossProcesses)
{
    std::string name = UniqueName("fork");
    CZelMutex parent(name.c_str());
    ASSERT_EQ(parent.Lock(), ZEL_MUTEX_NO_ERROR);
    int semid = semget(static_cast<key_t>(ZelCrc(name.c_str())), 1, 0);
    ASSERT_GE(semid, 0);
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A handler (without restart) makes the signal interrupt semop.
        struct sigaction action = {};
        // A lambda without captures converts to a plain handler pointer. sa_flags stays zero, so
        // SA_RESTART is not set.
        action.sa_handler = [](int) {};
        sigaction(SIGUSR1, &action, nullptr);
        CZelMutex child(name.c_str());
        char results[2];
        // The child first sees the parent's hold as busy, then blocks in Lock until the parent
        // unlocks.
        results[0] = static_cast<char>(child.TryLock());
        results[1] = static_cast<char>(child.Lock());
        ssize_t written = write(pipeFd[1], results, sizeof results);
        // Ends holding the lock: the kernel must give it back.
        _exit(written == sizeof results ? 0 : 1);
    }
    close(pipeFd[1]);

    // GETNCNT counts processes waiting for the semaphore to increase, so 1 means the child is
    // blocked in Lock.
    auto childWaits = [&] { return semctl(semid, 0, GETNCNT) == 1; };
    ASSERT_TRUE(zeltest::WaitUntil(childWaits));
    // Interrupt the child's wait: it must wait on, not fail.
    kill(pid, SIGUSR1);
    // Once the signal is no longer pending, the handler has run. Seeing the child waiting again
    // then shows that Lock went back to waiting after the interruption.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !SignalPending(pid, SIGUSR1) && childWaits(); }));
    EXPECT_EQ(parent.Unlock(), ZEL_MUTEX_NO_ERROR);

    // Starting at -1 makes a short read fail both comparisons below.
    char results[2] = {-1, -1};
    EXPECT_EQ(read(pipeFd[0], results, sizeof results), static_cast<ssize_t>(sizeof results));
    close(pipeFd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(results[0], ZEL_MUTEX_BUSY);
    EXPECT_EQ(results[1], ZEL_MUTEX_NO_ERROR);

    // This succeeds only if the child's hold, which it never unlocked, was released when the child
    // exited.
    EXPECT_EQ(parent.TryLock(), ZEL_MUTEX_NO_ERROR);
    EXPECT_EQ(parent.Unlock(), ZEL_MUTEX_NO_ERROR);
}

} // namespace
