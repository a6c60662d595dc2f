/*
 * Decodes a mono Ogg Vorbis file through VorbisDecoder, whose library callbacks receive this
 * object and forward to the VorbisFileReader in m_lpFile. The reader exists before the decoder
 * opens, and the decoder is cleared before the reader goes, since clearing runs the close
 * callback.
 */
#include "sources/vorbis_file.h"

#include <climits>

#include "base/plugin_result.h"
#include "platform/zelcompat.h"
#include "files/zelpath.h"

CVorbisFile::CVorbisFile(const char* path) : m_bScrambled(false)
{
    if (!path || !*path)
        return;
    // Any extension but ogg, compared without case, marks the file as scrambled.
    m_bScrambled = stricmp(CZelPathComponent(path).GetExtension(), "ogg") != 0;
    m_lpFile.reset(new VorbisFileReader(path, m_bScrambled));
    if (!m_lpFile->is_open())
        return;
    ov_callbacks callbacks = {read_callback, seek_callback, close_callback, tell_callback};
    m_Decoder.open(this, callbacks);
    // When the decoder did not open, this copies its rate of 0.
    m_nSamplingRate = m_Decoder.get_rate();
}

CVorbisFile::~CVorbisFile()
{
    m_Decoder.clear(); // while the file is there for the close callback
}

unsigned CVorbisFile::get_samples_linear16(short* buffer, unsigned start, unsigned count)
{
    return m_Decoder.decode(buffer, start, count);
}

size_t CVorbisFile::read_callback(void* buffer, size_t size, size_t count, void* source)
{
    return static_cast<CVorbisFile*>(source)->m_lpFile->read(buffer, size, count);
}

int CVorbisFile::seek_callback(void* source, ogg_int64_t offset, int origin)
{
    return static_cast<CVorbisFile*>(source)->m_lpFile->seek(offset, origin);
}

int CVorbisFile::close_callback(void* source)
{
    static_cast<CVorbisFile*>(source)->m_lpFile->close();
    return 0;
}

long CVorbisFile::tell_callback(void* source)
{
    int64_t position = static_cast<CVorbisFile*>(source)->m_lpFile->tell();
    // A position that long cannot hold is reported as a failure rather than truncated.
    return position <= LONG_MAX ? static_cast<long>(position) : static_cast<long>(PLUGIN_E_FAILED);
}
