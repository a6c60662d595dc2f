#ifndef ZEL_AUDIO_VCT_H
#define ZEL_AUDIO_VCT_H

// Vocal-tract transform: scales pitch and formants together by a ratio in
// percent (33..300) while keeping the duration, by stretching the signal
// in time with PICOLA and resampling it by the same ratio. The instance
// lives in memory the caller provides (VCT_sizeof, VCT_new_placement) and
// never allocates.

#include "dsp/qv_picola.h"
#include "dsp/qv_resamp.h"

#include <cstdint>

// The caller's memory: its size, a word carried unchanged, the memory.
struct VCT_MemDesc {
    uint32_t dwSize;
    uint32_t dwUser;
    void* pData;
};

enum {
    VCT_FIFO_SAMPLES = 6144,
    VCT_WORK_EXTRA = 1024,      // work buffer: 3 x block + this
    VCT_BLOCK_MAX = 21503,      // keeps the work capacity within 16 bits
    VCT_RATIO_MIN = 33,
    VCT_RATIO_MAX = 300,
};

// What the VCT_* functions that take an instance answer for a null one.
const int VCT_E_INSTANCE = -2;

// The fixed part of an instance; the FIFO and the work buffer follow it.
struct VCT {
    QV_Picola picola;           // reads the caller's block, writes work
    QV_Resamp resamp;
    VCT_MemDesc memory;         // copy of the caller's descriptor
    short* pWork;
    short* pFifo;
    uint16_t wWorkCapacity;
    uint16_t wFifoCapacity;
    uint16_t wFifoFill;
    uint16_t wFifoRead;
    uint16_t wRate;
    int16_t sDelay;             // output produced minus input taken
    int16_t sPrevDelay;
    int16_t sRatio;
};

// Bytes an instance for blocks of up to n samples needs; 0 when n (as an
// unsigned 16-bit value) is above VCT_BLOCK_MAX.
int VCT_sizeof(int n);
// Builds an instance in desc's memory; null when the memory is missing,
// too small or not aligned for the instance.
VCT* VCT_new_placement(VCT_MemDesc* desc, int n);
// Hands the kept descriptor back so the caller can free the memory.
int VCT_delete_placement(VCT* instance, VCT_MemDesc* desc);
// Sets the sampling rate and starts afresh: PICOLA, the resampler, the FIFO
// and the counters are cleared, so nothing of an abandoned sentence comes
// out later; the ratio in force is applied again. QV_PICOLA_E_ARG for a
// rate PICOLA cannot take (the instance then leaves samples unchanged
// until a good rate is set).
int VCT_init(VCT* instance, int rate);
// VCT_init only when the rate differs from the stored one.
int VCT_reinit(VCT* instance, int rate);
// The low 16 bits of ratio, kept within 33..300; 0, or VCT_E_INSTANCE for
// a null instance.
int VCT_SetRatio(VCT* instance, int ratio);
int VCT_GetRatio(const VCT* instance);
// Transforms n samples in place; the number of samples put into buffer (at
// most n). The last argument is unused.
int VCT_process(VCT* instance, short* buffer, int n, int);
// Ends the sentence. owed is what the sentence still lacks: the samples
// VCT_process took since the sentence began minus those handed out (the
// caller keeps that count; the instance's layout is fixed). Moves up to
// capacity of them into buffer and returns their number; called until the
// count is met. What PICOLA and the resampler hold is pushed out with
// silence, so that a sentence comes out exactly as long as it went in,
// however it was cut into blocks; once it is out the stages start afresh
// for the next sentence. At ratio 100 the stages are bypassed and only what
// the FIFO holds comes out.
int VCT_flush(VCT* instance, short* buffer, int capacity, int owed);
// Samples the FIFO holds for later calls.
int VCT_held(const VCT* instance);
// Samples the flushes will still deliver for a sentence that lacks owed.
int VCT_pending(const VCT* instance, int owed);

#endif
