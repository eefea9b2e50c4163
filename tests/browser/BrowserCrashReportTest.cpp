// A renderer lost under a browser, written up by the crash reporter (which the Windows build lacks).
#include "BrowserFixture.h"

#include "crash/CrashReporter.h"
#include "tests/crash/ReportReading.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace Vantrel::Testing {
namespace {

using BrowserCrashReportTest = BrowserFixture;

// The report folder's name carries this process's id, so each test process writes to its own
// folder. The renderer loss is delivered straight to the client's termination hook with the first
// browser the test engine holds.
TEST_F(BrowserCrashReportTest, ALostRendererIsReportedWithTheBrowsersWindowAndUrl) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pelto-renderer-crash-" + std::to_string(getpid()));
    // The folder is cleared first so that ReadReports sees only the report this test causes, which
    // the single-report assertion depends on.
    std::filesystem::remove_all(folder);
    CrashReporter_SetReportFolder(folder.c_str());
    const auto created = CreateBrowser();
    client->OnRenderProcessTerminated(TestEngine::Current()->Browsers().front(), TS_PROCESS_CRASHED);
    const std::vector<std::string> reports = Crash::Testing::ReadReports(folder);
    ASSERT_EQ(reports.size(), 1u);
    char window[32];
    // The window handle is printed with %p, as the expected cause text shows it; 32 bytes hold the
    // text of any pointer.
    std::snprintf(window, sizeof window, "%p", reinterpret_cast<void*>(created.hwnd));
    EXPECT_EQ(Crash::Testing::HeadValue(reports.front(), "cause"),
              "Chromium's renderer of browser hWnd(" + std::string(window) +
                  ") crashed, url(https://example.test/)");
    // The report is expected to carry no lines under a backtrace section.
    EXPECT_TRUE(Crash::Testing::SectionLines(reports.front(), "backtrace:").empty());
    // The browser lives on.
    std::vector<std::string> urls;
    // GetRunningBrowserUrls still succeeding after the report shows the client keeps working.
    EXPECT_TRUE(client->GetRunningBrowserUrls(urls));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace Vantrel::Testing
