// Stand-in language module: instances, texts, tokens and sentences, the
// script and the control functions (see zelfake_nlp.h).

#include "fake_nlp_state.h"

#include <cinttypes>
#include <fstream>
#include <iterator>

namespace zelfake {

State& TheState()
{
    static State state;
    return state;
}

std::string Name(char kind, unsigned serial)
{
    return kind + std::to_string(serial);
}

int State::SetScript(const std::string& text)
{
    FailTable newFails;
    std::deque<int> newExtract;
    std::deque<std::string> newPhonetize;
    int bad = ParseScript(text, [&](const std::vector<std::string>& words) {
        if (newFails.Parse(words))
            return true;
        if (words.size() < 2 || (words[0] != "extract" && words[0] != "phonetize"))
            return false;
        for (size_t i = 1; i < words.size(); ++i) {
            long code = 0;
            if (words[0] == "phonetize" && (words[i] == "null" || words[i] == "empty"))
                newPhonetize.push_back(words[i]);
            else if (!ParseInt(words[i], code))
                return false;
            else if (words[0] == "extract")
                newExtract.push_back(static_cast<int>(code));
            else
                newPhonetize.push_back(words[i]);
        }
        return true;
    });
    if (bad)
        return bad;
    fails = newFails;
    extractCodes = newExtract;
    phonetizeCodes = newPhonetize;
    return 0;
}

void State::ClearScript()
{
    fails.clear();
    extractCodes.clear();
    phonetizeCodes.clear();
}

Instance* State::FindInstance(void* h, const char* call)
{
    auto it = instances.find(h);
    if (it != instances.end())
        return it->second.get();
    journal.add("%s bad handle %p", call, h);
    return nullptr;
}

namespace {

// An object of one of the registries, made by owner.
template <class T>
T* FindOwned(State& s, std::map<void*, std::unique_ptr<T>>& registry, Instance* owner, void* key,
             const char* call, const char* kind)
{
    auto it = registry.find(key);
    if (it != registry.end() && it->second->owner == owner)
        return it->second.get();
    s.journal.add("%s bad %s %p", call, kind, key);
    return nullptr;
}

} // namespace

Text* State::FindText(Instance* owner, void* t, const char* call)
{
    return FindOwned(*this, texts, owner, t, call, "text");
}

Token* State::FindToken(Instance* owner, void* k, const char* call)
{
    return FindOwned(*this, tokens, owner, k, call, "token");
}

Dict* State::FindDict(Instance* owner, void* d, const char* call)
{
    for (auto& dict : owner->dicts)
        if (dict.get() == d)
            return dict.get();
    journal.add("%s bad dict %p", call, d);
    return nullptr;
}

namespace {

bool HasMaterial(const std::string& text, bool tagsOn)
{
    size_t start = 0, end = 0;
    return NextSentence(text, 0, tagsOn, start, end);
}

std::string PhonemeList(const tagTTSSentence& record)
{
    std::string list;
    for (uint32_t i = 0; i < record.dwPhonemeCount; ++i)
        list += (i ? " " : "") + std::string(record.lpPhonemes[i].lpName);
    return list;
}

} // namespace
} // namespace zelfake

using namespace zelfake;

FAKE_EXPORT int TTSNLP_open(TTSNLP_HANDLE* handle, const char* keyPath, long reserved1,
                            const char* reserved2)
{
    if (handle)
        *handle = ZELFAKE_NLP_BAD_HANDLE;
    const char* scriptFile = getenv("ZELFAKE_NLP_SCRIPT");
    if (scriptFile && *scriptFile) {
        State& s = TheState();
        std::lock_guard<std::mutex> hold(s.lock);
        std::ifstream in(scriptFile, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int bad = in ? s.SetScript(text) : -1;
        if (bad) {
            s.journal.add("TTSNLP_open script %s unusable (%d) -> %d", scriptFile, bad,
                          ZELFAKE_NLP_E_FILE);
            return ZELFAKE_NLP_E_FILE;
        }
    }
    return Call("TTSNLP_open", [&](State& s, std::string& args) {
        args = std::string("key=") + Show(keyPath) + " reserved=" + std::to_string(reserved1) + "," +
               Show(reserved2);
        if (!handle)
            return ZELFAKE_NLP_E_ARG;
        auto instance = std::make_unique<Instance>();
        instance->serial = s.Serial('h');
        instance->keyPath = keyPath ? keyPath : "";
        instance->options.dwSize = sizeof(structTTSNlpOptionEx);
        instance->options.dwSpeed = 100;
        *handle = instance.get();
        args = Name('h', instance->serial) + " " + args;
        s.instances[instance.get()] = std::move(instance);
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_init(TTSNLP_HANDLE h, const char* languageKey)
{
    return Call("TTSNLP_init", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_init");
        if (!instance)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial) + " " + Show(languageKey);
        return 0;
    });
}

#if !defined(ZELFAKE_NLP_NO_INITEX)
FAKE_EXPORT int TTSNLP_initEx(TTSNLP_HANDLE h, const char* languageKey, const char* voiceKey,
                              struct CLogQVTDyn* log)
{
    return Call("TTSNLP_initEx", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_initEx");
        if (!instance)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial) + " " + Show(languageKey) + " " + Show(voiceKey) +
               (log ? " log" : " nolog");
        return 0;
    });
}
#endif

FAKE_EXPORT int TTSNLP_close(TTSNLP_HANDLE h)
{
    return Call("TTSNLP_close", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_close");
        if (!instance)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial);
        // What the caller never released stays registered (and counted
        // as live) but belongs to no instance any more.
        for (auto& text : s.texts)
            if (text.second->owner == instance) {
                text.second->owner = nullptr;
                args += " left=" + Name('t', text.second->serial);
            }
        for (auto& token : s.tokens)
            if (token.second->owner == instance) {
                token.second->owner = nullptr;
                args += " left=" + Name('k', token.second->serial);
            }
        for (auto& sentence : s.sentences)
            if (sentence.second->owner == instance) {
                sentence.second->owner = nullptr;
                args += " left=" + Name('s', sentence.second->serial);
            }
        s.instances.erase(h);
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_setOptionEx(TTSNLP_HANDLE h, structTTSNlpOptionEx options)
{
    return Call("TTSNLP_setOptionEx", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_setOptionEx");
        if (!instance)
            return ZELFAKE_NLP_E_ARG;
        char text[200];
        snprintf(text, sizeof text,
                 "size=%" PRIu32 " pitch=%" PRIu32 ",%" PRIu32 ",%" PRIu32 " speed=%" PRIu32
                 " pause=%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32
                 " reserved=%" PRIu32 ",%" PRIu32,
                 options.dwSize, options.dwPitch, options.dwPitchMin, options.dwPitchMax,
                 options.dwSpeed, options.dwPausePunct, options.dwPauseSemicolon,
                 options.dwPauseComma, options.dwPauseBracket, options.dwPauseSpell,
                 options.dwReserved[0], options.dwReserved[1]);
        args = Name('h', instance->serial) + " " + text;
        instance->options = options;
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_getOptionEx(TTSNLP_HANDLE h, structTTSNlpOptionEx* options)
{
    return Call("TTSNLP_getOptionEx", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_getOptionEx");
        if (!instance || !options)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial);
        *options = instance->options;
        return 0;
    });
}

#if !defined(ZELFAKE_NLP_NO_VERSION)
FAKE_EXPORT int TTSNLP_getModuleVersion(TTSNLP_HANDLE h, unsigned long* version)
{
    return Call("TTSNLP_getModuleVersion", [&](State& s, std::string&) {
        if (!s.FindInstance(h, "TTSNLP_getModuleVersion") || !version)
            return ZELFAKE_NLP_E_ARG;
        *version = ZELFAKE_NLP_VERSION;
        return 0;
    });
}
#endif

FAKE_EXPORT int TTSNLP_createText(TTSNLP_HANDLE h, TTSNLP_HTEXT* text, const char* data,
                                  unsigned long flags)
{
    if (text)
        *text = ZELFAKE_NLP_BAD_HANDLE;
    return Call("TTSNLP_createText", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_createText");
        if (!instance || !text || !data)
            return ZELFAKE_NLP_E_ARG;
        auto made = std::make_unique<Text>();
        made->serial = s.Serial('t');
        made->owner = instance;
        made->data = data;   // the caller's characters stay the caller's
        made->flags = flags;
        args = Name('h', instance->serial) + " " + Name('t', made->serial) + " \"" + made->data +
               "\" flags=" + std::to_string(flags);
        *text = made.get();
        s.texts[made.get()] = std::move(made);
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_destroyText(TTSNLP_HANDLE h, TTSNLP_HTEXT text)
{
    return Call("TTSNLP_destroyText", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_destroyText");
        Text* found = instance ? s.FindText(instance, text, "TTSNLP_destroyText") : nullptr;
        if (!found)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial) + " " + Name('t', found->serial);
        s.texts.erase(text);
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_createTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN* token)
{
    if (token)
        *token = ZELFAKE_NLP_BAD_HANDLE;
    return Call("TTSNLP_createTextToken", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_createTextToken");
        if (!instance || !token)
            return ZELFAKE_NLP_E_ARG;
        auto made = std::make_unique<Token>();
        made->serial = s.Serial('k');
        made->owner = instance;
        args = Name('h', instance->serial) + " " + Name('k', made->serial);
        *token = made.get();
        s.tokens[made.get()] = std::move(made);
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_destroyTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token)
{
    return Call("TTSNLP_destroyTextToken", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_destroyTextToken");
        Token* found = instance ? s.FindToken(instance, token, "TTSNLP_destroyTextToken") : nullptr;
        if (!found)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial) + " " + Name('k', found->serial);
        s.tokens.erase(token);
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_extractNextSentence(TTSNLP_HANDLE h, TTSNLP_HTEXT text, TTSNLP_HTOKEN token)
{
    return Call("TTSNLP_extractNextSentence", [&](State& s, std::string& args) {
        const char* call = "TTSNLP_extractNextSentence";
        Instance* instance = s.FindInstance(h, call);
        Text* t = instance ? s.FindText(instance, text, call) : nullptr;
        Token* k = t ? s.FindToken(instance, token, call) : nullptr;
        if (!k)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial) + " " + Name('t', t->serial) + " " + Name('k', k->serial);
        bool scripted = !s.extractCodes.empty();
        int code = scripted ? s.extractCodes.front() : 0;
        if (scripted)
            s.extractCodes.pop_front();
        k->filled = false;
        k->part.clear();
        if (scripted && code != TTSNLP_EXTRACT_MORE && code != TTSNLP_EXTRACT_LAST)
            return code;
        bool tagsOn = !(t->flags & TTSNLP_TEXT_TAGSOFF);
        size_t start = 0, end = 0;
        if (!NextSentence(t->data, t->next, tagsOn, start, end))
            return scripted ? code : TTSNLP_EXTRACT_NONE;
        k->filled = true;
        k->part = t->data.substr(start, end - start);
        k->offset = start;
        k->flags = t->flags;
        k->firstOfText = !t->startedText;
        t->startedText = true;
        t->next = end;
        size_t nextStart = 0, nextEnd = 0;
        k->lastOfText = !NextSentence(t->data, end, tagsOn, nextStart, nextEnd);
        args += " \"" + k->part + "\"";
        if (scripted)
            return code;
        return k->lastOfText ? TTSNLP_EXTRACT_LAST : TTSNLP_EXTRACT_MORE;
    });
}

FAKE_EXPORT int TTSNLP_phonetizeTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token,
                                          tagTTSSentence** sentence)
{
    if (sentence)
        *sentence = nullptr;
    return Call("TTSNLP_phonetizeTextToken", [&](State& s, std::string& args) {
        const char* call = "TTSNLP_phonetizeTextToken";
        Instance* instance = s.FindInstance(h, call);
        Token* k = instance ? s.FindToken(instance, token, call) : nullptr;
        if (!k || !sentence)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial) + " " + Name('k', k->serial);
        std::string code = "0";
        if (!s.phonetizeCodes.empty()) {
            code = s.phonetizeCodes.front();
            s.phonetizeCodes.pop_front();
        }
        bool empty = code == "empty";
        int rc = code == "null" || empty ? 0 : static_cast<int>(strtol(code.c_str(), nullptr, 0));
        if (code == "null" || rc < 0) {
            k->filled = false;
            args += " no sentence";
            return rc;
        }
        if (!k->filled) {
            args += " empty token";
            return rc;
        }
        bool tagsOn = !(k->flags & TTSNLP_TEXT_TAGSOFF);
        size_t length = k->part.size();
        if (rc == TTSNLP_PHONETIZE_CONTINUE) {
            length = FirstWordLength(k->part, tagsOn);
            if (!HasMaterial(k->part.substr(length), tagsOn))
                length = k->part.size();
        }
        std::string piece = k->part.substr(0, length);
        while (!piece.empty() && isspace(static_cast<unsigned char>(piece.back())))
            piece.pop_back();
        bool last = k->lastOfText && length == k->part.size();
        std::unique_ptr<SentenceBlock> block =
            Phonetize(*instance, *k, piece, k->offset, k->firstOfText, last);
        block->serial = s.Serial('s');
        block->owner = instance;
        if (empty)
            block->record.dwPhonemeCount = 0;   // the array stays, uncounted
        // The rest of the sentence, without its leading blanks.
        size_t rest = length;
        while (rest < k->part.size() && isspace(static_cast<unsigned char>(k->part[rest])))
            ++rest;
        k->offset += rest;
        k->part.erase(0, rest);
        k->firstOfText = false;
        k->filled = !k->part.empty();
        args += " " + Name('s', block->serial) + " \"" + PhonemeList(block->record) + "\"";
        *sentence = &block->record;
        s.sentences[&block->record] = std::move(block);
        return rc;
    });
}

FAKE_EXPORT int TTSNLP_destroyLPSentence(TTSNLP_HANDLE h, tagTTSSentence* sentence)
{
    return Call("TTSNLP_destroyLPSentence", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_destroyLPSentence");
        if (!instance)
            return ZELFAKE_NLP_E_ARG;
        auto it = s.sentences.find(sentence);
        if (it == s.sentences.end() || it->second->owner != instance) {
            s.journal.add("TTSNLP_destroyLPSentence bad sentence %p", static_cast<void*>(sentence));
            return ZELFAKE_NLP_E_ARG;
        }
        args = Name('h', instance->serial) + " " + Name('s', it->second->serial);
        s.sentences.erase(it);
        return 0;
    });
}

// --- Control functions ---------------------------------------------------

FAKE_EXPORT int zelfake_nlp_script(const char* text)
{
    return ScriptUnderLock(TheState(), text);
}

FAKE_EXPORT size_t zelfake_nlp_journal(char* buffer, size_t size)
{
    return JournalUnderLock(TheState(), buffer, size);
}

FAKE_EXPORT void zelfake_nlp_reset(void)
{
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.ClearScript();
    s.journal.clear();
    s.serials.clear();
    // What closed instances left behind was reported at their close.
    for (auto it = s.texts.begin(); it != s.texts.end();)
        it = it->second->owner ? std::next(it) : s.texts.erase(it);
    for (auto it = s.tokens.begin(); it != s.tokens.end();)
        it = it->second->owner ? std::next(it) : s.tokens.erase(it);
    for (auto it = s.sentences.begin(); it != s.sentences.end();)
        it = it->second->owner ? std::next(it) : s.sentences.erase(it);
}

FAKE_EXPORT int zelfake_nlp_live(const char* kind)
{
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    std::string k = kind ? kind : "";
    if (k == "handle")
        return static_cast<int>(s.instances.size());
    if (k == "text")
        return static_cast<int>(s.texts.size());
    if (k == "token")
        return static_cast<int>(s.tokens.size());
    if (k == "sentence")
        return static_cast<int>(s.sentences.size());
    if (k == "dict") {
        size_t n = 0;
        for (auto& instance : s.instances)
            n += instance.second->dicts.size();
        return static_cast<int>(n);
    }
    return -1;
}
