#include "output/out_soundcard.h"

#include <climits>
#include <cstring>

#include "output/out_portaudio.h"

namespace {

// How often a waiter looks again at what it waits for (the stream may die
// without ever draining the ring).
const unsigned long POLL_NS = 100 * 1000 * 1000;

} // namespace

COutSoundCard::COutSoundCard() : COutSoundCard(new CPortAudioBackend())
{
}

COutSoundCard::COutSoundCard(COutBackend* backend)
    : m_dwRequested(0),
      m_lpRing(nullptr),
      m_dwDevice(COutBackend::DEFAULT_DEVICE),
      m_dwFlushing(0),
      m_hStream(nullptr),
      m_lpBackend(backend),
      m_bInitialized(false),
      m_bStreamStarted(false),
      m_bStopping(false),
      m_bEndedByCallback(false),
      m_bDraining(false),
      m_bStartFailed(false),
      m_bStartSent(false),
      m_bStalled(false),
      m_bOnDevice(false),
      m_bWriterWaiting(false),
      m_lpDevice(nullptr)
{
    m_dwState = OUT_NONE;
    m_bInitialized = m_lpBackend->Initialize() == OUTBACKEND_OK;
    if (!m_bInitialized)
        m_lpLog->Error(2, "Audio library not initialised: %s", m_lpBackend->GetLastErrorText());
}

COutSoundCard::~COutSoundCard()
{
    if (m_bOnDevice) {
        // A card whose device stalled, ended on its device thread once the
        // call it was given up in returned: what the device held goes now.
        StopOnDevice(true);
        if (m_hStream)
            CloseOnDevice();
    } else {
        Close();
        if (m_hStream) {
            // Close failed: the stream must still never call back into a
            // destroyed object.
            DeviceCall([this] {
                StopOnDevice(true);
                return CloseOnDevice();
            });
        }
        // Its calls have returned: the join does not wait.
        delete m_lpDevice;
    }
    delete m_lpRing;
    if (m_bInitialized)
        m_lpBackend->Terminate();
    delete m_lpBackend;
}

void COutSoundCard::Dispose()
{
    if (!m_bStalled || !m_lpDevice) {
        delete this;
        return;
    }
    m_lpLog->Error(2, "Dispose: the device holds a call; the card goes once it returns");
    COutDeviceThread* device = nullptr;
    {
        // The audio thread, should the device let it run again, ends its
        // stream at once and posts nothing more.
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_dwFlushing = 1;
        device = m_lpDevice;
        m_lpDevice = nullptr;
    }
    m_bOnDevice = true;
    COutDeviceThread::Abandon(device, [this] { delete this; });
}

int COutSoundCard::DeviceCall(std::function<int()> call)
{
    if (m_bOnDevice)
        return call();
    if (m_bStalled)
        return OUT_E_STALLED;
    if (!m_lpDevice) {
        COutDeviceThread* device = new COutDeviceThread();
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_lpDevice = device;
    }
    const int rc = m_lpDevice->Call(std::move(call), m_giveUp);
    if (rc == OUT_E_STALLED) {
        m_bStalled = true;
        m_lpLog->Error(1, "The sound card does not answer: given up");
    }
    return rc;
}

int COutSoundCard::Init(tWAVEFORMATEX& format)
{
    uint32_t state = m_dwState;
    if (state == OUT_PLAYING || state == OUT_PAUSED)
        Flush();
    if (m_hStream)
        Close();
    if (format.wFormatTag != WAVE_FORMAT_PCM_TAG || format.wBitsPerSample != 16 || format.nChannels != 1 ||
        format.nSamplesPerSec == 0 || format.nAvgBytesPerSec == 0 ||
        4ull * format.nAvgBytesPerSec > static_cast<unsigned long long>(INT_MAX)) {
        m_lpLog->Error(2, "Init: not a mono 16-bit PCM format (tag %u, %u bits, %u channels, %u Hz, %u bytes/s)",
                       format.wFormatTag, format.wBitsPerSample, format.nChannels, format.nSamplesPerSec,
                       format.nAvgBytesPerSec);
        return OUT_E_INVALIDARG;
    }
    COutAbstract::Init(format);
    delete m_lpRing;
    // Four seconds, allocated now: the audio thread never allocates.
    m_lpRing = new CStream(4ul * format.nAvgBytesPerSec);
    if (m_lpRing->MakeSureTheresMemory() != 0) {
        m_lpLog->Error(2, "Init: no memory for a ring of %u bytes", m_lpRing->GetSize());
        delete m_lpRing;
        m_lpRing = nullptr;
        return OUT_E_FAILED;
    }
    SetState(OUT_CLOSED);
    return 0;
}

int COutSoundCard::SetVolume(unsigned long)
{
    return 0;
}

int COutSoundCard::GetVolume()
{
    return 0;
}

int COutSoundCard::SetDeviceID(unsigned long device)
{
    m_dwDevice = static_cast<uint32_t>(device);
    return 0;
}

int COutSoundCard::Open()
{
    if (m_dwState != OUT_CLOSED)
        return OUT_E_BUSY;
    if (m_hStream)
        return 0;
    if (!m_bInitialized || !m_lpRing || m_bStalled)
        return OUT_E_BUSY;
    void* stream = nullptr;
    int rc = m_lpBackend->OpenStream(m_dwDevice, m_format.nSamplesPerSec, FRAMES_PER_BUFFER, StreamCallback, StreamFinished,
                                     this, &stream);
    if (rc != OUTBACKEND_OK) {
        m_lpLog->Error(2, "Open: %s", m_lpBackend->GetLastErrorText());
        return OUT_E_BUSY;
    }
    m_hStream = stream;
    m_bStreamStarted = false;
    m_bStartFailed = false;
    m_bStartSent = false;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_dwState = OUT_OPENED;
        m_dwRequested = 0;
        m_bDraining = false;
    }
    SendMsg(OUTMSG_OPEN, m_dwPosition, 0);
    return 0;
}

int COutSoundCard::StopOnDevice(bool abort)
{
    if (!m_bStreamStarted)
        return OUTBACKEND_OK;
    // The stream's end that this causes is no failure of the device.
    m_bStopping = true;
    int rc = abort ? m_lpBackend->AbortStream(m_hStream) : m_lpBackend->StopStream(m_hStream);
    m_bStopping = false;
    if (rc != OUTBACKEND_OK) {
        m_lpLog->Error(2, "%s: %s", abort ? "AbortStream" : "StopStream", m_lpBackend->GetLastErrorText());
        return rc;
    }
    m_bStreamStarted = false;
    return OUTBACKEND_OK;
}

int COutSoundCard::CloseOnDevice()
{
    if (m_lpBackend->CloseStream(m_hStream) != OUTBACKEND_OK) {
        m_lpLog->Error(2, "CloseStream: %s", m_lpBackend->GetLastErrorText());
        return OUTBACKEND_ERROR;
    }
    m_hStream = nullptr;
    return OUTBACKEND_OK;
}

void COutSoundCard::DrainOnDevice()
{
    // Samples written since the ring ran dry started the stream again (a
    // start queued behind this drain): nothing has ended.
    if (m_dwState != OUT_PLAYING)
        StopOnDevice(false);
    bool played = false;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_bDraining = false;
        played = m_dwState != OUT_PLAYING && !m_dwFlushing;
    }
    if (!played)
        return;
    m_lpLog->Print(10, "OUTMSG_STOP");
    ReportStreamStop(OUTSTOP_PLAYED_OUT);
}

void COutSoundCard::ReportStreamStop(unsigned long reason)
{
    // A callback that throws must not end the thread that found the end.
    try {
        SendMsg(OUTMSG_STOP, m_dwPosition, reason);
    } catch (...) {
        m_lpLog->Error(2, "OUTMSG_STOP: callback failed");
    }
    m_endSignal.Signal();
}

int COutSoundCard::Start()
{
    if (m_bStalled)
        return OUT_E_STALLED;
    if (m_dwState == OUT_PLAYING)
        return 1;
    if (!m_hStream)
        return 0;
    if (m_bStartFailed)
        return OUT_E_FAILED;  // reported already; the engine ends the text
    // Once per open output: a stream that ran dry and starts again with
    // the next text's samples goes on with the same output.
    if (!m_bStartSent) {
        m_bStartSent = true;
        SendMsg(OUTMSG_START, m_dwPosition, 0);
    }
    SetState(OUT_PLAYING);
    const int rc = DeviceCall([this] {
        // A stream that still runs needs no start. One that ended by
        // itself after the previous text (and may still be playing its
        // end) is stopped first: a stream that is not stopped does not
        // start.
        if (m_bStreamStarted && !m_bEndedByCallback && m_lpBackend->IsStreamActive(m_hStream))
            return static_cast<int>(OUTBACKEND_OK);
        StopOnDevice(false);
        m_bEndedByCallback = false;
        const int started = m_lpBackend->StartStream(m_hStream);
        if (started == OUTBACKEND_OK)
            m_bStreamStarted = true;
        return started;
    });
    if (rc == OUT_E_STALLED)
        return OUT_E_STALLED;
    if (rc == OUTBACKEND_OK)
        return 0;
    SetState(OUT_OPENED);
    m_lpLog->Error(2, "StartStream: %s", m_lpBackend->GetLastErrorText());
    // Nothing will ever drain the ring: tell the engine, which would
    // otherwise wait for free space or for the end forever.
    m_bStartFailed = true;
    SendMsg(OUTMSG_STOP, m_dwPosition, OUTSTOP_FAILED);
    return OUT_E_FAILED;
}

void COutSoundCard::WakeWriter()
{
    if (m_bWriterWaiting)
        m_spaceSignal.Signal();
}

bool COutSoundCard::WaitForSpace(unsigned long bytes, bool* abort)
{
    bool ok = true;
    m_bWriterWaiting = true;
    while (m_lpRing->GetFree() < bytes) {
        if (abort && *abort) {
            m_lpLog->Print(4, "Emergency exit");
            ok = false;
            break;
        }
        if (m_dwState != OUT_PLAYING || !m_bStreamStarted || !m_lpBackend->IsStreamActive(m_hStream)) {
            ok = false;
            break;
        }
        m_spaceSignal.Wait(0, POLL_NS);
    }
    m_bWriterWaiting = false;
    return ok;
}

int COutSoundCard::Write(void const* data, unsigned long bytes, unsigned long* accepted)
{
    if (accepted)
        *accepted = 0;
    uint32_t state;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_bEof = false;
        state = m_dwState;
    }
    if (!IsOpenState(state)) {
        m_lpLog->Error(2, "Bad Status %u", state);
        return OUT_E_WRITE;
    }
    if (bytes > MAX_WRITE || !m_lpRing || bytes > m_lpRing->GetSize()) {
        m_lpLog->Error(2, "Too Big %lu", bytes);
        return OUT_E_WRITE;
    }
    if (bytes && !data)
        return OUT_E_WRITE;
    if (m_lpRing->GetFree() < bytes) {
        m_lpLog->Print(10, "Write Waiting (%u)", m_lpRing->GetFree());
        if (!WaitForSpace(bytes, nullptr)) {
            m_lpLog->Error(2, "Write: no space and nothing plays");
            return OUT_E_FAILED;
        }
    }
    m_lpLog->Print(16, "Write %lu", bytes);
    long n = m_lpRing->Write(data, 1, bytes);
    RequestFreeSpace(0);
    if (n <= 0)
        return n < 0 ? OUT_E_WRITE : 0;
    if (accepted)
        *accepted = static_cast<unsigned long>(n);
    m_dwWritten += static_cast<uint32_t>(n);
    const int rc = Start();
    return rc == OUT_E_STALLED ? OUT_E_STALLED : rc < 0 ? OUT_E_FAILED : 0;
}

int COutSoundCard::SetEof()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_bEof = true;
    return 0;
}

bool COutSoundCard::IsPlayedOut()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_dwState != OUT_PLAYING && !m_bDraining;
}

int COutSoundCard::StreamCallback(void* user, short* out, unsigned long frames)
{
    try {
        return static_cast<COutSoundCard*>(user)->SendBuffer(out, static_cast<int>(frames)) == SEND_END_STREAM
                   ? OUTSTREAM_COMPLETE
                   : OUTSTREAM_CONTINUE;
    } catch (...) {
        std::memset(out, 0, frames * sizeof(short));
        return OUTSTREAM_CONTINUE;
    }
}

void COutSoundCard::StreamFinished(void* user)
{
    try {
        static_cast<COutSoundCard*>(user)->OnStreamFinished();
    } catch (...) {
    }
}

void COutSoundCard::OnStreamFinished()
{
    // Stopped by us, or ended as the callback asked: no news.
    if (m_bStopping || m_bEndedByCallback)
        return;
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (m_dwState == OUT_PLAYING && !m_dwFlushing) {
            m_dwState = OUT_OPENED;
            failed = true;
        }
    }
    if (!failed)
        return;
    // The device failed under the stream (a write error): nothing will
    // drain the ring any more.
    m_lpLog->Error(1, "The stream stopped by itself: the sound card does not play");
    ReportStreamStop(OUTSTOP_FAILED);
    WakeWriter();
}

int COutSoundCard::SendBuffer(short* out, int frames)
{
    if (frames <= 0)
        return 0;
    std::memset(out, 0, static_cast<size_t>(frames) * sizeof(short));
    const uint32_t want = static_cast<uint32_t>(frames) * 2;
    long played = 0;
    bool dry = false;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (m_dwState != OUT_PLAYING || m_dwFlushing) {
            m_bEndedByCallback = true;
            return SEND_END_STREAM;
        }
        const uint32_t fill = m_lpRing->GetFill();
        if (fill >= want) {
            played = m_lpRing->Read(out, 2, static_cast<unsigned long>(frames));
        } else if (m_bEof && fill >= 2) {
            // The last partial buffer of the text, padded with silence.
            played = m_lpRing->Read(out, 2, fill / 2);
        } else if (m_bEof) {
            // Run dry: the stream ends once this buffer has gone; the
            // device thread waits for it to have played. A stray odd byte
            // would only shift the next text.
            unsigned char odd[2];
            m_lpRing->Read(odd, 1, fill);
            m_dwRequested = 0;
            m_bEof = false;
            m_dwState = OUT_OPENED;
            // Posted under the lock: Dispose takes the device thread away
            // under it. Without one no stream was ever started.
            m_bDraining = m_lpDevice != nullptr;
            if (m_lpDevice)
                m_lpDevice->Post([this] { DrainOnDevice(); });
            dry = !m_lpDevice;
        }
        if (played > 0)
            m_dwPosition += static_cast<uint32_t>(played) * 2;
    }
    const uint32_t position = m_dwPosition;
    // Events stamped at the very end come due now at the latest.
    SendMsgAt(position);
    if (dry) {
        SendMsg(OUTMSG_STOP, position, OUTSTOP_PLAYED_OUT);
        m_endSignal.Signal();
    }
    if (played > 0)
        WakeWriter();

    uint32_t free = 0;
    bool met = false;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        const uint32_t requested = m_dwRequested;
        free = m_lpRing->GetFree();
        if (requested && free >= requested) {
            m_dwRequested = 0;
            met = true;
        }
    }
    if (met) {
        m_lpLog->Event(10, "Tell user we have space");
        m_spaceSignal.Broadcast();
        try {
            SendMsg(OUTMSG_FREESPACE, position, free);
        } catch (...) {
            m_lpLog->Error(2, "OUTMSG_FREESPACE: callback failed");
        }
    }
    return static_cast<int>(played);
}

int COutSoundCard::Flush()
{
    if (m_bStalled)
        return OUT_E_STALLED;
    if (m_dwFlushing) {
        m_lpLog->Error(2, "Already Flushing");
        return OUT_E_FAILED;
    }
    RequestFreeSpace(0);
    const uint32_t state = m_dwState;
    const bool playing = state == OUT_PLAYING || state == OUT_PAUSED;
    m_lpLog->Print(10, playing ? "Status %u" : "Not Playing (%u)", state);
    {
        // From here on the audio thread leaves the ring and the events
        // alone, and ends its stream.
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_dwFlushing = 1;
        if (playing)
            m_bEof = true;
    }
    // Stop the audio thread before its ring and events go.
    if (DeviceCall([this] { return StopOnDevice(true); }) == OUT_E_STALLED)
        return OUT_E_STALLED;
    ClearMsgQueue();
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (m_lpRing)
            m_lpRing->Flush();
        if (playing)
            m_dwState = OUT_OPENED;
    }
    m_dwWritten = 0;
    m_dwPosition = 0;
    if (playing) {
        m_lpLog->Print(10, "Nothing--> Tell we stopped");
        SendMsg(OUTMSG_STOP, 0, OUTSTOP_FAILED);
        m_endSignal.Signal();
    }
    m_dwFlushing = 0;
    WakeWriter();
    return 0;
}

int COutSoundCard::Close()
{
    if (m_bStalled)
        return OUT_E_STALLED;
    const uint32_t state = m_dwState;
    if (!IsOpenState(state)) {
        m_lpLog->Print(10, "Not Opened  %u", state);
        RequestFreeSpace(0);
        ClearMsgQueue();
        return 1;
    }
    if (!m_hStream) {
        m_lpLog->Print(10, "Closed");
        return 0;
    }
    RequestFreeSpace(0);
    // Lets what was handed to the device play out; a stream that is
    // stopped already is no error.
    const int rc = DeviceCall([this] {
        const int stopped = StopOnDevice(false);
        return stopped != OUTBACKEND_OK ? stopped : CloseOnDevice();
    });
    if (rc == OUT_E_STALLED)
        return OUT_E_STALLED;
    if (rc != OUTBACKEND_OK)
        return OUT_E_FAILED;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_dwState = OUT_CLOSED;
        m_bEof = false;
        m_bDraining = false;
        if (m_lpRing)
            m_lpRing->Flush();
    }
    // No stale events or samples into the next text.
    ClearMsgQueue();
    m_dwWritten = 0;
    m_dwPosition = 0;
    m_endSignal.Signal();
    WakeWriter();
    SendMsg(OUTMSG_CLOSE, 0, 0);
    m_lpLog->Print(10, "Closed");
    return 0;
}

int COutSoundCard::WaitForFree(bool* abort)
{
    if (m_dwState != OUT_PLAYING) {
        m_lpLog->Error(2, "Not Playing");
        return OUT_E_BUSY;
    }
    if (m_lpRing->GetFree() == 0)
        WaitForSpace(1, abort);
    return 0;
}

int COutSoundCard::RequestFreeSpace(int bytes)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_dwRequested = bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
    return 0;
}

void COutSoundCard::SetState(uint32_t state)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_dwState = state;
}

int COutSoundCard::WaitForEnd(bool* abort)
{
    if (m_dwState != OUT_PLAYING)
        return OUT_E_BUSY;
    if (!m_bEof) {
        m_lpLog->Error(2, "!bEof");
        return OUT_E_BUSY;
    }
    // Until the device has played it all: the drain's end signals.
    while (m_dwState == OUT_PLAYING || !IsPlayedOut()) {
        if (abort && *abort) {
            m_lpLog->Print(4, "Emergency exit");
            break;
        }
        if (m_dwState == OUT_PLAYING && (!m_bStreamStarted || !m_lpBackend->IsStreamActive(m_hStream)))
            break;
        m_endSignal.Wait(0, POLL_NS);
    }
    return 0;
}

int COutSoundCard::GetFree()
{
    return m_lpRing ? static_cast<int>(m_lpRing->GetFree()) : 0;
}

int COutSoundCard::Pause()
{
    return 0;
}

int COutSoundCard::Resume()
{
    return OUT_E_FAILED;
}
