// Feeds the RIFF/WAVE audio source of the plug-in (16-bit PCM, A-law and
// mu-law voice audio): the header is parsed, then samples are read at the
// edges of the data (first and last samples, across and past the end,
// far beyond it). The G.711 expansions run over the input's bytes too,
// also with an encoding the reader does not know; and a header written
// for the sizes the input's first bytes give reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sources/audio_in_file.h"
#include "audio_reads.h"
#include "base/error_function.h"
#include "files/zelriff.h"
#include "fuzz_support.h"

namespace {

const size_t kMaxInput = 1024 * 1024;

void ReadEdges(AudioInFile& audio, size_t fileSize)
{
    long offset = audio.get_data_offset();
    unsigned bytesPerSample = audio.get_encoding() == RIFF_PCM16 ? 2 : 1;
    unsigned n = offset >= 0 && static_cast<size_t>(offset) < fileSize
                     ? static_cast<unsigned>((fileSize - static_cast<size_t>(offset)) / bytesPerSample)
                     : 0;
    const unsigned starts[] = {0, 1, n / 2, n - 1, n, n + 1, 0x7FFFFFFFu, 0xFFFFFFFFu};
    zelfuzz::ReadAt(audio, starts);
}

// A format tag the reader does not know, within the values of RiffType.
RiffType UnknownEncoding(uint8_t choice)
{
    const int unknown[] = {0, 2, 3, 4, 5};
    return static_cast<RiffType>(unknown[choice % 5]);
}

void Convert(const uint8_t* data, size_t size)
{
    size_t count = size < zelfuzz::kMaxAudioRead ? size : zelfuzz::kMaxAudioRead;
    std::vector<short> buffer(count + 1);
    for (RiffType encoding : {RIFF_ALAW, RIFF_ULAW, RIFF_PCM16}) {
        std::memcpy(buffer.data(), data, count);
        convert_buffer_to_linear16(buffer.data(), static_cast<int>(count), encoding);
        convert_linear16_to_buffer(buffer.data(), static_cast<int>(count), encoding);
    }
    const RiffType unknown = UnknownEncoding(size > 0 ? data[0] : 0);
    for (auto convert : {convert_buffer_to_linear16, convert_linear16_to_buffer}) {
        try {
            convert(buffer.data(), static_cast<int>(count), unknown);
            zelfuzz::Fail("an unknown encoding converted");
        } catch (const FatalDataError&) {
        }
    }
}

// Writes a header for the encoding, channels, rate and sample count the
// input's first bytes give, and reads it back.
void HeaderRoundTrip(const uint8_t* data, size_t size)
{
    if (size < 11)
        return;
    const RiffType known[] = {RIFF_PCM16, RIFF_ALAW, RIFF_ULAW};
    const bool unknown = data[0] & 0x80;
    const RiffType encoding = unknown ? UnknownEncoding(data[0]) : known[data[0] % 3];
    const int channels = static_cast<int16_t>(le_get16(data + 1));
    const int rate = static_cast<int32_t>(le_get32(data + 3));
    const long samples = static_cast<int32_t>(le_get32(data + 7));
    bool refused = false;
    bool written = false;
    std::string header = zelfuzz::MemoryOutput(
        [&](FILE* out) {
            try {
                return write_riff_header(out, encoding, channels, rate, samples);
            } catch (const FatalDataError&) {
                refused = true;
                return false;
            }
        },
        written);
    zelfuzz::Check(refused == unknown, "a header refused for its encoding, or written for an unknown one");
    if (!written)
        return;
    FILE* in = zelfuzz::MemoryFile(header);
    RiffType readEncoding = RIFF_PCM16;
    int readChannels = 0, readRate = 0;
    long readSamples = 0;
    long offset = -1;
    try {
        offset = read_riff_header(in, readEncoding, readChannels, readRate, readSamples);
    } catch (const FatalDataError&) {
    }
    std::fclose(in);
    // A rate the reader refuses may still be written.
    if (offset < 0) {
        zelfuzz::Check(rate > 65535, "a written header does not read back");
        return;
    }
    zelfuzz::Check(offset == static_cast<long>(header.size()) && readEncoding == encoding &&
                       readChannels == channels && readRate == rate && readSamples == samples,
                   "a written header reads back otherwise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    if (size > kMaxInput)
        return 0;
    Convert(data, size);
    HeaderRoundTrip(data, size);
    std::string path = zelfuzz::WriteFile("voice.wav", data, size);
    try {
        AudioInFile audio(path.c_str());
        ReadEdges(audio, size);
    } catch (const FatalDataError&) {
    }
    return 0;
}
