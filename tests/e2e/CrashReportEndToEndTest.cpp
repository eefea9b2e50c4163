// pelto crashed on purpose through the test builds' hook, and the report it leaves in its cache folder.
#include "PeltoHost.h"
#include "tests/crash/ReportReading.h"

#include <gmock/gmock.h>

#include <csignal>

namespace Vantrel::Testing {
namespace {

using Crash::Testing::HeadValue;
using Crash::Testing::SectionLines;
using ::testing::HasSubstr;

// One crash kind: the value for PELTO_TEST_CRASH, the signal pelto must end with, text the
// report's cause must contain, and a function the symbolized stack must show.
struct CrashCase {
    const char* kind;
    int signal;
    const char* cause;
    const char* crashingFunction;
};

// gtest prints a parameter through this, so failure messages show the kind instead of the struct's
// raw bytes.
void PrintTo(const CrashCase& value, std::ostream* out) {
    *out << value.kind;
}

class CrashReportEndToEnd : public PeltoHost, public ::testing::WithParamInterface<CrashCase> {
protected:
    // setenv changes this test process's own environment, so the variable is cleared to keep it
    // from reaching pelto in later tests.
    void TearDown() override {
        unsetenv("PELTO_TEST_CRASH");
        PeltoHost::TearDown();
    }

    // The variable is set before the launch so that the pelto started here sees it.
    void Start(const char* crashKind) {
        MakeHome();
        setenv("PELTO_TEST_CRASH", crashKind, 1);
        LaunchPelto({"--pelto_engine=testing"});
    }

    // Creates browser 7 and waits for its creation and first load. Returns the hwnd that
    // ReloadBrowser takes.
    std::uint64_t CreateLoadedBrowser() {
        EXPECT_FALSE(connection->CreateBrowser(7, "https://example.test/crash", 64, 48, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>();
        WaitFor<Pelto::OnLoadEndEventData>();
        return created.hwnd;
    }

    std::vector<std::string> Reports() { return Crash::Testing::FindReports(home / "cache"); }
};

TEST_P(CrashReportEndToEnd, ReportHasEveryFieldAndTheCrashingFunction) {
    const CrashCase& crash = GetParam();
    Start(crash.kind);
    const std::uint64_t window = CreateLoadedBrowser();
    // These two commands after creation make up the history the report's recentCmdCode field is
    // compared with. The stack must also show HandleCmd, so the crash happens while a command is
    // being handled.
    ASSERT_FALSE(connection->SetVolumeLevel(0.5F));
    ASSERT_FALSE(connection->ReloadBrowser(window, false));
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->signal, crash.signal);

    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string& report = reports.front();
    EXPECT_THAT(HeadValue(report, "cause"), HasSubstr(crash.cause));
    EXPECT_EQ(HeadValue(report, "application"), "pelto_trevo");
    // The report must name pelto's process id, not the test's own.
    EXPECT_EQ(HeadValue(report, "process"), std::to_string(pelto.ProcessId()));
    EXPECT_THAT(SectionLines(report, "fields:"),
                ::testing::ElementsAre(
                    "IsMainProcess: true", "ParentProcess: e2e_crash_tests", "SucceededDxVersion: 11",
                    "runningBrowser_0: https://example.test/crash", "recentCmdCode: 0 33 34 "));
    const std::vector<std::string> frames = SectionLines(report, "symbolized:");
    EXPECT_THAT(frames, ::testing::Contains(HasSubstr(crash.crashingFunction))) << report;
    EXPECT_THAT(frames, ::testing::Contains(HasSubstr("Vantrel::WebBrowserManager::HandleCmd"))) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CrashReportEndToEnd,
    ::testing::Values(
        CrashCase{"segv", SIGSEGV, "signal 11 (SIGSEGV), code 1, address 0x10", "CrashByBadStore"},
        CrashCase{"abort", SIGABRT, "signal 6 (SIGABRT)", "CrashIfAsked"},
        CrashCase{"terminate", SIGABRT,
                  "std::terminate: uncaught exception of type St13runtime_error: thrown by PELTO_TEST_CRASH",
                  "ThrowPastNoexcept"},
        CrashCase{"oom", SIGABRT, "out of memory: operator new failed", "OnAllocationFailure"}),
    [](const ::testing::TestParamInfo<CrashCase>& param) { return param.param.kind; });

TEST_F(CrashReportEndToEnd, ANormalExitWritesNoReport) {
    // An empty kind starts pelto with no crash asked for. A TerminateApp must then end it without
    // a signal and leave no report.
    Start("");
    CreateLoadedBrowser();
    ASSERT_FALSE(connection->TerminateApp());
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->signal, 0);
    EXPECT_TRUE(Reports().empty());
}

} // namespace
} // namespace Vantrel::Testing
