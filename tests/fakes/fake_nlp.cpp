// Stand-in language module: instances, texts, tokens and sentences, the
// script and the control functions (see zelfake_nlp.h).

#include "fake_nlp_state.h"

#include <cinttypes>
#include <fstream>
#include <iterator>

namespace zelfake {

// A function-local static, so every entry point and control function shares one State, built on
// first use and kept for the life of the process.
State& TheState()
{
    static State state;
    return state;
}

// Gives the kind letter followed by the decimal serial, e.g. Name('h', 3) is "h3". Every journal
// line names objects this way rather than by address.
std::string Name(char kind, unsigned serial)
{
    return kind + std::to_string(serial);
}

// Parses into fresh tables and commits them only when the whole script is accepted. A refused line
// leaves the previous fail table and queues untouched, and ParseScript's nonzero code is returned.
int State::SetScript(const std::string& text)
{
    FailTable newFails;
    std::deque<int> newExtract;
    std::deque<std::string> newPhonetize;
    // Each script line goes to the fail table first. Otherwise it must be "extract" or "phonetize"
    // followed by at least one value, and a false return refuses the line.
    int bad = ParseScript(text, [&](const std::vector<std::string>& words) {
        if (newFails.Parse(words))
            return true;
        if (words.size() < 2 || (words[0] != "extract" && words[0] != "phonetize"))
            return false;
        // "extract 1 2" queues the codes 1 and 2. "phonetize null 5" queues "null" and "5" as
        // text, because phonetize values stay strings so the words null and empty can sit among
        // numbers.
        for (size_t i = 1; i < words.size(); ++i) {
            long code = 0;
            // null and empty are checked before ParseInt, so they are only accepted after
            // "phonetize". Under "extract" they fail as numbers.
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

// Empties only the script; the journal and all objects are left as they are.
void State::ClearScript()
{
    fails.clear();
    extractCodes.clear();
    phonetizeCodes.clear();
}

// Handles are the instances' own addresses, looked up among open instances. An unknown or closed
// handle is journaled as "<call> bad handle <ptr>" and gives null, which every caller turns into
// ZELFAKE_NLP_E_ARG.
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
    // The key must be registered and owned by this same instance. Objects of another instance, and
    // objects disowned at a close (owner null), are refused and journaled.
    auto it = registry.find(key);
    if (it != registry.end() && it->second->owner == owner)
        return it->second.get();
    s.journal.add("%s bad %s %p", call, kind, key);
    return nullptr;
}

// Registers an object made for owner under the next serial number of its
// kind; key is its handle, the object's address unless given.
template <class T>
T* Register(State& s, std::map<void*, std::unique_ptr<T>>& registry, std::unique_ptr<T> made, Instance* owner,
            char kind, void* key = nullptr)
{
    // The registry owns the object from here on. Sentences pass their record's address as key, so
    // the handle a caller holds need not be the object's own address.
    made->serial = s.Serial(kind);
    made->owner = owner;
    T* object = made.get();
    registry[key ? key : object] = std::move(made);
    return object;
}

// The work of a destroy call: an object of h's, released. letter names
// its kind in the journal.
template <class T>
int ReleaseOwned(State& s, std::map<void*, std::unique_ptr<T>>& registry, TTSNLP_HANDLE h, void* key,
                 const char* call, const char* kind, char letter, std::string& args)
{
    // Checks the instance first, then ownership. On failure the Find functions have already
    // journaled, and args stays empty. Erasing the entry destroys the object, so its handle is
    // dead afterwards.
    Instance* instance = s.FindInstance(h, call);
    T* found = instance ? FindOwned(s, registry, instance, key, call, kind) : nullptr;
    if (!found)
        return ZELFAKE_NLP_E_ARG;
    args = Name('h', instance->serial) + " " + Name(letter, found->serial);
    registry.erase(key);
    return 0;
}

// At close: what the caller never released stays registered (and counted
// as live) but belongs to no instance any more; each is journaled.
template <class T>
void Disown(std::map<void*, std::unique_ptr<T>>& registry, Instance* owner, char kind, std::string& args)
{
    // Clearing the owner keeps a later instance from claiming these objects, even if it is
    // allocated at the freed address. They still count in zelfake_nlp_live until a reset. E.g.
    // args becomes "h1 left=t2 left=k1".
    for (auto& entry : registry)
        if (entry.second->owner == owner) {
            entry.second->owner = nullptr;
            args += " left=" + Name(kind, entry.second->serial);
        }
}

// At reset: what closed instances left behind (reported at their close).
template <class T> void ForgetDisowned(std::map<void*, std::unique_ptr<T>>& registry)
{
    // Objects of still-open instances survive; only ownerless entries are erased, erase giving the
    // next iterator.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second->owner ? std::next(it) : registry.erase(it);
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

// Dictionaries live in their instance's own list, so membership is the ownership check. A
// dictionary of another instance is journaled as bad.
Dict* State::FindDict(Instance* owner, void* d, const char* call)
{
    for (auto& dict : owner->dicts)
        if (dict.get() == d)
            return dict.get();
    journal.add("%s bad dict %p", call, d);
    return nullptr;
}

namespace {

// True when zelletters::NextSentence finds a sentence anywhere in text. Only that answer matters;
// the bounds are thrown away.
bool HasMaterial(const std::string& text, bool tagsOn)
{
    size_t start = 0, end = 0;
    return zelletters::NextSentence(text, 0, tagsOn, start, end);
}

// Joins the first dwPhonemeCount names with blanks. A record forced to count 0 by the "empty"
// script gives "".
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
    // The out value is set before anything can fail, so every failing open leaves
    // ZELFAKE_NLP_BAD_HANDLE behind.
    if (handle)
        *handle = ZELFAKE_NLP_BAD_HANDLE;
    const char* scriptFile = getenv("ZELFAKE_NLP_SCRIPT");
    // The script file named by ZELFAKE_NLP_SCRIPT is loaded under the lock before any instance
    // exists. The lock is held only within this block.
    if (scriptFile && *scriptFile) {
        State& s = TheState();
        std::lock_guard<std::mutex> hold(s.lock);
        std::ifstream in(scriptFile, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened leaves the stream failed and counts as -1. Either way the
        // open journals the cause and fails with ZELFAKE_NLP_E_FILE without making an instance.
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
        // A new instance starts with dwSize filled in and speed 100. TTSNLP_getOptionEx reports
        // these until TTSNLP_setOptionEx replaces them.
        auto instance = std::make_unique<Instance>();
        instance->serial = s.Serial('h');
        instance->keyPath = keyPath ? keyPath : "";
        instance->options.dwSize = sizeof(structTTSNlpOptionEx);
        instance->options.dwSpeed = 100;
        *handle = instance.get();
        // The name is only known once the serial is taken, so it is put in front afterwards,
        // giving e.g. "h1 key=...".
        args = Name('h', instance->serial) + " " + args;
        // The instance's address is both the caller's handle and its key here.
        s.instances[instance.get()] = std::move(instance);
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_init(TTSNLP_HANDLE h, const char* languageKey)
{
    // Only checks the handle and journals the language key; no state changes.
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
    // Like TTSNLP_init, plus whether a log was passed ("log" or "nolog"). ZELFAKE_NLP_NO_INITEX
    // builds a module without this export.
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
        // Disowning must come before the erase, which destroys the Instance and with it its
        // dictionaries. Texts, tokens and sentences outlive it, ownerless.
        Disown(s.texts, instance, 't', args);
        Disown(s.tokens, instance, 'k', args);
        Disown(s.sentences, instance, 's', args);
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
        // Every field goes into the journal. The 200-byte buffer truncates rather than overflows
        // if the numbers run long.
        snprintf(text, sizeof text,
                 "size=%" PRIu32 " pitch=%" PRIu32 ",%" PRIu32 ",%" PRIu32 " speed=%" PRIu32
                 " pause=%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32
                 " reserved=%" PRIu32 ",%" PRIu32,
                 options.dwSize, options.dwPitch, options.dwPitchMin, options.dwPitchMax,
                 options.dwSpeed, options.dwPausePunct, options.dwPauseSemicolon,
                 options.dwPauseComma, options.dwPauseBracket, options.dwPauseSpell,
                 options.dwReserved[0], options.dwReserved[1]);
        args = Name('h', instance->serial) + " " + text;
        // Stored without any check, so TTSNLP_getOptionEx returns exactly what was set.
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
        // A bad handle or a null out pointer both give ZELFAKE_NLP_E_ARG; nothing is added to
        // args.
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
    // As in open, a failing call leaves ZELFAKE_NLP_BAD_HANDLE in the out value.
    if (text)
        *text = ZELFAKE_NLP_BAD_HANDLE;
    return Call("TTSNLP_createText", [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, "TTSNLP_createText");
        if (!instance || !text || !data)
            return ZELFAKE_NLP_E_ARG;
        auto made = std::make_unique<Text>();
        made->data = data;   // the caller's characters stay the caller's
        made->flags = flags;
        Text* t = Register(s, s.texts, std::move(made), instance, 't');
        args = Name('h', instance->serial) + " " + Name('t', t->serial) + " \"" + t->data +
               "\" flags=" + std::to_string(flags);
        *text = t;
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_destroyText(TTSNLP_HANDLE h, TTSNLP_HTEXT text)
{
    return Call("TTSNLP_destroyText", [&](State& s, std::string& args) {
        return ReleaseOwned(s, s.texts, h, text, "TTSNLP_destroyText", "text", 't', args);
    });
}

FAKE_EXPORT int TTSNLP_createTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN* token)
{
    if (token)
        *token = ZELFAKE_NLP_BAD_HANDLE;
    return Call("TTSNLP_createTextToken", [&](State& s, std::string& args) {
        // The token starts empty; it gets a sentence only from TTSNLP_extractNextSentence.
        Instance* instance = s.FindInstance(h, "TTSNLP_createTextToken");
        if (!instance || !token)
            return ZELFAKE_NLP_E_ARG;
        Token* k = Register(s, s.tokens, std::make_unique<Token>(), instance, 'k');
        args = Name('h', instance->serial) + " " + Name('k', k->serial);
        *token = k;
        return 0;
    });
}

FAKE_EXPORT int TTSNLP_destroyTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token)
{
    return Call("TTSNLP_destroyTextToken", [&](State& s, std::string& args) {
        return ReleaseOwned(s, s.tokens, h, token, "TTSNLP_destroyTextToken", "token", 'k', args);
    });
}

FAKE_EXPORT int TTSNLP_extractNextSentence(TTSNLP_HANDLE h, TTSNLP_HTEXT text, TTSNLP_HTOKEN token)
{
    return Call("TTSNLP_extractNextSentence", [&](State& s, std::string& args) {
        const char* call = "TTSNLP_extractNextSentence";
        // Instance, text and token are checked in that order. Each check runs only if the one
        // before passed, so one bad argument gives one journal line.
        Instance* instance = s.FindInstance(h, call);
        Text* t = instance ? s.FindText(instance, text, call) : nullptr;
        Token* k = t ? s.FindToken(instance, token, call) : nullptr;
        if (!k)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial) + " " + Name('t', t->serial) + " " + Name('k', k->serial);
        // One scripted code is used up per call, whatever it is. With no script the codes come
        // from the text alone.
        bool scripted = !s.extractCodes.empty();
        int code = scripted ? s.extractCodes.front() : 0;
        if (scripted)
            s.extractCodes.pop_front();
        // The token is emptied before any outcome. After a scripted failure a following phonetize
        // therefore finds an "empty token".
        k->filled = false;
        k->text.clear();
        // A scripted code other than MORE or LAST is returned at once and the text is not
        // consumed.
        if (scripted && code != TTSNLP_EXTRACT_MORE && code != TTSNLP_EXTRACT_LAST)
            return code;
        if (!zelletters::TakeSentence(*t, *k))
            return scripted ? code : TTSNLP_EXTRACT_NONE;
        args += " \"" + k->text + "\"";
        // A scripted MORE or LAST still takes a sentence, but the scripted code wins over what the
        // text says. E.g. LAST can be reported while more sentences remain.
        if (scripted)
            return code;
        return k->lastOfText ? TTSNLP_EXTRACT_LAST : TTSNLP_EXTRACT_MORE;
    });
}

FAKE_EXPORT int TTSNLP_phonetizeTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token,
                                          tagTTSSentence** sentence)
{
    // The out pointer is nulled first, so every failing or sentence-less call leaves null.
    if (sentence)
        *sentence = nullptr;
    return Call("TTSNLP_phonetizeTextToken", [&](State& s, std::string& args) {
        const char* call = "TTSNLP_phonetizeTextToken";
        Instance* instance = s.FindInstance(h, call);
        Token* k = instance ? s.FindToken(instance, token, call) : nullptr;
        if (!k || !sentence)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial) + " " + Name('k', k->serial);
        // With no script the code is "0". strtol with base 0 also reads hex such as "0x10".
        std::string code = "0";
        if (!s.phonetizeCodes.empty()) {
            code = s.phonetizeCodes.front();
            s.phonetizeCodes.pop_front();
        }
        bool empty = code == "empty";
        int rc = code == "null" || empty ? 0 : static_cast<int>(strtol(code.c_str(), nullptr, 0));
        // "null" and any negative code return no sentence and empty the token. "null" returns 0
        // and a negative code returns itself.
        if (code == "null" || rc < 0) {
            k->filled = false;
            args += " no sentence";
            return rc;
        }
        // A token that TTSNLP_extractNextSentence did not fill gives the code without a sentence.
        if (!k->filled) {
            args += " empty token";
            return rc;
        }
        bool tagsOn = !(k->flags & TTSNLP_TEXT_TAGSOFF);
        size_t length = k->text.size();
        // CONTINUE hands out only the first word. If what follows it holds no sentence material,
        // the whole text goes at once instead.
        if (rc == TTSNLP_PHONETIZE_CONTINUE) {
            length = FirstWordLength(k->text, tagsOn);
            if (!HasMaterial(k->text.substr(length), tagsOn))
                length = k->text.size();
        }
        std::string piece = k->text.substr(0, length);
        while (!piece.empty() && isspace(static_cast<unsigned char>(piece.back())))
            piece.pop_back();
        // A piece counts as last only when it finishes the token and the token held the text's
        // final sentence.
        bool last = k->lastOfText && length == k->text.size();
        std::unique_ptr<SentenceBlock> block = Phonetize(*instance, *k, piece, last);
        tagTTSSentence* record = &block->sentence->record;
        if (empty)
            record->dwPhonemeCount = 0;   // the array stays, uncounted
        // The rest of the sentence, without its leading blanks.
        size_t rest = length;
        // E.g. text "ab  cd" with length 2: rest becomes 4, offset grows by 4 and the token keeps
        // "cd".
        while (rest < k->text.size() && isspace(static_cast<unsigned char>(k->text[rest])))
            ++rest;
        k->offset += rest;
        k->text.erase(0, rest);
        k->firstOfText = false;
        // The token stays filled while text remains, so the next phonetize continues the same
        // sentence without a new extract.
        k->filled = !k->text.empty();
        // Keyed by the record's address, which is the pointer the caller gets and must pass back
        // to TTSNLP_destroyLPSentence.
        SentenceBlock* registered = Register(s, s.sentences, std::move(block), instance, 's', record);
        args += " " + Name('s', registered->serial) + " \"" + PhonemeList(*record) + "\"";
        *sentence = record;
        return rc;
    });
}

FAKE_EXPORT int TTSNLP_destroyLPSentence(TTSNLP_HANDLE h, tagTTSSentence* sentence)
{
    return Call("TTSNLP_destroyLPSentence", [&](State& s, std::string& args) {
        // The sentence pointer is the registry key, so only the exact record returned by phonetize
        // is accepted.
        return ReleaseOwned(s, s.sentences, h, sentence, "TTSNLP_destroyLPSentence", "sentence", 's', args);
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
    // Serials are emptied along with the script and journal. Open instances and everything they
    // own stay, and only disowned leftovers are dropped.
    std::lock_guard<std::mutex> hold(s.lock);
    s.ClearScript();
    s.journal.clear();
    s.serials.clear();
    ForgetDisowned(s.texts);
    ForgetDisowned(s.tokens);
    ForgetDisowned(s.sentences);
}

FAKE_EXPORT int zelfake_nlp_live(const char* kind)
{
    // Counts include objects disowned at a close until the next reset. Dictionaries are summed
    // over open instances only, and an unknown or null kind gives -1.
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
