#ifndef ZEL_AUDIO_OUT_PORTAUDIO_H
#define ZEL_AUDIO_OUT_PORTAUDIO_H

// CPortAudioBackend: the sound card's stream over PortAudio v19.
// Pa_Initialize, Pa_Terminate, Pa_OpenStream and Pa_CloseStream change
// PortAudio's process-wide state, so all of them run under one
// process-wide lock shared by every destination.

#include "output/out_backend.h"

class CPortAudioBackend : public COutBackend {
public:
    CPortAudioBackend();
    ~CPortAudioBackend() override;

    int Initialize() override;
    void Terminate() override;
    int OpenStream(unsigned long sampleRate, unsigned long framesPerBuffer, OutStreamCallback callback,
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
};

#endif
