#ifndef ZEL_REGISTRY_H
#define ZEL_REGISTRY_H

// The table of configuration key names. Every key the engine opens is
// derived from one root key name, fixed once at start-up from where the
// engine library lies:
//   1. the "RootKey" value of the "Kernel" section of the first ini file
//      beside the library that exists of: the library's name with its
//      last extension replaced by "ini" ("libzeltts.so.0.1.ini" for
//      "libzeltts.so.0.1.0", the one name earlier releases read), and the
//      name without ".so" and version ("libzeltts.ini");
//   2. only when neither ini file exists: "ZelTts.conf" beside the
//      library, as "[<path>]";
//   3. else the root stays as it was ("[/usr/etc/ZelTts.conf]" at first).
// The value is taken without the blanks around it ("RootKey = [f.xml]"); an
// ini file whose RootKey is missing or empty keeps the previous root, and
// so does a ZelTts.conf beside it. The ini file's values Log and LogLevel
// of section Kernel ask for the log module (CLogQVTDyn::SetModuleChoice).
// What was found, and every mistake in the ini file, goes to the log.

enum enumTTSRegistryKeys {
    ZELTTS_KEY_ROOT = 0,
    ZELTTS_KEY_ROOT_COPY = 1,
    ZELTTS_KEY_LANG = 2,
    ZELTTS_KEY_FONT = 3,
    ZELTTS_KEY_RESERVED = 4,
    ZELTTS_KEY_MODULES = 5,
    ZELTTS_KEY_SYNT = 6,
    ZELTTS_KEY_RESERVED2 = 7,
    ZELTTS_KEY_DEBUG = 8,
    ZELTTS_KEY_ENGINE = 9,
};

// Fixes the root from the library's path and derives the other names.
// An empty path leaves the root as it is: configuration is never looked for
// in the working directory. Always 0.
int REGISTRY_Init(const char* libraryPath);

// The name of key 0 to 9 (4 and 7 are always empty); null for any other
// number. Valid until the next REGISTRY_Init.
const char* REGISTRY_GetKey(enumTTSRegistryKeys key);

#endif
