#include "audio_in_file.h"

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "error_function.h"

namespace {

const char kSource[] = "../src/audio_in_file";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

} // namespace

AudioInFile::AudioInFile(const char* path)
    : m_lpFile(nullptr), m_nDataOffset(0), m_Encoding(RIFF_PCM16), m_nChannels(0), m_nBytesPerSample(2), m_nSamples(0)
{
    // Held until the header is accepted, so a refused file is closed.
    std::unique_ptr<FILE, FileCloser> file(path ? std::fopen(path, "rb") : nullptr);
    if (!file) {
        std::perror(path ? path : "(null)");
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Can't open file: %s (mode %s)", path ? path : "(null)", "rb");
    }
    int rate = 0;
    m_nDataOffset = read_riff_header(file.get(), m_Encoding, m_nChannels, rate, m_nSamples);
    m_nBytesPerSample = get_riff_byte_per_sample(m_Encoding);
    if (m_nChannels != 1)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Audio database should be mono, instead of %i channel",
                       m_nChannels);
    m_nSamplingRate = rate;
    m_lpFile = file.release();
}

AudioInFile::~AudioInFile()
{
    if (m_lpFile)
        std::fclose(m_lpFile);
}

unsigned AudioInFile::get_samples_linear16(short* buffer, unsigned start, unsigned count)
{
    if (!buffer || count == 0 || start >= static_cast<unsigned long>(m_nSamples))
        return 0;
    // Whole samples of the data chunk only: no partial sample is written
    // into the caller's buffer and nothing after the chunk is taken for audio.
    if (count > static_cast<unsigned long>(m_nSamples) - start)
        count = static_cast<unsigned>(static_cast<unsigned long>(m_nSamples) - start);
    uint64_t offset = static_cast<uint64_t>(m_nDataOffset) + static_cast<uint64_t>(start) * static_cast<unsigned>(m_nBytesPerSample);
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(m_lpFile, static_cast<off_t>(offset), SEEK_SET) != 0)
        return 0;
    unsigned got = static_cast<unsigned>(std::fread(buffer, static_cast<size_t>(m_nBytesPerSample), count, m_lpFile));
    // Only what was read is converted: the rest of the caller's buffer
    // keeps its (silent) content.
    convert_buffer_to_linear16(buffer, static_cast<int>(got), m_Encoding);
    return got;
}
