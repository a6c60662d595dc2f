#ifndef UNITSYNTH_AUDIO_IN_HANDLER_H
#define UNITSYNTH_AUDIO_IN_HANDLER_H

// A voice's recorded speech, read as 16-bit samples by absolute position.
class AudioInHandler {
public:
    virtual ~AudioInHandler() {}

    // Places up to count samples starting at sample start into buffer and
    // returns how many it placed; the rest of the buffer is left as it was.
    virtual unsigned get_samples_linear16(short* buffer, unsigned start, unsigned count) = 0;

    int get_sampling_rate() const { return m_nSamplingRate; }

protected:
    int m_nSamplingRate = 0;
};

#endif
