#ifndef ZEL_TEXT_TAG_H
#define ZEL_TEXT_TAG_H

// CTextTag: one in-text tag, read by the one rule every part of the engine
// uses. A tag is written "\name=value\" or "\name\"; what stands between
// the backslashes (the inner text, which a language module hands on in a
// phoneme's lpTags) reads as a name, an optional '=' and a value. Blanks
// before the name, around the '=' and after the value are ignored; the
// name and the value are taken in lower case (names and word values mean
// the same in any case). Blanks inside the name or the value stay.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zeltts/ttsrecords.h>
#include "strings/zelstring.h"

class CTextTag {
public:
    // The tag whose inner text is the length bytes at inner (up to a 0).
    CTextTag(const char* inner, size_t length);
    explicit CTextTag(const char* inner);

    // Each tag of a phoneme, in order (null strings skipped).
    static std::vector<CTextTag> Of(const tagTTSPhoneme* phoneme);

    const CZelString& Name() const { return m_strName; }
    const CZelString& Value() const { return m_strValue; }
    // True when an '=' was written after the name.
    bool HasValue() const { return m_bHasValue; }
    // The tag is "name=value" (value possibly empty) with this name.
    bool IsValued(const char* name) const;
    // The decimal number the value starts with, with its sign, held to the
    // 64-bit range; false when the value starts with no number.
    bool Number(int64_t& number) const;

private:
    void Read(const char* inner, size_t length);

    CZelString m_strName;
    CZelString m_strValue;
    bool m_bHasValue = false;
};

#endif
