#ifndef UNITSYNTH_AUDIO_OUT_HANDLER_H
#define UNITSYNTH_AUDIO_OUT_HANDLER_H

// Sink of 16-bit samples, the counterpart of AudioInHandler.
class AudioOutHandler {
public:
    virtual ~AudioOutHandler() {}
    virtual const char* get_base_name() = 0;
    virtual void write_samples_linear16(short* samples, unsigned count) = 0;
};

#endif
