// The native API table, the extension texts, the page API's answers, the report's format and the
// video-player scripts.
#include "engine/ScriptMessages.h"
#include "script/AuthenticationToken.h"
#include "script/BrowserApp.h"
#include "script/JavaScriptAPI.h"
#include "script/SystemInfoReport.h"
#include "script/VideoUiHiding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace Vantrel;
using namespace std::chrono_literals;

// A page with frames that records what is sent to it.
class RecordingFrame : public CefFrame {
public:
    explicit RecordingFrame(std::string frameUrl) : url(std::move(frameUrl)) {}
    bool IsMain() override { return true; }
    CefString GetURL() override { return url; }
    void LoadURL(const CefString&) override {}
    void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override {
        scripts.push_back(code.ToString());
        EXPECT_EQ(scriptUrl.ToString(), url);
        EXPECT_EQ(startLine, 0);
    }
    void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
        EXPECT_EQ(target, PID_RENDERER);
        messages.push_back(message);
    }

    std::string url;
    std::vector<std::string> scripts;
    std::vector<CefRefPtr<CefProcessMessage>> messages;
    // Supplies the reference counting that CefRefPtr needs.
    IMPLEMENT_REFCOUNTING(RecordingFrame);
};

// Offers two frames under "main" and "child". Its identifier list also names "gone", which
// resolves to null, so code that walks the frames must skip a missing one. GetMainFrame and
// GetFrame both return frames[0], so API answers land in frames[0]->messages. The identifier is
// fixed at 1, which is the key the video-UI hiding state is stored under.
class RecordingBrowser : public CefBrowser {
public:
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    int GetIdentifier() override { return 1; }
    CefRefPtr<CefFrame> GetMainFrame() override { return frames[0]; }
    CefRefPtr<CefFrame> GetFrame(const CefString&) override { return frames[0]; }
    void GetFrameIdentifiers(std::vector<CefString>& identifiers) override {
        identifiers = {"main", "child", "gone"};
    }
    CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString& identifier) override {
        return identifier.ToString() == "main"    ? frames[0]
               : identifier.ToString() == "child" ? frames[1]
                                                  : nullptr;
    }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    // Two browsers are the same only if they are the same object.
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }

    CefRefPtr<RecordingFrame> frames[2] = {new RecordingFrame("http://a.test/"),
                                           new RecordingFrame("http://b.test/")};
    IMPLEMENT_REFCOUNTING(RecordingBrowser);
};

// There are three built-in pairs, and a lookup needs both names, compared case-sensitively. Adding
// a handler for a pair that already exists keeps the old message name.
TEST(NativeApi, TableHoldsTheThreeFunctionsAndKeepsExistingEntries) {
    CefRefPtr<BrowserApp> app = new BrowserApp();
    EXPECT_EQ(app->FindMessageName("callback", "onEndedPlayer"), "Destroy");
    EXPECT_EQ(app->FindMessageName("peltoContext", "invoke"), "JS_Object_Callback");
    EXPECT_EQ(app->FindMessageName("peltoInternal", "invoke"), "Internal_JS_Object_Callback");
    EXPECT_EQ(app->FindMessageName("peltoContext", "onEndedPlayer"), std::nullopt);
    EXPECT_EQ(app->FindMessageName("PeltoContext", "invoke"), std::nullopt);
    app->AddMessageHandler("peltoContext", "invoke", "Other");
    EXPECT_EQ(app->FindMessageName("peltoContext", "invoke"), "JS_Object_Callback");
}

// Each object is declared once. Each function calls a native function of the same name with the
// object's name prepended to the arguments. "another" is listed before "invoke" although it was
// added later.
TEST(NativeApi, ExtensionTextsAreExact) {
    CefRefPtr<BrowserApp> app = new BrowserApp();
    EXPECT_EQ(
        app->ExtensionText("callback"),
        "var callback; if (!callback) callback = {}; (function() {callback.onEndedPlayer = function() { "
        "native function onEndedPlayer(); return onEndedPlayer.apply(null, ['callback', ...arguments]); "
        "};})();");
    EXPECT_EQ(
        app->ExtensionText("peltoInternal"),
        "var peltoInternal; if (!peltoInternal) peltoInternal = {}; (function() {peltoInternal.invoke = "
        "function() { native function invoke(); return invoke.apply(null, ['peltoInternal', "
        "...arguments]); };})();");
    app->AddMessageHandler("peltoContext", "another", "X");
    EXPECT_EQ(app->ExtensionText("peltoContext"),
              "var peltoContext; if (!peltoContext) peltoContext = {}; (function() {peltoContext.another = "
              "function() { native function another(); return another.apply(null, ['peltoContext', "
              "...arguments]); };peltoContext.invoke = function() { native function invoke(); return "
              "invoke.apply(null, ['peltoContext', ...arguments]); };})();");
}

// A non-empty string is returned as it is and the number is ignored. An empty string prints the
// number with six decimals. 1e300 prints 301 integer digits, a point and six decimals, 308
// characters in all.
TEST(ScriptResult, NonStringsArePrintedAsNumbers) {
    EXPECT_EQ(Engine::ScriptResultText("abc", 5), "abc");
    EXPECT_EQ(Engine::ScriptResultText("", 3), "3.000000");
    EXPECT_EQ(Engine::ScriptResultText("", 0), "0.000000");
    EXPECT_EQ(Engine::ScriptResultText("", -1.5), "-1.500000");
    EXPECT_EQ(Engine::ScriptResultText("", 1e300).size(), 308u);
}

struct ApiCase {
    const char* api;
    const char* parameters;
    // The expected script, whose first argument is the call index.
    const char* script; // empty: no answer
};

class PageApi : public testing::TestWithParam<ApiCase> {};

// Parameters with a call index whose "x" nests `depth` levels in all (the object itself is one).
std::string DeepParameters(int depth) {
    const auto arrays = static_cast<std::size_t>(depth - 1);
    return R"({"callIdx":6,"x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

// At 32 levels the index 6 is still read. From 33 levels up, including 100000, the call fails with
// index 0.
const std::string AtTheDepthLimit = DeepParameters(32);
const std::string OverTheDepthLimit = DeepParameters(33);
const std::string Deep999 = DeepParameters(999);
const std::string Deep1001 = DeepParameters(1001);
const std::string Deep100000 = DeepParameters(100000);
// The 20-character prefix, 1002 or 1003 x's and the closing 2 characters make exactly 1024 and
// 1025 bytes. Only the 1024-byte text is read, so it keeps its index 8.
const std::string AtTheSizeLimit = R"({"callIdx":8,"pad":")" + std::string(1024 - 22, 'x') + "\"}";
const std::string OverTheSizeLimit = R"({"callIdx":8,"pad":")" + std::string(1024 - 21, 'x') + "\"}";

TEST_P(PageApi, AnswersThroughThePagesCallback) {
    // A quote and a backslash in the token check that the answer escapes them.
    SetAuthenticationToken("a\"b\\c");
    CefRefPtr<RecordingBrowser> browser = new RecordingBrowser();
    JavaScriptAPI::APICall(browser, GetParam().api, GetParam().parameters);
    const auto& sent = browser->frames[0]->messages;
    if (std::string(GetParam().script).empty()) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    // An answer is exactly one ExecuteJS_Request to the main frame, carrying two arguments with
    // the script first.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->GetName().ToString(), "ExecuteJS_Request");
    EXPECT_EQ(sent[0]->GetArgumentList()->GetSize(), 2u);
    EXPECT_EQ(sent[0]->GetArgumentList()->GetString(0).ToString(), GetParam().script);
}

// Text that is not JSON ("none", empty) gets no answer at all. JSON without a usable index answers
// with index 0. true counts as 1, and 2.9 and -2.9 are truncated toward zero. A string "7", 1e12
// or a top-level array gives 0, and a leading comment is accepted. Unreadable parameters fail even
// for getAuthenticationToken, so the token is not sent.
INSTANTIATE_TEST_SUITE_P(
    Rows, PageApi,
    testing::Values(
        ApiCase{"getAuthenticationToken", R"({"callIdx":-5})",
                R"(peltoAPI.nativeCallback(-5,"a\"b\\c",true);)"},
        ApiCase{"other", R"({"callIdx":3})", R"(peltoAPI.nativeCallback(3,"FAIL",true);)"},
        ApiCase{"getSystemInfo", R"({"callIdx":3})", R"(peltoAPI.nativeCallback(3,"FAIL",true);)"},
        ApiCase{"other", "none", ""}, ApiCase{"other", "", ""},
        ApiCase{"other", "{}", R"(peltoAPI.nativeCallback(0,"FAIL",true);)"},
        ApiCase{"other", R"({"callIdx":true})", R"(peltoAPI.nativeCallback(1,"FAIL",true);)"},
        ApiCase{"other", R"({"callIdx":2.9})", R"(peltoAPI.nativeCallback(2,"FAIL",true);)"},
        ApiCase{"other", R"({"callIdx":-2.9})", R"(peltoAPI.nativeCallback(-2,"FAIL",true);)"},
        ApiCase{"other", R"({"callIdx":"7"})", R"(peltoAPI.nativeCallback(0,"FAIL",true);)"},
        ApiCase{"other", R"({"callIdx":1e12})", R"(peltoAPI.nativeCallback(0,"FAIL",true);)"},
        ApiCase{"other", R"([1,2])", R"(peltoAPI.nativeCallback(0,"FAIL",true);)"},
        ApiCase{"other", "// note\n{\"callIdx\":4}", R"(peltoAPI.nativeCallback(4,"FAIL",true);)"},
        ApiCase{"hideYoutubeUI", R"({"callIdx":1,"type_list":"pause"})",
                R"(peltoAPI.nativeCallback(1,"FAIL",true);)"},
        ApiCase{"hideYoutubeUI", R"({"callIdx":1,"type_list":[]})",
                R"(peltoAPI.nativeCallback(1,"OK",true);)"},
        // Parameters too deep or too large to read: a failed call, its index unknown.
        ApiCase{"other", AtTheDepthLimit.c_str(), R"(peltoAPI.nativeCallback(6,"FAIL",true);)"},
        ApiCase{"getAuthenticationToken", OverTheDepthLimit.c_str(),
                R"(peltoAPI.nativeCallback(0,"FAIL",true);)"},
        ApiCase{"getAuthenticationToken", Deep999.c_str(), R"(peltoAPI.nativeCallback(0,"FAIL",true);)"},
        ApiCase{"getAuthenticationToken", Deep1001.c_str(), R"(peltoAPI.nativeCallback(0,"FAIL",true);)"},
        ApiCase{"getAuthenticationToken", Deep100000.c_str(), R"(peltoAPI.nativeCallback(0,"FAIL",true);)"},
        ApiCase{"other", AtTheSizeLimit.c_str(), R"(peltoAPI.nativeCallback(8,"FAIL",true);)"},
        ApiCase{"getAuthenticationToken", OverTheSizeLimit.c_str(),
                R"(peltoAPI.nativeCallback(0,"FAIL",true);)"}));

// The second argument, the integer 1, is only checked here.
TEST(PageApi, EmptyTokenIsTwoQuotes) {
    SetAuthenticationToken("");
    CefRefPtr<RecordingBrowser> browser = new RecordingBrowser();
    JavaScriptAPI::APICall(browser, "getAuthenticationToken", R"({"callIdx":1})");
    ASSERT_EQ(browser->frames[0]->messages.size(), 1u);
    EXPECT_EQ(browser->frames[0]->messages[0]->GetArgumentList()->GetString(0).ToString(),
              "peltoAPI.nativeCallback(1,\"\",true);");
    EXPECT_EQ(browser->frames[0]->messages[0]->GetArgumentList()->GetInt(1), 1);
}

TEST(VideoUiHiding, BaseScriptIsExactAndTypesAddTheirCall) {
    // "Pause" with a capital letter is not a known type, so it yields only the base script. Known
    // types append a call with their style id and CSS selector.
    const std::string base = YoutubeUiHidingScript("Pause");
    EXPECT_EQ(base.size(), 382u);
    EXPECT_TRUE(base.starts_with("ytp_hide = function(style_id, tag_class) {\nisHide = "));
    EXPECT_TRUE(base.ends_with("document.head.appendChild(ytp_style_sheet); }"));
    EXPECT_EQ(YoutubeUiHidingScript("pause"),
              base + " ('hide_ytp_pause', '.ytp-pause-overlay.ytp-scroll-min');");
    EXPECT_EQ(YoutubeUiHidingScript("video_ads"), base + " ('hide_video_ads', '.video-ads.ytp-ad-module');");
}

// Each list element runs in each frame that resolves, and the null "gone" frame is skipped.
// Unknown or non-string elements still run the base script. A type_list that is a string, or
// parameters that are an array, return false.
TEST(VideoUiHiding, EveryElementRunsInEveryFrame) {
    CefRefPtr<RecordingBrowser> browser = new RecordingBrowser();
    Json::Value parameters;
    Json::Reader().parse(R"({"type_list":["pause","x",[1],null,"end"]})", parameters);
    EXPECT_TRUE(HideYoutubeUI(browser, parameters));
    for (const auto& frame : browser->frames) {
        ASSERT_EQ(frame->scripts.size(), 5u);
        EXPECT_EQ(frame->scripts[0], YoutubeUiHidingScript("pause"));
        EXPECT_EQ(frame->scripts[1], YoutubeUiHidingScript(""));
        EXPECT_EQ(frame->scripts[2], YoutubeUiHidingScript(""));
        EXPECT_EQ(frame->scripts[4], YoutubeUiHidingScript("end"));
    }
    Json::Value notAList;
    Json::Reader().parse(R"({"type_list":"pause"})", notAList);
    EXPECT_FALSE(HideYoutubeUI(browser, notAList));
    EXPECT_FALSE(HideYoutubeUI(browser, Json::Value(Json::arrayValue)));
}

// Only the first MaxTypeListLength elements run, and they run in order: "end" first, "pause" last.
TEST(VideoUiHiding, ALongListRunsItsFirstElementsOnly) {
    CefRefPtr<RecordingBrowser> browser = new RecordingBrowser();
    Json::Value parameters(Json::objectValue);
    for (int index = 0; index < 100000; ++index)
        parameters["type_list"].append(index == 0 ? "end" : "pause");
    EXPECT_TRUE(HideYoutubeUI(browser, parameters));
    for (const auto& frame : browser->frames) {
        ASSERT_EQ(frame->scripts.size(), MaxTypeListLength);
        EXPECT_EQ(frame->scripts[0], YoutubeUiHidingScript("end"));
        EXPECT_EQ(frame->scripts.back(), YoutubeUiHidingScript("pause"));
    }
}

TEST(SystemInfoReport, CacheCollectsAgainOnlyOnceTheReportIsOld) {
    int collected = 0;
    // The report counts how often it was collected, so each new collection is visible in its text.
    SystemInfoReportCache cache([&collected] { return "report " + std::to_string(++collected); },
                                std::chrono::seconds(5));
    const auto start = SystemInfoReportCache::Clock::now();
    struct Step {
        std::chrono::milliseconds at;
        const char* report;
    };
    // A report expires once its age reaches 5 s, measured from the last collection: collecting
    // again at 5000 ms moves the next expiry to 10000 ms. The time is passed in, so the test does
    // not sleep.
    const Step steps[] = {{0ms, "report 1"},     {10ms, "report 1"},   {4999ms, "report 1"},
                          {5000ms, "report 2"},  {9999ms, "report 2"}, {10000ms, "report 3"},
                          {60000ms, "report 4"}, {60001ms, "report 4"}};
    for (const Step& step : steps)
        EXPECT_EQ(cache.Report(start + step.at), step.report) << step.at.count() << " ms";
}

// A page often asks before its player's frame exists: frames that load later in the same document get each
// script once; a new document (or the browser's end) forgets them.
TEST(VideoUiHiding, FramesLoadedLaterInTheDocumentGetTheScriptsOnce) {
    CefRefPtr<RecordingBrowser> browser = new RecordingBrowser();
    // The hiding state is kept per browser identifier across tests, so it is cleared first.
    ForgetYoutubeUIHiding(browser->GetIdentifier());
    Json::Value parameters;
    Json::Reader().parse(R"({"type_list":["pause","pause","title"]})", parameters);
    ASSERT_TRUE(HideYoutubeUI(browser, parameters));
    EXPECT_EQ(browser->frames[1]->scripts.size(), 3u) << "every element runs in the frames of the call";
    CefRefPtr<RecordingFrame> late = new RecordingFrame("http://c.test/");
    // A late frame gets each distinct type once, in first-seen order, so the repeated "pause" runs
    // only once.
    HideYoutubeUIInLoadedFrame(browser, late);
    EXPECT_EQ(late->scripts,
              (std::vector<std::string>{YoutubeUiHidingScript("pause"), YoutubeUiHidingScript("title")}));
    ForgetYoutubeUIHiding(browser->GetIdentifier());
    // After forgetting, a late frame gets nothing more and stays at two scripts.
    HideYoutubeUIInLoadedFrame(browser, late);
    EXPECT_EQ(late->scripts.size(), 2u);
}

// The value is rounded to a tenth of a GiB and printed with two decimals. 8 GiB plus 100 MiB is
// about 8.098, which prints 8.10, and 15.95 GiB rounds up to 16.00.
TEST(SystemInfoReport, SizesRoundToATenthOfAGib) {
    constexpr std::uint64_t Gib = 1ull << 30;
    EXPECT_EQ(GibText(8 * Gib + 100 * (1ull << 20)), "8.10GB");
    EXPECT_EQ(GibText(16 * Gib), "16.00GB");
    EXPECT_EQ(GibText(static_cast<std::uint64_t>(std::ceil(15.95 * Gib))), "16.00GB");
    EXPECT_EQ(GibText(0), "0.00GB");
}

// Empty facts print "null". Members appear in name order, and missing facts are left out. The CPU
// name keeps its spaces, with quotes escaped and " * count" appended. The OS prints as name
// (major.minor, Build n), the adapter IDs in lowercase hex, and each drive as root and size.
TEST(SystemInfoReport, CompactMembersInNameOrder) {
    EXPECT_EQ(FormatSystemInfoReport({}), "null");
    SystemFacts facts;
    facts.os = Platform::OsDescription{"Debian GNU/Linux 12 (bookworm)", 6, 1, 0};
    facts.cpu = Platform::CpuDescription{" Intel \"Core\" ", 8};
    facts.memoryBytes = 16ull << 30;
    facts.adapter = std::make_pair(0x10DEu, 0x1C82u);
    facts.drives = {{"/", 0}, {"/home", 5ull << 30}};
    EXPECT_EQ(FormatSystemInfoReport(facts),
              R"({"CPU":" Intel \"Core\"  * 8","HDD":["/ 0.00GB","/home 5.00GB"],"Memory":"16.00GB",)"
              R"x("OS":"Debian GNU/Linux 12 (bookworm) (6.1, Build 0)","VGA":"10de,1c82"})x");
    SystemFacts memoryOnly;
    memoryOnly.memoryBytes = 1ull << 30;
    EXPECT_EQ(FormatSystemInfoReport(memoryOnly), R"({"Memory":"1.00GB"})");
}

// Writes fake system files into a temporary folder, and the sources point each reader at them, so
// each fact can fail on its own.
TEST(SystemInfoReport, FactsComeFromTheirFilesEachOnItsOwn) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pelto-system-facts";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "block" / "sdb");
    std::ofstream(folder / "os-release") << "NAME=\"Debian\"\nPRETTY_NAME=\"Debian 12\"\n";
    std::ofstream(folder / "cpuinfo") << "processor\t: 0\nmodel name\t: Test CPU @ 1GHz\n\nprocessor\t: 1\n"
                                         "model name\t: Test CPU @ 1GHz\n";
    std::ofstream(folder / "block" / "sdb" / "removable") << "1\n";
    std::ofstream(folder / "mounts") << "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n"
                                        "/dev/sda1 /tmp ext4 rw 0 0\n/dev/sdb1 /media ext4 rw 0 0\n"
                                        "/dev/loop0 /snap squashfs ro 0 0\n/dev/sdc1 /n\\040o ext4 rw 0 0\n";
    Platform::SystemFactSources sources{(folder / "os-release").string(), (folder / "cpuinfo").string(),
                                        (folder / "mounts").string(), (folder / "block").string()};
    // PRETTY_NAME is taken over NAME, and the kernel release 6.1.0-18-amd64 gives 6, 1 and build
    // 0. A release with no numbers, such as "unknown", gives no description.
    const auto os = Platform::ReadOsDescription(sources, "6.1.0-18-amd64");
    ASSERT_TRUE(os);
    EXPECT_EQ(os->name, "Debian 12");
    EXPECT_EQ(os->major, 6u);
    EXPECT_EQ(os->minor, 1u);
    EXPECT_EQ(os->build, 0u);
    EXPECT_FALSE(Platform::ReadOsDescription(sources, "unknown"));
    // The name comes from a model name entry, and the count is the number of processor entries,
    // here 2.
    const auto cpu = Platform::ReadCpuDescription(sources);
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->name, "Test CPU @ 1GHz");
    EXPECT_EQ(cpu->logicalProcessors, 2u);
    const auto drives = Platform::ListFixedDrives(sources);
    ASSERT_EQ(drives.size(),
              1u); // /tmp is the same device, sdb is removable, loops and pseudo ones are not drives
    EXPECT_EQ(drives[0].root, "/");
    // A missing cpuinfo file yields no CPU description, while the other facts are unaffected.
    sources.cpuInfo = (folder / "missing").string();
    EXPECT_FALSE(Platform::ReadCpuDescription(sources));
    std::filesystem::remove_all(folder);
}

} // namespace
