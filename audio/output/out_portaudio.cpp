/*
 * Adapts the backend interface to PortAudio. Each opened stream is a heap record that pairs
 * PortAudio's stream with the caller's callbacks and user pointer; its address is both the handle
 * the caller gets and the user data PortAudio passes back to the two trampolines. Initialize and
 * Terminate hold and release the process-wide sound library, at most once per backend. OpenStream
 * resolves the device number under the library's lock, scanning again at most once per backend,
 * and counts the stream with the registry. CloseStream uncounts it and frees the record only when
 * PortAudio closed it, and every failure leaves its text for GetLastErrorText.
 */
#include "output/out_portaudio.h"


#include <portaudio.h>

#include "output/out_sound_library.h"

namespace {

// The handle OpenStream gives out; it lives from a successful open to a successful close.
struct PortAudioStream {
    PaStream* stream;
    OutStreamCallback callback;
    OutStreamFinished finished;
    void* user;
};

// Runs on PortAudio's audio thread: the caller's OUTSTREAM_COMPLETE becomes paComplete, which lets
// the stream play out what it has and then finish, and any other answer keeps it going.
int StreamCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user)
{
    PortAudioStream* s = static_cast<PortAudioStream*>(user);
    return s->callback(s->user, static_cast<short*>(output), frames) == OUTSTREAM_COMPLETE ? paComplete
                                                                                            : paContinue;
}

void StreamFinished(void* user)
{
    PortAudioStream* s = static_cast<PortAudioStream*>(user);
    s->finished(s->user);
}

} // namespace

CPortAudioBackend::CPortAudioBackend() : m_lpszError(""), m_bHeld(false), m_bRescanned(false)
{
}

CPortAudioBackend::~CPortAudioBackend()
{
    Terminate();
}

int CPortAudioBackend::Check(int paError)
{
    if (paError == paNoError)
        return OUTBACKEND_OK;
    m_lpszError = Pa_GetErrorText(paError);
    return OUTBACKEND_ERROR;
}

int CPortAudioBackend::Initialize()
{
    // A repeated Initialize holds no second time, so one Terminate balances any number of them.
    if (m_bHeld)
        return OUTBACKEND_OK;
    m_bHeld = CSoundLibrary::Hold(&m_lpszError);
    return m_bHeld ? OUTBACKEND_OK : OUTBACKEND_ERROR;
}

void CPortAudioBackend::Terminate()
{
    if (m_bHeld)
        CSoundLibrary::Release();
    m_bHeld = false;
}

int CPortAudioBackend::OpenStream(uint32_t device, unsigned long sampleRate, unsigned long framesPerBuffer,
                                  OutStreamCallback callback, OutStreamFinished finished, void* user, void** stream)
{
    *stream = nullptr;
    // Every failure path below deletes this record, since no handle is given out for it.
    PortAudioStream* s = new PortAudioStream{nullptr, callback, finished, user};
    CZelLockGuard guard(CSoundLibrary::Lock());
    PaDeviceIndex index = CSoundLibrary::DeviceIndexLocked(device);
    // m_bRescanned is set even when the rescan is refused because a stream is open, so this
    // backend never tries again.
    if (index == paNoDevice && !m_bRescanned) {
        // A card plugged in since the scan is found once.
        m_bRescanned = true;
        if (CSoundLibrary::RescanLocked())
            index = CSoundLibrary::DeviceIndexLocked(device);
    }
    const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
    if (!info) {
        m_lpszError = device == CSoundLibrary::DEFAULT_DEVICE ? "no default output device" : "no such output device";
        delete s;
        return OUTBACKEND_NO_DEVICE;
    }
    PaStreamParameters output;
    output.device = index;
    output.channelCount = 1;
    output.sampleFormat = paInt16;
    // Speech is synthesized ahead of playback: prefer safety from underruns.
    output.suggestedLatency = info->defaultHighOutputLatency;
    output.hostApiSpecificStreamInfo = nullptr;
    // Mono 16-bit samples without clipping; the record is the user data through which
    // StreamCallback reaches the caller's function.
    int rc = Check(Pa_OpenStream(&s->stream, nullptr, &output, static_cast<double>(sampleRate), framesPerBuffer,
                                 paClipOff, StreamCallback, s));
    if (rc != OUTBACKEND_OK) {
        delete s;
        return rc;
    }
    // Registered only when given, so StreamFinished never calls a null function.
    if (finished)
        Pa_SetStreamFinishedCallback(s->stream, StreamFinished);
    // Counted under the same lock as the open, so RescanLocked sees this stream and does not
    // terminate PortAudio under it.
    CSoundLibrary::StreamOpenedLocked();
    *stream = s;
    return OUTBACKEND_OK;
}

int CPortAudioBackend::CloseStream(void* stream)
{
    PortAudioStream* s = static_cast<PortAudioStream*>(stream);
    int rc;
    {
        CZelLockGuard guard(CSoundLibrary::Lock());
        rc = Check(Pa_CloseStream(s->stream));
        if (rc == OUTBACKEND_OK)
            CSoundLibrary::StreamClosedLocked();
    }
    // On a failed close the record is kept and the stream stays counted, so the handle is still
    // valid for another CloseStream.
    if (rc == OUTBACKEND_OK)
        delete s;
    return rc;
}

int CPortAudioBackend::StartStream(void* stream)
{
    return Check(Pa_StartStream(static_cast<PortAudioStream*>(stream)->stream));
}

int CPortAudioBackend::StopStream(void* stream)
{
    PaError rc = Pa_StopStream(static_cast<PortAudioStream*>(stream)->stream);
    // Stopping a stream that is already stopped counts as success, so a second stop is no error.
    return Check(rc == paStreamIsStopped ? paNoError : rc);
}

int CPortAudioBackend::AbortStream(void* stream)
{
    PaError rc = Pa_AbortStream(static_cast<PortAudioStream*>(stream)->stream);
    return Check(rc == paStreamIsStopped ? paNoError : rc);
}

bool CPortAudioBackend::IsStreamActive(void* stream)
{
    return Pa_IsStreamActive(static_cast<PortAudioStream*>(stream)->stream) == 1;
}
