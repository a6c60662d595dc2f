#include "system/zelplatform.h"

int GetWindowsPlatformID() { return -1; }
int GetWindowsPlatformMajorVersion() { return -1; }
int GetWindowsPlatformMinorVersion() { return -1; }
int GetWindowsPlatformBuildNumber() { return 0; }
CZelString GetWindowsPlatformCSDVersion() { return CZelString(); }
