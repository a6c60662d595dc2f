/*
 * Checks error_function. It formats a printf-style message, appends a report headed by the file
 * and line to qx.log in the work directory, then throws FatalDataError carrying the kind and the
 * formatted message. Reports add to whatever the log already holds, with no newline after the
 * message. The throw happens even when the log cannot be opened.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/error_function.h"
#include "synth_test_support.h"

namespace {

TEST(ErrorFunction, AppendsReportAndRaisesWithKindAndMessage)
{
    zeltest::WorkDir work;
    try {
        // A trailing newline in the format is kept, both in what() and in the log.
        error_function(ERROR_KIND_DATA, "../src/some_file", 42, "Bad value %i in %s\n", 7, "x");
        FAIL() << "error_function returned";
    } catch (const FatalDataError& e) {
        EXPECT_EQ(e.kind(), ERROR_KIND_DATA);
        EXPECT_STREQ(e.what(), "Bad value 7 in x\n");
    }
    EXPECT_EQ(work.QxLog(), "FATAL ERROR IN FILE:../src/some_file LINE:42\nBad value 7 in x\n");
}

TEST(ErrorFunction, ReportsAccumulateAndRunTogetherWithoutNewline)
{
    zeltest::WorkDir work;
    work.Write("qx.log", "earlier\n");
    EXPECT_THROW(error_function(ERROR_KIND_MEMORY, "a", 1, "Can't allocate memory"), FatalDataError);
    EXPECT_THROW(error_function(ERROR_KIND_DATA, "b", 2, "second"), FatalDataError);
    EXPECT_EQ(work.QxLog(), "earlier\nFATAL ERROR IN FILE:a LINE:1\nCan't allocate memoryFATAL ERROR IN FILE:b LINE:2\nsecond");
}

TEST(ErrorFunction, RaisesEvenWhenTheLogCannotBeOpened)
{
    zeltest::WorkDir work;
    ASSERT_EQ(mkdir(work.File("qx.log").c_str(), 0700), 0); // a directory cannot be opened for appending
    try {
        error_function(ERROR_KIND_MEMORY, "f", 3, "out of %s", "memory");
        FAIL() << "error_function returned";
    } catch (const FatalDataError& e) {
        EXPECT_EQ(e.kind(), ERROR_KIND_MEMORY);
        EXPECT_STREQ(e.what(), "out of memory");
    }
}

} // namespace
