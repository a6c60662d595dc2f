// Voices on the stand-in language module and the stand-in synthesizer
// plug-ins, for the tests of CSpeechFont and CEngine: a configuration
// document made the process's root, the catalogue over it, a log whose
// records land in the stand-in logging library's journal, and helpers to
// build sentences and read them back from a voice.
#ifndef ZEL_TEST_SPEECH_FONT_FIXTURE_H
#define ZEL_TEST_SPEECH_FONT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/support/config_fixture.h"
#include "catalogue/enumerator.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "text/sentence.h"
#include "voice/speech_font.h"
#include "support/qlog_journal.h"
#include "support/temp_dir.h"
#include "logging/zellog.h"

namespace zeltest {

// One phoneme of a test sentence.
struct TestPho {
    const char* name;
    uint32_t duration;  // ms
    std::vector<const char*> tags;
};

// A deep copy of the phonemes in a sentence of the engine's own kind.
inline std::unique_ptr<CSentence> MakeSentence(const std::vector<TestPho>& phonemes)
{
    std::vector<tagTTSPhoneme> records(phonemes.size());
    std::vector<std::vector<char*>> tags(phonemes.size());
    for (size_t i = 0; i < phonemes.size(); ++i) {
        tagTTSPhoneme& p = records[i];
        p.dwSize = sizeof p;
        p.lpName = const_cast<char*>(phonemes[i].name);
        p.dwDuration = phonemes[i].duration;
        if (p.lpName[0] == '_')
            p.dwFlags |= TTSNLP_PHO_EVENT_PAUSE;
        for (const char* tag : phonemes[i].tags)
            tags[i].push_back(const_cast<char*>(tag));
        p.dwTagCount = static_cast<uint32_t>(tags[i].size());
        p.lpTags = tags[i].empty() ? nullptr : tags[i].data();
        p.lpPrev = i ? &records[i - 1] : nullptr;
        p.lpNext = i + 1 < records.size() ? &records[i + 1] : nullptr;
    }
    tagTTSSentence record{};
    record.dwSize = sizeof record;
    record.dwPhonemeCount = static_cast<uint32_t>(records.size());
    record.lpPhonemes = records.data();
    return std::unique_ptr<CSentence>(new CSentence(&record, SENTENCE_KEEP_SILENCE, SENTENCE_KEEP_SILENCE));
}

// What the Read calls of one sentence gave.
struct VoiceReading {
    std::vector<short> samples;
    std::vector<std::string> events;  // phoneme names, in order
    std::vector<size_t> eventAt;      // samples delivered up to the call that brought it
    std::vector<unsigned long> gots;  // per call
    int last = 0;                     // result of the last call
};

// Reads until Read returns something else than 0, capacity samples at a
// time, checking that no call writes beyond capacity.
inline VoiceReading ReadSentence(CSpeechFont& voice, unsigned long capacity, int maxCalls = 100000)
{
    const short guard = 0x5A5A;
    VoiceReading r;
    for (int call = 0; call < maxCalls; ++call) {
        std::vector<short> buffer(capacity + 16, guard);
        unsigned long got = 0xDEAD;
        tagTTSPhoneme* event = reinterpret_cast<tagTTSPhoneme*>(1);
        r.last = voice.Read(buffer.data(), capacity, got, &event);
        for (size_t i = capacity; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], guard) << "write beyond the capacity at call " << call;
        if (r.last != 0 && r.last != 3)
            return r;
        EXPECT_LE(got, capacity);
        r.gots.push_back(got);
        r.samples.insert(r.samples.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        if (event) {
            r.events.push_back(event->lpName);
            r.eventAt.push_back(r.samples.size());
        }
        if (r.last == 3)
            return r;
    }
    ADD_FAILURE() << "no end of sentence after " << maxCalls << " reads";
    return r;
}

class SpeechFontFixture : public ::testing::Test {
protected:
    using Values = ConfigFixture::Values;

    // Values of the voice ini file unless a test gives others.
    static Values DefaultIni() { return {{"SYNTH", "1"}, {"SAMPLING_RATE", "16"}}; }

    SpeechFontFixture()
    {
        m_config.AddLanguage("Fake", ConfigFixture::LanguageIni("Fake", 9, 1, 1252), ZELFAKE_NLP);
        m_config.AddLanguage("NoSetPassword", ConfigFixture::LanguageIni("Fake", 9, 1, 1252),
                             ZELFAKE_NLP_NOSETPASSWORD);
        m_config.AddLanguage("NlpMissing", ConfigFixture::LanguageIni("Fake", 9, 1, 1252), "/nonexistent/nlp.so");
        m_config.AddSynthesizer("Fake", ZELFAKE_SYNTH);
        m_config.AddSynthesizer("NoCreateEx", ZELFAKE_SYNTH_NOCREATEEX);
        m_config.AddSynthesizer("NoSpeed", ZELFAKE_SYNTH_NOSPEED);
        m_config.AddSynthesizer("NoLastError", ZELFAKE_SYNTH_NOLASTERROR);
        m_config.AddSynthesizer("Missing", "/nonexistent/synth.so");
        m_config.AddSynthesizer("NotPlugin", ZELFAKE_LIBDYN);
        m_config.AddKey("Synthesizers\\NoPath");
    }

    void SetUp() override
    {
        m_journal.reset(new QlogJournal(m_dir, ZELFAKE_QLOG));
        m_log.reset(new CLogQVTDyn("Test"));
        m_synth.reset();
        m_nlp.reset();
    }

    void TearDown() override
    {
        m_catalogue.reset();
        m_log.reset();
        m_journal.reset();
    }

    // "SpeechFonts\<name>" with the language and synthesizer named, the
    // key's values and the values of its ini file.
    void AddVoice(const std::string& name, const std::string& synth = "Fake", const Values& keyValues = {},
                  const Values& ini = DefaultIni(), const std::string& nlp = "Fake")
    {
        m_config.AddVoice(name, {nlp, synth, keyValues, ConfigFixture::VoiceIni(ini)});
    }

    // The catalogue, over the document written at the first call.
    CEnumerator& Catalogue()
    {
        if (!m_catalogue) {
            m_config.Write();
            m_config.UseAsRoot();
            m_catalogue.reset(new CEnumerator());
        }
        return *m_catalogue;
    }

    CSpeechFontInfo* Info(const std::string& name)
    {
        CSpeechFontInfo* info = Catalogue().GetFontInfo(name.c_str());
        EXPECT_NE(info, nullptr) << name << " is not in the catalogue";
        return info;
    }

    std::unique_ptr<CSpeechFont> NewVoice()
    {
        std::unique_ptr<CSpeechFont> voice(new CSpeechFont());
        voice->SetLog(*m_log);
        return voice;
    }

    // A voice that loads (asserted by the caller through the result).
    std::unique_ptr<CSpeechFont> LoadVoice(const std::string& name, unsigned long flags = 0)
    {
        std::unique_ptr<CSpeechFont> voice = NewVoice();
        CSpeechFontInfo* info = Info(name);
        if (!info || !voice->Load(info, flags)) {
            ADD_FAILURE() << name << " does not load: " << voice->GetLastError();
            return nullptr;
        }
        return voice;
    }

    std::string Journal() const { return m_journal->Read(); }

    // Whether the log has a record of the kind ("Error", "Info", "Print",
    // "Exception") whose text is exactly text.
    bool Logged(const std::string& kind, const std::string& text) const
    {
        std::istringstream in(Journal());
        const std::string head = "Log" + kind + "Arg|";
        const std::string tail = "|" + text;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(head, 0) == 0 && line.size() >= tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }

    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // The full name of a voice's configuration key.
    std::string VoiceKey(const std::string& name)
    {
        CSpeechFontInfo* info = Info(name);
        return info ? info->m_keyGlobal.GetName().c_str() : "";
    }

    TempDir m_dir;
    ConfigFixture m_config{m_dir};
    std::unique_ptr<QlogJournal> m_journal;
    std::unique_ptr<CLogQVTDyn> m_log;
    std::unique_ptr<CEnumerator> m_catalogue;
    zelfake::SynthControl m_synth{ZELFAKE_SYNTH};
    zelfake::NlpControl m_nlp{ZELFAKE_NLP};
};

} // namespace zeltest

#endif
