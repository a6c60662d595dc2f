#ifndef UNITSYNTH_TEST_UNITCONCAT_RUN_H
#define UNITSYNTH_TEST_UNITCONCAT_RUN_H

// A long run of the concatenator over what it meets in speech: pauses at
// both ends and inside (longer and shorter than the half they replace,
// and one of 0 ms), units shorter than the overlap, sentences whose tail
// fades into the next, a speed ratio that stretches the pauses, all read
// in pieces of changing size. The inputs come from integer arithmetic
// only, so the run is the same on every machine.

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/speech_run.h"
#include "synth_fixtures.h"
#include "database/unit_phonological.h"
#include "join/unitconcat.h"

namespace zeltest {

// A voiced-like recording: two sawtooth periods that drift apart, under
// noise, loud and soft in turn, up to full scale.
inline std::vector<short> RunRecording(size_t count)
{
    std::vector<short> samples(count);
    RunRandom random(7);
    for (size_t i = 0; i < count; ++i) {
        const int a = static_cast<int>(i % 113) * 500 - 28000;
        const int b = static_cast<int>(i % 71) * 300 - 10500;
        const int loudness = static_cast<int>((i / 2000) % 4);
        int v = ((a + b) >> loudness) + static_cast<int>(random.Below(4001)) - 2000;
        v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
        samples[i] = static_cast<short>(v);
    }
    return samples;
}

// Three sentences of sixteen phonemes through one concatenator.
inline std::vector<short> ConcatenationRun()
{
    const int rate = 16000;
    const size_t recorded = 40000;
    MemorySource source(RunRecording(recorded), rate);
    CUnitConcatenation concat(&source, 10);
    RunRandom random(2024);
    std::vector<short> out;
    for (int s = 0; s < 3; ++s) {
        const size_t n = 16;
        std::vector<PhonemeSpec> specs;
        for (size_t i = 0; i < n; ++i) {
            const bool inner = i == 6 || (s == 1 && i == 11);
            const bool pause = i == 0 || i + 1 == n || inner;
            unsigned duration = 60;
            if (i == 0)
                duration = 25;
            else if (i + 1 == n)
                duration = 30;
            else if (inner)
                duration = s == 1 && i == 6 ? 0 : 40;
            specs.push_back({pause ? "_" : "a", duration, pause, 0});
        }
        TestSentence sentence(specs);
        std::vector<UnitPhonological> targets(n + 1);
        std::memset(targets.data(), 0, targets.size() * sizeof(UnitPhonological));
        targets[0].code = UNIT_NO_PHONEME;
        for (size_t k = 1; k < n; ++k) {
            targets[k].start = static_cast<int32_t>(random.Below(static_cast<unsigned>(recorded - 1000)));
            targets[k].lenleft = static_cast<uint16_t>(40 + random.Below(400));
            targets[k].lenright = static_cast<uint16_t>(40 + random.Below(400));
        }
        targets[n].start = -1;
        concat.SetSpeedRatio(s == 2 ? 0.8f : 1.0f);
        concat.SetSentence(sentence.Get(), targets.data());
        std::vector<short> buffer(1000);
        for (;;) {
            const unsigned chunk = 1 + random.Below(900);
            const unsigned got = concat.get_samples_linear16(buffer.data(), 0, chunk);
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
            if (got < chunk)
                break;
        }
    }
    return out;
}

} // namespace zeltest

#endif
