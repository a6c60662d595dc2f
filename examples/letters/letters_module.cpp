// letters.so: a small language module that reads every letter and digit
// of a text as a phoneme of that name (letters_text.h), for the demo voice
// and as an example of the interface in <zeltts/ttsnlp.h>.
//
// Everything a call works on belongs to one module instance (its options,
// texts, token and sentences), so instances of the module run on
// different threads at once; one instance is called by one thread at a
// time, as the engine does. Handles are checked against the instance's
// own: an unknown one is refused. The module keeps no user dictionaries:
// it loads none and refuses the calls that need one.

#include "letters_text.h"

#include <zeltts/ttsnlp.h>

#include <map>
#include <memory>

namespace {

// The module's result codes.
const int kOk = 0;
const int kFailed = -7;          // out of memory or another failure inside
const int kBadArgument = -10;    // a null or unknown handle or argument
const int kNoDictionary = -21;   // the module keeps no dictionaries

const unsigned long kModuleVersion = 0x00010000ul;   // 1.0
const uint32_t kNormalSpeed = 100;

struct Text : zelletters::TextCursor {};
struct Token : zelletters::SentencePart {};

struct Instance {
    structTTSNlpOptionEx options{};
    std::map<void*, std::unique_ptr<Text>> texts;
    std::map<void*, std::unique_ptr<Token>> tokens;
    std::map<void*, std::unique_ptr<zelletters::Sentence>> sentences;

    Instance()
    {
        options.dwSize = sizeof options;
        options.dwSpeed = kNormalSpeed;
    }
};

// One of the instance's objects of a kind; null when it is not one.
template <class T> T* Find(std::map<void*, std::unique_ptr<T>>& objects, void* handle)
{
    auto it = objects.find(handle);
    return it == objects.end() ? nullptr : it->second.get();
}

// Hands an object to the instance; its address is its handle.
template <class T> T* Keep(std::map<void*, std::unique_ptr<T>>& objects, std::unique_ptr<T> made)
{
    T* object = made.get();
    objects[object] = std::move(made);
    return object;
}

template <class T> int Release(std::map<void*, std::unique_ptr<T>>& objects, void* handle)
{
    return objects.erase(handle) ? kOk : kBadArgument;
}

Instance* AsInstance(TTSNLP_HANDLE h)
{
    return static_cast<Instance*>(h);
}

// Runs one call: nothing escapes to the caller.
template <class Body> int Guarded(Body body)
{
    try {
        return body();
    } catch (...) {
        return kFailed;
    }
}

} // namespace

extern "C" {

TTSNLP_API int TTSNLP_open(TTSNLP_HANDLE* handle, const char*, long, const char*)
{
    if (!handle)
        return kBadArgument;
    *handle = nullptr;
    return Guarded([&] {
        *handle = new Instance();
        return kOk;
    });
}

TTSNLP_API int TTSNLP_init(TTSNLP_HANDLE h, const char*)
{
    return h ? kOk : kBadArgument;
}

TTSNLP_API int TTSNLP_close(TTSNLP_HANDLE h)
{
    if (!h)
        return kBadArgument;
    // What the caller did not release goes with the instance.
    delete AsInstance(h);
    return kOk;
}

TTSNLP_API int TTSNLP_setOptionEx(TTSNLP_HANDLE h, structTTSNlpOptionEx options)
{
    if (!h)
        return kBadArgument;
    AsInstance(h)->options = options;
    return kOk;
}

TTSNLP_API int TTSNLP_getOptionEx(TTSNLP_HANDLE h, structTTSNlpOptionEx* options)
{
    if (!h || !options)
        return kBadArgument;
    *options = AsInstance(h)->options;
    return kOk;
}

TTSNLP_API int TTSNLP_getModuleVersion(TTSNLP_HANDLE h, unsigned long* version)
{
    if (!h || !version)
        return kBadArgument;
    *version = kModuleVersion;
    return kOk;
}

TTSNLP_API int TTSNLP_createText(TTSNLP_HANDLE h, TTSNLP_HTEXT* text, const char* data, unsigned long flags)
{
    if (!h || !text || !data)
        return kBadArgument;
    *text = nullptr;
    return Guarded([&] {
        auto made = std::make_unique<Text>();
        made->data = data;   // the caller's characters stay the caller's
        made->flags = flags;
        *text = Keep(AsInstance(h)->texts, std::move(made));
        return kOk;
    });
}

TTSNLP_API int TTSNLP_destroyText(TTSNLP_HANDLE h, TTSNLP_HTEXT text)
{
    return h ? Release(AsInstance(h)->texts, text) : kBadArgument;
}

TTSNLP_API int TTSNLP_createTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN* token)
{
    if (!h || !token)
        return kBadArgument;
    *token = nullptr;
    return Guarded([&] {
        *token = Keep(AsInstance(h)->tokens, std::make_unique<Token>());
        return kOk;
    });
}

TTSNLP_API int TTSNLP_destroyTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token)
{
    return h ? Release(AsInstance(h)->tokens, token) : kBadArgument;
}

TTSNLP_API int TTSNLP_extractNextSentence(TTSNLP_HANDLE h, TTSNLP_HTEXT text, TTSNLP_HTOKEN token)
{
    Instance* instance = AsInstance(h);
    Text* t = instance ? Find(instance->texts, text) : nullptr;
    Token* k = instance ? Find(instance->tokens, token) : nullptr;
    if (!t || !k)
        return kBadArgument;
    return Guarded([&] {
        if (!zelletters::TakeSentence(*t, *k))
            return TTSNLP_EXTRACT_NONE;
        return k->lastOfText ? TTSNLP_EXTRACT_LAST : TTSNLP_EXTRACT_MORE;
    });
}

TTSNLP_API int TTSNLP_phonetizeTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token, tagTTSSentence** sentence)
{
    if (sentence)
        *sentence = nullptr;
    Instance* instance = AsInstance(h);
    Token* k = instance ? Find(instance->tokens, token) : nullptr;
    if (!k || !sentence)
        return kBadArgument;
    if (!k->filled)
        return TTSNLP_PHONETIZE_OK;   // nothing extracted: no sentence
    return Guarded([&] {
        std::unique_ptr<zelletters::Sentence> made =
            zelletters::MakeSentence(k->text, k->offset, k->flags, instance->options, k->firstOfText,
                                     k->lastOfText, zelletters::LetterNames);
        tagTTSSentence* record = &made->record;
        instance->sentences[record] = std::move(made);
        k->filled = false;
        *sentence = record;
        return TTSNLP_PHONETIZE_OK;
    });
}

TTSNLP_API int TTSNLP_destroyLPSentence(TTSNLP_HANDLE h, tagTTSSentence* sentence)
{
    return h ? Release(AsInstance(h)->sentences, sentence) : kBadArgument;
}

// --- Dictionaries: none -----------------------------------------------------

TTSNLP_API int TTSDICT_load(TTSNLP_HANDLE, void** dict, const char*)
{
    if (dict)
        *dict = nullptr;
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_getNumDictLoaded(TTSNLP_HANDLE h)
{
    return h ? 0 : kBadArgument;
}

TTSNLP_API int TTSDICT_getMaxNumDict(void)
{
    return 0;
}

TTSNLP_API int TTSDICT_enumDict(TTSNLP_HANDLE, void** dict, unsigned long)
{
    if (dict)
        *dict = nullptr;
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_isDictModified(TTSNLP_HANDLE, void*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_unload(TTSNLP_HANDLE, void*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_unloadAllDict(TTSNLP_HANDLE h)
{
    return h ? kOk : kBadArgument;
}

TTSNLP_API int TTSDICT_enableDict(TTSNLP_HANDLE, void*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_saveDict(TTSNLP_HANDLE, void*, const char*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_saveAllDict(TTSNLP_HANDLE h)
{
    return h ? kOk : kBadArgument;
}

TTSNLP_API int TTSDICT_addWord(TTSNLP_HANDLE, void*, const char*, const char*, ZelTtsWordType)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_removeWord(TTSNLP_HANDLE, void*, const char*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_getWordTrans(TTSNLP_HANDLE, void*, const char*, char*, unsigned long*, ZelTtsWordType*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_getNumEntries(TTSNLP_HANDLE, void*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_getEntry(TTSNLP_HANDLE, void*, unsigned long, char*, unsigned long*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_getDictInfo(TTSNLP_HANDLE, void*, tagDictInfo*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_getDictInfoFromFile(TTSNLP_HANDLE, const char*, tagDictInfo*)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_setDictInfo(TTSNLP_HANDLE, void*, tagDictInfo)
{
    return kNoDictionary;
}

TTSNLP_API int TTSDICT_setPassword(TTSNLP_HANDLE, void*, const char*, const char*)
{
    return kNoDictionary;
}

} // extern "C"
