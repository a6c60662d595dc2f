// Phoneme records turned into a duration, a mouth shape or a viseme, with
// the tables of the main voice's language. The tables belong to the
// catalogue, which builds them on first use under its lock; once built
// they never change.

#include <cstring>

#include "instance/engine.h"
#include "catalogue/enumerator.h"
#include "voice/speech_font.h"
#include "catalogue/speech_font_info.h"
#include "logging/zelfunctionlog.h"

namespace {

// The main voice's catalogue record when it has a language record.
CSpeechFontInfo* LanguageOf(CEngine& engine)
{
    CSpeechFont* voice = engine.GetMainVoice();
    CSpeechFontInfo* info = voice ? voice->GetInfo() : nullptr;
    return info && info->m_lpNlpInfo ? info : nullptr;
}

// Case-sensitive; the row's name field is always terminated.
bool SameName(const ZELTTSPHONEMEDEF& row, const char* name)
{
    return strncmp(row.szName, name, sizeof row.szName) == 0;
}

} // namespace

bool IsValidPho(const tagTTSPhoneme* phoneme)
{
    return phoneme && phoneme->dwSize == sizeof(tagTTSPhoneme);
}

int CEngine::GetPhonemeInfo(tagTTSPhoneme* phoneme, unsigned long* duration)
{
    if (!IsValidPho(phoneme) || !duration)
        return E_ZELTTS_INVALIDARG;
    *duration = phoneme->dwDuration;
    return E_ZELTTS_NOERROR;
}

int CEngine::GetMouthInfo(tagTTSPhoneme* phoneme, ZELTTSMOUTH* mouth)
{
    CFunctionLog scope(m_lpLog, 10, "GetMouthInfo");
    try {
        if (!IsValidPho(phoneme)) {
            m_lpLog->Error(10, "Pho not valid");
            return E_ZELTTS_INVALIDARG;
        }
        if (!mouth)
            return E_ZELTTS_INVALIDARG;
        CSpeechFontInfo* info = LanguageOf(*this);
        CEnumerator* catalogue = m_lpCatalogue;
        if (!info || !catalogue)
            return E_ZELTTS_FAILED;
        unsigned long mouths = 0;
        const ZELTTSMOUTHDEF* mouthRows = catalogue->GetMouthInfo(info->m_strFontName, mouths);
        if (!mouthRows) {
            m_lpLog->Error(10, "No Mouth Information for this language");
            return E_ZELTTS_NOTIMPLEMENTED;
        }
        const char* name = phoneme->lpName ? phoneme->lpName : "";
        unsigned long phonemes = 0;
        const ZELTTSPHONEMEDEF* rows = catalogue->GetPhonemeInfo(info->m_strFontName, phonemes);
        for (unsigned long i = 0; rows && i < phonemes; ++i) {
            if (!SameName(rows[i], name))
                continue;
            // Only the first row of the name counts.
            const uint32_t index = rows[i].dwIndex;
            if (index != 0xFFFFFFFFu && index < mouths) {
                memcpy(mouth->byValues, mouthRows[index].byValues, sizeof mouth->byValues);
                m_lpLog->Print(50, "%s Found at %u", name, static_cast<unsigned>(index));
                return E_ZELTTS_NOERROR;
            }
            break;
        }
        m_lpLog->Error(10, "%s Not Found", name);
        return E_ZELTTS_INVALIDARG;
    } catch (...) {
        return E_ZELTTS_FAILED;
    }
}

int CEngine::GetVisemeInfo(tagTTSPhoneme* phoneme, unsigned long* viseme)
{
    if (!IsValidPho(phoneme) || !viseme)
        return E_ZELTTS_INVALIDARG;
    CSpeechFontInfo* info = LanguageOf(*this);
    CEnumerator* catalogue = m_lpCatalogue;
    if (!info || !catalogue)
        return E_ZELTTS_INVALIDARG;
    unsigned long visemes = 0;
    const ZELTTSVISEMEDEF* visemeRows = catalogue->GetVisemeInfo(info->m_strFontName, visemes);
    if (!visemeRows)
        return E_ZELTTS_NOTIMPLEMENTED;
    const char* name = phoneme->lpName ? phoneme->lpName : "";
    unsigned long phonemes = 0;
    const ZELTTSPHONEMEDEF* rows = catalogue->GetPhonemeInfo(info->m_strFontName, phonemes);
    // The last row of the name counts.
    uint32_t index = 0xFFFFFFFFu;
    for (unsigned long i = 0; rows && i < phonemes; ++i)
        if (SameName(rows[i], name))
            index = rows[i].dwIndex;
    if (index == 0xFFFFFFFFu || index >= visemes)
        return E_ZELTTS_INVALIDARG;
    *viseme = static_cast<unsigned long>(static_cast<long>(visemeRows[index].nViseme));
    return E_ZELTTS_NOERROR;
}
