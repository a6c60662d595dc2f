// Key names, opening, the shared document cache, creating and saving.

#include "config/zelkeyxml.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "strings/zelhash.h"

namespace {

const char kConfig[] =
    "<?xml version=\"1.0\"?>\n"
    "<Config id=\"config\">\n"
    "  <!-- installed languages -->\n"
    "  <Languages id=\"languages\">\n"
    "    some text\n"
    "    <French id=\"french\" XMLDefault=\"fr.so\"/>\n"
    "  </Languages>\n"
    "  <Cfg id=\"cfg\"><Main id=\"main\"><Voices id=\"voices\"/></Main></Cfg>\n"
    "</Config>\n";

CZelString Name(const std::string& bracket, const char* path)
{
    return CZelString(("[" + bracket + "]" + path).c_str());
}

// The id attribute of the element a key opened, or "-" when it did not open.
std::string Id(CZelKeyXml& key)
{
    CZelString id;
    if (!key.Open())
        return "-";
    key.QueryValue("id", id);
    return id.c_str();
}

int Entries(const std::string& dir)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(ZelKeyXml, NameTable)
{
    struct Case {
        const char* name;
        bool accepted;
        const char* file;
        const char* root;
        const char* path;
    } cases[] = {
        {"[/usr/etc/ZelTts.conf]Languages\\French", true, "/usr/etc/ZelTts.conf", "", "Languages\\French"},
        {"[a.xml:Cfg\\Main]Voices", true, "a.xml", "Cfg\\Main", "Voices"},
        {"[a.xml]\\\\Voices", true, "a.xml", "", "Voices"},
        {"[a.xml]", true, "a.xml", "", ""},
        {"[a.xml:]Top\\Sub", true, "a.xml", "", "Top\\Sub"},
        {"[a.xml:r:s]X", true, "a.xml", "r:s", "X"},
        {"[a.xml]X]Y", true, "a.xml", "", "X]Y"},
        // Refused names leave no file, root or path behind.
        {"", false, "", "", ""},
        {"Languages\\French", false, "", "", ""},
        {"x[a.xml]Voices", false, "", "", ""},
        {"[a.xml\\Voices", false, "", "", ""},
        {"a.xml]Voices", false, "", "", ""},
    };
    for (const Case& c : cases) {
        CZelKeyXml key;
        ASSERT_TRUE(key.SetName(CZelString("[old.xml:OldRoot]Old\\Path")));
        EXPECT_EQ(key.SetName(CZelString(c.name)), c.accepted) << c.name;
        EXPECT_STREQ(key.GetFile(), c.file) << c.name;
        EXPECT_STREQ(key.GetRoot(), c.root) << c.name;
        EXPECT_STREQ(key.GetPath(), c.path) << c.name;
        EXPECT_STREQ(key.GetName(), c.name);
        EXPECT_FALSE(key.IsOpened());
    }
}

TEST(ZelKeyXml, SubkeyAndKeyNaming)
{
    CZelKeyXml parent;
    parent.SetName(CZelString("[a.xml]Top\\"));
    CZelKeyXml sub;
    sub.SetName(parent, CZelString("Sub"));
    EXPECT_STREQ(sub.GetPath(), "Top\\Sub");
    EXPECT_STREQ(sub.GetName(), "[a.xml:]Top\\Sub");
    CZelKeyXml reparsed;
    EXPECT_TRUE(reparsed.SetName(sub.GetName()));
    EXPECT_STREQ(reparsed.GetFile(), "a.xml");
    EXPECT_STREQ(reparsed.GetRoot(), "");
    EXPECT_STREQ(reparsed.GetPath(), "Top\\Sub");

    CZelKeyXml fromRoot;
    fromRoot.SetName(CZelString("[a.xml:R]"));
    CZelKeyXml child;
    child.SetName(fromRoot, CZelString("X\\Y"));
    EXPECT_STREQ(child.GetName(), "[a.xml:R]X\\Y");

    child.SetKey(CZelString("Other"));
    EXPECT_STREQ(child.GetName(), "[a.xml:R]Other");
    child.SetName(CZelString("Root2"), CZelString("P"));
    EXPECT_STREQ(child.GetName(), "[a.xml:Root2]P");
    EXPECT_STREQ(child.GetFile(), "a.xml");

    CZelKeyXml copy;
    copy.SetName(child);
    EXPECT_STREQ(copy.GetName(), child.GetName());
    EXPECT_STREQ(copy.GetRoot(), "Root2");
}

TEST(ZelKeyXml, OpenPathTable)
{
    zeltest::TempDir dir;
    std::string file = dir.Write("c.xml", kConfig);
    struct Case {
        const char* bracket;  // after the file name, inside the brackets
        const char* path;
        const char* id;
    } cases[] = {
        {"", "", "config"},
        {"", "Languages", "languages"},
        {"", "languages\\FRENCH", "french"},
        {"", "Languages\\French\\", "french"},
        {"", "Languages\\\\French", "languages"},  // an empty part ends the walk
        {"", "Languages\\Spanish", "-"},
        {"", "Languages\\#text", "-"},  // only elements are keys
        {"", "#comment", "-"},
        {"", "French", "-"},  // children only, not grandchildren
        {":Cfg\\Main", "Voices", "voices"},
        {":cfg\\main", "", "main"},
        {":Cfg", "Main\\Voices", "voices"},
        {":Nope", "", "-"},
        {":Nope", "Voices", "-"},
    };
    for (const Case& c : cases) {
        CZelKeyXml key(Name(file + c.bracket, c.path));
        EXPECT_EQ(Id(key), c.id) << c.bracket << " " << c.path;
        EXPECT_EQ(key.GetError(), std::string(c.id) == "-" ? 1 : 0);
    }
}

TEST(ZelKeyXml, MissingOrBrokenFileDoesNotOpen)
{
    zeltest::TempDir dir;
    std::string broken = dir.Write("broken.xml", "<root><A></root>");
    for (const std::string& file : {dir.File("absent.xml"), broken}) {
        CZelKeyXml key;
        key.SetName(Name(file, "A"));
        EXPECT_FALSE(key.Open());
        EXPECT_EQ(key.GetError(), CZelKeyXml::ERROR_FILE);
        EXPECT_FALSE(key.Close());
        CZelKeyXml constructed(Name(file, ""));
        EXPECT_EQ(constructed.GetError(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("absent.xml")));

    // A refused name never opens the key that was named before.
    std::string good = dir.Write("good.xml", kConfig);
    CZelKeyXml key(Name(good, "Languages"));
    ASSERT_TRUE(key.IsOpened());
    EXPECT_FALSE(key.SetName(CZelString("Languages\\French")));
    EXPECT_FALSE(key.Open());
    EXPECT_FALSE(key.Create(true));
}

TEST(ZelKeyXml, KeysShareOneDocumentUntilTheLastCloses)
{
    zeltest::TempDir dir;
    std::string file = dir.Write("shared.xml", kConfig);
    CZelKeyXml first(Name(file, "Languages\\French"));
    CZelKeyXml second(Name(file, "languages\\french"));
    ASSERT_TRUE(first.IsOpened());
    ASSERT_TRUE(second.IsOpened());

    ASSERT_TRUE(first.SetValue("Rate", CZelString("12")));
    CZelString value;
    EXPECT_TRUE(second.QueryValue("Rate", value));
    EXPECT_STREQ(value, "12");

    // While cached, the file on disk is not read again.
    dir.Write("shared.xml", "<Config><Languages><French Rate=\"disk\"/></Languages></Config>");
    CZelKeyXml third(Name(file, "Languages\\French"));
    EXPECT_TRUE(third.QueryValue("Rate", value));
    EXPECT_STREQ(value, "12");
    EXPECT_TRUE(third.Close());

    // The changed key writes the shared document when it closes.
    EXPECT_TRUE(first.Close());
    EXPECT_NE(zeltest::TempDir::Read(file).find("Rate=\"12\""), std::string::npos);
    EXPECT_TRUE(second.QueryValue("Rate", value));
    EXPECT_STREQ(value, "12");

    // After the last key closed, the next open reads the file again.
    EXPECT_TRUE(second.Close());
    dir.Write("shared.xml", "<Config><Languages><French Rate=\"disk\"/></Languages></Config>");
    EXPECT_TRUE(second.Open());
    EXPECT_TRUE(second.QueryValue("Rate", value));
    EXPECT_STREQ(value, "disk");
    EXPECT_TRUE(second.Close());
    EXPECT_FALSE(second.Close());  // already closed
}

TEST(ZelKeyXml, SixFilesTwoShareABucket)
{
    zeltest::TempDir dir;
    std::vector<std::string> files;
    for (char c = 'a'; c <= 'f'; ++c)
        files.push_back(dir.Write(std::string(1, c) + ".xml", "<root v=\"disk\"/>"));
    std::vector<CZelKeyXml*> keys;
    for (const std::string& f : files) {
        keys.push_back(new CZelKeyXml(Name(f, "")));
        ASSERT_TRUE(keys.back()->SetValue("v", CZelString("memory")));
    }
    // Six names in five buckets: find the first pair that shares one.
    size_t head = 0, follower = 0;
    for (size_t i = 0; i < files.size() && !follower; ++i)
        for (size_t j = i + 1; j < files.size() && !follower; ++j)
            if (CZelStringHash(CZelString(files[i].c_str())) % 5 == CZelStringHash(CZelString(files[j].c_str())) % 5) {
                head = i;
                follower = j;
            }
    ASSERT_NE(follower, 0u);

    dir.Write(files[follower].substr(dir.Path().size() + 1), "<root v=\"rewritten\"/>");
    delete keys[head];  // writes and frees the head of the chain
    keys[head] = nullptr;
    CZelKeyXml again(Name(files[follower], ""));
    CZelString value;
    EXPECT_TRUE(again.QueryValue("v", value));
    EXPECT_STREQ(value, "memory");  // still the cached document
    again.Close();
    for (CZelKeyXml* key : keys)
        delete key;
    for (const std::string& f : files)
        EXPECT_NE(zeltest::TempDir::Read(f).find("v=\"memory\""), std::string::npos) << f;
}

TEST(ZelKeyXml, CreateCases)
{
    zeltest::TempDir dir;
    // A missing file is made with the document element "root" and the key.
    std::string made = dir.File("made.xml");
    {
        CZelKeyXml key;
        key.SetName(Name(made, "Dict\\Default"));
        ASSERT_TRUE(key.Create(true));
        EXPECT_TRUE(key.IsOpened());
        std::string bytes = zeltest::TempDir::Read(made);
        EXPECT_NE(bytes.find("<?xml version=\"1.0\""), std::string::npos);
        EXPECT_NE(bytes.find("<root>"), std::string::npos);
        EXPECT_NE(bytes.find("<Default/>"), std::string::npos);
        EXPECT_TRUE(key.SetValue("", CZelString("x")));
    }
    EXPECT_NE(zeltest::TempDir::Read(made).find("<Default XMLDefault=\"x\"/>"), std::string::npos);

    // Existing keys: Create(false) refuses and leaves the key open;
    // Create(true) opens it and writes the file when it closes.
    std::string file = dir.Write("c.xml", "<Config  a = \"1\" ><A/></Config>");
    {
        CZelKeyXml key;
        key.SetName(Name(file, "a"));
        EXPECT_FALSE(key.Create(false));
        EXPECT_TRUE(key.IsOpened());
        EXPECT_TRUE(key.Create(true));  // already open: nothing changes
        EXPECT_TRUE(key.Close());
    }
    EXPECT_EQ(zeltest::TempDir::Read(file), "<Config  a = \"1\" ><A/></Config>");
    {
        CZelKeyXml key;
        key.SetName(Name(file, "A"));
        EXPECT_TRUE(key.Create(true));
        EXPECT_TRUE(key.IsOpened());
    }
    EXPECT_NE(zeltest::TempDir::Read(file).find("<Config a=\"1\">"), std::string::npos);

    // Existing parts match without regard to case; new parts take the
    // letters of the path; root paths are built too.
    {
        CZelKeyXml key;
        key.SetName(Name(file, "a\\MixedCase"));
        EXPECT_TRUE(key.Create(false));
        CZelKeyXml rooted;
        rooted.SetName(Name(file + ":New\\Base", "Leaf"));
        EXPECT_TRUE(rooted.Create(false));
    }
    std::string bytes = zeltest::TempDir::Read(file);
    EXPECT_NE(bytes.find("<MixedCase/>"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("<a>"), std::string::npos) << bytes;
    CZelKeyXml mixed(Name(file, "A\\mixedcase"));
    EXPECT_TRUE(mixed.IsOpened());
    CZelKeyXml leaf(Name(file, "new\\base\\leaf"));
    EXPECT_TRUE(leaf.IsOpened());
}

TEST(ZelKeyXml, CreateRefusesWithoutTouchingTheFile)
{
    zeltest::TempDir dir;
    const std::string brokenBytes = "<root><A></root>";
    std::string broken = dir.Write("broken.xml", brokenBytes);
    std::string file = dir.Write("c.xml", kConfig);
    struct Case {
        std::string name;
    } cases[] = {
        {"[" + broken + "]A"},                      // unparsable: never overwritten
        {"[" + file + "]Languages\\Bad Name\\X"},   // not an XML name
        {"[" + file + "]New\\1x"},                  // nothing of "New" is created either
        {"[" + file + ":Fresh\\b<c]X"},
        {"[" + dir.File("no/dir.xml") + "]A"},      // the new file cannot be written
        {"[]A"},
    };
    for (const Case& c : cases) {
        CZelKeyXml key;
        key.SetName(CZelString(c.name.c_str()));
        EXPECT_FALSE(key.Create(true)) << c.name;
        EXPECT_FALSE(key.IsOpened()) << c.name;
        EXPECT_FALSE(key.Close());
    }
    EXPECT_EQ(zeltest::TempDir::Read(broken), brokenBytes);
    EXPECT_EQ(zeltest::TempDir::Read(file), kConfig);
    CZelKeyXml probe(Name(file, "New"));
    EXPECT_FALSE(probe.IsOpened());
    CZelKeyXml fresh(Name(file, "Fresh"));
    EXPECT_FALSE(fresh.IsOpened());
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

// A key name is either found again in the file once it was created, or
// refused with the file left untouched.
TEST(ZelKeyXml, KeyNamesRoundTripOrAreRefused)
{
    zeltest::TempDir dir;
    const std::string longest(50000, 'k');  // the longest name the parser reads
    struct Case {
        std::string name;
        bool kept;
    } cases[] = {
        {"Voice", true},    {"xmlns", true},    {"xmlnsVoice", true}, {"XMLDefault", true},
        {"\xC3\xA9t\xC3\xA9", true},            {longest, true},
        {"a:b", false},     {"xmlns:a", false}, {"1x", false},        {"\xE9t\xE9", false},
        {longest + "k", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        std::string file = dir.Write("c.xml", kConfig);
        CZelString name = Name(file, ("Languages\\" + c.name).c_str());
        {
            CZelKeyXml key;
            key.SetName(name);
            EXPECT_EQ(key.Create(false), c.kept);
            ASSERT_TRUE(key.SetValue("id", CZelString("new")) || !c.kept);
            EXPECT_EQ(key.Close(), c.kept);
        }
        // No key holds the document any more: it is read again from the file.
        CZelKeyXml key(name);
        EXPECT_EQ(Id(key), c.kept ? "new" : "-");
        CZelKeyXml parent(Name(file, "Languages"));
        std::vector<std::string> subkeys;
        CZelString subkey;
        for (long index = 0; parent.GetNextKey(subkey, index);)
            subkeys.push_back(subkey.c_str());
        std::vector<std::string> expected{"French"};
        if (c.kept)
            expected.push_back(c.name);
        EXPECT_EQ(subkeys, expected);
        if (!c.kept) {
            EXPECT_EQ(zeltest::TempDir::Read(file), kConfig);
        }
    }

    // Keys nest at most 256 elements deep, counting the document element;
    // a name of many more parts is refused as quickly.
    for (int parts : {254, 255, 1000000}) {
        SCOPED_TRACE(parts);
        std::string file = dir.Write("c.xml", kConfig);
        std::string path = "Languages";
        for (int i = 0; i < parts; ++i)
            path += "\\N";
        bool kept = parts == 254;
        CZelString name = Name(file, path.c_str());
        {
            CZelKeyXml key;
            key.SetName(name);
            EXPECT_EQ(key.Create(false), kept);
            EXPECT_EQ(key.Close(), kept);
        }
        CZelKeyXml key(name);
        EXPECT_EQ(key.IsOpened(), kept);
        if (!kept) {
            EXPECT_EQ(zeltest::TempDir::Read(file), kConfig);
        }
    }
}

TEST(ZelKeyXml, CommentsAndLayoutSurviveAValueChange)
{
    zeltest::TempDir dir;
    std::string file = dir.Write("c.xml", kConfig);
    {
        CZelKeyXml key(Name(file, "Languages\\French"));
        ASSERT_TRUE(key.SetValue("Rate", 7L));
        EXPECT_TRUE(key.Close());
    }
    std::string bytes = zeltest::TempDir::Read(file);
    EXPECT_NE(bytes.find("<!-- installed languages -->"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("some text"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<French id=\"french\" XMLDefault=\"fr.so\" Rate=\"7\"/>"), std::string::npos) << bytes;
}

// A save that cannot complete (file size limit) leaves the old file as it
// was and still closes the key. Run in a child so the limit stays there.
TEST(ZelKeyXml, FailedSaveLeavesTheOldFileIntact)
{
    zeltest::TempDir dir;
    std::string file = dir.Write("c.xml", kConfig);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        {
            CZelKeyXml key(Name(file, "Languages\\French"));
            if (!key.SetValue("Big", CZelString('x', 8192)))
                code |= 1;
            if (key.Close())
                code |= 2;  // the failure must be reported
            if (key.IsOpened())
                code |= 4;
            // The reference was given back: the next open reads the file.
            CZelString value;
            if (!key.Open() || key.QueryValue("Big", value))
                code |= 8;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(zeltest::TempDir::Read(file), kConfig);
    EXPECT_EQ(Entries(dir.Path()), 1);  // no temporary file left behind
}

} // namespace
