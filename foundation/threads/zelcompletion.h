#ifndef ZEL_COMPLETION_H
#define ZEL_COMPLETION_H

#include <condition_variable>
#include <memory>
#include <mutex>

// One-shot completion of a synchronous request. The caller creates it and
// waits; whichever path ends the request (done, reset, failure, close)
// completes it with a result code. Only the first completion counts, and a
// completion that comes before the wait starts is not lost.
//
// It is shared (std::shared_ptr) between the waiting caller and the objects
// that carry it (text, chunk, sentence), so a late completion never touches
// a caller that has already gone.
class CZelCompletion {
public:
    static constexpr unsigned long kInfinite = 0xFFFFFFFFul;

    CZelCompletion() = default;
    CZelCompletion(const CZelCompletion&) = delete;
    CZelCompletion& operator=(const CZelCompletion&) = delete;

    // Completes with result; false when it was completed before (the first
    // result stays).
    bool Complete(int result);

    // Waits until completed or until milliseconds have passed (kInfinite:
    // no limit); true when completed.
    bool Wait(unsigned long milliseconds = kInfinite);

    bool IsComplete() const;
    // The result of the first completion; 0 before it.
    int GetResult() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_bDone = false;
    int m_nResult = 0;
};

using CZelCompletionPtr = std::shared_ptr<CZelCompletion>;

#endif
