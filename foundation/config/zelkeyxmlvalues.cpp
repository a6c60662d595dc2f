// What an open key does: values, subkeys, enumeration, moving, deleting and
// copying.

#include "config/zelkeyxml.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "config/zelconfigcheck.h"
#include "config/zelconfiglock.h"
#include "logging/zeltrace.h"
#include "config/zelxmldocument.h"

namespace {

// Every public method below takes this recursive lock, so they can call one another
// (SetValue(long) into SetValue, HasSubkeys into GetFirstKey) while already holding it.
typedef std::lock_guard<std::recursive_mutex> Guard;

// The attribute that holds the unnamed value; GetNextValue reports it, matched without regard to
// case, under an empty name.
const char kDefaultValue[] = "XMLDefault";

const char* ValueName(const char* name)
{
    // A null name and an empty name both select the unnamed value, so SetValue(nullptr, v) and
    // SetValue("", v) write the same attribute.
    return name && *name ? name : kDefaultValue;
}

// Base 10 with leading blanks and a sign, up to the first other character;
// clamped to 32 bits so that both architectures read the same number.
long ReadNumber(const char* text)
{
    // Traced: "  -42x" reads -42; "9999999999" reads past 32 bits and clamps to INT32_MAX; text
    // without a leading number reads 0.
    long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<long>(value);
}

// A subkey name that reaches strictly below its key: not empty and
// without an empty part (one backslash at the end is allowed).
bool IsSubkeyPath(const char* name)
{
    // A null or empty name would open this key itself, so it is refused.
    if (!name || !*name)
        return false;
    CZelString path(name);
    if (path.EndWith("\\"))
        path = path.Left(path.GetLength() - 1);
    // Examples: "a\b\" passes as "a\b"; "\a", "a\\b" and "\" (which strips to nothing) are
    // refused.
    return !path.IsEmpty() && path[0] != '\\' && path.Find("\\\\") < 0 && !path.EndWith("\\");
}

// The path without its last part.
CZelString ParentPath(const CZelString& path)
{
    // Example: "a\b\c" gives "a\b"; a one-part path such as "a" gives an empty path, meaning the
    // key's root.
    int slash = path.ReverseFind('\\');
    return slash < 0 ? CZelString() : path.Left(slash);
}

} // namespace

bool CZelKeyXml::SetValue(const char* name, const CZelString& value)
{
    Guard lock(zelConfigLock());
    // Each value method works only once Open() has succeeded, since the attribute calls need the
    // current element and its document.
    if (!Open())
        return false;
    // Refused now rather than lost with every other change to the file
    // when it is written.
    if (!zelXmlSetAttribute(m_lpDocument, m_lpCurrent, ValueName(name), value)) {
        ZelOnTraceDummy("CZelKeyXml: refused value '%s' of '%s': not an XML name, not XML text, or too large to be "
                        "read back",
                        ValueName(name), m_strName.c_str());
        return false;
    }
    // Marks the shared document as changed, so closing this key writes the file.
    m_bModified = true;
    return true;
}

CZelString CZelKeyXml::NearValueName(const char* name)
{
    Guard lock(zelConfigLock());
    if (!Open())
        return CZelString();
    CZelString value;
    // Attributes are taken in index order until zelXmlAttributeName fails, so when several names
    // are near misses the first one wins.
    for (int i = 0; zelXmlAttributeName(m_lpCurrent, i, value); ++i)
        if (zelIsNearName(value, ValueName(name)))
            return value;
    return CZelString();
}

bool CZelKeyXml::SetValue(const char* name, long value)
{
    CZelString text;
    text.Format("%ld", value);
    return SetValue(name, text);
}

bool CZelKeyXml::QueryValue(const char* name, CZelString& value)
{
    Guard lock(zelConfigLock());
    // Emptied first, so a failed open leaves no old text in the caller's string.
    value.Empty();
    if (!Open())
        return false;
    zelXmlGetAttribute(m_lpCurrent, ValueName(name), value);
    // An attribute whose text is empty counts as absent.
    return !value.IsEmpty();
}

bool CZelKeyXml::QueryValue(const char* name, long* value)
{
    if (!value)
        return false;
    Guard lock(zelConfigLock());
    if (!Open())
        return false;
    CZelString text;
    zelXmlGetAttribute(m_lpCurrent, ValueName(name), text);
    *value = ReadNumber(text);
    // True whenever the key opened, whatever the attribute holds, so true does not prove that the
    // value exists; text with no number reads 0.
    return true;
}

bool CZelKeyXml::HasValue(const char* name)
{
    Guard lock(zelConfigLock());
    // The copy takes its own reference to the shared document, so asking leaves this key's open
    // state and changed flag as they were.
    CZelKeyXml copy(*this);
    CZelString value;
    return copy.QueryValue(name, value);
}

int CZelKeyXml::GetValueType(const char*)
{
    Guard lock(zelConfigLock());
    // Opens the key and reports type 0 for every name.
    Open();
    return 0;
}

bool CZelKeyXml::IsNumericValue(const char* name)
{
    GetValueType(name);
    return false;
}

bool CZelKeyXml::CopyValue(const char* name, CZelKeyXml& target, const char* targetName)
{
    Guard lock(zelConfigLock());
    // The store keeps no value types, so no value has the copyable type 1.
    if (GetValueType(name) != 1)
        return false;
    CZelString value;
    if (!QueryValue(name, value))
        return false;
    return target.SetValue(targetName ? targetName : name, value);
}

bool CZelKeyXml::RenameValue(const char* oldName, const char* newName)
{
    Guard lock(zelConfigLock());
    // A value already present under the new name is never overwritten.
    if (HasValue(newName))
        return false;
    if (!CopyValue(oldName, *this, newName))
        return false;
    DeleteValue(oldName);
    m_bModified = true;
    return true;
}

bool CZelKeyXml::DeleteValue(const char* name)
{
    Guard lock(zelConfigLock());
    if (!Open())
        return false;
    // Removing an attribute that is not there still answers true and marks the document changed.
    zelXmlRemoveAttribute(m_lpCurrent, ValueName(name));
    m_bModified = true;
    return true;
}

bool CZelKeyXml::HasSubKey(const char* name)
{
    Guard lock(zelConfigLock());
    if (!Open())
        return false;
    return zelXmlHasDescendant(m_lpCurrent, name);
}

bool CZelKeyXml::HasSubkeys()
{
    Guard lock(zelConfigLock());
    CZelString name;
    long index = 0;
    // Only whether a first child exists matters; the name and index are thrown away.
    return GetFirstKey(name, index);
}

bool CZelKeyXml::HasValues()
{
    Guard lock(zelConfigLock());
    CZelString name;
    long index = 0;
    return GetFirstValue(name, index);
}

bool CZelKeyXml::GetKeyInfo(unsigned int* subkeys, unsigned int* longestSubkey, unsigned int* values,
                            unsigned int* longestValue)
{
    if (!subkeys || !longestSubkey || !values || !longestValue)
        return false;
    Guard lock(zelConfigLock());
    if (!Open())
        return false;
    *subkeys = *longestSubkey = *values = *longestValue = 0;
    // Subkeys are all children in sibling order; lengths are those of their tags.
    for (ZelXmlNode* child = zelXmlFirstChild(m_lpCurrent); child; child = zelXmlNextSibling(child)) {
        ++*subkeys;
        unsigned int length = static_cast<unsigned int>(zelXmlTag(child).GetLength());
        if (length > *longestSubkey)
            *longestSubkey = length;
    }
    CZelString name;
    for (int i = 0; zelXmlAttributeName(m_lpCurrent, i, name); ++i) {
        ++*values;
        unsigned int length = static_cast<unsigned int>(name.GetLength());
        if (length > *longestValue)
            *longestValue = length;
    }
    return true;
}

bool CZelKeyXml::DeleteKey(const char* name)
{
    Guard lock(zelConfigLock());
    if (!Open())
        return false;
    // An empty name or part would make the subkey this key itself.
    if (!IsSubkeyPath(name)) {
        ZelOnTraceDummy("CZelKeyXml: refused to delete subkey '%s' of '%s'", name ? name : "",
                        m_strName.c_str());
        return false;
    }
    CZelKeyXml subkey(*this, name);
    m_bModified = true;
    // An opened subkey must lie strictly below this element, else the delete is refused; a subkey
    // that did not open reaches DeleteSelf with no element, which answers true.
    if (subkey.IsOpened() && !IsBelow(subkey.m_lpCurrent))
        return false;
    return subkey.DeleteSelf();
}

bool CZelKeyXml::DeleteSelf()
{
    Guard lock(zelConfigLock());
    // A key with no element has nothing to remove.
    if (!m_lpCurrent)
        return true;
    // The element at the key's root is never detached.
    if (m_strPath.IsEmpty() || m_lpCurrent == m_lpBase)
        return false;
    if (!zelXmlDetach(m_lpDocument, m_lpCurrent))
        return false;
    m_bModified = true;
    return true;
}

bool CZelKeyXml::Copy(const char* target)
{
    Guard lock(zelConfigLock());
    if (!target || !Open())
        return false;
    CZelKeyXml copy{CZelString(target)};
    // Create(false) fails on an existing key, so a copy never merges into a key that already
    // exists.
    if (!copy.Create(false))
        return false;
    // A copy into the key's own subtree would copy itself without end.
    if (copy.m_lpDocument == m_lpDocument && (copy.m_lpCurrent == m_lpCurrent || IsBelow(copy.m_lpCurrent))) {
        // Removes the target it has just created before refusing.
        copy.DeleteSelf();
        return false;
    }
    bool copied = Copy(copy);
    // A failed copy removes the target again, subkeys already copied into it included.
    if (!copied)
        copy.DeleteSelf();
    return copied;
}

bool CZelKeyXml::Copy(CZelKeyXml& target)
{
    Guard lock(zelConfigLock());
    CZelString name;
    long index = 0;
    // Index 0 makes GetNextKey start at the first child; each child is copied recursively to
    // target's name followed by a backslash and the child's tag.
    while (GetNextKey(name, index)) {
        CZelKeyXml subkey(*this, name);
        bool copied = subkey.Copy(target.m_strName + "\\" + name);
        m_bModified = true;
        if (!copied)
            return false;
    }
    // GetFirstValue resets index to 0, which the values loop needs because the key loop ends with
    // index at -1.
    if (GetFirstValue(name, index)) {
        do {
            if (!CopyValue(name, target, nullptr))
                return false;
        } while (GetNextValue(name, index));
    }
    return true;
}

bool CZelKeyXml::GetFirstValue(CZelString& name, long& index)
{
    Guard lock(zelConfigLock());
    if (!Open())
        return false;
    index = 0;
    return GetNextValue(name, index);
}

bool CZelKeyXml::GetNextValue(CZelString& name, long& index)
{
    Guard lock(zelConfigLock());
    // -1 marks an enumeration that has ended; later calls keep answering false until GetFirstValue
    // resets it.
    if (index == -1)
        return false;
    CZelString attribute;
    // Indexes outside 0..INT_MAX also end the enumeration, since attribute indexes are ints.
    if (!m_lpCurrent || index < 0 || index > INT_MAX ||
        !zelXmlAttributeName(m_lpCurrent, static_cast<int>(index), attribute)) {
        index = -1;
        return false;
    }
    // Example: attributes XMLDefault and Rate give the names "" and then "Rate", leaving index at
    // 2.
    if (attribute.CompareNoCase(kDefaultValue) == 0)
        name.Empty();
    else
        name = attribute;
    ++index;
    return true;
}

bool CZelKeyXml::GetFirstKey(CZelString& name, long& index)
{
    Guard lock(zelConfigLock());
    ZelXmlNode* child = zelXmlFirstChild(m_lpCurrent);
    if (!child)
        return false;
    name = zelXmlTag(child);
    // Index 1 makes the next GetNextKey return the second child.
    index = 1;
    return true;
}

bool CZelKeyXml::GetNextKey(CZelString& name, long& index)
{
    Guard lock(zelConfigLock());
    if (index == -1)
        return false;
    ZelXmlNode* child = zelXmlFirstChild(m_lpCurrent);
    if (!child)
        return false;
    // Each call walks again from the first child: index 1 skips one sibling and returns the second
    // child, then index becomes 2.
    for (long i = 0; child && i < index; ++i)
        child = zelXmlNextSibling(child);
    // A negative index skips the walk and ends here, closing the enumeration.
    if (!child || index < 0) {
        index = -1;
        return false;
    }
    name = zelXmlTag(child);
    ++index;
    return true;
}

bool CZelKeyXml::GoDown()
{
    Guard lock(zelConfigLock());
    ZelXmlNode* child = zelXmlFirstChild(m_lpCurrent);
    if (!child)
        return false;
    m_lpCurrent = child;
    // No backslash is added when the key sat at its root, so the path never starts with one.
    if (!m_strPath.IsEmpty())
        m_strPath += '\\';
    m_strPath += zelXmlTag(child);
    RebuildName();
    return true;
}

bool CZelKeyXml::GoUp()
{
    Guard lock(zelConfigLock());
    // The key never climbs above its base element, and so never leaves its root.
    if (!m_lpCurrent || m_lpCurrent == m_lpBase)
        return false;
    ZelXmlNode* parent = zelXmlParent(m_lpCurrent);
    if (!parent)
        return false;
    m_lpCurrent = parent;
    m_strPath = ParentPath(m_strPath);
    RebuildName();
    return true;
}

bool CZelKeyXml::GoNext()
{
    Guard lock(zelConfigLock());
    return MoveToSibling(true);
}

bool CZelKeyXml::GoPrevious()
{
    Guard lock(zelConfigLock());
    return MoveToSibling(false);
}

bool CZelKeyXml::MoveToSibling(bool next)
{
    // The base element's siblings lie outside the key's root.
    if (!m_lpCurrent || m_lpCurrent == m_lpBase)
        return false;
    ZelXmlNode* sibling = next ? zelXmlNextSibling(m_lpCurrent) : zelXmlPreviousSibling(m_lpCurrent);
    if (!sibling)
        return false;
    m_lpCurrent = sibling;
    // Only the last part of the path changes, e.g. "Modules\Debug" to "Modules\ZelTTS".
    CZelString path = ParentPath(m_strPath);
    if (!path.IsEmpty())
        path += '\\';
    m_strPath = path + zelXmlTag(sibling);
    RebuildName();
    return true;
}
