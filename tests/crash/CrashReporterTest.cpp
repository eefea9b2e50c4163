// Each crash happens in a child process (a death test); the test then reads the report the child left.
#include "crash/CrashReporter.h"
#include "ReportReading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace Vantrel::Crash::Testing {
namespace {

using ::testing::HasSubstr;

// Not null, so the sanitizers let the store reach the processor, which faults.
volatile std::uintptr_t unmappedAddress = 16;

// The store goes to address 16, so the processor faults and the expected cause gives address 0x10.
// Being noinline, the function keeps its own frame, which the fault case expects as the first
// symbolized line.
[[gnu::noinline]] void CrashByBadStore() {
    *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
}

[[gnu::noinline]] void AbortHere() {
    std::abort();
}

// Deeper than any stack; volatile so the compiler cannot see that.
volatile int recursionLimit = 1 << 30;

// Each level keeps a 1 KiB volatile array and adds frame[0] after the recursive call. The call is
// therefore not a tail call, and the stack grows until it overflows.
[[gnu::noinline]] int RecurseForEver(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return depth < recursionLimit ? RecurseForEver(depth + 1) + frame[0] : 0;
}

// Sets one field of each kind: a bool, an int, a wide string with a non-ASCII letter, and a narrow
// string with an embedded newline that the report has to escape.
void FillTwoFields() {
    const bool yes = true;
    const int eleven = 11;
    CrashReporter_SetBoolInfo(L"IsMainProcess", &yes);
    CrashReporter_SetIntInfo(L"SucceededDxVersion", &eleven);
    CrashReporter_SetStrInfoW(L"ParentProcess", L"h\u00f6st");
    CrashReporter_SetStrInfoA(L"runningBrowser_0", "file:///a\nforged: line");
}

class CrashReporter : public ::testing::Test {
protected:
    void SetUp() override {
        // The death test's child runs this too: it shares its parent's folder.
        const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '.');
        folder = std::filesystem::temp_directory_path() /
                 ("pelto-crash-" + std::to_string(child ? getppid() : getpid()) + "-" + name);
        // Only the parent removes leftovers, so the child never deletes a folder the parent is
        // about to read.
        if (!child)
            std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // What the child does before it crashes.
    void StartReporter() {
        CrashReporter_Init(L"pelto_test", 3);
        CrashReporter_SetReportFolder(folder.c_str());
        // The handlers are installed last, after the folder is set, so a caught signal already has
        // a folder to write to.
        for (int fatal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            ASSERT_TRUE(CrashReporter_CatchSignal(fatal));
    }

    // Expects exactly one report; with none, it returns an empty string so the caller's checks
    // fail instead of reading past the vector.
    std::string OnlyReport() {
        const std::vector<std::string> reports = ReadReports(folder);
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? std::string() : reports.front();
    }

    std::filesystem::path folder;
};

struct FatalCase {
    const char* name;
    int signal;
    /// Null: raise the signal.
    void (*crash)();
    // cause is a substring the report's cause line must contain; crashingFunction is a name that
    // must appear in some symbolized line.
    const char* cause;
    const char* crashingFunction;
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const FatalCase& value, std::ostream* out) {
    *out << value.name;
}

// The result is checked so that the call is not a tail call and this frame stays on the stack.
[[gnu::noinline]] void RaiseSignal(int signal) {
    if (std::raise(signal) != 0)
        std::abort();
}

class FatalSignal : public CrashReporter, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalSignal, WritesASymbolizedReportAndStillEndsTheProcess) {
    const FatalCase& fatal = GetParam();
    // The block runs in a child process. The test passes only when the child dies by the same
    // signal, so the reporter must write its report and then let the signal end the process.
    EXPECT_EXIT(
        {
            StartReporter();
            if (fatal.crash)
                fatal.crash();
            else
                RaiseSignal(fatal.signal);
        },
        ::testing::KilledBySignal(fatal.signal), "");
    const std::string report = OnlyReport();
    EXPECT_THAT(HeadValue(report, "cause"), HasSubstr(fatal.cause));
    EXPECT_EQ(HeadValue(report, "application"), "pelto_test");
    // Stays "no" because nothing here calls CrashReporter_SetClientExit.
    EXPECT_EQ(HeadValue(report, "client exited"), "no");
    EXPECT_FALSE(SectionLines(report, "backtrace:").empty());
    EXPECT_FALSE(SectionLines(report, "maps:").empty());
    const std::vector<std::string> symbolized = SectionLines(report, "symbolized:");
    ASSERT_FALSE(symbolized.empty()) << report;
    // A fault's frame 0 is the faulting function itself; a sent signal's first frames are the C library's.
    const auto named = std::find_if(symbolized.begin(), symbolized.end(), [&](const std::string& line) {
        return line.find(fatal.crashingFunction) != std::string::npos;
    });
    EXPECT_NE(named, symbolized.end()) << report;
    if (fatal.signal == SIGSEGV) {
        EXPECT_EQ(named, symbolized.begin()) << report;
    }
}

// The last lambda names each instantiation after its case, so the test names end in "fault",
// "abort", "bus", "ill" and "fpe".
INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignal,
    ::testing::Values(FatalCase{"fault", SIGSEGV, CrashByBadStore,
                                "signal 11 (SIGSEGV), code 1, address 0x10", "CrashByBadStore"},
                      FatalCase{"abort", SIGABRT, AbortHere, "signal 6 (SIGABRT)", "AbortHere"},
                      FatalCase{"bus", SIGBUS, nullptr, "signal 7 (SIGBUS), code -6, sent by process",
                                "RaiseSignal"},
                      FatalCase{"ill", SIGILL, nullptr, "signal 4 (SIGILL)", "RaiseSignal"},
                      FatalCase{"fpe", SIGFPE, nullptr, "signal 8 (SIGFPE)", "RaiseSignal"}),
    [](const ::testing::TestParamInfo<FatalCase>& param) { return param.param.name; });

TEST_F(CrashReporter, ReportCarriesTheFieldsPublishedLastOneALine) {
    EXPECT_EXIT(
        {
            StartReporter();
            CrashReporter_RegisterCallback_BeforeDump(FillTwoFields);
            CrashReporter_UpdateInfo();
            CrashByBadStore();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Fields come out in the order they were set, and the newline in the narrow string becomes
    // \x0a, so "forged: line" stays inside the value.
    EXPECT_THAT(SectionLines(OnlyReport(), "fields:"),
                ::testing::ElementsAre("IsMainProcess: true", "SucceededDxVersion: 11",
                                       "ParentProcess: h\u00f6st",
                                       "runningBrowser_0: file:///a\\x0aforged: line"));
}

// The second callback replaces the first, and after the next UpdateInfo only the one field it sets
// remains. CrashReporter_SetClientExit(0) turns the head's "client exited" into "yes".
TEST_F(CrashReporter, FieldsThatAreNoLongerSetLeaveTheReport) {
    EXPECT_EXIT(
        {
            StartReporter();
            CrashReporter_RegisterCallback_BeforeDump(FillTwoFields);
            CrashReporter_UpdateInfo();
            CrashReporter_RegisterCallback_BeforeDump(+[] {
                const int nine = 9;
                CrashReporter_SetIntInfo(L"SucceededDxVersion", &nine);
            });
            CrashReporter_UpdateInfo();
            CrashReporter_SetClientExit(0);
            CrashByBadStore();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string report = OnlyReport();
    EXPECT_THAT(SectionLines(report, "fields:"), ::testing::ElementsAre("SucceededDxVersion: 9"));
    EXPECT_EQ(HeadValue(report, "client exited"), "yes");
}

// The report is written even though the main thread's stack is used up, and it still names
// RecurseForEver.
TEST_F(CrashReporter, AStackOverflowIsReportedFromTheAlternateStack) {
    EXPECT_EXIT(
        {
            StartReporter();
            RecurseForEver(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string report = OnlyReport();
    EXPECT_THAT(HeadValue(report, "cause"), HasSubstr("SIGSEGV"));
    EXPECT_THAT(report, HasSubstr("RecurseForEver"));
}

TEST_F(CrashReporter, ACrashOnAnotherThreadNamesThatThread) {
    EXPECT_EXIT(
        {
            StartReporter();
            std::thread(CrashByBadStore).join();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string report = OnlyReport();
    // The fault happens on a thread other than the main one, so the thread and process head values
    // differ, and the first symbolized frame is CrashByBadStore.
    EXPECT_NE(HeadValue(report, "thread"), HeadValue(report, "process"));
    const std::vector<std::string> symbolized = SectionLines(report, "symbolized:");
    ASSERT_FALSE(symbolized.empty()) << report;
    EXPECT_THAT(symbolized.front(), HasSubstr("CrashByBadStore"));
}

TEST_F(CrashReporter, AFatalConditionIsReportedOnceWithItsCause) {
    // CrashReporter_Fatal ends the process with SIGABRT, and the cause line is exactly its
    // message. The trace contains the calling TestBody.
    EXPECT_EXIT(
        {
            StartReporter();
            CrashReporter_Fatal("out of memory: operator new failed");
        },
        ::testing::KilledBySignal(SIGABRT), "");
    const std::string report = OnlyReport();
    EXPECT_EQ(HeadValue(report, "cause"), "out of memory: operator new failed");
    EXPECT_THAT(SectionLines(report, "symbolized:"), ::testing::Contains(HasSubstr("TestBody")));
}

TEST_F(CrashReporter, AnotherProcessCrashIsReportedWithFieldsAndWithoutABacktrace) {
    CrashReporter_Init(L"pelto_test", 3);
    CrashReporter_SetReportFolder(folder.c_str());
    // The callback is a captureless lambda turned into a function pointer, so it can reach this
    // flag only because the flag is static.
    static bool writing = false;
    CrashReporter_RegisterCallback_BeforeDump(+[] {
        writing = CrashReporter_IsWritingReport();
        FillTwoFields();
    });
    // The report is written in this live process without a crash. The callback sees
    // IsWritingReport true during the write and false during the later UpdateInfo. The file is
    // readable and writable by its owner only, it holds the four fields, and it has no backtrace.
    const std::string path = CrashReporter_WriteReport("Chromium's renderer crashed");
    EXPECT_TRUE(writing);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string report = OnlyReport();
    EXPECT_EQ(HeadValue(report, "cause"), "Chromium's renderer crashed");
    EXPECT_EQ(HeadValue(report, "process"), std::to_string(getpid()));
    EXPECT_EQ(SectionLines(report, "fields:").size(), 4u);
    EXPECT_TRUE(SectionLines(report, "backtrace:").empty());
    CrashReporter_UpdateInfo();
    EXPECT_FALSE(writing);
    // Clears the callback so the rest of the tests in this process do not run it.
    CrashReporter_RegisterCallback_BeforeDump(nullptr);
}

TEST_F(CrashReporter, NoFolderMeansNoReportAndNoFailure) {
    CrashReporter_Init(L"pelto_test", 3);
    // An empty folder makes CrashReporter_WriteReport return an empty path and the test go on
    // without failing.
    CrashReporter_SetReportFolder("");
    EXPECT_EQ(CrashReporter_WriteReport("nothing"), "");
}

} // namespace
} // namespace Vantrel::Crash::Testing

// CrashReporter_RunSymbolizer returns true when the process was started to symbolize a report, and
// the program then exits without running any test.
int main(int argc, char** argv) {
    // The reporter of a crashed child starts this program again to symbolize its report.
    if (CrashReporter_RunSymbolizer(argc, argv))
        return 0;
    ::testing::InitGoogleTest(&argc, argv);
    // Sets the threadsafe style for every death test, since the crash tests may start threads
    // before they die.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
