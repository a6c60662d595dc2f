/*
 * Tests CZelLibDyn, which opens one shared library and looks symbols up in it, against the
 * libraries named by the ZELFAKE_ build macros. Load returns 1 on success and 0 on refusal, and a
 * refusal sets GetError to -1. A loaded object ignores further loads until Unload, and an Unload
 * with nothing loaded also sets the error to -1. Symbol lookups search only the loaded handle, and
 * the destructor closes the library, which the journal named by ZELFAKE_QLOG_JOURNAL records as
 * #load and #unload lines.
 */
#include "system/zellibdyn.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <string>

namespace {

// Checks an object that holds nothing.
void ExpectEmpty(CZelLibDyn& lib, int error)
{
    EXPECT_FALSE(lib.IsLoaded());
    // The error argument is 0 for a fresh or freshly unloaded object and -1 after a refused Load
    // or an Unload with nothing loaded.
    EXPECT_EQ(lib.GetError(), error);
    EXPECT_STREQ(lib.GetPath(), "");
    // Never a search of the whole process.
    EXPECT_EQ(lib.GetSymbol("malloc"), nullptr);
    // The library at ZELFAKE_LIBDYN defines zelfake_answer, so a null here shows that no handle
    // from an earlier load survived.
    EXPECT_EQ(lib.GetSymbol("zelfake_answer"), nullptr);
}

TEST(ZelLibDyn, RefusesWhatCannotBeLoaded)
{
    zeltest::TempDir dir;
    const std::string missing = dir.File("missing.so");
    const std::string notElf = dir.Write("text.so", "not a shared library\n");
    // Every case must end in the same empty state. The null and empty paths are refused by Load
    // itself, and ZELFAKE_UNRESOLVED fails only because binding happens when the library is
    // loaded.
    const struct {
        const char* what;
        const char* path;
    } cases[] = {
        {"null path (dlopen would give the main program)", nullptr},
        {"empty path (dlopen would give the main program)", ""},
        {"missing file", missing.c_str()},
        {"not a shared library", notElf.c_str()},
        {"unresolved symbol, everything bound at load", ZELFAKE_UNRESOLVED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CZelLibDyn lib;
        ExpectEmpty(lib, 0);
        // Load reports only success or failure; the kind of failure is not told apart, so GetError
        // is the one place the state is read.
        EXPECT_EQ(lib.Load(c.path), 0);
        ExpectEmpty(lib, -1);
        // A later load of a real library succeeds and clears the error.
        EXPECT_EQ(lib.Load(ZELFAKE_LIBDYN), 1);
        EXPECT_EQ(lib.GetError(), 0);
        EXPECT_STREQ(lib.GetPath(), ZELFAKE_LIBDYN);
    }
}

TEST(ZelLibDyn, LooksUpSymbolsOfTheLoadedLibraryOnly)
{
    CZelLibDyn lib;
    ASSERT_EQ(lib.Load(ZELFAKE_LIBDYN), 1);
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.GetError(), 0);

    // The same lookup yields a function returning 42 and a string, so GetSymbol gives the raw
    // address and the caller chooses the cast.
    auto answer = reinterpret_cast<int (*)()>(lib.GetSymbol("zelfake_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto name = static_cast<const char*>(lib.GetSymbol("zelfake_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "zelfake_libdyn");

    EXPECT_EQ(lib.GetSymbol("zelfake_missing"), nullptr);
    EXPECT_EQ(lib.GetSymbol(nullptr), nullptr);
    // The static overload takes the handle as an argument, and a null handle gives null for any
    // name.
    EXPECT_EQ(CZelLibDyn::GetSymbol(nullptr, "zelfake_answer"), nullptr);
    EXPECT_EQ(CZelLibDyn::GetSymbol(nullptr, nullptr), nullptr);
    // Local scope: the library's names stay out of the global namespace.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "zelfake_answer"), nullptr);
}

TEST(ZelLibDyn, SecondLoadKeepsTheFirstLibrary)
{
    CZelLibDyn lib;
    ASSERT_EQ(lib.Load(ZELFAKE_LIBDYN), 1);
    // A second Load on a loaded object returns 0, but unlike a refused first load it leaves
    // GetError at 0 and keeps the first handle, so Unload must come before switching libraries.
    EXPECT_EQ(lib.Load(ZELFAKE_QLOG), 0);
    EXPECT_EQ(lib.Load(nullptr), 0);
    EXPECT_EQ(lib.GetError(), 0);
    EXPECT_STREQ(lib.GetPath(), ZELFAKE_LIBDYN);
    EXPECT_NE(lib.GetSymbol("zelfake_answer"), nullptr);
    EXPECT_EQ(lib.GetSymbol("LogCreateEx"), nullptr);
}

TEST(ZelLibDyn, UnloadEmptiesAndAcceptsANewLoad)
{
    CZelLibDyn lib;
    // Unload with nothing loaded counts as an error (-1), while Unload of a loaded library resets
    // the error to 0.
    lib.Unload();
    ExpectEmpty(lib, -1);

    ASSERT_EQ(lib.Load(ZELFAKE_LIBDYN), 1);
    lib.Unload();
    ExpectEmpty(lib, 0);
    lib.Unload();
    ExpectEmpty(lib, -1);

    ASSERT_EQ(lib.Load(ZELFAKE_QLOG), 1);
    EXPECT_STREQ(lib.GetPath(), ZELFAKE_QLOG);
    EXPECT_NE(lib.GetSymbol("LogCreateEx"), nullptr);
}

TEST(ZelLibDyn, DestructorClosesTheLibrary)
{
    // The logging stand-in journals being mapped and unmapped.
    zeltest::TempDir dir;
    const std::string journal = dir.File("journal");
    // The variable must be set before Load, because the library writes #load as it is mapped; the
    // journal is read again after the scope to see #unload from the destructor.
    setenv("ZELFAKE_QLOG_JOURNAL", journal.c_str(), 1);
    {
        CZelLibDyn lib;
        ASSERT_EQ(lib.Load(ZELFAKE_QLOG_NOINIT), 1);
        EXPECT_EQ(zeltest::TempDir::Read(journal), "#load\n");
    }
    EXPECT_EQ(zeltest::TempDir::Read(journal), "#load\n#unload\n");
    unsetenv("ZELFAKE_QLOG_JOURNAL");
}

} // namespace
