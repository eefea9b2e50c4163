// Frames from the compositor against a fake display and render handler: what reaches the texture, where
// popups go, and which mouse input goes through the seat.
#include "engine/chromium/CompositorCapture.h"
#include "tests/engine/FakeCapturePage.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Vantrel::Engine::Chromium;
namespace Wayland = Vantrel::Engine::Chromium::Wayland;
using Vantrel::Testing::FakePage;

class FakeDisplay : public CaptureDisplay {
public:
    void Configure(Wayland::SurfaceId window, int width, int height) override {
        calls.push_back("configure " + std::to_string(window) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
    }
    void PointerMotion(Wayland::SurfaceId window, double x, double y) override {
        calls.push_back("motion " + std::to_string(window) + " " + std::to_string(static_cast<int>(x)) + "," +
                        std::to_string(static_cast<int>(y)));
    }
    void PointerButton(std::uint32_t button, bool pressed) override {
        calls.push_back("button " + std::to_string(button) + (pressed ? " down" : " up"));
    }
    void PointerAxis(double, double dy) override {
        calls.push_back("axis " + std::to_string(static_cast<int>(dy)));
    }
    void PointerLeave() override { calls.push_back("leave"); }

    std::vector<std::string> calls;
};

// A texture of the view's size, written as BrowserClient writes it: view frames through the destination,
// popups through OnPaint at the place OnPopupSize gave.
class FakeTexture : public CefRenderHandler {
public:
    void GetViewRect(CefRefPtr<CefBrowser>, CefRect&) override {}
    void* GetPaintDestination(CefRefPtr<CefBrowser>, int w, int h, std::size_t& rowPitch) override {
        if (w != width || h != height)
            return nullptr;
        rowPitch = static_cast<std::size_t>(width) * 4;
        return pixels.data();
    }
    void OnPaintWritten(CefRefPtr<CefBrowser>, const RectList& dirtyRects) override {
        dirty.push_back(dirtyRects.at(0));
    }
    void OnPaint(CefRefPtr<CefBrowser>, cef_paint_element_type_t type, const RectList&, const void* buffer,
                 int w, int h) override {
        ASSERT_EQ(type, PET_POPUP);
        ++popupPaints;
        const auto* from = static_cast<const std::uint8_t*>(buffer);
        for (int row = 0; row < h; ++row)
            std::copy_n(from + static_cast<std::size_t>(row * w) * 4, w * 4,
                        At(popupPlace.x, popupPlace.y + row));
    }
    void OnPopupShow(CefRefPtr<CefBrowser>, bool show) override {
        popupEvents.push_back(show ? "show" : "hide");
    }
    void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect& rect) override { popupPlace = rect; }

    void Resize(int w, int h) {
        width = w;
        height = h;
        pixels.assign(static_cast<std::size_t>(w * h) * 4, 0);
    }
    std::uint8_t* At(int x, int y) { return pixels.data() + static_cast<std::size_t>(y * width + x) * 4; }

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<CefRect> dirty;
    std::vector<std::string> popupEvents;
    CefRect popupPlace;
    int popupPaints = 0;
    IMPLEMENT_REFCOUNTING(FakeTexture);
};

// A committed buffer of one colour, BGRA.
struct Buffer {
    Buffer(int w, int h, std::array<std::uint8_t, 4> colour, Wayland::PixelRect damage,
           Wayland::PixelFormat format = Wayland::PixelFormat::Argb8888)
        : pixels(static_cast<std::size_t>(w * h), colour) {
        view = {reinterpret_cast<const std::uint8_t*>(pixels.data()), w, h, w * 4, format, damage};
    }
    std::vector<std::array<std::uint8_t, 4>> pixels;
    Wayland::FrameView view;
};

std::array<int, 4> Box(const CefRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

std::array<std::uint8_t, 4> Pixel(FakeTexture& texture, int x, int y) {
    const std::uint8_t* at = texture.At(x, y);
    return {at[0], at[1], at[2], at[3]};
}

// Chromium's windows are at least this wide: narrower views are their top left, laid out by emulation.
constexpr int Window = 500;
constexpr std::array<std::uint8_t, 4> Red{0, 0, 255, 255};
constexpr std::array<std::uint8_t, 4> Blue{255, 0, 0, 255};

class CompositorCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        page.view = {0, 0, 8, 4};
        texture->Resize(8, 4);
        page.handler = texture;
        capture.Pair(display, 7);
    }

    FakePage page;
    FakeDisplay display;
    CefRefPtr<FakeTexture> texture = new FakeTexture();
    CompositorCapture capture{page, [] { return std::chrono::steady_clock::time_point{}; }, "pelto-1234-1"};
};

TEST_F(CompositorCaptureTest, NamesItsWindowAndConfiguresItAtTheViewsSize) {
    Json::Value params(Json::objectValue);
    capture.DescribeTarget(params);
    EXPECT_TRUE(params["newWindow"].asBool());
    EXPECT_EQ(params["url"].asString(), "data:text/html,<title>pelto-1234-1</title>");
    EXPECT_EQ(display.calls, std::vector<std::string>{"configure 7 500x4"});
    ASSERT_EQ(page.Methods(), std::vector<std::string>{"Emulation.setDeviceMetricsOverride"});
    EXPECT_EQ(page.sent.front().params["width"].asInt(), 8);
    EXPECT_TRUE(capture.WantsFrames());
    page.live = false;
    EXPECT_FALSE(capture.WantsFrames());
}

TEST_F(CompositorCaptureTest, OnlyTheDamagedRectangleReachesTheTexture) {
    capture.WindowFrame(Buffer(Window, 4, Red, {0, 0, 8, 4}).view);
    EXPECT_EQ(Pixel(*texture, 7, 3), Red);
    capture.WindowFrame(Buffer(Window, 4, Blue, {2, 1, 3, 2}).view);
    ASSERT_EQ(texture->dirty.size(), 2u);
    EXPECT_EQ(Box(texture->dirty[0]), (std::array<int, 4>{0, 0, 8, 4}));
    EXPECT_EQ(Box(texture->dirty[1]), (std::array<int, 4>{2, 1, 3, 2}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Pixel(*texture, x, y), x >= 2 && x < 5 && y >= 1 && y < 3 ? Blue : Red)
                << x << "," << y;
    // A buffer without alpha arrives opaque; one without damage changes nothing.
    capture.WindowFrame(Buffer(Window, 4, {1, 2, 3, 0}, {0, 0, 1, 1}, Wayland::PixelFormat::Xrgb8888).view);
    EXPECT_EQ(Pixel(*texture, 0, 0), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
    capture.WindowFrame(Buffer(Window, 4, Red, {}).view);
    EXPECT_EQ(texture->dirty.size(), 3u);
}

// A frame reaches the texture once the browser is live and only at the texture's size; the new texture of a
// resize gets the whole frame, even when the window never drew at another size.
TEST_F(CompositorCaptureTest, TheTextureGetsWholeFramesOfItsOwnSize) {
    page.live = false;
    capture.WindowFrame(Buffer(Window, 4, Red, {0, 0, 8, 4}).view);
    capture.WindowFrame(Buffer(Window, 4, Blue, {0, 0, 1, 1}).view);
    EXPECT_TRUE(texture->dirty.empty());
    page.live = true;
    capture.Pump();
    ASSERT_EQ(texture->dirty.size(), 1u);
    EXPECT_EQ(Box(texture->dirty[0]), (std::array<int, 4>{0, 0, 8, 4}));
    EXPECT_EQ(Pixel(*texture, 0, 0), Blue);

    page.view = {0, 0, 6, 2};
    texture->Resize(6, 2);
    capture.Resize(page.view);
    EXPECT_EQ(display.calls.back(), "configure 7 500x2");
    capture.WindowFrame(Buffer(Window, 4, Red, {0, 0, 2, 2}).view);
    EXPECT_EQ(texture->dirty.size(), 1u);
    capture.WindowFrame(Buffer(Window, 2, Blue, {0, 0, 1, 1}).view);
    EXPECT_EQ(Box(texture->dirty.back()), (std::array<int, 4>{0, 0, 6, 2}));

    page.view = {0, 0, 6, 2};
    texture->Resize(6, 2);
    capture.Resize(page.view);
    capture.Pump();
    EXPECT_EQ(Box(texture->dirty.back()), (std::array<int, 4>{0, 0, 6, 2}));
    EXPECT_EQ(Pixel(*texture, 5, 1), Blue);
}

TEST_F(CompositorCaptureTest, APopupIsBlendedOverTheViewAtItsPlaceAndTheViewReturnsWhenItGoes) {
    capture.WindowFrame(Buffer(Window, 4, Red, {0, 0, 8, 4}).view);
    // Half transparent green, premultiplied, partly beyond the view's right edge.
    capture.PopupShown(9, {6, 1, 4, 2});
    EXPECT_EQ(texture->popupEvents, std::vector<std::string>{"show"});
    EXPECT_EQ(Box(texture->popupPlace), (std::array<int, 4>{6, 1, 2, 2}));
    capture.PopupFrame(9, Buffer(4, 2, {0, 128, 0, 128}, {0, 0, 4, 2}).view);
    EXPECT_EQ(Pixel(*texture, 6, 1), (std::array<std::uint8_t, 4>{0, 128, 127, 255}));
    EXPECT_EQ(Pixel(*texture, 5, 1), Red);
    // A view frame under it is followed by the popup again, as the render handler asks.
    capture.WindowFrame(Buffer(Window, 4, Blue, {0, 0, 8, 4}).view);
    capture.RepaintPopup();
    EXPECT_EQ(Pixel(*texture, 7, 2), (std::array<std::uint8_t, 4>{127, 128, 0, 255}));
    EXPECT_EQ(texture->popupPaints, 2);
    // Frames of another popup are not this one's.
    capture.PopupFrame(10, Buffer(4, 2, Red, {0, 0, 4, 2}).view);
    EXPECT_EQ(texture->popupPaints, 2);
    capture.PopupHidden(9);
    EXPECT_EQ(texture->popupEvents, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(Box(texture->dirty.back()), (std::array<int, 4>{6, 1, 2, 2}));
    EXPECT_EQ(Pixel(*texture, 7, 2), Blue);
}

// A protocol click on a popup's row closes it unchosen: while a popup is open the mouse goes through the
// seat.
TEST_F(CompositorCaptureTest, TheMouseGoesThroughTheSeatWhileAPopupIsOpen) {
    EXPECT_FALSE(capture.TakeMouseMove(3, 2));
    capture.PopupShown(9, {2, 2, 4, 2});
    EXPECT_TRUE(capture.TakeMouseMove(3, 2));
    EXPECT_TRUE(capture.TakeMouseButton(3, 3, 0x110, true));
    EXPECT_TRUE(capture.TakeMouseWheel(3, 3, 0, -120));
    capture.PopupHidden(9);
    EXPECT_FALSE(capture.TakeMouseButton(3, 3, 0x110, false));
    EXPECT_EQ(display.calls,
              (std::vector<std::string>{"configure 7 500x4", "motion 7 3,2", "motion 7 3,3",
                                        "button 272 down", "motion 7 3,3", "axis 10", "leave"}));
}

} // namespace
