// Popup placement by xdg_positioner's rules, and the rectangle helpers damage goes through.
#include "engine/chromium/wayland/PopupPlacement.h"

#include <gtest/gtest.h>

namespace Vantrel::Engine::Chromium::Wayland {
namespace {

enum : std::uint32_t { None, Top, Bottom, Left, Right, TopLeft, BottomLeft, TopRight, BottomRight };
enum : std::uint32_t { SlideX = 1, SlideY = 2, FlipX = 4, FlipY = 8, ResizeX = 16, ResizeY = 32 };

struct Placement {
    const char* name;
    std::uint32_t anchor;
    std::uint32_t gravity;
    std::uint32_t adjustment;
    int offsetX;
    PixelRect expected;

    /// Where the placement puts a `width` x `height` popup at `anchorRect` of a 400x300 window.
    PixelRect In400x300(int width, int height, const PixelRect& anchorRect) const {
        const PopupPositioner rules{width, height, anchorRect, anchor, gravity, adjustment, offsetX, 0};
        return PlacePopup(rules, {0, 0, 400, 300});
    }
};

// A 100x50 popup at the anchor rectangle (100, 100, 40, 20) of a 400x300 window.
const Placement Placements[] = {
    {"below, growing right (a select list)", BottomLeft, BottomRight, 0, 0, {100, 120, 100, 50}},
    {"centred on the anchor rectangle", None, None, 0, 0, {70, 85, 100, 50}},
    {"above, growing left", TopRight, TopLeft, 0, 0, {40, 50, 100, 50}},
    {"right edge, offset", Right, BottomRight, 0, 5, {145, 110, 100, 50}},
};

TEST(PopupPlacementTest, AnchorGravityAndOffsetPlaceThePopup) {
    for (const Placement& placement : Placements) {
        SCOPED_TRACE(placement.name);
        EXPECT_EQ(placement.In400x300(100, 50, {100, 100, 40, 20}), placement.expected);
    }
}

// A 100x80 popup below an anchor near the window's bottom-right corner (350, 260, 40, 20) of a 400x300
// window.
const Placement Constrained[] = {
    {"no adjustment allowed: left outside", BottomLeft, BottomRight, 0, 0, {350, 280, 100, 80}},
    {"flipped up and left", BottomLeft, BottomRight, FlipX | FlipY, 0, {290, 180, 100, 80}},
    {"slid inside", BottomLeft, BottomRight, SlideX | SlideY, 0, {300, 220, 100, 80}},
    {"cut to the window", BottomLeft, BottomRight, ResizeX | ResizeY, 0, {350, 280, 50, 20}},
    {"flip wins over slide", BottomLeft, BottomRight, FlipY | SlideX, 0, {300, 180, 100, 80}},
};

TEST(PopupPlacementTest, ConstraintAdjustmentsKeepThePopupInsideTheWindow) {
    for (const Placement& placement : Constrained) {
        SCOPED_TRACE(placement.name);
        EXPECT_EQ(placement.In400x300(100, 80, {350, 260, 40, 20}), placement.expected);
    }
}

TEST(PopupPlacementTest, FlipThatWouldStillBeOutsideIsNotTaken) {
    // 250 high in a 300 high window with the anchor in the middle: neither below nor above fits.
    PopupPositioner rules{100, 250, {10, 140, 40, 20}, BottomLeft, BottomRight, FlipY, 0, 0};
    EXPECT_EQ(PlacePopup(rules, {0, 0, 400, 300}).y, 160);
}

TEST(PopupPlacementTest, RectanglesUniteAndIntersectWithoutOverflow) {
    EXPECT_EQ(UniteRects({}, {1, 2, 3, 4}), (PixelRect{1, 2, 3, 4}));
    EXPECT_EQ(UniteRects({0, 0, 10, 10}, {20, 5, 10, 10}), (PixelRect{0, 0, 30, 15}));
    EXPECT_EQ(UniteRects({0, 0, 10, 10}, {5, 5, -3, 10}), (PixelRect{0, 0, 10, 10}));
    EXPECT_EQ(IntersectRects({-5, -5, INT32_MAX, INT32_MAX}, {0, 0, 320, 200}), (PixelRect{0, 0, 320, 200}));
    EXPECT_EQ(IntersectRects({INT32_MAX, 0, INT32_MAX, 10}, {0, 0, 320, 200}), PixelRect{});
    EXPECT_EQ(IntersectRects({300, 190, 100, 100}, {0, 0, 320, 200}), (PixelRect{300, 190, 20, 10}));
}

} // namespace
} // namespace Vantrel::Engine::Chromium::Wayland
