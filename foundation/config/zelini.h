#ifndef ZEL_INI_H
#define ZEL_INI_H

// CZelIni: reader of ini files with sections, comma-separated values, ";"
// comments and a "var" section of variables (see zelinivars.h).
//
//   [Section]            ; comment of the section
//   Key = a, "b,c", d    ; comment of the key
//   [var]
//   %NAME% = voiceA      ; module name of this file
//   %ROOT% = %THIS_DIR%/data
//   %::LANG% = en        ; global
//
// Values come back as read until Expand() replaces variable references.
// With flag bit 0 every line is unscrambled (zeliniscramble.h) before it
// is parsed. Lines may be of any length.

#include <cstdio>

#include "config/zelinivars.h"
#include "strings/zellist.h"
#include "strings/zelstring.h"

enum : unsigned {
    ZELINI_SCRAMBLED = 0x0001,
};

class CIniKey {
public:
    class CValue {
    public:
        explicit CValue(const char* raw) : m_lpszRaw(raw) {}
        const char* GetRaw() const { return m_lpszRaw; }
        const char* GetExpanded() const { return m_lpszExpanded.Get(); }

    private:
        friend class CIniKey;
        CZelString m_lpszRaw;
        CZelOptText m_lpszExpanded;
    };

    // valueText null: the line had no "=".
    CIniKey(int index, const char* name, const char* valueText, const char* comment);
    ~CIniKey();
    CIniKey(const CIniKey&) = delete;
    CIniKey& operator=(const CIniKey&) = delete;

    int GetIndex() const { return m_nIndex; }
    const char* GetName() const { return m_lpszName; }
    const char* GetComment() const { return m_lpszComment; }
    // The whole text after the "=", or after expansion the expanded values
    // joined by ","; null when the line had no "=".
    const char* GetValue() const { return m_lpszValue.Get(); }
    int GetNumValues() const { return m_values.GetCount(); }
    // Expanded when there is an expansion, else as read; null past the end.
    const char* GetValue(unsigned long index) const;
    const char* GetRealValue(unsigned long index) const;
    CValue* GetValueStruct(int index) const;

    void AddValue(const char* raw) { m_values.AddTail(new CValue(raw)); }
    void Expand(CVarContainer& vars, CZelIni* ini);

private:
    int m_nIndex;
    CZelString m_lpszName;
    CZelListPointer m_values;  // CValue*
    CZelString m_lpszComment;
    CZelOptText m_lpszValue;
};

class CSection {
public:
    CSection(int index, const char* name, const char* comment);
    ~CSection();
    CSection(const CSection&) = delete;
    CSection& operator=(const CSection&) = delete;

    int GetIndex() const { return m_nIndex; }
    const char* GetComment() const { return m_lpszComment; }
    const char* GetRealName() const { return m_lpszRealName; }
    // The name used for lookups (expanded by CZelIni::ExpandSectionNames).
    const char* GetName() const { return m_lpszName; }
    int GetNumKeys() const { return m_keys.GetCount(); }
    CIniKey* GetKey(unsigned long index) const;
    CIniKey* GetKey(const char* name) const;

    CIniKey* AddKey(const char* name, const char* valueText, const char* comment);
    void SetName(const char* name) { m_lpszName = name; }

private:
    int m_nIndex;
    CZelString m_lpszComment;
    CZelString m_lpszRealName;
    CZelString m_lpszName;
    CZelListPointer m_keys;  // CIniKey*
};

class CZelIni {
public:
    explicit CZelIni(int flags = 0);
    virtual ~CZelIni();
    CZelIni(const CZelIni&) = delete;
    CZelIni& operator=(const CZelIni&) = delete;

    // Paths of kMaxPath characters or more are refused.
    static constexpr int kMaxPath = 4096;

    // Reads the file; false when it cannot be read. Values are not
    // expanded. Reading the same object twice appends.
    bool Init(const char* path);
    bool ReadFile(const char* path);

    // The module name (value of "%NAME%", empty without one); null when the
    // file has no variable section.
    const char* GetModule() const { return m_lpszModule.Get(); }
    const char* GetPath() const { return m_szPath; }
    bool HasVarSection() const { return m_bHasVarSection; }

    int GetNumSections() const { return m_sections.GetCount(); }
    CSection* GetSection(unsigned long index) const;
    const char* GetSectionName(unsigned long index) const;
    CSection* GetSection(const char* name) const;
    // ZEL_NOT_FOUND for a section that is not there.
    int GetSectionIndex(const char* name) const;
    int GetNumKeys(unsigned long section) const;
    CIniKey* GetKey(unsigned long section, unsigned long key) const;
    CIniKey* GetKey(const char* section, const char* key) const;

    int GetNumVars();
    CVar* GetVar(unsigned long index);
    // This file's variable, else a global or module-qualified one.
    CVar* GetVar(const char* name);
    bool SetVar(const char* name, const char* value);

    static int GetNumGlobalVars();
    static CVar* GetGlobalVar(unsigned long index);
    static CVar* GetGlobalVar(const char* name);
    static bool SetGlobalVar(const char* name, const char* value);
    static void ResetGlobalVar();
    static bool AddCommonVar() { return true; }

    // Expands every variable, then this file's section names and values;
    // false when the file has no variable section.
    bool Expand();
    // -1: every variable of the container; else the values of one section.
    bool ExpandVars(int section);
    bool ExpandSectionNames(int section);

    // Writes a description of the file to "install.log" in the working
    // directory.
    void DumpKeys();
    void DumpKeys(FILE* out);
    void ClearMemory();

private:
    friend class CVarContainer;

    // One whole line, unscrambled when the flags ask for it; false at the
    // end of the file.
    bool ReadLine(CZelString& line, FILE* file);
    void ParseLine(CZelString& line, CSection*& current, bool& inVars, CZelString& pendingComment);
    // This file's own variable of that name.
    CVar* FindLocalVar(const char* name) const;
    void AddLocalVar(CVar* var) { m_vars.AddTail(var); }

    CZelOptText m_lpszModule;
    CZelListPointer m_sections;  // CSection*
    CZelListPointer m_vars;      // CVar*
    unsigned m_nFlags;
    CZelString m_szPath;
    bool m_bHasVarSection = false;
};

#endif
