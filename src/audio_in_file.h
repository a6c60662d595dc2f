#ifndef UNITSYNTH_AUDIO_IN_FILE_H
#define UNITSYNTH_AUDIO_IN_FILE_H

#include <cstdio>

#include "audio_in_handler.h"
#include "audio_riff.h"

// A mono RIFF/WAVE file in 16-bit PCM, A-law or mu-law. The constructor
// opens and checks the file; an unusable one is a fatal data error.
class AudioInFile : public AudioInHandler {
public:
    explicit AudioInFile(const char* path);
    ~AudioInFile() override;
    AudioInFile(const AudioInFile&) = delete;
    AudioInFile& operator=(const AudioInFile&) = delete;

    unsigned get_samples_linear16(short* buffer, unsigned start, unsigned count) override;

    RiffType get_encoding() const { return m_Encoding; }
    long get_data_offset() const { return m_nDataOffset; }

private:
    FILE* m_lpFile;
    long m_nDataOffset;
    RiffType m_Encoding;
    int m_nChannels;
    int m_nBytesPerSample;
    long m_nSamples; // in the data chunk: reads stop at its end
};

#endif
