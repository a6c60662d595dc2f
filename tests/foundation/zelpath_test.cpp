/*
 * Table-tests how CZelPathComponent splits a path into prefix, drive, directory, name and
 * extension, and how it rebuilds the file path, the full path and the path without prefix from
 * those parts. SetFullPath replaces every part, while SetName and SetExtension change one part,
 * and the next GetFullPath reflects the change. The static SplitPath is tested too; it returns the
 * raw pieces without tidying separators.
 */
#include "files/zelpath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
    const char* path;
    const char* prefix;
    const char* directory;
    const char* name;
    const char* extension;
    const char* filePath;
    const char* fullPath;
    const char* noDrive;
};

// The rows expect separators to be collapsed and trailing ones dropped. The extension is what
// follows the last dot of the name, so ".hidden" has an empty name and "b..c" splits into "b." and
// "c". An empty directory gives the file path "." and a full path starting with "./". In C source
// "\\\\" is two backslashes, so the first Windows row has the prefix \\?\, while "\\?x" matches no
// prefix and stays in the directory.
const PathCase kPaths[] = {
    {"/tmp/x.wav", "", "/tmp", "x", "wav", "/tmp", "/tmp/x.wav", "/tmp/x.wav"},
    {"/usr/share/v.1/voice.ini", "", "/usr/share/v.1", "voice", "ini", "/usr/share/v.1",
     "/usr/share/v.1/voice.ini", "/usr/share/v.1/voice.ini"},
    {"x", "", "", "x", "", ".", "./x", "x"},
    {"a.b/c", "", "a.b", "c", "", "a.b", "a.b/c", "a.b/c"},
    {"dir/", "", "dir", "", "", "dir", "dir", "dir"},
    {"a//b", "", "a", "b", "", "a", "a/b", "a/b"},
    {"dir///", "", "dir", "", "", "dir", "dir", "dir"},
    {"libzeltts.so.1", "", "", "libzeltts.so", "1", ".", "./libzeltts.so.1", "libzeltts.so.1"},
    {"x.tar.gz", "", "", "x.tar", "gz", ".", "./x.tar.gz", "x.tar.gz"},
    {".hidden", "", "", "", "hidden", ".", "./.hidden", ".hidden"},
    {"a/b..c", "", "a", "b.", "c", "a", "a/b..c", "a/b..c"},
    {"file.", "", "", "file", "", ".", "./file", "file"},
    {"", "", "", "", "", ".", ".", ""},
    // Directly under the root: the root, never the working directory.
    {"/x", "", "/", "x", "", "/", "/x", "/x"},
    {"//x.so", "", "/", "x", "so", "/", "/x.so", "/x.so"},
    {"/", "", "/", "", "", "/", "/", "/"},
    // Windows-style prefixes: only "\\", "\\?\" and "\\?\unc\" as a whole.
    {"\\\\?\\C:/x", "\\\\?\\", "C:", "x", "", "\\\\?\\C:", "\\\\?\\C:/x", "C:/x"},
    {"\\\\?\\UNC\\srv/x", "\\\\?\\UNC\\", "srv", "x", "", "\\\\?\\UNC\\srv", "\\\\?\\UNC\\srv/x", "srv/x"},
    {"\\\\srv/share/f.txt", "\\\\", "srv/share", "f", "txt", "\\\\srv/share", "\\\\srv/share/f.txt",
     "srv/share/f.txt"},
    {"\\\\?x/y", "", "\\\\?x", "y", "", "\\\\?x", "\\\\?x/y", "\\\\?x/y"},
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.path));
}

class PathTable : public testing::TestWithParam<PathCase> {};

TEST_P(PathTable, SplitsAndRebuilds)
{
    const PathCase& c = GetParam();
    CZelPathComponent path;
    path.SetFullPath(c.path);
    EXPECT_STREQ(path.GetPrefix(), c.prefix);
    // The drive is empty for every row of this table.
    EXPECT_STREQ(path.GetDrive(), "");
    EXPECT_STREQ(path.GetDirectory(), c.directory);
    EXPECT_STREQ(path.GetName(), c.name);
    EXPECT_STREQ(path.GetExtension(), c.extension);
    EXPECT_STREQ(path.GetFilePath(), c.filePath);
    EXPECT_STREQ(path.GetFullPath(), c.fullPath);
    EXPECT_STREQ(path.GetNoDrive(), c.noDrive);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTable, testing::ValuesIn(kPaths));

TEST(ZelPathComponent, RawSplitKeepsTrailingSeparatorsAndDots)
{
    CZelString drive("d"), dir, name, ext;
    // Unlike SetFullPath, the raw split keeps "a//b" as written and keeps the leading dot of ".c".
    // It also clears the drive it was handed.
    CZelPathComponent::SplitPath(CZelString("a//b/.c.d"), drive, dir, name, ext);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(dir, "a//b");
    EXPECT_STREQ(name, ".c");
    EXPECT_STREQ(ext, "d");
}

TEST(ZelPathComponent, RebuildsWithOtherNameAndExtension)
{
    CZelPathComponent path("/opt/tts/lib/libzeltts.so");
    path.SetExtension("ini");
    EXPECT_STREQ(path.GetFullPath(), "/opt/tts/lib/libzeltts.ini");
    path.SetName("ZelTts");
    path.SetExtension("conf");
    EXPECT_STREQ(path.GetFullPath(), "/opt/tts/lib/ZelTts.conf");
    // An empty extension drops the dot as well.
    path.SetExtension("");
    EXPECT_STREQ(path.GetFullPath(), "/opt/tts/lib/ZelTts");
}

TEST(ZelPathComponent, SplitReplacesEveryField)
{
    // Starting from a path with a prefix, a directory and an extension makes any field that
    // SetFullPath failed to replace show up below.
    CZelPathComponent path("\\\\?\\C:/dir/a.b");
    path.SetFullPath("x");
    EXPECT_STREQ(path.GetPrefix(), "");
    EXPECT_STREQ(path.GetDirectory(), "");
    EXPECT_STREQ(path.GetExtension(), "");
    EXPECT_STREQ(path.GetFullPath(), "./x");
}

TEST(ZelPathComponent, LongPiecesAreKeptWhole)
{
    // Pieces of 600 and 700 characters check that no field is cut to a fixed length.
    std::string dir(600, 'd'), name(700, 'n');
    CZelPathComponent path((dir + "/" + name + ".ext").c_str());
    EXPECT_EQ(std::string(path.GetDirectory()), dir);
    EXPECT_EQ(std::string(path.GetName()), name);
    EXPECT_STREQ(path.GetExtension(), "ext");
}

} // namespace
