#ifndef ZEL_THREAD_H
#define ZEL_THREAD_H

// CZelThread: base of every thread the system starts. A subclass supplies
// Entry(); Create() makes the system thread, which waits until Run() lets
// it call OnStart(), Entry() and OnExit(). Stopping is cooperative: Delete()
// marks the thread cancelled, the body polls TestDestroy() and returns, and
// Delete() waits for the system thread.
//
// An auto-delete thread deletes its own object when its body ends on its
// own; once it may have done so, the owner must not touch it. A joinable
// thread is ended by its owner with Wait() or Delete() and then deleted.
// A subclass must have ended its body (Wait or Delete) before its own
// destructor finishes: Entry() must not run on a half-destroyed object.

#include <pthread.h>
#include <ctime>

#include "threads/zelcritsect.h"

enum ZelThreadKind {
    ZEL_THREAD_AUTODELETE = 0,
    ZEL_THREAD_JOINABLE = 1,
};

enum ZelThreadState {
    ZEL_THREAD_NEW = 0,
    ZEL_THREAD_RUNNING = 1,
    ZEL_THREAD_PAUSED = 2,
    ZEL_THREAD_CANCELLED = 3,
    ZEL_THREAD_EXITED = 4,
};

// Results of the control operations.
enum ZelThreadError {
    ZEL_THREAD_NO_ERROR = 0,
    ZEL_THREAD_NO_RESOURCE = 1,  // the system thread could not be created
    ZEL_THREAD_NOT_NEW = 2,      // run, deleted or created already
    ZEL_THREAD_NOT_RUNNING = 3,
    ZEL_THREAD_FAILURE = 5,      // no system thread, or a non-zero exit value
};

struct CZelDepThread;

class CZelThread {
public:
    explicit CZelThread(ZelThreadKind kind);
    virtual ~CZelThread();
    CZelThread(const CZelThread&) = delete;
    CZelThread& operator=(const CZelThread&) = delete;

    // Makes the system thread, which waits until Run(); once only.
    int Create();
    // Lets a created, new thread start its body. Resume() does the same:
    // neither revives a thread that was cancelled or has ended.
    int Run();
    int Resume();
    // Nothing on this platform; 0.
    int Pause();

    bool IsPaused() const;
    bool IsRunning() const;
    bool IsAlive() const;
    // True once the thread was asked to stop; the body polls it.
    bool TestDestroy();
    // True on the thread's own system thread.
    bool IsCurrentThread() const;

    // Asks the thread to stop and waits for it to end (it is never waited
    // for from its own thread). The exit value is stored through exitValue
    // when a thread was waited for. 5 when the body returned non-zero or
    // never ran, or without a system thread. An auto-delete object is
    // deleted (even on failure): the caller must not touch it afterwards.
    int Delete(void** exitValue = nullptr);
    // Joinable kind: Delete() and the exit value (-1 when none was had).
    // Auto-delete kind: -1 at once.
    int Wait();
    // Cannot end a thread by force: asks a running thread to stop, like
    // Delete() without waiting, and returns 5; 3 when it is not running.
    int Kill();
    // Ends the calling thread with the given exit value, without OnExit():
    // the body is unwound (its destructors run) up to the thread's start,
    // which then deletes an auto-delete object. Only on the thread's own
    // system thread; elsewhere it does nothing.
    void Exit(void* exitValue = nullptr);

    // A stored value (0..100, larger ones stored as well); not applied to
    // scheduling.
    int SetPriority(unsigned int priority);
    unsigned int GetPriority() const;
    // The kernel's id of the system thread once it started, else 0.
    int GetId() const;

    static pthread_t This();
    // 0 gives up the processor once (the thread stays ready to run, so it
    // costs no timer and no timer slack); any other value suspends the
    // calling thread for that many milliseconds.
    static void Sleep(unsigned long milliseconds);
    // What a sleep of the given milliseconds asks of the system: whole
    // seconds and the nanoseconds left over, for every value of the
    // argument (no intermediate count that could overflow).
    static timespec SleepDuration(unsigned long milliseconds);

protected:
    // What Exit() throws. A catch-all in a body must rethrow it.
    struct ExitRequest {
        void* value;
    };

    virtual void OnStart() {}
    virtual void OnExit() {}
    // Called (outside the thread's lock) when the thread is asked to stop
    // by Delete() or Kill(), so a body blocked in a wait can be woken to
    // poll TestDestroy().
    virtual void OnCancel() {}
    // The body; its result is the exit value (0 for success). An exception
    // that escapes it makes the exit value -1.
    virtual int Entry() = 0;

private:
    static void* UnixThreadStart(void* arg);
    // After the body: marks the thread exited and, for an auto-delete one
    // that nobody is deleting, decides (under the lock) to delete itself.
    bool Finish();
    // Joins the system thread unless that was done already; the exit value.
    int Join();

    CZelDepThread* m_lpImpl;
    mutable CZelCriticalSection m_critsect;
    bool m_bAutoDelete;
};

#endif
