#ifndef ZEL_PATH_H
#define ZEL_PATH_H

// CZelPathComponent: a file path split into prefix, drive, directory, name
// and extension, and put back together with '/' as separator. The drive is
// always empty here; the prefix is a leading "\\", "\\?\" or "\\?\unc\"
// kept from paths written the Windows way.

#include "strings/zelstring.h"

class CZelPathComponent {
public:
    static const char m_cSeparator;  // '/'
    static const char m_cExtension;  // '.'

    CZelPathComponent() = default;
    explicit CZelPathComponent(const char* path) { SetFullPath(path); }
    virtual ~CZelPathComponent() = default;

    void SetFullPath(const char* path);
    // The raw split: dir is the text before the last '/', name and ext the
    // file name around its last '.' (ext without the dot).
    static void SplitPath(const CZelString& path, CZelString& drive, CZelString& dir, CZelString& name,
                          CZelString& ext);

    // Directory part: prefix + drive + directory, "." when the path has
    // neither drive nor directory. A path directly under the root has the
    // directory "/".
    CZelString GetFilePath() const;
    // GetFilePath(), then "/" + name ("." + extension) when there is a name
    // or an extension.
    CZelString GetFullPath() const;
    // Directory and file name without prefix or drive.
    CZelString GetNoDrive() const;

    const CZelString& GetDirectory() const { return m_strDirectory; }
    const CZelString& GetName() const { return m_strName; }
    const CZelString& GetExtension() const { return m_strExtension; }
    const CZelString& GetDrive() const { return m_strDrive; }
    const CZelString& GetPrefix() const { return m_strPrefix; }
    void SetName(const char* name) { m_strName = name; }
    void SetExtension(const char* extension) { m_strExtension = extension; }

protected:
    // The name with its extension, as it stands in the path.
    CZelString GetFileName() const;

    CZelString m_strDirectory;
    CZelString m_strName;
    CZelString m_strExtension;
    CZelString m_strDrive;
    CZelString m_strPrefix;
};

#endif
