/*
 * Wraps dlopen, dlsym and dlclose around one library handle. Load opens a library and remembers
 * its path, Unload closes it and clears the path, and m_nError holds -1 after a failed open or
 * close and 0 after a success.
 */
#include "platform/zellibdyn.h"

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
    // A second Load while a library is open returns 0 and leaves m_nError and the path as they
    // were.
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
    // glibc's dlopen of NULL or "" returns the main program.
    m_hLib = (path && *path) ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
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
