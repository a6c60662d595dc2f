// Key names, opening, creating and closing, and the document cache.

#include "config/zelkeyxml.h"

#include <mutex>

#include "config/zelconfigcheck.h"
#include "config/zelconfiglock.h"
#include "strings/zelhash.h"
#include "logging/zeltrace.h"
#include "config/zelxmldocument.h"

#include "strings/zelmap.h"

// One cached document: the keys holding it and the tree.
struct XMLRoot {
    CZelString m_strFile;  // stays empty: the file name is the map key
    int m_nRefs = 0;
    ZelXmlDocument* m_lpDocument = nullptr;
};

namespace {

typedef CZelMap<CZelString, XMLRoot*> XmlMap;

// The document cache, by file name; it exists while it has entries.
// Guarded by zelConfigLock().
XmlMap* g_lpXmlMap = nullptr;

// A copy with a block of its own: the other string may belong to a key
// used on another thread, and string blocks are counted without atomics.
CZelString zelOwnCopy(const CZelString& text)
{
    return CZelString(text.c_str(), text.GetLength());
}

// Elements nested deeper than about this (counting the document element)
// make libxml2 refuse a document unless told to read huge documents, which
// a load never does: keys are not built below it.
const int kMaxDepth = 256;

// The depth (the document element at 1) of the element that building path
// from node, at depth, ends on; ZEL_FAILED when a part from the first that must be
// created, up to an empty part (which ends a walk), is not a name an
// element can have. A null node builds the whole path. The walk stops
// once it is deeper than kMaxDepth.
int BuildDepth(ZelXmlNode* node, int depth, CZelString path)
{
    if (path.EndWith("\\"))
        path = path.Left(path.GetLength() - 1);
    bool creating = node == nullptr;
    while (!path.IsEmpty()) {
        int slash = path.Find('\\');
        CZelString part = slash < 0 ? path : path.Left(slash);
        if (part.IsEmpty())
            break;
        if (!creating) {
            node = zelXmlFindChild(node, part);
            creating = node == nullptr;
        }
        if (creating && !zelXmlIsName(part))
            return ZEL_FAILED;
        if (++depth > kMaxDepth || slash < 0)
            break;
        path = path.Mid(slash + 1);
    }
    return depth;
}

} // namespace

CZelKeyXml::CZelKeyXml()
{
    Init();
}

CZelKeyXml::CZelKeyXml(const CZelString& name)
{
    Init();
    SetName(name);
    m_nError = Open() ? 0 : 1;
}

CZelKeyXml::CZelKeyXml(const CZelKeyXml& other) : CZelKeyAbstract()
{
    Init();
    SetName(other);
    m_nError = Open() ? 0 : 1;
}

CZelKeyXml::CZelKeyXml(const CZelKeyXml& parent, const CZelString& subpath)
{
    Init();
    SetName(parent, subpath);
    m_nError = Open() ? 0 : 1;
}

CZelKeyXml::~CZelKeyXml()
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    Close();
}

void CZelKeyXml::Init()
{
    m_bModified = false;
    m_lpDocument = nullptr;
    m_lpCurrent = nullptr;
    m_lpBase = nullptr;
    m_nError = 0;
}

bool CZelKeyXml::SetName(const CZelString& name)
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    Close();
    m_strName = zelOwnCopy(name);
    return ExtractKeyName();
}

bool CZelKeyXml::SetName(const CZelString& root, const CZelString& path)
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    Close();
    m_strRoot = zelOwnCopy(root);
    m_strPath = zelOwnCopy(path);
    RebuildName();
    return true;
}

bool CZelKeyXml::SetName(const CZelKeyXml& other)
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    Close();
    if (&other != this) {
        m_strFile = zelOwnCopy(other.m_strFile);
        m_strRoot = zelOwnCopy(other.m_strRoot);
        m_strPath = zelOwnCopy(other.m_strPath);
        m_strName = zelOwnCopy(other.m_strName);
    }
    return true;
}

bool CZelKeyXml::SetName(const CZelKeyXml& parent, const CZelString& subpath)
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    Close();
    CZelString path = zelOwnCopy(parent.m_strPath);
    if (path.EndWith("\\"))
        path = path.Left(path.GetLength() - 1);
    if (!path.IsEmpty())
        path += '\\';
    path += subpath;
    if (&parent != this) {
        m_strFile = zelOwnCopy(parent.m_strFile);
        m_strRoot = zelOwnCopy(parent.m_strRoot);
    }
    m_strPath = path;
    RebuildName();
    return true;
}

bool CZelKeyXml::SetKey(const CZelString& path)
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    Close();
    m_strPath = zelOwnCopy(path);
    RebuildName();
    return true;
}

void CZelKeyXml::RebuildName()
{
    m_strName.Format("[%s:%s]%s", m_strFile.c_str(), m_strRoot.c_str(), m_strPath.c_str());
}

bool CZelKeyXml::ExtractKeyName()
{
    int close = m_strName.Find(']');
    if (m_strName.IsEmpty() || m_strName[0] != '[' || close < 0) {
        // Never fall back on a file or path of an earlier name.
        ZelOnTraceDummy("CZelKeyXml: refused key name '%s'", m_strName.c_str());
        m_strFile.Empty();
        m_strRoot.Empty();
        m_strPath.Empty();
        return false;
    }
    CZelString inside = m_strName.Mid(1, close - 1);
    int colon = inside.Find(':');
    if (colon < 0) {
        m_strFile = inside;
        m_strRoot.Empty();
    } else {
        m_strFile = inside.Left(colon);
        m_strRoot = inside.Mid(colon + 1);
    }
    m_strPath = m_strName.Mid(close + 1);
    m_strPath.TrimLeft('\\');
    return true;
}

ZelXmlNode* CZelKeyXml::OpenSimpleKey(ZelXmlNode* node, CZelString path, int mode)
{
    if (path.EndWith("\\"))
        path = path.Left(path.GetLength() - 1);
    while (node && !path.IsEmpty()) {
        int slash = path.Find('\\');
        CZelString part = slash < 0 ? path : path.Left(slash);
        if (part.IsEmpty())
            return node;
        ZelXmlNode* child = zelXmlFindChild(node, part);
        if (!child && mode == 1)
            child = zelXmlAppendElement(m_lpDocument, node, part);
        if (!child)
            return nullptr;
        node = child;
        if (slash < 0)
            return node;
        path = path.Mid(slash + 1);
    }
    return nullptr;
}

bool CZelKeyXml::TakeDocument(bool createMissing, bool* created)
{
    if (created)
        *created = false;
    if (m_strFile.IsEmpty()) {
        m_nError = ERROR_FILE;
        m_strProblem.Format("the key name %s names no file", m_strName.c_str());
        return false;
    }
    if (!g_lpXmlMap)
        g_lpXmlMap = new XmlMap(5, CZelStringHash);
    XmlMap::iterator it = g_lpXmlMap->find(m_strFile);
    if (it != g_lpXmlMap->end()) {
        XMLRoot* root = it.m_lpElement->m_lpValue;
        ++root->m_nRefs;
        m_lpDocument = root->m_lpDocument;
        return true;
    }
    ZelXmlDocument* document = nullptr;
    CZelString why;
    ZelXmlLoadResult result = zelXmlLoad(m_strFile, &document, why);
    if (result == ZEL_XML_MISSING && createMissing) {
        document = zelXmlNew("root");
        if (created)
            *created = document != nullptr;
    } else if (result != ZEL_XML_LOADED) {
        ZelOnTraceDummy("CZelKeyXml: cannot load '%s': %s", m_strFile.c_str(), why.c_str());
        m_strProblem.Format("%s: %s%s", m_strFile.c_str(), why.c_str(), zelConfigPathNote(m_strFile).c_str());
    }
    if (!document) {
        m_nError = ERROR_FILE;
        if (g_lpXmlMap->GetCount() == 0) {
            delete g_lpXmlMap;
            g_lpXmlMap = nullptr;
        }
        return false;
    }
    XMLRoot* root = new XMLRoot;
    root->m_nRefs = 1;
    root->m_lpDocument = document;
    // The cache keeps its own copy of the name, shared with no key.
    (*g_lpXmlMap)[zelOwnCopy(m_strFile)] = root;
    m_lpDocument = document;
    return true;
}

void CZelKeyXml::ReleaseDocument()
{
    if (m_lpDocument && g_lpXmlMap) {
        XmlMap::iterator it = g_lpXmlMap->find(m_strFile);
        if (it != g_lpXmlMap->end()) {
            XMLRoot* root = it.m_lpElement->m_lpValue;
            if (--root->m_nRefs <= 0) {
                zelXmlFree(root->m_lpDocument);
                delete root;
                g_lpXmlMap->erase(it);
                if (g_lpXmlMap->GetCount() == 0) {
                    delete g_lpXmlMap;
                    g_lpXmlMap = nullptr;
                }
            }
        }
    }
    m_lpDocument = nullptr;
    m_lpCurrent = nullptr;
    m_lpBase = nullptr;
}

bool CZelKeyXml::Save()
{
    CZelString why;
    if (zelXmlSave(m_lpDocument, m_strFile, why))
        return true;
    ZelOnTraceDummy("CZelKeyXml: cannot write '%s': %s", m_strFile.c_str(), why.c_str());
    return false;
}

bool CZelKeyXml::IsOpened()
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    return m_lpCurrent != nullptr;
}

bool CZelKeyXml::Exists()
{
    return Open();
}

bool CZelKeyXml::Open()
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    if (m_lpCurrent)
        return true;
    ReleaseDocument();
    m_strProblem.Empty();
    if (!TakeDocument(false, nullptr))
        return false;
    m_lpBase = zelXmlDocumentElement(m_lpDocument);
    if (!m_strRoot.IsEmpty())
        m_lpBase = OpenSimpleKey(m_lpBase, m_strRoot, 0);
    ZelXmlNode* element = m_strPath.IsEmpty() ? m_lpBase : OpenSimpleKey(m_lpBase, m_strPath, 0);
    m_bModified = false;
    if (!element) {
        CZelString path = m_strRoot;
        if (!path.IsEmpty() && !m_strPath.IsEmpty())
            path += '\\';
        path += m_strPath;
        m_strProblem.Format("%s has no key %s", m_strFile.c_str(), path.c_str());
        ReleaseDocument();
        return false;
    }
    m_lpCurrent = element;
    return true;
}

CZelString CZelKeyXml::GetProblem() const
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    return zelOwnCopy(m_strProblem);
}

bool CZelKeyXml::Create(bool openExisting)
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    if (!openExisting) {
        if (Exists())
            return false;
    } else if (!m_lpCurrent && Open()) {
        m_bModified = true;
        return true;
    }
    if (m_lpCurrent)
        return true;

    bool created = false;
    if (!TakeDocument(true, &created))
        return false;
    // Check every name and the depth first, so that a refused key adds no
    // element at all, and a saved key is always read back.
    ZelXmlNode* base = zelXmlDocumentElement(m_lpDocument);
    ZelXmlNode* probe = base;
    int depth = 1;
    if (!m_strRoot.IsEmpty()) {
        depth = BuildDepth(probe, depth, m_strRoot);
        probe = OpenSimpleKey(probe, m_strRoot, 0);
    }
    if (depth > 0 && !m_strPath.IsEmpty())
        depth = BuildDepth(probe, depth, m_strPath);
    bool buildable = depth > 0 && depth <= kMaxDepth;

    ZelXmlNode* element = nullptr;
    if (buildable) {
        if (!m_strRoot.IsEmpty())
            base = OpenSimpleKey(base, m_strRoot, 1);
        element = m_strPath.IsEmpty() ? base : OpenSimpleKey(base, m_strPath, 1);
    } else {
        ZelOnTraceDummy("CZelKeyXml: '%s' holds a part that is not an XML name, or lies deeper than %d elements",
                        m_strName.c_str(), kMaxDepth);
    }
    // A new file exists only once it holds the key.
    if (element && created && !Save())
        element = nullptr;
    if (!element) {
        ReleaseDocument();
        return false;
    }
    m_lpBase = base;
    m_lpCurrent = element;
    m_bModified = true;
    return true;
}

bool CZelKeyXml::Close()
{
    std::lock_guard<std::recursive_mutex> lock(zelConfigLock());
    if (!m_lpCurrent) {
        ReleaseDocument();
        return false;
    }
    bool saved = true;
    if (m_bModified) {
        saved = Save();
        m_bModified = false;
    }
    ReleaseDocument();
    return saved;
}

bool CZelKeyXml::IsBelow(ZelXmlNode* element) const
{
    if (!m_lpCurrent)
        return false;
    for (ZelXmlNode* node = zelXmlParent(element); node; node = zelXmlParent(node))
        if (node == m_lpCurrent)
            return true;
    return false;
}
