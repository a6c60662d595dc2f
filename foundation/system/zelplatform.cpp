/*
 * Answers each Windows platform query with a fixed value: ZEL_UNKNOWN, 0 for the build, or an
 * empty string.
 */
#include "system/zelplatform.h"

int GetWindowsPlatformID() { return ZEL_UNKNOWN; }
int GetWindowsPlatformMajorVersion() { return ZEL_UNKNOWN; }
int GetWindowsPlatformMinorVersion() { return ZEL_UNKNOWN; }
int GetWindowsPlatformBuildNumber() { return 0; }
CZelString GetWindowsPlatformCSDVersion() { return CZelString(); }
