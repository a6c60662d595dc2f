#ifndef UNITSYNTH_VORBIS_MEM_H
#define UNITSYNTH_VORBIS_MEM_H

#include <cstdint>

#include "sources/audio_in_handler.h"
#include "sources/vorbis_decoder.h"

// A mono Ogg Vorbis stream held in memory. The image is borrowed: it must
// outlive the source, which never writes or frees it.
class CVorbisMem : public AudioInHandler {
public:
    CVorbisMem(unsigned char* image, unsigned imageLength);
    ~CVorbisMem() override;
    CVorbisMem(const CVorbisMem&) = delete;
    CVorbisMem& operator=(const CVorbisMem&) = delete;

    unsigned get_samples_linear16(short* buffer, unsigned start, unsigned count) override;

    bool is_opened() const { return m_Decoder.is_opened(); }
    // Samples the stream decodes to.
    uint64_t get_length() const { return m_Decoder.get_length(); }
    const VorbisDecoder& get_decoder() const { return m_Decoder; }

    // The stream callbacks, public so that their edge cases can be tested.
    static size_t read_callback(void* buffer, size_t size, size_t count, void* source);
    static int seek_callback(void* source, ogg_int64_t offset, int origin);
    static int close_callback(void* source);
    static long tell_callback(void* source);

    unsigned get_position() const { return m_dwPosition; }

private:
    unsigned char* m_lpImage;
    unsigned m_dwPosition;
    unsigned m_dwLength;
    VorbisDecoder m_Decoder; // last: its close callback uses the image fields
};

#endif
