#include "text/text_pieces.h"

#include <cstring>

#include "text/text.h"
#include <zeltts/zeltts.h>

namespace {

bool IsBlank(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A position between two characters: not after the first unit of a
// surrogate pair, nor before a continuation byte of UTF-8.
bool IsCharacterStart(const CText& text, uint32_t at)
{
    if (text.IsWide()) {
        const char16_t before = text.GetUnits()[at - 1];
        return before < 0xD800 || before > 0xDBFF;
    }
    const unsigned char c = static_cast<unsigned char>(text.GetChars()[at]);
    return c < 0x80 || c > 0xBF;
}

// A character takes at most this many bytes of UTF-8 or units of UTF-16
// after its first.
constexpr uint32_t kMoreBytes = 3;
constexpr uint32_t kMoreUnits = 1;

// The last place at or before end where a character starts (after start);
// end itself when none is that near (the bytes are no UTF-8).
uint32_t LastCharacterStart(const CText& text, uint32_t start, uint32_t end)
{
    const uint32_t most = text.IsWide() ? kMoreUnits : kMoreBytes;
    for (uint32_t cut = end; cut > start && end - cut <= most; --cut) {
        if (IsCharacterStart(text, cut))
            return cut;
    }
    return end;
}

}  // namespace

CTextPieces::~CTextPieces()
{
    Reset();
}

bool CTextPieces::Init(const char*)
{
    return true;
}

void CTextPieces::Reset()
{
    while (!m_lstChunks.IsEmpty())
        delete static_cast<CText*>(m_lstChunks.RemoveHead());
}

uint32_t CTextPieces::PieceEnd(const CText& text, uint32_t start, uint32_t length)
{
    if (length - start <= ZELTTS_SENTENCE_LIMIT)
        return length;
    const bool wide = text.IsWide();
    auto at = [&](uint32_t i) -> uint32_t {
        return wide ? text.GetUnits()[i] : static_cast<unsigned char>(text.GetChars()[i]);
    };
    const uint32_t end = start + ZELTTS_SENTENCE_LIMIT;
    // Tags pair their backslashes as the module reads them: a piece
    // starts outside a tag, and is cut outside one where it can be. A
    // window without a backslash is searched from its end, where its cut
    // mostly lies.
    const bool tags = !text.m_bTagsOff;
    bool backslash = false;
    if (tags && !wide)
        backslash = memchr(text.GetChars() + start, '\\', end - start) != nullptr;
    for (uint32_t i = start; tags && wide && !backslash && i < end; ++i)
        backslash = at(i) == '\\';
    if (!backslash) {
        for (uint32_t i = end - 1; i > start; --i) {
            if (at(i) == '.' && IsBlank(at(i + 1)))
                return i + 1;
        }
        for (uint32_t i = end - 1; i > start; --i) {
            if (IsBlank(at(i)))
                return i;
        }
        return LastCharacterStart(text, start, end);
    }
    bool inTag = false;
    uint32_t afterStop = 0, atBlank = 0, outside = 0, free = 0;
    for (uint32_t i = start; i < end; ++i) {
        const uint32_t c = at(i);
        if (tags && c == '\\')
            inTag = !inTag;
        if (inTag)
            continue;
        const uint32_t next = i + 1;
        if (c == '.' && IsBlank(at(next)))
            afterStop = next;
        if (IsBlank(c) && i > start)
            atBlank = i;
        if (IsCharacterStart(text, next))
            outside = next;
        free = next;
    }
    if (afterStop)
        return afterStop;
    if (atBlank)
        return atBlank;
    // At a character near the last place outside a tag, else at that
    // place (the bytes are no UTF-8).
    const uint32_t most = wide ? kMoreUnits : kMoreBytes;
    if (outside && free - outside <= most)
        return outside;
    if (free)
        return free;
    // Within a tag longer than the limit.
    return LastCharacterStart(text, start, end);
}

CText* CTextPieces::Process(CText* text)
{
    if (!text)
        return static_cast<CText*>(m_lstChunks.RemoveHead());
    Reset();
    const uint32_t length = text->GetLength();
    if (length <= ZELTTS_SENTENCE_LIMIT)
        return text;
    for (uint32_t start = 0; start < length;) {
        const uint32_t end = PieceEnd(*text, start, length);
        m_lstChunks.AddTail(new CText(text, static_cast<int>(start), static_cast<int>(end)));
        start = end;
    }
    // The pieces keep the text's request, silences and speed.
    GiveEnds(m_lstChunks, *text);
    return static_cast<CText*>(m_lstChunks.RemoveHead());
}
