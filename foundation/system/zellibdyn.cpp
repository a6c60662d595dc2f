#include "system/zellibdyn.h"

#include <dlfcn.h>

CZelLibDyn::CZelLibDyn()
    : m_nError(0)
    , m_hLib(nullptr)
{
}

CZelLibDyn::~CZelLibDyn()
{
    CZelLibDyn::Unload();
}

int CZelLibDyn::Load(const char* path)
{
    if (m_hLib)
        return 0;
    if (!OpenLib(path)) {
        m_nError = -1;
        return 0;
    }
    m_strPath = path;
    m_nError = 0;
    return 1;
}

void CZelLibDyn::Unload()
{
    if (!CloseLib(m_hLib)) {
        m_nError = -1;
        return;
    }
    m_hLib = nullptr;
    m_nError = 0;
    m_strPath.Empty();
}

void* CZelLibDyn::OpenLib(const char* path)
{
#ifdef ZEL_KEEP_LIBRARIES_LOADED
    // The fuzzing build: libFuzzer keeps pointers into the coverage
    // counters of every library it saw, so no library is ever unmapped.
    const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
    const int flags = RTLD_NOW | RTLD_LOCAL;
#endif
    // glibc's dlopen of NULL or "" returns the main program.
    m_hLib = (path && *path) ? dlopen(path, flags) : nullptr;
    return m_hLib;
}

void* CZelLibDyn::GetSymbol(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}

int CZelLibDyn::CloseLib(void* handle)
{
    if (!handle)
        return 0;
    dlclose(handle);
    return 1;
}
