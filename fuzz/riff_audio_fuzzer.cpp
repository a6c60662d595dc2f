// Feeds the RIFF/WAVE audio source of the plug-in (16-bit PCM, A-law and
// mu-law voice audio): the header is parsed, then samples are read at the
// edges of the data (first and last samples, across and past the end,
// far beyond it). The G.711 expansions run over the input's bytes too.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sources/audio_in_file.h"
#include "audio_reads.h"
#include "base/error_function.h"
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

void Convert(const uint8_t* data, size_t size)
{
    size_t count = size < zelfuzz::kMaxAudioRead ? size : zelfuzz::kMaxAudioRead;
    std::vector<short> buffer(count + 1);
    for (RiffType encoding : {RIFF_ALAW, RIFF_ULAW, RIFF_PCM16}) {
        std::memcpy(buffer.data(), data, count);
        convert_buffer_to_linear16(buffer.data(), static_cast<int>(count), encoding);
        convert_linear16_to_buffer(buffer.data(), static_cast<int>(count), encoding);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    if (size > kMaxInput)
        return 0;
    Convert(data, size);
    std::string path = zelfuzz::WriteFile("voice.wav", data, size);
    try {
        AudioInFile audio(path.c_str());
        ReadEdges(audio, size);
    } catch (const FatalDataError&) {
    }
    return 0;
}
