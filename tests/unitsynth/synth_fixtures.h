/*
 * Supplies test doubles for the synthesis tests: two AudioInHandler subclasses that serve linear16
 * samples from a vector, and a builder that turns a PhonemeSpec list into a tagTTSSentence over a
 * doubly linked phoneme array. MemorySource honours the requested start and counts calls, while
 * StreamSource ignores start and advances its own cursor. TestSentence owns names, phonemes and
 * the record that point into one another, so it must outlive every pointer taken from Get().
 */
#ifndef UNITSYNTH_TEST_SYNTH_FIXTURES_H
#define UNITSYNTH_TEST_SYNTH_FIXTURES_H

// Helpers of the synthesis tests: audio sources over memory and engine
// sentences built from a short description.

#include <cstring>
#include <string>
#include <vector>

#include "sources/audio_in_handler.h"
#include <zeltts/ttsrecords.h>

namespace zeltest {

// A recording in memory, read by absolute position like the voice audio.
class MemorySource : public AudioInHandler {
public:
    MemorySource(std::vector<short> samples, int rate) : m_Samples(std::move(samples)) { m_nSamplingRate = rate; }

    unsigned get_samples_linear16(short* buffer, unsigned start, unsigned count) override
    {
        // Counts every call, including ones that return nothing.
        ++reads;
        if (start >= m_Samples.size())
            return 0;
        // Clamps to what remains, e.g. 10 samples, start 8, count 5 copies 2.
        size_t n = m_Samples.size() - start < count ? m_Samples.size() - start : count;
        std::memcpy(buffer, m_Samples.data() + start, n * sizeof(short));
        return static_cast<unsigned>(n);
    }

    const std::vector<short>& Samples() const { return m_Samples; }
    int reads = 0;

private:
    std::vector<short> m_Samples;
};

// A stream in memory, read in order whatever the start position.
class StreamSource : public AudioInHandler {
public:
    explicit StreamSource(std::vector<short> samples) : m_Samples(std::move(samples)) {}

    unsigned get_samples_linear16(short* buffer, unsigned, unsigned count) override
    {
        // The cursor never passes the end, so once drained each call copies and returns 0.
        size_t n = m_Samples.size() - m_nPos < count ? m_Samples.size() - m_nPos : count;
        std::memcpy(buffer, m_Samples.data() + m_nPos, n * sizeof(short));
        m_nPos += n;
        return static_cast<unsigned>(n);
    }
    size_t Consumed() const { return m_nPos; }

private:
    std::vector<short> m_Samples;
    size_t m_nPos = 0;
};

// One phoneme of a test sentence.
struct PhonemeSpec {
    const char* name;
    unsigned duration; // ms
    bool pause;
    int rate;
};

// A sentence record over its own phoneme array, linked as the engine links it.
class TestSentence {
public:
    explicit TestSentence(const std::vector<PhonemeSpec>& phonemes) : m_Phonemes(phonemes.size())
    {
        // Reserving keeps the strings from moving during push_back, so lpName pointers into
        // earlier names stay valid.
        m_Names.reserve(phonemes.size());
        for (size_t i = 0; i < phonemes.size(); ++i) {
            // A null name still pushes an empty string so back() stays aligned with index i.
            m_Names.push_back(phonemes[i].name ? phonemes[i].name : "");
            tagTTSPhoneme& p = m_Phonemes[i];
            // Zeroes every field not set below.
            std::memset(&p, 0, sizeof p);
            p.dwSize = sizeof(tagTTSPhoneme);
            p.lpName = phonemes[i].name ? &m_Names.back()[0] : nullptr;
            p.dwDuration = phonemes[i].duration;
            p.dwFlags = phonemes[i].pause ? TTSNLP_PHO_EVENT_PAUSE : 0;
            p.nRate = phonemes[i].rate;
        }
        for (size_t i = 0; i < m_Phonemes.size(); ++i) {
            m_Phonemes[i].lpNext = i + 1 < m_Phonemes.size() ? &m_Phonemes[i + 1] : nullptr;
            m_Phonemes[i].lpPrev = i > 0 ? &m_Phonemes[i - 1] : nullptr;
        }
        std::memset(&m_Sentence, 0, sizeof m_Sentence);
        m_Sentence.dwSize = sizeof(tagTTSSentence);
        m_Sentence.dwPhonemeCount = static_cast<uint32_t>(m_Phonemes.size());
        m_Sentence.lpPhonemes = m_Phonemes.empty() ? nullptr : m_Phonemes.data();
    }
    // Copies would keep lpName, lpNext, lpPrev and lpPhonemes pointing into the source object.
    TestSentence(const TestSentence&) = delete;
    TestSentence& operator=(const TestSentence&) = delete;

    tagTTSSentence* Get() { return &m_Sentence; }
    tagTTSPhoneme& operator[](size_t i) { return m_Phonemes[i]; }
    size_t Size() const { return m_Phonemes.size(); }
    // For durations 50, 120 and 80 this returns 250 ms; the uint32_t sum wraps on overflow.
    uint32_t SumOfDurations() const
    {
        uint32_t total = 0;
        for (const tagTTSPhoneme& p : m_Phonemes)
            total += p.dwDuration;
        return total;
    }

private:
    std::vector<std::string> m_Names;
    std::vector<tagTTSPhoneme> m_Phonemes;
    tagTTSSentence m_Sentence;
};

} // namespace zeltest

#endif
