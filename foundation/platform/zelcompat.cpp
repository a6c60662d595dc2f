/*
 * Supplies string and number helpers of the Windows run-time as C functions, in narrow and wide
 * forms: case mapping, reversal, filling, case-insensitive comparison, span, and integer and float
 * formatting. A few templates in the anonymous namespace do the work for both char and wchar_t.
 * Most underscore-prefixed names forward to a plain twin. The in-place functions write through the
 * caller's buffer, return that same pointer and never change a string's length.
 */
#include "platform/zelcompat.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

namespace {

// The locale's tables are indexed by the byte taken as signed, so
// 0x80..0xFF use the entries for -128..-1, as the Windows run-time did.
inline int LowerByte(char c)
{
    return tolower(static_cast<signed char>(c));
}

inline int UpperByte(char c)
{
    return toupper(static_cast<signed char>(c));
}

template <typename Char, typename Map>
Char* MapText(Char* text, Map map)
{
    // Stops at the terminator, so the text must be null-terminated. An empty string comes back
    // untouched.
    for (Char* p = text; *p; ++p)
        *p = static_cast<Char>(map(*p));
    return text;
}

inline wint_t LowerWide(wchar_t c)
{
    return towlower(static_cast<wint_t>(c));
}

inline wint_t UpperWide(wchar_t c)
{
    return towupper(static_cast<wint_t>(c));
}

template <typename Char>
Char* ReverseText(Char* text)
{
    Char* end = text;
    while (*end)
        ++end;
    // Swaps from both ends toward the middle: for "abc" it swaps a and c, then begin meets end at
    // b and stops, giving "cba". An empty string skips the loop.
    for (Char* begin = text; begin < end;) {
        --end;
        Char c = *begin;
        *begin++ = *end;
        *end = c;
    }
    return text;
}

template <typename Char>
Char* SetText(Char* text, Char c, size_t n)
{
    // Writes c over at most n characters and never past the terminator, so the length is kept.
    // strset passes the largest size_t to fill the whole string.
    for (Char* p = text; n > 0 && *p; ++p, --n)
        *p = c;
    return text;
}

template <typename Char>
Char* SpanNot(const Char* text, const Char* set)
{
    for (; *text; ++text) {
        const Char* s = set;
        while (*s && *s != *text)
            ++s;
        // No match was found in the set, so this is the first character outside it: text "aab"
        // with set "a" yields a pointer to 'b'. The result is null when every character is in the
        // set.
        if (!*s)
            return const_cast<Char*>(text);
    }
    return nullptr;
}

// Digits least significant first, then the sign, then reversed in place.
template <typename Char>
Char* NumberText(uint32_t magnitude, bool negative, Char* buffer, int radix)
{
    Char* p = buffer;
    // A radix below 2 writes only the terminator, giving an empty string. Digits above 9 take
    // capital letters, so 255 in radix 16 becomes F, F and reads "FF".
    if (radix >= 2) {
        const uint32_t base = static_cast<uint32_t>(radix);
        do {
            uint32_t digit = magnitude % base;
            magnitude /= base;
            *p++ = static_cast<Char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
        } while (magnitude != 0);
        // The sign goes after the digits because the buffer is reversed next: -10 in radix 10
        // builds "01-" and becomes "-10".
        if (negative)
            *p++ = '-';
    }
    *p = 0;
    return ReverseText(buffer);
}

}  // namespace

extern "C" {

char* strlwr(char* text) { return MapText(text, LowerByte); }

char* _strlwr(char* text) { return strlwr(text); }

char* strupr(char* text) { return MapText(text, UpperByte); }

char* _strupr(char* text) { return strupr(text); }

char* _strrev(char* text) { return ReverseText(text); }

char* strset(char* text, int c) { return SetText(text, static_cast<char>(c), static_cast<size_t>(-1)); }
char* _strset(char* text, int c) { return strset(text, c); }

char* strnset(char* text, int c, size_t n) { return SetText(text, static_cast<char>(c), n); }
char* _strnset(char* text, int c, size_t n) { return strnset(text, c, n); }

int stricmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // Both sides are compared as signed chars, so bytes 0x80..0xFF sort below every ASCII
        // character. The result is only -1, 0 or 1.
        signed char la = static_cast<signed char>(LowerByte(*a));
        signed char lb = static_cast<signed char>(LowerByte(*b));
        if (la != lb)
            return la < lb ? -1 : 1;
        // A terminator on a with equal lowered bytes ends both strings together, so they are
        // equal.
        if (*a == 0)
            return 0;
    }
}

int _strcasecmp(const char* a, const char* b) { return stricmp(a, b); }

int strnicmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        int la = LowerByte(a[i]);
        int lb = LowerByte(b[i]);
        // Unlike stricmp, this returns the raw difference of the lowered values rather than -1 or
        // 1. An n of 0 compares nothing and returns 0.
        if (la != lb)
            return la - lb;
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int _strnicmp(const char* a, const char* b, size_t n) { return strnicmp(a, b, n); }

char* strspnp(const char* text, const char* set) { return SpanNot(text, set); }
char* _strspnp(const char* text, const char* set) { return strspnp(text, set); }

wchar_t* wcslwr(wchar_t* text) { return MapText(text, LowerWide); }

wchar_t* _wcslwr(wchar_t* text) { return wcslwr(text); }

wchar_t* wcsupr(wchar_t* text) { return MapText(text, UpperWide); }

wchar_t* _wcsupr(wchar_t* text) { return wcsupr(text); }

wchar_t* wcsrev(wchar_t* text) { return ReverseText(text); }
wchar_t* _wcsrev(wchar_t* text) { return wcsrev(text); }
wchar_t* wstrrev(wchar_t* text) { return ReverseText(text); }
wchar_t* _wstrrev(wchar_t* text) { return wstrrev(text); }

wchar_t* wcsset(wchar_t* text, wchar_t c) { return SetText(text, c, static_cast<size_t>(-1)); }
wchar_t* _wcsset(wchar_t* text, wchar_t c) { return wcsset(text, c); }

wchar_t* wcsnset(wchar_t* text, wchar_t c, size_t n) { return SetText(text, c, n); }
wchar_t* _wcsnset(wchar_t* text, wchar_t c, size_t n) { return wcsnset(text, c, n); }

int wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        wint_t la = LowerWide(a[i]);
        wint_t lb = LowerWide(b[i]);
        // Clamps to -1 or 1, and a shared terminator ends the comparison before n is reached.
        if (la != lb)
            return la < lb ? -1 : 1;
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n) { return wcsnicmp(a, b, n); }

// The largest size_t as n lets only the terminator end the comparison.
int wcsicmp(const wchar_t* a, const wchar_t* b) { return wcsnicmp(a, b, static_cast<size_t>(-1)); }
int _wcsicmp(const wchar_t* a, const wchar_t* b) { return wcsicmp(a, b); }

// Parses a leading decimal number with wcstol and narrows the long to int. Text without digits
// gives 0.
int wtoi(const wchar_t* text) { return static_cast<int>(wcstol(text, nullptr, 10)); }
int _wtoi(const wchar_t* text) { return wtoi(text); }

wchar_t* wcsspnp(const wchar_t* text, const wchar_t* set) { return SpanNot(text, set); }
wchar_t* _wcsspnp(const wchar_t* text, const wchar_t* set) { return wcsspnp(text, set); }

char* ultoa(uint32_t value, char* buffer, int radix) { return NumberText(value, false, buffer, radix); }
char* _ultoa(uint32_t value, char* buffer, int radix) { return ultoa(value, buffer, radix); }

wchar_t* itow(int value, wchar_t* buffer, int radix)
{
    // The magnitude in unsigned arithmetic, so INT_MIN has one too.
    uint32_t magnitude = static_cast<uint32_t>(value);
    // For example, -5 converts to 4294967291, and 0u minus that wraps to 5.
    if (value < 0)
        magnitude = 0u - magnitude;
    return NumberText(magnitude, value < 0, buffer, radix);
}

wchar_t* _itow(int value, wchar_t* buffer, int radix) { return itow(value, buffer, radix); }

char* _gcvt(double value, int digits, char* buffer)
{
    // The buffer must be large enough for the requested significant digits plus sign, point and
    // exponent.
    sprintf(buffer, "%.*g", digits, value);
    return buffer;
}

int heapmin(void)
{
    // Always fails and sets errno to ENOSYS, so callers see the operation as unsupported.
    errno = ENOSYS;
    return ZEL_FAILED;
}

int _heapmin(void) { return heapmin(); }

}  // extern "C"
