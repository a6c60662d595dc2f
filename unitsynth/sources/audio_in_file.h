#ifndef UNITSYNTH_AUDIO_IN_FILE_H
#define UNITSYNTH_AUDIO_IN_FILE_H

#include <cstdint>
#include <memory>

#include "sources/audio_in_handler.h"
#include "sources/audio_riff.h"

class FileMapping;

// A mono RIFF/WAVE file in 16-bit PCM, A-law or mu-law. The constructor
// checks the header and maps the data chunk (sources/file_mapping.h);
// an unusable file is a fatal data error. Units are then read from the
// file's pages, which every process that uses the voice shares. Copies
// share the mapping: the voice database entry keeps one, each driver a
// copy. A file replaced afterwards changes nothing; one cut short in place
// must not be read again (IsWhole).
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
    // True while the file still holds every sample mapped.
    bool IsWhole() const;

private:
    std::shared_ptr<const FileMapping> m_lpMapping; // the data chunk's bytes present
    const unsigned char* m_lpData;
    long m_nDataOffset;
    RiffType m_Encoding;
    int m_nChannels;
    int m_nBytesPerSample;
    uint32_t m_dwSamples;
};

#endif
