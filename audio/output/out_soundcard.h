#ifndef ZEL_AUDIO_OUT_SOUNDCARD_H
#define ZEL_AUDIO_OUT_SOUNDCARD_H

// COutSoundCard: plays 16-bit mono samples on the default output device.
// The engine thread writes into a ring of four seconds; the backend's
// audio thread drains it one buffer at a time, advances the played
// position, delivers the queued events that came due, reports the end of
// the data and a requested amount of free space.
//
// Threads: the engine thread calls every public operation; the audio
// thread runs SendBuffer. The ring is single-producer single-consumer.
// State, end flag, flushing flag and pending request change together
// under m_stateLock, which is never held across a backend call or a
// callback. Flush and Close stop the stream before they empty the ring.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "output/out_abstract.h"
#include "output/out_backend.h"
#include "output/out_stream.h"
#include "threads/zelsignal.h"

class COutSoundCard : public COutAbstract {
public:
    static constexpr unsigned long FRAMES_PER_BUFFER = 220;
    static constexpr unsigned long MAX_WRITE = 19999;

    // Plays through PortAudio.
    COutSoundCard();
    // Plays through the given backend, which the destination then owns.
    explicit COutSoundCard(COutBackend* backend);
    ~COutSoundCard() override;

    // Mono 16-bit PCM only: OUT_E_INVALIDARG for any other format,
    // OUT_E_FAILED when the ring cannot be allocated.
    int Init(tWAVEFORMATEX& format) override;
    int SetVolume(unsigned long volume) override;
    int GetVolume() override;
    // 0; OUT_E_BUSY when no stream can be opened (no device among others).
    int Open() override;
    // 0; 1 when not open; OUT_E_FAILED when the stream cannot be stopped or
    // closed.
    int Close() override;
    // 0; OUT_E_WRITE in a wrong state or for too many bytes; OUT_E_FAILED
    // when playback cannot start (the data stays in the ring).
    int Write(void const* data, unsigned long bytes, unsigned long* accepted) override;
    int Flush() override;
    int WaitForFree(bool* abort) override;
    int RequestFreeSpace(int bytes) override;
    int WaitForEnd(bool* abort) override;
    int GetFree() override;
    int Pause() override;
    int Resume() override;
    int SetEof() override;

    int SetDeviceID(unsigned long device);
    // Starts playback: 0, 1 when playing already, OUT_E_FAILED when the
    // stream does not start (reported once with OUTMSG_STOP, param 1; no
    // further attempt until the destination is opened again). OUTMSG_START
    // comes with the first start after Open only, also when a stream that
    // ran dry starts again.
    int Start();
    // The body of the stream callback: fills out with frames samples.
    // Samples played, or SEND_END_STREAM to end the stream.
    static const int SEND_END_STREAM = -1;
    int SendBuffer(short* out, int frames);

    const CStream* GetRing() const { return m_lpRing; }
    bool IsStreamOpen() const { return m_hStream != nullptr; }

private:
    static int StreamCallback(void* user, short* out, unsigned long frames);
    void SetState(uint32_t state);
    // Stops a started stream; the callback is no longer running after it.
    int StopStream(bool abort);
    // Wakes a writer or a waiter for free space.
    void WakeWriter();
    // Waits while the ring has less than bytes free; false when nothing
    // can free the space (the stream is not playing) or on *abort.
    bool WaitForSpace(unsigned long bytes, bool* abort);

    uint32_t m_dwRequested;  // under m_stateLock
    CStream* m_lpRing;
    CZelSignal m_spaceSignal;
    CZelSignal m_endSignal;
    uint32_t m_dwDevice;
    std::atomic<uint32_t> m_dwFlushing;
    void* m_hStream;

    COutBackend* m_lpBackend;
    bool m_bInitialized;
    bool m_bStreamStarted;   // engine thread only: the stream was started and not stopped since
    bool m_bStartFailed;     // engine thread only: playback failed to start since Open
    bool m_bStartSent;       // engine thread only: OUTMSG_START reported since Open
    std::atomic<bool> m_bWriterWaiting;
    std::mutex m_stateLock;
};

#endif
