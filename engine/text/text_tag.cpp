#include "text/text_tag.h"

#include <climits>
#include <cstdlib>
#include <cstring>

CTextTag::CTextTag(const char* inner, size_t length)
{
    Read(inner, length);
}

CTextTag::CTextTag(const char* inner)
{
    Read(inner, inner ? strlen(inner) : 0);
}

void CTextTag::Read(const char* inner, size_t length)
{
    if (!inner)
        return;
    length = strnlen(inner, length);
    // Longer than a string holds: read as much as it holds.
    if (length > static_cast<size_t>(INT_MAX))
        length = INT_MAX;
    CZelString whole(inner, static_cast<int>(length));
    whole.MakeLower();
    const int equals = whole.Find('=');
    if (equals < 0) {
        m_strName = whole;
    } else {
        m_bHasValue = true;
        m_strName = whole.Left(equals);
        m_strValue = whole.Mid(equals + 1);
        m_strValue.TrimLeft();
        m_strValue.TrimRight();
    }
    m_strName.TrimLeft();
    m_strName.TrimRight();
}

std::vector<CTextTag> CTextTag::Of(const tagTTSPhoneme* phoneme)
{
    std::vector<CTextTag> tags;
    if (!phoneme || !phoneme->lpTags)
        return tags;
    tags.reserve(phoneme->dwTagCount);
    for (uint32_t i = 0; i < phoneme->dwTagCount; ++i) {
        if (phoneme->lpTags[i])
            tags.emplace_back(phoneme->lpTags[i]);
    }
    return tags;
}

bool CTextTag::IsValued(const char* name) const
{
    return m_bHasValue && m_strName == name;
}

bool CTextTag::Number(int64_t& number) const
{
    const char* text = m_strValue.c_str();
    // Digits right at the start (after a sign): blanks were trimmed, and
    // none may stand between the sign and the digits.
    const char* digits = (*text == '+' || *text == '-') ? text + 1 : text;
    if (*digits < '0' || *digits > '9')
        return false;
    // strtoll holds a number beyond its range to the range.
    number = static_cast<int64_t>(strtoll(text, nullptr, 10));
    return true;
}
