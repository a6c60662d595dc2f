#include "output/out_portaudio.h"

#include <mutex>

#include <portaudio.h>

#include "platform/zelimmortal.h"

namespace {

std::mutex& PortAudioLock()
{
    // Never destroyed: a destination may be deleted from a static destructor.
    static ZelImmortal<std::mutex> lock;
    return lock.get();
}

struct PortAudioStream {
    PaStream* stream;
    OutStreamCallback callback;
    OutStreamFinished finished;
    void* user;
};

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

CPortAudioBackend::CPortAudioBackend() : m_lpszError("")
{
}

CPortAudioBackend::~CPortAudioBackend() = default;

int CPortAudioBackend::Check(int paError)
{
    if (paError == paNoError)
        return OUTBACKEND_OK;
    m_lpszError = Pa_GetErrorText(paError);
    return OUTBACKEND_ERROR;
}

int CPortAudioBackend::Initialize()
{
    std::lock_guard<std::mutex> guard(PortAudioLock());
    return Check(Pa_Initialize());
}

void CPortAudioBackend::Terminate()
{
    std::lock_guard<std::mutex> guard(PortAudioLock());
    Pa_Terminate();
}

int CPortAudioBackend::OpenStream(unsigned long sampleRate, unsigned long framesPerBuffer, OutStreamCallback callback,
                                  OutStreamFinished finished, void* user, void** stream)
{
    *stream = nullptr;
    PortAudioStream* s = new PortAudioStream{nullptr, callback, finished, user};
    std::lock_guard<std::mutex> guard(PortAudioLock());
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) {
        m_lpszError = "no default output device";
        delete s;
        return OUTBACKEND_NO_DEVICE;
    }
    PaStreamParameters output;
    output.device = device;
    output.channelCount = 1;
    output.sampleFormat = paInt16;
    // Speech is synthesized ahead of playback: prefer safety from underruns.
    output.suggestedLatency = info->defaultHighOutputLatency;
    output.hostApiSpecificStreamInfo = nullptr;
    int rc = Check(Pa_OpenStream(&s->stream, nullptr, &output, static_cast<double>(sampleRate), framesPerBuffer,
                                 paClipOff, StreamCallback, s));
    if (rc != OUTBACKEND_OK) {
        delete s;
        return rc;
    }
    if (finished)
        Pa_SetStreamFinishedCallback(s->stream, StreamFinished);
    *stream = s;
    return OUTBACKEND_OK;
}

int CPortAudioBackend::CloseStream(void* stream)
{
    PortAudioStream* s = static_cast<PortAudioStream*>(stream);
    int rc;
    {
        std::lock_guard<std::mutex> guard(PortAudioLock());
        rc = Check(Pa_CloseStream(s->stream));
    }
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
