#ifndef UNITSYNTH_TEST_VOICE_FIXTURE_H
#define UNITSYNTH_TEST_VOICE_FIXTURE_H

// A generated test voice in a test's own directory, with a configuration
// document whose keys name its files the way an installed voice's key does.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/selector_database.h"
#include "support/temp_dir.h"
#include "test_voice.h"

namespace zeltest {

typedef std::map<std::string, std::string> KeyValues;

class VoiceFiles {
public:
    // Writes the voice (its files named after options.name) into dir.
    VoiceFiles(const TempDir& dir, const TestVoiceOptions& options) : m_Dir(dir), m_Options(options)
    {
        std::string error;
        // The compiler takes the unit array once per process; tests that
        // share a process compile one voice each.
        SelectorDatabase::their_units = nullptr;
        m_bWritten = write_test_voice(options, dir.Path(), error);
        EXPECT_TRUE(m_bWritten) << error;
    }

    bool Written() const { return m_bWritten; }
    const TestVoiceOptions& Options() const { return m_Options; }
    // A file of the voice: suffix ".wav", "-alaw.wav", ".nuul", ...
    std::string File(const std::string& suffix) const { return m_Dir.File(m_Options.name + suffix); }

    // The values of a usable key for the voice with its audio in the given form.
    KeyValues Values(const std::string& audioSuffix = ".wav") const
    {
        return {{"Base", File(".nuul")},
                {"Coeff", File(".coef")},
                {"Database", File(audioSuffix)},
                {"Freq", std::to_string(m_Options.rate)}};
    }

private:
    const TempDir& m_Dir;
    TestVoiceOptions m_Options;
    bool m_bWritten;
};

inline std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Writes a configuration document holding one key per voice under
// "SpeechFonts" and returns its path.
inline std::string WriteConfiguration(const TempDir& dir, const std::string& fileName,
                                       const std::vector<std::pair<std::string, KeyValues>>& voices)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZelTts>\n  <SpeechFonts>\n";
    for (const auto& voice : voices) {
        text += "    <" + voice.first;
        for (const auto& value : voice.second)
            text += " " + value.first + "=\"" + XmlEscaped(value.second) + "\"";
        text += "/>\n";
    }
    text += "  </SpeechFonts>\n</ZelTts>\n";
    return dir.Write(fileName, text);
}

// The full key name of a voice in a configuration document.
inline std::string VoiceKey(const std::string& configuration, const std::string& voice)
{
    return "[" + configuration + "]SpeechFonts\\" + voice;
}

// A small voice: four phonemes, one recording of every pair.
inline TestVoiceOptions SmallVoice(int rate = 16000)
{
    TestVoiceOptions options;
    options.phonemes = {"_", "a", "m", "s"};
    options.rate = rate;
    return options;
}

} // namespace zeltest

#endif
