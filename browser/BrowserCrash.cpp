// A browser whose renderer process Chromium lost: the browser itself lives on.
#include "browser/BrowserClient.h"

#include "crash/CrashReporter.h"
#include "log/Log.h"

#include <cstdio>
#include <string>

namespace Vantrel {

namespace {

// Each status is turned into the phrase used in the log line. Any status other than killed or
// crashed reads as "ended abnormally".
const char* StatusText(cef_termination_status_t status) {
    switch (status) {
    case TS_PROCESS_WAS_KILLED:
        return "was killed";
    case TS_PROCESS_CRASHED:
        return "crashed";
    default:
        return "ended abnormally";
    }
}

} // namespace

void BrowserClient::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                              cef_termination_status_t status) {
    constexpr const char* Tag = "Vantrel::BrowserClient::OnRenderProcessTerminated";
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    const std::string url = frame ? frame->GetURL().ToString() : std::string();
    // The buffer holds the URL plus 128 bytes for the fixed text, the pointer and the status
    // phrase. The length that snprintf reports then trims off the unused zero bytes.
    std::string what(url.size() + 128, '\0');
    what.resize(static_cast<std::size_t>(
        std::snprintf(what.data(), what.size(), "renderer of browser hWnd(%p) %s, url(%s)",
                      reinterpret_cast<void*>(WindowOf(*browser)), StatusText(status), url.c_str())));
    Log(LogLevel::Error, Tag, "%s", what.c_str());
    // The report is described by the logged line with "Chromium's " in front. An empty returned
    // path means no report was written, which the branch below logs.
    const std::string report = CrashReporter_WriteReport(("Chromium's " + what).c_str());
    if (report.empty())
        Log(LogLevel::Error, Tag, "the crash report could not be written");
    else
        Log(LogLevel::Info, Tag, "crash report written to %s", report.c_str());
}

} // namespace Vantrel
