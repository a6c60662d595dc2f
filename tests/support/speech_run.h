#ifndef ZEL_TEST_SPEECH_RUN_H
#define ZEL_TEST_SPEECH_RUN_H

// A long speech-like signal made with integer arithmetic only, so that it
// is the same on every machine, and the recorded form of a long output:
// its length and a hash of each block of samples, one line of text per run.
// Recorded runs show that a change meant to be invisible changes no sample.
//
// A change meant to change the samples records them anew: run the tests
// that read the data files with ZEL_RECORD=1 in the environment, for
// example
//   ZEL_RECORD=1 build/x86_64/tests/audio/audio_tests --gtest_filter='Picola.LongRuns*'
// and they write what the code gives now in place of what they would
// compare with (and pass); the change then shows in the files' diff.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/sample_bytes.h"
#include "support/temp_dir.h"

namespace zeltest {

// Numbers below a bound from a linear congruential generator. The
// selection tests' Lcg (unitsynth/unit_database_builder.h) is another one
// on purpose: the recorded runs depend on these numbers, the oracle tests'
// seeds on those, and the two differ for every seed.
class RunRandom {
public:
    explicit RunRandom(uint32_t seed) : m_dwSeed(seed) {}
    unsigned Below(unsigned bound)
    {
        m_dwSeed = m_dwSeed * 1664525u + 1013904223u;
        return (m_dwSeed >> 8) % bound;
    }

private:
    uint32_t m_dwSeed;
};

inline short Clip16(int64_t v)
{
    return static_cast<short>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Stretches of what a voice gives a time-scaler: vowels (a pulse train at
// a gliding pitch through two resonators, now and then loud enough to
// clip), noise, silence, a constant level on which every lag ties, and a
// full-scale square wave whose differences are the largest there are.
inline std::vector<short> SpeechRunSignal(size_t count, uint32_t seed)
{
    std::vector<short> out;
    out.reserve(count);
    RunRandom random(seed);
    int64_t y1 = 0, y2 = 0, z1 = 0, z2 = 0;  // resonator states
    while (out.size() < count) {
        const unsigned kind = random.Below(10);
        const size_t length = 300 + random.Below(5000);
        if (kind < 6) {
            // Resonators near 500 and 1500 Hz at 16 kHz, in Q14.
            int period = 40 + static_cast<int>(random.Below(210));
            const int glide = static_cast<int>(random.Below(5)) - 2;
            const int gain = 1 + static_cast<int>(random.Below(kind == 5 ? 24 : 6));
            int phase = 0;
            for (size_t i = 0; i < length; ++i) {
                const int64_t pulse = phase == 0 ? 6000 : phase == 1 ? -2500 : 0;
                const int64_t y = pulse + ((31178 * y1 - 15416 * y2) >> 14);
                const int64_t z = y + ((25885 * z1 - 14787 * z2) >> 14);
                y2 = y1;
                y1 = y;
                z2 = z1;
                z1 = z;
                out.push_back(Clip16(((y + z) * gain >> 3) + static_cast<int>(random.Below(201)) - 100));
                if (++phase >= period) {
                    phase = 0;
                    period += glide;
                    period = period < 32 ? 32 : period > 256 ? 256 : period;
                }
            }
        } else if (kind == 6) {
            const int spread = 1 + static_cast<int>(random.Below(20000));
            for (size_t i = 0; i < length; ++i)
                out.push_back(Clip16(static_cast<int>(random.Below(2u * spread + 1)) - spread));
        } else if (kind == 7) {
            out.insert(out.end(), length, 0);
            y1 = y2 = z1 = z2 = 0;
        } else if (kind == 8) {
            out.insert(out.end(), length, static_cast<short>(static_cast<int>(random.Below(65536)) - 32768));
        } else {
            const size_t half = 16 + random.Below(120);
            for (size_t i = 0; i < length; ++i)
                out.push_back((i / half) % 2 ? 32767 : -32768);
        }
    }
    out.resize(count);
    return out;
}

// "count hash hash ...": the number of samples and the FNV-1a hash (64
// bits) of each block of 8192 samples as 16-bit little-endian words.
inline std::string RecordedForm(const std::vector<short>& samples)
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

// True when the tests are to record their data files anew (ZEL_RECORD=1).
inline bool Recording()
{
    const char* value = std::getenv("ZEL_RECORD");
    return value && std::strcmp(value, "1") == 0;
}

// The recorded runs of a data file of lines "key form"; lines starting
// with '#' say what the file holds and how it is recorded anew. While
// recording, the file is written again when the object goes: its comment
// lines, then one line per run in the order the test gave them.
class RecordedRuns {
public:
    explicit RecordedRuns(std::string path) : m_path(std::move(path))
    {
        std::istringstream lines(TempDir::Read(m_path));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, 1, "#") == 0)
                m_header += line + "\n";
            else
                m_records += line + "\n";
        }
    }
    ~RecordedRuns()
    {
        if (Recording())
            std::ofstream(m_path, std::ios::binary | std::ios::trunc) << m_header << m_recorded;
    }
    RecordedRuns(const RecordedRuns&) = delete;
    RecordedRuns& operator=(const RecordedRuns&) = delete;

    // True when the file has a header and records (to be recorded anew).
    bool Loaded() const { return !m_header.empty() && (Recording() || !m_records.empty()); }

    // The form recorded for key, empty when there is none. While recording,
    // form becomes key's record and is what this returns.
    std::string Expected(const std::string& key, const std::string& form)
    {
        if (Recording()) {
            m_recorded += key + " " + form + "\n";
            return form;
        }
        std::istringstream lines(m_records);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, key.size() + 1, key + " ") == 0)
                return line.substr(key.size() + 1);
        }
        return std::string();
    }

private:
    std::string m_path;
    std::string m_header;
    std::string m_records;
    std::string m_recorded;
};

// The samples recorded in a file of 16-bit little-endian words. While
// recording, samples are written there first and returned.
inline std::vector<short> RecordedSamples(const std::string& path, const std::vector<short>& samples)
{
    if (Recording())
        std::ofstream(path, std::ios::binary | std::ios::trunc) << Le16Bytes(samples);
    return Le16Samples(TempDir::Read(path));
}

} // namespace zeltest

#endif
