#ifndef ZEL_INI_VARS_H
#define ZEL_INI_VARS_H

// Variables of ini files and their process-wide container.
//
// Variable names carry their percent signs: '%X%' is local to the file
// that defines it, '%::X%' is global, and '%MODULE.X%' refers to the
// local '%X%' of the file whose "%NAME%" variable is MODULE. The container
// knows every file that has a variable section and every global variable,
// so one file's values can refer to another file's variables.
//
// The container is shared by every thread of the process: each of its
// operations, and every CZelIni operation that reaches variables, holds
// zelConfigLock().

#include "strings/zellist.h"
#include "strings/zelstring.h"

class CZelIni;

// A text that may be absent (null), as opposed to empty.
class CZelOptText {
public:
    CZelOptText() = default;
    explicit CZelOptText(const char* text) { Set(text); }
    void Set(const char* text)
    {
        m_bSet = text != nullptr;
        m_str = text;
    }
    void Clear() { Set(nullptr); }
    const char* Get() const { return m_bSet ? m_str.c_str() : nullptr; }
    bool IsSet() const { return m_bSet; }

private:
    CZelString m_str;
    bool m_bSet = false;
};

class CVar {
public:
    CVar(const char* name, const char* value, const char* comment, bool global, CZelIni* module);
    CVar(const CVar&) = delete;
    CVar& operator=(const CVar&) = delete;

    const char* GetName() const { return m_lpszName; }
    // The expanded value when there is one, else the value as read or set.
    const char* GetValue() const { return m_lpszValue.IsSet() ? m_lpszValue.Get() : GetRealValue(); }
    const char* GetRealValue() const { return m_lpszRealValue; }
    const char* GetComment() const { return m_lpszComment; }
    CZelIni* GetModule() const { return m_lpModule; }
    bool IsGlobal() const { return m_bGlobal; }
    bool IsReadOnly() const { return m_bReadOnly; }
    // Replaces the value and drops its expansion; false for a null value or
    // a read-only variable.
    bool SetVar(const char* value);
    // '%MODULE.X%' for a variable of a file with a module name, else the
    // plain name.
    const char* GetFullName();

private:
    friend class CVarContainer;
    friend class CZelIni;

    CZelString m_lpszName;
    CZelString m_lpszFullName;
    CZelString m_lpszComment;
    CZelString m_lpszRealValue;
    CZelOptText m_lpszValue;
    bool m_bGlobal;
    bool m_bReadOnly = false;
    CZelIni* m_lpModule;
};

class CVarContainer {
public:
    // The one container of the process (of this copy of the library).
    static CVarContainer& Instance();
    // Frees the container and its globals when no file is registered; runs
    // when the process ends or the library is unloaded. While a file is
    // registered (an ini reader destroyed later in static destruction)
    // the container stays, so that reader still finds it.
    static void ReleaseUnused();

    // '%...%'.
    static bool IsVar(const char* name);
    // A variable name without ".": '%X%', and the global form '%::X%'.
    static bool IsVarLocal(const char* name);
    // The one test of a global name, for the reader and the container:
    // '%::X%'.
    static bool IsVarGlobal(const char* name);
    // '%MODULE.X%' into "MODULE" and '%X%'; false (both empty) otherwise.
    static bool ExtractParts(const char* name, CZelString& module, CZelString& var);
    static bool CreateFullName(const char* module, const char* name, CZelString& out);

    // Registers a file once; false when it already is.
    bool AddIni(CZelIni* ini);
    // Unregisters a file and forgets it as the origin of any global.
    bool RemoveIni(CZelIni* ini);
    CZelIni* FindModule(const char* module);

    CVar* GetVar(const char* name, CZelIni* ini);
    // Takes the variable into the globals or into its file's variables;
    // false (the caller still owns it) when it has no place.
    bool AddVar(CVar* var);
    bool AddVar(const char* name, const char* value, CZelIni* ini);
    // Sets '%MODULE.X%' in a registered module.
    bool SetVar(const char* name, const char* value);

    // Replaces variable references in text, pass after pass while a pass
    // replaced something. Passes and length are bounded, so variables that
    // refer to themselves end; false when a bound stopped the expansion.
    bool ExpandString(CZelString& text, CZelIni* ini);
    // A new strdup'ed copy, released with free().
    char* ExpandString(const char* text, CZelIni* ini);
    // Expands every global and every local variable of every file.
    bool ExpandVars();

    int GetNumGlobalVars();
    CVar* GetGlobalVar(unsigned long index);
    CVar* GetGlobalVar(const char* name);
    void ResetGlobalVars();
    // Appends "name\tvalue\n" for every global.
    void DumpVar(CZelString& out);

    static constexpr int kMaxExpandPasses = 16;
    static constexpr int kMaxExpandedLength = 65536;

private:
    friend class CZelIni;

    CVarContainer() = default;
    ~CVarContainer() = default;
    void InitSysVar() {}
    bool Replace(CZelString& text, CVar* var, const char* name, int& replaced);

    CZelListPointer m_inis;     // CZelIni*
    CZelListPointer m_globals;  // CVar*
};

#endif
