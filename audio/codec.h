#ifndef ZEL_AUDIO_CODEC_H
#define ZEL_AUDIO_CODEC_H

// Sample codecs: turn blocks of 16-bit linear samples into the output
// encoding and apply the instance's volume on the way.

#include <cstdint>

// The numbers are also the wave-format tags of the encodings.
enum class CodecType : unsigned {
    Coder8Lin = 0,
    CoderPCM = 1,
    CoderALaw = 6,
    CoderMULaw = 7,
    CoderAdpcm = 10,
};

class Codec {
public:
    virtual ~Codec();
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    virtual int Reset() = 0;
    // Encodes count samples (changed in place by the volume step); the
    // output buffer then holds GetOutputBytes() bytes. 0, or -1 when count
    // is not a multiple of the granule or the buffer cannot be allocated.
    virtual int Process(void* samples, unsigned count) = 0;
    // Bytes Process will produce for count samples; -1 when it cannot say.
    virtual int PredictOutput(unsigned count) = 0;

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
    // The whole Process of a one-byte-per-sample coder.
    template <unsigned char (*Encode)(int16_t)>
    int EncodeEach(void* samples, unsigned count)
    {
        unsigned char* out = BeginBytes(samples, count);
        if (!out)
            return -1;
        const int16_t* s = static_cast<const int16_t*>(samples);
        for (unsigned i = 0; i < count; ++i)
            out[i] = Encode(s[i]);
        return 0;
    }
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

// A new codec of the given type; null for a number that is not a codec.
Codec* CreateCodec(CodecType type);

#endif
