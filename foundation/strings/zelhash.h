#ifndef ZEL_HASH_H
#define ZEL_HASH_H

// Text keys and hash functions: ZelCrc names the System V semaphores of
// named mutexes, CZelStringHash spreads the document cache.

#include "platform/zelexport.h"
#include "strings/zelstring.h"

// 32-bit key of a text (a CRC-16 style shift register whose upper bits are
// kept); 0 for an empty or null text.
ZEL_EXPORT unsigned int ZelCrc(const char* text);

// Standard CRC-32 (IEEE 802.3, reflected) of the string's bytes, embedded
// NULs included.
ZEL_EXPORT unsigned int CZelStringHash(const CZelString& text);

// The value itself.
ZEL_EXPORT unsigned int IntHash(const int& value);

#endif
