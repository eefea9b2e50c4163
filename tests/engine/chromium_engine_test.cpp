// The Chromium engine against the real chromium-headless-shell, with local pages only (data: URLs and a
// server on 127.0.0.1). Skipped where Chromium is not installed.
#include "engine/chromium/ChromiumEngine.h"
#include "platform/ProcessTree.h"
#include "platform/Spawn.h"
#include "tests/engine/chromium_test_support.h"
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

std::string InstalledChromium() {
    // Returns the first listed binary this process may execute, or an empty string; the fixtures
    // skip their tests when it is empty.
    for (const std::string& path : DefaultChromiumBinaries)
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    return {};
}

ChromiumOptions TestOptions() {
    ChromiumOptions options;
    options.binary = InstalledChromium();
    // The engine's child poll runs every 50 ms.
    options.childPollInterval = std::chrono::milliseconds(50);
    return options;
}

// Every log line of the test process goes to a file of its own, so that tests can look for ERROR lines.
class LogToFile : public testing::Environment {
public:
    void SetUp() override {
        // The config goes under a temporary XDG_CONFIG_HOME, set before any test runs; LogFilePath
        // points into the same folder, where LogFile expects Pelto.log.
        Vantrel::Testing::WriteFile(folder.path / "config" / "Talvik" / "Pelto.conf",
                                    "LogConf=0x10006\nLogFilePath=" + folder.path.string() + "\n");
        setenv("XDG_CONFIG_HOME", (folder.path / "config").c_str(), 1);
    }
    static std::filesystem::path LogFile() { return folder.path / "Pelto.log"; }

private:
    static TempDir folder;
};
TempDir LogToFile::folder;
// Registered from a namespace-scope initializer, so gtest calls SetUp before the first test; gtest
// takes ownership of the environment.
testing::Environment* const logEnvironment = testing::AddGlobalTestEnvironment(new LogToFile);

// Log lines reach the file from the log thread, every 100 ms.
bool LogShowsError(const std::string& needle) {
    // Nothing is pumped: the whole file is read again until a line holds both "ERROR]" and the
    // needle, giving up after 3 s.
    return PumpUntil([] {},
                     [&needle] {
                         std::istringstream lines(Vantrel::Testing::ReadFile(LogToFile::LogFile()));
                         for (std::string line; std::getline(lines, line);)
                             if (line.find("ERROR]") != std::string::npos &&
                                 line.find(needle) != std::string::npos)
                                 return true;
                         return false;
                     },
                     std::chrono::seconds(3));
}

bool Near(const std::array<int, 3>& bgr, const std::array<int, 3>& expected) {
    // Each BGR channel may differ by up to 40 from the expected one, so scaled or compressed
    // pixels still match.
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(bgr[i] - expected[i]) > 40)
            return false;
    return true;
}

bool ShowsSplitPage(const Vantrel::Testing::ReceivedFrame& frame) {
    // The centres of the left and right quarters must be red (BGR 0,0,255) and blue (255,0,0); a
    // zero-width frame, with nothing painted yet, fails before At is called.
    return frame.width > 0 && Near(frame.At(frame.width / 4, frame.height / 2), {0, 0, 255}) &&
           Near(frame.At(frame.width * 3 / 4, frame.height / 2), {255, 0, 0});
}

// Records the children the engine reports; called from the engine's watcher thread.
class RecordingApp : public CefApp, public CefBrowserProcessHandler {
public:
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> child) override {
        // The mutex is needed because the watcher thread calls this while the test thread calls
        // Launched. Entries read "type/utility-sub-type", so a renderer with no sub-type is
        // "renderer/".
        std::lock_guard lock(mutex);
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
    static void SetUpTestSuite() {
        // With no binary installed nothing is set up and running stays false; SetUp skips each
        // test before it would assert running.
        if (InstalledChromium().empty())
            return;
        // The switch is added to the global command line before CefInitialize, so pages may start
        // audio without a user gesture.
        CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("autoplay-policy",
                                                                      "no-user-gesture-required");
        auto backend = std::make_unique<ChromiumEngine>(TestOptions());
        // The raw pointer stays usable because the backend keeps owning the engine until
        // TearDownTestSuite sets it to null.
        engine = backend.get();
        Vantrel::Engine::SetBackend(std::move(backend));
        app = new RecordingApp();
        running = CefInitialize({}, CefSettings{}, app, nullptr);
    }
    static void TearDownTestSuite() {
        // This also runs when SetUpTestSuite returned early.
        CefShutdown();
        Vantrel::Engine::SetBackend(nullptr);
        engine = nullptr;
        app = nullptr;
    }
    void SetUp() override {
        if (InstalledChromium().empty())
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        ASSERT_TRUE(running);
        client = new RecordingClient();
    }
    void TearDown() override {
        // client is null when SetUp skipped the test.
        if (!client)
            return;
        // The loop iterates a copy, because closing removes entries from client->browsers, which
        // is then waited on until empty.
        for (auto& [window, browser] : std::map(client->browsers))
            browser->GetHost()->CloseBrowser(true);
        EXPECT_TRUE(Pump([this] { return client->browsers.empty(); }));
    }

    static bool Pump(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        // Drives the CEF message loop until done holds or the limit passes, 20 s unless given.
        return PumpUntil([] { CefDoMessageLoopWork(); }, done, limit);
    }

    // Creates a browser for a new window and waits for OnAfterCreated.
    CefRefPtr<CefBrowser> Create(const std::string& url, CefRect size = {0, 0, 320, 200}) {
        // Each browser gets a new fake window handle counting up from 0x1000, and the view size
        // for it is stored before creation.
        const CefWindowHandle window = nextWindow++;
        client->viewSizes[window] = size;
        CefWindowInfo info;
        info.SetAsWindowless(window);
        EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client, url, CefBrowserSettings{}));
        EXPECT_TRUE(Pump([&] { return client->browsers.count(window) != 0; }));
        // The result is null when OnAfterCreated did not come within the limit.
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
    TestHttpServer server;
};

TEST_F(ChromiumBrowsers, CreatedBrowserPaintsThePageAfterItIsAnnounced) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    // GetWindowHandle must return the handle Create used, which is nextWindow − 1.
    EXPECT_EQ(window, nextWindow - 1);
    ASSERT_TRUE(Pump([&] { return ShowsSplitPage(client->frames[window]); }));
    EXPECT_EQ(client->frames[window].width, 320);
    EXPECT_EQ(client->frames[window].height, 200);
    EXPECT_EQ(client->events[window].front(), "AfterCreated");
}

TEST_F(ChromiumBrowsers, ResizeBringsFramesAtTheNewSize) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return ShowsSplitPage(client->frames[window]); }));
    // Only the recorded view size changes; WasResized has the engine read it again.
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
    // Resizing to the same size must still raise the paint count, and the frame must still show
    // the split page.
    const int paints = client->paints[window];
    browser->GetHost()->WasResized();
    EXPECT_TRUE(Pump([&] { return client->paints[window] > paints; }));
    EXPECT_TRUE(ShowsSplitPage(client->frames[window]));
}

TEST_F(ChromiumBrowsers, LoadUrlEndsWithTheDocumentsStatusAndAddress) {
    CefRefPtr<CefBrowser> browser = Create("about:blank");
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    // Each load must end with a LoadEnd carrying the HTTP status (404 included) and the URL,
    // preceded by an Address event for it.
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
        return server.Requests("/reloaded") == 1 && client->SawPrefix(WindowOf(browser), "LoadEnd(200");
    }));
    browser->Reload();
    // Each reload must reach the server again, so its request count goes 1, 2, 3, with the
    // cache-ignoring reload included.
    EXPECT_TRUE(Pump([&] { return server.Requests("/reloaded") == 2; }));
    browser->ReloadIgnoreCache();
    EXPECT_TRUE(Pump([&] { return server.Requests("/reloaded") == 3; }));
}

TEST_F(ChromiumBrowsers, RefusedConnectionIsALoadErrorWithoutLoadEnd) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    ASSERT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadEnd("); }));
    const std::string url = "http://127.0.0.1:" + std::to_string(Vantrel::Testing::ClosedPort()) + "/";
    // Events are cleared only after the data page's own LoadEnd, so any LoadEnd seen later belongs
    // to the failed load.
    client->events[window].clear();
    browser->GetMainFrame()->LoadURL(url);
    ASSERT_TRUE(
        Pump([&] { return client->Saw(window, "LoadError(-102,ERR_CONNECTION_REFUSED," + url + ")"); }));
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), url);
    // Chromium's error page commits after the error, under the failed address; give its load the time a
    // load end would need.
    EXPECT_TRUE(Pump([&] { return client->Saw(window, "Address(" + url + ")"); }));
    // The condition is never true, so this call only spends 300 ms pumping.
    Pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(client->SawPrefix(window, "LoadEnd("));
}

TEST_F(ChromiumBrowsers, AnAddressChromiumRefusesIsAnInvalidUrlError) {
    CefRefPtr<CefBrowser> browser = Create(SplitPage);
    ASSERT_TRUE(browser);
    const CefWindowHandle window = WindowOf(browser);
    // The unclosed bracket leaves the URL's host unparseable.
    browser->GetMainFrame()->LoadURL("http://[not-a-host/");
    EXPECT_TRUE(Pump([&] { return client->SawPrefix(window, "LoadError(-300,"); }));
}

TEST_F(ChromiumBrowsers, ClosingReportsBeforeCloseWhileTheHostIsStillThere) {
    // Both TryCloseBrowser and forced CloseBrowser must give DoClose right before BeforeClose, a
    // host during BeforeClose and none after it.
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
    // The server never answers /hang; the second browser must still load and paint while that
    // request is open.
    CefRefPtr<CefBrowser> hanging = Create(server.Url("/hang"));
    ASSERT_TRUE(hanging);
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
    // A press and release at 30,12 make the page fetch /clicked with button 0 and client
    // coordinates 30,12.
    host->SendMouseClickEvent(mouse, MBT_LEFT, false, 1);
    host->SendMouseClickEvent(mouse, MBT_LEFT, true, 1);
    EXPECT_TRUE(Pump([&] { return server.Requests("/clicked") == 1; }));
    CefKeyEvent key;
    // The first event keeps the default key event type; the CHAR event types "a". The
    // one-character composition is then committed, so the input holds "a" plus that character and
    // the page fetches /typed? with the UTF-8 value percent-encoded.
    key.windows_key_code = 'A';
    host->SendKeyEvent(key);
    key.type = KEYEVENT_CHAR;
    key.windows_key_code = 'a';
    key.character = u'a';
    host->SendKeyEvent(key);
    host->ImeSetComposition(CefString(std::u16string(u"\u6f22")), {}, {}, {1, 1});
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
    // A function-local static, so it lives as long as the bindings that push into it.
    static std::vector<std::string> heard;
    return heard;
}

Vantrel::Engine::Chromium::PageBinding::Handler Hear(const std::string& tag) {
    return [tag](Vantrel::Engine::Chromium::ChromiumBrowser&,
                 const Vantrel::Engine::Chromium::BindingCall& call) {
        // Entries read "<tag> main <payload>" or "<tag> sub <payload>", by whether the call came
        // from the main frame.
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
    // The empty third field goes with the page-world binding; the isolated bindings name a world
    // there.
    ASSERT_TRUE(engine->AddPageBinding(
        {"peltoTestPage", "addEventListener('load', () => peltoTestPage('loaded ' + location.pathname))", "",
         Hear("page")}));
    ASSERT_TRUE(
        engine->AddPageBinding({"peltoTestIsolated", "peltoTestIsolated('isolated ' + document.readyState)",
                                "pelto-test", Hear("isolated")}));
    // A second binding with a name already in use is refused.
    EXPECT_FALSE(engine->AddPageBinding({"peltoTestPage", "", "", Hear("again")}));
    server.SetPage("/bind", "<title>bound</title><script>try { peltoTestIsolated('forged') } catch (e) { "
                            "peltoTestPage('page cannot see it: ' + e.name) }</script>");
    CefRefPtr<CefBrowser> browser = Create(server.Url("/bind"));
    ASSERT_TRUE(browser);
    EXPECT_TRUE(Pump([] { return Heard("page main loaded /bind"); }));
    EXPECT_TRUE(Heard("page main page cannot see it: ReferenceError"));
    // The isolated script ran while readyState was "loading". The page's own call to
    // peltoTestIsolated threw ReferenceError, so no forged call arrived.
    EXPECT_TRUE(Heard("isolated main isolated loading"));
    EXPECT_FALSE(Heard("isolated main forged"));

    // This binding is added while /bind is shown, so its script runs there at once and sees the
    // title "bound".
    ASSERT_TRUE(engine->AddPageBinding(
        {"peltoTestLate", "peltoTestLate('late ' + document.title)", "pelto-late", Hear("late")}));
    EXPECT_TRUE(Pump([] { return Heard("late main late bound"); }));
}

template <class Interface, class Result> class CallbackOf : public Interface {
public:
    // result stays empty until OnComplete runs, which the tests wait for by pumping.
    void OnComplete(Result value) override { result = value; }
    std::optional<Result> result;
    IMPLEMENT_REFCOUNTING(CallbackOf);
};

TEST_F(ChromiumBrowsers, CookiesAreSetAndDeletedByUrlAndName) {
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
    // Deletion by another URL removes nothing; by URL and name it removes "flavor"; with both
    // empty it removes the remaining "shape"; repeated it removes nothing.
    EXPECT_EQ(deleteCount("http://elsewhere.example/", "flavor"), 0);
    EXPECT_EQ(deleteCount(url, "flavor"), 1);
    EXPECT_EQ(deleteCount("", ""), 1);
    EXPECT_EQ(deleteCount("", ""), 0);
}

TEST_F(ChromiumBrowsers, ChildProcessesAreReportedAudioServiceIncluded) {
    // A playing oscillator makes Chromium start its audio service, which must be reported as a
    // utility child launch.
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
    void SetUp() override {
        // Each test owns its engine and drives it with engine.DoMessageLoopWork rather than
        // through the global CEF calls.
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
        // This Create calls the engine directly, not the installed backend.
        EXPECT_TRUE(engine.CreateBrowser(info, client, SplitPage, CefBrowserSettings{}));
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
    // For a missing file and a file without execute permission: Initialize fails, an ERROR line
    // names the path, and BrowserProcessId is 0.
    for (const std::filesystem::path& binary : {folder.path / "missing-chromium", notExecutable}) {
        ChromiumOptions options = TestOptions();
        options.binary = binary.string();
        ChromiumEngine engine(options);
        EXPECT_FALSE(engine.Initialize(CefSettings{}, nullptr)) << binary;
        EXPECT_TRUE(LogShowsError(binary.string())) << binary;
        EXPECT_EQ(engine.BrowserProcessId(), 0);
    }
}

TEST_F(ChromiumLifetime, KilledChromiumClosesEveryBrowserAndRefusesNewOnes) {
    ChromiumEngine engine(TestOptions());
    ASSERT_TRUE(engine.Initialize(CefSettings{}, nullptr));
    ASSERT_TRUE(Create(engine, 1));
    ASSERT_TRUE(Create(engine, 2));
    // The browser process is killed with SIGKILL: both browsers must get BeforeClose, an ERROR
    // containing "has gone" must be logged, and a later CreateBrowser must fail.
    ASSERT_EQ(::kill(engine.BrowserProcessId(), SIGKILL), 0);
    EXPECT_TRUE(PumpUntil([&] { engine.DoMessageLoopWork(); },
                          [&] { return client->Saw(1, "BeforeClose") && client->Saw(2, "BeforeClose"); }));
    EXPECT_TRUE(LogShowsError("has gone"));
    CefWindowInfo info;
    info.SetAsWindowless(3);
    EXPECT_FALSE(engine.CreateBrowser(info, client, SplitPage, CefBrowserSettings{}));
    engine.Shutdown();
}

// A process that is killed cannot remove its temporary profile; the next start does.
TEST_F(ChromiumLifetime, StartRemovesProfilesOfGoneProcessesAndShutdownLeavesNothing) {
    Vantrel::Platform::SpawnRequest request;
    request.program = "/bin/true";
    Vantrel::Platform::Pid gone = 0;
    // Spawn's result is false when the spawn succeeds; reaping the child ensures its pid names no
    // running process.
    ASSERT_FALSE(Vantrel::Platform::Spawn(request, gone));
    ASSERT_TRUE(PumpUntil([] {}, [gone] { return Vantrel::Platform::TryReapChild(gone); }));
    const std::filesystem::path stale =
        std::filesystem::temp_directory_path() / ("pelto-chromium-" + std::to_string(gone) + "-0");
    std::filesystem::create_directories(stale / "Default");
    ChromiumEngine engine(TestOptions());
    ASSERT_TRUE(engine.Initialize(CefSettings{}, nullptr));
    EXPECT_FALSE(std::filesystem::exists(stale));
    ASSERT_TRUE(Create(engine, 1));
    const Vantrel::Platform::Pid group = engine.BrowserProcessId();
    const std::filesystem::path profile = engine.ProfileDirectory();
    // The children are listed while running: after Shutdown the process group is gone, none of
    // them has a command line left, and the profile is removed.
    const std::vector<Vantrel::Platform::DescendantProcess> children =
        Vantrel::Platform::ProcessDescendants(group);
    EXPECT_FALSE(children.empty());
    EXPECT_TRUE(std::filesystem::exists(profile));
    engine.Shutdown();
    EXPECT_FALSE(Vantrel::Platform::ProcessGroupExists(group));
    for (const Vantrel::Platform::DescendantProcess& child : children)
        EXPECT_TRUE(Vantrel::Platform::ProcessCommandLine(child.id).empty()) << child.id;
    EXPECT_FALSE(std::filesystem::exists(profile));
}

} // namespace
