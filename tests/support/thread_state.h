#ifndef ZEL_TEST_THREAD_STATE_H
#define ZEL_TEST_THREAD_STATE_H

// What a thread of the test process is doing, as the kernel sees it: a
// test that must act while another thread waits (on a lock, in its message
// loop) waits until that thread sleeps.

#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace zeltest {

// The kernel's id of the calling thread.
inline int CurrentThreadId()
{
    return static_cast<int>(syscall(SYS_gettid));
}

// Whether thread tid of this process sleeps (state S): it waits on a lock,
// a condition or in a system call that waits.
inline bool IsThreadAsleep(int tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "tid (name) S ...": the state follows the name's closing bracket.
    const size_t at = line.rfind(") ");
    return at != std::string::npos && at + 2 < line.size() && line[at + 2] == 'S';
}

}  // namespace zeltest

#endif
