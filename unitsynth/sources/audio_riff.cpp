/*
 * Reads and writes the RIFF/WAVE header of a voice's audio file and converts samples between their
 * stored encoding and 16-bit linear. read_riff_header walks the chunks in order (RIFF, WAVE, fmt,
 * then any chunks up to data) and returns where the samples start. The converters then expand or
 * encode samples in place in the caller's buffer. Every malformed header is reported to
 * error_function as a data error.
 */
#include "sources/audio_riff.h"

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sources/audio_g711.h"
#include "base/error_function.h"
#include "files/zelriff.h"

namespace {

const char kSource[] = "../src/audio_riff";

// A chunk's four-character id, null-terminated so it can be compared with strcmp, and its
// little-endian size, which counts the bytes after the 8-byte header.
struct ChunkHeader {
    char id[5];
    uint32_t size;
};

// The id as it may be printed in a report.
std::string printable_id(const unsigned char* bytes, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '?';
    return text;
}

bool read_exact(FILE* file, unsigned char* buffer, size_t length)
{
    return std::fread(buffer, 1, length, file) == length;
}

// Reads a chunk header that must carry the id expected (null: any id).
ChunkHeader read_chunk(FILE* file, const char* expected)
{
    unsigned char bytes[8];
    // The id and size come from one 8-byte read; on a short read, only the bytes that arrived, at
    // most four, are shown as the id found.
    size_t got = std::fread(bytes, 1, sizeof bytes, file);
    if (got < sizeof bytes) {
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF FILE: waiting for chunk %s, find %s instead",
                       expected ? expected : "data", printable_id(bytes, got < 4 ? got : 4).c_str());
    }
    ChunkHeader chunk;
    std::memcpy(chunk.id, bytes, 4);
    chunk.id[4] = '\0';
    chunk.size = le_get32(bytes + 4);
    // A null expected accepts any id, which the data search in read_riff_header relies on.
    if (expected && std::memcmp(chunk.id, expected, 4) != 0) {
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF FILE: waiting for chunk %s, find %s instead",
                       expected, printable_id(bytes, 4).c_str());
    }
    return chunk;
}

// Moves forward by a 32-bit byte count, in steps a 32-bit off_t can take.
bool skip_bytes(FILE* file, uint32_t count)
{
    while (count > 0) {
        // Each step is at most 2^30 bytes: 0xFFFFFFFF bytes go as three steps of 0x40000000 and
        // one of 0x3FFFFFFF.
        uint32_t step = count > 0x40000000u ? 0x40000000u : count;
        if (fseeko(file, static_cast<off_t>(step), SEEK_CUR) != 0)
            return false;
        count -= step;
    }
    return true;
}

} // namespace

int get_riff_byte_per_sample(RiffType encoding)
{
    switch (encoding) {
    case RIFF_PCM16:
        return 2;
    case RIFF_ALAW:
    case RIFF_ULAW:
        return 1;
    }
    error_function(ERROR_KIND_DATA, kSource, __LINE__, "UNKNOWN RIFF TYPE %i", static_cast<int>(encoding));
}

long read_riff_header(FILE* file, RiffType& encoding, int& channels, int& rate, long& samples)
{
    if (std::fseek(file, 0, SEEK_SET) != 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF FILE: waiting for chunk %s, find %s instead", "RIFF", "");
    ChunkHeader riff = read_chunk(file, "RIFF");

    unsigned char wave[4];
    size_t got = std::fread(wave, 1, sizeof wave, file);
    if (got != sizeof wave || std::memcmp(wave, "WAVE", 4) != 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "NOT A RIFF FILE, wait for WAVE format: %s",
                       printable_id(wave, got).c_str());

    // fmt must follow WAVE directly; its first 16 bytes are read and any extension bytes are
    // skipped, so the next read starts at the following chunk header.
    ChunkHeader fmt = read_chunk(file, "fmt ");
    if (fmt.size < 16)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF HEADER: fmt chunk of %u bytes is too short",
                       static_cast<unsigned>(fmt.size));
    unsigned char format[16];
    if (!read_exact(file, format, sizeof format) || !skip_bytes(file, fmt.size - 16))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF HEADER: fmt chunk is cut short");
    // Only the format tag, channel count and sample rate are used; the stored byte rate, block
    // alignment and bit depth are not checked.
    int formatTag = le_get16(format);
    int channelCount = le_get16(format + 2);
    uint32_t sampleRate = le_get32(format + 4);

    ChunkHeader data = read_chunk(file, nullptr);
    // Chunks between fmt and data, such as LIST, are skipped by their size; running out of file
    // ends in read_chunk's report.
    while (std::strcmp(data.id, "data") != 0) {
        if (!skip_bytes(file, data.size))
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF FILE: waiting for chunk %s, find %s instead",
                           "data", "");
        data = read_chunk(file, nullptr);
    }
    off_t dataOffset = ftello(file);
    // The data chunk must end the file exactly where the RIFF size says. With a 44-byte PCM header
    // and 1000 data bytes, dataOffset is 44 and riff.size must be 1036, since 1036 + 8 = 44 +
    // 1000. A chunk after data fails this test.
    if (dataOffset < 0 || static_cast<uint64_t>(riff.size) + 8 != static_cast<uint64_t>(dataOffset) + data.size)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF HEADER: Audio size and file size don't match");

    if (channelCount == 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF HEADER: no channel");
    // The rate must fit 16 bits, which also keeps the cast to int below exact.
    if (sampleRate == 0 || sampleRate > 65535)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "RIFF HEADER: Wrong sampling rate %u",
                       static_cast<unsigned>(sampleRate));
    // The tag is checked as read: only the encodings below are RiffType values.
    if (formatTag != RIFF_PCM16 && formatTag != RIFF_ALAW && formatTag != RIFF_ULAW)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "UNKNOWN RIFF TYPE %i", formatTag);
    encoding = static_cast<RiffType>(formatTag);
    int bytesPerSample = get_riff_byte_per_sample(encoding);
    channels = channelCount;
    rate = static_cast<int>(sampleRate);
    // samples counts frames per channel: 8000 data bytes of stereo PCM16 give 8000 / 2 / 2 = 2000,
    // and any remainder is dropped.
    samples = static_cast<long>(data.size / static_cast<uint32_t>(channelCount) / static_cast<uint32_t>(bytesPerSample));
    return static_cast<long>(dataOffset);
}

void convert_to_linear16(const unsigned char* stored, short* samples, unsigned count, RiffType encoding)
{
    // Backwards, so that the conversion also works in place: sample i is
    // written over stored bytes 2i and 2i+1, which hold codes not yet read
    // only for indexes above i.
    switch (encoding) {
    case RIFF_PCM16:
        // Sample i takes bytes 2i and 2i+1 only, so in place any order
        // works; on a little-endian host the words already are the samples.
        if (host_is_little_endian()) {
            // memmove also covers stored being the same buffer as samples.
            std::memmove(samples, stored, static_cast<size_t>(count) * sizeof(short));
            return;
        }
        for (unsigned i = count; i-- > 0;)
            samples[i] = static_cast<short>(le_get16(stored + 2 * static_cast<size_t>(i)));
        return;
    case RIFF_ALAW:
        // Tracing count 3 in place: i = 2 reads byte 2 and writes bytes 4 and 5; i = 1 reads byte
        // 1 and writes 2 and 3; i = 0 reads byte 0 and writes 0 and 1. Each byte is read before it
        // is overwritten.
        for (unsigned i = count; i-- > 0;)
            samples[i] = alaw2short(stored[i]);
        return;
    case RIFF_ULAW:
        for (unsigned i = count; i-- > 0;)
            samples[i] = ulaw2short(stored[i]);
        return;
    }
    error_function(ERROR_KIND_DATA, kSource, __LINE__, "Can't handle RIFF encoding:%i", static_cast<int>(encoding));
}

void convert_buffer_to_linear16(void* buffer, int count, RiffType encoding)
{
    convert_to_linear16(static_cast<const unsigned char*>(buffer), static_cast<short*>(buffer),
                        count > 0 ? static_cast<unsigned>(count) : 0u, encoding);
}

void convert_linear16_to_buffer(void* buffer, int count, RiffType encoding)
{
    short* samples = static_cast<short*>(buffer);
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    // Forward order is fine in place here: output byte i for A-law or mu-law, and bytes 2i and
    // 2i+1 for PCM, lie inside samples already read.
    switch (encoding) {
    case RIFF_PCM16:
        for (int i = 0; i < count; ++i)
            le_put16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
        return;
    case RIFF_ALAW:
        for (int i = 0; i < count; ++i)
            bytes[i] = short2alaw(samples[i]);
        return;
    case RIFF_ULAW:
        for (int i = 0; i < count; ++i)
            bytes[i] = short2ulaw(samples[i]);
        return;
    }
    error_function(ERROR_KIND_DATA, kSource, __LINE__, "Can't handle RIFF encoding:%i", static_cast<int>(encoding));
}

bool write_riff_header(FILE* file, RiffType encoding, int channels, int rate, long samples)
{
    // The encoding is checked before the arguments, so an unknown one is a fatal error rather than
    // a false return.
    int b = get_riff_byte_per_sample(encoding);
    if (channels <= 0 || channels > 0xFFFF || rate <= 0 || samples < 0)
        return false;
    bool pcm = encoding == RIFF_PCM16;
    // Sizes are computed in 64 bits and refused when they exceed the 32-bit fields: 1000 mono
    // A-law samples give dataSize 1000 and riffSize 1000 + 58 - 8 = 1050.
    uint64_t dataSize = static_cast<uint64_t>(samples) * static_cast<uint64_t>(b) * static_cast<uint64_t>(channels);
    uint64_t riffSize = dataSize + (pcm ? WAVE_PCM_HEADER_SIZE : WAVE_EXT_HEADER_SIZE) - 8;
    uint64_t byteRate = static_cast<uint64_t>(rate) * static_cast<uint64_t>(b) * static_cast<uint64_t>(channels);
    if (riffSize > 0xFFFFFFFFu || byteRate > 0xFFFFFFFFu || channels * b > 0xFFFF)
        return false;

    tWAVEFORMATEX format = {};
    format.wFormatTag = static_cast<uint16_t>(encoding);
    format.nChannels = static_cast<uint16_t>(channels);
    format.nSamplesPerSec = static_cast<uint32_t>(rate);
    format.nAvgBytesPerSec = static_cast<uint32_t>(byteRate);
    format.nBlockAlign = static_cast<uint16_t>(channels * b);
    format.wBitsPerSample = static_cast<uint16_t>(b * 8);
    // The fact chunk holds the data size, as the voice tools have always
    // written it (one byte a sample, one channel: the frame count).
    unsigned char header[WAVE_EXT_HEADER_SIZE];
    const size_t length = write_wave_header(header, format, static_cast<uint32_t>(dataSize),
                                            static_cast<uint32_t>(dataSize), false);
    // The header is written at byte 0 whatever the current position, and the file is left
    // positioned just after it.
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, length, file) == length;
}
