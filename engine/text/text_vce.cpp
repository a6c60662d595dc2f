#include "text/text_vce.h"

#include <cstring>

#include "catalogue/field_text.h"
#include "text/text.h"
#include "text/text_tag.h"

namespace {

const char kTagName[] = "vce";

// Weights a tag gives: a named speaker or voice counts more than a
// language.
constexpr uint32_t kLanguageWeight = 1000;
constexpr uint32_t kSpeakerWeight = 10000;
constexpr uint32_t kNameWeight = 10000;

// The value of a part "keyword=value" without enclosing double quotes;
// false when the part has another keyword.
bool TagValue(const CTextTag& part, const char* keyword, CZelString& value)
{
    if (!part.IsValued(keyword))
        return false;
    value = part.Value();
    value.TrimLeft('"');
    value.TrimRight('"');
    return true;
}

// A copy of the text in which position i is character (or unit) i of the
// text, for finding tags. A unit outside ASCII stands as a byte that no
// tag name contains.
CZelString PositionCopy(const CText& text)
{
    uint32_t length = text.GetLength();
    CZelString copy;
    if (text.IsWide()) {
        char* out = copy.GetBufferSetLength(static_cast<int>(length));
        const char16_t* units = text.GetUnits();
        for (uint32_t i = 0; i < length; ++i)
            out[i] = units[i] < 0x80 ? static_cast<char>(units[i]) : '\x1a';
        copy.ReleaseBuffer(static_cast<int>(length));
    } else if (text.GetChars()) {
        copy = CZelString(text.GetChars(), static_cast<int>(length));
    }
    return copy;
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

void CTextVce::AnalyseTag(const CTextTag& tag, ZELTTSINFO& info, tagVceRank& weights)
{
    memset(&info, 0, sizeof(info));
    memset(&weights, 0, sizeof(weights));
    if (!tag.IsValued(kTagName))
        return;
    // Each part of the value is read as a tag of its own: blanks around
    // its keyword and its '=' count for nothing.
    const CZelString& parts = tag.Value();
    int start = 0;
    while (start <= parts.GetLength()) {
        int end = parts.Find(',', start);
        if (end < 0)
            end = parts.GetLength();
        CZelString text = parts.Mid(start, end - start);
        start = end + 1;
        CTextTag part(text.c_str());
        CZelString value;
        if (TagValue(part, "language", value)) {
            if (value.Find("american") >= 0)
                value = "usenglish";
            zelCopyField(info.szLanguage, value.c_str());
            weights.nLanguageWeight = kLanguageWeight;
        } else if (TagValue(part, "speaker", value)) {
            zelCopyField(info.szSpeaker, value.c_str());
            weights.nSpeakerWeight = kSpeakerWeight;
        } else if (TagValue(part, "voice", value)) {
            zelCopyField(info.szName, value.c_str());
            weights.nNameWeight = kNameWeight;
        }
    }
}

CTextTag CTextVce::TagAt(const CZelString& copy, int open, int close) const
{
    if (!m_lpText->IsWide())
        return CTextTag(copy.c_str() + open + 1, static_cast<size_t>(close - open - 1));
    // Values may hold letters outside ASCII: they are converted like the
    // module's form of the text.
    CZelString inner =
        CText::ConvertUnits(m_lpText->GetUnits() + open + 1, static_cast<uint32_t>(close - open - 1));
    return CTextTag(inner.c_str());
}

void CTextVce::AddChunk(int start, int end, const CTextTag* tag)
{
    CText* chunk = new CText(m_lpText, start, end);
    if (tag)
        AnalyseTag(*tag, chunk->m_info, chunk->m_rank);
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

    // Tags pair their backslashes from the start of the text, as the
    // language module reads them; a voice tag starts a chunk. One whose
    // closing backslash is missing still starts one, asking for nothing.
    CZelString copy = PositionCopy(*text);
    const int length = copy.GetLength();
    int last = -1;         // start of the chunk being made
    CTextTag lastTag("");  // the voice tag it starts with
    for (int open = copy.Find('\\'); open >= 0;) {
        int close = copy.Find('\\', open + 1);
        CTextTag tag = close >= 0 ? TagAt(copy, open, close)
                                  : CTextTag(copy.c_str() + open + 1, static_cast<size_t>(length - open - 1));
        if (tag.IsValued(kTagName)) {
            if (open > 0)
                AddChunk(last < 0 ? 0 : last, open, last < 0 ? nullptr : &lastTag);
            last = open;
            lastTag = close >= 0 ? tag : CTextTag("");
        }
        if (close < 0)
            break;
        open = copy.Find('\\', close + 1);
    }
    if (last < 0)
        return text;
    AddChunk(last, length, &lastTag);

    // Every chunk keeps the text's silences (the configured ones frame
    // every sentence, on either side of a voice switch too).
    GiveEnds(m_lstChunks, *text);
    return static_cast<CText*>(m_lstChunks.RemoveHead());
}
