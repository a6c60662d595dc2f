// Dictionaries, default dictionary lists and word transcriptions of the
// instance's main voice, forwarded to its dictionary binding.

#include <algorithm>
#include <climits>
#include <cstring>

#include "instance/engine.h"
#include "voice/nlp_dict.h"
#include "voice/speech_font.h"

namespace {

// Calls the main voice's dictionary binding; -10 without one.
template <typename Work>
int OnDict(CEngine& engine, Work work)
{
    // The voice and its binding are looked up again on every call, so a change of main voice takes
    // effect on the next dictionary call.
    CSpeechFont* voice = engine.GetMainVoice();
    CNlpDict* dict = voice ? voice->GetDict() : nullptr;
    if (!dict) {
        // The work is never run here, so none of the caller's output arguments are written; the
        // caller gets only the error code.
        engine.GetLog()->Error(1, "No dictionary binding");
        return E_ZELTTS_INVALIDARG;
    }
    // The binding's result is passed back unchanged, whether it is a status, a count or a flag.
    return work(*dict);
}

} // namespace

int CEngine::DictLoad(void** dict, const char* file)
{
    // The lambda captures the arguments by reference; this is sound because OnDict runs it before
    // returning.
    return OnDict(*this, [&](CNlpDict& d) { return d.Load(dict, file); });
}

int CEngine::DictGetNumLoaded()
{
    return OnDict(*this, [](CNlpDict& d) { return d.GetNumDictLoaded(); });
}

int CEngine::DictGetMaxNum()
{
    return OnDict(*this, [](CNlpDict& d) { return d.GetMaxNumDict(); });
}

int CEngine::DictEnum(void** dict, unsigned long index)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.EnumDict(dict, index); });
}

int CEngine::DictIsModified(void* dict)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.IsDictModified(dict); });
}

int CEngine::DictUnload(void* dict)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.Unload(dict); });
}

int CEngine::DictUnloadAll()
{
    return OnDict(*this, [](CNlpDict& d) { return d.UnloadAllDict(); });
}

int CEngine::DictEnable(void* dict)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.EnableDict(dict); });
}

int CEngine::DictDisable(void* dict)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.DisableDict(dict); });
}

int CEngine::DictSave(void* dict, const char* file)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.SaveDict(dict, file); });
}

int CEngine::DictSaveAll()
{
    return OnDict(*this, [](CNlpDict& d) { return d.SaveAllDict(); });
}

int CEngine::DictAddWord(void* dict, const char* word, const char* transcription, ZelTtsWordType type)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.AddWord(dict, word, transcription, type); });
}

int CEngine::DictRemoveWord(void* dict, const char* word)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.RemoveWord(dict, word); });
}

int CEngine::DictGetWordTrans(void* dict, const char* word, char* transcription, unsigned long* len,
                              ZelTtsWordType* type)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.GetWordTrans(dict, word, transcription, len, type); });
}

int CEngine::DictGetNumEntries(void* dict)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.GetNumEntries(dict); });
}

int CEngine::DictGetEntry(void* dict, unsigned long index, char* entry, unsigned long* len)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.GetEntry(dict, index, entry, len); });
}

int CEngine::DictGetInfo(void* dict, tagDictInfo* info)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.GetDictInfo(dict, info); });
}

int CEngine::DictGetInfoFromFile(const char* file, tagDictInfo* info)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.GetDictInfoFromFile(file, info); });
}

int CEngine::DictSetInfo(void* dict, tagDictInfo info)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.SetDictInfo(dict, info); });
}

int CEngine::DictSetPassword(void* dict, const char* first, const char* second)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.SetPassword(dict, first, second); });
}

int CEngine::DictGetDefList(char* list, unsigned long* len)
{
    // A null length is refused before the binding is looked up, and nothing is logged.
    if (!len)
        return E_ZELTTS_INVALIDARG;
    return OnDict(*this, [&](CNlpDict& d) {
        // The selector lies within the caller's *len bytes: a buffer left
        // unterminated (any selector but "user" and "global" asks for both
        // lists) is not read past its end.
        CZelString work;
        // The buffer is both the selector coming in and the result going out; with no buffer the
        // selector is empty and only the size is reported.
        if (list)
            work = CZelString(list, static_cast<int>(strnlen(list, std::min<unsigned long>(*len, INT_MAX))));
        // Without a list the selector itself must not come back as one
        // ("global" of a voice that has none).
        if (d.GetDefaultList(work) != 0)
            work.Empty();
        // The size counts the terminator: a result of 5 characters needs 6 bytes.
        const long needed = static_cast<long>(work.GetLength()) + 1;
        if (list) {
            // If the buffer is too small, *len gets the size needed and the call returns 1. The
            // buffer is left as it came in, so the caller can retry with a buffer of that size.
            if (static_cast<long>(*len) < needed) {
                *len = static_cast<unsigned long>(needed);
                return 1;
            }
            // The copy includes the terminating zero, so the buffer ends up as a complete string.
            memcpy(list, work.c_str(), static_cast<size_t>(needed));
        }
        *len = static_cast<unsigned long>(needed);
        return E_ZELTTS_NOERROR;
    });
}

int CEngine::DictSetDefList(const char* list)
{
    return OnDict(*this, [&](CNlpDict& d) {
        // A null list reaches the binding as an empty string.
        CZelString work(list ? list : "");
        return d.SetDefaultList(work);
    });
}

const char* CEngine::PhonetizeWord(const char* word)
{
    // This uses the same lookup as OnDict, but a missing binding gives nullptr and logs nothing.
    CSpeechFont* voice = GetMainVoice();
    CNlpDict* dict = voice ? voice->GetDict() : nullptr;
    if (!dict)
        return nullptr;
    // The language binding serves one text at a time: taking it from a
    // text being spoken would cut that text short. On the engine's turn,
    // so that no request is taken meanwhile.
    CZelLockGuard turn(m_turnLock);
    // Queued requests mean text is being spoken. The lock is held until return, so the binding's
    // PhonetizeWord also runs on the engine's turn.
    if (!m_requests.empty()) {
        m_lpLog->Error(1, "PhonetizeWord while speaking");
        return nullptr;
    }
    // The returned text belongs to the binding, and the engine does not copy it.
    return dict->PhonetizeWord(word);
}

int CEngine::PhonetizeWordInExtSampaSet(const char* word, char* out, unsigned long* len, unsigned long flags)
{
    // This and the transcription calls below write into the caller's out buffer and len as the
    // binding defines them.
    return OnDict(*this, [&](CNlpDict& d) { return d.phonetizeWordInExtSampaSet(word, out, len, flags); });
}

int CEngine::IsTarselEnable()
{
    return OnDict(*this, [](CNlpDict& d) { return d.isTarselEnable(); });
}

int CEngine::PhonetizeWordInTarselSet(const char* word, char* out, unsigned long* len, unsigned long flags)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.phonetizeWordInTarselSet(word, out, len, flags); });
}

// Conversion between the two phoneme sets is left entirely to the binding.
int CEngine::ConvertSampaToTarsel(const char* in, char* out, unsigned long* len)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.convertSampaToTarsel(in, out, len); });
}

int CEngine::ConvertTarselToSampa(const char* in, char* out, unsigned long* len)
{
    return OnDict(*this, [&](CNlpDict& d) { return d.convertTarselToSampa(in, out, len); });
}
