#ifndef UNITSYNTH_TEST_SYNTH_READER_H
#define UNITSYNTH_TEST_SYNTH_READER_H

// Reads a written sentence to its end through a read function with the
// plug-in's protocol, recording every call.

#include <functional>
#include <string>
#include <vector>

#include "synth_fixtures.h"
#include <zeltts/ttsrecords.h>
#include "voice_fixture.h"

namespace zeltest {

struct ReadStep {
    int result;
    unsigned long count;
    long event; // index of the phoneme delivered, -1 for none, -2 for a foreign pointer
};

struct SentenceReading {
    std::vector<ReadStep> steps;
    std::vector<short> samples;
    std::vector<unsigned long> phonemeSamples; // per phoneme, as the reads delivered them
};

typedef std::function<int(short*, unsigned long*, tagTTSPhoneme**)> ReadFunction;

// Reads with room samples per call until two results in a row are not 0
// (the end and the read after it) or something goes wrong.
inline SentenceReading ReadSentence(const ReadFunction& read, TestSentence& sentence, unsigned long room)
{
    SentenceReading reading;
    reading.phonemeSamples.assign(sentence.Size(), 0);
    std::vector<short> buffer(room + 16, 0x5555);
    long current = -1;
    int ends = 0;
    for (int calls = 0; calls < 200000 && ends < 2; ++calls) {
        unsigned long count = room;
        tagTTSPhoneme* event = reinterpret_cast<tagTTSPhoneme*>(&buffer); // must be overwritten
        int result = read(buffer.data(), &count, &event);
        long index = -1;
        if (event) {
            index = -2;
            for (size_t i = 0; i < sentence.Size(); ++i) {
                if (event == &sentence[i])
                    index = static_cast<long>(i);
            }
        }
        reading.steps.push_back({result, count, index});
        if (result != 0) {
            ++ends;
            if (result < 0)
                break;
            continue;
        }
        ends = 0;
        if (count > room)
            break;
        reading.samples.insert(reading.samples.end(), buffer.begin(), buffer.begin() + static_cast<long>(count));
        if (current >= 0)
            reading.phonemeSamples[static_cast<size_t>(current)] += count;
        if (index >= 0)
            current = index;
    }
    return reading;
}

// The run of the recording without pauses, as phoneme names, and the
// recorded phones it was taken from.
inline std::vector<TestVoicePhone> ContiguousPhones(const TestVoice& voice, size_t count)
{
    const std::vector<TestVoicePhone>& recording = voice.recordings.at(0);
    size_t run = 0;
    for (size_t i = 0; i < recording.size(); ++i) {
        run = voice.phonemes[recording[i].code] == "_" ? 0 : run + 1;
        if (run == count)
            return std::vector<TestVoicePhone>(recording.begin() + static_cast<long>(i + 1 - count),
                                               recording.begin() + static_cast<long>(i + 1));
    }
    return {};
}

inline std::vector<PhonemeSpec> SpecsOf(const TestVoice& voice, const std::vector<TestVoicePhone>& phones)
{
    std::vector<PhonemeSpec> specs;
    for (const TestVoicePhone& phone : phones)
        specs.push_back({voice.phonemes[phone.code].c_str(), 90, false, 0});
    return specs;
}

} // namespace zeltest

#endif
