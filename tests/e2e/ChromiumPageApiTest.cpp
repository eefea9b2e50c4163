// Pages talking to pelto and the host on the real engine: script results, the native objects and the page
// API.
#include "PeltoHost.h"
#include "tests/engine/ChromiumTestSupport.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace Vantrel::Testing {
namespace {

constexpr char ChromiumBinary[] = "/usr/lib/chromium/chromium-headless-shell";

// Hands every answer of the page API back to the host as event 13 ("callback", [index, result, ok]).
constexpr char ApiPage[] =
    "data:text/html,<script>var peltoAPI = {nativeCallback: function(index, result, ok) {"
    " peltoContext.invoke('callback', JSON.stringify([index, result, ok])); }};</script>";

class ChromiumPageApi : public PeltoHost {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        StartPelto({"--pelto_engine=chromium"});
        ASSERT_FALSE(connection->CreateBrowser(1, ApiPage, 320, 240, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        ASSERT_TRUE(created.success);
        WaitFor<Pelto::OnLoadEndEventData>(30s);
        hwnd = created.hwnd;
    }

    Pelto::ExecuteJavaScriptResultEventData Run(std::int32_t id, const std::string& script) {
        EXPECT_FALSE(connection->ExecuteJavaScript(hwnd, id, script));
        return WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s);
    }

    /// The [index, result, ok] the page's nativeCallback received.
    Json::Value NextPageAnswer() {
        const auto event = WaitFor<Pelto::JSObjectCallbackEventData>(20s);
        EXPECT_EQ(event.firstText, "callback");
        Json::Value answer;
        EXPECT_TRUE(Json::Reader().parse(event.secondText, answer)) << event.secondText;
        return answer;
    }

    /// Reads events until `done` says so; false when the time ran out. Every event must decode.
    bool ReadUntil(const std::function<bool(const Sdk::Event&)>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<Sdk::RawEvent> raw = connection->ReadEvent(100ms);
            if (!raw)
                continue;
            std::optional<Sdk::Event> event = Sdk::DecodeEvent(*raw);
            EXPECT_TRUE(event.has_value()) << "event " << raw->header.cmdCode << " does not decode";
            if (event && done(*event))
                return true;
        }
        return false;
    }

    std::uint64_t hwnd = 0;
};

TEST_F(ChromiumPageApi, ScriptResultsReachTheHostAsTheRendererWordsThem) {
    struct Case {
        const char* script;
        bool success;
        const char* text;
    };
    const Case cases[] = {
        {"1+1", true, "2.000000"},
        {"'abc' + 'def'", true, "abcdef"},
        {"''", true, "0.000000"},
        {"document", true, "0.000000"},
        {"throw new Error('boom')", false, "Uncaught Error: boom"},
        {"throw 'plain'", false, "Uncaught plain"},
    };
    std::int32_t id = 100;
    for (const Case& test : cases) {
        const auto result = Run(++id, test.script);
        EXPECT_EQ(result.hwnd, hwnd) << test.script;
        EXPECT_EQ(result.requestId, id) << test.script;
        EXPECT_EQ(result.success, test.success) << test.script;
        EXPECT_EQ(result.result, test.text) << test.script;
    }
}

TEST_F(ChromiumPageApi, ScriptForAGoneBrowserFailsAtOnce) {
    const auto result = [&] {
        EXPECT_FALSE(connection->ExecuteJavaScript(hwnd + 1000, 5, "1"));
        return WaitFor<Pelto::ExecuteJavaScriptResultEventData>();
    }();
    EXPECT_EQ(result.requestId, 5);
    EXPECT_FALSE(result.success);
}

TEST_F(ChromiumPageApi, ScriptSentJustBeforeANavigationNeverRunsInTheNextDocument) {
    constexpr char NextPage[] = "data:text/html,<p>next</p>";
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 1, "window.marker = 'set'"));
    ASSERT_FALSE(connection->LoadUrl(hwnd, NextPage));
    // Run in the old document or refused because it went: either way the request is answered.
    EXPECT_EQ(WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s).requestId, 1);
    EXPECT_EQ(WaitFor<Pelto::OnAddressChangeEventData>(20s).url, NextPage);
    WaitFor<Pelto::OnLoadEndEventData>(20s);
    EXPECT_EQ(Run(2, "String(window.marker)").result, "undefined");
}

TEST_F(ChromiumPageApi, PageStuckInALoopDelaysOnlyItsOwnAnswer) {
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 1, "setTimeout(() => { for (;;) {} }, 0); 1"));
    EXPECT_EQ(WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s).requestId, 1);
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 2, "2"));
    // pelto goes on serving the host while the page cannot answer.
    ASSERT_FALSE(connection->CreateBrowser(2, "data:text/html,<p>other</p>", 64, 64, {}));
    EXPECT_TRUE(WaitFor<Pelto::OnAfterCreatedEventData>(30s).success);
}

// Event 13 comes while the script runs, before the script's result, so the result is not waited for.
TEST_F(ChromiumPageApi, PeltoContextInvokeReachesTheHostAsEvent13) {
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 1, "peltoContext.invoke('a', 'b', 'c')"));
    const auto both = WaitFor<Pelto::JSObjectCallbackEventData>(20s);
    EXPECT_EQ(both.hwnd, hwnd);
    EXPECT_EQ(both.firstText, "a");
    EXPECT_EQ(both.secondText, "b");
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 2, "peltoContext.invoke(1, true)"));
    const auto converted = WaitFor<Pelto::JSObjectCallbackEventData>(20s);
    EXPECT_EQ(converted.firstText, "");
    EXPECT_EQ(converted.secondText, "");
    // With nothing after the object's name nothing is sent: the next event 13 is the one after it.
    ASSERT_FALSE(
        connection->ExecuteJavaScript(hwnd, 3, "peltoContext.invoke(); peltoContext.invoke('only')"));
    const auto single = WaitFor<Pelto::JSObjectCallbackEventData>(20s);
    EXPECT_EQ(single.firstText, "only");
    EXPECT_EQ(single.secondText, "");
}

TEST_F(ChromiumPageApi, AuthenticationTokenReachesThePagesCallbackEscaped) {
    const std::string token = "to\"ken\\'</script>";
    ASSERT_FALSE(connection->SetAuthenticationToken(token));
    Run(1, R"(peltoInternal.invoke('getAuthenticationToken', '{"callIdx":7}'))");
    const Json::Value answer = NextPageAnswer();
    EXPECT_EQ(answer[0].asInt(), 7);
    EXPECT_EQ(answer[1].asString(), token);
    EXPECT_TRUE(answer[2].asBool());
    // The callback script's own result is reported with the page's index.
    const auto callbackResult = WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s);
    EXPECT_EQ(callbackResult.requestId, 7);
    EXPECT_TRUE(callbackResult.success);
    EXPECT_EQ(ReadLog().find("to\"ken"), std::string::npos) << "the token is never logged";
}

TEST_F(ChromiumPageApi, UnknownApiAndBadParametersAreAnsweredAsDocumented) {
    Run(1, R"(peltoInternal.invoke('getSystemInfo', '{"callIdx":3}'))");
    Json::Value answer = NextPageAnswer();
    EXPECT_EQ(answer[0].asInt(), 3);
    EXPECT_EQ(answer[1].asString(), "FAIL");
    Run(2, R"(peltoInternal.invoke('hideYoutubeUI', '{"callIdx":4,"type_list":"pause"}'))");
    answer = NextPageAnswer();
    EXPECT_EQ(answer[0].asInt(), 4);
    EXPECT_EQ(answer[1].asString(), "FAIL");
    // Not JSON: no answer; the next answer is the one after it.
    Run(3, R"(peltoInternal.invoke('getAuthenticationToken', 'none'); peltoInternal.invoke('x', '[1]'))");
    answer = NextPageAnswer();
    EXPECT_EQ(answer[0].asInt(), 0);
}

// JSON a page nests too deep (or makes too large) for pelto to read, through the page API's parameters, the
// binding behind the native objects and a popup's report: each is a failed call, and pelto goes on.
TEST_F(ChromiumPageApi, DeepJsonFromAPageFailsItsCallAndPeltoGoesOn) {
    const std::string nested = "function nested(depth) { return '['.repeat(depth) + ']'.repeat(depth); } 1";
    ASSERT_EQ(Run(1, nested).result, "1.000000");
    std::int32_t id = 10;
    for (const int depth : {100000, 1001, 999}) {
        const std::string levels = std::to_string(depth);
        ASSERT_FALSE(connection->ExecuteJavaScript(
            hwnd, ++id,
            "peltoInternal.invoke('getAuthenticationToken', '{\"callIdx\":5,\"x\":' + nested(" + levels +
                ") + '}')"));
        const Json::Value answer = NextPageAnswer();
        EXPECT_EQ(answer[0].asInt(), 0) << depth;
        EXPECT_EQ(answer[1].asString(), "FAIL") << depth;

        ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, ++id, "__peltoNative2(nested(" + levels + "))"));
        EXPECT_TRUE(
            WaitForLog("malformed native call of " + std::to_string(2 * depth) + " bytes dropped", 20s))
            << depth;

        // The popup report is made with the page's own JSON.stringify.
        ASSERT_FALSE(connection->ExecuteJavaScript(
            hwnd, ++id,
            "var stringify = JSON.stringify; JSON.stringify = function() { return nested(" + levels +
                "); }; window.open('http://127.0.0.1:9/deep', '_blank', 'width=300'); JSON.stringify = "
                "stringify; 1"));
        EXPECT_TRUE(WaitForLog("popup report of " + std::to_string(2 * depth) + " bytes dropped: too", 20s))
            << depth;
    }
    // Calls after them are served: the binding, a popup, the page API and the host's own scripts.
    ASSERT_FALSE(connection->ExecuteJavaScript(
        hwnd, 30, "__peltoNative1(JSON.stringify(['invoke', 'peltoContext', 'after', 'deep'])); 1"));
    const auto call = WaitFor<Pelto::JSObjectCallbackEventData>(20s);
    EXPECT_EQ(call.firstText, "after");
    EXPECT_EQ(call.secondText, "deep");
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 31, "window.open('http://127.0.0.1:9/after'); 1"));
    EXPECT_EQ(WaitFor<Pelto::OnBeforePopupEventData>(20s).targetUrl, std::string("http://127.0.0.1:9/after"))
        << "no popup came of the deep reports";
    ASSERT_FALSE(connection->ExecuteJavaScript(
        hwnd, 32, R"(peltoInternal.invoke('getAuthenticationToken', '{"callIdx":33}'); 1)"));
    EXPECT_EQ(NextPageAnswer()[0].asInt(), 33);
    // The results of the scripts above come first.
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 34, "'alive'"));
    Pelto::ExecuteJavaScriptResultEventData last;
    for (int results = 0; last.requestId != 34 && results < 20; ++results)
        last = WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s);
    EXPECT_EQ(last.result, "alive");
    EXPECT_FALSE(pelto.WaitForExit(0ms)) << "pelto is still running";
}

TEST_F(ChromiumPageApi, SystemInfoMatchesTheMachine) {
    Run(1, R"(peltoInternal.invoke('getSysteminfo', '{"callIdx":9}'))");
    const Json::Value answer = NextPageAnswer();
    ASSERT_EQ(answer[0].asInt(), 9);
    const Json::Value& report = answer[1];
    ASSERT_TRUE(report.isObject()) << answer.toStyledString();
    EXPECT_FALSE(report.isMember("DirectX"));

    std::ifstream cpuInfo("/proc/cpuinfo");
    int processors = 0;
    std::string model;
    for (std::string line; std::getline(cpuInfo, line);) {
        processors += line.starts_with("processor") ? 1 : 0;
        if (model.empty() && line.starts_with("model name"))
            model = line.substr(line.find(':') + 2);
    }
    EXPECT_EQ(report["CPU"].asString(), model + " * " + std::to_string(processors));

    struct sysinfo info {};
    ASSERT_EQ(sysinfo(&info), 0);
    const double gib = std::round(static_cast<double>(info.totalram) * info.mem_unit / (1 << 30) * 10) / 10;
    char memory[32];
    std::snprintf(memory, sizeof memory, "%.2fGB", gib);
    EXPECT_EQ(report["Memory"].asString(), memory);

    utsname name{};
    uname(&name);
    const std::string release = name.release;
    const std::string majorMinor = release.substr(0, release.find('.', release.find('.') + 1));
    EXPECT_NE(report["OS"].asString().find("(" + majorMinor + ", Build "), std::string::npos) << report["OS"];
    if (!std::filesystem::exists("/sys/class/drm")) {
        EXPECT_EQ(report["VGA"].asString(), "1414,8c") << "the software adapter";
    }
    // Each entry is a mounted local file system and its free space; others on the machine write meanwhile.
    std::ifstream mountList("/proc/self/mounts");
    const std::string mounts{std::istreambuf_iterator<char>(mountList), std::istreambuf_iterator<char>()};
    for (const Json::Value& drive : report["HDD"]) {
        const std::string entry = drive.asString();
        const std::string mountPoint = entry.substr(0, entry.rfind(' '));
        EXPECT_NE(mounts.find(" " + mountPoint + " "), std::string::npos) << entry;
        struct statvfs space {};
        ASSERT_EQ(statvfs(mountPoint.c_str(), &space), 0) << entry;
        const double freeGib = static_cast<double>(space.f_bfree) * space.f_frsize / (1 << 30);
        EXPECT_NEAR(std::stod(entry.substr(entry.rfind(' ') + 1)), freeGib, 1.0) << entry;
        EXPECT_TRUE(entry.ends_with("GB")) << entry;
    }
}

TEST_F(ChromiumPageApi, HugeTextsReachTheHostCutAtTheRecordsSize) {
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 1, "peltoContext.invoke('x'.repeat(10 << 20), 'b')"));
    const auto callback = WaitFor<Pelto::JSObjectCallbackEventData>(30s);
    EXPECT_EQ(callback.firstText, std::string(2047, 'x'));
    EXPECT_EQ(callback.secondText, "b");
    EXPECT_EQ(WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s).requestId, 1);
    const auto result = Run(2, "'y'.repeat(10 << 20)");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.result, std::string(2047, 'y'));
}

// Every call a page can make reaches the host whole or not at all.
void ExpectWellFormed(const Pelto::JSObjectCallbackEventData& call) {
    const bool flood = call.firstText == "flood" && !call.secondText.empty() &&
                       call.secondText.find_first_not_of("0123456789") == std::string::npos;
    const bool empty = call.firstText.empty() && call.secondText.empty();
    const bool big = call.firstText == "big" && call.secondText == std::string(2047, 'x');
    EXPECT_TRUE(flood || empty || big)
        << call.firstText.substr(0, 20) << " " << call.secondText.substr(0, 20);
}

// A page calls its native functions 12 500 times a second, some with no, too many or non-text arguments,
// some through the binding behind them, then with 10 MB texts: what is over its budget is dropped, and pelto
// goes on serving the host (the budget itself is pinned by the CallBudget unit test).
TEST_F(ChromiumPageApi, APageFloodingItsNativeFunctionsLeavesPeltoServingTheHost) {
    ASSERT_FALSE(connection->ExecuteJavaScript(
        hwnd, 1,
        "var sent = 0; var flood = setInterval(function() { for (var i = 0; i < 25; ++i, ++sent) {"
        " peltoContext.invoke('flood', String(sent), 'extra'); peltoContext.invoke();"
        " peltoContext.invoke(1, {}, []); peltoInternal.invoke('getAuthenticationToken', 'none');"
        // A page may also call the binding behind the objects itself, past the limit the objects keep.
        " __peltoNative1(JSON.stringify(['invoke', 'peltoContext', 'flood', String(sent)])); }"
        " if (sent >= 7500) clearInterval(flood); }, 10); 1"));
    ASSERT_TRUE(ReadUntil(
        [](const Sdk::Event& event) {
            const auto* call = std::get_if<Pelto::JSObjectCallbackEventData>(&event);
            return call && call->firstText == "flood";
        },
        60s));
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 2, "'still here'"));
    ASSERT_FALSE(connection->CreateBrowser(2, "data:text/html,<p>other</p>", 64, 64, {}));
    bool answered = false;
    bool created = false;
    EXPECT_TRUE(ReadUntil(
        [&](const Sdk::Event& event) {
            if (const auto* call = std::get_if<Pelto::JSObjectCallbackEventData>(&event))
                ExpectWellFormed(*call);
            if (const auto* result = std::get_if<Pelto::ExecuteJavaScriptResultEventData>(&event);
                result && result->requestId == 2) {
                EXPECT_EQ(result->result, "still here");
                answered = true;
            }
            created = created || std::holds_alternative<Pelto::OnAfterCreatedEventData>(event);
            return answered && created;
        },
        120s));

    ASSERT_FALSE(connection->ExecuteJavaScript(
        hwnd, 3, "for (var i = 0; i < 3; ++i) peltoContext.invoke('big', 'x'.repeat(10 << 20)); 3"));
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 4, "'after'"));
    EXPECT_TRUE(ReadUntil(
        [&](const Sdk::Event& event) {
            if (const auto* call = std::get_if<Pelto::JSObjectCallbackEventData>(&event))
                ExpectWellFormed(*call);
            const auto* result = std::get_if<Pelto::ExecuteJavaScriptResultEventData>(&event);
            return result && result->requestId == 4 && result->result == "after";
        },
        180s));
    EXPECT_FALSE(pelto.WaitForExit(0ms)) << "pelto is still running";
}

TEST_F(ChromiumPageApi, OnEndedPlayerClosesTheBrowser) {
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 1, "callback.onEndedPlayer('ignored')"));
    EXPECT_EQ(WaitFor<Pelto::OnBeforeCloseEventData>(20s).hwnd, hwnd);
}

// A player's overlay in a document that tells the host (event 13) that it is there, and when its pause
// overlay has been hidden, with the opacity of the pause overlay and of the watermark.
constexpr char PlayerDocument[] = R"(<div id="pause" class="ytp-pause-overlay ytp-scroll-min">pause</div>
<div id="mark" class="ytp-watermark yt-uix-sessionlink">mark</div>
<script>
var where = location.host + location.search;
function opacity(id) { return getComputedStyle(document.getElementById(id)).opacity; }
peltoContext.invoke('ready', where);
(function watch() {
  if (opacity('pause') === '0') peltoContext.invoke('hidden', where + ' ' + opacity('pause') + ' ' + opacity('mark'));
  else setTimeout(watch, 50);
})();
</script>)";

// Frames from another origin (another port), one of them from another site, which Chromium runs in a
// process of its own under site isolation, and one added after the page loaded.
class ChromiumFramesApi : public PeltoHost {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        const std::string framePort = std::to_string(FramePort());
        frames.SetPage("/player", std::string("<html><head></head><body>") + PlayerDocument +
                                      "<script>if (location.search === '?own-process') "
                                      "peltoInternal.invoke('getAuthenticationToken', '{\"callIdx\":21}');"
                                      "</script></body></html>");
        page.SetPage(
            "/main",
            std::string("<html><head><script>var peltoAPI = {nativeCallback: function(index, result, "
                        "ok) { peltoContext.invoke('callback', JSON.stringify([index, result, ok])); "
                        "}};function addLate() { var frame = document.createElement('iframe'); "
                        "frame.src = 'http://localhost:") +
                framePort + "/player?late'; document.body.appendChild(frame); }</script></head><body>" +
                PlayerDocument + "<iframe src='http://127.0.0.1:" + framePort +
                "/player?same-process'></iframe><iframe src='http://localhost:" + framePort +
                "/player?own-process'></iframe></body></html>");
        StartPelto({"--pelto_engine=chromium", "--site-per-process"});
        ASSERT_FALSE(connection->CreateBrowser(1, page.Url("/main"), 640, 480, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        ASSERT_TRUE(created.success);
        hwnd = created.hwnd;
    }

    int FramePort() const {
        const std::string url = frames.Url("");
        return std::stoi(url.substr(url.rfind(':') + 1));
    }

    /// Reads events until every call in `wanted` ("first|second") has reached the host as event 13.
    bool AwaitCalls(const std::vector<std::string>& wanted, std::chrono::milliseconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const auto allSeen = [&] {
            return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& call) {
                return std::find(calls.begin(), calls.end(), call) != calls.end();
            });
        };
        while (!allSeen() && std::chrono::steady_clock::now() < deadline) {
            std::optional<Sdk::RawEvent> raw = connection->ReadEvent(100ms);
            std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
            if (event && std::holds_alternative<Pelto::JSObjectCallbackEventData>(*event)) {
                const auto& call = std::get<Pelto::JSObjectCallbackEventData>(*event);
                calls.push_back(call.firstText + "|" + call.secondText);
            }
        }
        return allSeen();
    }

    std::string Heard() const {
        std::string all;
        for (const std::string& call : calls)
            all += call + "\n";
        return all;
    }

    TestHttpServer page;
    TestHttpServer frames;
    std::uint64_t hwnd = 0;
    std::vector<std::string> calls;
};

TEST_F(ChromiumFramesApi, FramesOfOtherOriginsHaveThePageApiAndGetThePlayerStyle) {
    const std::string top = page.Url("").substr(7);
    const std::string sameProcess = "127.0.0.1:" + std::to_string(FramePort()) + "?same-process";
    const std::string ownProcess = "localhost:" + std::to_string(FramePort()) + "?own-process";
    const std::string late = "localhost:" + std::to_string(FramePort()) + "?late";
    ASSERT_FALSE(connection->SetAuthenticationToken("frame token"));
    // Every document has the native objects; a frame's API call is answered in the main frame.
    ASSERT_TRUE(AwaitCalls({"ready|" + top, "ready|" + sameProcess, "ready|" + ownProcess,
                            R"(callback|[21,"frame token",true])"}))
        << Heard();
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 1, "addLate()"));
    ASSERT_TRUE(AwaitCalls({"ready|" + late})) << Heard();

    ASSERT_FALSE(connection->ExecuteJavaScript(
        hwnd, 2, R"(peltoInternal.invoke('hideYoutubeUI', '{"callIdx":11,"type_list":["pause"]}'))"));
    // The pause overlay is hidden in all four documents, the watermark in none.
    EXPECT_TRUE(
        AwaitCalls({R"(callback|[11,"OK",true])", "hidden|" + top + " 0 1", "hidden|" + sameProcess + " 0 1",
                    "hidden|" + ownProcess + " 0 1", "hidden|" + late + " 0 1"}))
        << Heard();
    EXPECT_NE(ReadLog().find("runs in a process of its own"), std::string::npos)
        << "the other site's frames are targets of their own";
}

// A page often asks before its player's frame exists: a frame added after the call, in a process of its own,
// is hidden too; the frames of the call's time are hidden at once, as before.
TEST_F(ChromiumFramesApi, FramesAddedAfterTheCallGetThePlayerStyle) {
    const std::string top = page.Url("").substr(7);
    const std::string ownProcess = "localhost:" + std::to_string(FramePort()) + "?own-process";
    const std::string late = "localhost:" + std::to_string(FramePort()) + "?late";
    ASSERT_TRUE(AwaitCalls({"ready|" + top, "ready|" + ownProcess})) << Heard();
    ASSERT_FALSE(connection->ExecuteJavaScript(
        hwnd, 1, R"(peltoInternal.invoke('hideYoutubeUI', '{"callIdx":12,"type_list":["pause"]}'))"));
    ASSERT_TRUE(
        AwaitCalls({R"(callback|[12,"OK",true])", "hidden|" + top + " 0 1", "hidden|" + ownProcess + " 0 1"}))
        << Heard();
    ASSERT_FALSE(connection->ExecuteJavaScript(hwnd, 2, "addLate()"));
    EXPECT_TRUE(AwaitCalls({"ready|" + late, "hidden|" + late + " 0 1"})) << Heard();
}

} // namespace
} // namespace Vantrel::Testing
