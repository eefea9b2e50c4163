// Where a popup goes: the xdg_positioner rules (anchor, gravity, offset, constraint adjustments).
#pragma once

#include "engine/chromium/wayland/WaylandDisplay.h"

#include <cstdint>

namespace Vantrel::Engine::Chromium::Wayland {

/// A popup's positioning rules. Anchor and gravity use xdg_positioner's numbers (0 none, 1 top, 2 bottom,
/// 3 left, 4 right, 5 top-left, 6 bottom-left, 7 top-right, 8 bottom-right); constraint adjustment its bits
/// (1 slide x, 2 slide y, 4 flip x, 8 flip y, 16 resize x, 32 resize y).
struct PopupPositioner {
    int width = 0;
    int height = 0;
    PixelRect anchorRect;
    std::uint32_t anchor = 0;
    std::uint32_t gravity = 0;
    std::uint32_t constraintAdjustment = 0;
    int offsetX = 0;
    int offsetY = 0;

    /// True once a size and an anchor rectangle were set, as a popup needs.
    bool IsComplete() const {
        return width > 0 && height > 0 && anchorRect.width >= 0 && anchorRect.height >= 0;
    }
};

/// The popup's window rectangle, relative to its parent's window geometry, after the adjustments the rules
/// allow for keeping it inside `bounds` (same coordinates). Flip is tried before slide, slide before resize,
/// as xdg_positioner orders them.
PixelRect PlacePopup(const PopupPositioner& positioner, const PixelRect& bounds);

/// The smallest rectangle holding both; an empty one adds nothing.
PixelRect UniteRects(const PixelRect& first, const PixelRect& second);

/// The part of `rect` inside `bounds`; empty (all zero) when they do not meet.
PixelRect IntersectRects(const PixelRect& rect, const PixelRect& bounds);

} // namespace Vantrel::Engine::Chromium::Wayland
