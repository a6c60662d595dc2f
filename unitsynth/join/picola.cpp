/*
 * Changes a stream's duration by whole pitch periods. Process works on one frame of N samples in
 * m_Buffer: it finds the period T, drops or repeats a period by cross-fading two, passes about
 * m_fL × T samples through and refills the frame from the input. m_nAsked and m_nObtained record
 * the last refill so that a short read is noticed, m_bEmpty asks for a fresh frame, and m_fCarry
 * keeps the rounding of copy lengths. IO_Def must precede Process, and until SetRatio sets a ratio
 * other than 1.0 the input passes through.
 */
#include "join/picola.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "signal/zelamdf.h"
#include "base/sample_saturate.h"

int amdfpitch(int Pmin, int Pmax, int W, const short* buffer)
{
    return zelAmdfPeriod(buffer, Pmin, Pmax, W, Pmin);
}

int amdfpitch(int Pmin, int Pmax, int W, const short* buffer, int hint)
{
    return zelAmdfPeriod(buffer, Pmin, Pmax, W, hint);
}

// Scores each lag by its product with the start divided by the root of the lag's energy, skipping
// silent lags; reads Pmax + W samples and returns Pmin when every lag is silent.
int covpitch(int Pmin, int Pmax, int W, const short* buffer)
{
    int best = Pmin;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int lag = Pmin; lag <= Pmax; ++lag) {
        double product = 0.0, energy = 0.0;
        for (int j = 0; j < W; ++j) {
            product += static_cast<double>(buffer[j + lag]) * buffer[j];
            energy += static_cast<double>(buffer[j + lag]) * buffer[j + lag];
        }
        if (energy <= 0.0)
            continue;
        double score = product / std::sqrt(energy);
        if (score >= bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

void ola(int n, const short* a, short* b)
{
    // With n of 1 the result is a; for larger n the weight of b rises from 0 at i = 0 to 1 at i =
    // n - 1, so n = 3 gives weights 0, 0.5 and 1.
    if (n == 1)
        b[0] = a[0];
    for (int i = 0; n > 1 && i < n; ++i) {
        float f = static_cast<float>(i) / static_cast<float>(n - 1);
        float mixed = static_cast<float>(a[i]) * (1.0f - f) + f * static_cast<float>(b[i]);
        b[i] = saturate_to_short(mixed);
    }
}

CPicola::CPicola()
    : m_bReset(1),
      m_lpInput(nullptr),
      m_lpOutput(nullptr),
      m_fRatio(1.0f),
      m_fL(0.0f),
      m_fCarry(0.0f),
      m_nPmin(PICOLA_PERIOD_MIN),
      m_nPmax(PICOLA_PERIOD_MAX),
      m_nW(PICOLA_WINDOW),
      m_nN(PICOLA_FRAME),
      m_nPeriod(0),
      m_nObtained(0),
      m_nAsked(0),
      m_nToCopy(0),
      m_nOffset(0),
      m_bEmpty(true),
      m_bDirty(false),
      m_nLastCopy(0)
{
    std::memset(m_Buffer, 0, sizeof m_Buffer);
}

void CPicola::IO_Def(AudioInHandler* input, AudioOutHandler* output)
{
    m_lpInput = input;
    m_lpOutput = output;
}

int CPicola::Reset()
{
    m_bReset = 1;
    // The driver resets before and after choosing a sentence's units: the
    // buffer is cleared only when something was read into it since.
    if (m_bDirty)
        std::memset(m_Buffer, 0, sizeof m_Buffer);
    m_bDirty = false;
    m_fRatio = 1.0f;
    // The zeroed buffer holds nothing to play.
    m_bEmpty = true;
    return 0;
}

void CPicola::SetRatio(float ratio)
{
    if (ratio == 1.0f) {
        m_fRatio = ratio;
        return;
    }
    // m_bReset, set by the constructor and by Reset, makes even the old ratio take effect again.
    if (ratio == m_fRatio && !m_bReset)
        return;
    m_fRatio = ratio;
    m_bReset = 0;
    m_fCarry = 0.0f;
    m_nPmin = PICOLA_PERIOD_MIN;
    m_nPmax = PICOLA_PERIOD_MAX;
    m_nW = PICOLA_WINDOW;
    m_nN = PICOLA_FRAME;
    // Copy length per period: 1.25 gives 4, so a repeated period T plus 4T copied from 4T of input
    // makes 5T out; 0.8 also gives 4, 4T out of 5T read.
    if (ratio >= 1.0f)
        m_fL = 1.0f / (ratio - 1.0f);
    else if (ratio > 0.0f)
        m_fL = ratio / (1.0f - ratio);
    m_bEmpty = true;
}

int CPicola::Write(const short* samples, int count)
{
    if (count <= 0)
        return 0;
    m_lpOutput->write_samples_linear16(const_cast<short*>(samples), static_cast<unsigned>(count));
    return count;
}

int CPicola::Read(short* buffer, int count)
{
    if (count <= 0)
        return 0;
    m_bDirty = true;
    return static_cast<int>(m_lpInput->get_samples_linear16(buffer, 0, static_cast<unsigned>(count)));
}

int CPicola::Flush()
{
    if (m_bEmpty || !m_lpOutput)
        return 0;
    m_bEmpty = true;
    // The valid samples are the part of the frame kept after the last copy plus what its refill
    // obtained.
    return Write(m_Buffer, m_nN - m_nAsked + m_nObtained);
}

int CPicola::Process()
{
    if (!m_lpInput || !m_lpOutput)
        return 0;
    const int N = m_nN;

    if (m_bReset || m_fRatio == 1.0f) {
        int flushed = Flush();
        if (flushed > 0)
            return flushed;
        // Samples still held from scaling go out first; after that one frame is read and written
        // as it came.
        return Write(m_Buffer, Read(m_Buffer, N));
    }

    if (m_bEmpty) {
        m_nAsked = N;
        m_nObtained = Read(m_Buffer, N);
        m_bEmpty = false;
    }
    if (m_nObtained < m_nAsked) {
        // The input ran dry: what is left comes out once.
        m_bEmpty = true;
        return Write(m_Buffer, N - m_nAsked + m_nObtained);
    }

    // Speech changes its period slowly: the last one is a good first guess.
    const int T = amdfpitch(m_nPmin, m_nPmax, m_nW, m_Buffer, m_nPeriod);
    m_nPeriod = T;
    int written = 0;
    if (m_fRatio < 1.0f) {
        // Drop one period: fade the first into the second.
        ola(T, m_Buffer, m_Buffer + T);
        m_nOffset = T;
    } else {
        // Repeat one period: play it, then fade the second into it again.
        written += Write(m_Buffer, T);
        ola(T, m_Buffer + T, m_Buffer);
        m_nOffset = 0;
    }

    const float exact = m_fL * static_cast<float>(T);
    int c = static_cast<int>(exact);
    // c is truncated, so the carry only falls until it is corrected; an m_fL × T of 252.5 gives
    // 253 and 252 by turns.
    m_fCarry = m_fCarry + (static_cast<float>(c) - exact);
    if (m_fCarry >= 0.5f) {
        --c;
        m_fCarry -= 1.0f;
    } else if (m_fCarry <= -0.5f) {
        ++c;
        m_fCarry += 1.0f;
    }
    m_nLastCopy = c;
    m_nToCopy = c;

    // The copy ends inside the frame: write it, keep the rest at the front and refill the freed
    // end from the input.
    if (m_nOffset + c <= N) {
        written += Write(m_Buffer + m_nOffset, c);
        const int kept = N - (m_nOffset + c);
        std::memmove(m_Buffer, m_Buffer + m_nOffset + c, static_cast<size_t>(kept) * sizeof(short));
        m_nAsked = m_nOffset + c;
        m_nObtained = Read(m_Buffer + kept, m_nAsked);
        return written;
    }

    // The copy runs past the frame: the remainder goes from input to output in chunks of up to N,
    // and the last chunk is followed by a fresh full frame.
    written += Write(m_Buffer + m_nOffset, N - m_nOffset);
    m_nToCopy -= N - m_nOffset;
    while (m_nToCopy > 0) {
        const int step = m_nToCopy <= N ? m_nToCopy : N;
        const int got = Read(m_Buffer, step);
        written += Write(m_Buffer, got);
        if (got < step) {
            // Everything read has been written: nothing stale stays behind.
            m_bEmpty = true;
            return written;
        }
        if (m_nToCopy <= N) {
            m_nAsked = N;
            m_nObtained = Read(m_Buffer, N);
        }
        m_nToCopy -= N;
    }
    return written;
}
