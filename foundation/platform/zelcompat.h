#ifndef ZEL_COMPAT_H
#define ZEL_COMPAT_H

// String and number functions of the Windows run-time library that the
// foundation is written against and glibc lacks. libzeltts.so exports them
// with C names; every name with a leading underscore is a second entry that
// forwards to the plain one. Case-insensitive comparison anywhere in the
// project goes through stricmp/strnicmp, never through glibc's strcasecmp.
//
// Two of the run-time library's names are exported with the underscore
// only: _strcasecmp (stricmp's comparison) and _gcvt. Under the plain
// names strcasecmp and gcvt they would replace the C library's own
// functions for the whole process that loads the library, and every
// other library in it would compare and format by these rules instead.

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "platform/zelexport.h"
#include "platform/zelresult.h"

#ifdef __cplusplus
extern "C" {
#endif

// 8-bit texts. Bytes index the locale's case tables as signed values.
ZEL_EXPORT char* strlwr(char* text);
ZEL_EXPORT char* _strlwr(char* text);
ZEL_EXPORT char* strupr(char* text);
ZEL_EXPORT char* _strupr(char* text);
ZEL_EXPORT char* _strrev(char* text);
ZEL_EXPORT char* strset(char* text, int c);
ZEL_EXPORT char* _strset(char* text, int c);
ZEL_EXPORT char* strnset(char* text, int c, size_t n);
ZEL_EXPORT char* _strnset(char* text, int c, size_t n);
// -1, 0 or 1 from the lower-case forms taken as signed bytes.
ZEL_EXPORT int stricmp(const char* a, const char* b);
ZEL_EXPORT int _strcasecmp(const char* a, const char* b);
// 0, or lower(a[i]) - lower(b[i]) of the first pair that differs.
ZEL_EXPORT int strnicmp(const char* a, const char* b, size_t n);
ZEL_EXPORT int _strnicmp(const char* a, const char* b, size_t n);
// The first character of text not in set; NULL when there is none.
ZEL_EXPORT char* strspnp(const char* text, const char* set);
ZEL_EXPORT char* _strspnp(const char* text, const char* set);

// Wide texts (wchar_t, 32-bit here), case through towlower/towupper.
ZEL_EXPORT wchar_t* wcslwr(wchar_t* text);
ZEL_EXPORT wchar_t* _wcslwr(wchar_t* text);
ZEL_EXPORT wchar_t* wcsupr(wchar_t* text);
ZEL_EXPORT wchar_t* _wcsupr(wchar_t* text);
ZEL_EXPORT wchar_t* wcsrev(wchar_t* text);
ZEL_EXPORT wchar_t* _wcsrev(wchar_t* text);
ZEL_EXPORT wchar_t* wstrrev(wchar_t* text);
ZEL_EXPORT wchar_t* _wstrrev(wchar_t* text);
ZEL_EXPORT wchar_t* wcsset(wchar_t* text, wchar_t c);
ZEL_EXPORT wchar_t* _wcsset(wchar_t* text, wchar_t c);
ZEL_EXPORT wchar_t* wcsnset(wchar_t* text, wchar_t c, size_t n);
ZEL_EXPORT wchar_t* _wcsnset(wchar_t* text, wchar_t c, size_t n);
ZEL_EXPORT int wcsicmp(const wchar_t* a, const wchar_t* b);
ZEL_EXPORT int _wcsicmp(const wchar_t* a, const wchar_t* b);
ZEL_EXPORT int wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n);
ZEL_EXPORT int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n);
ZEL_EXPORT int wtoi(const wchar_t* text);
ZEL_EXPORT int _wtoi(const wchar_t* text);
ZEL_EXPORT wchar_t* wcsspnp(const wchar_t* text, const wchar_t* set);
ZEL_EXPORT wchar_t* _wcsspnp(const wchar_t* text, const wchar_t* set);

// Numbers to text, digits '0'..'9' then 'A' onward, most significant first.
// A radix below 2 writes an empty text. The buffer must hold 33 characters
// (34 for itow).
ZEL_EXPORT char* ultoa(uint32_t value, char* buffer, int radix);
ZEL_EXPORT char* _ultoa(uint32_t value, char* buffer, int radix);
ZEL_EXPORT wchar_t* itow(int value, wchar_t* buffer, int radix);
ZEL_EXPORT wchar_t* _itow(int value, wchar_t* buffer, int radix);
// "%.*g" of value with digits significant digits.
ZEL_EXPORT char* _gcvt(double value, int digits, char* buffer);
// Always fails: errno ENOSYS, ZEL_FAILED.
ZEL_EXPORT int heapmin(void);
ZEL_EXPORT int _heapmin(void);

#ifdef __cplusplus
}
#endif

#endif
