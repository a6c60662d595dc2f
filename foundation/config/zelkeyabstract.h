#ifndef ZEL_KEY_ABSTRACT_H
#define ZEL_KEY_ABSTRACT_H

// A registry-like configuration key: a full name made of a file, a root
// path and a key path, with named text values and subkeys. CZelKeyXml is
// the store that keeps keys in XML files.

#include "strings/zelstring.h"

class CZelKeyAbstract {
public:
    CZelKeyAbstract() = default;
    virtual ~CZelKeyAbstract() = default;

    virtual bool SetName(const CZelString& name);
    virtual bool SetName(const CZelString& root, const CZelString& path);
    virtual bool SetKey(const CZelString& path);
    virtual bool Exists() const { return false; }
    // Subkey count, longest subkey name, value count, longest value name.
    virtual bool GetKeyInfo(unsigned int* subkeys, unsigned int* longestSubkey, unsigned int* values,
                            unsigned int* longestValue);
    virtual bool IsOpened() = 0;
    virtual bool Open() = 0;
    virtual bool Create(bool openExisting) = 0;
    virtual bool RenameValue(const char* oldName, const char* newName) = 0;
    virtual bool Copy(const char* target) = 0;
    virtual bool Close() = 0;
    virtual bool DeleteSelf() = 0;
    virtual bool DeleteKey(const char* name) = 0;
    virtual bool DeleteValue(const char* name) = 0;
    virtual int GetValueType(const char* name) = 0;
    virtual bool IsNumericValue(const char* name) = 0;
    virtual bool SetValue(const char* name, const CZelString& value) = 0;
    virtual bool QueryValue(const char* name, CZelString& value) = 0;
    virtual bool SetValue(const char* name, long value) = 0;
    virtual bool QueryValue(const char* name, long* value) = 0;
    virtual bool HasValue(const char* name) = 0;
    virtual bool HasSubKey(const char* name) = 0;
    virtual bool HasSubkeys() = 0;
    virtual bool HasValues() = 0;
    virtual bool IsEmpty() { return !(HasSubkeys() || HasValues()); }
    // Enumeration: index is the position of the next item, -1 once done.
    virtual bool GetFirstValue(CZelString& name, long& index) = 0;
    virtual bool GetNextValue(CZelString& name, long& index) = 0;
    virtual bool GetFirstKey(CZelString& name, long& index) = 0;
    virtual bool GetNextKey(CZelString& name, long& index) = 0;
    // Moving the key through the tree.
    virtual bool GoNext() { return false; }
    virtual bool GoPrevious() { return false; }
    virtual bool GoDown() { return false; }
    virtual bool GoUp() { return false; }

    const CZelString& GetPath() const { return m_strPath; }
    const CZelString& GetRoot() const { return m_strRoot; }
    const CZelString& GetName() const { return m_strName; }

protected:
    CZelString m_strPath;  // key path, parts separated by backslashes
    CZelString m_strRoot;  // root path, empty for names without ':'
    CZelString m_strName;  // full name: "[file]path" or "[file:root]path"
};

#endif
