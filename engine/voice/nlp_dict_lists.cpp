// CNlpDict: the default dictionary lists ("DefDict") and word
// transcriptions.

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "voice/nlp.h"
#include "voice/nlp_dict.h"
#include "text/sentence.h"
#include "catalogue/speech_font_info.h"
#include "text/text.h"
#include "logging/zelfunctionlog.h"
#include "config/zelkeyxml.h"
#include <zeltts/zeltts.h>

namespace {

constexpr const char* kValueName = "DefDict";
// More sentences than any word gives: a module that never ends its text
// cannot hold the caller.
constexpr int kMaxTranscriptSentences = 4096;

// The element a key names below its document element: root and path.
CZelString ElementPath(const CZelKeyXml& key)
{
    CZelString path = key.GetRoot();
    if (!path.IsEmpty() && !key.GetPath().IsEmpty())
        path += '\\';
    path += key.GetPath();
    path.TrimLeft('\\');
    path.TrimRight('\\');
    return path;
}

// Whether two keys name the same element of the same file.
bool SameKey(const CZelKeyXml& a, const CZelKeyXml& b)
{
    return a.GetFile().Compare(b.GetFile()) == 0 && ElementPath(a).CompareNoCase(ElementPath(b)) == 0;
}

}  // namespace

bool CNlpDict::IsUserVoice() const
{
    CSpeechFontInfo* info = m_lpNlp ? m_lpNlp->GetInfo() : nullptr;
    return !info || info->GetRecord().dwUser != 0;
}

int CNlpDict::GetDefaultList(CZelString& list)
{
    CSpeechFontInfo* info = m_lpNlp ? m_lpNlp->GetInfo() : nullptr;
    list.MakeLower();
    if (!info) {
        list.Empty();
        return 1;
    }
    if (list.Compare("user") == 0)
        return info->ReadData(kValueName, list, KEYTYPE_USER) ? 0 : 1;
    if (list.Compare("global") == 0) {
        if (IsUserVoice())
            return 1;
        return info->ReadData(kValueName, list, KEYTYPE_GLOBAL) ? 0 : 1;
    }
    info->ReadData(kValueName, list, KEYTYPE_USER);
    m_lpLog->Print(15, "user list : %s", list.c_str());
    if (!IsUserVoice()) {
        CZelString global;
        info->ReadData(kValueName, global, KEYTYPE_GLOBAL);
        m_lpLog->Print(15, "global list : %s", global.c_str());
        // With the user root a copy of the root, the user key is the
        // voice's own key and both lists are one value: not twice.
        const bool sameValue = SameKey(info->m_keyUser, info->m_keyGlobal) && global.Compare(list) == 0;
        if (!global.IsEmpty() && !sameValue) {
            if (!list.IsEmpty())
                list += ';';
            list += global;
        }
    }
    return list.IsEmpty() ? 1 : 0;
}

int CNlpDict::SetDefaultList(CZelString& list)
{
    list.TrimLeft(';');
    list.TrimRight(';');
    if (list.StartWith("::")) {
        list.TrimLeft(':');
        list.TrimLeft(';');
        list.TrimRight(';');
        m_lpLog->Info(15, "Global SetDefList : %s", list.c_str());
        if (IsUserVoice()) {
            m_lpLog->Error(1, "Not a global speechfont");
            return E_ZELTTS_INVALIDARG;
        }
        return StoreList(true, list) ? 0 : E_ZELTTS_INVALIDARG;
    }
    m_lpLog->Info(15, "user SetDefList : %s", list.c_str());
    return StoreList(false, list) ? 0 : E_ZELTTS_INVALIDARG;
}

bool CNlpDict::StoreList(bool global, const CZelString& list)
{
    CSpeechFontInfo* info = m_lpNlp ? m_lpNlp->GetInfo() : nullptr;
    if (!info)
        return false;
    // A key of our own on the voice's key: the record's keys are shared by
    // every instance, and closing ours writes the document at once.
    CZelKeyXml key(global ? info->m_keyGlobal : info->m_keyUser);
    if (!global && !key.IsOpened()) {
        m_lpLog->Info(15, "Create user value ");
        if (!key.Create(true))
            m_lpLog->Error(1, "Error creating");
    }
    if (!key.SetValue(kValueName, list)) {
        m_lpLog->Error(1, "SetValue");
        key.Close();
        return false;
    }
    if (!key.Close()) {
        m_lpLog->Error(1, "SetValue: configuration not written");
        return false;
    }
    return true;
}

int CNlpDict::LoadDefDict()
{
    CFunctionLog scope(m_lpLog.get(), 5, "LoadDefDict");
    CZelString list;
    if (GetDefaultList(list) == 1) {
        m_lpLog->Print(5, "No Def List");
        return 1;
    }
    // The user key may be the voice's own key (the configuration's user
    // root is a copy of its root), so both lists can name the same files:
    // each file is tried once. An empty entry is handed on as it is.
    std::set<std::string> tried;
    while (!list.IsEmpty()) {
        int cut = list.ReverseFind(';');
        CZelString name = cut < 0 ? list : list.Mid(cut + 1);
        if (cut < 0)
            list.Empty();
        else
            list = list.Left(cut);
        if (!name.IsEmpty() && !tried.insert(name.c_str()).second) {
            m_lpLog->Print(5, "%s listed twice", name.c_str());
            continue;
        }
        void* dict = nullptr;
        if (Load(&dict, name) == 0)
            m_lpLog->Print(5, "%s ok", name.c_str());
        else
            m_lpLog->Error(2, "%s", name.c_str());
    }
    return 0;
}

const char* CNlpDict::PhonetizeWord(const char* word)
{
    m_strTranscript = "# ";
    if (!word || !*word)
        return nullptr;
    if (!m_lpNlp)
        return m_strTranscript;
    // The binding serves one text at a time: a text still being read
    // (pull reading, between two reads) would lose what is left of it.
    if (m_lpNlp->GetText()) {
        m_lpLog->Error(1, "PhonetizeWord while a text is being read");
        return nullptr;
    }
    std::unique_ptr<CText> text(new CText(-1));
    if (!text->CreateText(word, 0) || !text->FinalConvert() || m_lpNlp->InsertText(text.get()) != 0)
        return m_strTranscript;
    for (int n = 0; n < kMaxTranscriptSentences; ++n) {
        CSentence* sentence = nullptr;
        int rc = m_lpNlp->Process(&sentence);
        if (sentence) {
            for (uint32_t i = 0; i < sentence->dwPhonemeCount; ++i) {
                const char* name = sentence->lpPhonemes[i].lpName;
                if (name && strcmp(name, "_") != 0) {
                    m_strTranscript += name;
                    m_strTranscript += ' ';
                }
            }
            delete sentence;
        }
        if (rc == 3 || rc < 0)
            break;
    }
    // The binding must not keep the text deleted here.
    if (m_lpNlp->GetText() == text.get())
        m_lpNlp->Reset();
    return m_strTranscript;
}
