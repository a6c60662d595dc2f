/*
 * Opens and checks an Ogg Vorbis stream through caller-supplied callbacks, then decodes runs of
 * its samples as 16-bit PCM; vorbis_open must succeed on a decoder before vorbis_decode_samples
 * uses it.
 */
#include "vorbis_decoder.h"

#include <climits>
#include <cstdint>

bool vorbis_open(OggVorbis_File* decoder, void* source, const ov_callbacks& callbacks, int& rate, uint64_t& length)
{
    if (ov_open_callbacks(source, decoder, nullptr, 0, callbacks) != 0)
        return false;
    long links = ov_streams(decoder);
    vorbis_info* first = ov_info(decoder, 0);
    // The rate goes back to the caller as an int, so a rate above INT_MAX refuses the stream.
    bool usable = links >= 1 && first && first->rate > 0 && first->rate <= INT_MAX;
    for (long i = 0; usable && i < links; ++i) {
        vorbis_info* info = ov_info(decoder, static_cast<int>(i));
        usable = info && info->channels == 1 && info->rate == first->rate;
    }
    // The total spans all links (-1); a negative total, or the -1 set for an unusable stream,
    // clears and refuses it.
    ogg_int64_t total = usable ? ov_pcm_total(decoder, -1) : -1;
    if (total < 0) {
        ov_clear(decoder);
        return false;
    }
    rate = static_cast<int>(first->rate);
    length = static_cast<uint64_t>(total);
    return true;
}

unsigned vorbis_decode_samples(OggVorbis_File* decoder, short* buffer, unsigned start, unsigned count)
{
    if (!buffer || count == 0)
        return 0;
    // A failed seek would leave the decoder elsewhere: its samples would
    // be the wrong ones.
    if (ov_pcm_seek(decoder, static_cast<ogg_int64_t>(start)) != 0)
        return 0;
    char* out = reinterpret_cast<char*>(buffer);
    // Counted in bytes, in 64 bits so count * 2 cannot wrap.
    uint64_t wanted = static_cast<uint64_t>(count) * 2;
    uint64_t produced = 0;
    while (produced < wanted) {
        uint64_t left = wanted - produced;
        int length = left > INT_MAX ? INT_MAX - 1 : static_cast<int>(left);
        int section = 0;
        // Requests little-endian, 2-byte, signed words. One call may return fewer bytes than
        // asked, so the loop continues: count 3 wants 6 bytes, and reads of 4 then 2 give 3
        // samples.
        long got = ov_read(decoder, out + produced, length, 0, 2, 1, &section);
        if (got <= 0)
            break;
        produced += static_cast<uint64_t>(got);
    }
    return static_cast<unsigned>(produced / 2);
}
