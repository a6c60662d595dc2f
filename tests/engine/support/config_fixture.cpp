/*
 * Builds the configuration document as a tree of nodes in memory and turns it into XML text only
 * when asked. Every key path goes through Find, which walks the tree part by part and creates the
 * nodes it lacks, so AddKey, SetValue and the Add helpers all share one tree under the "ZelTTS"
 * element. Ini text is scrambled in place and written to the directory, and its path is stored as
 * the key's "Info" value. Write saves Text() at the document path, and UseAsRoot points the
 * process's configuration at it.
 */
#include "engine/support/config_fixture.h"

#include <cstdio>

#include "engine/support/library_fixture.h"
#include "config/zeliniscramble.h"
#include "config/zelregistry.h"

namespace zeltest {

namespace {

// Replaces the characters that would end or break a double-quoted XML attribute; tab, newline and
// carriage return become character references so that an XML parser keeps them instead of turning
// them into spaces.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

ConfigFixture::ConfigFixture(const TempDir& dir, const std::string& document)
    : m_dir(dir), m_path(dir.File(document))
{
    // The document element, which Find treats as the parent of every top-level key.
    m_root.name = "ZelTTS";
}

ConfigFixture::Node& ConfigFixture::Find(const std::string& path)
{
    Node* node = &m_root;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('\\', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() : slash + 1;
        // Empty parts are skipped, so "\\A\\\\B\\" names the same node as "A\\B";
        // "SpeechFonts\\Anna" gives "SpeechFonts" (start moves to 12), then "Anna".
        if (part.empty())
            continue;
        Node* child = nullptr;
        for (Node& existing : node->children)
            if (existing.name == part)
                child = &existing;
        if (!child) {
            // A returned reference stays valid only until another child is added to the same
            // parent, because push_back may move that vector's elements.
            node->children.push_back(Node{part, {}, {}});
            child = &node->children.back();
        }
        node = child;
    }
    return *node;
}

void ConfigFixture::AddKey(const std::string& path)
{
    Find(path);
}

void ConfigFixture::SetValue(const std::string& path, const std::string& name, const std::string& text)
{
    // A new name is appended, so values keep the order in which they were first set.
    Values& values = Find(path).values;
    for (auto& value : values) {
        if (value.first == name) {
            value.second = text;
            return;
        }
    }
    values.emplace_back(name, text);
}

void ConfigFixture::AddLanguage(const std::string& name, const std::string& iniText, const std::string& module)
{
    std::string key = "Languages\\" + name;
    AddKey(key);
    if (!module.empty())
        SetValue(key, "", module);
    if (!iniText.empty())
        SetValue(key, "Info", WriteIni("lang_" + name + ".ini", iniText));
}

void ConfigFixture::AddSynthesizer(const std::string& name, const std::string& plugin)
{
    std::string key = "Synthesizers\\" + name;
    AddKey(key);
    if (!plugin.empty())
        SetValue(key, "", plugin);
}

void ConfigFixture::AddVoice(const std::string& name, const Voice& voice)
{
    std::string key = "SpeechFonts\\" + name;
    AddKey(key);
    if (!voice.ini.empty())
        SetValue(key, "Info", WriteIni("voice_" + name + ".ini", voice.ini));
    if (!voice.nlp.empty())
        SetValue(key, "NlpEngine", voice.nlp);
    if (!voice.synth.empty())
        SetValue(key, "SynthEngine", voice.synth);
    for (const auto& value : voice.values)
        SetValue(key, value.first, value.second);
}

void ConfigFixture::AddAlias(const std::string& name, const std::string& target, const Values& values)
{
    std::string key = "SpeechFonts\\" + name;
    // No AddKey call is needed: SetValue creates the key through Find.
    SetValue(key, "", target);
    for (const auto& value : values)
        SetValue(key, value.first, value.second);
}

std::string ConfigFixture::WriteIni(const std::string& file, const std::string& plainText) const
{
    std::string coded = plainText;
    // The scrambled text has the same length as the plain text, since the encoding works on the
    // buffer in place.
    zelIniEncode(&coded[0], coded.size());
    return m_dir.Write(file, coded);
}

void ConfigFixture::WriteNode(std::string& out, const Node& node, int depth)
{
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "<" + node.name;
    for (const auto& value : node.values)
        out += " " + (value.first.empty() ? std::string("XMLDefault") : value.first) + "=\"" +
               Escape(value.second) + "\"";
    if (node.children.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    for (const Node& child : node.children)
        WriteNode(out, child, depth + 1);
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "</" + node.name + ">\n";
}

std::string ConfigFixture::Text() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    WriteNode(out, m_root, 0);
    return out;
}

std::string ConfigFixture::Write() const
{
    // Strips the directory path and one separator from m_path to get the name relative to the
    // directory, e.g. "/tmp/x/ZelTts.conf" gives "ZelTts.conf".
    return m_dir.Write(m_path.substr(m_dir.Path().size() + 1), Text());
}

void ConfigFixture::UseAsRoot() const
{
    m_dir.Write(LibraryFixture::kRootIniName, LibraryFixture::RootIni(RootKey()));
    REGISTRY_Init(m_dir.File(LibraryFixture::kLibraryName).c_str());
}

std::string ConfigFixture::LanguageIni(const std::string& language, unsigned langId, unsigned subLangId,
                                       unsigned codePage, const std::string& tables)
{
    char ids[96];
    // The ids are written in hex and the code page in decimal: (9, 1, 1252) gives "LangID=9",
    // "SubLangID=1", "CODEPAGE=1252", at most 55 characters, well within the buffer.
    snprintf(ids, sizeof ids, "LangID=%x\nSubLangID=%x\nCODEPAGE=%u\n", langId, subLangId, codePage);
    return "[Info]\nLanguage=" + language + "\n" + ids + tables;
}

std::string ConfigFixture::VoiceIni(const Values& values)
{
    std::string text = "[Info]\n";
    for (const auto& value : values)
        text += value.first + "=" + value.second + "\n";
    return text;
}

} // namespace zeltest
