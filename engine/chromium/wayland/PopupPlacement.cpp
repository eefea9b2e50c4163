/*
 * Computes a popup's rectangle from xdg_positioner-style rules and offers two rectangle helpers.
 * PlacePopup first places each axis on its own from the anchor point and gravity. When the bounds
 * are not empty, it then tries a mirrored flip per axis, slides, and finally cuts to the bounds,
 * each step only where the constraint adjustment bits allow it. Place does the shared one-axis
 * arithmetic, and PlaceX and PlaceY feed it the matching edge tests. UniteRects and IntersectRects
 * sum far edges in long and treat empty rectangles specially.
 */
#include "engine/chromium/wayland/PopupPlacement.h"

#include <algorithm>

namespace Vantrel::Engine::Chromium::Wayland {

namespace {

// xdg_positioner's anchor and gravity share their numbering.
enum Edge : std::uint32_t { None, Top, Bottom, Left, Right, TopLeft, BottomLeft, TopRight, BottomRight };
enum Adjustment : std::uint32_t { SlideX = 1, SlideY = 2, FlipX = 4, FlipY = 8, ResizeX = 16, ResizeY = 32 };

// Each of these four tests accepts the plain edge and its two corners, so a corner counts on both
// of its axes; None and unknown values match nothing and fall to centring.
bool PointsLeft(std::uint32_t edge) {
    return edge == Left || edge == TopLeft || edge == BottomLeft;
}
bool PointsRight(std::uint32_t edge) {
    return edge == Right || edge == TopRight || edge == BottomRight;
}
bool PointsUp(std::uint32_t edge) {
    return edge == Top || edge == TopLeft || edge == TopRight;
}
bool PointsDown(std::uint32_t edge) {
    return edge == Bottom || edge == BottomLeft || edge == BottomRight;
}

// Swaps left and right while keeping the vertical part, indexed by the enum's value: Left (3)
// becomes Right (4), TopLeft (5) becomes TopRight (7). Values past the table come back unchanged.
std::uint32_t MirrorX(std::uint32_t edge) {
    static constexpr std::uint32_t mirrored[] = {None,     Top,         Bottom,  Right,     Left,
                                                 TopRight, BottomRight, TopLeft, BottomLeft};
    return edge < std::size(mirrored) ? mirrored[edge] : edge;
}

// The vertical counterpart: Top (1) becomes Bottom (2), BottomRight (8) becomes TopRight (7);
// plain left and right stay.
std::uint32_t MirrorY(std::uint32_t edge) {
    static constexpr std::uint32_t mirrored[] = {None,       Bottom,  Top,         Left,    Right,
                                                 BottomLeft, TopLeft, BottomRight, TopRight};
    return edge < std::size(mirrored) ? mirrored[edge] : edge;
}

// One axis of the placement: where the anchor point lies on the anchor rectangle, and which way the popup
// grows from it.
int Place(int rectStart, int rectLength, bool anchorLow, bool anchorHigh, bool growLow, bool growHigh,
          int length, int offset) {
    // A low anchor takes the rectangle's start, a high one its end, and neither takes its middle.
    // Example: x 100 and width 40 give 140 for anchor Right and 120 for anchor None.
    const int anchorPoint = anchorLow    ? rectStart
                            : anchorHigh ? rectStart + rectLength
                                         : rectStart + rectLength / 2;
    // Low gravity puts the popup's far edge on the anchor point, high gravity its near edge, and
    // neither centres it. Continuing from 140 with length 60 and gravity Left gives start 80, and
    // an offset of 5 gives 85.
    const int start = growLow ? anchorPoint - length : growHigh ? anchorPoint : anchorPoint - length / 2;
    return start + offset;
}

int PlaceX(const PopupPositioner& rules) {
    return Place(rules.anchorRect.x, rules.anchorRect.width, PointsLeft(rules.anchor),
                 PointsRight(rules.anchor), PointsLeft(rules.gravity), PointsRight(rules.gravity),
                 rules.width, rules.offsetX);
}

int PlaceY(const PopupPositioner& rules) {
    return Place(rules.anchorRect.y, rules.anchorRect.height, PointsUp(rules.anchor),
                 PointsDown(rules.anchor), PointsUp(rules.gravity), PointsDown(rules.gravity), rules.height,
                 rules.offsetY);
}

// True when either edge pokes out; a popup exactly filling the bounds is inside. Example: start 90
// and length 20 in bounds 0..100 end at 110, so it is outside.
bool Outside(int start, int length, int boundsStart, int boundsLength) {
    return start < boundsStart || start + length > boundsStart + boundsLength;
}

// Slides into the bounds, keeping the start edge visible when the popup is larger than they are.
int Slide(int start, int length, int boundsStart, int boundsLength) {
    // Pulls the end inside first and then the start, so the start wins when both conflict.
    // Example: in bounds 0..100 with length 60, start 90 becomes 40; with length 150 it becomes
    // -50, then 0.
    start = std::min(start, boundsStart + boundsLength - length);
    return std::max(start, boundsStart);
}

// Cuts the popup to the bounds along one axis; left as it is when nothing would remain.
void Resize(int& start, int& length, int boundsStart, int boundsLength) {
    // Keeps the overlap of popup and bounds. Example: start 80 and length 60 in bounds 0..100 give
    // start 80, length 20; start 120 leaves no overlap (end 100 is not past 120), so nothing
    // changes.
    const int end = std::min(start + length, boundsStart + boundsLength);
    const int newStart = std::max(start, boundsStart);
    if (end > newStart)
        start = newStart, length = end - newStart;
}

} // namespace

PixelRect PlacePopup(const PopupPositioner& positioner, const PixelRect& bounds) {
    PixelRect placed{PlaceX(positioner), PlaceY(positioner), positioner.width, positioner.height};
    // An empty bounds rectangle means no constraint at all: flip, slide and resize are all
    // skipped.
    const bool boundless = bounds.IsEmpty();
    if (!boundless && Outside(placed.x, placed.width, bounds.x, bounds.width) &&
        (positioner.constraintAdjustment & FlipX)) {
        // A flip mirrors anchor and gravity, negates the offset and places the axis again; the
        // result is kept only if it fits wholly. Example: anchorRect x 100, width 40, anchor and
        // gravity Right, width 60 puts the popup at 140..200, past bounds 0..160; flipped to Left
        // it starts at 40 and fits.
        PopupPositioner flipped = positioner;
        flipped.anchor = MirrorX(positioner.anchor);
        flipped.gravity = MirrorX(positioner.gravity);
        flipped.offsetX = -positioner.offsetX;
        if (const int x = PlaceX(flipped); !Outside(x, placed.width, bounds.x, bounds.width))
            placed.x = x;
    }
    if (!boundless && Outside(placed.y, placed.height, bounds.y, bounds.height) &&
        (positioner.constraintAdjustment & FlipY)) {
        // The same flip for the vertical axis, tested on its own regardless of the horizontal
        // result.
        PopupPositioner flipped = positioner;
        flipped.anchor = MirrorY(positioner.anchor);
        flipped.gravity = MirrorY(positioner.gravity);
        flipped.offsetY = -positioner.offsetY;
        if (const int y = PlaceY(flipped); !Outside(y, placed.height, bounds.y, bounds.height))
            placed.y = y;
    }
    if (boundless)
        return placed;
    // Slide runs after both flips, so it starts from whatever position they left, and before
    // resize, so a popup that fits after sliding keeps its full size.
    if (positioner.constraintAdjustment & SlideX)
        placed.x = Slide(placed.x, placed.width, bounds.x, bounds.width);
    if (positioner.constraintAdjustment & SlideY)
        placed.y = Slide(placed.y, placed.height, bounds.y, bounds.height);
    // Resize comes last and trims what still lies outside; without it, a popup larger than the
    // bounds stays partly out, with its start pinned by Slide.
    if (positioner.constraintAdjustment & ResizeX)
        Resize(placed.x, placed.width, bounds.x, bounds.width);
    if (positioner.constraintAdjustment & ResizeY)
        Resize(placed.y, placed.height, bounds.y, bounds.height);
    return placed;
}

PixelRect UniteRects(const PixelRect& first, const PixelRect& second) {
    // Two empty inputs give the all-zero rectangle, so an empty rectangle's position never reaches
    // the result.
    if (first.IsEmpty())
        return second.IsEmpty() ? PixelRect{} : second;
    if (second.IsEmpty())
        return first;
    // Far edges are summed in long so x plus width is not computed in int, and each span is capped
    // at INT32_MAX. Example: (0,0,10,10) with (20,5,5,5) gives (0,0,25,10).
    const int left = std::min(first.x, second.x);
    const int top = std::min(first.y, second.y);
    const long right =
        std::max(static_cast<long>(first.x) + first.width, static_cast<long>(second.x) + second.width);
    const long bottom =
        std::max(static_cast<long>(first.y) + first.height, static_cast<long>(second.y) + second.height);
    return {left, top, static_cast<int>(std::min<long>(right - left, INT32_MAX)),
            static_cast<int>(std::min<long>(bottom - top, INT32_MAX))};
}

PixelRect IntersectRects(const PixelRect& rect, const PixelRect& bounds) {
    // Near edges take the larger start and far edges the smaller end, again summed in long.
    const long left = std::max<long>(rect.x, bounds.x);
    const long top = std::max<long>(rect.y, bounds.y);
    const long right =
        std::min(static_cast<long>(rect.x) + rect.width, static_cast<long>(bounds.x) + bounds.width);
    const long bottom =
        std::min(static_cast<long>(rect.y) + rect.height, static_cast<long>(bounds.y) + bounds.height);
    // Rectangles that only touch count as not meeting: for (0,0,10,10) and (10,0,5,5), right is 10
    // and left is 10, so the result is empty.
    if (right <= left || bottom <= top)
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

} // namespace Vantrel::Engine::Chromium::Wayland
