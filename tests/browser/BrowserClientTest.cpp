// Registry and lifecycle of the browsers the host creates, preloads and closes.
#include "BrowserFixture.h"

#include "engine/testing/TestPattern.h"
#include "render/IDirectXHelper.h"
#include "tests/render/ScopedFailureList.h"

namespace Vantrel::Testing {
namespace {

using BrowserClientTest = BrowserFixture;

TEST_F(BrowserClientTest, CreatedBrowserIsAnnouncedWithItsTexture) {
    // The size 64 by 48 and request id 7 must come back in the event and in the texture info. The
    // texture's window must equal the browser's.
    const Pelto::OnAfterCreatedEventData created = CreateBrowser(64, 48, 7);
    EXPECT_TRUE(created.success);
    EXPECT_EQ(created.requestId, 7);
    EXPECT_NE(created.hwnd, 0u);
    EXPECT_EQ(created.textureInfo.windowHandle, created.hwnd);
    EXPECT_EQ(created.textureInfo.width, 64);
    EXPECT_EQ(created.textureInfo.height, 48);
    EXPECT_EQ(created.textureInfo.format, 21);
    EXPECT_NE(created.textureInfo.sharedHandle, 0u);
    EXPECT_NE(FindBrowser(created.hwnd), nullptr);
    // With no injected failures, the reported backend is 11.
    EXPECT_EQ(client->SucceededDxVersion(), 11);

    // The texture is read row-major with a 64-pixel stride, so (x, y) is index y*64 + x. The
    // corners and one inner point must match the pattern drawn for this browser's identifier.
    const std::vector<std::uint32_t> pixels = ReadTexture(created.textureInfo.sharedHandle);
    const int id = TestEngine::Current()->BrowserForWindow(created.hwnd)->GetIdentifier();
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {10, 20}, {63, 47}})
        EXPECT_EQ(pixels[static_cast<std::size_t>(y * 64 + x)], Engine::Testing::ViewPatternPixel(id, x, y));
}

TEST_F(BrowserClientTest, WithoutD3D11TheBrowserIsServedByTheNextBackend) {
    struct Case {
        const char* failures;
        std::int32_t backend;
    };
    // Each named failure is injected only while its ScopedFailureList lives. Failing the D3D11
    // staging texture gives backend 10; failing D3D11 shared plus D3D10 staging gives 9. The
    // format stays 21 either way.
    for (const Case& c : {Case{"d3d11/create_texture_staging", 10},
                          Case{"d3d11/create_texture_shared,d3d10/create_texture_staging", 9}}) {
        ScopedFailureList failures(std::string(c.failures));
        const Pelto::OnAfterCreatedEventData created = CreateBrowser(64, 48, 7);
        ASSERT_TRUE(created.success) << c.failures;
        EXPECT_EQ(client->SucceededDxVersion(), c.backend);
        EXPECT_EQ(created.textureInfo.format, 21);
        const std::vector<std::uint32_t> pixels = ReadTexture(created.textureInfo.sharedHandle);
        const int id = TestEngine::Current()->BrowserForWindow(created.hwnd)->GetIdentifier();
        // Index 10 * 64 + 20 is the pixel at x 20, y 10.
        EXPECT_EQ(pixels[10 * 64 + 20], Engine::Testing::ViewPatternPixel(id, 20, 10)) << c.failures;
    }
}

// The host hears of every create; one that could not be served keeps no window behind.
TEST_F(BrowserClientTest, WithEveryBackendFailingTheCreateIsAnsweredAsFailed) {
    // The name carries no backend prefix, and with it every backend fails.
    ScopedFailureList failures(std::string("create_texture_staging"));
    // The window snapshot taken first lets the final comparison show that no window was left
    // behind.
    const std::vector<Platform::WindowHandle> windows = Platform::ThreadWindows();
    client->CreateBrowser({5, "https://example.test/", 64, 48}, {});
    const auto created = Next<Pelto::OnAfterCreatedEventData>();
    EXPECT_FALSE(created.success);
    EXPECT_EQ(created.hwnd, 0u);
    EXPECT_EQ(created.requestId, 5);
    // After the failed answer, two pumps bring no further event and the engine holds no browser.
    Pump(2);
    EXPECT_TRUE(NoEventPending());
    EXPECT_TRUE(TestEngine::Current()->Browsers().empty());
    EXPECT_EQ(Platform::ThreadWindows(), windows);
}

// The engine accepted the create, then could not make the browser (its browser process refused or lost it).
TEST_F(BrowserClientTest, ABrowserTheEngineNeverMakesIsAnsweredAsFailedAndLeavesNothing) {
    const std::vector<Platform::WindowHandle> windows = Platform::ThreadWindows();
    // The engine accepts a create for this URL prefix and reports its failure only later.
    client->CreateBrowser({6, std::string(TestBrowser::UncreatableUrlPrefix) + "/", 64, 48}, {});
    ASSERT_EQ(TestEngine::Current()->Browsers().size(), 1u);
    const Platform::WindowHandle window = TestEngine::Current()->Browsers().front()->GetWindowHandle();
    Pelto::SharedTextureInfo texture;
    // Before the pump the window and its shared texture exist; afterwards both must be gone.
    ASSERT_TRUE(client->SurfaceOf(window)->GetSharedTextureInfo(texture));
    Pump();
    const auto created = Next<Pelto::OnAfterCreatedEventData>();
    EXPECT_FALSE(created.success);
    EXPECT_EQ(created.hwnd, 0u);
    EXPECT_EQ(created.requestId, 6);
    EXPECT_EQ(client->SurfaceOf(window), nullptr);
    EXPECT_EQ(Platform::ThreadWindows(), windows);
    Sdk::SharedTexture opened;
    EXPECT_EQ(Sdk::SharedTexture::Open(texture.sharedHandle, opened), std::errc::no_such_file_or_directory);
    // The request is forgotten: a second report of the same window answers nothing.
    client->OnCreateFailed(window);
    // After a second OnCreateFailed for the same window, pumping yields no event.
    Pump(2);
    EXPECT_TRUE(NoEventPending());
    EXPECT_TRUE(TestEngine::Current()->Browsers().empty());
}

TEST_F(BrowserClientTest, UnusableSizesAreRefusedAsFailedCreations) {
    for (auto [width, height] :
         {std::pair{0, 100}, {100, 0}, {-5, 100}, {100, -1}, {16385, 10}, {10, 100000}}) {
        // Zero, negative and oversized widths or heights, such as 16385 or 100000, are each
        // answered with a failed event carrying request id 3. None of them leaves a browser.
        client->CreateBrowser({3, "https://example.test/", width, height}, {});
        const auto created = Next<Pelto::OnAfterCreatedEventData>();
        EXPECT_FALSE(created.success) << width << "x" << height;
        EXPECT_EQ(created.hwnd, 0u);
        EXPECT_EQ(created.requestId, 3);
    }
    Pump(2);
    EXPECT_TRUE(TestEngine::Current()->Browsers().empty());
}

TEST_F(BrowserClientTest, StopBrowserClosesAndTellsTheHost) {
    const auto created = CreateBrowser();
    // The close is reported only after a pump. By then the browser, its surface and its shared
    // texture are all gone.
    client->DestroyBrowser(created.hwnd);
    Pump();
    EXPECT_EQ(Next<Pelto::OnBeforeCloseEventData>().hwnd, created.hwnd);
    EXPECT_EQ(FindBrowser(created.hwnd), nullptr);
    EXPECT_EQ(client->SurfaceOf(created.hwnd), nullptr);
    Sdk::SharedTexture texture;
    EXPECT_EQ(Sdk::SharedTexture::Open(created.textureInfo.sharedHandle, texture),
              std::errc::no_such_file_or_directory);
}

TEST_F(BrowserClientTest, ClosingAnUnknownWindowSendsNothing) {
    // 0x1234 matches no browser, so nothing is sent.
    client->DestroyBrowser(0x1234);
    Pump(2);
    EXPECT_TRUE(NoEventPending());
}

TEST_F(BrowserClientTest, PreloadBrowserLoadsOnceThenCloses) {
    client->PreloadBrowser();
    client->PreloadBrowser();                             // one at a time
    EXPECT_EQ(TestEngine::Current()->Calls().size(), 2u); // Initialize and one CreateBrowser
    Pump(2);                                              // created, loaded
    Next<Pelto::OnAddressChangeEventData>();
    // After the address change, the next raw event has code 29 and no payload, and the preload
    // window is already cleared.
    const Sdk::RawEvent done = host->ReadEvent(2s).value();
    EXPECT_EQ(done.header.cmdCode, 29);
    EXPECT_EQ(done.header.dataSize, 0u);
    EXPECT_EQ(client->PreloadWindow(), 0u);
    Pump(2); // the posted destroy, then the close
    EXPECT_NE(Next<Pelto::OnBeforeCloseEventData>().hwnd, 0u);
    EXPECT_TRUE(NoEventPending());
    client->PreloadBrowser(); // possible again
    EXPECT_NE(client->PreloadWindow(), 0u);
}

TEST_F(BrowserClientTest, DestroyAllSignalsDoneEvenWithoutBrowsers) {
    bool done = false;
    // With no browsers the callback runs before DestroyAllBrowser returns. A null callback is also
    // accepted.
    client->DestroyAllBrowser([&done] { done = true; });
    EXPECT_TRUE(done);
    client->DestroyAllBrowser(nullptr);
}

TEST_F(BrowserClientTest, DestroyAllFromAnotherThreadHopsToTheUiThread) {
    const auto first = CreateBrowser(32, 32, 1);
    const auto second = CreateBrowser(32, 32, 2);
    std::atomic<bool> done{false};
    // Called from another thread, DestroyAllBrowser returns before done is set. The closing
    // happens only when the two pumps below drive the UI thread.
    std::thread([&] { client->DestroyAllBrowser([&done] { done = true; }); }).join();
    EXPECT_FALSE(done.load());
    Pump(2);
    EXPECT_TRUE(done.load());
    // The two closes may come in either order, so they are compared as a set.
    std::set<std::uint64_t> closed{Next<Pelto::OnBeforeCloseEventData>().hwnd,
                                   Next<Pelto::OnBeforeCloseEventData>().hwnd};
    EXPECT_EQ(closed, (std::set<std::uint64_t>{first.hwnd, second.hwnd}));
}

TEST_F(BrowserClientTest, RunningUrlsListEveryLiveBrowser) {
    std::vector<std::string> urls{"untouched"};
    // With no browser the call returns false and leaves the vector as it was.
    EXPECT_FALSE(client->GetRunningBrowserUrls(urls));
    EXPECT_EQ(urls, std::vector<std::string>{"untouched"});
    CreateBrowser();
    EXPECT_TRUE(client->GetRunningBrowserUrls(urls));
    // With one browser the vector is replaced, not appended to: the old entry is gone.
    EXPECT_EQ(urls, std::vector<std::string>{"https://example.test/"});
}

TEST_F(BrowserClientTest, LoadUrlAndReloadReachTheMainFrame) {
    const auto created = CreateBrowser();
    // Reload(true) records ReloadIgnoreCache and Reload(false) records plain Reload. The LoadUrl
    // for unknown window 0x999 adds nothing to this browser's calls.
    client->LoadUrl(created.hwnd, "https://other.test/");
    client->ReloadBrowser(created.hwnd, true);
    client->ReloadBrowser(created.hwnd, false);
    client->LoadUrl(0x999, "https://ignored.test/");
    const auto& calls = TestEngine::Current()->BrowserForWindow(created.hwnd)->Calls();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"LoadURL(https://other.test/)", "ReloadIgnoreCache", "Reload"}));
}

TEST(WindowsVersionClass, FromVersionNumbers) {
    struct Case {
        std::uint32_t major, minor, build;
        WindowsVersion expected;
    };
    // Version 10.0 is split by build: 21999 is Windows10 and 22000 is Windows11. Versions 5.1 and
    // 5.2 both count as XP, while 5.0, 6.4 and 0.0 are unknown.
    for (const Case& c :
         {Case{5, 0, 0, WindowsUnknown}, Case{5, 1, 2600, WindowsXP}, Case{5, 2, 3790, WindowsXP},
          Case{6, 0, 6000, WindowsVista}, Case{6, 1, 7601, Windows7}, Case{6, 2, 9200, Windows8},
          Case{6, 3, 9600, Windows81}, Case{6, 4, 0, WindowsUnknown}, Case{10, 0, 21999, Windows10},
          Case{10, 0, 22000, Windows11}, Case{0, 0, 0, WindowsUnknown}})
        EXPECT_EQ(ClassifyWindowsVersion(c.major, c.minor, c.build), c.expected)
            << c.major << "." << c.minor << "." << c.build;
}

} // namespace
} // namespace Vantrel::Testing
