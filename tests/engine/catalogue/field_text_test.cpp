// Texts copied into fixed record fields.

#include "catalogue/field_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each case names itself for SCOPED_TRACE, and expected is what an 8-byte field holds: at most 7
// bytes of text, then the terminator.
struct FieldCase {
    const char* what;
    const char* text;
    const char* expected;  // in a field of 8 bytes
};

const FieldCase kFields[] = {
    {"null", nullptr, ""},
    {"short", "abc", "abc"},
    {"exact fit", "abcdefg", "abcdefg"},
    {"cut", "abcdefghij", "abcdefg"},
    {"two-byte character across the cut", "abcdef\xC3\xA9z", "abcdef"},
    {"two-byte character before the cut", "abcde\xC3\xA9z", "abcde\xC3\xA9"},
    {"three-byte character across the cut", "abcde\xE2\x82\xAC", "abcde"},
    {"four-byte character across the cut", "abcd\xF0\x9F\x8E\xB5", "abcd"},
    {"stray continuation bytes are plain bytes", "abcdef\x80\x80\x80", "abcdef\x80"},
    {"latin-1 text", "caf\xE9 au lait", "caf\xE9 au"},
};

TEST(FieldText, CutsTerminatesAndZeroes)
{
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(c.what);
        char field[8];
        // The field is filled with '#' first so any byte the copy leaves unwritten shows up; the
        // loop below then checks that every byte after the text is zero, not just the first.
        memset(field, '#', sizeof field);
        zelCopyField(field, c.text);
        EXPECT_EQ(std::string(field), c.expected);
        for (size_t i = strlen(c.expected); i < sizeof field; ++i)
            EXPECT_EQ(field[i], '\0') << i;
    }
}

} // namespace
