#ifndef ZEL_TEST_SPEECH_RUN_H
#define ZEL_TEST_SPEECH_RUN_H

// A long speech-like signal made with integer arithmetic only, so that it
// is the same on every machine, and the recorded form of a long output:
// its length and a hash of each block of samples, one line of text per run.
// Recorded runs show that a change meant to be invisible changes no sample.

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zeltest {

// Numbers below a bound from a linear congruential generator.
class RunRandom {
public:
    explicit RunRandom(uint32_t seed) : m_dwSeed(seed) {}
    unsigned below(unsigned bound)
    {
        m_dwSeed = m_dwSeed * 1664525u + 1013904223u;
        return (m_dwSeed >> 8) % bound;
    }

private:
    uint32_t m_dwSeed;
};

inline short clip16(int64_t v)
{
    return static_cast<short>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Stretches of what a voice gives a time-scaler: vowels (a pulse train at
// a gliding pitch through two resonators, now and then loud enough to
// clip), noise, silence, a constant level on which every lag ties, and a
// full-scale square wave whose differences are the largest there are.
inline std::vector<short> speech_run_signal(size_t count, uint32_t seed)
{
    std::vector<short> out;
    out.reserve(count);
    RunRandom random(seed);
    int64_t y1 = 0, y2 = 0, z1 = 0, z2 = 0;  // resonator states
    while (out.size() < count) {
        const unsigned kind = random.below(10);
        const size_t length = 300 + random.below(5000);
        if (kind < 6) {
            // Resonators near 500 and 1500 Hz at 16 kHz, in Q14.
            int period = 40 + static_cast<int>(random.below(210));
            const int glide = static_cast<int>(random.below(5)) - 2;
            const int gain = 1 + static_cast<int>(random.below(kind == 5 ? 24 : 6));
            int phase = 0;
            for (size_t i = 0; i < length; ++i) {
                const int64_t pulse = phase == 0 ? 6000 : phase == 1 ? -2500 : 0;
                const int64_t y = pulse + ((31178 * y1 - 15416 * y2) >> 14);
                const int64_t z = y + ((25885 * z1 - 14787 * z2) >> 14);
                y2 = y1;
                y1 = y;
                z2 = z1;
                z1 = z;
                out.push_back(clip16(((y + z) * gain >> 3) + static_cast<int>(random.below(201)) - 100));
                if (++phase >= period) {
                    phase = 0;
                    period += glide;
                    period = period < 32 ? 32 : period > 256 ? 256 : period;
                }
            }
        } else if (kind == 6) {
            const int spread = 1 + static_cast<int>(random.below(20000));
            for (size_t i = 0; i < length; ++i)
                out.push_back(clip16(static_cast<int>(random.below(2u * spread + 1)) - spread));
        } else if (kind == 7) {
            out.insert(out.end(), length, 0);
            y1 = y2 = z1 = z2 = 0;
        } else if (kind == 8) {
            out.insert(out.end(), length, static_cast<short>(static_cast<int>(random.below(65536)) - 32768));
        } else {
            const size_t half = 16 + random.below(120);
            for (size_t i = 0; i < length; ++i)
                out.push_back((i / half) % 2 ? 32767 : -32768);
        }
    }
    out.resize(count);
    return out;
}

// "count hash hash ...": the number of samples and the FNV-1a hash (64
// bits) of each block of 8192 samples as 16-bit little-endian words.
inline std::string recorded_form(const std::vector<short>& samples)
{
    const size_t block = 8192;
    std::string line = std::to_string(samples.size());
    for (size_t start = 0; start < samples.size(); start += block) {
        uint64_t hash = 14695981039346656037ull;
        for (size_t i = start; i < samples.size() && i < start + block; ++i) {
            const unsigned word = static_cast<uint16_t>(samples[i]);
            for (unsigned byte : {word & 0xFFu, word >> 8}) {
                hash ^= byte;
                hash *= 1099511628211ull;
            }
        }
        char hex[20];
        std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(hash));
        line += hex;
    }
    return line;
}

// The recorded form of each run in a file of lines "key form"; lines
// starting with '#' are comments. Empty when the key is absent.
inline std::string recorded_run(const std::string& fileText, const std::string& key)
{
    std::istringstream lines(fileText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size() + 1, key + " ") == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

} // namespace zeltest

#endif
