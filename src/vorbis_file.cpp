/*
 * Feeds an Ogg Vorbis file to the decoder through stdio callbacks that receive this object as
 * their source. For a scrambled file, bytes pass through vorbis_scramble as they are read, keyed
 * by their file offset. An empty path, a file that won't open or a refused stream leaves m_bOpened
 * false, and get_samples_linear16 then returns 0.
 */
#include "vorbis_file.h"

#include <sys/types.h>

#include <limits>

#include "vorbis_scramble.h"
#include "platform/zelcompat.h"
#include "files/zelpath.h"

CVorbisFile::CVorbisFile(const char* path)
    : m_lpFile(nullptr), m_bOpened(false), m_Vorbis(), m_bScrambled(false), m_qwSamples(0)
{
    if (!path || !*path)
        return;
    // The comparison ignores case: any extension other than ogg marks the file as scrambled.
    m_bScrambled = stricmp(CZelPathComponent(path).GetExtension(), "ogg") != 0;
    m_lpFile = std::fopen(path, "rb");
    if (!m_lpFile)
        return;
    ov_callbacks callbacks = {read_callback, seek_callback, close_callback, tell_callback};
    m_bOpened = vorbis_open(&m_Vorbis, this, callbacks, m_nSamplingRate, m_qwSamples);
}

CVorbisFile::~CVorbisFile()
{
    // ov_clear runs close_callback, which closes and nulls m_lpFile, so the fclose below acts only
    // when the decoder never took the file.
    if (m_bOpened)
        ov_clear(&m_Vorbis);
    if (m_lpFile)
        std::fclose(m_lpFile);
}

unsigned CVorbisFile::get_samples_linear16(short* buffer, unsigned start, unsigned count)
{
    return m_bOpened ? vorbis_decode_samples(&m_Vorbis, buffer, start, count) : 0;
}

size_t CVorbisFile::read_callback(void* buffer, size_t size, size_t count, void* source)
{
    CVorbisFile* self = static_cast<CVorbisFile*>(source);
    if (!self->m_lpFile)
        return 0;
    // This is the offset of the first byte read, taken before fread moves it.
    off_t position = self->m_bScrambled ? ftello(self->m_lpFile) : 0;
    size_t items = std::fread(buffer, size, count, self->m_lpFile);
    if (self->m_bScrambled)
        vorbis_scramble(static_cast<unsigned char*>(buffer), items * size, static_cast<uint64_t>(position));
    return items;
}

int CVorbisFile::seek_callback(void* source, ogg_int64_t offset, int origin)
{
    CVorbisFile* self = static_cast<CVorbisFile*>(source);
    // Offsets that off_t cannot hold are refused.
    if (!self->m_lpFile || offset > std::numeric_limits<off_t>::max() || offset < std::numeric_limits<off_t>::min())
        return -1;
    return fseeko(self->m_lpFile, static_cast<off_t>(offset), origin);
}

int CVorbisFile::close_callback(void* source)
{
    CVorbisFile* self = static_cast<CVorbisFile*>(source);
    if (self->m_lpFile) {
        std::fclose(self->m_lpFile);
        self->m_lpFile = nullptr;
    }
    return 0;
}

long CVorbisFile::tell_callback(void* source)
{
    CVorbisFile* self = static_cast<CVorbisFile*>(source);
    return self->m_lpFile ? static_cast<long>(ftello(self->m_lpFile)) : -1;
}
