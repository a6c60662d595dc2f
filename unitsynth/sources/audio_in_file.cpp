#include "sources/audio_in_file.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "base/error_function.h"
#include "files/zelfile.h"

namespace {

const char kSource[] = "../src/audio_in_file";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Bytes from the file's position to its end; the position is kept.
uint64_t bytes_left(FILE* file, const char* path)
{
    off_t here = ftello(file);
    off_t end = -1;
    if (here >= 0 && fseeko(file, 0, SEEK_END) == 0)
        end = ftello(file);
    if (end < 0 || fseeko(file, here, SEEK_SET) != 0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Can't read file: %s", path);
    return end > here ? static_cast<uint64_t>(end - here) : 0;
}

} // namespace

AudioInFile::AudioInFile(const char* path)
    : m_nDataOffset(0), m_Encoding(RIFF_PCM16), m_nChannels(0), m_nBytesPerSample(2), m_dwSamples(0)
{
    std::unique_ptr<FILE, FileCloser> file(CZelFile::OpenRegular(path, "rb"));
    if (!file)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Can't open file: %s (mode %s): %s", path ? path : "(null)",
                       "rb", CZelFile::OpenErrorText(errno));
    int rate = 0;
    long declared = 0;
    m_nDataOffset = read_riff_header(file.get(), m_Encoding, m_nChannels, rate, declared);
    m_nBytesPerSample = get_riff_byte_per_sample(m_Encoding);
    if (m_nChannels != 1)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Audio database should be mono, instead of %i channel",
                       m_nChannels);
    m_nSamplingRate = rate;

    // The header's count (at most 2^32 - 1, also where long has 32 bits)
    // bounds the read; a file cut short holds fewer bytes than declared.
    uint64_t length = static_cast<uint64_t>(static_cast<uint32_t>(declared)) * static_cast<unsigned>(m_nBytesPerSample);
    uint64_t present = bytes_left(file.get(), path);
    if (present < length)
        length = present;
    if (length == 0)
        return;
    unsigned char* bytes = length <= SIZE_MAX ? new (std::nothrow) unsigned char[static_cast<size_t>(length)] : nullptr;
    if (!bytes)
        error_function(ERROR_KIND_MEMORY, kSource, __LINE__, "Can't allocate memory for the audio of %s (%llu bytes)",
                       path, static_cast<unsigned long long>(length));
    std::shared_ptr<const unsigned char> data(bytes, std::default_delete<unsigned char[]>());
    size_t got = std::fread(bytes, 1, static_cast<size_t>(length), file.get());
    if (got < length && std::ferror(file.get()))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Can't read file: %s", path);
    m_lpData = std::move(data);
    m_dwSamples = static_cast<uint32_t>(got / static_cast<unsigned>(m_nBytesPerSample));
}

unsigned AudioInFile::get_samples_linear16(short* buffer, unsigned start, unsigned count)
{
    if (!buffer || count == 0 || start >= m_dwSamples)
        return 0;
    // Whole samples of the data chunk only: nothing after it is audio.
    if (count > m_dwSamples - start)
        count = m_dwSamples - start;
    convert_to_linear16(m_lpData.get() + static_cast<size_t>(start) * static_cast<unsigned>(m_nBytesPerSample), buffer,
                        count, m_Encoding);
    return count;
}
