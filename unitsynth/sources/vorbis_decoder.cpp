#include "sources/vorbis_decoder.h"

#include <climits>
#include <cstdint>

namespace {

// Builds the synthesis state the library builds when it starts decoding
// the link. The codebooks it builds stay in info for the library to use,
// as after its own first build.
bool builds_decoder(vorbis_info* info)
{
    vorbis_dsp_state state;
    if (vorbis_synthesis_init(&state, info) != 0)
        return false; // the library has cleared state
    vorbis_block block;
    bool built = vorbis_block_init(&state, &block) == 0;
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&state);
    return built;
}

} // namespace

VorbisDecoder::VorbisDecoder() : m_Vorbis(), m_bHeld(false), m_nStatus(VORBIS_CLOSED), m_nRate(0), m_qwSamples(0) {}

VorbisDecoder::~VorbisDecoder()
{
    clear();
}

VorbisDecoder::Status VorbisDecoder::open(void* source, const ov_callbacks& callbacks)
{
    if (m_nStatus != VORBIS_CLOSED || m_bHeld)
        return m_nStatus;
    if (ov_open_callbacks(source, &m_Vorbis, nullptr, 0, callbacks) != 0)
        return m_nStatus;
    m_bHeld = true;
    m_nStatus = check();
    if (m_nStatus != VORBIS_OPENED)
        clear();
    return m_nStatus;
}

VorbisDecoder::Status VorbisDecoder::check()
{
    long links = ov_streams(&m_Vorbis);
    vorbis_info* first = ov_info(&m_Vorbis, 0);
    if (links < 1 || !first || first->rate <= 0 || first->rate > INT_MAX)
        return VORBIS_REFUSED;
    for (long i = 0; i < links; ++i) {
        vorbis_info* info = ov_info(&m_Vorbis, static_cast<int>(i));
        if (!info || info->channels != 1 || info->rate != first->rate)
            return VORBIS_REFUSED;
    }
    for (long i = 0; i < links; ++i) {
        if (!builds_decoder(ov_info(&m_Vorbis, static_cast<int>(i))))
            return VORBIS_UNDECODABLE;
    }
    ogg_int64_t total = ov_pcm_total(&m_Vorbis, -1);
    if (total < 0)
        return VORBIS_REFUSED;
    m_nRate = static_cast<int>(first->rate);
    m_qwSamples = static_cast<uint64_t>(total);
    return VORBIS_OPENED;
}

void VorbisDecoder::clear()
{
    if (!m_bHeld)
        return;
    m_bHeld = false;
    ov_clear(&m_Vorbis);
}

void VorbisDecoder::fail()
{
    m_nStatus = VORBIS_FAILED;
    clear();
}

unsigned VorbisDecoder::decode(short* buffer, unsigned start, unsigned count)
{
    if (m_nStatus != VORBIS_OPENED || !buffer || count == 0)
        return 0;
    // A failed seek would leave the decoder elsewhere: its samples would
    // be the wrong ones.
    int sought = ov_pcm_seek(&m_Vorbis, static_cast<ogg_int64_t>(start));
    if (sought != 0) {
        if (sought != OV_EINVAL) // OV_EINVAL: a place past the end
            fail();
        return 0;
    }
    char* out = reinterpret_cast<char*>(buffer);
    uint64_t wanted = static_cast<uint64_t>(count) * 2;
    uint64_t produced = 0;
    while (produced < wanted) {
        uint64_t left = wanted - produced;
        int length = left > INT_MAX ? INT_MAX - 1 : static_cast<int>(left);
        int section = 0;
        long got = ov_read(&m_Vorbis, out + produced, length, 0, 2, 1, &section);
        if (got == OV_HOLE)
            break; // pages missing from the data: the decoder itself is sound
        if (got < 0) {
            fail();
            break;
        }
        if (got == 0)
            break; // the end of the stream
        produced += static_cast<uint64_t>(got);
    }
    return static_cast<unsigned>(produced / 2);
}
