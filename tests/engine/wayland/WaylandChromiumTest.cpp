// The display with full Chromium on it: the page's pixels arrive, a select's list opens as a popup at its
// place and a pointer click chooses an option, and the cursor images classify as a desktop browser shows
// them.
#include "engine/chromium/wayland/CursorShape.h"
#include "engine/chromium/wayland/WaylandDisplay.h"
#include "tools/wayland/ChromiumOnDisplay.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstring>

namespace Vantrel::Testing {
namespace {

using namespace Engine::Chromium::Wayland;
using namespace std::chrono_literals;

constexpr const char* Page =
    "data:text/html,<body style='margin:0;background:%2300ff00'>"
    "<select id=s style='position:absolute;left:20px;top:100px;width:200px;font-size:20px'"
    " onchange='document.title=\"chose-\"+this.value'><option>a</option><option>b</option><option>c</option>"
    "</select>"
    "<p style='position:absolute;left:20px;top:300px;font-size:40px;margin:0'>Some text</p>"
    "<a href='%23x' style='position:absolute;left:20px;top:400px;font-size:40px'>A link</a>"
    "<textarea style='position:absolute;left:400px;top:100px;width:200px;height:100px'></textarea></body>";

struct PageWatch : WaylandDisplayObserver {
    SurfaceId window = 0;
    std::string title;
    std::uint32_t cornerPixel = 0; // the window's pixel at (600, 600), 0xAARRGGBB
    PixelRect popup;
    bool popupShown = false;
    bool popupPainted = false;
    std::uint32_t thirdRowPixel = 0; // the popup's pixel at half its width, 5/6 of its height, 0x..RRGGBB
    CursorShape cursor = CursorShape::Unknown;
    int cursorChanges = 0;

    void OnToplevelAppeared(SurfaceId toplevel, const std::string&, const std::string&) override {
        window = toplevel;
    }
    void OnToplevelTitleChanged(SurfaceId, const std::string& newTitle) override { title = newTitle; }
    void OnToplevelFrame(SurfaceId, const FrameView& frame) override {
        if (frame.width > 600 && frame.height > 600)
            std::memcpy(&cornerPixel, frame.pixels + 600 * static_cast<std::size_t>(frame.stride) + 600 * 4,
                        4);
    }
    void OnPopupShown(SurfaceId, SurfaceId, const PixelRect& placement) override {
        popup = placement;
        popupShown = true;
    }
    void OnPopupMoved(SurfaceId, const PixelRect& placement) override { popup = placement; }
    void OnPopupFrame(SurfaceId, const FrameView& frame) override {
        popupPainted = true;
        const std::size_t y = static_cast<std::size_t>(frame.height) * 5 / 6;
        std::memcpy(&thirdRowPixel,
                    frame.pixels + y * static_cast<std::size_t>(frame.stride) + frame.width / 2 * 4, 4);
    }
    void OnPopupHidden(SurfaceId) override { popupShown = popupPainted = false; }
    void OnCursorChanged(SurfaceId, const CursorImage& image) override {
        cursor = ClassifyCursor(image);
        ++cursorChanges;
    }
};

std::uint32_t Now() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

class WaylandChromiumTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(Tools::FullChromium, X_OK) != 0)
            GTEST_SKIP() << Tools::FullChromium << " is not installed";
        display = WaylandDisplay::Create(watch, {});
        ASSERT_TRUE(display);
        ASSERT_FALSE(chromium.Start(*display, Page));
        ASSERT_TRUE(Serve([&] { return (watch.cornerPixel & 0xffffff) == 0x00ff00; }, 60s))
            << "no frame with the page's background";
    }

    bool Serve(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return Tools::ServeDisplayUntil(*display, done, limit);
    }

    // Moves the pointer to (x, y) and waits for the cursor Chromium sets there.
    CursorShape CursorAt(double x, double y) {
        display->PointerMotion(watch.window, x - 1, y, Now());
        display->PointerMotion(watch.window, x, y, Now());
        const int before = watch.cursorChanges;
        Serve([&] { return watch.cursorChanges > before; }, 5s);
        // Chromium may set an intermediate cursor first; what stays is what counts.
        Serve([] { return false; }, 300ms);
        return watch.cursor;
    }

    void Click(double x, double y) {
        display->PointerMotion(watch.window, x, y, Now());
        display->PointerButton(BTN_LEFT, true, Now());
        display->PointerButton(BTN_LEFT, false, Now());
        display->Flush();
    }

    PageWatch watch;
    std::unique_ptr<WaylandDisplay> display;
    Tools::ChromiumOnDisplay chromium;
};

TEST_F(WaylandChromiumTest, SelectListOpensAsAPopupAtItsPlaceAndAClickChooses) {
    Click(100, 110);
    ASSERT_TRUE(Serve([&] { return watch.popupShown && watch.popupPainted; })) << "the list did not open";
    // The list opens at the select's box, below or over it.
    EXPECT_GE(watch.popup.x, 15);
    EXPECT_LE(watch.popup.x, 30);
    EXPECT_GE(watch.popup.y, 95);
    EXPECT_LE(watch.popup.y, 150);
    EXPECT_GE(watch.popup.width, 190);
    const PixelRect list = watch.popup;
    // The third of three rows, pointed at first as a hand would: the list takes the row under the pointer
    // (and draws it highlighted) only once it has seen the pointer move there, which a busy machine delays.
    // The list's first frame is blank (the format may leave the top byte undefined).
    const auto rowColour = [&] { return watch.thirdRowPixel & 0xffffff; };
    ASSERT_TRUE(Serve([&] { return rowColour() != 0; })) << "the list's rows were not drawn";
    const std::uint32_t unlit = rowColour();
    const double rowX = list.x + list.width / 2;
    const double rowY = list.y + list.height * 5 / 6;
    display->PointerMotion(watch.window, rowX, rowY, Now());
    display->Flush();
    ASSERT_TRUE(Serve([&] { return rowColour() != unlit; })) << "the row was not highlighted";
    Click(rowX, rowY);
    EXPECT_TRUE(Serve([&] { return watch.title.rfind("chose-c", 0) == 0; })) << "title: " << watch.title;
    EXPECT_TRUE(Serve([&] { return !watch.popupShown; }));
}

TEST_F(WaylandChromiumTest, CursorImagesClassifyAsTheElementsUnderThePointer) {
    EXPECT_EQ(CursorAt(50, 325), CursorShape::IBeam);
    EXPECT_EQ(CursorAt(60, 430), CursorShape::Hand);
    EXPECT_EQ(CursorAt(800, 600), CursorShape::Arrow);
    // A textarea's resize corner.
    EXPECT_EQ(CursorAt(594, 194), CursorShape::SizeNwse);
}

} // namespace
} // namespace Vantrel::Testing
