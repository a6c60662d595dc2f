#ifndef ZEL_TEST_CONFIG_FIXTURE_H
#define ZEL_TEST_CONFIG_FIXTURE_H

// ConfigFixture: writes a configuration document, and the scrambled ini
// files its keys point to, into a test's temporary directory, and can make
// that document the configuration root of the test process.
//
//   zeltest::TempDir dir;
//   zeltest::ConfigFixture config(dir);
//   config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252));
//   config.AddSynthesizer("Unit", "/path/unitsynth.so");
//   config.AddVoice("Anna", {"English", "Unit", {{"Speaker", "Anna"}}, ConfigFixture::VoiceIni({{"AGE", "30"}})});
//   config.AddAlias("Annie", "[Anna]");
//   config.Write();
//   config.UseAsRoot();
//
// Keys are elements below the document element, named by paths whose parts
// are separated by backslashes ("SpeechFonts\\Anna"); they keep the order in
// which they were first named. A value named "" is the key's default value.
// Ini files are written scrambled, the way language and voice ini files
// are installed.

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace zeltest {

class ConfigFixture {
public:
    // Values of a key or an ini section, in order: name, text.
    using Values = std::vector<std::pair<std::string, std::string>>;

    struct Voice {
        std::string nlp;    // "NlpEngine" in the key; empty: not written
        std::string synth;  // "SynthEngine" in the key; empty: not written
        Values values;      // further values of the key
        std::string ini;    // plain text of the voice ini file; empty: no file and no "Info"
    };

    explicit ConfigFixture(const TempDir& dir, const std::string& document = "ZelTts.conf");

    // Creates the key (and its parents) when it is new.
    void AddKey(const std::string& path);
    // Sets a value of the key, creating the key; a second value of the
    // same name replaces the first.
    void SetValue(const std::string& path, const std::string& name, const std::string& text);

    // "Languages\<name>": module path as default value (when not empty) and
    // "Info" naming the scrambled ini file "lang_<name>.ini" (when iniText is
    // not empty).
    void AddLanguage(const std::string& name, const std::string& iniText, const std::string& module = "");
    // "Synthesizers\<name>" with the plug-in path as default value.
    void AddSynthesizer(const std::string& name, const std::string& plugin = "unitsynth.so");
    // "SpeechFonts\<name>"; the voice ini file is "voice_<name>.ini".
    void AddVoice(const std::string& name, const Voice& voice);
    // "SpeechFonts\<name>" whose default value is target, written as given
    // (with or without brackets), and further values of the alias's own.
    void AddAlias(const std::string& name, const std::string& target, const Values& values = {});

    // Writes plainText scrambled into the directory; returns the path.
    std::string WriteIni(const std::string& file, const std::string& plainText) const;
    // Writes the document; returns its path.
    std::string Write() const;
    std::string Text() const;
    const std::string& Path() const { return m_path; }
    // The configuration root naming the document: "[<path>]".
    std::string RootKey() const { return "[" + m_path + "]"; }
    // Makes the document the process's configuration root, through the
    // root-override ini file beside a library path in the directory. The
    // document need not exist yet.
    void UseAsRoot() const;

    // Text of a language ini file: the [Info] section, then tables (text
    // of [PHONEME], [MOUTH] and [VISEME] sections, as the test needs).
    static std::string LanguageIni(const std::string& language, unsigned langId, unsigned subLangId,
                                   unsigned codePage, const std::string& tables = "");
    // Text of a voice ini file: an [Info] section with the values.
    static std::string VoiceIni(const Values& values);

private:
    struct Node {
        std::string name;
        Values values;
        std::vector<Node> children;
    };
    Node& Find(const std::string& path);
    static void WriteNode(std::string& out, const Node& node, int depth);

    const TempDir& m_dir;
    std::string m_path;
    Node m_root;
};

} // namespace zeltest

#endif
