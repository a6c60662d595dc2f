// Values, subkeys, enumeration, moving, deleting and copying keys.

#include "config/zelkeyxml.h"
#include "config/zelxmldocument.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

const char kTree[] =
    "<root>\n"
    "  <Top id=\"top\">\n"
    "    <A id=\"a\">text<!-- c --><A1 id=\"a1\"/></A>\n"
    "    middle text\n"
    "    <!-- between -->\n"
    "    <B id=\"b\"><Deep><Voices/></Deep></B>\n"
    "  </Top>\n"
    "  <Other id=\"other\"/>\n"
    "</root>\n";

class ZelKeyXmlValues : public ::testing::Test {
protected:
    void SetUp() override { m_file = m_dir.Write("tree.xml", kTree); }
    CZelString Name(const char* path, const char* root = nullptr) const
    {
        std::string bracket = root ? m_file + ":" + root : m_file;
        return CZelString(("[" + bracket + "]" + path).c_str());
    }
    std::string Id(CZelKeyXml& key)
    {
        CZelString id;
        key.QueryValue("id", id);
        return id.c_str();
    }
    std::string Bytes() const { return zeltest::TempDir::Read(m_file); }

    zeltest::TempDir m_dir;
    std::string m_file;
};

TEST_F(ZelKeyXmlValues, TextRoundTripsThroughTheFile)
{
    const char* values[] = {
        "& < > \" '",
        "tab\there",
        "two\nlines\r\nand cr",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",
        "  leading and trailing  ",
        "]]> <!-- not a comment --> &amp;",
    };
    {
        CZelKeyXml key(Name("Top\\A"));
        for (size_t i = 0; i < sizeof values / sizeof *values; ++i)
            ASSERT_TRUE(key.SetValue(("v" + std::to_string(i)).c_str(), CZelString(values[i])));
        ASSERT_TRUE(key.Close());
    }
    CZelKeyXml key(Name("top\\a"));  // a fresh document read from disk
    for (size_t i = 0; i < sizeof values / sizeof *values; ++i) {
        CZelString value;
        EXPECT_TRUE(key.QueryValue(("v" + std::to_string(i)).c_str(), value));
        EXPECT_STREQ(value, values[i]);
    }
}

TEST_F(ZelKeyXmlValues, RefusesTextAndNamesXmlCannotCarry)
{
    CZelKeyXml key(Name("Top"));
    const char* badTexts[] = {"bell\x07", "nul\x01", "\xC3\x28", "\xED\xA0\x80", "latin1 caf\xE9"};
    for (const char* text : badTexts)
        EXPECT_FALSE(key.SetValue("v", CZelString(text))) << text;
    const char* badNames[] = {"1x", "a b", "a:b", "x<y", "\xE9"};
    for (const char* name : badNames)
        EXPECT_FALSE(key.SetValue(name, CZelString("ok"))) << name;
    EXPECT_TRUE(key.Close());
    EXPECT_EQ(Bytes(), kTree);  // nothing was changed, nothing written
}

// A value the file could not be read back with once written (about 10 MB)
// is refused when it is set, and the other changes to the file, made
// before and after it through other keys, are written and read back; so
// are values that only together would make the document too large.
TEST_F(ZelKeyXmlValues, ValuesTooLargeToReadBackAreRefusedAndNothingElseIsLost)
{
    const std::string tenMegabytes(10u << 20, 'z');
    const std::string third(zelXmlMaxWrittenBytes() / 3, 'w');
    {
        CZelKeyXml other(Name("Other"));
        ASSERT_TRUE(other.SetValue("before", CZelString("kept")));
        CZelKeyXml key(Name("Top\\A"));
        EXPECT_FALSE(key.SetValue("big", CZelString(tenMegabytes.c_str())));
        EXPECT_TRUE(key.SetValue("first", CZelString(third.c_str())));
        EXPECT_TRUE(key.SetValue("second", CZelString(third.c_str())));
        EXPECT_FALSE(key.SetValue("third", CZelString(third.c_str())));
        ASSERT_TRUE(other.SetValue("after", CZelString("kept too")));
        EXPECT_TRUE(key.Close());
        EXPECT_TRUE(other.Close());
    }
    CZelKeyXml key(Name("Top\\A"));
    CZelString value;
    EXPECT_FALSE(key.QueryValue("big", value));
    EXPECT_FALSE(key.QueryValue("third", value));
    EXPECT_TRUE(key.QueryValue("second", value));
    EXPECT_EQ(static_cast<size_t>(value.GetLength()), third.size());
    CZelKeyXml other(Name("Other"));
    EXPECT_TRUE(other.QueryValue("before", value));
    EXPECT_TRUE(other.QueryValue("after", value));
}

// A value name is either read back from the file exactly as it was set, or
// refused with the file left untouched: a saved configuration always reads
// back the same.
TEST_F(ZelKeyXmlValues, ValueNamesRoundTripOrAreRefused)
{
    const std::string longest(50000, 'n');  // the longest name the parser reads
    struct Case {
        std::string name;
        bool kept;
    } cases[] = {
        {"Rate", true},      {"", true},          {"XMLDefault", true},  {"XMLNS", true},
        {"Xmlns", true},     {"xml", true},       {"xmlfoo", true},      {"_a-b.c1", true},
        {"\xC3\xA9t\xC3\xA9", true},              {longest, true},
        // Read back as namespace declarations, or names with a prefix.
        {"xmlns", false},    {"xmlnsFoo", false}, {"xmlns:a", false},    {"a:b", false},
        {"xml:lang", false}, {":a", false},       {"a:", false},
        // Not XML names.
        {"1x", false},       {"-a", false},       {".a", false},         {" a", false},
        {"a ", false},       {"a b", false},      {"a\tb", false},       {"a\x01", false},
        {"\xE9t\xE9", false},{"a/b", false},      {"a\\b", false},       {"a=b", false},
        {"a\"b", false},     {"x<y", false},      {"a&b", false},        {longest + "n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        m_dir.Write("tree.xml", kTree);
        {
            CZelKeyXml key(Name("Top\\A"));
            EXPECT_EQ(key.SetValue(c.name.c_str(), CZelString("value")), c.kept);
            EXPECT_TRUE(key.Close());
        }
        // No key holds the document any more: it is read again from the file.
        CZelKeyXml key(Name("Top\\A"));
        ASSERT_TRUE(key.IsOpened());
        CZelString value;
        EXPECT_EQ(key.QueryValue(c.name.c_str(), value), c.kept);
        EXPECT_STREQ(value, c.kept ? "value" : "");
        std::vector<std::string> names;
        long index = 0;
        for (bool more = key.GetFirstValue(value, index); more; more = key.GetNextValue(value, index))
            names.push_back(value.c_str());
        std::vector<std::string> expected{"id"};
        if (c.kept)
            expected.push_back(c.name == "XMLDefault" ? "" : c.name);
        EXPECT_EQ(names, expected);
        CZelKeyXml child(Name("Top\\A\\A1"));  // the element below keeps no namespace
        EXPECT_EQ(Id(child), "a1");
        if (!c.kept) {
            EXPECT_EQ(Bytes(), kTree);
        }
    }
}

TEST_F(ZelKeyXmlValues, DefaultValueIsXmlDefault)
{
    CZelKeyXml key(Name("Other"));
    ASSERT_TRUE(key.SetValue("", CZelString("lib.so")));
    CZelString value;
    EXPECT_TRUE(key.QueryValue("", value));
    EXPECT_STREQ(value, "lib.so");
    EXPECT_TRUE(key.QueryValue(nullptr, value));
    EXPECT_TRUE(key.QueryValue("XMLDefault", value));
    EXPECT_FALSE(key.QueryValue("xmldefault", value));  // attribute names are exact

    std::vector<std::string> names;
    long index = 0;
    for (bool more = key.GetFirstValue(value, index); more; more = key.GetNextValue(value, index))
        names.push_back(value.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"id", ""}));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(key.GetNextValue(value, index));

    unsigned int subkeys = 9, longestSubkey = 9, count = 0, longestValue = 0;
    ASSERT_TRUE(key.GetKeyInfo(&subkeys, &longestSubkey, &count, &longestValue));
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(longestSubkey, 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(longestValue, 10u);
    EXPECT_TRUE(key.Close());
    EXPECT_NE(Bytes().find("<Other id=\"other\" XMLDefault=\"lib.so\"/>"), std::string::npos);
}

TEST_F(ZelKeyXmlValues, NumbersTable)
{
    struct Case {
        const char* text;  // nullptr: the value is absent
        long expected;
    } cases[] = {
        {"-12", -12},
        {"  42abc", 42},
        {"abc", 0},
        {"", 0},
        {nullptr, 0},
        {"+7", 7},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
    };
    CZelKeyXml key(Name("Top"));
    for (const Case& c : cases) {
        if (c.text)
            ASSERT_TRUE(key.SetValue("n", CZelString(c.text)));
        else
            ASSERT_TRUE(key.DeleteValue("n"));
        long value = 1234;
        EXPECT_TRUE(key.QueryValue("n", &value)) << c.text;
        EXPECT_EQ(value, c.expected) << (c.text ? c.text : "(absent)");
    }
    EXPECT_FALSE(key.QueryValue("n", static_cast<long*>(nullptr)));

    ASSERT_TRUE(key.SetValue("n", -12L));
    CZelString text;
    EXPECT_TRUE(key.QueryValue("n", text));
    EXPECT_STREQ(text, "-12");
    ASSERT_TRUE(key.SetValue("n", static_cast<long>(INT32_MIN)));
    EXPECT_TRUE(key.QueryValue("n", text));
    EXPECT_STREQ(text, "-2147483648");

    // A key that does not open leaves the number alone.
    CZelKeyXml missing(Name("Nowhere"));
    long value = 55;
    EXPECT_FALSE(missing.QueryValue("n", &value));
    EXPECT_EQ(value, 55);
}

TEST_F(ZelKeyXmlValues, EmptyAndAbsentValues)
{
    CZelKeyXml key(Name("Top"));
    ASSERT_TRUE(key.SetValue("empty", CZelString("")));
    CZelString value("stale");
    EXPECT_FALSE(key.QueryValue("empty", value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_FALSE(key.HasValue("empty"));
    EXPECT_TRUE(key.HasValue("id"));
    EXPECT_FALSE(key.HasValue("absent"));
    EXPECT_TRUE(key.DeleteValue("absent"));
    EXPECT_TRUE(key.DeleteValue("empty"));
    EXPECT_EQ(key.GetValueType("id"), 0);
    EXPECT_FALSE(key.IsNumericValue("id"));
    // Values carry no type, so none can be copied or renamed.
    EXPECT_FALSE(key.RenameValue("id", "ident"));
    EXPECT_TRUE(key.QueryValue("id", value));
    EXPECT_FALSE(key.HasValue("ident"));
}

TEST_F(ZelKeyXmlValues, SubkeyEnumerationSkipsTextAndComments)
{
    CZelKeyXml key(Name("Top"));
    std::vector<std::string> names;
    CZelString name;
    long index = 0;
    while (key.GetNextKey(name, index))
        names.push_back(name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(key.GetNextKey(name, index));

    index = 0;
    EXPECT_TRUE(key.GetNextKey(name, index));
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(index, 1);
    index = 7;
    EXPECT_TRUE(key.GetFirstKey(name, index));
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(index, 1);

    unsigned int subkeys, longestSubkey, values, longestValue;
    ASSERT_TRUE(key.GetKeyInfo(&subkeys, &longestSubkey, &values, &longestValue));
    EXPECT_EQ(subkeys, 2u);
    EXPECT_EQ(longestSubkey, 1u);
    EXPECT_TRUE(key.HasSubkeys());
    EXPECT_FALSE(key.IsEmpty());

    CZelKeyXml leaf(Name("Top\\A\\A1"));
    EXPECT_FALSE(leaf.HasSubkeys());
    index = 0;
    EXPECT_FALSE(leaf.GetNextKey(name, index));

    // Subkeys at any depth, tags matched exactly.
    EXPECT_TRUE(key.HasSubKey("Voices"));
    EXPECT_FALSE(key.HasSubKey("voices"));
    EXPECT_TRUE(key.HasSubKey("*"));
    EXPECT_FALSE(leaf.HasSubKey("*"));

    // A key that is not open enumerates nothing.
    CZelKeyXml closed;
    index = 0;
    EXPECT_FALSE(closed.GetNextKey(name, index));
    EXPECT_FALSE(closed.HasSubkeys());
    EXPECT_EQ(index, 0);
}

TEST_F(ZelKeyXmlValues, MovingStaysBelowTheBase)
{
    CZelKeyXml key(Name("A", "Top"));
    ASSERT_TRUE(key.IsOpened());
    EXPECT_TRUE(key.GoDown());
    EXPECT_EQ(Id(key), "a1");
    EXPECT_STREQ(key.GetName(), CZelString(("[" + m_file + ":Top]A\\A1").c_str()));
    EXPECT_FALSE(key.GoDown());
    EXPECT_FALSE(key.GoNext());
    EXPECT_TRUE(key.GoUp());
    EXPECT_STREQ(key.GetPath(), "A");
    EXPECT_TRUE(key.GoNext());
    EXPECT_EQ(Id(key), "b");
    EXPECT_STREQ(key.GetPath(), "B");
    EXPECT_FALSE(key.GoNext());
    EXPECT_TRUE(key.GoPrevious());
    EXPECT_EQ(Id(key), "a");
    EXPECT_FALSE(key.GoPrevious());
    EXPECT_TRUE(key.GoUp());
    EXPECT_EQ(Id(key), "top");
    EXPECT_STREQ(key.GetPath(), "");

    // At the base element nothing moves sideways or up.
    EXPECT_FALSE(key.GoUp());
    EXPECT_FALSE(key.GoNext());
    EXPECT_FALSE(key.GoPrevious());
    EXPECT_EQ(Id(key), "top");

    // The moved name opens the same element again.
    EXPECT_TRUE(key.GoDown());
    CZelKeyXml reopened(key.GetName());
    EXPECT_EQ(Id(reopened), "a");

    CZelKeyXml closed;
    EXPECT_FALSE(closed.GoDown());
    EXPECT_FALSE(closed.GoUp());
    EXPECT_FALSE(closed.GoNext());
}

TEST_F(ZelKeyXmlValues, DeletingKeys)
{
    {
        CZelKeyXml top(Name("Top"));
        EXPECT_TRUE(top.DeleteKey("Missing"));  // counts as deleted
        // Names that would reach the key itself delete nothing.
        EXPECT_FALSE(top.DeleteKey(""));
        EXPECT_FALSE(top.DeleteKey(nullptr));
        EXPECT_FALSE(top.DeleteKey("\\"));
        EXPECT_FALSE(top.DeleteKey("\\A"));
        EXPECT_FALSE(top.DeleteKey("A\\\\A1"));
        EXPECT_EQ(Id(top), "top");
        EXPECT_TRUE(top.HasSubKey("A1"));

        EXPECT_TRUE(top.DeleteKey("a\\a1"));
        EXPECT_FALSE(top.HasSubKey("A1"));
        EXPECT_TRUE(top.HasSubKey("A"));
    }
    std::string bytes = Bytes();
    EXPECT_EQ(bytes.find("A1"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<!-- between -->"), std::string::npos) << bytes;

    // A key whose own path has an empty part stands on its parent; its
    // subkeys never resolve to itself.
    CZelKeyXml odd;
    odd.SetName(CZelString(("[" + m_file + "]Top\\\\B").c_str()));
    ASSERT_TRUE(odd.Open());
    EXPECT_EQ(Id(odd), "top");
    EXPECT_FALSE(odd.DeleteKey("Deep"));
    EXPECT_TRUE(odd.HasSubKey("Deep"));

    // At the base element a key cannot delete itself.
    CZelKeyXml base(Name("", "Top"));
    EXPECT_FALSE(base.DeleteSelf());
    CZelKeyXml closed;
    EXPECT_TRUE(closed.DeleteSelf());
}

TEST_F(ZelKeyXmlValues, DetachedSubtreeStaysUsable)
{
    CZelKeyXml inner(Name("Top\\B\\Deep"));
    ASSERT_TRUE(inner.IsOpened());
    {
        CZelKeyXml top(Name("Top"));
        ASSERT_TRUE(top.DeleteKey("B"));
        CZelKeyXml gone(Name("Top\\B"));
        EXPECT_FALSE(gone.IsOpened());
    }
    // The key still stands on its element, now outside the document.
    EXPECT_TRUE(inner.IsOpened());
    EXPECT_TRUE(inner.SetValue("still", CZelString("here")));
    CZelString value;
    EXPECT_TRUE(inner.QueryValue("still", value));
    EXPECT_TRUE(inner.GoDown());
    EXPECT_TRUE(inner.GoUp());   // back on Deep
    EXPECT_TRUE(inner.GoUp());   // on the detached B
    EXPECT_FALSE(inner.GoUp());  // which has no parent any more
    EXPECT_TRUE(inner.Close());
    EXPECT_EQ(Bytes().find("<B"), std::string::npos);
    EXPECT_EQ(Bytes().find("still"), std::string::npos);
}

TEST_F(ZelKeyXmlValues, CopyingKeys)
{
    CZelKeyXml other(Name("Other"));
    // The target exists already.
    EXPECT_FALSE(other.Copy(Name("Top")));
    // Values cannot be copied, and the half-made target is removed.
    EXPECT_FALSE(other.Copy(Name("Copy")));
    CZelKeyXml copy(Name("Copy"));
    EXPECT_FALSE(copy.IsOpened());

    // A key without values copies its subkeys.
    CZelKeyXml deep(Name("Top\\B\\Deep"));
    ASSERT_TRUE(deep.Copy(Name("Top\\DeepCopy")));
    CZelKeyXml voices(Name("Top\\DeepCopy\\Voices"));
    EXPECT_TRUE(voices.IsOpened());

    // Copying a key into its own subtree would never end.
    EXPECT_FALSE(deep.Copy(Name("Top\\B\\Deep\\Inner")));
    CZelKeyXml inner(Name("Top\\B\\Deep\\Inner"));
    EXPECT_FALSE(inner.IsOpened());

    // A source that does not exist copies nothing.
    CZelKeyXml missing;
    missing.SetName(Name("Nowhere"));
    EXPECT_FALSE(missing.Copy(Name("FromNowhere")));
    CZelKeyXml fromNowhere(Name("FromNowhere"));
    EXPECT_FALSE(fromNowhere.IsOpened());
}

} // namespace
