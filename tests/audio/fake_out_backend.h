#ifndef ZEL_TEST_AUDIO_FAKE_OUT_BACKEND_H
#define ZEL_TEST_AUDIO_FAKE_OUT_BACKEND_H

// A stand-in for PortAudio behind the sound card. It keeps PortAudio's
// rules that matter to the card: a stream that ended by its callback is
// not stopped and refuses to start until it is stopped; stop and abort
// return only once the callback no longer runs. The test either calls the
// callback itself (Pump) or lets a real thread call it (threaded), as
// PortAudio's audio thread does.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "output/out_backend.h"

namespace zeltest {

struct FakeBackendStats {
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> aborts{0};
    std::atomic<int> terminates{0};
};

class FakeOutBackend : public COutBackend {
public:
    // stats outlives the backend, which the card owns and deletes.
    explicit FakeOutBackend(FakeBackendStats& stats, bool threaded = false) : m_stats(stats), m_bThreaded(threaded) {}
    ~FakeOutBackend() override { Join(); }

    bool failInitialize = false;
    bool noDevice = false;
    bool failStart = false;
    std::atomic<bool> failStop{false};  // StopStream fails, the stream goes on

    int Initialize() override { return failInitialize ? OUTBACKEND_ERROR : OUTBACKEND_OK; }
    void Terminate() override { ++m_stats.terminates; }
    int OpenStream(unsigned long sampleRate, unsigned long framesPerBuffer, OutStreamCallback callback, void* user,
                   void** stream) override
    {
        if (noDevice)
            return OUTBACKEND_NO_DEVICE;
        m_dwRate = sampleRate;
        m_dwFrames = framesPerBuffer;
        m_callback = callback;
        m_user = user;
        m_bOpen = true;
        *stream = this;
        ++m_stats.opens;
        return OUTBACKEND_OK;
    }
    int CloseStream(void*) override
    {
        Join();
        m_bOpen = false;
        ++m_stats.closes;
        return OUTBACKEND_OK;
    }
    int StartStream(void*) override
    {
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
        if (failStop)
            return OUTBACKEND_ERROR;
        return Halt();
    }
    int AbortStream(void*) override
    {
        ++m_stats.aborts;
        return Halt();
    }
    bool IsStreamActive(void*) override { return m_bActive; }
    const char* GetLastErrorText() override { return "fake failure"; }

    unsigned long Rate() const { return m_dwRate; }
    unsigned long FramesPerBuffer() const { return m_dwFrames; }
    bool IsOpen() const { return m_bOpen; }
    // The device went away: the stream ends without its callback asking.
    void Die() { m_bActive = false; }
    bool IsStopped() const { return m_bStopped; }

    // Plays one buffer as the audio thread would: nothing when the stream
    // is not running. The samples the device got.
    std::vector<short> Pump(unsigned long frames = 220)
    {
        std::vector<short> out(frames, 0x5555);  // garbage the callback must overwrite
        if (!m_bActive)
            return {};
        if (m_callback(m_user, out.data(), frames) == OUTSTREAM_COMPLETE)
            m_bActive = false;
        return out;
    }

private:
    void Run()
    {
        std::vector<short> out(m_dwFrames);
        while (!m_bQuit) {
            if (m_callback(m_user, out.data(), m_dwFrames) == OUTSTREAM_COMPLETE) {
                m_bActive = false;
                return;
            }
            std::this_thread::yield();
        }
    }
    int Halt()
    {
        m_bQuit = true;
        Join();
        m_bActive = false;
        m_bStopped = true;
        return OUTBACKEND_OK;
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    FakeBackendStats& m_stats;
    bool m_bThreaded;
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
