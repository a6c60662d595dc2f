/*
 * Parses configuration numbers through strtoll and strtod_l so that results do not vary by
 * platform or the application's locale. The integer readers all share ReadLongLong, which maps
 * null to 0 and relies on strtoll saturating at the 64-bit limits; each then clamps to its 32-bit
 * type.
 */
#include "catalogue/config_number.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <locale.h>

#include "platform/zelimmortal.h"

namespace {

long long ReadLongLong(const char* text, int base)
{
    if (!text)
        return 0;
    return strtoll(text, nullptr, base);
}

// The "C" numeric locale, made once and kept for the life of the process.
locale_t NumericC()
{
    static ZelImmortal<locale_t> c(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr)));
    return c.get();
}

} // namespace

int32_t zelConfigDecimal(const char* text)
{
    // For example, "5000000000" reads as 5000000000, which is above INT32_MAX, so INT32_MAX is
    // returned.
    long long value = ReadLongLong(text, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t zelConfigUnsigned(const char* text)
{
    long long value = ReadLongLong(text, 10);
    if (value > static_cast<long long>(UINT32_MAX))
        return UINT32_MAX;
    // For example, "-1" stays -1 and converts to 4294967295, while anything below INT32_MIN
    // converts as INT32_MIN does, to 2147483648.
    if (value < INT32_MIN)
        value = INT32_MIN;
    return static_cast<uint32_t>(value);
}

double zelConfigReal(const char* text)
{
    if (!text)
        return 0.0;
    locale_t c = NumericC();
    // A failed newlocale yields a null locale, and then plain strtod uses whatever locale is
    // current.
    return c ? strtod_l(text, nullptr, c) : strtod(text, nullptr);
}

uint32_t zelConfigHex(const char* text)
{
    long long value = ReadLongLong(text, 16);
    if (value > static_cast<long long>(UINT32_MAX))
        return UINT32_MAX;
    if (value < 0)
        return static_cast<uint32_t>(value < INT32_MIN ? INT32_MIN : value);
    return static_cast<uint32_t>(value);
}

bool zelConfigWhole(const char* text, int64_t& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    // errno is cleared first, because strtoll sets ERANGE only on overflow and leaves it alone on
    // success.
    errno = 0;
    const long long number = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    while (isspace(static_cast<unsigned char>(*end)))
        ++end;
    // For example, "12.5" stops at '.', so it is rejected and value keeps its old contents.
    if (*end != '\0')
        return false;
    value = number;
    return true;
}
