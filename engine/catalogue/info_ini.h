#ifndef ZEL_INFO_INI_H
#define ZEL_INFO_INI_H

// Language and voice ini files (named by the "Info" value of their keys)
// are installed scrambled.

#include "config/zelini.h"

// The reader of the file, or null when it does not load.
CZelIni* zelLoadInfoIni(const char* path);

#endif
