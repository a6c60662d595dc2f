#ifndef ZEL_KEY_XML_H
#define ZEL_KEY_XML_H

// CZelKeyXml: a configuration key kept in an XML file. The key path and the
// root path are element names separated by backslashes, matched without
// regard to case below the document element; a key's values are the
// attributes of its element, the unnamed value being "XMLDefault".
//
// All keys of one file share one in-memory document through a process-wide
// cache, counted by the keys that hold it: changes through one key are seen
// at once by the others, the file is written when a changed key closes,
// and the document is read again from disk only after its last key closed.
//
// Every operation holds zelConfigLock(), so keys may be used from several
// threads; one key object still belongs to one thread at a time.

#include "config/zelkeyabstract.h"
#include "strings/zelstring.h"

struct ZelXmlDocument;
struct ZelXmlNode;

class CZelKeyXml : public CZelKeyAbstract {
public:
    // m_nError after the file could not be read or parsed.
    enum { ERROR_FILE = 110 };

    CZelKeyXml();
    // These name the key and open it at once; m_nError is 0 when it opened.
    explicit CZelKeyXml(const CZelString& name);
    CZelKeyXml(const CZelKeyXml& other);
    CZelKeyXml(const CZelKeyXml& parent, const CZelString& subpath);
    ~CZelKeyXml() override;
    // Keys hold a document reference; assign names with SetName instead.
    CZelKeyXml& operator=(const CZelKeyXml&) = delete;

    // Naming closes the key (writing a changed document) and never opens it.
    // A full name must have the form "[file]path" or "[file:root]path"; a
    // refused name clears file, root and path and answers false.
    bool SetName(const CZelString& name) override;
    // Root path and key path within the current file.
    bool SetName(const CZelString& root, const CZelString& path) override;
    bool SetName(const CZelKeyXml& other);
    // The subkey subpath of parent.
    bool SetName(const CZelKeyXml& parent, const CZelString& subpath);
    bool SetKey(const CZelString& path) override;

    using CZelKeyAbstract::Exists;
    // Opens the key and answers whether it exists (the const overload
    // inherited from the base always answers false).
    bool Exists();
    bool OpenRoot() { return true; }

    bool IsOpened() override;
    bool Open() override;
    // Creates the key's elements (and the file when it does not exist);
    // false on an existing key unless openExisting. A key lies at most
    // 255 elements below the document element (root path and key path
    // together): a deeper one is refused, as the parser would not read
    // its file back.
    bool Create(bool openExisting) override;
    // Writes the document when it was changed through this key and gives
    // back the key's reference to it. False when the key was not open or
    // the document could not be written (the key is closed regardless,
    // and the file keeps its old contents).
    bool Close() override;

    // Values: the attributes of the key's element. SetValue refuses names
    // that are no XML names and text that is not valid UTF-8 or holds
    // characters XML cannot carry.
    bool SetValue(const char* name, const CZelString& value) override;
    bool SetValue(const char* name, long value) override;
    bool QueryValue(const char* name, CZelString& value) override;
    // Reads base 10, clamped to the 32-bit range on every architecture.
    bool QueryValue(const char* name, long* value) override;
    bool HasValue(const char* name) override;
    int GetValueType(const char* name) override;
    bool IsNumericValue(const char* name) override;
    bool CopyValue(const char* name, CZelKeyXml& target, const char* targetName);
    bool RenameValue(const char* oldName, const char* newName) override;
    bool DeleteValue(const char* name) override;

    // Subkeys and whole keys.
    bool HasSubKey(const char* name) override;
    bool HasSubkeys() override;
    bool HasValues() override;
    bool GetKeyInfo(unsigned int* subkeys, unsigned int* longestSubkey, unsigned int* values,
                    unsigned int* longestValue) override;
    bool DeleteKey(const char* name) override;
    bool DeleteSelf() override;
    bool Copy(const char* target) override;
    bool Copy(CZelKeyXml& target);

    bool GetFirstValue(CZelString& name, long& index) override;
    bool GetNextValue(CZelString& name, long& index) override;
    bool GetFirstKey(CZelString& name, long& index) override;
    bool GetNextKey(CZelString& name, long& index) override;

    bool GoNext() override;
    bool GoPrevious() override;
    bool GoDown() override;
    bool GoUp() override;

    const CZelString& GetFile() const { return m_strFile; }
    int GetError() const { return m_nError; }
    // Why the last Open or Create failed, for a log line: the file and
    // what is wrong with it ("cannot open: ...", "line 3: ..."), or the
    // key the document lacks; empty after a success.
    CZelString GetProblem() const;
    // A value of the open key whose name is a near miss of name (see
    // zelIsNearName), for a log line about a value that is missing;
    // empty when there is none.
    CZelString NearValueName(const char* name);

protected:
    void Init();
    // Parses m_strName into file, root and path.
    bool ExtractKeyName();
    // Walks path from node (mode 0), or walks and creates what is missing
    // (mode 1).
    ZelXmlNode* OpenSimpleKey(ZelXmlNode* node, CZelString path, int mode);
    // Takes a reference to the cached document of m_strFile, loading the
    // file when it is not cached; with createMissing a file that does not
    // exist gives a new, unsaved document and sets *created.
    bool TakeDocument(bool createMissing, bool* created);
    // Gives the reference back; the last one frees the document.
    void ReleaseDocument();
    // Writes the shared document over m_strFile.
    bool Save();
    void RebuildName();
    // Moves the key to its next or previous element sibling.
    bool MoveToSibling(bool next);
    // Whether element lies strictly below this key's element.
    bool IsBelow(ZelXmlNode* element) const;

    ZelXmlNode* m_lpCurrent;
    ZelXmlNode* m_lpBase;
    int m_nError;
    CZelString m_strFile;
    ZelXmlDocument* m_lpDocument;
    bool m_bModified;
    CZelString m_strProblem;
};

#endif
