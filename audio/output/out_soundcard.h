#ifndef ZEL_AUDIO_OUT_SOUNDCARD_H
#define ZEL_AUDIO_OUT_SOUNDCARD_H

// COutSoundCard: plays 16-bit mono samples on an output device: the one
// SetDeviceID names (numbered as out_backend.h says), the default unless
// set.
// The engine thread writes into a ring of four seconds; the backend's
// audio thread drains it one buffer at a time, advances the played
// position, delivers the queued events that came due, and asks for more
// once a requested amount of space is free.
//
// The end of the data: when the ring has run dry after SetEof, the card
// lets the stream end and waits on its device thread until the device has
// played what it was handed (the drain); only then does it report
// OUTMSG_STOP (OUTSTOP_PLAYED_OUT). Samples written meanwhile start the
// stream again within the same output, so the engine thread never waits
// for the play-out and a text queued during it joins the output.
//
// A stream that ends on its own (a device that fails, a write error)
// reports OUTMSG_STOP with OUTSTOP_FAILED.
//
// Threads: the engine thread calls every public operation; the audio
// thread runs SendBuffer and tells the stream's end (OnStreamFinished);
// the device thread (out_device_thread.h) makes the backend's calls that
// may block, so that a stalled device holds it and not the engine thread:
// once the instance is asked to stop, Flush and Close give such a call up
// (OUT_E_STALLED) and the card is let go with Dispose. The ring is single
// producer, single consumer. State, end flag, flushing flag, pending
// request and drain change together under m_stateLock, which is never
// held across a backend call or a callback (a leaf lock; the device
// thread's queue lock may be taken under it).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "output/out_abstract.h"
#include "output/out_backend.h"
#include "output/out_device_thread.h"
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
    // Not for a card whose device stalled: Dispose lets that one go.
    ~COutSoundCard() override;
    // A card whose device stalled is deleted by its device thread, once
    // the call it was given up in has returned.
    void Dispose() override;

    // Mono 16-bit PCM only: OUT_E_INVALIDARG for any other format,
    // OUT_E_FAILED when the ring cannot be allocated.
    int Init(tWAVEFORMATEX& format) override;
    int SetVolume(unsigned long volume) override;
    int GetVolume() override;
    // 0; OUT_E_BUSY when no stream can be opened (no device among others).
    int Open() override;
    // 0; 1 when not open; OUT_E_FAILED when the stream cannot be stopped or
    // closed; OUT_E_STALLED when the device did not answer (out_give_up.h).
    int Close() override;
    // 0; OUT_E_WRITE in a wrong state or for too many bytes; OUT_E_FAILED
    // when playback cannot start (the data stays in the ring);
    // OUT_E_STALLED when the start was given up.
    int Write(void const* data, unsigned long bytes, unsigned long* accepted) override;
    // 0, or OUT_E_STALLED when the device did not answer the abort.
    int Flush() override;
    int WaitForFree(bool* abort) override;
    int RequestFreeSpace(int bytes) override;
    int WaitForEnd(bool* abort) override;
    int GetFree() override;
    int Pause() override;
    int Resume() override;
    int SetEof() override;
    // Not playing, and no drain under way.
    bool IsPlayedOut() override;

    // The device the next Open plays on; a stream already open keeps its
    // own. A number with no device makes Open fail.
    int SetDeviceID(unsigned long device);
    // Starts playback: 0, 1 when playing already, OUT_E_FAILED when the
    // stream does not start (reported once with OUTMSG_STOP, OUTSTOP_FAILED;
    // no further attempt until the destination is opened again),
    // OUT_E_STALLED. OUTMSG_START comes with the first start after Open
    // only, also when a stream that ran dry starts again.
    int Start();
    // The body of the stream callback: fills out with frames samples.
    // Samples played, or SEND_END_STREAM to end the stream.
    static const int SEND_END_STREAM = -1;
    int SendBuffer(short* out, int frames);
    // The stream has become inactive (OutStreamFinished).
    void OnStreamFinished();

    const CStream* GetRing() const { return m_lpRing; }
    bool IsStreamOpen() const { return m_hStream != nullptr; }

private:
    static int StreamCallback(void* user, short* out, unsigned long frames);
    static void StreamFinished(void* user);
    void SetState(uint32_t state);
    // A backend call that may block, made on the device thread (inline on
    // it once the card is being let go); OUT_E_STALLED when given up, and
    // for every call after one was.
    int DeviceCall(std::function<int()> call);
    // On the device thread: stops a started stream (abort: at once, else
    // once what was handed over has played); the callback no longer runs
    // after it. Closes the stream.
    int StopOnDevice(bool abort);
    int CloseOnDevice();
    // On the device thread, posted by the audio thread when the ring ran
    // dry after SetEof: the stream's end played out, then OUTMSG_STOP.
    void DrainOnDevice();
    // The stream's end as the device or audio thread finds it: OUTMSG_STOP
    // with its reason, then the end signalled to a waiter.
    void ReportStreamStop(unsigned long reason);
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
    // Set and cleared by the engine thread's Open and the device thread's
    // close, each while the other waits for it.
    void* m_hStream;

    COutBackend* m_lpBackend;
    bool m_bInitialized;
    std::atomic<bool> m_bStreamStarted;  // device thread: started and not stopped since
    std::atomic<bool> m_bStopping;       // device thread: a stop or abort of ours is under way
    std::atomic<bool> m_bEndedByCallback;  // the callback ended the stream (SEND_END_STREAM)
    bool m_bDraining;        // under m_stateLock: a drain is queued or under way
    bool m_bStartFailed;     // engine thread only: playback failed to start since Open
    bool m_bStartSent;       // engine thread only: OUTMSG_START reported since Open
    bool m_bStalled;         // engine thread only: a device call was given up
    bool m_bOnDevice;        // the card is being ended on its device thread
    std::atomic<bool> m_bWriterWaiting;
    std::mutex m_stateLock;
    // Created by the first device call (engine thread), before any stream
    // starts; read by the audio thread under m_stateLock.
    COutDeviceThread* m_lpDevice;
};

#endif
