// Main-thread cost of one page API call, as the frame loop pays it: collecting the system report (what every
// getSysteminfo call did before the report was kept) against the kept report, hideYoutubeUI in a page of four
// frames with lists of 6 and 110 elements (about the longest pelto reads) and of 1800 (refused for its size),
// and parameters refused for their depth or size.
#include "script/JavaScriptAPI.h"
#include "script/SystemInfoReport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace Vantrel;

// A frame that takes scripts and messages and does nothing with them.
class QuietFrame : public CefFrame {
public:
    bool IsMain() override { return true; }
    CefString GetURL() override { return "http://a.test/"; }
    void LoadURL(const CefString&) override {}
    void ExecuteJavaScript(const CefString& code, const CefString&, int) override {
        benchmark::DoNotOptimize(code);
    }
    void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage> message) override {
        benchmark::DoNotOptimize(message);
    }
    IMPLEMENT_REFCOUNTING(QuietFrame);
};

class FourFrames : public CefBrowser {
public:
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    int GetIdentifier() override { return 1; }
    CefRefPtr<CefFrame> GetMainFrame() override { return frame; }
    CefRefPtr<CefFrame> GetFrame(const CefString&) override { return frame; }
    void GetFrameIdentifiers(std::vector<CefString>& identifiers) override {
        identifiers = {"a", "b", "c", "d"};
    }
    CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString&) override { return frame; }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }

    CefRefPtr<QuietFrame> frame = new QuietFrame();
    IMPLEMENT_REFCOUNTING(FourFrames);
};

void CollectSystemReport(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(GetSystemInfoReport());
}
BENCHMARK(CollectSystemReport)->Unit(benchmark::kMicrosecond);

void SystemInfoCall(benchmark::State& state) {
    CefRefPtr<FourFrames> browser = new FourFrames();
    for (auto _ : state)
        JavaScriptAPI::APICall(browser, "getSysteminfo", R"({"callIdx":1})");
}
BENCHMARK(SystemInfoCall)->Unit(benchmark::kMicrosecond);

// The call's scripts per frame are what the page's renderer then runs: `state.range(0)` elements.
void HideCallOfListLength(benchmark::State& state) {
    CefRefPtr<FourFrames> browser = new FourFrames();
    std::string parameters = R"({"callIdx":1,"type_list":[)";
    for (int index = 0; index < state.range(0); ++index)
        parameters += index == 0 ? "\"pause\"" : ",\"pause\"";
    parameters += "]}";
    for (auto _ : state)
        JavaScriptAPI::APICall(browser, "hideYoutubeUI", parameters);
    state.SetLabel(std::to_string(parameters.size()) + " bytes of parameters");
}
BENCHMARK(HideCallOfListLength)->Arg(6)->Arg(110)->Arg(1800)->Unit(benchmark::kMicrosecond);

void RefusedParameters(benchmark::State& state) {
    CefRefPtr<FourFrames> browser = new FourFrames();
    const auto depth = static_cast<std::size_t>(state.range(0));
    const std::string parameters = std::string(depth, '[') + std::string(depth, ']');
    for (auto _ : state)
        JavaScriptAPI::APICall(browser, "getAuthenticationToken", parameters);
}
BENCHMARK(RefusedParameters)->Arg(1001)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
