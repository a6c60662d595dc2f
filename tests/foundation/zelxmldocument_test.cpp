/*
 * Tests the XML configuration functions: character and name checks, loading with a result code and
 * a reason, walks that see only elements, detaching, attribute values kept as given, saving in
 * place of an existing file, and a size limit. Loaded and new documents belong to the caller until
 * zelXmlFree, and detached elements stay with their document until then. zelXmlWrittenBytes and
 * zelXmlMaxWrittenBytes tie editing to loading: no change may make the written form larger than a
 * load reads back.
 */
#include "config/zelxmldocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/non_regular_files.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {

// Frees the document when the scope ends, so an ASSERT that returns early leaks nothing; the
// destructor also runs after failed loads, when the pointer stays null.
struct Doc {
    ZelXmlDocument* document = nullptr;
    ~Doc() { zelXmlFree(document); }
};

TEST(ZelXmlDocument, TextValidation)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain & < > \" '", true},
        {"tab\tnewline\ncr\r", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", true},  // é € and a 4-byte character
        {"\xC2\x85", true},                                   // C1 controls are XML characters
        {"bell\x07", false},
        {"esc\x1B", false},
        {"\xC3", false},              // cut short
        {"\xC3\x28", false},          // bad continuation
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // UTF-16 surrogate
        {"\xEF\xBF\xBE", false},      // U+FFFE
        {"\xEF\xBF\xBF", false},      // U+FFFF
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
        {"\x80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zelXmlIsText(c.text), c.valid) << '"' << c.text << '"';
    // A null pointer is not text, though the empty string is.
    EXPECT_FALSE(zelXmlIsText(nullptr));
}

TEST(ZelXmlDocument, NameValidation)
{
    // A colon is refused, so names carry no namespace prefix; a digit or hyphen may follow the
    // first character but not start a name.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"Voices", true}, {"XMLDefault", true}, {"_a-b.c1", true}, {"\xC3\xA9t\xC3\xA9", true},
        {"", false},      {"1abc", false},      {"a b", false},    {"a:b", false},
        {"a<b", false},   {"-a", false},        {"a\\b", false},   {"\xC3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zelXmlIsName(c.name), c.valid) << '"' << c.name << '"';
    EXPECT_FALSE(zelXmlIsName(nullptr));
}

TEST(ZelXmlDocument, LoadResults)
{
    zeltest::TempDir dir;
    struct Case {
        const char* bytes;
        ZelXmlLoadResult result;
    } cases[] = {
        {"<root><A/></root>", ZEL_XML_LOADED},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root a=\"caf\xE9\"/>", ZEL_XML_LOADED},
        {"<root><A></root>", ZEL_XML_MALFORMED},
        {"", ZEL_XML_MALFORMED},
        {"just text", ZEL_XML_MALFORMED},
        {"<root a='&undeclared;'/>", ZEL_XML_MALFORMED},
        // Entity declarations are refused: no expansion, no external fetch.
        {"<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r x='&b;'/>",
         ZEL_XML_MALFORMED},
        {"<!DOCTYPE r [<!ENTITY s SYSTEM \"file:///etc/passwd\">]><r>&s;</r>", ZEL_XML_MALFORMED},
        {"<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x\"> %p;]><r/>", ZEL_XML_MALFORMED},
        {"<!DOCTYPE r><r/>", ZEL_XML_LOADED},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file name, so no case sees another's bytes.
        std::string file = dir.Write("case.xml", c.bytes);
        Doc doc;
        CZelString why;
        EXPECT_EQ(zelXmlLoad(file.c_str(), &doc.document, why), c.result) << c.bytes;
        // A document is handed out exactly when the result is ZEL_XML_LOADED, and the reason is
        // empty exactly then; each case has a fresh why.
        EXPECT_EQ(doc.document != nullptr, c.result == ZEL_XML_LOADED) << c.bytes;
        EXPECT_EQ(why.IsEmpty(), c.result == ZEL_XML_LOADED) << c.bytes << ": " << why.c_str();
    }

    Doc doc;
    CZelString why;
    // A path that does not exist gives MISSING; one that exists but is not a readable file, here
    // the directory itself, gives UNREADABLE, and no document is handed out for either.
    EXPECT_EQ(zelXmlLoad(dir.File("absent.xml").c_str(), &doc.document, why), ZEL_XML_MISSING);
    EXPECT_EQ(zelXmlLoad(dir.Path().c_str(), &doc.document, why), ZEL_XML_UNREADABLE);
    EXPECT_EQ(doc.document, nullptr);
}

// A FIFO nobody writes to, or a device, in place of the configuration is
// unreadable at once: the open does not wait for a writer.
TEST(ZelXmlDocument, WhatIsNoRegularFileIsUnreadableAtOnce)
{
    zeltest::TempDir dir;
    zeltest::NonRegularFiles special;
    zeltest::Watchdog watchdog(60, "loading configurations that are no regular files");
    for (zeltest::NonRegularFiles::Kind kind : zeltest::NonRegularFiles::Kinds()) {
        // Each kind is made in turn at the same .xml path, so only the file type differs between
        // rounds.
        std::string path = special.Make(dir.File("config.xml"), kind);
        Doc doc;
        CZelString why;
        EXPECT_EQ(zelXmlLoad(path.c_str(), &doc.document, why), ZEL_XML_UNREADABLE) << zeltest::NonRegularFiles::Name(kind);
        // The exact reason shows the file was refused for its type, not for its contents.
        EXPECT_STREQ(why.c_str(), "cannot open: not a regular file");
        EXPECT_EQ(doc.document, nullptr);
    }
}

TEST(ZelXmlDocument, WalksSeeElementsOnly)
{
    zeltest::TempDir dir;
    std::string file = dir.Write("w.xml", "<root>text<!--c--><A/><?pi x?><B><C/></B>tail</root>");
    Doc doc;
    CZelString why;
    ASSERT_EQ(zelXmlLoad(file.c_str(), &doc.document, why), ZEL_XML_LOADED);
    ZelXmlNode* root = zelXmlDocumentElement(doc.document);
    // The text, comment and processing instruction before A are skipped, so the first child is A.
    ZelXmlNode* a = zelXmlFirstChild(root);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(zelXmlTag(a), "A");
    ZelXmlNode* b = zelXmlNextSibling(a);
    EXPECT_STREQ(zelXmlTag(b), "B");
    EXPECT_EQ(zelXmlNextSibling(b), nullptr);
    EXPECT_EQ(zelXmlPreviousSibling(b), a);
    EXPECT_EQ(zelXmlParent(b), root);
    EXPECT_EQ(zelXmlParent(root), nullptr);  // the document is no element
    // FindChild matches without case, so "b" finds B, while HasDescendant matches exactly, so "c"
    // does not find C.
    EXPECT_EQ(zelXmlFindChild(root, "b"), b);
    EXPECT_EQ(zelXmlFindChild(root, "c"), nullptr);  // grandchildren are not children
    EXPECT_TRUE(zelXmlHasDescendant(root, "C"));
    EXPECT_FALSE(zelXmlHasDescendant(root, "c"));
    // "*" matches any element, so this asks whether anything lies below; A has no children.
    EXPECT_TRUE(zelXmlHasDescendant(root, "*"));
    EXPECT_FALSE(zelXmlHasDescendant(a, "*"));
}

TEST(ZelXmlDocument, DetachedElementsLiveUntilTheDocumentIsFreed)
{
    ZelXmlDocument* document = zelXmlNew("root");
    ZelXmlNode* root = zelXmlDocumentElement(document);
    ZelXmlNode* a = zelXmlAppendElement(document, root, "A");
    ZelXmlNode* b = zelXmlAppendElement(document, a, "B");
    ASSERT_TRUE(zelXmlSetAttribute(document, b, "v", "kept"));
    // Detaching fails for the document element and for an element with no parent.
    EXPECT_FALSE(zelXmlDetach(document, root));  // the document element stays
    ASSERT_TRUE(zelXmlDetach(document, a));
    EXPECT_EQ(zelXmlFirstChild(root), nullptr);
    // The detached subtree is still whole and usable.
    EXPECT_EQ(zelXmlFirstChild(a), b);
    CZelString value;
    EXPECT_TRUE(zelXmlGetAttribute(b, "v", value));
    EXPECT_STREQ(value, "kept");
    // A detached subtree can still grow.
    EXPECT_NE(zelXmlAppendElement(document, b, "C"), nullptr);
    // b leaves a, which is itself detached, so two separate subtrees are left for zelXmlFree.
    EXPECT_TRUE(zelXmlDetach(document, b));
    EXPECT_FALSE(zelXmlDetach(document, a));  // no parent any more
    zelXmlFree(document);                     // frees both subtrees (checked by the sanitizer build)
}

TEST(ZelXmlDocument, AttributesAreRawText)
{
    ZelXmlDocument* document = zelXmlNew("root");
    ZelXmlNode* root = zelXmlDocumentElement(document);
    // The value is stored as given; the entity and the angle brackets come back unchanged.
    EXPECT_TRUE(zelXmlSetAttribute(document, root, "a", "&amp; <x>"));
    CZelString value;
    EXPECT_TRUE(zelXmlGetAttribute(root, "a", value));
    EXPECT_STREQ(value, "&amp; <x>");  // nothing was interpreted as markup
    // A name failing zelXmlIsName or a value failing zelXmlIsText is refused and nothing is added,
    // so the count stays 1.
    EXPECT_FALSE(zelXmlSetAttribute(document, root, "b c", "x"));
    EXPECT_FALSE(zelXmlSetAttribute(document, root, "b", "\x01"));
    EXPECT_EQ(zelXmlAttributeCount(root), 1);
    EXPECT_FALSE(zelXmlGetAttribute(root, "A", value));  // exact names
    EXPECT_TRUE(zelXmlRemoveAttribute(root, "a"));
    EXPECT_FALSE(zelXmlRemoveAttribute(root, "a"));
    // An invalid element name gives null, not an element.
    EXPECT_EQ(zelXmlAppendElement(document, root, "1x"), nullptr);
    zelXmlFree(document);
}

TEST(ZelXmlDocument, SaveReplacesTheFileKeepingItsMode)
{
    zeltest::TempDir dir;
    std::string file = dir.Write("s.xml", "<old/>");
    // A mode other than the default is set first, so the check below shows that the save kept it.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ZelXmlDocument* document = zelXmlNew("root");
    CZelString why;
    ASSERT_TRUE(zelXmlSave(document, file.c_str(), why)) << why.c_str();
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the permission bits are compared; the file-type bits are masked off.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(zeltest::TempDir::Read(file).find("<root/>"), std::string::npos);

    // Through a link, the linked file is replaced and the link stays.
    std::string link = dir.File("link.xml");
    // Saving through a symbolic link rewrites the file it points to; lstat then shows the link is
    // still a link, not a regular file put in its place.
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ZelXmlNode* root = zelXmlDocumentElement(document);
    zelXmlAppendElement(document, root, "Linked");
    ASSERT_TRUE(zelXmlSave(document, link.c_str(), why)) << why.c_str();
    struct stat lst;
    ASSERT_EQ(lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_NE(zeltest::TempDir::Read(file).find("<Linked/>"), std::string::npos);

    // A directory in the way, a missing directory and no name all fail.
    EXPECT_FALSE(zelXmlSave(document, dir.Path().c_str(), why));
    EXPECT_FALSE(zelXmlSave(document, dir.File("no/such/dir.xml").c_str(), why));
    EXPECT_FALSE(why.IsEmpty());
    EXPECT_FALSE(zelXmlSave(document, "", why));
    zelXmlFree(document);

    // Nothing but the two files is left behind.
    int entries = 0;
    // Only s.xml and link.xml may be here; a third entry would be something a save, failed or not,
    // left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

// What is saved loads again: the change that would make the written
// document larger than the parser reads back is refused (an element or a
// value alike), the document keeps every change before it, and a change
// that makes it no larger is still taken.
TEST(ZelXmlDocument, ADocumentGrowsNoLargerThanALoadReads)
{
    zeltest::TempDir dir;
    std::string file = dir.File("big.xml");
    ZelXmlDocument* document = zelXmlNew("root");
    ZelXmlNode* root = zelXmlDocumentElement(document);
    const std::string value(400, 'v');
    int added = 0;
    // Adds elements with 400-byte values until the append or the attribute is refused; every
    // accepted step must keep the written size within the limit.
    for (;; ++added) {
        ZelXmlNode* element = zelXmlAppendElement(document, root, "e");
        if (!element || !zelXmlSetAttribute(document, element, "a", value.c_str()))
            break;
        ASSERT_LE(zelXmlWrittenBytes(document), zelXmlMaxWrittenBytes());
    }
    // More than 20000 elements of over 400 written bytes each put the limit above 8,000,000 bytes.
    EXPECT_GT(added, 20000);
    // One value as large as the rest of the room, its escapes counted.
    const size_t room = zelXmlMaxWrittenBytes() - zelXmlWrittenBytes(document) - std::string(" b=\"\"").size();
    // Each & is written as five bytes and each x as one, so room/5 ampersands plus room%5 x's make
    // exactly room; with room 23 that is 4 ampersands and 3 x's, 4*5+3 = 23.
    std::string largest(room / 5, '&');
    largest += std::string(room % 5, 'x');
    ASSERT_EQ(zelXmlWrittenValueBytes(largest.c_str()), room);
    // One byte over is refused and exactly room is taken. After that, even a one-byte new
    // attribute c is refused because its markup adds bytes, while replacing b with a shorter value
    // still succeeds.
    EXPECT_FALSE(zelXmlSetAttribute(document, root, "b", (largest + "x").c_str()));
    EXPECT_TRUE(zelXmlSetAttribute(document, root, "b", largest.c_str()));
    EXPECT_FALSE(zelXmlSetAttribute(document, root, "c", "x"));
    EXPECT_TRUE(zelXmlSetAttribute(document, root, "b", "shorter"));

    CZelString why;
    ASSERT_TRUE(zelXmlSetAttribute(document, root, "b", largest.c_str()));
    ASSERT_TRUE(zelXmlSave(document, file.c_str(), why)) << why.c_str();
    // Exact again once written: the elements were counted generously.
    EXPECT_LE(zelXmlWrittenBytes(document), zelXmlMaxWrittenBytes());
    // The size the document reports equals the saved file's size byte for byte.
    EXPECT_EQ(static_cast<size_t>(std::filesystem::file_size(file)), zelXmlWrittenBytes(document));
    {
        Doc loaded;
        // The saved file, at the limit, loads again and reports the same written size.
        ASSERT_EQ(zelXmlLoad(file.c_str(), &loaded.document, why), ZEL_XML_LOADED) << why.c_str();
        EXPECT_EQ(zelXmlWrittenBytes(loaded.document), zelXmlWrittenBytes(document));
        CZelString b;
        EXPECT_TRUE(zelXmlGetAttribute(zelXmlDocumentElement(loaded.document), "b", b));
        // The value comes back at its original length, its escapes undone.
        EXPECT_EQ(static_cast<size_t>(b.GetLength()), largest.size());
    }
    zelXmlFree(document);
}

} // namespace
