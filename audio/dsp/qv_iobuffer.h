#ifndef ZEL_AUDIO_QV_IOBUFFER_H
#define ZEL_AUDIO_QV_IOBUFFER_H

// A cursor over a borrowed array of 16-bit samples: the time-scale
// modifier reads its input and writes its output through two of them.

#include <cstdint>

struct QV_IOBuffer {
    int32_t size;       // samples in data
    short* data;        // borrowed
    int32_t position;   // samples already read or written
};

void QV_IOBuffer_Def(QV_IOBuffer* cursor, short* data, int size);
// Copies up to count samples from the cursor to dst; the number copied.
int QV_IOBuffer_get_samples_linear16(QV_IOBuffer* cursor, short* dst, int count);
// Copies up to count samples from src into the cursor; what does not fit
// is dropped. The number stored.
int QV_IOBuffer_write_samples_linear16(QV_IOBuffer* cursor, const short* src, int count);

#endif
