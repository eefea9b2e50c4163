// The Chromium engine against the real chromium-headless-shell, with local pages only (data: URLs and a
// server on 127.0.0.1). Skipped where Chromium is not installed.
#include "engine/chromium/ChromiumEngine.h"
#include "platform/ProcessTree.h"
#include "platform/Spawn.h"
#include "tests/engine/ChromiumTestSupport.h"
#include "tests/platform/TestDirs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

using Vantrel::Engine::Chromium::ChromiumEngine;
using Vantrel::Engine::Chromium::ChromiumOptions;
using Vantrel::Engine::Chromium::DefaultChromiumBinaries;
using Vantrel::Testing::PumpUntil;
using Vantrel::Testing::RecordingClient;
using Vantrel::Testing::TempDir;
using Vantrel::Testing::TestHttpServer;

// Red left half, blue right half.
const std::string SplitPage =
    "data:text/html,<style>html,body{margin:0;height:100%}div{position:absolute;top:0;"
    "bottom:0;width:50%}</style><div style='left:0;background:%23f00'></div>"
    "<div style='right:0;background:%2300f'></div>";

// Returns the first default binary path this process may execute, or an empty string; the suite
// setup and every test take that empty string to mean Chromium is not installed.
std::string InstalledChromium() {
    for (const std::string& path : DefaultChromiumBinaries)
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    return {};
}

// Tests that need another binary start from these options and replace only the binary, so they
// keep the 50 ms child poll interval.
ChromiumOptions TestOptions() {
    ChromiumOptions options;
    options.binary = InstalledChromium();
    options.childPollInterval = std::chrono::milliseconds(50);
    return options;
}

// Every log line of the test process goes to a file of its own, so that tests can look for ERROR lines.
class LogToFile : public testing::Environment {
public:
    // Runs once, before any test. It writes a settings file under folder/config/Talvik and points
    // XDG_CONFIG_HOME at folder/config; LogFile then expects the log to be Pelto.log inside the
    // folder that LogFilePath names.
    void SetUp() override {
        Vantrel::Testing::WriteFile(folder.path / "config" / "Talvik" / "Pelto.conf",
                                    "LogConf=0x10006\nLogFilePath=" + folder.path.string() + "\n");
        setenv("XDG_CONFIG_HOME", (folder.path / "config").c_str(), 1);
    }
    static std::filesystem::path LogFile() { return folder.path / "Pelto.log"; }

private:
    // One folder for the whole test process, defined below; it lasts as long as the program, so
    // the log file outlives every test.
    static TempDir folder;
};
TempDir LogToFile::folder;
// A namespace-scope constant registers the environment during static initialization, before main
// starts the tests; googletest takes ownership of the object.
testing::Environment* const logEnvironment = testing::AddGlobalTestEnvironment(new LogToFile);

// Log lines reach the file from the log thread, every 100 ms. True when a line holds both texts; `pump`
// runs meanwhile (the engine's loop, when the line is to come from a page).
bool LogShows(
    const std::string& level, const std::string& needle, const std::function<void()>& pump = [] {}) {
    // Rereads the whole file on each poll and needs both texts on the same line, giving up after 5
    // seconds. The default pump does nothing, which suits lines logged by calls the test has
    // already made.
    return PumpUntil(
        pump,
        [&] {
            std::istringstream lines(Vantrel::Testing::ReadFile(LogToFile::LogFile()));
            for (std::string line; std::getline(lines, line);)
                if (line.find(level) != std::string::npos && line.find(needle) != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::seconds(5));
}

// Runs no engine loop while it waits, so it suits errors logged by calls already made or by other
// threads.
bool LogShowsError(const std::string& needle) {
    return LogShows("ERROR]", needle);
}

// Each channel may differ from the expected value by at most 40: {230, 20, 10} is near {255, 0,
// 0}, while {200, 0, 0} is not, being 55 off.
bool Near(const std::array<int, 3>& bgr, const std::array<int, 3>& expected) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(bgr[i] - expected[i]) > 40)
            return false;
    return true;
}

// Channels come in blue, green, red order, so {0, 0, 255} is the red left half and {255, 0, 0} the
// blue right half. A 320 x 200 frame is sampled at (80, 100) and (240, 100); a zero width means no
// frame has arrived yet and fails at once.
bool ShowsSplitPage(const Vantrel::Testing::ReceivedFrame& frame) {
    return frame.width > 0 && Near(frame.At(frame.width / 4, frame.height / 2), {0, 0, 255}) &&
           Near(frame.At(frame.width * 3 / 4, frame.height / 2), {255, 0, 0});
}

// Records the children the engine reports; called from the engine's watcher thread.
class RecordingApp : public CefApp, public CefBrowserProcessHandler {
public:
    // One object serves as both the application and its browser-process handler, so the engine
    // reaches OnBeforeChildProcessLaunch through this.
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> child) override {
        // The watcher thread writes here while the test thread reads through Launched; both take
        // the mutex.
        std::lock_guard lock(mutex);
        // Each launch is kept as "type/sub-type": "renderer/" for a renderer with no sub-type, or
        // "utility/audio.mojom.AudioService" for the audio service.
        launches.push_back(child->GetSwitchValue("type").ToString() + "/" +
                           child->GetSwitchValue("utility-sub-type").ToString());
    }
    bool Launched(const std::string& entry) {
        std::lock_guard lock(mutex);
        return std::find(launches.begin(), launches.end(), entry) != launches.end();
    }

private:
    std::mutex mutex;
    std::vector<std::string> launches;
    IMPLEMENT_REFCOUNTING(RecordingApp);
};

// One engine for the whole suite, behind the engine interface as the application uses it.
class ChromiumBrowsers : public testing::Test {
protected:
    // Without Chromium nothing is set up and running stays false; SetUp skips every test before it
    // would assert on running. The autoplay switch is appended before CefInitialize so pages may
    // start sound without a user gesture, which the child-process test's oscillator page relies
    // on.
    static void SetUpTestSuite() {
        if (InstalledChromium().empty())
            return;
        CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("autoplay-policy",
                                                                      "no-user-gesture-required");
        auto backend = std::make_unique<ChromiumEngine>(TestOptions());
        // Ownership passes to SetBackend. The suite keeps a raw pointer for calls on the Chromium
        // engine itself, such as AddPageBinding.
        engine = backend.get();
        Vantrel::Engine::SetBackend(std::move(backend));
        app = new RecordingApp();
        running = CefInitialize({}, CefSettings{}, app, nullptr);
    }
    static void TearDownTestSuite() {
        // CefShutdown runs while the backend is still set. Dropping the backend afterwards ends
        // the engine, so the raw pointer is cleared with it.
        CefShutdown();
        Vantrel::Engine::SetBackend(nullptr);
        engine = nullptr;
        app = nullptr;
    }
    void SetUp() override {
        // A skipped test leaves client null, which TearDown takes to mean there is nothing to
        // close.
        if (InstalledChromium().empty())
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        ASSERT_TRUE(running);
        client = new RecordingClient();
    }
    void TearDown() override {
        if (!client)
            return;
        // Iterates over a copy, since closing may remove entries from client->browsers during the
        // loop. Pumping until the map is empty keeps a browser of one test from reaching the next.
        for (auto& [window, browser] : std::map(client->browsers))
            browser->GetHost()->CloseBrowser(true);
        EXPECT_TRUE(Pump([this] { return client->browsers.empty(); }));
    }

    static bool Pump(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        // Each round does one piece of CEF message-loop work. Tests also call this with a
        // condition that never holds, as a wait that keeps the loop turning.
        return PumpUntil([] { CefDoMessageLoopWork(); }, done, limit);
    }

    // Creates a browser for a new window and waits for OnAfterCreated.
    CefRefPtr<CefBrowser> Create(const std::string& url, CefRect size = {0, 0, 320, 200}) {
        // Window handles come from a suite-wide counter starting at 0x1000, so no two tests share
        // one. The size is stored before the browser exists so the client already has it, and null
        // comes back when the browser is never announced, which callers assert on.
        const CefWindowHandle window = nextWindow++;
        client->viewSizes[window] = size;
        CefWindowInfo info;
        info.SetAsWindowless(window);
        EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client, url, CefBrowserSettings{}));
        EXPECT_TRUE(Pump([&] { return client->browsers.count(window) != 0; }));
        return client->browsers.count(window) ? client->browsers[window] : nullptr;
    }

    static CefWindowHandle WindowOf(CefRefPtr<CefBrowser> browser) {
        return browser->GetHost()->GetWindowHandle();
    }

    static inline CefRefPtr<RecordingApp> app;
    static inline ChromiumEngine* engine = nullptr;
    static inline bool running = false;
    static inline CefWindowHandle nextWindow = 0x1000;
    CefRefPtr<RecordingClient> client;
    // A member, so every test has a server object of its own.
    TestHttpServer server;
};

TEST_F(ChromiumBrowsers, CreatedBrowserPaintsThePageAfterItIsAnnounced) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    // Create used nextWindow and then advanced it, so the browser's own handle must be the one
    // just handed out.
    EXPECT_EQ(window, nextWindow - 1);
    ASSERT_TRUE(Pump([&] { return ShowsSplitPage(client->frames[window]); }));
    EXPECT_EQ(client->frames[window].width, 320);
    EXPECT_EQ(client->frames[window].height, 200);
    // AfterCreated must be the window's first recorded event.
    EXPECT_EQ(client->events[window].front(), "AfterCreated");
}

// A client that gives its own memory gets the frame decoded straight into it, rows at its pitch, through a
// resize too.
TEST_F(ChromiumBrowsers, FramesAreDecodedIntoTheClientsDestination) {
    // Keyed by nextWindow because that is the handle Create is about to use. A 2048-byte pitch is
    // wider than a row of 320 x 4 = 1280 or 400 x 4 = 1600 bytes, so every row ends in padding,
    // which paddingTouched watches.
    client->destinationPitch[nextWindow] = 2048;
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return ShowsSplitPage(client->frames[window]); }));
    EXPECT_EQ(client->frames[window].width, 320);
    // The new size must be in place before WasResized, which makes the engine ask the client for
    // the view size again.
    client->viewSizes[window] = {0, 0, 400, 160};
    browser->GetHost()->WasResized();
    ASSERT_TRUE(Pump([&] {
        return client->frames[window].width == 400 && client->frames[window].height == 160 &&
               ShowsSplitPage(client->frames[window]);
    }));
    EXPECT_FALSE(client->paddingTouched);
}

TEST_F(ChromiumBrowsers, ResizeBringsFramesAtTheNewSize) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return ShowsSplitPage(client->frames[window]); }));
    client->viewSizes[window] = {0, 0, 480, 160};
    browser->GetHost()->WasResized();
    ASSERT_TRUE(
        Pump([&] { return client->frames[window].width == 480 && client->frames[window].height == 160; }));
    EXPECT_TRUE(Pump([&] { return ShowsSplitPage(client->frames[window]); }));
}

TEST_F(ChromiumBrowsers, ResizeToTheSameSizePaintsTheLastFrameAgain) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return ShowsSplitPage(client->frames[window]); }));
    // With the size unchanged no frame size can show the repaint, so paints are counted instead.
    const int paints = client->paints[window];
    browser->GetHost()->WasResized();
    EXPECT_TRUE(Pump([&] { return client->paints[window] > paints; }));
    EXPECT_TRUE(ShowsSplitPage(client->frames[window]));
}

TEST_F(ChromiumBrowsers, LoadUrlEndsWithTheDocumentsStatusAndAddress) {
    CefRefPtr<CefBrowser> browser = Create("about:blank");
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    // A 404 page still ends its load, carrying its status: the missing path must give
    // LoadEnd(404,...) rather than a load error.
    for (const auto& [path, status] : {std::pair<std::string, int>{"/page", 200}, {"/missing", 404}}) {
        const std::string url = server.Url(path);
        browser->GetMainFrame()->LoadURL(url);
        EXPECT_TRUE(Pump([&] {
            return client->Saw(window, "LoadEnd(" + std::to_string(status) + "," + url + ")");
        })) << path;
        EXPECT_TRUE(client->Saw(window, "Address(" + url + ")"));
        EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), url);
    }
}

TEST_F(ChromiumBrowsers, ReloadAndReloadIgnoringTheCacheLoadTheDocumentAgain) {
    CefRefPtr<CefBrowser> browser = Create(server.Url("/reloaded"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(Pump([&] {
        // A request count of 1 marks the first load; each reload must then reach the server once
        // more, including the one that ignores the cache.
        return server.Requests("/reloaded") == 1 && client->SawPrefix(WindowOf(browser), "LoadEnd(200");
    }));
    browser->Reload();
    EXPECT_TRUE(Pump([&] { return server.Requests("/reloaded") == 2; }));
    browser->ReloadIgnoreCache();
    EXPECT_TRUE(Pump([&] { return server.Requests("/reloaded") == 3; }));
}

TEST_F(ChromiumBrowsers, RefusedConnectionIsALoadErrorWithoutLoadEnd) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadEnd("); }));
    // ClosedPort gives a port where nothing listens. The events are cleared so the checks below
    // see only this load.
    const std::string url = "http://127.0.0.1:" + std::to_string(Vantrel::Testing::ClosedPort()) + "/";
    client->events[window].clear();
    browser->GetMainFrame()->LoadURL(url);
    ASSERT_TRUE(
        Pump([&] { return client->Saw(window, "LoadError(-102,ERR_CONNECTION_REFUSED," + url + ")"); }));
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), url);
    // Chromium's error page commits after the error, under the failed address; give its load the time a
    // load end would need.
    EXPECT_TRUE(Pump([&] { return client->Saw(window, "Address(" + url + ")"); }));
    // Keeps the loop running for 300 ms, so a LoadEnd still on its way would be recorded before
    // the check.
    Pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(client->SawPrefix(window, "LoadEnd("));
}

TEST_F(ChromiumBrowsers, AnAddressChromiumRefusesIsAnInvalidUrlError) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    browser->GetMainFrame()->LoadURL("http://[not-a-host/");
    EXPECT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadError(-300,"); }));
}

TEST_F(ChromiumBrowsers, ClosingReportsBeforeCloseWhileTheHostIsStillThere) {
    // A polite close and a forced one must both report DoClose right before BeforeClose, with the
    // host still reachable inside BeforeClose and gone after it.
    for (const bool polite : {true, false}) {
        CefRefPtr<CefBrowser> browser = Create(SplitPage);
        ASSERT_TRUE(browser);
        const CefWindowHandle window = WindowOf(browser);
        if (polite)
            browser->GetHost()->TryCloseBrowser();
        else
            browser->GetHost()->CloseBrowser(true);
        ASSERT_TRUE(Pump([&] { return client->Saw(window, "BeforeClose"); })) << polite;
        const std::vector<std::string>& events = client->events[window];
        EXPECT_EQ(*(std::find(events.begin(), events.end(), "BeforeClose") - 1), "DoClose");
        EXPECT_TRUE(client->hostInBeforeClose[window]);
        EXPECT_FALSE(browser->GetHost());
    }
}

TEST_F(ChromiumBrowsers, APageThatNeverLoadsBlocksNothing) {
    CefRefPtr<CefBrowser> hanging = Create(server.Url("/hang"));
    ASSERT_TRUE(hanging);
    // One request for /hang shows its load has started; the second browser must paint while that
    // load has not finished.
    ASSERT_TRUE(Pump([&] { return server.Requests("/hang") == 1; }));
    CefRefPtr<CefBrowser> other = Create(SplitPage);
    ASSERT_TRUE(other);
    EXPECT_TRUE(Pump([&] { return ShowsSplitPage(client->frames[WindowOf(other)]); }));
    EXPECT_FALSE(client->SawPrefix(WindowOf(hanging), "LoadEnd("));
}

TEST_F(ChromiumBrowsers, MouseKeysAndImeReachThePage) {
    server.SetPage("/input",
                   "<input id=i autofocus oninput=\"fetch('/typed?'+encodeURIComponent(this.value))\">"
                   "<script>addEventListener('mousedown',e=>fetch('/clicked?'+e.button+','+e.clientX+','+"
                   "e.clientY))</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/input"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(Pump([&] { return client->SawPrefix(WindowOf(browser), "LoadEnd(200"); }));
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    CefMouseEvent mouse;
    mouse.x = 30;
    mouse.y = 12;
    // A press and a release at (30, 12); the page's mousedown reports them as button 0 at those
    // coordinates, checked at the end.
    host->SendMouseClickEvent(mouse, MBT_LEFT, false, 1);
    host->SendMouseClickEvent(mouse, MBT_LEFT, true, 1);
    EXPECT_TRUE(Pump([&] { return server.Requests("/clicked") == 1; }));
    CefKeyEvent key;
    // A raw key-down for 'A', then the character event for 'a', as a keyboard sends them.
    key.windows_key_code = 'A';
    host->SendKeyEvent(key);
    key.type = KEYEVENT_CHAR;
    key.windows_key_code = 'a';
    key.character = u'a';
    host->SendKeyEvent(key);
    // No replacement range: the composition goes where the caret is.
    host->ImeSetComposition(CefString(std::u16string(u"\u6f22")), {}, {-1, -1}, {1, 1});
    // The composition is finished without keeping the selection, so the character enters the
    // field. The page then reports "a" followed by U+6F22, which is percent-encoded as UTF-8 in
    // "/typed?a%E6%BC%A2".
    host->ImeFinishComposingText(false);
    EXPECT_TRUE(Pump([&] {
        const std::vector<std::string> targets = server.RequestedTargets();
        return std::find(targets.begin(), targets.end(), "/typed?a%E6%BC%A2") != targets.end();
    }));
    const std::vector<std::string> targets = server.RequestedTargets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/clicked?0,30,12"), targets.end());
}

// What the bindings of the binding tests heard; bindings live as long as the engine, so not in a test.
std::vector<std::string>& HeardCalls() {
    // A function-local static, so the list lives as long as the process, as the bindings do.
    static std::vector<std::string> heard;
    return heard;
}

Vantrel::Engine::Chromium::PageBinding::Handler Hear(const std::string& tag) {
    // Each call is recorded as the tag, then "main" or "sub" for the calling frame, then the
    // payload: "page main loaded /bind", for instance.
    return [tag](Vantrel::Engine::Chromium::ChromiumBrowser&,
                 const Vantrel::Engine::Chromium::BindingCall& call) {
        HeardCalls().push_back(tag + (call.mainFrame ? " main " : " sub ") + call.payload);
    };
}

bool Heard(const std::string& entry) {
    const std::vector<std::string>& heard = HeardCalls();
    return std::find(heard.begin(), heard.end(), entry) != heard.end();
}

// A page calls its own-world binding; the isolated world's binding is only the isolated script's, and a
// binding added while a page is shown runs its script in that page at once.
TEST_F(ChromiumBrowsers, PageBindingsCarryCallsFromTheirOwnWorld) {
    // The third field names the world: empty for the page's own world, otherwise the isolated
    // world's name.
    ASSERT_TRUE(engine->AddPageBinding(
        {"peltoTestPage", "addEventListener('load', () => peltoTestPage('loaded ' + location.pathname))", "",
         Hear("page")}));
    ASSERT_TRUE(
        engine->AddPageBinding({"peltoTestIsolated", "peltoTestIsolated('isolated ' + document.readyState)",
                                "pelto-test", Hear("isolated")}));
    // A binding whose name is already taken is refused.
    EXPECT_FALSE(engine->AddPageBinding({"peltoTestPage", "", "", Hear("again")}));
    // The page's own script cannot see the isolated binding. Calling it throws a ReferenceError,
    // which the page reports through its own binding.
    server.SetPage("/bind", "<title>bound</title><script>try { peltoTestIsolated('forged') } catch (e) { "
                            "peltoTestPage('page cannot see it: ' + e.name) }</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/bind"));
    ASSERT_TRUE(browser);
    EXPECT_TRUE(Pump([] { return Heard("page main loaded /bind"); }));
    EXPECT_TRUE(Heard("page main page cannot see it: ReferenceError"));
    // The isolated script ran while the document was still loading.
    EXPECT_TRUE(Heard("isolated main isolated loading"));
    EXPECT_FALSE(Heard("isolated main forged"));

    // This binding is added while /bind is shown, so its script must run in that page at once,
    // where the title is "bound".
    ASSERT_TRUE(engine->AddPageBinding(
        {"peltoTestLate", "peltoTestLate('late ' + document.title)", "pelto-late", Hear("late")}));
    EXPECT_TRUE(Pump([] { return Heard("late main late bound"); }));
}

// The page measures the composition: its range in the field and one box per composed character, inside the
// field; the end of the composition is reported as an empty range.
// The field is focused by the page's script: autofocus may wait for a rendering step that a busy machine
// delays past the load's end, and the composition would go nowhere.
TEST_F(ChromiumBrowsers, CompositionBoundsAreMeasuredInThePage) {
    // The field spans x 20 to 220 and y 30 to 60 and holds "ab" with the caret after it, so a
    // composition starts at offset 2.
    server.SetPage("/compose", "<style>body{margin:0}input{position:absolute;left:20px;top:30px;width:200px;"
                               "height:30px;font:16px sans-serif}</style><input id=i value='ab'>"
                               "<script>i.focus();i.setSelectionRange(2, 2)</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/compose"));
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadEnd(200"); }));
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    // Three successive updates of one composition: a single character, that character completed,
    // then two characters.
    host->ImeSetComposition(CefString(std::u16string(u"\u314e")), {}, {-1, -1}, {1, 1});
    host->ImeSetComposition(CefString(std::u16string(u"\ud55c")), {}, {-1, -1}, {1, 1});
    host->ImeSetComposition(CefString(std::u16string(u"\ud55c\uae00")), {}, {-1, -1}, {2, 2});
    // The two composed characters follow "ab", so the range runs from 2 to 4.
    ASSERT_TRUE(Pump([&] { return client->Saw(window, "ImeRange(2,4,2)"); }));
    const RectList bounds = client->compositionBounds[window];
    // One box per composed character, each inside the field's rectangle and wider than zero.
    ASSERT_EQ(bounds.size(), 2u);
    for (const CefRect& box : bounds) {
        EXPECT_GE(box.x, 20);
        EXPECT_LE(box.x + box.width, 220);
        EXPECT_GE(box.y, 30);
        EXPECT_LE(box.y + box.height, 60);
        EXPECT_GT(box.width, 0);
    }
    // The second box lies to the right of the first, as the characters run left to right.
    EXPECT_LT(bounds[0].x, bounds[1].x);
    host->ImeCommitText(CefString(std::u16string(u"\ud55c\uae00")), {-1, -1}, 0);
    // After the commit the composition is over, which is reported as the empty range -1 to -1.
    EXPECT_TRUE(Pump([&] { return client->Saw(window, "ImeRange(-1,-1,0)"); }));
}

// A completion callback that keeps the single value it is given. The optional stays empty until
// then, which is what the tests pump for.
template <class Interface, class Result> class CallbackOf : public Interface {
public:
    void OnComplete(Result value) override { result = value; }
    std::optional<Result> result;
    IMPLEMENT_REFCOUNTING(CallbackOf);
};

TEST_F(ChromiumBrowsers, CookiesAreSetAndDeletedByUrlAndName) {
    // SetCookie and DeleteCookies complete through callbacks, which arrive only while the loop is
    // pumped.
    CefRefPtr<CefCookieManager> cookies = CefRequestContext::GetGlobalContext()->GetCookieManager(nullptr);
    const std::string url = server.Url("/");
    for (const char* name : {"flavor", "shape"}) {
        CefRefPtr<CallbackOf<CefSetCookieCallback, bool>> set = new CallbackOf<CefSetCookieCallback, bool>();
        CefCookie cookie;
        cookie.name = name;
        cookie.value = "oat";
        ASSERT_TRUE(cookies->SetCookie(url, cookie, set));
        ASSERT_TRUE(Pump([&] { return set->result.has_value(); }));
        EXPECT_TRUE(*set->result);
    }
    auto deleteCount = [&](const std::string& byUrl, const std::string& byName) {
        CefRefPtr<CallbackOf<CefDeleteCookiesCallback, int>> deleted =
            new CallbackOf<CefDeleteCookiesCallback, int>();
        EXPECT_TRUE(cookies->DeleteCookies(byUrl, byName, deleted));
        EXPECT_TRUE(Pump([&] { return deleted->result.has_value(); }));
        return deleted->result.value_or(-1);
    };
    // No cookie named flavor belongs to another host, so none goes. By this server's URL and that
    // name one goes; an empty URL and name then delete the one left (shape), and a second such
    // call finds none.
    EXPECT_EQ(deleteCount("http://elsewhere.example/", "flavor"), 0);
    EXPECT_EQ(deleteCount(url, "flavor"), 1);
    EXPECT_EQ(deleteCount("", ""), 1);
    EXPECT_EQ(deleteCount("", ""), 0);
}

// The page shows an alert, requests /after-alert, then waits in confirm and sends its answer.
TEST_F(ChromiumBrowsers, AlertContinuesAtOnceAndConfirmWaitsForItsAnswer) {
    server.SetPage("/dialogs", "<script>alert('hello'); fetch('/after-alert');"
                               "fetch('/answer?' + confirm('sure?'));</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/dialogs"));
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    for (const bool accept : {true, false}) {
        client->pendingDialogs.clear();
        // Only the confirm is pending, since the page went on past the alert and requested
        // /after-alert.
        ASSERT_TRUE(Pump([&] { return client->pendingDialogs.size() == 1; }));
        EXPECT_TRUE(client->Saw(window, "Dialog(0,hello)"));
        EXPECT_TRUE(client->Saw(window, "Dialog(1,sure?)"));
        // The second round runs on the reloaded page, so /after-alert has been requested twice by
        // then.
        EXPECT_TRUE(Pump([&] { return server.Requests("/after-alert") == (accept ? 1 : 2); }));
        // The page stays blocked until the answer comes.
        Pump([] { return false; }, std::chrono::milliseconds(500));
        // Before this round's answer, /answer has come only from earlier rounds: none in the
        // first, one in the second.
        EXPECT_EQ(server.Requests("/answer"), accept ? 0 : 1);
        client->pendingDialogs.front()->Continue(accept, CefString());
        const std::string expected = accept ? "/answer?true" : "/answer?false";
        EXPECT_TRUE(Pump([&] {
            const std::vector<std::string> targets = server.RequestedTargets();
            return std::find(targets.begin(), targets.end(), expected) != targets.end();
        })) << expected;
        // Reloading after the accepted confirm runs the page again for the second round.
        if (accept)
            browser->Reload();
    }
}

TEST_F(ChromiumBrowsers, AConfirmLeftOpenDoesNotHoldTheClose) {
    server.SetPage("/confirm", "<script>confirm('stay?')</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/confirm"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(Pump([&] { return client->pendingDialogs.size() == 1; }));
    browser->GetHost()->CloseBrowser(true);
    EXPECT_TRUE(Pump([&] { return client->browsers.empty(); }));
    // The dialog callback is still held after its browser is gone; it is answered and dropped here
    // so nothing of it outlives the test.
    client->pendingDialogs.front()->Continue(true, CefString());
    client->pendingDialogs.clear();
}

// The popup is reported with the geometry it asked for and never runs: nothing of it reaches the server.
TEST_F(ChromiumBrowsers, PopupsAreReportedAndNeverLoaded) {
    server.SetPage("/popup", "<script>fetch('/ping')</script>");
    server.SetPage("/opener",
                   "<script>window.open('/popup', 'win', 'left=10,top=20,width=300,height=200');"
                   "fetch('/opened?' + (window.open('/popup') === null))</script>"
                   "<a id=tab href='/popup' target=_blank style='display:block;height:100px'>tab</a>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/opener"));
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    const std::string popupUrl = server.Url("/popup");
    // One window.open asks for geometry and one does not; the first is reported with left 10, top
    // 20, width 300 and height 200.
    EXPECT_TRUE(Pump([&] { return client->popups[window] == 2; }));
    EXPECT_TRUE(client->Saw(window, "Popup(" + popupUrl + ",5,10,20,300,200)"));
    EXPECT_TRUE(client->Saw(window, "Popup(" + popupUrl + ",3,0,0,0,0)"));
    EXPECT_TRUE(Pump([&] { return server.Requests("/opened") == 1; }));
    // The second window.open returned null to the page.
    EXPECT_EQ(server.RequestedTargets().back(), "/opened?true");

    // A link to another tab goes past window.open; its window is stopped before its script can run.
    CefMouseEvent mouse;
    // (10, 30) lies inside the 100-pixel-high link, so the click opens a third popup.
    mouse.x = 10;
    mouse.y = 30;
    browser->GetHost()->SendMouseClickEvent(mouse, MBT_LEFT, false, 1);
    browser->GetHost()->SendMouseClickEvent(mouse, MBT_LEFT, true, 1);
    EXPECT_TRUE(Pump([&] { return client->popups[window] == 3; }));
    // Three seconds of pumping give any popup that did load the time to request /ping.
    Pump([] { return false; }, std::chrono::seconds(3));
    EXPECT_EQ(server.Requests("/ping"), 0);
}

// Chromium made a window for a link or form popup and its document request left about one time in ten;
// repeated clicks catch that.
TEST_F(ChromiumBrowsers, RepeatedLinkAndFormPopupsNeverReachTheNetwork) {
    server.SetPage("/popup", "<script>fetch('/ping')</script>");
    server.SetPage("/clicks", "<body style='margin:0'>"
                              "<a href='/popup' target=_blank style='display:block;height:50px'>tab</a>"
                              "<form action='/popup' target=_blank><button style='height:40px'>go</button>"
                              "</form></body>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/clicks"));
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadEnd(200"); }));
    constexpr int Rounds = 10;
    for (int round = 0; round < Rounds; ++round)
        for (const int y : {20, 70}) {
            CefMouseEvent mouse;
            mouse.x = 20;
            mouse.y = y;
            browser->GetHost()->SendMouseClickEvent(mouse, MBT_LEFT, false, 1);
            browser->GetHost()->SendMouseClickEvent(mouse, MBT_LEFT, true, 1);
            const int expected = round * 2 + (y == 20 ? 1 : 2);
            ASSERT_TRUE(Pump([&] { return client->popups[window] == expected; })) << round << " " << y;
        }
    EXPECT_TRUE(client->Saw(window, "Popup(" + server.Url("/popup") + ",3,0,0,0,0)"));
    // A form without fields submits to "/popup?", so both kinds of popup are seen.
    EXPECT_TRUE(client->Saw(window, "Popup(" + server.Url("/popup?") + ",3,0,0,0,0)"));
    Pump([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(server.Requests("/popup"), 0);
    EXPECT_EQ(server.Requests("/ping"), 0);
}

// Middle, ctrl and shift clicks ask for a new tab or window: the host is told, and neither the new page
// nor the clicked one goes anywhere.
TEST_F(ChromiumBrowsers, NewTabClicksAreReportedAndNeverLoaded) {
    server.SetPage("/tabs", "<body style='margin:0'><a href='/plain' style='display:block;height:50px'>a</a>"
                            "</body>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/tabs"));
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadEnd(200"); }));
    const std::string target = server.Url("/plain");
    struct Case {
        const char* name;
        cef_mouse_button_type_t button;
        std::uint32_t modifiers;
        int disposition;
    };
    // Each case clears the window's events so the NewTab check sees only its own click. Middle and
    // ctrl clicks ask for a background tab, shift for a new window.
    for (const Case& click : {Case{"middle", MBT_MIDDLE, 0, WOD_NEW_BACKGROUND_TAB},
                              Case{"ctrl", MBT_LEFT, EVENTFLAG_CONTROL_DOWN, WOD_NEW_BACKGROUND_TAB},
                              Case{"shift", MBT_LEFT, EVENTFLAG_SHIFT_DOWN, WOD_NEW_WINDOW}}) {
        client->events[window].clear();
        CefMouseEvent mouse;
        mouse.x = 20;
        mouse.y = 20;
        mouse.modifiers = click.modifiers;
        browser->GetHost()->SendMouseClickEvent(mouse, click.button, false, 1);
        browser->GetHost()->SendMouseClickEvent(mouse, click.button, true, 1);
        EXPECT_TRUE(Pump([&] {
            return client->Saw(window, "NewTab(" + target + "," + std::to_string(click.disposition) + ")");
        })) << click.name;
    }
    Pump([] { return false; }, std::chrono::seconds(2));
    // Nothing was requested, the page did not navigate, and no popup was counted: a new-tab click
    // is reported only as NewTab.
    EXPECT_EQ(server.Requests("/plain"), 0);
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), server.Url("/tabs"));
    EXPECT_EQ(client->popups[window], 0);
}

TEST_F(ChromiumBrowsers, AThousandPopupsCostNoWindow) {
    server.SetPage("/popup", "<script>fetch('/ping')</script>");
    server.SetPage("/flood", "<script>for (let i = 0; i < 1000; ++i) window.open('/popup?' + i)</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/flood"));
    ASSERT_TRUE(browser);
    // All 1000 window.open calls must be reported; the wait that follows gives any that loaded the
    // time to reach the server.
    EXPECT_TRUE(Pump([&] { return client->popups[WindowOf(browser)] == 1000; }));
    Pump([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(server.Requests("/popup"), 0);
    EXPECT_EQ(server.Requests("/ping"), 0);
}

TEST_F(ChromiumBrowsers, TheCursorFollowsWhatIsUnderTheMouse) {
    server.SetPage("/cursor", "<body style='margin:0'><a href='/x' style='display:block;height:50px'>link</a>"
                              "<input style='display:block;width:200px;height:40px'>"
                              "<div style='cursor:url(none.png) 2 2, wait;height:40px'></div></body>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/cursor"));
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadEnd(200"); }));
    // The link covers about y 0 to 50, the input about 50 to 90 and the div with the custom cursor
    // about 90 to 130; y 180 is on the bare page.
    auto moveTo = [&](int y, const std::string& expected) {
        // The events are cleared so only a cursor reported after this move counts.
        client->events[window].clear();
        CefMouseEvent mouse;
        mouse.x = 20;
        mouse.y = y;
        // Moves on until the page has seen one, as its script may still be starting.
        return Pump([&] {
            browser->GetHost()->SendMouseMoveEvent(mouse, false);
            Pump([] { return false; }, std::chrono::milliseconds(20));
            return client->Saw(window, expected);
        });
    };
    EXPECT_TRUE(moveTo(20, "Cursor(32649)")) << "link";
    EXPECT_TRUE(moveTo(180, "Cursor(32512)")) << "nothing";
    EXPECT_TRUE(moveTo(70, "Cursor(32513)")) << "input";
    EXPECT_TRUE(moveTo(110, "Cursor(32514)")) << "custom image";
}

TEST_F(ChromiumBrowsers, CookiesOfTheHostAreSeenByThePage) {
    server.SetPage("/cookie", "<script>fetch('/seen?' + document.cookie)</script>");
    CefRefPtr<CefCookieManager> cookies = CefRequestContext::GetGlobalContext()->GetCookieManager(nullptr);
    CefCookie cookie;
    cookie.name = "flavor";
    cookie.value = "oat";
    cookie.path = "/";
    // Set with no callback before the browser exists; the page's first request must already carry
    // it.
    ASSERT_TRUE(cookies->SetCookie(server.Url("/"), cookie, nullptr));
    CefRefPtr<CefBrowser> browser = Create(server.Url("/cookie"));
    ASSERT_TRUE(browser);
    auto seen = [&](const std::string& target) {
        return Pump([&] {
            const std::vector<std::string> targets = server.RequestedTargets();
            return std::find(targets.begin(), targets.end(), target) != targets.end();
        });
    };
    EXPECT_TRUE(seen("/seen?flavor=oat"));
    CefRefPtr<CallbackOf<CefDeleteCookiesCallback, int>> deleted =
        new CallbackOf<CefDeleteCookiesCallback, int>();
    // Deleting by the page's URL with an empty name must remove at least flavor, so after the
    // reload the page sees an empty cookie string.
    ASSERT_TRUE(cookies->DeleteCookies(server.Url("/cookie"), "", deleted));
    ASSERT_TRUE(Pump([&] { return deleted->result.has_value(); }));
    EXPECT_GE(*deleted->result, 1);
    browser->Reload();
    EXPECT_TRUE(seen("/seen?"));
}

// Muting reaches the media elements of the page and its frames, made before or after, and holds while the
// page keeps unmuting them; the audio contexts' sound is measured end to end (ChromiumAudio tests).
TEST_F(ChromiumBrowsers, MuteSilencesThePagesMediaWhateverThePageDoes) {
    server.SetPage("/frame", "<audio id=f></audio>");
    // Every 100 ms the page makes a new Audio element, reports the muted state of its own element,
    // the new one and the frame's, then unmutes all three. A mute must therefore show again in
    // every report despite the page.
    server.SetPage("/audio", "<audio id=a></audio><iframe src='/frame'></iframe><script>"
                             "setInterval(() => { const late = new Audio(); late.play().catch(() => {});"
                             "const inner = frames[0].document.getElementById('f');"
                             "const state = [a.muted, late.muted, inner ? inner.muted : 'none'].join(',');"
                             "a.muted = false; if (inner) inner.muted = false; late.muted = false;"
                             "fetch('/state?' + state) }, 100)</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/audio"));
    ASSERT_TRUE(browser);
    auto reports = [&](const std::string& state) {
        return Pump([&] {
            const std::vector<std::string> targets = server.RequestedTargets();
            // Only the latest report counts, so an earlier matching one cannot pass a later check.
            return !targets.empty() && targets.back() == "/state?" + state;
        });
    };
    EXPECT_TRUE(reports("false,false,false"));
    browser->GetHost()->SetAudioMuted(true);
    EXPECT_TRUE(reports("true,true,true"));
    browser->GetHost()->SetAudioMuted(false);
    EXPECT_TRUE(reports("false,false,false"))
        << server.RequestedTargets().back() << Vantrel::Testing::ReadFile(LogToFile::LogFile());
    browser->GetHost()->SetAudioMuted(true);
    // A mute set before the reload must hold for the new document as well.
    browser->Reload();
    EXPECT_TRUE(reports("true,true,true")) << "after a reload: " << server.RequestedTargets().back();
}

// The open list is drawn in the page, so the frames show it, in the options' own colours, where it opens;
// the mouse and the keys pick from it. Its rows are the select's font high (about 17 pixels here), as in
// Chromium's own list, whatever height the page gives its options.
TEST_F(ChromiumBrowsers, AnOpenSelectListIsInTheFramesAndUsable) {
    // The select spans x 10 to 160 and y 10 to 40; its options are green and ask to be 30 pixels
    // high.
    server.SetPage(
        "/select",
        "<body style='margin:0;background:#fff'><select id=s onchange=\"fetch('/chosen?'+this.value)\""
        " style='position:absolute;left:10px;top:10px;width:150px;height:30px'>"
        "<option value=a style='background:#0f0;height:30px'>a</option>"
        "<option value=b style='background:#0f0;height:30px'>b</option></select></body>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/select"));
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadEnd(200"); }));
    const auto listShown = [&] {
        const auto& frame = client->frames[window];
        // Each row green, or the highlight's blue where the chosen option is.
        const auto row = [&](int y) {
            return Near(frame.At(50, y), {0, 255, 0}) || Near(frame.At(50, y), {210, 103, 25});
        };
        // Below the select's bottom at y 40, rows about 17 pixels high put y 50 in row a and y 66
        // in row b; x 250 lies beside the list, where the page must stay white. With 30-pixel
        // rows, y 66 would still be in row a and show the highlight, failing the check below.
        return frame.width > 0 && row(50) && row(66) && Near(frame.At(250, 66), {255, 255, 255});
    };
    const auto chosen = [&](const std::string& target) {
        return Pump([&] {
            const std::vector<std::string> targets = server.RequestedTargets();
            return std::find(targets.begin(), targets.end(), target) != targets.end();
        });
    };
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    CefMouseEvent mouse;
    mouse.x = 50;
    // (50, 25) is inside the select, so the click opens its list.
    mouse.y = 25;
    host->SendMouseClickEvent(mouse, MBT_LEFT, false, 1);
    host->SendMouseClickEvent(mouse, MBT_LEFT, true, 1);
    // The list opens below the select: green rows where the white page was, and nothing beside it.
    ASSERT_TRUE(Pump(listShown)) << "no open list in the frames";
    EXPECT_TRUE(Near(client->frames[window].At(50, 66), {0, 255, 0})) << "the row not chosen, in its colour";
    mouse.y = 66;
    host->SendMouseClickEvent(mouse, MBT_LEFT, false, 1);
    host->SendMouseClickEvent(mouse, MBT_LEFT, true, 1);
    EXPECT_TRUE(chosen("/chosen?b"));
    EXPECT_TRUE(Pump([&] { return !listShown(); })) << "the list stays open after the pick";

    // The select keeps the focus: Enter opens the list again, the up arrow and Enter pick the first row. As
    // from Windows, Enter comes with its character, which is what opens and picks.
    const auto press = [&](int code, char16_t character) {
        CefKeyEvent key;
        key.windows_key_code = code;
        key.type = KEYEVENT_RAWKEYDOWN;
        host->SendKeyEvent(key);
        // The character event carries Enter's character as its code; the code is then restored, so
        // the key-up carries the key's own.
        if (character) {
            key.type = KEYEVENT_CHAR;
            key.windows_key_code = key.character = key.unmodified_character = character;
            host->SendKeyEvent(key);
            key.windows_key_code = code;
        }
        key.type = KEYEVENT_KEYUP;
        host->SendKeyEvent(key);
    };
    constexpr int Enter = 0x0D;
    constexpr int Up = 0x26;
    press(Enter, u'\r');
    ASSERT_TRUE(Pump(listShown)) << "Enter did not open the list";
    // The up arrow sends no character; it moves from b, the option picked above, to a.
    press(Up, 0);
    press(Enter, u'\r');
    EXPECT_TRUE(chosen("/chosen?a"));
}

TEST_F(ChromiumBrowsers, PageProblemsAreLoggedWithoutTheirSecrets) {
    // The image points at a port where nothing listens, with a token in its query; the script logs
    // a console error and then throws.
    server.SetPage("/broken", "<img src='http://127.0.0.1:" + std::to_string(Vantrel::Testing::ClosedPort()) +
                                  "/pic.png?token=secret'><script>console.error('console says no');"
                                  "throw new Error('thrown on purpose')</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/broken"));
    ASSERT_TRUE(browser);
    const auto pump = [] { CefDoMessageLoopWork(); };
    // The window handle in hex, as the log lines name it: 0x1005 gives "hWnd(1005): ".
    const std::string window = "hWnd(" + [&] {
        std::ostringstream hex;
        hex << std::hex << WindowOf(browser);
        return hex.str();
    }() + "): ";
    EXPECT_TRUE(LogShows("INFO]", window + "console error: console says no", pump))
        << Vantrel::Testing::ReadFile(LogToFile::LogFile());
    EXPECT_TRUE(LogShows("INFO]", window + "uncaught exception: Error: thrown on purpose", pump));
    EXPECT_TRUE(LogShows("INFO]", "/pic.png failed: net::ERR_CONNECTION_REFUSED", pump));
    // The whole log, not just the lines found, must lack the token value; the failed image is
    // matched by its path without the query.
    EXPECT_EQ(Vantrel::Testing::ReadFile(LogToFile::LogFile()).find("secret"), std::string::npos);
}

TEST_F(ChromiumBrowsers, ChildProcessesAreReportedAudioServiceIncluded) {
    CefRefPtr<CefBrowser> browser =
        Create("data:text/html,<script>const c=new AudioContext();const o=c.createOscillator();"
               "o.connect(c.destination);o.start();</script>");
    ASSERT_TRUE(browser);
    EXPECT_TRUE(Pump([] { return app->Launched("renderer/"); }));
    EXPECT_TRUE(Pump([] { return app->Launched("utility/audio.mojom.AudioService"); }));
}

// Engines of their own, for what ends an engine.
class ChromiumLifetime : public testing::Test {
protected:
    // Each test builds, drives and shuts down an engine of its own through DoMessageLoopWork,
    // apart from the suite-wide CEF engine.
    void SetUp() override {
        if (InstalledChromium().empty())
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        client = new RecordingClient();
    }
    // A browser the engine dropped at shutdown still holds its client; the client lets go of it here.
    void TearDown() override {
        if (client)
            client->browsers.clear();
    }

    CefRefPtr<CefBrowser> Create(ChromiumEngine& engine, CefWindowHandle window) {
        CefWindowInfo info;
        info.SetAsWindowless(window);
        EXPECT_TRUE(engine.CreateBrowser(info, client, SplitPage, CefBrowserSettings{}));
        // Pumps this engine's own loop, not CEF's global one, until OnAfterCreated records the
        // window.
        EXPECT_TRUE(PumpUntil([&] { engine.DoMessageLoopWork(); },
                              [&] { return client->browsers.count(window) != 0; }));
        return client->browsers.count(window) ? client->browsers[window] : nullptr;
    }

    CefRefPtr<RecordingClient> client;
};

TEST_F(ChromiumLifetime, MissingOrNotExecutableBinaryFailsToStartWithAnError) {
    TempDir folder;
    const std::filesystem::path notExecutable = folder.path / "not-executable";
    Vantrel::Testing::WriteFile(notExecutable, "#!/bin/sh\n");
    // A path that does not exist and a script named not-executable must each fail Initialize, log
    // an error naming the path and leave no browser process id.
    for (const std::filesystem::path& binary : {folder.path / "missing-chromium", notExecutable}) {
        ChromiumOptions options = TestOptions();
        options.binary = binary.string();
        ChromiumEngine engine(options);
        EXPECT_FALSE(engine.Initialize(CefSettings{}, nullptr)) << binary;
        EXPECT_TRUE(LogShowsError(binary.string())) << binary;
        EXPECT_TRUE(engine.StartFailure().starts_with("cannot start Chromium " + binary.string() + ": "))
            << engine.StartFailure();
        EXPECT_EQ(engine.BrowserProcessId(), 0);
    }
}

TEST_F(ChromiumLifetime, KilledChromiumClosesEveryBrowserAndRefusesNewOnes) {
    ChromiumEngine engine(TestOptions());
    ASSERT_TRUE(engine.Initialize(CefSettings{}, nullptr));
    ASSERT_TRUE(Create(engine, 1));
    ASSERT_TRUE(Create(engine, 2));
    // SIGKILL gives Chromium no chance to close anything itself; each browser must still get
    // BeforeClose from the engine.
    ASSERT_EQ(::kill(engine.BrowserProcessId(), SIGKILL), 0);
    EXPECT_TRUE(PumpUntil([&] { engine.DoMessageLoopWork(); },
                          [&] { return client->Saw(1, "BeforeClose") && client->Saw(2, "BeforeClose"); }));
    EXPECT_TRUE(LogShowsError("has gone"));
    CefWindowInfo info;
    info.SetAsWindowless(3);
    // Once Chromium has gone, a create is refused at once instead of being reported later.
    EXPECT_FALSE(engine.CreateBrowser(info, client, SplitPage, CefBrowserSettings{}));
    engine.Shutdown();
}

// A create Chromium accepted, still without a target when Chromium ends, is reported as never made.
TEST_F(ChromiumLifetime, ChromiumKilledBeforeTheTargetExistsFailsTheCreate) {
    ChromiumEngine engine(TestOptions());
    ASSERT_TRUE(engine.Initialize(CefSettings{}, nullptr));
    // Stopped, Chromium cannot answer: the create is under way when the kill comes.
    ASSERT_EQ(::kill(engine.BrowserProcessId(), SIGSTOP), 0);
    CefWindowInfo info;
    info.SetAsWindowless(1);
    ASSERT_TRUE(engine.CreateBrowser(info, client, SplitPage, CefBrowserSettings{}));
    // One turn of the loop lets the engine act on the create; SIGKILL then ends the process even
    // though it is stopped.
    engine.DoMessageLoopWork();
    ASSERT_EQ(::kill(engine.BrowserProcessId(), SIGKILL), 0);
    EXPECT_TRUE(
        PumpUntil([&] { engine.DoMessageLoopWork(); }, [&] { return client->Saw(1, "CreateFailed"); }));
    // CreateFailed must be the window's only event, with no AfterCreated and no BeforeClose.
    EXPECT_EQ(client->events[1], std::vector<std::string>{"CreateFailed"});
    engine.Shutdown();
}

// Failures real Chromium shows only by chance, played by a fake browser process on the pipe.
TEST_F(ChromiumLifetime, ACreateThatChromiumRefusesOrDiesInIsReportedAsNeverMade) {
    struct Case {
        const char* variable;
        const char* method;
    };
    // The variable picks what the fake binary does at the named method: refuse it or exit there.
    for (const Case& c : {Case{"PELTO_FAKE_CHROMIUM_REFUSE", "Target.createTarget"},
                          Case{"PELTO_FAKE_CHROMIUM_REFUSE", "Target.attachToTarget"},
                          Case{"PELTO_FAKE_CHROMIUM_EXIT_AT", "Target.createTarget"},
                          Case{"PELTO_FAKE_CHROMIUM_EXIT_AT", "Page.enable"}}) {
        // The variable is set for this round only and the engine is built after it, so each start
        // of the fake binary sees its own case.
        const Vantrel::Testing::ScopedEnv behaviour(c.variable, c.method);
        ChromiumOptions options = TestOptions();
        options.binary = PELTO_FAKE_CHROMIUM;
        ChromiumEngine engine(options);
        ASSERT_TRUE(engine.Initialize(CefSettings{}, nullptr)) << c.method;
        CefWindowInfo info;
        info.SetAsWindowless(1);
        // Window 1 is reused every round, so its events are cleared first.
        client->events.clear();
        ASSERT_TRUE(engine.CreateBrowser(info, client, SplitPage, CefBrowserSettings{}));
        EXPECT_TRUE(
            PumpUntil([&] { engine.DoMessageLoopWork(); }, [&] { return client->Saw(1, "CreateFailed"); }))
            << c.variable << " " << c.method;
        EXPECT_EQ(client->events[1], std::vector<std::string>{"CreateFailed"})
            << c.variable << " " << c.method;
        engine.Shutdown();
    }
    // Only the refusals leave these lines; the first names the browser, the second only the
    // refused method.
    EXPECT_TRUE(LogShowsError("browser 1 not created: Target.createTarget refused by the fake browser"));
    EXPECT_TRUE(LogShowsError("not created: Target.attachToTarget refused by the fake browser"));
}

// A process that is killed cannot remove its temporary profile; the next start does.
TEST_F(ChromiumLifetime, StartRemovesProfilesOfGoneProcessesAndShutdownLeavesNothing) {
    Vantrel::Platform::SpawnRequest request;
    // Spawning /bin/true and reaping it gives a process id that no longer runs; a profile
    // directory is then made under that id, as a killed engine would leave it, and Initialize must
    // remove it.
    request.program = "/bin/true";
    Vantrel::Platform::Pid gone = 0;
    ASSERT_FALSE(Vantrel::Platform::Spawn(request, gone));
    // An empty pump, so this only polls TryReapChild until the child has been reaped.
    ASSERT_TRUE(PumpUntil([] {}, [gone] { return Vantrel::Platform::TryReapChild(gone); }));
    const std::filesystem::path stale =
        std::filesystem::temp_directory_path() / ("pelto-chromium-" + std::to_string(gone) + "-0");
    std::filesystem::create_directories(stale / "Default");
    ChromiumEngine engine(TestOptions());
    ASSERT_TRUE(engine.Initialize(CefSettings{}, nullptr));
    EXPECT_FALSE(std::filesystem::exists(stale));
    ASSERT_TRUE(Create(engine, 1));
    // The browser process id is checked as a process group after Shutdown, when the group must no
    // longer exist.
    const Vantrel::Platform::Pid group = engine.BrowserProcessId();
    const std::filesystem::path profile = engine.ProfileDirectory();
    // Taken while Chromium runs, so that after Shutdown each descendant can be checked again: each
    // must then show an empty command line.
    const std::vector<Vantrel::Platform::DescendantProcess> children =
        Vantrel::Platform::ProcessDescendants(group);
    EXPECT_FALSE(children.empty());
    EXPECT_TRUE(std::filesystem::exists(profile));
    engine.Shutdown();
    EXPECT_FALSE(Vantrel::Platform::ProcessGroupExists(group));
    for (const Vantrel::Platform::DescendantProcess& child : children)
        EXPECT_TRUE(Vantrel::Platform::ProcessCommandLine(child.id).empty()) << child.id;
    // Shutdown also removes the profile the engine was using.
    EXPECT_FALSE(std::filesystem::exists(profile));
}

} // namespace
