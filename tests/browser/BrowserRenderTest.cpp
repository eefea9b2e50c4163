// Paints landing in the shared texture: the view, popups over it, and resizes.
#include "BrowserFixture.h"

#include "engine/testing/TestPattern.h"
#include "platform/WinApiConstants.h"
#include "render/IDirectXHelper.h"

#include <thread>

namespace Vantrel::Testing {
namespace {

using BrowserRenderTest = BrowserFixture;
using Engine::Testing::PopupPatternPixel;
using Engine::Testing::ViewPatternPixel;

// The texture is 400 by 400, so pixel (x, y) sits at pixels[y * Width + x].
constexpr int Width = 400;
constexpr int Height = 400;

TEST_F(BrowserRenderTest, PopupIsDrawnOverTheViewAtItsStoredOrigin) {
    const auto created = CreateBrowser(Width, Height);
    auto browser = TestEngine::Current()->BrowserForWindow(created.hwnd);
    const int id = browser->GetIdentifier();

    // The popup is at x 12, y 340, and is 30 wide and 20 high.
    browser->ShowPopup({12, 340, 30, 20});
    EXPECT_TRUE(client->PopupVisible());
    // The popup origin is stored in the window's user data as x << 16 | y: (12 << 16) | 340 =
    // 786772.
    EXPECT_EQ(Platform::GetWindowLongPtr(created.hwnd, Platform::GWLP_USERDATA), (12 << 16) | 340);
    std::vector<std::uint32_t> pixels = ReadTexture(created.textureInfo.sharedHandle);
    // (12, 340) and (41, 359) are the popup's first and last pixels, since 12 + 30 - 1 = 41 and
    // 340 + 20 - 1 = 359.
    EXPECT_EQ(pixels[340 * Width + 12], PopupPatternPixel(id));
    EXPECT_EQ(pixels[359 * Width + 41], PopupPatternPixel(id));
    // The pixel just below the popup and the one just left of it still show the view pattern.
    EXPECT_EQ(pixels[360 * Width + 12], ViewPatternPixel(id, 12, 360));
    EXPECT_EQ(pixels[340 * Width + 11], ViewPatternPixel(id, 11, 340));

    // A view paint covers the popup, so the popup is invalidated and painted again on top.
    browser->PaintView();
    // The popup invalidation is the last engine call, and the popup pixel is back on top
    // afterwards.
    EXPECT_EQ(browser->Calls().back(), "Invalidate(1)");
    EXPECT_EQ(ReadTexture(created.textureInfo.sharedHandle)[340 * Width + 12], PopupPatternPixel(id));

    browser->HidePopup();
    EXPECT_FALSE(client->PopupVisible());
    // Hiding the popup resets the stored origin to 0.
    EXPECT_EQ(Platform::GetWindowLongPtr(created.hwnd, Platform::GWLP_USERDATA), 0);
    Pump();
    // After a loop pass, the last engine call puts focus back on the browser.
    EXPECT_EQ(browser->Calls().back(), "SetFocus(1)");
    browser->PaintView();
    // The next view paint shows the view pattern where the popup was.
    EXPECT_EQ(ReadTexture(created.textureInfo.sharedHandle)[340 * Width + 12], ViewPatternPixel(id, 12, 340));
}

// Each rect has an x or a y of 65535 or more, and none of them replaces the stored (12, 340).
TEST_F(BrowserRenderTest, PopupAtAnUnstorablePositionKeepsThePreviousOrigin) {
    const auto created = CreateBrowser(Width, Height);
    CefRefPtr<CefBrowser> browser = FindBrowser(created.hwnd);
    client->OnPopupSize(browser, {12, 340, 10, 10});
    for (CefRect rect : {CefRect{65535, 0, 10, 10}, CefRect{0, 65535, 10, 10}, CefRect{70000, 70000, 1, 1}}) {
        client->OnPopupSize(browser, rect);
        EXPECT_EQ(Platform::GetWindowLongPtr(created.hwnd, Platform::GWLP_USERDATA), (12 << 16) | 340);
    }
}

TEST_F(BrowserRenderTest, PaintThatDoesNotFitIsDroppedAndThePreviousFrameStays) {
    const auto created = CreateBrowser(Width, Height);
    CefRefPtr<CefBrowser> browser = FindBrowser(created.hwnd);
    const std::vector<std::uint32_t> before = ReadTexture(created.textureInfo.sharedHandle);
    // A frame one pixel wider than the 400-wide surface.
    const std::vector<std::uint32_t> tooLarge(std::size_t{Width + 1} * Height, 0xFFFFFFFFu);
    client->OnPaint(browser, PET_VIEW, {}, tooLarge.data(), Width + 1, Height);
    // A popup whose stored origin pushes it past the surface's edge is dropped as well.
    client->OnPopupSize(browser, {Width - 5, 0, 10, 10});
    client->OnPaint(browser, PET_POPUP, {}, tooLarge.data(), 10, 10);
    // Neither paint changed any pixel of the texture.
    EXPECT_EQ(ReadTexture(created.textureInfo.sharedHandle), before);
}

TEST_F(BrowserRenderTest, ResizeRemakesTheTextureAndRepaintsAtTheNewSize) {
    const auto created = CreateBrowser(Width, Height);
    // Resizing to 200 by 100 returns a new texture handle with the new size and the same window.
    const Pelto::SharedTextureInfo info = client->ResizeBrowser(created.hwnd, 200, 100);
    EXPECT_EQ(info.width, 200);
    EXPECT_EQ(info.height, 100);
    EXPECT_EQ(info.windowHandle, created.hwnd);
    EXPECT_NE(info.sharedHandle, created.textureInfo.sharedHandle);
    Sdk::SharedTexture old;
    // The old handle no longer opens, which shows the previous texture was released.
    EXPECT_EQ(Sdk::SharedTexture::Open(created.textureInfo.sharedHandle, old),
              std::errc::no_such_file_or_directory);

    auto browser = TestEngine::Current()->BrowserForWindow(created.hwnd);
    // The engine is told of the resize, and it is the last call it recorded.
    EXPECT_EQ(browser->Calls().back(), "WasResized");
    Pump(); // the engine asks for the view size again and repaints
    const std::vector<std::uint32_t> pixels = ReadTexture(info.sharedHandle);
    // (199, 99) is the last pixel of the 200 by 100 texture, index 19999, so the repaint filled
    // the texture out to the new size.
    EXPECT_EQ(pixels[99 * 200 + 199], ViewPatternPixel(browser->GetIdentifier(), 199, 99));

    // The same size again still gives a new texture.
    const Pelto::SharedTextureInfo again = client->ResizeBrowser(created.hwnd, 200, 100);
    EXPECT_NE(again.sharedHandle, info.sharedHandle);
}

TEST_F(BrowserRenderTest, ResizeFromAnotherThreadIsPostedAndItsResultIsEmpty) {
    const auto created = CreateBrowser(Width, Height);
    // The info starts out nonzero, so an empty result proves the call wrote it.
    Pelto::SharedTextureInfo info{1, 2, 3, 4, 5};
    // A resize called from another thread returns an empty info rather than a texture.
    std::thread([&] { info = client->ResizeBrowser(created.hwnd, 200, 100); }).join();
    EXPECT_EQ(info, Pelto::SharedTextureInfo{});
    // The surface keeps its old width until the main thread runs a loop pass.
    EXPECT_EQ(client->SurfaceOf(created.hwnd)->GetWidth(), Width);
    Pump();
    EXPECT_EQ(client->SurfaceOf(created.hwnd)->GetWidth(), 200);
}

TEST_F(BrowserRenderTest, ResizeOfAnUnknownWindowOrToAnUnusableSizeGivesAnEmptyInfo) {
    const auto created = CreateBrowser(Width, Height);
    // An unknown window, a width of 0 and a height of 20000 each give an empty info.
    for (auto [window, width, height] :
         {std::tuple{std::uint64_t{0x4242}, 100, 100}, {created.hwnd, 0, 100}, {created.hwnd, 100, 20000}}) {
        EXPECT_EQ(client->ResizeBrowser(window, width, height), Pelto::SharedTextureInfo{});
    }
}

TEST_F(BrowserRenderTest, ViewRectIsTheHiddenWindowSize) {
    const auto created = CreateBrowser(123, 45);
    CefRect rect;
    // The view rect is the size the browser was created with, with its origin at 0, 0.
    client->GetViewRect(FindBrowser(created.hwnd), rect);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 123);
    EXPECT_EQ(rect.height, 45);
}

} // namespace
} // namespace Vantrel::Testing
