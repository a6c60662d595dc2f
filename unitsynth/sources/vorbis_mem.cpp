/*
 * Decodes a mono Ogg Vorbis stream held in memory, giving the library callbacks that read, seek
 * and tell over the image, with m_dwPosition as the cursor. The image pointer is kept, not copied,
 * so the image must outlive the decoder. The close callback drops it, after which reads fail with
 * EBADF.
 */
#include "sources/vorbis_mem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/plugin_result.h"

CVorbisMem::CVorbisMem(unsigned char* image, unsigned imageLength)
    : m_lpImage(nullptr), m_dwPosition(0), m_dwLength(0)
{
    if (!image || imageLength == 0)
        return;
    m_lpImage = image;
    m_dwLength = imageLength;
    ov_callbacks callbacks = {read_callback, seek_callback, close_callback, tell_callback};
    m_Decoder.open(this, callbacks);
    m_nSamplingRate = m_Decoder.get_rate();
}

CVorbisMem::~CVorbisMem()
{
    m_Decoder.clear();
}

unsigned CVorbisMem::get_samples_linear16(short* buffer, unsigned start, unsigned count)
{
    return m_Decoder.decode(buffer, start, count);
}

size_t CVorbisMem::read_callback(void* buffer, size_t size, size_t count, void* source)
{
    CVorbisMem* self = static_cast<CVorbisMem*>(source);
    if (!self->m_lpImage) {
        // A read error, as the library expects it: nothing read, errno set.
        errno = EBADF;
        return 0;
    }
    if (size == 0 || self->m_dwPosition >= self->m_dwLength)
        return 0;
    uint64_t remaining = self->m_dwLength - self->m_dwPosition;
    uint64_t wanted = static_cast<uint64_t>(size) * count;
    // Copies whatever remains, up to size times count, and reports whole items: size 4 and count 3
    // with 10 bytes left copies 10 bytes, advances the position by 10 and returns 2.
    size_t length = static_cast<size_t>(remaining < wanted ? remaining : wanted);
    std::memcpy(buffer, self->m_lpImage + self->m_dwPosition, length);
    self->m_dwPosition += static_cast<unsigned>(length);
    return length / size;
}

int CVorbisMem::seek_callback(void* source, ogg_int64_t offset, int origin)
{
    CVorbisMem* self = static_cast<CVorbisMem*>(source);
    // Offsets beyond any 32-bit image are refused before they can overflow.
    const int64_t kLimit = int64_t(1) << 40;
    // Bounding the offset to 2^40 keeps position plus offset far from int64 overflow.
    if (offset > kLimit || offset < -kLimit)
        return PLUGIN_E_FAILED;
    int64_t target;
    switch (origin) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<int64_t>(self->m_dwPosition) + offset;
        break;
    case SEEK_END:
        target = static_cast<int64_t>(self->m_dwLength) + offset;
        break;
    default:
        return 0;
    }
    // A place outside the image is refused instead of wrapping.
    if (target < 0 || target > static_cast<int64_t>(self->m_dwLength))
        return PLUGIN_E_FAILED;
    self->m_dwPosition = static_cast<unsigned>(target);
    return 0;
}

int CVorbisMem::close_callback(void* source)
{
    CVorbisMem* self = static_cast<CVorbisMem*>(source);
    // After close, reads report EBADF and seeks can only reach 0.
    self->m_lpImage = nullptr;
    self->m_dwLength = 0;
    return 0;
}

long CVorbisMem::tell_callback(void* source)
{
    return static_cast<long>(static_cast<CVorbisMem*>(source)->m_dwPosition);
}
