/*
 * Writes a RIFF/WAVE header byte by byte into the caller's buffer; the lambdas advance one cursor
 * and store integers little-endian. Non-PCM formats get a longer "fmt " chunk and a "fact" chunk.
 */
#include "files/zelriff.h"

size_t write_wave_header(unsigned char* header, const tWAVEFORMATEX& format, uint32_t dataBytes, uint32_t frames,
                         bool padByte)
{
    const bool pcm = format.wFormatTag == WAVE_FORMAT_PCM_TAG;
    const size_t size = pcm ? WAVE_PCM_HEADER_SIZE : WAVE_EXT_HEADER_SIZE;
    unsigned char* p = header;
    auto tag = [&p](const char* four) {
        std::memcpy(p, four, 4);
        p += 4;
    };
    auto put16 = [&p](uint16_t value) {
        le_put16(p, value);
        p += 2;
    };
    auto put32 = [&p](uint32_t value) {
        le_put32(p, value);
        p += 4;
    };
    tag("RIFF");
    // Counts every byte after the first eight: PCM with 1001 data bytes and a pad byte gives 1001
    // + 1 + 36 = 1038.
    put32(dataBytes + (padByte ? 1u : 0u) + static_cast<uint32_t>(size - 8));
    tag("WAVE");
    tag("fmt ");
    put32(pcm ? 16 : 18);
    put16(format.wFormatTag);
    put16(format.nChannels);
    put32(format.nSamplesPerSec);
    put32(format.nAvgBytesPerSec);
    put16(format.nBlockAlign);
    put16(format.wBitsPerSample);
    if (!pcm) {
        put16(0);
        tag("fact");
        put32(4);
        put32(frames);
    }
    tag("data");
    put32(dataBytes);
    return size;
}
