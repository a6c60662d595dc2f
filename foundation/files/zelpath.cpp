/*
 * Splits a path into prefix, drive, directory, name and extension, and joins them back with '/'.
 * SetFullPath removes a Windows-style prefix, splits the rest with SplitPath, which leaves the
 * drive empty, and tidies the directory; the getters rebuild the text through Join, which never
 * doubles a separator.
 */
#include "files/zelpath.h"

#include <cctype>

const char CZelPathComponent::m_cSeparator = '/';
const char CZelPathComponent::m_cExtension = '.';

namespace {

// Text and separator joined without doubling a separator that ends the text.
CZelString Join(const CZelString& head, const CZelString& tail)
{
    if (head.IsEmpty() || tail.IsEmpty())
        return head + tail;
    if (head[head.GetLength() - 1] == CZelPathComponent::m_cSeparator)
        return head + tail;
    return head + CZelPathComponent::m_cSeparator + tail;
}

} // namespace

void CZelPathComponent::SetFullPath(const char* path)
{
    CZelString rest(path);

    // Count how much of "\\?\unc\" the path starts with; only the whole
    // "\\", "\\?\" and "\\?\unc\" forms are prefixes.
    static const char unc[] = "\\\\?\\unc\\";
    int matched = 0;
    while (unc[matched] && matched < rest.GetLength()
           && tolower(static_cast<unsigned char>(rest[matched])) == unc[matched])
        ++matched;
    // Matching ignores case: "\\?\UNC\s\x" takes all 8 characters, "\\srv" takes 2, and "\\?x"
    // stops at 3 and keeps no prefix.
    if (matched == 2 || matched == 4 || matched == 8) {
        m_strPrefix = rest.Left(matched);
        rest = rest.Mid(matched);
    } else {
        m_strPrefix.Empty();
    }

    CZelString dir;
    SplitPath(rest, m_strDrive, dir, m_strName, m_strExtension);
    bool rooted = !rest.IsEmpty() && rest[0] == m_cSeparator;
    // "/a/b/c.txt" keeps "/a/b" and "a//b" gives "a"; "/c.txt" first gives an empty directory,
    // which becomes "/" below.
    dir.TrimRight(m_cSeparator);
    // "/x" and "//x" sit in the root directory, not in the working one.
    if (dir.IsEmpty() && rooted)
        dir = CZelString(m_cSeparator, 1);
    m_strDirectory = dir;
    m_strExtension.TrimLeft(m_cExtension);
}

void CZelPathComponent::SplitPath(const CZelString& path, CZelString& drive, CZelString& dir, CZelString& name,
                                  CZelString& ext)
{
    drive.Empty();
    dir.Empty();
    name.Empty();
    ext.Empty();
    int slash = path.ReverseFind(m_cSeparator);
    if (slash >= 0)
        dir = path.Left(slash);
    CZelString file = path.Mid(slash + 1);
    // "a.tar.gz" splits into name "a.tar" and extension "gz"; without a '/' the whole path is the
    // file.
    int dot = file.ReverseFind(m_cExtension);
    if (dot >= 0) {
        name = file.Left(dot);
        ext = file.Mid(dot + 1);
    } else {
        name = file;
    }
}

CZelString CZelPathComponent::GetFilePath() const
{
    // "c.txt" alone gives ".", so its full path reads "./c.txt".
    if (m_strDrive.IsEmpty() && m_strDirectory.IsEmpty())
        return CZelString(".");
    return m_strPrefix + Join(m_strDrive, m_strDirectory);
}

CZelString CZelPathComponent::GetFileName() const
{
    if (m_strExtension.IsEmpty())
        return m_strName;
    return m_strName + m_cExtension + m_strExtension;
}

CZelString CZelPathComponent::GetFullPath() const
{
    return Join(GetFilePath(), GetFileName());
}

CZelString CZelPathComponent::GetNoDrive() const
{
    return Join(m_strDirectory, GetFileName());
}
