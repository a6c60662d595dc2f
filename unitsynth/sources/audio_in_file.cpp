/*
 * Opens a mono RIFF file, reads its header, and maps the data chunk's bytes into memory. It then
 * serves samples from the mapped bytes, converted to 16-bit linear. The FILE handle lives only
 * during construction. The shared mapping outlives it and is what copies of the object hold.
 */
#include "sources/audio_in_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/error_function.h"
#include "files/zelfile.h"
#include "sources/file_mapping.h"

namespace {

const char kSource[] = "../src/audio_in_file";

// Closes the file on every way out of the constructor, including a refusal, while the mapping
// stays.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

} // namespace

AudioInFile::AudioInFile(const char* path)
    : m_lpData(nullptr), m_nDataOffset(0), m_Encoding(RIFF_PCM16), m_nChannels(0), m_nBytesPerSample(2), m_dwSamples(0)
{
    std::unique_ptr<FILE, FileCloser> file(CZelFile::OpenRegular(path, "rb"));
    if (!file)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Can't open file: %s (mode %s): %s", path ? path : "(null)",
                       "rb", CZelFile::OpenErrorText(errno));
    int rate = 0;
    long declared = 0;
    // Fills encoding, channel count, rate and the declared sample count, and returns where the
    // data starts.
    m_nDataOffset = read_riff_header(file.get(), m_Encoding, m_nChannels, rate, declared);
    m_nBytesPerSample = get_riff_byte_per_sample(m_Encoding);
    if (m_nChannels != 1)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Audio database should be mono, instead of %i channel",
                       m_nChannels);
    m_nSamplingRate = rate;

    // The header's count (at most 2^32 - 1, also where long has 32 bits)
    // bounds the mapping; a file cut short holds fewer bytes than declared.
    const uint64_t length =
        static_cast<uint64_t>(static_cast<uint32_t>(declared)) * static_cast<unsigned>(m_nBytesPerSample);
    std::shared_ptr<FileMapping> mapping(new FileMapping);
    const int error = mapping->Map(fileno(file.get()), static_cast<uint64_t>(m_nDataOffset), length);
    // A failed allocation is reported as a memory error, distinct from the data error for any
    // other failure.
    if (error == ENOMEM)
        error_function(ERROR_KIND_MEMORY, kSource, __LINE__, "Can't allocate memory for the audio of %s (%llu bytes)",
                       path, static_cast<unsigned long long>(length));
    if (error != 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Can't read file: %s: %s", path, std::strerror(error));
    m_lpData = mapping->GetData();
    // Counts from the bytes actually mapped; a trailing partial sample is dropped.
    m_dwSamples = static_cast<uint32_t>(mapping->GetSize() / static_cast<unsigned>(m_nBytesPerSample));
    m_lpMapping = std::move(mapping);
}

bool AudioInFile::IsWhole() const
{
    // An object without a mapping counts as whole.
    return !m_lpMapping || m_lpMapping->IsWhole();
}

unsigned AudioInFile::get_samples_linear16(short* buffer, unsigned start, unsigned count)
{
    // A null buffer, zero count, or start at or past the end places nothing.
    if (!buffer || count == 0 || start >= m_dwSamples)
        return 0;
    // Whole samples of the data chunk only: nothing after it is audio.
    if (count > m_dwSamples - start)
        count = m_dwSamples - start;
    // The offset is computed in size_t, so start times the sample size cannot wrap around in
    // unsigned.
    convert_to_linear16(m_lpData + static_cast<size_t>(start) * static_cast<unsigned>(m_nBytesPerSample), buffer,
                        count, m_Encoding);
    return count;
}
