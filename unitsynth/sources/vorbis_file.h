#ifndef UNITSYNTH_VORBIS_FILE_H
#define UNITSYNTH_VORBIS_FILE_H

#include <cstdint>
#include <memory>

#include "sources/audio_in_handler.h"
#include "sources/vorbis_decoder.h"
#include "sources/vorbis_file_reader.h"

// A mono Ogg Vorbis file, read in large blocks. Any extension other than
// "ogg" marks a scrambled file: every byte is XORed with the low byte of
// its own file offset. A file that cannot be opened or decoded leaves the
// source unopened; get_decoder() tells why.
class CVorbisFile : public AudioInHandler {
public:
    explicit CVorbisFile(const char* path);
    ~CVorbisFile() override;
    CVorbisFile(const CVorbisFile&) = delete;
    CVorbisFile& operator=(const CVorbisFile&) = delete;

    unsigned get_samples_linear16(short* buffer, unsigned start, unsigned count) override;

    bool is_opened() const { return m_Decoder.is_opened(); }
    bool is_scrambled() const { return m_bScrambled; }
    // Samples the stream decodes to.
    uint64_t get_length() const { return m_Decoder.get_length(); }
    const VorbisDecoder& get_decoder() const { return m_Decoder; }

private:
    static size_t read_callback(void* buffer, size_t size, size_t count, void* source);
    static int seek_callback(void* source, ogg_int64_t offset, int origin);
    static int close_callback(void* source);
    static long tell_callback(void* source);

    std::unique_ptr<VorbisFileReader> m_lpFile; // null for an empty path
    bool m_bScrambled;
    VorbisDecoder m_Decoder; // after m_lpFile, which its close callback uses
};

#endif
