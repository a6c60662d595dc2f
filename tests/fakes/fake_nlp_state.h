// State of the stand-in language module: its instances, texts, tokens,
// sentences and dictionaries, the script and the journal. One lock guards
// all of it; every entry point holds it for its whole call.
#ifndef ZELFAKE_NLP_STATE_H
#define ZELFAKE_NLP_STATE_H

#include "fake_control.h"
#include "letters_text.h"
#include "zelfake_nlp.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace zelfake {

struct DictEntry {
    std::string word;
    std::string transcription;
    ZelTtsWordType type = 0;
};

struct Dict {
    unsigned serial = 0;
    std::string file;
    std::string name;
    std::vector<DictEntry> entries;
    bool enabled = true;
    bool modified = false;
    std::string password;

    const DictEntry* Find(const std::string& word) const;
};

struct Instance {
    unsigned serial = 0;
    std::string keyPath;
    structTTSNlpOptionEx options{};
    unsigned sentences = 0;                 // sentences made, for dwReserved
    std::vector<std::unique_ptr<Dict>> dicts;
};

// Texts, tokens and sentences are the letters module's (letters_text.h),
// registered with their serial number and owner.
struct Text : zelletters::TextCursor {
    unsigned serial = 0;
    Instance* owner = nullptr;
};

struct Token : zelletters::SentencePart {
    unsigned serial = 0;
    Instance* owner = nullptr;
};

struct SentenceBlock {
    std::unique_ptr<zelletters::Sentence> sentence;
    unsigned serial = 0;
    Instance* owner = nullptr;
};

class State : public ControlState {
public:
    std::deque<int> extractCodes;
    std::deque<std::string> phonetizeCodes;   // numbers, "null" or "empty"

    std::map<void*, std::unique_ptr<Instance>> instances;
    std::map<void*, std::unique_ptr<Text>> texts;
    std::map<void*, std::unique_ptr<Token>> tokens;
    std::map<void*, std::unique_ptr<SentenceBlock>> sentences;
    std::map<char, unsigned> serials;   // per kind of object

    unsigned Serial(char kind) { return ++serials[kind]; }

    // Replaces the script; 0, or the number of the first bad line (then
    // nothing changed).
    int SetScript(const std::string& text);
    void ClearScript();

    Instance* FindInstance(void* h, const char* call);
    Text* FindText(Instance* owner, void* t, const char* call);
    Token* FindToken(Instance* owner, void* k, const char* call);
    Dict* FindDict(Instance* owner, void* d, const char* call);
};

// The process-wide state (the module's, like any module's globals).
State& TheState();

// Builds the record of one text part; the block is registered by the caller.
std::unique_ptr<SentenceBlock> Phonetize(Instance& instance, const Token& token, const std::string& part,
                                         bool last);

// Length of the token's next word with what precedes it (tags, blanks).
size_t FirstWordLength(const std::string& part, bool tagsOn);

// The phoneme names of one word: its dictionary transcription, else its
// letters in lower case.
std::vector<std::string> WordPhonemes(const Instance& instance, const std::string& word);

// Copies text into a caller's buffer with the module's length convention.
int CopyOut(const std::string& text, char* buffer, unsigned long* len);

std::string Name(char kind, unsigned serial);

// Runs one entry point under the lock (see Guarded).
template <class Body> int Call(const char* name, Body body)
{
    State& s = TheState();
    return Guarded(s, name, -7, [&](std::string& args) { return body(s, args); });
}

} // namespace zelfake

#endif
