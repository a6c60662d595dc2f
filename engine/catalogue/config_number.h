#ifndef ZEL_CONFIG_NUMBER_H
#define ZEL_CONFIG_NUMBER_H

#include <cstdint>

// Numbers written in configuration values and ini files. Each reads what
// strtol, strtoul or strtod would (leading blanks, sign, digits up to the
// first other character; 0 when there are none), with results that do not
// depend on the architecture or on the application's locale.

// Base 10, clamped to the signed 32-bit range.
int32_t zelConfigDecimal(const char* text);
// Base 10 as a 32-bit word: negative numbers wrap the way a C conversion
// of the signed value does, larger ones are clamped.
uint32_t zelConfigUnsigned(const char* text);
// A decimal fraction with "." as its separator.
double zelConfigReal(const char* text);
// Hexadecimal digits (an optional "0x" included), 0 when there are none.
uint32_t zelConfigHex(const char* text);
// A whole base-10 number and nothing else but blanks around it; false for
// anything more or less (no digits, a fraction, an exponent, a word after
// the digits, a number beyond 64 bits), value then untouched.
bool zelConfigWhole(const char* text, int64_t& value);

#endif
