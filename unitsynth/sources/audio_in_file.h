#ifndef UNITSYNTH_AUDIO_IN_FILE_H
#define UNITSYNTH_AUDIO_IN_FILE_H

#include <cstdint>
#include <memory>

#include "sources/audio_in_handler.h"
#include "sources/audio_riff.h"

// A mono RIFF/WAVE file in 16-bit PCM, A-law or mu-law. The constructor
// checks the header and reads the data chunk into memory once; an
// unusable file is a fatal data error. Units are then read from memory,
// so a file changed or cut afterwards changes nothing. Copies share the
// samples: the voice database entry keeps one, each driver a copy.
class AudioInFile : public AudioInHandler {
public:
    explicit AudioInFile(const char* path);
    AudioInFile(const AudioInFile&) = default;
    AudioInFile& operator=(const AudioInFile&) = delete;
    ~AudioInFile() override = default;

    unsigned get_samples_linear16(short* buffer, unsigned start, unsigned count) override;

    RiffType get_encoding() const { return m_Encoding; }
    long get_data_offset() const { return m_nDataOffset; }
    // Whole samples present in the data chunk: fewer than the header
    // declares when the file is cut short.
    uint32_t get_sample_count() const { return m_dwSamples; }

private:
    std::shared_ptr<const unsigned char> m_lpData; // the data chunk's bytes present
    long m_nDataOffset;
    RiffType m_Encoding;
    int m_nChannels;
    int m_nBytesPerSample;
    uint32_t m_dwSamples;
};

#endif
