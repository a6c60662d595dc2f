#ifndef ZEL_TEST_AUDIO_SIGNALS_H
#define ZEL_TEST_AUDIO_SIGNALS_H

// Synthetic test signals for the signal-processing tests.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zeltest {

// A voiced-like tone: fundamental f0 with decaying harmonics.
inline std::vector<short> HarmonicTone(double f0, double rate, size_t count, double amplitude = 6000)
{
    std::vector<short> out(count);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < count; ++i) {
        double v = 0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2 * pi * f0 * h * static_cast<double>(i) / rate) / h;
        out[i] = static_cast<short>(amplitude * v / 2);
    }
    return out;
}

// An exactly periodic tone: one period of HarmonicTone, repeated.
inline std::vector<short> PeriodicTone(size_t period, size_t count)
{
    std::vector<short> cycle = HarmonicTone(1.0, static_cast<double>(period), period);
    std::vector<short> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = cycle[i % period];
    return out;
}

// Speech-like: a tone whose pitch glides, with noise, and louder and
// softer stretches.
inline std::vector<short> SpeechLike(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 300);
    std::vector<short> out(count);
    const double pi = 3.14159265358979323846;
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 16000;
        const double f0 = 140 + 60 * std::sin(2 * pi * 0.7 * t);
        phase += 2 * pi * f0 / 16000;
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(h * phase) / h;
        const double envelope = 0.6 + 0.4 * std::sin(2 * pi * 3 * t);
        out[i] = static_cast<short>(7000 * envelope * v + noise(rng));
    }
    return out;
}

// Random chunk lengths in 1..maxChunk that add up to total.
inline std::vector<size_t> RandomChunks(size_t total, size_t maxChunk, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<size_t> chunks;
    for (size_t done = 0; done < total;) {
        size_t n = std::uniform_int_distribution<size_t>(1, maxChunk)(rng);
        if (n > total - done)
            n = total - done;
        chunks.push_back(n);
        done += n;
    }
    return chunks;
}

// Root mean square of the samples.
inline double Rms(const std::vector<short>& x)
{
    double sum = 0;
    for (short v : x)
        sum += static_cast<double>(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Frequency of the strongest autocorrelation peak within [fmin, fmax].
inline double DominantFrequency(const std::vector<short>& x, double rate, double fmin, double fmax)
{
    const int minLag = static_cast<int>(rate / fmax);
    const int maxLag = static_cast<int>(rate / fmin) + 1;
    const size_t n = x.size() - static_cast<size_t>(maxLag);
    int best = minLag;
    double bestValue = -1e300;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += static_cast<double>(x[i]) * x[i + static_cast<size_t>(lag)];
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return rate / best;
}

} // namespace zeltest

#endif
