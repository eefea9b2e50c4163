// Load ends, load errors and address changes as the host hears of them.
#include "BrowserFixture.h"

#include "tests/platform/TestDirs.h"

namespace Vantrel::Testing {
namespace {

using BrowserLoadTest = BrowserFixture;

// Two loop passes, as in the fixture's CreateBrowser, bring first the creation and then the first
// load.
TEST_F(BrowserLoadTest, MainFrameLoadSendsAddressThenLoadEnd) {
    client->CreateBrowser({1, "https://example.test/", 32, 32}, {});
    Pump(2);
    const auto created = Next<Pelto::OnAfterCreatedEventData>();
    const auto address = Next<Pelto::OnAddressChangeEventData>();
    EXPECT_EQ(address.hwnd, created.hwnd);
    EXPECT_EQ(address.url, "https://example.test/");
    EXPECT_EQ(Next<Pelto::OnLoadEndEventData>().hwnd, created.hwnd);
}

TEST_F(BrowserLoadTest, RefusedLoadSendsTheErrorWithCodeTextAndUrl) {
    client->CreateBrowser({1, "http://refused.test:9/", 32, 32}, {});
    Pump(2);
    const auto created = Next<Pelto::OnAfterCreatedEventData>();
    Next<Pelto::OnAddressChangeEventData>();
    // A refused connection gives a load error right after the address change, in place of a load
    // end.
    const auto error = Next<Sdk::LoadErrorEvent>();
    EXPECT_EQ(error.hwnd, created.hwnd);
    // The code and text arrive as the engine gave them, and the failed url is sent with them.
    EXPECT_EQ(error.errorCode, -102);
    EXPECT_EQ(error.errorText, "net::ERR_CONNECTION_REFUSED");
    EXPECT_EQ(error.failedUrl, "http://refused.test:9/");
    // No load-end event follows the error.
    EXPECT_TRUE(NoEventPending());
}

TEST_F(BrowserLoadTest, SubFramesAndAbortedLoadsSendNothing) {
    const auto created = CreateBrowser();
    CefRefPtr<CefBrowser> browser = FindBrowser(created.hwnd);
    // A frame built with false as its last argument, standing for a sub frame of another site.
    CefRefPtr<CefFrame> subFrame = new Engine::Testing::TestFrame(nullptr, "https://ads.test/", false);
    client->OnLoadEnd(browser, subFrame, 200);
    client->OnLoadError(browser, subFrame, -102, "net::ERR_CONNECTION_REFUSED", "https://ads.test/");
    client->OnAddressChange(browser, subFrame, "https://ads.test/");
    // An aborted load on the main frame, code -3, is dropped like the sub frame's events.
    client->OnLoadError(browser, browser->GetMainFrame(), -3, "net::ERR_ABORTED", "https://example.test/");
    EXPECT_TRUE(NoEventPending());
}

// A preload whose page is refused still ends the preload, then closes its browser.
TEST_F(BrowserLoadTest, PreloadPageThatFailsStillEndsThePreload) {
    const TempDir config;
    // The settings point the preload at a url whose connection is refused; the test stops if they
    // could not be written.
    const ScopedTestSettings settings(config.path, {{"PreloadUrl", std::string("http://refused.test/")}});
    ASSERT_TRUE(settings.applied);
    client->PreloadBrowser();
    Pump(2);
    EXPECT_EQ(Next<Pelto::OnAddressChangeEventData>().url, "http://refused.test/");
    // The done event follows the address change, even though the load failed.
    EXPECT_TRUE(std::holds_alternative<Pelto::PreloadBrowserDoneEventData>(NextEvent()));
    // After the done event the client holds no preload window.
    EXPECT_EQ(client->PreloadWindow(), 0u);
    Pump(2);
    // The browser that failed to preload is closed, and the host hears of it.
    Next<Pelto::OnBeforeCloseEventData>();
}

// A preload browser the engine never makes is refused, and a later preload may try again.
TEST_F(BrowserLoadTest, PreloadTheEngineNeverMakesIsRefusedAndMayBeTriedAgain) {
    const TempDir config;
    const ScopedTestSettings settings(config.path,
                                      {{"PreloadUrl", std::string(TestBrowser::UncreatableUrlPrefix) + "/"}});
    ASSERT_TRUE(settings.applied);
    // Snapshot of this thread's windows, to check that the refused preload leaves no window
    // behind.
    const std::vector<Platform::WindowHandle> windows = Platform::ThreadWindows();
    client->PreloadBrowser();
    Pump();
    const auto done = Next<Pelto::PreloadBrowserDoneEventData>();
    // A url carrying the test engine's uncreatable prefix makes the engine refuse the browser, and
    // the done event says so.
    EXPECT_TRUE(done.refused);
    EXPECT_EQ(client->PreloadWindow(), 0u);
    EXPECT_EQ(Platform::ThreadWindows(), windows);
    Pump(2);
    // A browser that was never made gets no close event.
    EXPECT_TRUE(NoEventPending()) << "no close for a browser that never was";
    // A second preload starts at once with a nonzero window, so the refused one left no state in
    // its way.
    client->PreloadBrowser();
    EXPECT_NE(client->PreloadWindow(), 0u);
}

} // namespace
} // namespace Vantrel::Testing
