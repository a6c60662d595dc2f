/*
 * Tests CLogQVTDyn, a log object that loads the shared library at GetLibraryPath on demand and
 * forwards each record to it through a handle, and CFunctionLog, which writes entry and exit
 * records around a scope. The library these tests load writes one line per call, with fields
 * joined by '|', to the journal named by ZELFAKE_QLOG_JOURNAL, so each test compares that journal
 * with the expected call sequence. The first live object loads the library and the last one
 * unloads it, with init and uninit entries around that session when the library exports them.
 * GetNumLoaded counts live objects whether or not the load worked. Copies become slaves of the
 * source's handle, and the threaded tests check that sessions and handles stay balanced under
 * concurrency.
 */
#include "logging/zelfunctionlog.h"
#include "logging/zellog.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Only assignment is ruled out; copy construction still exists and makes a slave with a handle of
// its own.
static_assert(!std::is_copy_assignable<CLogQVTDyn>::value, "two objects must never share a handle");

// Points the binding at a logging stand-in (or at nothing) and gives the
// stand-in a journal in a fresh directory; restores the product path.
class LogBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh journal path in its own directory, so no lines carry over between
        // tests.
        m_journal = m_dir.File("journal");
        setenv("ZELFAKE_QLOG_JOURNAL", m_journal.c_str(), 1);
        // With ZELFAKE_QLOG_LEVEL unset, the library reports level 10, which the GetLevel
        // operation expects.
        unsetenv("ZELFAKE_QLOG_LEVEL");
    }
    void TearDown() override
    {
        // Every object must be gone and the library unloaded by the end of each test, or the next
        // test's first object would find a session already open.
        EXPECT_EQ(CLogQVTDyn::GetNumLoaded(), 0);
        EXPECT_FALSE(CLogQVTDyn::IsLibraryLoaded());
        // A null path restores the built-in /usr/lib/qlog.so, as ProductPathIsFixed checks.
        CLogQVTDyn::SetLibraryPath(nullptr);
        unsetenv("ZELFAKE_QLOG_JOURNAL");
    }

    void Use(const char* library) { CLogQVTDyn::SetLibraryPath(library); }
    // This path in the fresh directory names no file, so loading fails without changing the
    // built-in path.
    void UseMissing() { CLogQVTDyn::SetLibraryPath(m_dir.File("qlog.so").c_str()); }

    Lines Journal() const
    {
        Lines lines;
        std::istringstream in(zeltest::TempDir::Read(m_journal));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool JournalExists() const { return access(m_journal.c_str(), F_OK) == 0; }

    zeltest::TempDir m_dir;
    std::string m_journal;
};

using ArgRecord = void (CLogQVTDyn::*)(unsigned long, const char*, va_list);

// The format attribute lets the compiler check each call's arguments against its format, as for
// printf: argument 4 is the format and variadic arguments start at 5.
void CallArg(CLogQVTDyn& log, ArgRecord record, unsigned long level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Builds a va_list and calls the chosen *Arg member through the member pointer, so the va_list
// variants are reached the way a forwarding caller would reach them.
void CallArg(CLogQVTDyn& log, ArgRecord record, unsigned long level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    (log.*record)(level, format, args);
    va_end(args);
}

void CallStopTimerArg(CLogQVTDyn& log, unsigned long level, unsigned long id, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// StopTimerArg takes the timer id before the format, so it does not fit ArgRecord and needs its
// own forwarder.
void CallStopTimerArg(CLogQVTDyn& log, unsigned long level, unsigned long id, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log.StopTimerArg(level, id, format, args);
    va_end(args);
}

// Every operation after construction, with the record the full stand-in
// makes of it on handle 1.
struct Operation {
    // Each call runs one public method with fixed arguments, so its journal line can be predicted
    // exactly.
    std::function<void(CLogQVTDyn&)> call;
    const char* record;  // nullptr: nothing reaches the library
};

const std::vector<Operation>& Operations()
{
    // Records are formatted before they reach the library: "%05.1f%%" with 12.25 arrives as
    // "012.2%". PrintRaw passes its text unformatted, "%d" included, and LogModules produces no
    // journal line.
    static const std::vector<Operation> ops = {
        {[](CLogQVTDyn& l) { l.SetUserData("CEngine"); }, "LogSetUserData|1|CEngine"},
        {[](CLogQVTDyn& l) { EXPECT_EQ(l.GetLevel(), 10u); }, "LogGetLevel|1"},
        {[](CLogQVTDyn& l) { l.Print(3, "voice=%s rate=%d", "anna", 180); }, "LogPrintArg|1|3|voice=anna rate=180"},
        {[](CLogQVTDyn& l) { l.Event(4, "%05.1f%%", 12.25); }, "LogEventArg|1|4|012.2%"},
        {[](CLogQVTDyn& l) { l.Info(1, "ZelTTS_Open:%s", "anna"); }, "LogInfoArg|1|1|ZelTTS_Open:anna"},
        {[](CLogQVTDyn& l) { l.Exception(1, "%s", "Load"); }, "LogExceptionArg|1|1|Load"},
        {[](CLogQVTDyn& l) { l.Error(2, "TTSNLP_init %d", -12); }, "LogErrorArg|1|2|TTSNLP_init -12"},
        {[](CLogQVTDyn& l) { CallArg(l, &CLogQVTDyn::PrintArg, 5, "%lu", 4096ul); }, "LogPrintArg|1|5|4096"},
        {[](CLogQVTDyn& l) { CallArg(l, &CLogQVTDyn::EventArg, 6, "%c%c", 'o', 'k'); }, "LogEventArg|1|6|ok"},
        {[](CLogQVTDyn& l) { CallArg(l, &CLogQVTDyn::InfoArg, 7, "%x", 255u); }, "LogInfoArg|1|7|ff"},
        {[](CLogQVTDyn& l) { CallArg(l, &CLogQVTDyn::ExceptionArg, 8, "[%3s]", "a"); }, "LogExceptionArg|1|8|[  a]"},
        {[](CLogQVTDyn& l) { CallArg(l, &CLogQVTDyn::ErrorArg, 9, "%s %s", "x", "y"); }, "LogErrorArg|1|9|x y"},
        {[](CLogQVTDyn& l) { l.PrintRaw(2, "raw %d text"); }, "LogPrintRaw|1|2|raw %d text"},
        {[](CLogQVTDyn& l) { l.EnterFunction(3, "OnSpeak"); }, "LogEnterFunction|1|3|OnSpeak"},
        {[](CLogQVTDyn& l) { l.LeaveFunction(3, "OnSpeak"); }, "LogLeaveFunction|1|3|OnSpeak"},
        {[](CLogQVTDyn& l) { l.LogFileInfo(1, "zeltts.cpp"); }, "LogFileInfo|1|1|zeltts.cpp"},
        {[](CLogQVTDyn& l) { l.LogOs(1); }, "LogOs|1|1"},
        {[](CLogQVTDyn& l) { l.LogCpu(2); }, "LogCpu|1|2"},
        {[](CLogQVTDyn& l) { l.LogProcess(3); }, "LogProcess|1|3"},
        {[](CLogQVTDyn& l) { l.LogModules(1); }, nullptr},
        {[](CLogQVTDyn& l) { l.StartTimer(4, 7); }, "LogStartTimer|1|4|7"},
        {[](CLogQVTDyn& l) { l.StopTimer(4, 7, "took %d ms", 12); }, "LogStopTimerArg|1|4|7|took 12 ms"},
        {[](CLogQVTDyn& l) { CallStopTimerArg(l, 5, 8, "%s", "done"); }, "LogStopTimerArg|1|5|8|done"},
    };
    return ops;
}

TEST_F(LogBinding, ProductPathIsFixed)
{
    // With no override, the binding uses the fixed product path.
    EXPECT_STREQ(CLogQVTDyn::GetLibraryPath(), "/usr/lib/qlog.so");
    Use(ZELFAKE_QLOG);
    EXPECT_STREQ(CLogQVTDyn::GetLibraryPath(), ZELFAKE_QLOG);
    CLogQVTDyn::SetLibraryPath(nullptr);
    EXPECT_STREQ(CLogQVTDyn::GetLibraryPath(), "/usr/lib/qlog.so");
}

TEST_F(LogBinding, LibraryAbsentEverythingDoesNothing)
{
    UseMissing();
    {
        // The unnamed, named and slave objects all count in GetNumLoaded even though the library
        // never loaded.
        CLogQVTDyn none;
        CLogQVTDyn named("ZelTTS");
        CLogQVTDyn slave(named);
        EXPECT_FALSE(CLogQVTDyn::IsLibraryLoaded());
        EXPECT_EQ(CLogQVTDyn::GetNumLoaded(), 3);
        for (CLogQVTDyn* log : {&none, &named, &slave}) {
            for (const Operation& op : Operations()) {
                // GetLevel is checked for 0 here instead of running the operation, which expects
                // the library's 10.
                if (op.record && std::string(op.record) == "LogGetLevel|1")
                    EXPECT_EQ(log->GetLevel(), 0u);
                else
                    op.call(*log);
            }
            log->SetMaster(named);
            log->SetMaster(nullptr);
            EXPECT_EQ(log->GetLevel(), 0u);
            // A scope on a log without a library is inactive, so it writes no entry or exit.
            CFunctionLog scope(log, 1, "Scope");
            EXPECT_FALSE(scope.IsActive());
        }
    }
    // The absence of any journal file shows that nothing was loaded, not even briefly.
    EXPECT_FALSE(JournalExists());
}

TEST_F(LogBinding, LibraryPresentJournalsEveryCallInOrder)
{
    Use(ZELFAKE_QLOG);
    // Loading writes #load, the init entry runs next, and then the object's handle is created as
    // 1.
    Lines expected = {"#load", "QVT_InitLogLibrary", "LogCreateEx|1|ZelTTS"};
    {
        CLogQVTDyn log("ZelTTS");
        EXPECT_TRUE(CLogQVTDyn::IsLibraryLoaded());
        for (const Operation& op : Operations()) {
            op.call(log);
            if (op.record)
                expected.push_back(op.record);
        }
        // A slave writes into its master's log; the copy of a log without
        // a handle is a slave of the null handle.
        CLogQVTDyn slave(log);
        slave.Print(2, "%s", "from the slave");
        CLogQVTDyn none;
        CLogQVTDyn orphan(none);
        // Slave handles are numbered after the existing ones, and the orphan's slave is made from
        // handle 0, the null handle.
        expected.insert(expected.end(), {"LogCreateSlave|2|1", "LogPrintArg|2|2|from the slave",
                                         "LogCreateSlave|3|0"});
    }
    // Objects die in reverse order of construction, so handles are deleted 3, 2, 1 before the last
    // destructor uninitialises and unloads.
    expected.insert(expected.end(), {"LogDelete|3", "LogDelete|2", "LogDelete|1", "QVT_UninitLogLibrary", "#unload"});
    EXPECT_EQ(Journal(), expected);
}

TEST_F(LogBinding, SetMasterMakesTheNewHandleBeforeDeletingTheOld)
{
    Use(ZELFAKE_QLOG);
    {
        CLogQVTDyn master("Master");
        CLogQVTDyn log;
        log.SetMaster(master);  // had no handle: nothing to delete
        log.SetMaster(log);     // its own slave: the old handle is still alive
        log.SetMaster(nullptr);
        log.Print(1, "last");
    }
    // SetMaster creates the new slave handle before deleting the old one: making handle 3 from
    // handle 2 needs 2 alive, hence LogCreateSlave|3|2 before LogDelete|2.
    Lines expected = {"#load",
                      "QVT_InitLogLibrary",
                      "LogCreateEx|1|Master",
                      "LogCreateSlave|2|1",
                      "LogCreateSlave|3|2",
                      "LogDelete|2",
                      "LogCreateSlave|4|0",
                      "LogDelete|3",
                      "LogPrintArg|4|1|last",
                      "LogDelete|4",
                      "LogDelete|1",
                      "QVT_UninitLogLibrary",
                      "#unload"};
    EXPECT_EQ(Journal(), expected);
}

TEST_F(LogBinding, VariantsWithoutOptionalEntries)
{
    // Only creation and deletion are required of the library. A missing init pair is skipped, a
    // missing LogCreateEx leaves named logs without a handle at level 0, and a library with
    // nothing else records nothing.
    const struct {
        const char* what;
        const char* library;
        Lines expected;
        unsigned long level;
    } cases[] = {
        {"without QVT_InitLogLibrary and QVT_UninitLogLibrary",
         ZELFAKE_QLOG_NOINIT,
         {"#load", "LogCreateEx|1|Named", "LogCreateSlave|2|1", "LogGetLevel|1", "LogPrintArg|1|1|n=1",
          "LogGetLevel|2", "LogPrintArg|2|1|n=2", "LogDelete|2", "LogDelete|1", "#unload"},
         10},
        {"without LogCreateEx: the named log has no handle, its slave does",
         ZELFAKE_QLOG_NOCREATEEX,
         {"#load", "QVT_InitLogLibrary", "LogCreateSlave|1|0", "LogGetLevel|1", "LogPrintArg|1|1|n=2",
          "LogDelete|1", "QVT_UninitLogLibrary", "#unload"},
         0},
        {"only creation and deletion: records do nothing",
         ZELFAKE_QLOG_BARE,
         {"#load", "LogCreateEx|1|Named", "LogCreateSlave|2|1", "LogDelete|2", "LogDelete|1", "#unload"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case loads a different library, so the journal is deleted first and starts again at
        // #load.
        unlink(m_journal.c_str());
        Use(c.library);
        {
            CLogQVTDyn named("Named");
            CLogQVTDyn slave(named);
            EXPECT_TRUE(CLogQVTDyn::IsLibraryLoaded());
            // GetLevel is 0 when the object has no handle or the library lacks LogGetLevel, and 10
            // otherwise.
            EXPECT_EQ(named.GetLevel(), c.level);
            named.Print(1, "n=%d", 1);
            slave.GetLevel();
            slave.Print(1, "n=%d", 2);
        }
        EXPECT_FALSE(CLogQVTDyn::IsLibraryLoaded());
        EXPECT_EQ(Journal(), c.expected);
    }
}

TEST_F(LogBinding, LoadedByTheFirstObjectUnloadedWithTheLast)
{
    UseMissing();
    // This object fails to load the library but still counts as live.
    auto absent = std::make_unique<CLogQVTDyn>("Early");
    // Each constructor tries again while the library is absent.
    Use(ZELFAKE_QLOG);
    auto first = std::make_unique<CLogQVTDyn>("First");
    auto second = std::make_unique<CLogQVTDyn>("Second");
    EXPECT_TRUE(CLogQVTDyn::IsLibraryLoaded());
    // The count of 3 includes the object made while the library was absent.
    EXPECT_EQ(CLogQVTDyn::GetNumLoaded(), 3);
    EXPECT_EQ(absent->GetLevel(), 0u);
    first.reset();
    // Dropping the object that loaded the library does not unload it; unloading waits until no
    // object is left.
    absent.reset();
    EXPECT_TRUE(CLogQVTDyn::IsLibraryLoaded());
    second.reset();
    EXPECT_FALSE(CLogQVTDyn::IsLibraryLoaded());
    {
        // After a full unload a new object starts a new session, and handle numbers restart at 1.
        CLogQVTDyn third("Third");
        EXPECT_TRUE(CLogQVTDyn::IsLibraryLoaded());
    }
    Lines expected = {"#load", "QVT_InitLogLibrary", "LogCreateEx|1|First", "LogCreateEx|2|Second",
                      "LogDelete|1", "LogDelete|2", "QVT_UninitLogLibrary", "#unload",
                      "#load", "QVT_InitLogLibrary", "LogCreateEx|1|Third", "LogDelete|1",
                      "QVT_UninitLogLibrary", "#unload"};
    EXPECT_EQ(Journal(), expected);
}

TEST_F(LogBinding, FunctionScope)
{
    Use(ZELFAKE_QLOG);
    setenv("ZELFAKE_QLOG_LEVEL", "5", 1);
    {
        CLogQVTDyn log("Scopes");
        {
            // A scope is active when its level is nonzero and at most the log's level: 5 against
            // level 5 is active, 6 is not. Only CFunctionLog asks for the level; Print does not.
            CFunctionLog active(&log, 5, "OnSpeak");
            EXPECT_TRUE(active.IsActive());
            CFunctionLog above(&log, 6, "Reset");
            EXPECT_FALSE(above.IsActive());
            log.Print(5, "inside");
        }
        // A null log or level 0 makes an inactive scope without asking for the level, so neither
        // adds a LogGetLevel line.
        CFunctionLog noLog(nullptr, 1, "NoLog");
        EXPECT_FALSE(noLog.IsActive());
        // Level 0 is the inactive mark: it writes neither entry nor exit.
        CFunctionLog levelZero(&log, 0, "Zero");
        EXPECT_FALSE(levelZero.IsActive());
        // A null name is passed through and journaled as "(null)".
        CFunctionLog noName(&log, 1, nullptr);
        EXPECT_TRUE(noName.IsActive());
    }
    Lines expected = {"#load", "QVT_InitLogLibrary", "LogCreateEx|1|Scopes",
                      "LogGetLevel|1", "LogEnterFunction|1|5|OnSpeak",
                      "LogGetLevel|1", "LogPrintArg|1|5|inside",
                      "LogLeaveFunction|1|5|OnSpeak",
                      "LogGetLevel|1", "LogEnterFunction|1|1|(null)",
                      "LogLeaveFunction|1|1|(null)",
                      "LogDelete|1", "QVT_UninitLogLibrary", "#unload"};
    EXPECT_EQ(Journal(), expected);
    unsetenv("ZELFAKE_QLOG_LEVEL");
}

// Many threads make and drop named logs and slaves, recording as they go.
void Churn(const CLogQVTDyn* master, int thread, int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // Each round makes a named log, a slave of either the shared master or that log, a scope
        // and a record, then calls SetMaster on the named log. Creation, slave creation,
        // replacement and deletion therefore all race with other threads.
        CLogQVTDyn own("Worker");
        CLogQVTDyn slave(master ? *master : own);
        CFunctionLog scope(&slave, 1, "Round");
        slave.Print(1, "t%d r%d", thread, i);
        own.SetMaster(slave);
    }
}

// Splits the journal into load sessions (#load to #unload) and checks
// each: initialised once and first, uninitialised once and last, every
// handle made once and deleted once inside it.
void ExpectBalancedSessions(const Lines& journal, size_t expectedSessions, size_t expectedPrints)
{
    size_t sessions = 0, prints = 0;
    bool open = false;
    std::set<std::string> live;
    for (size_t i = 0; i < journal.size(); ++i) {
        const std::string& line = journal[i];
        // Each line is name|handle|..., and rest stays empty when the line has no '|', as for
        // #load and #unload.
        std::string name = line.substr(0, line.find('|'));
        std::string rest = line.size() > name.size() ? line.substr(name.size() + 1) : "";
        std::string handle = rest.substr(0, rest.find('|'));
        if (name == "#load") {
            // An ASSERT inside a void helper returns from the helper only, so the scan ends at the
            // first broken session.
            ASSERT_FALSE(open) << "line " << i;
            ASSERT_LT(i + 1, journal.size());
            // An init must directly follow each #load and an uninit directly precede each #unload,
            // so no other thread's call may slip between them.
            EXPECT_EQ(journal[i + 1], "QVT_InitLogLibrary") << "line " << i;
            open = true;
            ++sessions;
            continue;
        }
        ASSERT_TRUE(open) << "call outside a load session, line " << i << ": " << line;
        if (name == "#unload") {
            EXPECT_EQ(journal[i - 1], "QVT_UninitLogLibrary") << "line " << i;
            // A handle still live at #unload would mean a log outlived its library.
            EXPECT_TRUE(live.empty()) << live.size() << " handles left at line " << i;
            open = false;
        } else if (name == "LogCreateEx" || name == "LogCreateSlave") {
            EXPECT_TRUE(live.insert(handle).second) << "handle made twice, line " << i;
        } else if (name == "LogDelete") {
            EXPECT_EQ(live.erase(handle), 1u) << "unknown handle deleted, line " << i;
        } else if (name == "LogPrintArg") {
            EXPECT_EQ(live.count(handle), 1u) << "record on a dead handle, line " << i;
            ++prints;
        } else if (name != "QVT_InitLogLibrary" && name != "QVT_UninitLogLibrary") {
            EXPECT_EQ(live.count(handle), 1u) << "call on a dead handle, line " << i << ": " << line;
        }
    }
    EXPECT_FALSE(open);
    EXPECT_EQ(sessions, expectedSessions);
    EXPECT_EQ(prints, expectedPrints);
}

// 8 threads times 100 rounds give 800 printed records to count.
constexpr int kThreads = 8;
constexpr int kRounds = 100;

TEST_F(LogBinding, ThreadsShareOneLoadWhileAnObjectLives)
{
    Use(ZELFAKE_QLOG);
    {
        // The master stays alive for the whole test, so all threads share a single load session.
        CLogQVTDyn master("Master");
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(Churn, &master, t, kRounds);
        for (std::thread& t : threads)
            t.join();
        EXPECT_TRUE(CLogQVTDyn::IsLibraryLoaded());
        // After the joins only the master is live, so the count is 1.
        EXPECT_EQ(CLogQVTDyn::GetNumLoaded(), 1);
    }
    Lines journal = Journal();
    ExpectBalancedSessions(journal, 1, kThreads * kRounds);
    // Every thread's texts arrive whole and in the thread's order.
    std::map<int, int> next;
    for (const std::string& line : journal) {
        int handle, thread, round;
        // Only level-1 records in the "t%d r%d" shape are parsed, and each thread's rounds must
        // appear as 0, 1, 2 and so on, in order.
        if (sscanf(line.c_str(), "LogPrintArg|%d|1|t%d r%d", &handle, &thread, &round) == 3) {
            EXPECT_EQ(round, next[thread]) << line;
            next[thread] = round + 1;
        }
    }
    // Every thread must have written at least one parsed record.
    EXPECT_EQ(next.size(), static_cast<size_t>(kThreads));
}

TEST_F(LogBinding, ThreadsLoadAndUnloadInBalance)
{
    Use(ZELFAKE_QLOG);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(Churn, nullptr, t, kRounds);
    for (std::thread& t : threads)
        t.join();
    Lines journal = Journal();
    size_t sessions = 0;
    for (const std::string& line : journal)
        sessions += line == "#load";
    EXPECT_GE(sessions, 1u);
    ExpectBalancedSessions(journal, sessions, kThreads * kRounds);
}

} // namespace
