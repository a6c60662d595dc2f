#ifndef ZEL_TEST_AUDIO_FAKE_OUT_BACKEND_H
#define ZEL_TEST_AUDIO_FAKE_OUT_BACKEND_H

// A stand-in for PortAudio behind the sound card. It keeps PortAudio's
// rules that matter to the card: a stream that ended by its callback is
// not stopped and refuses to start until it is stopped; stop and abort
// return only once the callback no longer runs; the finished callback
// comes whenever the stream becomes inactive. The test either calls the
// callback itself (Pump) or lets a real thread call it (threaded), as
// PortAudio's audio thread does.
//
// A device that takes its time or stalls: a gate (FakeGate) holds the
// stream's start, stop, abort or close until the test opens it.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/wait_until.h"

#include "output/out_backend.h"

namespace zeltest {

// Holds the callers of one backend call while it is closed, as a device
// that stalls (or takes its time to play out) holds them.
class FakeGate {
public:
    void Close()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bClosed = true;
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bClosed = false;
        m_changed.notify_all();
    }
    // Called by the backend: waits while the gate is closed.
    void Pass()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        ++m_nWaiting;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return !m_bClosed; });
        --m_nWaiting;
        ++m_nPassed;
        m_changed.notify_all();
    }
    // True once a caller waits at the gate (false after the tests' limit).
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return zeltest::WaitOn(m_changed, hold, [this] { return m_nWaiting > 0; });
    }
    bool IsHolding()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_nWaiting > 0;
    }
    // True once count callers have passed (false after the limit).
    bool WaitPassed(int count)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return zeltest::WaitOn(m_changed, hold, [this, count] { return m_nPassed >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bClosed = false;
    int m_nWaiting = 0;
    int m_nPassed = 0;
};

// The gates of a device, shared by the test and the backends it makes.
struct FakeDeviceGates {
    FakeGate start;
    FakeGate stop;
    FakeGate abort;
    FakeGate close;
};

struct FakeBackendStats {
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> aborts{0};
    std::atomic<int> terminates{0};
    std::atomic<uint32_t> device{0};  // of the last stream asked for
};

class FakeOutBackend : public COutBackend {
public:
    // stats outlives the backend, which the card owns and deletes.
    explicit FakeOutBackend(FakeBackendStats& stats, bool threaded = false, FakeDeviceGates* gates = nullptr)
        : m_stats(stats), m_bThreaded(threaded), m_lpGates(gates)
    {
    }
    ~FakeOutBackend() override { Join(); }

    bool failInitialize = false;
    bool noDevice = false;
    bool failStart = false;
    std::atomic<bool> failStop{false};  // StopStream fails, the stream goes on

    int Initialize() override { return failInitialize ? OUTBACKEND_ERROR : OUTBACKEND_OK; }
    void Terminate() override { ++m_stats.terminates; }
    int OpenStream(uint32_t device, unsigned long sampleRate, unsigned long framesPerBuffer,
                   OutStreamCallback callback, OutStreamFinished finished, void* user, void** stream) override
    {
        m_stats.device = device;
        if (noDevice)
            return OUTBACKEND_NO_DEVICE;
        m_dwRate = sampleRate;
        m_dwFrames = framesPerBuffer;
        m_callback = callback;
        m_finished = finished;
        m_user = user;
        m_bOpen = true;
        *stream = this;
        ++m_stats.opens;
        return OUTBACKEND_OK;
    }
    int CloseStream(void*) override
    {
        if (m_lpGates)
            m_lpGates->close.Pass();
        Join();
        m_bOpen = false;
        ++m_stats.closes;
        return OUTBACKEND_OK;
    }
    int StartStream(void*) override
    {
        if (m_lpGates)
            m_lpGates->start.Pass();
        if (failStart || !m_bStopped)
            return OUTBACKEND_ERROR;  // PortAudio: "stream is not stopped"
        ++m_stats.starts;
        m_bStopped = false;
        m_bActive = true;
        if (m_bThreaded) {
            m_bQuit = false;
            m_thread = std::thread([this] { Run(); });
        }
        return OUTBACKEND_OK;
    }
    int StopStream(void*) override
    {
        ++m_stats.stops;
        if (m_lpGates)
            m_lpGates->stop.Pass();
        if (failStop)
            return OUTBACKEND_ERROR;
        return Halt();
    }
    int AbortStream(void*) override
    {
        ++m_stats.aborts;
        if (m_lpGates)
            m_lpGates->abort.Pass();
        return Halt();
    }
    bool IsStreamActive(void*) override { return m_bActive; }
    const char* GetLastErrorText() override { return "fake failure"; }

    unsigned long Rate() const { return m_dwRate; }
    unsigned long FramesPerBuffer() const { return m_dwFrames; }
    bool IsOpen() const { return m_bOpen; }
    // The device failed (a write error): the stream ends without its
    // callback asking, and says so as PortAudio does, on its own thread.
    void Die()
    {
        if (!m_bActive.exchange(false))
            return;
        if (m_finished)
            std::thread(m_finished, m_user).join();
    }
    bool IsStopped() const { return m_bStopped; }

    // Plays one buffer as the audio thread would: nothing when the stream
    // is not running. The samples the device got.
    std::vector<short> Pump(unsigned long frames = 220)
    {
        std::vector<short> out(frames, 0x5555);  // garbage the callback must overwrite
        if (!m_bActive)
            return {};
        if (m_callback(m_user, out.data(), frames) == OUTSTREAM_COMPLETE && m_bActive.exchange(false) && m_finished)
            m_finished(m_user);
        return out;
    }

private:
    void Run()
    {
        std::vector<short> out(m_dwFrames);
        while (!m_bQuit) {
            if (m_callback(m_user, out.data(), m_dwFrames) == OUTSTREAM_COMPLETE) {
                if (m_bActive.exchange(false) && m_finished)
                    m_finished(m_user);
                return;
            }
            std::this_thread::yield();
        }
    }
    int Halt()
    {
        m_bQuit = true;
        Join();
        const bool wasActive = m_bActive.exchange(false);
        m_bStopped = true;
        // On the stopping thread, as PortAudio may.
        if (wasActive && m_finished)
            m_finished(m_user);
        return OUTBACKEND_OK;
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    FakeBackendStats& m_stats;
    bool m_bThreaded;
    FakeDeviceGates* m_lpGates;
    OutStreamFinished m_finished = nullptr;
    unsigned long m_dwRate = 0;
    unsigned long m_dwFrames = 0;
    OutStreamCallback m_callback = nullptr;
    void* m_user = nullptr;
    bool m_bOpen = false;
    bool m_bStopped = true;
    std::atomic<bool> m_bActive{false};
    std::atomic<bool> m_bQuit{false};
    std::thread m_thread;
};

} // namespace zeltest

#endif
