// Engine instances on the stand-in language module and synthesizer, with
// what the stand-ins make of a text worked out independently: the
// phonemes of each sentence (a leading silence of the voice's 50 ms, 80 ms
// per letter or digit, the module's closing silence of 40 ms) and the
// plug-in's sample pattern at 16000 Hz.
#ifndef ZEL_TEST_ENGINE_FIXTURE_H
#define ZEL_TEST_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "instance/engine.h"
#include "engine/support/speech_font_fixture.h"

namespace zeltest {

struct ExpectedPho {
    std::string name;
    uint32_t ms;
};

// The phonemes of one sentence of the stand-in module.
inline std::vector<ExpectedPho> SentencePhonemes(const std::string& letters)
{
    std::vector<ExpectedPho> phonemes{{"_", 50}};
    for (char c : letters)
        if (std::isalnum(static_cast<unsigned char>(c)))
            phonemes.push_back({std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))),
                                ZELFAKE_NLP_LETTER_MS});
    phonemes.push_back({"_", ZELFAKE_NLP_SILENCE_MS});
    return phonemes;
}

// The stand-in plug-in's samples for a sentence.
inline std::vector<short> SentenceSamples(const std::vector<ExpectedPho>& phonemes)
{
    std::vector<short> samples;
    for (size_t i = 0; i < phonemes.size(); ++i)
        samples.insert(samples.end(), phonemes[i].ms * 16, zelfake_synth_sample(i, phonemes[i].name.c_str()));
    return samples;
}

// The sentences' phoneme names, "_ab_" style, and all their samples.
struct ExpectedText {
    std::vector<std::string> sentences;
    std::vector<short> samples;
};

inline ExpectedText Expect(const std::vector<std::string>& sentences)
{
    ExpectedText e;
    for (const std::string& letters : sentences) {
        std::vector<ExpectedPho> phonemes = SentencePhonemes(letters);
        std::string names;
        for (const ExpectedPho& p : phonemes)
            names += p.name;
        e.sentences.push_back(names);
        std::vector<short> s = SentenceSamples(phonemes);
        e.samples.insert(e.samples.end(), s.begin(), s.end());
    }
    return e;
}

inline std::string PhonemeNames(const tagTTSSentence* s)
{
    std::string names;
    for (uint32_t i = 0; s && i < s->dwPhonemeCount; ++i)
        names += s->lpPhonemes[i].lpName;
    return names;
}

class EngineFixture : public SpeechFontFixture {
protected:
    // An initialised instance of a voice on the stand-ins (added unless
    // the test added it).
    std::unique_ptr<CEngine> Open(const std::string& name = "Anna")
    {
        if (!m_bVoiceAdded)
            AddVoice(name);
        std::unique_ptr<CEngine> engine(new CEngine(nullptr, &Catalogue()));
        engine->SetLog(m_log.get());
        EXPECT_EQ(engine->Init(name.c_str(), 0), 0);
        return engine;
    }
    void AddVoice(const std::string& name, const std::string& synth = "Fake", const Values& keyValues = {},
                  const Values& ini = DefaultIni(), const std::string& nlp = "Fake")
    {
        m_bVoiceAdded = true;
        SpeechFontFixture::AddVoice(name, synth, keyValues, ini, nlp);
    }

    bool m_bVoiceAdded = false;
};

} // namespace zeltest

#endif
