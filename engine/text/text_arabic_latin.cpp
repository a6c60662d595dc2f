/*
 * Splits one text into runs of Arabic and Latin letters and asks each run for its script's speaker
 * and language. Process clears the chunk list and scans the text's characters. At each change of
 * script, AddChunk turns the run so far into a new CText. A text of one script yields no chunk and
 * is returned itself. Otherwise Process returns the head chunk, and each later Process(nullptr)
 * call returns the next one.
 */
#include "text/text_arabic_latin.h"

#include <cstring>
#include <new>
#include <vector>

#include "catalogue/field_text.h"
#include "text/text.h"

namespace {

// Weight of the speaker and the language asked for a run.
constexpr uint32_t kScriptWeight = 1000;
// Silences (ms) at a change of script, and after a run that ended in
// characters of neither script (digits, punctuation).
constexpr uint32_t kSwitchSilence = 5;
constexpr uint32_t kPauseSilence = 500;

// Letters of code page 1256 that belong to the Latin script.
bool IsLatin1256(unsigned char c)
{
    // Only these bytes count as Latin; DetectCurrent takes every other byte from 127 up as Arabic.
    switch (c) {
    case 224: case 226: case 231: case 232: case 233: case 234: case 235:
    case 238: case 239: case 244: case 249: case 251: case 252:
        return true;
    default:
        return false;
    }
}

bool IsAsciiLetter(unsigned c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

CTextAlrArEn::CTextAlrArEn(const char* latinLanguage) : m_strLatinLanguage(latinLanguage)
{
    m_strPreproName = "AlrArEn";
}

CTextAlrArEn::~CTextAlrArEn()
{
    Reset();
}

void CTextAlrArEn::Reset()
{
    while (!m_lstChunks.IsEmpty())
        delete static_cast<CText*>(m_lstChunks.RemoveHead());
}

bool CTextAlrArEn::Init(const char* args)
{
    // "(a,b)" gives Arabic voice a and Latin voice b; everything after the first comma, blanks
    // included, is the Latin voice.
    CZelString voices(args);
    voices.TrimLeft(" (");
    voices.TrimRight(") ");
    int comma = voices.Find(',');
    if (comma < 0) {
        m_strArabicVoice.Empty();
        m_strLatinVoice = voices;
    } else {
        m_strArabicVoice = voices.Left(comma);
        m_strLatinVoice = voices.Mid(comma + 1);
    }
    return true;
}

int CTextAlrArEn::DetectCurrent(unsigned char c)
{
    if (c <= 32)
        return CLASS_BLANK;
    if (c == '\\')
        return CLASS_TAG;
    if (IsAsciiLetter(c) || IsLatin1256(c))
        return SCRIPT_LATIN;
    if (c >= 127)
        return SCRIPT_ARABIC;
    return CLASS_OTHER;
}

int CTextAlrArEn::DetectCurrent(unsigned short unit)
{
    // For 16-bit units, only 224-255 and ASCII letters are Latin, and only 0x600-0x6FF is Arabic;
    // other letters count as other.
    if (unit <= 32)
        return CLASS_BLANK;
    if (unit == '\\')
        return CLASS_TAG;
    if (IsAsciiLetter(unit) || (unit >= 224 && unit <= 255))
        return SCRIPT_LATIN;
    if (unit >= 0x600 && unit <= 0x6FF)
        return SCRIPT_ARABIC;
    return CLASS_OTHER;
}

void CTextAlrArEn::AdaptCText(CText* chunk, int script) const
{
    // Any other script value leaves the names unchanged but still sets both weights.
    if (script == SCRIPT_LATIN) {
        zelCopyField(chunk->m_info.szSpeaker, m_strLatinVoice.c_str());
        zelCopyField(chunk->m_info.szLanguage, m_strLatinLanguage.c_str());
    } else if (script == SCRIPT_ARABIC || script == -1) {
        zelCopyField(chunk->m_info.szSpeaker, m_strArabicVoice.c_str());
        zelCopyField(chunk->m_info.szLanguage, "Arabic");
    }
    chunk->m_rank.nSpeakerWeight = kScriptWeight;
    chunk->m_rank.nLanguageWeight = kScriptWeight;
}

void CTextAlrArEn::AddChunk(int cut, int script, bool otherSeen)
{
    const bool wide = m_lpText->IsWide();
    const size_t width = wide ? 2 : 1;
    const size_t count = static_cast<size_t>(cut - m_nRunStart);
    // The run's characters and a terminator, made into a text of its own
    // with the flags the text was made with: never a path, always of the
    // kind that was scanned.
    std::vector<char> copy((count + 1) * width, 0);
    // Positions count characters or units, so bytes are scaled by width; a 16-bit run [3, 7)
    // copies 8 bytes from byte 6 into a 10-byte buffer.
    memcpy(copy.data(), m_lpText->m_lpData + m_nRunStart * width, count * width);
    unsigned long flags = m_lpText->m_dwModuleFlags & ~static_cast<unsigned long>(ZELTTS_TXT_FILE | ZELTTS_TXT_TYPEMASK);
    flags |= wide ? ZELTTS_TXT_UNICODE : ZELTTS_TXT_ANSI;

    // The run was checked with its text: it is only filled here (the
    // module flags and tag switch come from the text in Process).
    CText* chunk = new CText(-1);
    // Nothing can be spoken for a run that failed, so the failure surfaces as bad_alloc once the
    // chunk is freed.
    if (!chunk->CreateFromText(copy.data(), flags)) {
        delete chunk;
        throw std::bad_alloc();
    }
    // A run at unit 3 of a chunk starting at byte 10 gets offset 16.
    chunk->m_dwOffset = m_lpText->m_dwOffset + static_cast<uint32_t>(m_nRunStart * width);
    AdaptCText(chunk, script);
    // Process fills only silences still kNotSet, so this 500 ms pause stays.
    if (otherSeen)
        chunk->m_dwTrailingSilence = kPauseSilence;
    m_lstChunks.AddTail(chunk);
}

template <typename Char>
void CTextAlrArEn::Scan(const Char* data)
{
    AdaptCText(m_lpText, SCRIPT_ARABIC);
    const bool tagsOn = !m_lpText->m_bTagsOff;
    const int length = static_cast<int>(m_lpText->GetLength());
    bool inTag = false;
    int tagStart = -1;
    bool otherSeen = false;
    for (m_nPos = 0; m_nPos < length; ++m_nPos) {
        int kind = DetectCurrent(data[m_nPos]);
        if (kind == CLASS_TAG) {
            if (!tagsOn)
                continue;
            inTag = !inTag;
            // Only the first tag after the run's last letter is kept, so several tags before a
            // change of script all go with the new run.
            if (inTag && tagStart == -1)
                tagStart = m_nPos;
        } else if (inTag) {
            continue;
        } else if (kind == CLASS_OTHER) {
            otherSeen = true;
        } else if (kind == SCRIPT_LATIN || kind == SCRIPT_ARABIC) {
            if (kind == m_nScript) {
                otherSeen = false;
                tagStart = -1;
                continue;
            }
            int cut = tagStart != -1 ? tagStart : m_nPos;
            // Nothing of the run precedes the cut, as when the text opens with a Latin letter at
            // 0; the text itself is re-asked instead of making an empty chunk.
            if (cut == m_nRunStart)
                AdaptCText(m_lpText, kind);
            else
                AddChunk(cut, m_nScript, otherSeen);
            m_nRunStart = cut;
            m_nScript = kind;
            tagStart = -1;
            otherSeen = false;
        }
    }
    // m_nRunStart stays 0 only if no chunk was made; otherwise [m_nRunStart, length) is the final
    // chunk.
    if (m_nRunStart != 0)
        AddChunk(length, m_nScript, false);
}

CText* CTextAlrArEn::Process(CText* text)
{
    if (!text)
        return static_cast<CText*>(m_lstChunks.RemoveHead());
    // Chunks of an earlier text left behind would land in the wrong place.
    Reset();
    m_lpText = text;
    m_nRunStart = m_nPos = 0;
    m_nScript = SCRIPT_ARABIC;

    // Other encodings are not scanned and come back whole, asking for Arabic.
    if (text->GetDataEncoding() == CText::ENCODING_ANSI)
        Scan(reinterpret_cast<const unsigned char*>(text->GetChars()));
    else if (text->GetDataEncoding() == CText::ENCODING_UNICODE)
        Scan(reinterpret_cast<const unsigned short*>(text->GetUnits()));

    if (m_lstChunks.IsEmpty()) {
        text->m_dwSpeed = CText::kNotSet;
        AdaptCText(text, m_nScript);
        return text;
    }

    list_item* head = m_lstChunks.GetHeadPosition();
    list_item* tail = m_lstChunks.GetTailPosition();
    for (list_item* position = head; position; position = position->next) {
        CText* chunk = static_cast<CText*>(position->data);
        chunk->m_wChunkFlags = 0;
        // Inner boundaries get 5 ms on each side.
        if (position != head && chunk->m_dwLeadingSilence == CText::kNotSet)
            chunk->m_dwLeadingSilence = kSwitchSilence;
        if (position != tail && chunk->m_dwTrailingSilence == CText::kNotSet)
            chunk->m_dwTrailingSilence = kSwitchSilence;
        chunk->m_dwSpeed = CText::kNotSet;
        // Only the head takes the text's first mark and only the tail its last, so the chunks
        // together span the text.
        if (position == head)
            chunk->m_wChunkFlags |= text->m_wChunkFlags & CText::CHUNK_FIRST;
        if (position == tail)
            chunk->m_wChunkFlags |= text->m_wChunkFlags & CText::CHUNK_LAST;
        chunk->CopyFromParent(text);
    }
    return static_cast<CText*>(m_lstChunks.RemoveHead());
}
