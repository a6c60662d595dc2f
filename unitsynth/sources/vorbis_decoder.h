#ifndef UNITSYNTH_VORBIS_DECODER_H
#define UNITSYNTH_VORBIS_DECODER_H

// What the two Ogg Vorbis sources share: the library's header without its
// unused static callback tables, and the decoder of one stream, opened and
// checked, read by absolute sample position and cleared exactly once.

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <cstdint>

#include <vorbis/vorbisfile.h>

// The installed library starts decoding a link only when it is first read,
// and when the link's codebooks do not build a decoder it keeps them
// half-built and divides by the dimension of a cleared one on the next
// read. So every link's synthesis state is built when the stream opens,
// and a stream whose state does not build is refused; and a decoder that
// reported an error is never called again.
class VorbisDecoder {
public:
    enum Status {
        VORBIS_CLOSED,      // nothing opened: no stream, or none the library reads
        VORBIS_REFUSED,     // a stream the sources do not read: not mono, rates that differ, no length
        VORBIS_UNDECODABLE, // headers that parse but build no decoder
        VORBIS_OPENED,
        VORBIS_FAILED       // opened, then a read failed: not read again
    };

    VorbisDecoder();
    // Clears what the library still holds, which runs the close callback:
    // the source must still be whole.
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // Opens the stream of source, once, and checks it: every link mono, at
    // one rate, decodable. A stream refused after the library opened it is
    // cleared at once; the library clears one it does not open itself,
    // without the close callback.
    Status open(void* source, const ov_callbacks& callbacks);
    // Seeks to sample start and decodes up to count 16-bit little-endian
    // samples into buffer; returns the number decoded. A seek past the end
    // gives none; any other error gives none from then on, and the library's
    // state is cleared.
    unsigned decode(short* buffer, unsigned start, unsigned count);
    // Gives the library's state back, when it holds one.
    void clear();

    Status get_status() const { return m_nStatus; }
    bool is_opened() const { return m_nStatus == VORBIS_OPENED || m_nStatus == VORBIS_FAILED; }
    // The stream's rate and the samples it decodes to, once opened.
    int get_rate() const { return m_nRate; }
    uint64_t get_length() const { return m_qwSamples; }

private:
    Status check();
    void fail();

    OggVorbis_File m_Vorbis;
    bool m_bHeld; // m_Vorbis holds what ov_clear gives back
    Status m_nStatus;
    int m_nRate;
    uint64_t m_qwSamples;
};

#endif
