#ifndef ZEL_LIBDYN_H
#define ZEL_LIBDYN_H

// CZelLibDyn: one shared library loaded at run time, with lookup of its
// functions by name. The language-module binding and the voice derive from
// it; they keep Load(const char*) in its slot and may replace Unload().

#include "strings/zelstring.h"

class CZelLibDyn {
public:
    CZelLibDyn();
    virtual ~CZelLibDyn();

    // The object owns its handle: a copy would close the library twice.
    CZelLibDyn(const CZelLibDyn&) = delete;
    CZelLibDyn& operator=(const CZelLibDyn&) = delete;

    // 1 when the library was loaded; 0 when one is loaded already (nothing
    // changes) or the path cannot be loaded (error -1). A null or empty path
    // is refused: dlopen would hand back the main program instead.
    virtual int Load(const char* path);
    // Closes the library; error -1 when nothing was loaded.
    virtual void Unload();

    // NULL when nothing is loaded or the library lacks the name.
    void* GetSymbol(const char* name) const { return GetSymbol(m_hLib, name); }
    static void* GetSymbol(void* handle, const char* name);

    int GetError() const { return m_nError; }
    bool IsLoaded() const { return m_hLib != nullptr; }
    const CZelString& GetPath() const { return m_strPath; }

protected:
    // dlopen with every symbol resolved at once, local scope; the result
    // (NULL on failure) becomes the handle.
    void* OpenLib(const char* path);
    // 0 for a NULL handle, else dlclose and 1.
    static int CloseLib(void* handle);

    int m_nError;
    void* m_hLib;
    CZelString m_strPath;
};

#endif
