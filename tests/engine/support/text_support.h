#ifndef ZEL_TEST_TEXT_SUPPORT_H
#define ZEL_TEST_TEXT_SUPPORT_H

// Helpers for the input-text tests: making texts, reading their data back,
// running a preprocessor to the end.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/text.h"
#include "text/text_prepro.h"

namespace zeltest {

inline std::unique_ptr<CText> MakeText(const void* text, unsigned long flags)
{
    auto t = std::make_unique<CText>(-1);
    EXPECT_TRUE(t->CreateText(text, flags));
    return t;
}

// Characters of an 8-bit text, or units of a wide one.
inline std::string Chars(const CText& t)
{
    return std::string(t.GetChars() ? t.GetChars() : "", t.IsWide() ? 0 : t.GetLength());
}

inline std::u16string Units(const CText& t)
{
    return t.IsWide() ? std::u16string(t.GetUnits(), t.GetLength()) : std::u16string();
}

// What a preprocessor made of a text: the text itself (whole), or its
// chunks in order.
struct Processed {
    bool whole = false;
    std::vector<std::unique_ptr<CText>> chunks;
};

// Runs prepro over text; the chunks are owned by the result, text stays
// the caller's.
inline Processed RunPrepro(CTextPrepro& prepro, CText* text)
{
    Processed result;
    CText* first = prepro.Process(text);
    if (first == text) {
        result.whole = true;
        return result;
    }
    if (first)
        result.chunks.emplace_back(first);
    while (CText* next = prepro.Process(nullptr))
        result.chunks.emplace_back(next);
    return result;
}

}  // namespace zeltest

#endif
