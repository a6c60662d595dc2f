// Loaded by the library path finder tests: answers the path of the file
// it was loaded from, as the finder sees it from inside the library.

#include <cstring>

#include "files/zelmodulepath.h"

extern "C" __attribute__((visibility("default"))) char* zelprobe_module_path()
{
    CZelString path;
    if (!zelGetCurrentModuleFileName(path))
        return nullptr;
    return strdup(path);
}
