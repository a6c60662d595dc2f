#include "text/text_vce.h"

#include <cstring>

#include "catalogue/field_text.h"
#include "text/text.h"

namespace {

const char kTag[] = "\\vce=";
constexpr int kTagLength = sizeof(kTag) - 1;

// Weights a tag gives: a named speaker or voice counts more than a
// language.
constexpr uint32_t kLanguageWeight = 1000;
constexpr uint32_t kSpeakerWeight = 10000;
constexpr uint32_t kNameWeight = 10000;

// The value after keyword in part, without enclosing double quotes; false
// when part lacks the keyword.
bool TagValue(const CZelString& part, const char* keyword, CZelString& value)
{
    int at = part.Find(keyword);
    if (at < 0)
        return false;
    value = part.Mid(at + static_cast<int>(strlen(keyword)));
    value.TrimLeft('"');
    value.TrimRight('"');
    return true;
}

// A lower-case copy of the text in which position i is character (or unit)
// i of the text, for finding tags. A unit outside ASCII stands as a byte
// that no tag contains.
CZelString LowerCopy(const CText& text)
{
    uint32_t length = text.GetLength();
    CZelString lower;
    if (text.IsWide()) {
        char* out = lower.GetBufferSetLength(static_cast<int>(length));
        const char16_t* units = text.GetUnits();
        for (uint32_t i = 0; i < length; ++i)
            out[i] = units[i] < 0x80 ? static_cast<char>(units[i]) : '\x1a';
        lower.ReleaseBuffer(static_cast<int>(length));
    } else if (text.GetChars()) {
        lower = CZelString(text.GetChars(), static_cast<int>(length));
    }
    lower.MakeLower();
    return lower;
}

// The tag at start (to the next backslash, both included) in lower case;
// empty without a closing backslash.
CZelString TagAt(const CText& text, const CZelString& lower, int start)
{
    int close = lower.Find('\\', start + 1);
    if (close < 0)
        return CZelString();
    if (!text.IsWide())
        return lower.Mid(start, close - start + 1);
    // Values may hold letters outside ASCII: they are converted like the
    // module's form of the text.
    CZelString tag = CText::ConvertUnits(text.GetUnits() + start, static_cast<uint32_t>(close - start + 1));
    tag.MakeLower();
    return tag;
}

}  // namespace

CTextVce::~CTextVce()
{
    Reset();
}

bool CTextVce::Init(const char*)
{
    return true;
}

void CTextVce::Reset()
{
    while (!m_lstChunks.IsEmpty())
        delete static_cast<CText*>(m_lstChunks.RemoveHead());
}

void CTextVce::AnalyseTag(const CZelString& tag, ZELTTSINFO& info, tagVceRank& weights)
{
    memset(&info, 0, sizeof(info));
    memset(&weights, 0, sizeof(weights));
    int start = kTagLength;
    while (start < tag.GetLength()) {
        int end = tag.FindOneOf(",\\", start);
        if (end < 0)
            break;
        CZelString part = tag.Mid(start, end - start);
        start = end + 1;
        CZelString value;
        if (TagValue(part, "language=", value)) {
            if (value.Find("american") >= 0)
                value = "usenglish";
            zelCopyField(info.szLanguage, value.c_str());
            weights.nLanguageWeight = kLanguageWeight;
        }
        if (TagValue(part, "speaker=", value)) {
            zelCopyField(info.szSpeaker, value.c_str());
            weights.nSpeakerWeight = kSpeakerWeight;
        }
        if (TagValue(part, "voice=", value)) {
            zelCopyField(info.szName, value.c_str());
            weights.nNameWeight = kNameWeight;
        }
    }
}

void CTextVce::AddChunk(const CZelString& lower, int start, int end)
{
    CText* chunk = new CText(m_lpText, start, end);
    if (strncmp(lower.c_str() + start, kTag, kTagLength) == 0)
        AnalyseTag(TagAt(*m_lpText, lower, start), chunk->m_info, chunk->m_rank);
    m_lstChunks.AddTail(chunk);
}

CText* CTextVce::Process(CText* text)
{
    if (!text)
        return static_cast<CText*>(m_lstChunks.RemoveHead());
    m_lpText = text;
    Reset();
    if (text->m_bTagsOff)
        return text;

    CZelString lower = LowerCopy(*text);
    int last = -1;
    for (int p = lower.Find(kTag, 0); p >= 0; p = lower.Find(kTag, last + 1)) {
        if (p > 0)
            AddChunk(lower, last < 0 ? 0 : last, p);
        last = p;
    }
    if (last < 0)
        return text;
    if (last != lower.GetLength())
        AddChunk(lower, last, lower.GetLength());

    // Only the ends of the text keep its silences; a switch inside it
    // leaves the module's own. The last chunk carries the completion.
    CText* first = static_cast<CText*>(m_lstChunks.GetHead());
    CText* final = static_cast<CText*>(m_lstChunks.GetTail());
    for (list_item* position = m_lstChunks.GetHeadPosition(); position; position = position->next) {
        CText* chunk = static_cast<CText*>(position->data);
        chunk->m_wChunkFlags = 0;
        chunk->m_dwLeadingSilence = CText::kNotSet;
        chunk->m_dwTrailingSilence = CText::kNotSet;
        chunk->m_lpSignal.reset();
    }
    first->m_wChunkFlags |= text->m_wChunkFlags & CText::CHUNK_FIRST;
    first->m_dwLeadingSilence = text->m_dwLeadingSilence;
    final->m_wChunkFlags |= text->m_wChunkFlags & CText::CHUNK_LAST;
    final->m_dwTrailingSilence = text->m_dwTrailingSilence;
    final->m_lpSignal = std::move(text->m_lpSignal);
    return static_cast<CText*>(m_lstChunks.RemoveHead());
}
