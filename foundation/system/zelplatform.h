#ifndef ZEL_PLATFORM_H
#define ZEL_PLATFORM_H

// Windows platform queries kept for callers of the exported interface;
// nothing here is Windows, so they answer with fixed "unknown" values.

#include "platform/zelexport.h"
#include "platform/zelresult.h"
#include "strings/zelstring.h"

ZEL_EXPORT int GetWindowsPlatformID();             // ZEL_UNKNOWN
ZEL_EXPORT int GetWindowsPlatformMajorVersion();   // ZEL_UNKNOWN
ZEL_EXPORT int GetWindowsPlatformMinorVersion();   // ZEL_UNKNOWN
ZEL_EXPORT int GetWindowsPlatformBuildNumber();    // 0
ZEL_EXPORT CZelString GetWindowsPlatformCSDVersion();  // empty

#endif
