#ifndef ZEL_AUDIO_OUT_PORTAUDIO_H
#define ZEL_AUDIO_OUT_PORTAUDIO_H

// CPortAudioBackend: the sound card's stream over PortAudio v19.
// PortAudio is the process's (out_sound_library.h): each backend holds it
// while it lives, and Pa_OpenStream and Pa_CloseStream, which change its
// process-wide state, run under the registry's lock. A device that is
// missing when a stream is opened makes the backend scan the devices
// again, once.

#include "output/out_backend.h"

class CPortAudioBackend : public COutBackend {
public:
    CPortAudioBackend();
    ~CPortAudioBackend() override;

    int Initialize() override;
    void Terminate() override;
    int OpenStream(uint32_t device, unsigned long sampleRate, unsigned long framesPerBuffer, OutStreamCallback callback,
                   OutStreamFinished finished, void* user, void** stream) override;
    int CloseStream(void* stream) override;
    int StartStream(void* stream) override;
    int StopStream(void* stream) override;
    int AbortStream(void* stream) override;
    bool IsStreamActive(void* stream) override;
    const char* GetLastErrorText() override { return m_lpszError; }

private:
    // Keeps the text of a failing PortAudio result; OUTBACKEND_OK or
    // OUTBACKEND_ERROR.
    int Check(int paError);

    const char* m_lpszError;
    bool m_bHeld;       // the sound library is held
    bool m_bRescanned;  // the devices were scanned again for this backend
};

#endif
