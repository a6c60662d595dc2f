/*
 * Exercises the INI reader end to end: each test writes text into a temporary directory, loads it
 * through CZelIni::Init and checks sections, keys, split values and comments. Variables from a
 * [var] section live in the process-wide CVarContainer under the module name given by %NAME%, and
 * globals ('%::X%') are shared by every reader. Values stay as read until Expand is called, after
 * which GetValue gives the expanded text and GetRealValue the raw one. Further tests cover
 * scrambled files read with ZELINI_SCRAMBLED, refused paths, the container's release, dumps and
 * readers used from several threads at once.
 */
#include "config/zelini.h"
#include "platform/zelresult.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/non_regular_files.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"
#include "config/zeliniscramble.h"

namespace {

// Globals live in the process-wide container: every test starts and ends
// without any.
class ZelIni : public testing::Test {
protected:
    // The first global definition wins and counts are checked exactly, so a global left by an
    // earlier test would change values and GetNumGlobalVars results here; clearing on both sides
    // keeps each test independent.
    void SetUp() override { CZelIni::ResetGlobalVar(); }
    void TearDown() override { CZelIni::ResetGlobalVar(); }

    // A failed Init is recorded as a test failure naming the file, but the reader is still
    // returned so the test can go on. The unique_ptr lets tests destroy a reader mid-test with
    // reset(), which the module and global tests rely on.
    std::unique_ptr<CZelIni> Load(const std::string& name, const std::string& text, int flags = 0)
    {
        auto ini = std::make_unique<CZelIni>(flags);
        EXPECT_TRUE(ini->Init(m_dir.Write(name, text).c_str())) << name;
        return ini;
    }

    // Each fixture instance has its own directory, so names like "a.ini" can repeat across tests.
    zeltest::TempDir m_dir;
};

// Walks indexes 0..GetNumValues()-1; after Expand, GetValue(i) is the expanded form. A key with no
// values gives an empty vector.
std::vector<std::string> Values(const CIniKey* key)
{
    std::vector<std::string> values;
    for (int i = 0; i < key->GetNumValues(); ++i)
        values.push_back(key->GetValue(static_cast<unsigned long>(i)));
    return values;
}

using Texts = std::vector<std::string>;

// Section and key lookups ignore case, so "KEY" finds "Key" and "Info" finds "[info]". The comment
// is the text after the first unquoted ';', trimmed.
struct KeyCase {
    const char* text;
    const char* section;
    const char* key;
    // Lets a line without '=' (GetValue() null) be told apart from "Path =" (empty string).
    const char* valueText;  // null: no "=" on the line
    Texts values;
    const char* comment;
};

// Splitting stops at the first empty item, so "a, , c" yields only "a". Quotes stay part of a
// value and protect ',' and ';'. A 0xFF byte cuts the comment, and CR and trailing blanks leave
// the raw value. For a duplicated key, the first one is found. A key before any section is outside
// "info". Section names are trimmed and brackets dropped, and text after ']' is ignored. "[]",
// "[open" and a lone comment line become keys with no value.
const KeyCase kKeyLines[] = {
    {"[Info]\nName = Alpha , Beta ; two names\n", "Info", "Name", " Alpha , Beta", {"Alpha", "Beta"}, "two names"},
    {"[S]\nK = \"a,b\", c\n", "S", "K", " \"a,b\", c", {"\"a,b\"", "c"}, ""},
    {"[S]\nList = a, , c\n", "S", "List", " a, , c", {"a"}, ""},
    {"[S]\nPath\n", "S", "Path", nullptr, {}, ""},
    {"[S]\nPath =\n", "S", "Path", "", {}, ""},
    {"Key = 1\n[info]\nKey = 2\n", "Info", "KEY", " 2", {"2"}, ""},
    {"[S]\n  ; note\n", "S", "", nullptr, {}, "note"},
    {"[S]\nK = v ; one ; two\n", "S", "K", " v", {"v"}, "one ; two"},
    {"[S]\nK = \"x;y\" ; real\n", "S", "K", " \"x;y\"", {"\"x;y\""}, "real"},
    {"[S]\nK = v ; note\xFFgarbage\n", "S", "K", " v", {"v"}, "note"},
    {"[S]\r\nK = v   \r\n", "S", "K", " v", {"v"}, ""},
    {"[S]\nK=\t a \t,b\n", "S", "K", "\t a \t,b", {"a", "b"}, ""},
    {"[S]\n\"a=b\" = c\n", "S", "\"a=b\"", " c", {"c"}, ""},
    {"[S]\nK = a=b\n", "S", "K", " a=b", {"a=b"}, ""},
    {"[S]\nK = 1\nK = 2\n", "S", "k", " 1", {"1"}, ""},
    {"; top comment\n\n[S]\n;K = hidden\nK = shown\n", "S", "K", " shown", {"shown"}, ""},
    {"[S] trailing text\nK=1\n", "S", "K", "1", {"1"}, ""},
    {"[A[B]]\nK=1\n", "AB", "K", "1", {"1"}, ""},
    {"[ Padded ]\nK=1\n", "padded", "K", "1", {"1"}, ""},
    {"[S]\n[]\n", "S", "[]", nullptr, {}, ""},
    {"[S]\n[open\n", "S", "[open", nullptr, {}, ""},
};

// gtest calls this to name a failing parameter, printing the escaped file text rather than the
// struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text));
}

// Combines the fixture's clean globals and temporary directory with one run per table row.
class IniKeyLines : public ZelIni, public testing::WithParamInterface<KeyCase> {};

TEST_P(IniKeyLines, Parse)
{
    const KeyCase& c = GetParam();
    auto ini = Load("case.ini", c.text);
    const CIniKey* key = ini->GetKey(c.section, c.key);
    ASSERT_NE(key, nullptr) << c.text;
    if (c.valueText)
        EXPECT_STREQ(key->GetValue(), c.valueText);
    else
        EXPECT_EQ(key->GetValue(), nullptr);
    EXPECT_EQ(Values(key), c.values);
    // Nothing was expanded, so each raw value equals its split value.
    for (int i = 0; i < key->GetNumValues(); ++i)
        EXPECT_STREQ(key->GetRealValue(static_cast<unsigned long>(i)), c.values[static_cast<size_t>(i)].c_str());
    EXPECT_STREQ(key->GetComment(), c.comment);
    // One past the last value gives null; for a key with no values that is index 0.
    EXPECT_EQ(key->GetValue(static_cast<unsigned long>(c.values.size())), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lines, IniKeyLines, testing::ValuesIn(kKeyLines));

TEST_F(ZelIni, SectionsKeysAndPositions)
{
    // "Orphan" comes before any section and adds none. "[first]" repeats "First" in other case but
    // still makes a third section.
    auto ini = Load("s.ini",
                    "Orphan = 0\n"
                    "[First] ; about first\n"
                    "A = 1\n"
                    "B = 2 ; about B\n"
                    "[Second]\n"
                    "[first]\n"
                    "C = 3\n");
    ASSERT_EQ(ini->GetNumSections(), 3);
    EXPECT_STREQ(ini->GetSectionName(0), "First");
    EXPECT_STREQ(ini->GetSectionName(2), "first");
    EXPECT_EQ(ini->GetSectionName(3), nullptr);
    EXPECT_EQ(ini->GetSection(3UL), nullptr);

    // A lookup by name ignores case and returns the first of equal names.
    CSection* first = ini->GetSection("FIRST");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, ini->GetSection(0UL));  // the first of equal names
    // GetIndex counts from 1 (First is 1, Second 2), while GetSection and GetSectionIndex count
    // from 0.
    EXPECT_EQ(first->GetIndex(), 1);
    EXPECT_STREQ(first->GetComment(), "about first");
    EXPECT_STREQ(first->GetRealName(), "First");
    EXPECT_EQ(ini->GetSection("second")->GetIndex(), 2);
    EXPECT_EQ(ini->GetSectionIndex("Second"), 1);
    EXPECT_EQ(ini->GetSectionIndex("none"), ZEL_NOT_FOUND);
    EXPECT_EQ(ini->GetSectionIndex(""), ZEL_NOT_FOUND);
    EXPECT_EQ(ini->GetSectionIndex(nullptr), ZEL_NOT_FOUND);
    EXPECT_EQ(ini->GetSection(static_cast<const char*>(nullptr)), nullptr);

    // Section indexes here count from 0; one out of range gives ZEL_NOT_FOUND rather than 0.
    EXPECT_EQ(ini->GetNumKeys(0), 2);
    EXPECT_EQ(ini->GetNumKeys(1), 0);
    EXPECT_EQ(ini->GetNumKeys(3), ZEL_NOT_FOUND);
    CIniKey* b = ini->GetKey(0, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetName(), "B");
    EXPECT_EQ(b->GetIndex(), 2);
    EXPECT_STREQ(b->GetComment(), "about B");
    EXPECT_EQ(ini->GetKey(0, 2), nullptr);
    EXPECT_EQ(ini->GetKey(5, 0), nullptr);
    // C lies in the second, lower-case "first" section, which a lookup by name never reaches.
    EXPECT_EQ(ini->GetKey("First", "C"), nullptr);
    EXPECT_EQ(ini->GetKey("Missing", "A"), nullptr);
    EXPECT_EQ(first->GetKey(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(first->GetKey(5UL), nullptr);
    // Without Expand, a value has no expanded form.
    EXPECT_EQ(b->GetValueStruct(0)->GetExpanded(), nullptr);
    EXPECT_EQ(b->GetValueStruct(-1), nullptr);
}

TEST_F(ZelIni, MissingOrUnreadableFile)
{
    // The same reader is reused for each refusal; none of them leaves a section behind.
    CZelIni ini(0);
    EXPECT_FALSE(ini.Init(m_dir.File("missing.ini").c_str()));
    EXPECT_FALSE(ini.Init(nullptr));
    EXPECT_FALSE(ini.Init(m_dir.Path().c_str()));  // a directory
    EXPECT_EQ(ini.GetNumSections(), 0);
}

// A FIFO or a device in place of the file is refused at once: nothing
// waits for a writer or reads /dev/zero until memory runs out.
TEST_F(ZelIni, WhatIsNoRegularFileIsRefusedAtOnce)
{
    // For each kind of special file, both plain and scrambled reading are tried at the same path;
    // the watchdog bounds the whole loop.
    zeltest::NonRegularFiles special;
    zeltest::Watchdog watchdog(60, "reading ini files that are no regular files");
    for (zeltest::NonRegularFiles::Kind kind : zeltest::NonRegularFiles::Kinds()) {
        std::string path = special.Make(m_dir.File("voice.ini"), kind);
        for (unsigned flags : {0u, unsigned(ZELINI_SCRAMBLED)}) {
            CZelIni ini(flags);
            EXPECT_FALSE(ini.Init(path.c_str())) << zeltest::NonRegularFiles::Name(kind);
            EXPECT_EQ(ini.GetNumSections(), 0);
        }
    }
}

TEST_F(ZelIni, LongPathIsRefused)
{
    // The path grows in steps of 201 characters until it reaches kMaxPath; both Init and ReadFile
    // must refuse it before touching the file system.
    std::string path = m_dir.Path();
    while (path.size() < static_cast<size_t>(CZelIni::kMaxPath))
        path += "/" + std::string(200, 'p');
    CZelIni ini(0);
    EXPECT_FALSE(ini.Init(path.c_str()));
    EXPECT_FALSE(ini.ReadFile(path.c_str()));
}

TEST_F(ZelIni, LongLinesAreReadWhole)
{
    // Both lengths are well past a few thousand bytes, so a reader that cut lines into fixed
    // chunks would show it.
    const std::string longValue(2500, 'a');
    const std::string longComment(2200, 'c');
    auto ini = Load("long.ini",
                    "[S]\n"
                    "Long = " + longValue + ", b ; " + longComment + "\n"
                    "After = 1\n"
                    "[var]\n"
                    "%LONG% = " + longValue + "\n");
    CIniKey* key = ini->GetKey("S", "Long");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(Values(key), (Texts{longValue, "b"}));
    EXPECT_EQ(std::string(key->GetComment()), longComment);
    // Only "Long" and "After": a line read in pieces would have left its tail as an extra key.
    EXPECT_EQ(ini->GetNumKeys(0), 2);  // no piece of the line became a key
    ASSERT_NE(ini->GetVar("%LONG%"), nullptr);
    EXPECT_EQ(std::string(ini->GetVar("%LONG%")->GetValue()), longValue);
}

TEST_F(ZelIni, VariablesAcrossFiles)
{
    // %THIS_DIR% is built in, %::LANG% goes to the global container, and the module name "voiceA"
    // comes from %NAME%.
    auto a = Load("a/voiceA.ini",
                  "[var]\n"
                  "%NAME% = voiceA ; module\n"
                  "%ROOT% = %THIS_DIR%/data\n"
                  "%::LANG% = en\n"
                  "[Files]\n"
                  "Db = %ROOT%/x.bin\n"
                  "Lang = %::LANG%, %ROOT%\n"
                  "Keep = %UNKNOWN%/y\n");
    auto b = Load("b/voiceB.ini",
                  "[var]\n"
                  "%NAME% = voiceB\n"
                  "[Files]\n"
                  "Other = %voiceA.ROOT%\n"
                  "[%voiceA.NAME%-Section]\n");
    const std::string dirA = m_dir.File("a");

    EXPECT_STREQ(a->GetModule(), "voiceA");
    ASSERT_NE(a->GetVar("%THIS%"), nullptr);
    // %THIS% is the full file path and %THIS_DIR% its directory, both available without being
    // defined.
    EXPECT_EQ(std::string(a->GetVar("%THIS%")->GetValue()), dirA + "/voiceA.ini");
    EXPECT_EQ(std::string(a->GetVar("%THIS_DIR%")->GetValue()), dirA);
    EXPECT_STREQ(a->GetVar("%NAME%")->GetComment(), "module");
    // A global is found without regard to case and remembers the reader that defined it.
    EXPECT_TRUE(CZelIni::GetGlobalVar("%::lang%")->IsGlobal());
    EXPECT_EQ(CZelIni::GetGlobalVar("%::LANG%")->GetModule(), a.get());
    EXPECT_EQ(CZelIni::GetNumGlobalVars(), 1);
    // Values stay as read until expanded.
    EXPECT_STREQ(a->GetKey("Files", "Db")->GetValue(0UL), "%ROOT%/x.bin");

    // After Expand, GetValue(0) is resolved while GetRealValue(0) keeps the text as read.
    EXPECT_TRUE(a->Expand());
    EXPECT_EQ(std::string(a->GetKey("Files", "Db")->GetValue(0UL)), dirA + "/data/x.bin");
    EXPECT_STREQ(a->GetKey("Files", "Db")->GetRealValue(0UL), "%ROOT%/x.bin");
    // The whole-line value is rebuilt from the expanded items joined by ',' without the spaces, so
    // " %::LANG%, %ROOT%" becomes "en,<dirA>/data".
    EXPECT_EQ(std::string(a->GetKey("Files", "Lang")->GetValue()), "en," + dirA + "/data");
    // An unknown variable is left as written, not removed.
    EXPECT_STREQ(a->GetKey("Files", "Keep")->GetValue(0UL), "%UNKNOWN%/y");

    // b resolves %voiceA.ROOT% through a's module; section names are expanded too, and GetRealName
    // keeps the raw name.
    EXPECT_TRUE(b->Expand());
    EXPECT_EQ(std::string(b->GetKey("Files", "Other")->GetValue(0UL)), dirA + "/data");
    EXPECT_STREQ(b->GetSectionName(1), "voiceA-Section");
    EXPECT_NE(b->GetSection("voiceA-section"), nullptr);
    EXPECT_STREQ(b->GetSection(1UL)->GetRealName(), "%voiceA.NAME%-Section");

    // Reached through the other file, by module-qualified name.
    CVar* root = b->GetVar("%VOICEA.ROOT%");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetModule(), a.get());
    EXPECT_STREQ(root->GetFullName(), "%voiceA.ROOT%");
}

TEST_F(ZelIni, DestroyedFileNoLongerResolves)
{
    // The file defines module "gone", a local %X% and a global, then the reader is destroyed.
    auto a = Load("a.ini", "[var]\n%NAME% = gone\n%X% = value\n%::G% = global\n");
    CVar* global = CZelIni::GetGlobalVar("%::G%");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetModule(), a.get());
    a.reset();

    auto b = Load("b.ini", "[var]\n%NAME% = b\n[S]\nK = %gone.X%, %::G%\n");
    EXPECT_EQ(b->GetVar("%gone.X%"), nullptr);
    EXPECT_TRUE(b->Expand());
    // The reference to the destroyed module stays literal, while the global still resolves.
    EXPECT_EQ(Values(b->GetKey("S", "K")), (Texts{"%gone.X%", "global"}));
    // The global stays, no longer tied to the file.
    EXPECT_EQ(CZelIni::GetGlobalVar("%::G%"), global);
    // The global survives its reader but loses the module link, so its owner reads as null.
    EXPECT_EQ(global->GetModule(), nullptr);
    EXPECT_STREQ(global->GetFullName(), "%::G%");
}

TEST_F(ZelIni, SelfReferenceTerminates)
{
    // Every variable refers to itself, directly, by doubling, through a C/D cycle, as a global, or
    // by qualified name.
    auto ini = Load("self.ini",
                    "[var]\n"
                    "%NAME% = self\n"
                    "%A% = x%A%\n"
                    "%B% = %B%%B%\n"
                    "%C% = %D%\n"
                    "%D% = %C%\n"
                    "%::G% = <%::G%>\n"
                    "[S]\n"
                    "K = %A%, %B%, %C%, %::G%, %self.B%\n");
    // Expand still reports success; the cycles are cut off rather than failing the file.
    EXPECT_TRUE(ini->Expand());
    CIniKey* key = ini->GetKey("S", "K");
    ASSERT_EQ(key->GetNumValues(), 5);
    for (int i = 0; i < 5; ++i) {
        std::string value = key->GetValue(static_cast<unsigned long>(i));
        // Each value is capped at kMaxExpandedLength and still holds a '%': expansion stopped with
        // a reference left, instead of looping.
        EXPECT_LE(value.size(), static_cast<size_t>(CVarContainer::kMaxExpandedLength)) << i;
        EXPECT_NE(value.find('%'), std::string::npos) << i;
    }
    // %A% unrolls as x%A%, xx%A% and so on, so the value starts with at least four x characters.
    EXPECT_EQ(std::string(key->GetValue(0UL)).substr(0, 4), "xxxx");

    CZelString text("%B%");
    // Expanding "%B%" directly doubles the text each round; ExpandString reports false when it
    // stops, and the text stays within the cap.
    EXPECT_FALSE(CVarContainer::Instance().ExpandString(text, ini.get()));
    EXPECT_LE(text.GetLength(), CVarContainer::kMaxExpandedLength);
}

TEST_F(ZelIni, ChainsExpandInAnyOrder)
{
    // %A% needs %B%, which needs %C% defined later in the file, so resolution does not depend on
    // the order of lines.
    auto ini = Load("chain.ini",
                    "[var]\n"
                    "%NAME% = chain\n"
                    "%A% = %B%/a\n"
                    "%B% = %C%/b\n"
                    "%C% = c\n"
                    "[S]\n"
                    "K = %A%\n");
    EXPECT_TRUE(ini->Expand());
    EXPECT_STREQ(ini->GetKey("S", "K")->GetValue(0UL), "c/b/a");
    // Variables are expanded in place as well; the raw text is kept beside the expanded one.
    EXPECT_STREQ(ini->GetVar("%A%")->GetValue(), "c/b/a");
    EXPECT_STREQ(ini->GetVar("%A%")->GetRealValue(), "%B%/a");
}

TEST_F(ZelIni, FileWithoutVariableSectionIsNotExpanded)
{
    // Without a [var] section the file has no module, Expand returns false, and even a global set
    // beforehand and %THIS% stay unexpanded.
    CZelIni::SetGlobalVar("%::G%", "global");
    auto ini = Load("plain.ini", "[S]\nK = %::G%, %THIS%\n");
    EXPECT_FALSE(ini->HasVarSection());
    EXPECT_EQ(ini->GetModule(), nullptr);
    EXPECT_FALSE(ini->Expand());
    EXPECT_EQ(Values(ini->GetKey("S", "K")), (Texts{"%::G%", "%THIS%"}));
    EXPECT_STREQ(ini->GetKey("S", "K")->GetValue(), " %::G%, %THIS%");
}

TEST_F(ZelIni, VariableSectionWithoutName)
{
    // A [var] section without %NAME% gives an empty module name, not null.
    auto ini = Load("noname.ini", "[var]\n%X% = x\nnot a variable = 1\n%a.b% = dotted\n[S]\nK = %X%%THIS_DIR%\n");
    EXPECT_TRUE(ini->HasVarSection());
    EXPECT_STREQ(ini->GetModule(), "");
    // "not a variable" lacks the surrounding '%' and "%a.b%" names a module, so neither becomes a
    // local variable.
    EXPECT_EQ(ini->GetNumVars(), 3);  // %THIS%, %THIS_DIR%, %X%
    EXPECT_EQ(ini->GetVar("not a variable"), nullptr);
    EXPECT_TRUE(ini->Expand());
    // Adjacent references concatenate: "x" followed by the directory.
    EXPECT_EQ(std::string(ini->GetKey("S", "K")->GetValue(0UL)), "x" + m_dir.Path());
}

TEST_F(ZelIni, FirstGlobalDefinitionWins)
{
    // The second file's %::G% is ignored; the count stays 1, and index 1 is out of range.
    auto a = Load("a.ini", "[var]\n%::G% = first\n");
    auto b = Load("b.ini", "[var]\n%::G% = second\n");
    EXPECT_EQ(CZelIni::GetNumGlobalVars(), 1);
    EXPECT_STREQ(CZelIni::GetGlobalVar(0UL)->GetValue(), "first");
    EXPECT_EQ(CZelIni::GetGlobalVar(1UL), nullptr);
}

TEST_F(ZelIni, SettingVariables)
{
    auto a = Load("a.ini", "[var]\n%NAME% = modA\n%X% = old\n[S]\nK = %X%\n");
    auto b = Load("b.ini", "[var]\n%NAME% = modB\n");

    EXPECT_TRUE(a->Expand());
    EXPECT_STREQ(a->GetVar("%X%")->GetValue(), "old");
    // SetVar changes the variable at once, but keys that use it change only at the next Expand.
    EXPECT_TRUE(a->SetVar("%X%", "new"));
    EXPECT_STREQ(a->GetVar("%X%")->GetValue(), "new");
    EXPECT_TRUE(a->Expand());
    EXPECT_STREQ(a->GetKey("S", "K")->GetValue(0UL), "new");

    // A module-qualified name set through b reaches a's variable, and an unknown qualified name is
    // created in that module.
    EXPECT_TRUE(b->SetVar("%modA.X%", "fromB"));
    EXPECT_STREQ(a->GetVar("%X%")->GetRealValue(), "fromB");
    EXPECT_TRUE(b->SetVar("%modA.Y%", "made"));
    ASSERT_NE(a->GetVar("%Y%"), nullptr);
    EXPECT_STREQ(a->GetVar("%Y%")->GetValue(), "made");

    // An unqualified new name is created in the setting reader's own module and is not visible
    // from a.
    EXPECT_TRUE(b->SetVar("%NEW%", "local"));
    EXPECT_EQ(b->GetVar("%NEW%")->GetModule(), b.get());
    EXPECT_EQ(a->GetVar("%NEW%"), nullptr);
    EXPECT_TRUE(b->SetVar("%::G%", "g"));
    EXPECT_STREQ(a->GetVar("%::G%")->GetValue(), "g");
    // A name that is not a variable, a null name and a null value are all refused.
    EXPECT_FALSE(b->SetVar("plain", "x"));
    EXPECT_FALSE(b->SetVar(nullptr, "x"));
    EXPECT_FALSE(b->SetVar("%X%", nullptr));
    EXPECT_FALSE(a->GetVar("%X%")->SetVar(nullptr));

    // Setting an existing global replaces its value; a global set this way has no owning module.
    EXPECT_TRUE(CZelIni::SetGlobalVar("%::H%", "1"));
    EXPECT_TRUE(CZelIni::SetGlobalVar("%::H%", "2"));
    EXPECT_STREQ(CZelIni::GetGlobalVar("%::H%")->GetValue(), "2");
    EXPECT_EQ(CZelIni::GetGlobalVar("%::H%")->GetModule(), nullptr);
    EXPECT_FALSE(CZelIni::SetGlobalVar("%H%", "1"));
    EXPECT_FALSE(CZelIni::SetGlobalVar(nullptr, "1"));
    EXPECT_TRUE(CZelIni::AddCommonVar());

    CZelString dump;
    // The dump lists only globals as "name<TAB>value" lines, in the order they were created (G at
    // the SetVar through b, then H).
    CVarContainer::Instance().DumpVar(dump);
    EXPECT_STREQ(dump, "%::G%\tg\n%::H%\t2\n");
    CZelIni::ResetGlobalVar();
    EXPECT_EQ(CZelIni::GetNumGlobalVars(), 0);
}

TEST_F(ZelIni, NameHelpers)
{
    // Flags expected from IsVar, IsVarLocal and IsVarGlobal, and the module and variable parts
    // ExtractParts should give.
    struct Case {
        const char* name;
        bool var, local, global;
        const char* module;
        const char* variable;
    };
    const Case cases[] = {
        {"%X%", true, true, false, "", ""},
        {"%::X%", true, true, true, "", ""},
        {"%MOD.X%", true, false, false, "MOD", "%X%"},
        {"%MOD.X", false, false, false, "", ""},
        {"X", false, false, false, "", ""},
        {"%", false, false, false, "", ""},
        {"", false, false, false, "", ""},
        {nullptr, false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        const char* shown = c.name ? c.name : "(null)";
        EXPECT_EQ(CVarContainer::IsVar(c.name), c.var) << shown;
        EXPECT_EQ(CVarContainer::IsVarLocal(c.name), c.local) << shown;
        EXPECT_EQ(CVarContainer::IsVarGlobal(c.name), c.global) << shown;
        // The outputs start as "m" and "v", so the check shows ExtractParts empties both when it
        // finds no module.
        CZelString module("m"), variable("v");
        EXPECT_EQ(CVarContainer::ExtractParts(c.name, module, variable), *c.module != 0) << shown;
        EXPECT_STREQ(module, c.module);
        EXPECT_STREQ(variable, c.variable);
    }
    CZelString full;
    // CreateFullName puts the module after the first '%'; a missing closing '%' is added, and a
    // null module is refused.
    EXPECT_TRUE(CVarContainer::CreateFullName("mod", "%X%", full));
    EXPECT_STREQ(full, "%mod.X%");
    EXPECT_TRUE(CVarContainer::CreateFullName("mod", "%X", full));
    EXPECT_STREQ(full, "%mod.X%");
    EXPECT_FALSE(CVarContainer::CreateFullName(nullptr, "%X%", full));
}

// A variable is global when "::" are the second and third characters of
// its name ('%::X%'): the reader, the container, setting and expansion
// agree on it for every name.
TEST_F(ZelIni, OneDefinitionOfGlobalNames)
{
    // '%::A.B%' starts like a global but is not kept, while '%:::B%' and '%::%' are globals; names
    // without surrounding '%' are never kept.
    struct Case {
        const char* name;
        bool kept;  // a variable the container keeps
        bool global;
    } cases[] = {
        {"%::B%", true, true},    {"%::%", true, true},     {"%:::B%", true, true},
        {"%::B:C%", true, true},  {"%B%", true, false},     {"%A::B%", true, false},
        {"%AB::C%", true, false}, {"%A:B%", true, false},   {"%:B%", true, false},
        {"%A:%", true, false},    {"%::A.B%", false, false},{"%A:.B%", false, false},
        {"A::B", false, false},   {"AB::C", false, false},  {"A:B", false, false},
        {":B", false, false},     {"::", false, false},     {"::B", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZelIni::ResetGlobalVar();
        EXPECT_EQ(CVarContainer::IsVarGlobal(c.name), c.global);

        // Read from a file.
        auto ini = Load("a.ini", std::string("[var]\n%NAME% = mod\n") + c.name + " = v\n[S]\nK = x" + c.name + "\n");
        CVar* var = ini->GetVar(c.name);
        ASSERT_EQ(var != nullptr, c.kept);
        EXPECT_EQ(CZelIni::GetGlobalVar(c.name) != nullptr, c.global);
        EXPECT_EQ(CZelIni::GetNumGlobalVars(), c.global ? 1 : 0);
        // The three built-ins are always there; a kept local adds a fourth, while a global counts
        // in the container instead.
        EXPECT_EQ(ini->GetNumVars(), c.kept && !c.global ? 4 : 3);  // with %THIS%, %THIS_DIR% and %NAME%
        if (var) {
            EXPECT_EQ(var->IsGlobal(), c.global);
        }
        EXPECT_TRUE(ini->Expand());
        EXPECT_EQ(std::string(ini->GetKey("S", "K")->GetValue(0UL)), c.kept ? "xv" : std::string("x") + c.name);
        ini.reset();

        // Set through a file and through the container.
        CZelIni::ResetGlobalVar();
        auto other = Load("b.ini", "[var]\n%NAME% = other\n");
        // SetVar through another reader accepts exactly the names the reader keeps, and makes a
        // global only for global names.
        EXPECT_EQ(other->SetVar(c.name, "t"), c.kept);
        EXPECT_EQ(CZelIni::GetGlobalVar(c.name) != nullptr, c.global);
        var = other->GetVar(c.name);
        ASSERT_EQ(var != nullptr, c.kept);
        if (var) {
            EXPECT_EQ(var->IsGlobal(), c.global);
        }
        CZelIni::ResetGlobalVar();
        // SetGlobalVar accepts only global names.
        EXPECT_EQ(CZelIni::SetGlobalVar(c.name, "s"), c.global);
        EXPECT_EQ(CZelIni::GetNumGlobalVars(), c.global ? 1 : 0);
    }
}

TEST_F(ZelIni, ReadingTwiceAppends)
{
    std::string path = m_dir.Write("twice.ini", "[var]\n%NAME% = twice\n[S]\nK=1\n");
    CZelIni ini(0);
    // A second ReadFile appends: two sections, the second with index 2, while the module is
    // registered once and found without regard to case.
    EXPECT_TRUE(ini.Init(path.c_str()));
    EXPECT_TRUE(ini.ReadFile(path.c_str()));
    EXPECT_EQ(ini.GetNumSections(), 2);
    EXPECT_EQ(ini.GetSection(1UL)->GetIndex(), 2);
    EXPECT_EQ(CVarContainer::Instance().FindModule("TWICE"), &ini);
    // ClearMemory drops sections and variables together.
    ini.ClearMemory();
    EXPECT_EQ(ini.GetNumSections(), 0);
    EXPECT_EQ(ini.GetNumVars(), 0);
}

TEST_F(ZelIni, ContainerIsReleasedOnlyWhenNoFileUsesIt)
{
    auto a = Load("a.ini", "[var]\n%NAME% = kept\n%X% = x\n%::G% = g\n");
    // As at the end of the process while a reader still lives.
    CVarContainer::ReleaseUnused();
    EXPECT_EQ(CVarContainer::Instance().FindModule("kept"), a.get());
    EXPECT_STREQ(CZelIni::GetGlobalVar("%::G%")->GetValue(), "g");
    a.reset();

    // Once no reader remains, the release empties the globals, and the container serves new
    // readers afterwards.
    CVarContainer::ReleaseUnused();
    EXPECT_EQ(CZelIni::GetNumGlobalVars(), 0);
    auto b = Load("b.ini", "[var]\n%NAME% = again\n%::G% = new\n");
    EXPECT_EQ(CVarContainer::Instance().FindModule("again"), b.get());
    EXPECT_STREQ(CZelIni::GetGlobalVar("%::G%")->GetValue(), "new");
}

TEST(ZelIniScramble, TableIsAPermutationKeepingLineEnds)
{
    // Every output byte is hit exactly once, so encoding is a permutation that decoding inverts;
    // only 0, '\n' and '\r' stay unchanged, so lines split the same way in scrambled files.
    std::vector<int> seen(256, 0);
    for (unsigned v = 0; v < 256; ++v) {
        unsigned char coded = zelIniEncodeByte(static_cast<unsigned char>(v));
        ++seen[coded];
        EXPECT_EQ(zelIniDecodeByte(coded), v);
        bool fixed = v == 0 || v == '\n' || v == '\r';
        EXPECT_EQ(coded == v, fixed) << v;
    }
    for (unsigned v = 0; v < 256; ++v)
        EXPECT_EQ(seen[v], 1) << v;
}

// Scrambles the whole copy in place; the argument is taken by value, so the caller's text is
// unchanged.
std::string Encoded(std::string text)
{
    zelIniEncode(&text[0], text.size());
    return text;
}

TEST_F(ZelIni, ScrambledFilesAreReadWithFlagOne)
{
    // CRLF endings, a quoted ';' and a 0xFF cut in the comment check that scrambled reading parses
    // like plain reading.
    const std::string plain =
        "[Info] ; header\r\n"
        "Language = en-US, \"x;y\" ; comment\xFF" "cut\r\n"
        "[var]\n"
        "%NAME% = coded\n";
    std::string coded = Encoded(plain);
    ASSERT_NE(coded, plain);
    // No '[' is left, so the coded file cannot be read as sections without decoding.
    ASSERT_EQ(coded.find('['), std::string::npos);

    auto ini = Load("coded.ini", coded, ZELINI_SCRAMBLED);
    CIniKey* key = ini->GetKey("Info", "Language");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(Values(key), (Texts{"en-US", "\"x;y\""}));
    EXPECT_STREQ(key->GetComment(), "comment");
    EXPECT_STREQ(ini->GetSection("Info")->GetComment(), "header");
    EXPECT_STREQ(ini->GetModule(), "coded");

    // The same bytes read plain, and the plain text read scrambled, are
    // not this file.
    auto asPlain = Load("coded2.ini", coded, 0);
    EXPECT_EQ(asPlain->GetKey("Info", "Language"), nullptr);
    auto wrongWay = Load("plain.ini", plain, ZELINI_SCRAMBLED);
    EXPECT_EQ(wrongWay->GetKey("Info", "Language"), nullptr);
    auto right = Load("plain2.ini", plain, 0);
    EXPECT_NE(right->GetKey("Info", "Language"), nullptr);
}

#ifdef ZEL_TEST_INI_ENCODE
// Built only when ZEL_TEST_INI_ENCODE gives the tool's path; the input holds all 256 byte values.
TEST_F(ZelIni, EncoderToolRoundTrip)
{
    std::string plainText;
    for (int v = 0; v < 256; ++v)
        plainText += static_cast<char>(v);
    plainText += "\n[S]\nK = v\n";
    std::string plain = m_dir.Write("plain.ini", plainText);
    std::string coded = m_dir.File("coded.ini");
    std::string back = m_dir.File("back.ini");
    std::string tool = ZEL_TEST_INI_ENCODE;
    // The tool takes "in out" to encode and "-d in out" to decode; its output must match the
    // in-process encoder byte for byte.
    ASSERT_EQ(std::system(("'" + tool + "' '" + plain + "' '" + coded + "'").c_str()), 0);
    EXPECT_EQ(zeltest::TempDir::Read(coded), Encoded(plainText));
    ASSERT_EQ(std::system(("'" + tool + "' -d '" + coded + "' '" + back + "'").c_str()), 0);
    EXPECT_EQ(zeltest::TempDir::Read(back), plainText);

    CZelIni ini(ZELINI_SCRAMBLED);
    ASSERT_TRUE(ini.Init(coded.c_str()));
    EXPECT_NE(ini.GetKey("S", "K"), nullptr);

    // A missing input or missing arguments must give a nonzero exit status.
    EXPECT_NE(std::system(("'" + tool + "' '" + m_dir.File("missing") + "' '" + back + "' 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("'" + tool + "' 2>/dev/null").c_str()), 0);
}
#endif

TEST_F(ZelIni, DumpDescribesTheFile)
{
    auto ini = Load("dump.ini", "[var]\n%NAME% = dumped\n%::G% = g ; global\n[S] ; sec\nK = a, b ; key\n");
    ini->Expand();
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    ini->DumpKeys(out);
    // ftell after writing gives the dump's size, used to read it back whole.
    std::string text(static_cast<size_t>(ftell(out)), '\0');
    rewind(out);
    ASSERT_EQ(fread(&text[0], 1, text.size(), out), text.size());
    fclose(out);
    // "Value 1 : b (was b)" shows values counted from 0 and printed with their raw form.
    for (const char* line : {"DUMPING dumped \n", "The Ini has a global var section\n", "\t\tComment : global\n",
                             "The Ini has a local var section\n", "Num of sections : 1\n",
                             "Sections 0 : name : S\n", "\t comment : sec\n", "\t\tComment : key\n",
                             "\t\t\tValue 1 : b (was b)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(ZelIni, ThreadsReadAndExpandAtOnce)
{
    // The base reader keeps module "shared" and the global %::G% alive while four threads each
    // load their own file 20 times.
    std::string shared = m_dir.Write("shared.ini", "[var]\n%NAME% = shared\n%ROOT% = /r\n%::G% = g\n");
    CZelIni base(0);
    ASSERT_TRUE(base.Init(shared.c_str()));
    std::vector<std::string> paths;
    for (int t = 0; t < 4; ++t) {
        paths.push_back(m_dir.Write("t" + std::to_string(t) + ".ini",
                                    "[var]\n%NAME% = mod" + std::to_string(t) +
                                        "\n%X% = %shared.ROOT%/x\n[S]\nK = %X%, %::G%\n"));
    }
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the counters need no lock.
    std::vector<int> good(paths.size(), 0);
    for (size_t t = 0; t < paths.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                CZelIni ini(0);
                // A failed load or expansion skips the round, which then shows as a count below
                // 20.
                if (!ini.Init(paths[t].c_str()) || !ini.Expand())
                    continue;
                CIniKey* key = ini.GetKey("S", "K");
                if (key && std::string(key->GetValue()) == "/r/x,g")
                    ++good[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : good)
        EXPECT_EQ(count, 20);
}

} // namespace
