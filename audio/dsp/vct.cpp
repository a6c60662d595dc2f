#include "dsp/vct.h"

#include <cstring>
#include <new>

#if defined(__i386__)
static_assert(sizeof(VCT) == 2596, "fixed part of the vocal-tract instance");
#endif

namespace {

constexpr int SizeFor(int n)
{
    return static_cast<int>(sizeof(VCT) + sizeof(short) * (VCT_FIFO_SAMPLES + 3 * n + VCT_WORK_EXTRA));
}

#if defined(__i386__)
static_assert(SizeFor(4096) == 41508, "instance for blocks of 4096 samples");
#endif

int Held(const VCT* v)
{
    return v->wFifoFill - v->wFifoRead;
}

int16_t Clamp16(int value)
{
    return static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : value < INT16_MIN ? INT16_MIN : value);
}

// Largest block one pass can take without overrunning the work buffer.
int MaxBlock(const VCT* v)
{
    const int block = (v->wWorkCapacity - VCT_WORK_EXTRA) / 3;
    return block > 0 ? block : 1;
}

// Stores the delay after a block of n samples and nudges the resampler
// ratio so that, over many blocks, as many samples come out as go in.
void Drift(VCT* v, int delay, int n)
{
    v->sDelay = Clamp16(delay);
    // One PICOLA step comes out in a burst, so a block shorter than two
    // frames cannot tell drift from that burst; counted call by call, such
    // blocks swing the ratio far from the one set and overrun the FIFO.
    // Left alone the two stages drift apart by under one sample in 10000.
    if (n < 2 * v->picola.N)
        return;
    const int r = v->sRatio;
    const int t = r == 100 ? r : r < 100 ? 102400 / r : r * 1024 / 100;
    int ratio = v->resamp.ratio;
    if (delay > t)
        ++ratio;
    else if (delay < -t)
        --ratio;
    const int previous = v->sPrevDelay;
    if (previous != 0) {
        if (delay > previous)
            ++ratio;
        else if (delay < previous)
            --ratio;
    }
    QV_Resamp_SetRatio(&v->resamp, ratio);
}

// Moves the FIFO's unread samples to its start.
void CompactFifo(VCT* v)
{
    const int held = Held(v);
    if (held > 0 && v->wFifoRead > 0)
        std::memmove(v->pFifo, v->pFifo + v->wFifoRead, static_cast<size_t>(held) * sizeof(short));
    v->wFifoFill = static_cast<uint16_t>(held > 0 ? held : 0);
    v->wFifoRead = 0;
}

// PICOLA and the resampler as at the start of a sentence, at the rate and
// ratio in force.
int RestartStages(VCT* v)
{
    QV_Picola_Reset(&v->picola);
    QV_Resamp_reset(&v->resamp);
    const int rc = QV_Picola_init(&v->picola, v->wRate);
    // PICOLA is back at 100: the instance's ratio must hold for both stages.
    VCT_SetRatio(v, v->sRatio);
    v->sDelay = v->sPrevDelay = 0;
    return rc;
}

// Silence pushed through the stages per step of a drain.
constexpr int kDrainStep = 32;

// With the FIFO empty, pushes silence through PICOLA and the resampler into
// the FIFO until it holds the owed samples still to come, or until its room
// could not take another step's output. Once all are there the stages
// restart: what they still hold is silence.
void Drain(VCT* v, int owed)
{
    static const short silence[kDrainStep] = {};
    const int N = v->picola.N;
    const int want = owed < v->wFifoCapacity ? owed : v->wFifoCapacity;
    // One step's output, resampled, stays well within this: PICOLA gives
    // out at most its frame and the step's input scaled by the ratio, and
    // the resampler scales back by about the same ratio.
    const int margin = 3 * (N + kDrainStep) + 16;
    // Far more silence than moves the last real sample out.
    const int limit = 2 * want + 2 * N + 64;
    int fed = 0;
    while (v->wFifoFill < want && v->wFifoCapacity - v->wFifoFill >= margin && fed < limit) {
        QV_IOBuffer_Def(&v->picola.in, const_cast<short*>(silence), kDrainStep);
        QV_IOBuffer_Def(&v->picola.out, v->pWork, v->wWorkCapacity);
        int produced = 0;
        int more = 0;
        for (int guard = 0; !more && guard <= kDrainStep + 2; ++guard)
            produced += QV_Picola_process(&v->picola, &more);
        fed += kDrainStep;
        v->resamp.out = v->pFifo + v->wFifoFill;
        v->resamp.capacity = v->wFifoCapacity - v->wFifoFill;
        int count = produced;
        const int got = QV_Resamp_process(&v->resamp, v->pWork, &count, v->resamp.out);
        v->wFifoFill = static_cast<uint16_t>(v->wFifoFill + got);
    }
    if (v->wFifoFill >= want) {
        // Beyond the owed samples lies the silence pushed in.
        v->wFifoFill = static_cast<uint16_t>(want);
    } else if (fed >= limit) {
        // The stages gave less than they took: make it up with the silence
        // they were being fed.
        std::memset(v->pFifo + v->wFifoFill, 0, static_cast<size_t>(want - v->wFifoFill) * sizeof(short));
        v->wFifoFill = static_cast<uint16_t>(want);
    } else {
        return;  // the rest once the caller has taken these
    }
    if (want == owed)
        RestartStages(v);
}

// Transforms n samples at in; the result goes to out (out <= in, so each
// block's input is taken before its output is written).
int ProcessBlock(VCT* v, short* in, int n, short* out)
{
    const int r = v->sRatio;
    int delay = v->sDelay;
    v->sPrevDelay = v->sDelay;
    short* const work = v->pWork;
    short* const fifo = v->pFifo;
    int produced = 0;

    if (r == 100) {
        if (Held(v) == 0) {
            if (out != in)
                std::memmove(out, in, static_cast<size_t>(n) * sizeof(short));
            Drift(v, delay, n);
            return n;
        }
        std::memcpy(work, in, static_cast<size_t>(n) * sizeof(short));
        produced = n;
    } else {
        delay -= n;
        QV_IOBuffer_Def(&v->picola.in, in, n);
        QV_IOBuffer_Def(&v->picola.out, work, v->wWorkCapacity);
        int more = 0;
        // Every call that does not ask for more input has consumed some.
        for (int guard = 0; !more && guard <= n + 2; ++guard)
            produced += QV_Picola_process(&v->picola, &more);
    }

    // What earlier blocks left over goes out first.
    const int k = Held(v) < n ? Held(v) : n;
    std::memcpy(out, fifo + v->wFifoRead, static_cast<size_t>(k) * sizeof(short));
    v->wFifoRead = static_cast<uint16_t>(v->wFifoRead + k);
    CompactFifo(v);
    int result = k;
    const int space = n - k;

    int used = 0;
    if (r == 100) {
        std::memcpy(out + k, work, static_cast<size_t>(space) * sizeof(short));
        result = n;
        used = space;
    } else if (space > 0) {
        v->resamp.out = out + k;
        v->resamp.capacity = space;
        used = produced;
        const int got = QV_Resamp_process(&v->resamp, work, &used, out + k);
        result += got;
        delay += got;
    }

    if (used < produced) {
        const int left = produced - used;
        const int room = v->wFifoCapacity - v->wFifoFill;
        if (r == 100) {
            // Held samples only shift by one block: no drift to count.
            const int m = left < room ? left : room;
            std::memcpy(fifo + v->wFifoFill, work + used, static_cast<size_t>(m) * sizeof(short));
            v->wFifoFill = static_cast<uint16_t>(v->wFifoFill + m);
        } else {
            v->resamp.out = fifo + v->wFifoFill;
            v->resamp.capacity = room;
            int count = left;
            const int got = QV_Resamp_process(&v->resamp, work + used, &count, fifo + v->wFifoFill);
            v->wFifoFill = static_cast<uint16_t>(v->wFifoFill + got);
            delay += got;
            // These were counted when they were produced.
            while (result < n && v->wFifoRead < v->wFifoFill) {
                out[result++] = fifo[v->wFifoRead++];
                --delay;
            }
            if (v->wFifoRead == v->wFifoFill)
                v->wFifoRead = v->wFifoFill = 0;
        }
    }

    Drift(v, delay, n);
    return result;
}

} // namespace

int VCT_sizeof(int n)
{
    const int block = static_cast<uint16_t>(n);
    return block > VCT_BLOCK_MAX ? 0 : SizeFor(block);
}

VCT* VCT_new_placement(VCT_MemDesc* desc, int n)
{
    if (!desc || !desc->pData)
        return nullptr;
    const int size = VCT_sizeof(n);
    if (size <= 0 || desc->dwSize < static_cast<uint32_t>(size))
        return nullptr;
    if (reinterpret_cast<uintptr_t>(desc->pData) % alignof(VCT) != 0)
        return nullptr;
    const int block = static_cast<uint16_t>(n);

    VCT* v = new (desc->pData) VCT();
    v->memory = *desc;
    short* tail = reinterpret_cast<short*>(v + 1);
    v->pFifo = tail;
    v->pWork = tail + VCT_FIFO_SAMPLES;
    v->wWorkCapacity = static_cast<uint16_t>(3 * block + VCT_WORK_EXTRA);
    v->wFifoCapacity = VCT_FIFO_SAMPLES;
    v->wRate = 16000;
    v->sRatio = 100;
    QV_Resamp_SetRatio(&v->resamp, 100);
    QV_Resamp_reset(&v->resamp);
    return v;
}

int VCT_delete_placement(VCT* instance, VCT_MemDesc* desc)
{
    if (!instance || !desc)
        return VCT_E_INSTANCE;
    *desc = instance->memory;
    return 0;
}

int VCT_init(VCT* instance, int rate)
{
    if (!instance)
        return VCT_E_INSTANCE;
    instance->wRate = static_cast<uint16_t>(rate);
    // A new start: nothing held for an abandoned sentence may come out.
    instance->wFifoFill = instance->wFifoRead = 0;
    return RestartStages(instance);
}

int VCT_reinit(VCT* instance, int rate)
{
    if (!instance)
        return VCT_E_INSTANCE;
    return rate == instance->wRate ? 0 : VCT_init(instance, rate);
}

int VCT_SetRatio(VCT* instance, int ratio)
{
    if (!instance)
        return VCT_E_INSTANCE;
    int r = static_cast<int16_t>(ratio & 0xFFFF);
    if (r < VCT_RATIO_MIN)
        r = VCT_RATIO_MIN;
    else if (r > VCT_RATIO_MAX)
        r = VCT_RATIO_MAX;
    instance->sRatio = static_cast<int16_t>(r);
    QV_Resamp_SetRatio(&instance->resamp, r);
    QV_Picola_SetRatio(&instance->picola, r);
    return 0;
}

int VCT_GetRatio(const VCT* instance)
{
    return instance ? instance->sRatio : VCT_E_INSTANCE;
}

int VCT_process(VCT* instance, short* buffer, int n, int)
{
    if (!instance || !buffer || n <= 0)
        return 0;
    // Without a usable rate the samples pass unchanged.
    if (instance->picola.N <= 0)
        return n;
    const int block = MaxBlock(instance);
    int done = 0;
    int result = 0;
    while (done < n) {
        const int m = n - done < block ? n - done : block;
        result += ProcessBlock(instance, buffer + done, m, buffer + result);
        done += m;
    }
    return result;
}

int VCT_flush(VCT* instance, short* buffer, int capacity, int owed)
{
    if (!instance || !buffer || capacity <= 0)
        return 0;
    VCT* v = instance;
    if (owed < 0)
        owed = 0;
    if (v->sRatio == 100 || v->picola.N <= 0) {
        // The stages are bypassed: only the FIFO has output to give.
        owed = Held(v);
    } else if (Held(v) == 0 && owed > 0) {
        Drain(v, owed);
    } else if (Held(v) > owed) {
        // The drift control ran ahead of the input: the surplus is dropped
        // so that the sentence keeps its length.
        v->wFifoFill = static_cast<uint16_t>(v->wFifoRead + owed);
    }
    const int k = Held(v) < capacity ? Held(v) : capacity;
    std::memcpy(buffer, v->pFifo + v->wFifoRead, static_cast<size_t>(k) * sizeof(short));
    v->wFifoRead = static_cast<uint16_t>(v->wFifoRead + k);
    CompactFifo(v);
    if (k == owed) {
        // The sentence is out: the next one starts from nothing.
        v->wFifoFill = v->wFifoRead = 0;
        RestartStages(v);
    }
    return k;
}

int VCT_held(const VCT* instance)
{
    return instance ? Held(instance) : 0;
}

int VCT_pending(const VCT* instance, int owed)
{
    if (!instance)
        return 0;
    if (instance->sRatio == 100 || instance->picola.N <= 0)
        return Held(instance);
    return owed > 0 ? owed : 0;
}
