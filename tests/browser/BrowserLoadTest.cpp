// Load ends, load errors and address changes as the host hears of them.
#include "BrowserFixture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Vantrel::Testing {
namespace {

using BrowserLoadTest = BrowserFixture;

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
    const auto error = Next<Sdk::LoadErrorEvent>();
    EXPECT_EQ(error.hwnd, created.hwnd);
    EXPECT_EQ(error.errorCode, -102);
    EXPECT_EQ(error.errorText, "net::ERR_CONNECTION_REFUSED");
    EXPECT_EQ(error.failedUrl, "http://refused.test:9/");
    EXPECT_TRUE(NoEventPending());
}

TEST_F(BrowserLoadTest, SubFramesAndAbortedLoadsSendNothing) {
    const auto created = CreateBrowser();
    CefRefPtr<CefBrowser> browser = FindBrowser(created.hwnd);
    CefRefPtr<CefFrame> subFrame = new Engine::Testing::TestFrame(nullptr, "https://ads.test/", false);
    client->OnLoadEnd(browser, subFrame, 200);
    client->OnLoadError(browser, subFrame, -102, "net::ERR_CONNECTION_REFUSED", "https://ads.test/");
    client->OnAddressChange(browser, subFrame, "https://ads.test/");
    client->OnLoadError(browser, browser->GetMainFrame(), -3, "net::ERR_ABORTED", "https://example.test/");
    EXPECT_TRUE(NoEventPending());
}

TEST_F(BrowserLoadTest, PreloadPageThatFailsStillEndsThePreload) {
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("pelto-preload-" + std::to_string(getpid()));
    std::filesystem::create_directories(config / "Talvik");
    std::ofstream(config / "Talvik" / "Pelto.conf") << "PreloadUrl=http://refused.test/\n";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    client->PreloadBrowser();
    Pump(2);
    Next<Pelto::OnAddressChangeEventData>();
    EXPECT_TRUE(std::holds_alternative<Pelto::PreloadBrowserDoneEventData>(NextEvent()));
    EXPECT_EQ(client->PreloadWindow(), 0u);
    Pump(2);
    Next<Pelto::OnBeforeCloseEventData>();
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
}

} // namespace
} // namespace Vantrel::Testing
