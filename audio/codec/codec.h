#ifndef ZEL_AUDIO_CODEC_H
#define ZEL_AUDIO_CODEC_H

// Sample codecs: turn blocks of 16-bit linear samples into the output
// encoding and apply the instance's volume on the way.

#include <cstdint>

struct tWAVEFORMATEX;

// The numbers are the ZELTTS_CODEC_* of zeltts.h.
enum class CodecType : unsigned {
    Coder8Lin = 0,
    CoderPCM = 1,
    CoderALaw = 6,
    CoderMULaw = 7,
    CoderAdpcm = 10,
};

// Process, PredictOutput and Finish answer this when they cannot do what
// was asked.
const int CODEC_E_FAILED = -1;

class Codec {
public:
    virtual ~Codec();
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    virtual int Reset() = 0;
    // Encodes count samples (changed in place by the volume step); the
    // output buffer then holds GetOutputBytes() bytes. 0, or CODEC_E_FAILED
    // when count is not a multiple of the granule or the buffer cannot be
    // allocated.
    virtual int Process(void* samples, unsigned count) = 0;
    // Bytes Process will produce for count samples; CODEC_E_FAILED when it
    // cannot say.
    virtual int PredictOutput(unsigned count) = 0;
    // Ends a text: the output buffer then holds the bytes of what the codec
    // held back (none for most codecs) and the next text starts afresh.
    // The number of samples in those bytes, or CODEC_E_FAILED when out of
    // memory.
    virtual int Finish();

    void SetVolume(unsigned long percent);
    unsigned long GetVolume() const;
    void ApplyVolume(void* samples, unsigned count) const;

    float GetInputBits() const { return m_fInputBits; }
    float GetOutputBits() const { return m_fOutputBits; }
    uint32_t GetGranule() const { return m_dwGranule; }
    CodecType GetType() const { return static_cast<CodecType>(m_dwType); }
    uint32_t GetOutputBytes() const { return m_dwOutputBytes; }
    const unsigned char* GetOutputBuffer() const { return m_pOutput; }

protected:
    Codec(CodecType type, float outputBits, uint32_t granule);

    // Grows the owned output buffer to at least bytes; false when out of memory.
    bool Reserve(uint32_t bytes);
    // Frame shared by the one-byte-per-sample coders: granule check, volume,
    // output buffer of count bytes. Null on failure (output bytes then 0).
    unsigned char* BeginBytes(void* samples, unsigned count);
    // The whole Process of a coder whose code of a sample is codes[the
    // sample's 16 bits].
    int EncodeByTable(void* samples, unsigned count, const unsigned char* codes);
    static int OneBytePerSample(unsigned count);

    float m_fInputBits;
    float m_fOutputBits;
    uint32_t m_dwGranule;
    uint32_t m_dwType;
    uint32_t m_dwOutputBytes;
    uint32_t m_dwCapacity;      // 0 while the codec owns no buffer
    unsigned char* m_pOutput;
    float m_fVolume;
};

// A new codec of the given type; null for a number that is not a codec
// (codec_factory.cpp).
Codec* CreateCodec(CodecType type);

// The wave format of a mono stream in the encoding of type, rate samples a
// second (codec_format.cpp); for a number that is not a codec, zeros but
// the channel count and the rate.
void fnComputeWavformat(tWAVEFORMATEX& wfx, CodecType type, unsigned long rate);

#endif
