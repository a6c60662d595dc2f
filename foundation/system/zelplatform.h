#ifndef ZEL_PLATFORM_H
#define ZEL_PLATFORM_H

// Windows platform queries kept for callers of the exported interface;
// nothing here is Windows, so they answer with fixed "unknown" values.

#include "platform/zelexport.h"
#include "strings/zelstring.h"

ZEL_EXPORT int GetWindowsPlatformID();             // -1
ZEL_EXPORT int GetWindowsPlatformMajorVersion();   // -1
ZEL_EXPORT int GetWindowsPlatformMinorVersion();   // -1
ZEL_EXPORT int GetWindowsPlatformBuildNumber();    // 0
ZEL_EXPORT CZelString GetWindowsPlatformCSDVersion();  // empty

#endif
