// Feeds the readers of numbers in configuration values and ini files
// (decimal, unsigned, hexadecimal, whole and fractional) with the input as
// one text, in a process whose locale writes fractions with a decimal
// comma, and checks them against each other: a whole number reads the
// same as a decimal one, an unsigned reading agrees with the decimal one
// where both hold the value, and a fraction reads as the "C" locale reads
// it, whatever the application's locale.

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "catalogue/config_number.h"
#include "fuzz_support.h"

namespace {

const size_t kMaxText = 256;

// The "C" locale, to read the fraction the way the configuration writes it.
locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// A locale with a decimal comma for the whole process, set once.
bool CommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name))
            return true;
    }
    return false;
}

int64_t Clamped(int64_t value, int64_t low, int64_t high)
{
    return value < low ? low : value > high ? high : value;
}

bool SameReal(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool comma = CommaLocale();
    (void)comma;
    if (size > kMaxText)
        return 0;
    zelfuzz::ExactText text(std::string(reinterpret_cast<const char*>(data), size));
    const char* value = text.get();

    const int32_t decimal = zelConfigDecimal(value);
    const uint32_t unsignedValue = zelConfigUnsigned(value);
    const uint32_t hex = zelConfigHex(value);
    (void)hex;
    int64_t whole = 0x5A5A5A5A;
    if (zelConfigWhole(value, whole)) {
        zelfuzz::Check(decimal == Clamped(whole, INT32_MIN, INT32_MAX), "a whole number read otherwise as decimal");
        if (whole >= 0)
            zelfuzz::Check(unsignedValue == Clamped(whole, 0, UINT32_MAX), "a whole number read otherwise as unsigned");
    } else {
        zelfuzz::Check(whole == 0x5A5A5A5A, "a refused whole number changed the value");
    }
    if (decimal >= 0 && decimal < INT32_MAX)
        zelfuzz::Check(unsignedValue == static_cast<uint32_t>(decimal), "decimal and unsigned readings disagree");

    const double real = zelConfigReal(value);
    zelfuzz::Check(SameReal(real, strtod_l(value, nullptr, CLocale())), "a fraction read through the locale");
    return 0;
}
