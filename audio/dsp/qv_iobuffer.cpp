/*
 * Cursors over borrowed sample arrays: Def points a cursor at an array and rewinds it, and each
 * copy is capped by Available at what is left, then advances the position by the number actually
 * copied.
 */
#include "dsp/qv_iobuffer.h"

#include <cstring>

void QV_IOBuffer_Def(QV_IOBuffer* cursor, short* data, int size)
{
    if (!cursor)
        return;
    // A null array or a size of 0 or below gives size 0, so every later copy through this cursor
    // moves nothing.
    cursor->size = data && size > 0 ? size : 0;
    cursor->data = data;
    cursor->position = 0;
}

namespace {

// Samples the cursor can still take or give, at most count.
int Available(const QV_IOBuffer* cursor, int count)
{
    // Example: size 10, position 7, count 5 gives left 3, so 3 samples move and the position
    // reaches 10.
    const int left = cursor->size - cursor->position;
    if (count <= 0 || left <= 0 || !cursor->data)
        return 0;
    return count < left ? count : left;
}

} // namespace

int QV_IOBuffer_get_samples_linear16(QV_IOBuffer* cursor, short* dst, int count)
{
    if (!cursor || !dst)
        return 0;
    const int n = Available(cursor, count);
    if (n > 0)
        std::memmove(dst, cursor->data + cursor->position, static_cast<size_t>(n) * sizeof(short));
    cursor->position += n;
    return n;
}

int QV_IOBuffer_write_samples_linear16(QV_IOBuffer* cursor, const short* src, int count)
{
    if (!cursor || !src)
        return 0;
    const int n = Available(cursor, count);
    if (n > 0)
        std::memmove(cursor->data + cursor->position, src, static_cast<size_t>(n) * sizeof(short));
    cursor->position += n;
    return n;
}
