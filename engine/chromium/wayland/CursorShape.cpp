#include "engine/chromium/wayland/CursorShape.h"

#include <utility>

namespace Vantrel::Engine::Chromium::Wayland {

namespace {

constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t FnvPrime = 0x100000001b3ull;

std::uint64_t Mix(std::uint64_t hash, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte)
        hash = (hash ^ ((value >> (8 * byte)) & 0xff)) * FnvPrime;
    return hash;
}

// Chromium 156 on Debian 12 draws its cursors from the Adwaita theme (adwaita-icon-theme 43) at 24 pixels;
// surveyed with pelto-wayland-probe --cursors, one CSS cursor per line. CSS cursors a host has no system
// cursor for are the arrow, as in the cursor table of docs/platform.md.
constexpr std::pair<std::uint64_t, CursorShape> KnownCursors[] = {
    {0xdc3b99b0b88c432eull, CursorShape::Arrow},       // default
    {0xaaa7e7ff7b32f97cull, CursorShape::Arrow},       // context-menu
    {0xd258a0fb960b0042ull, CursorShape::Arrow},       // cell
    {0xa5bc5a6a6004a0bcull, CursorShape::Arrow},       // alias
    {0x52a6b87feb849626ull, CursorShape::Arrow},       // copy
    {0x65415bf3dab0913aull, CursorShape::Arrow},       // zoom-in
    {0x0276af06e61ae6bfull, CursorShape::Arrow},       // zoom-out
    {0x3800dc2cedaa392dull, CursorShape::Hand},        // pointer
    {0x75f17ec6a97ef375ull, CursorShape::Hand},        // grab
    {0x5a14881f5062ca4cull, CursorShape::Hand},        // grabbing
    {0x120a8b319f229fd5ull, CursorShape::IBeam},       // text
    {0x59fc04d11e06c1ffull, CursorShape::IBeam},       // vertical-text
    {0x7e2cf1c8ad677e33ull, CursorShape::Wait},        // wait
    {0xbfb27d0d815c3a97ull, CursorShape::AppStarting}, // progress
    {0xb54532c32befd4c0ull, CursorShape::Cross},       // crosshair
    {0xc3c28fa8d6528b9cull, CursorShape::Help},        // help
    {0xa52d7bf03a5b68acull, CursorShape::No},          // not-allowed
    {0x7a101f91a1b9cf2dull, CursorShape::No},          // no-drop
    {0x767b52a5d71536ecull, CursorShape::SizeAll},     // move, all-scroll
    {0x58fd31bc08e2c2e2ull, CursorShape::SizeWe},      // ew-resize, col-resize
    {0x0de856c10f7767e7ull, CursorShape::SizeWe},      // e-resize
    {0xbf432bacad3c53aaull, CursorShape::SizeWe},      // w-resize
    {0x7f54257b612980f0ull, CursorShape::SizeNs},      // ns-resize, row-resize
    {0x019604e0a1acae10ull, CursorShape::SizeNs},      // n-resize
    {0x6a35d60ef016717aull, CursorShape::SizeNs},      // s-resize
    {0x69cbb3f8486d61e4ull, CursorShape::SizeNwse},    // nwse-resize
    {0x07a674f51f559a40ull, CursorShape::SizeNwse},    // nw-resize
    {0x730c46af4b2e87d7ull, CursorShape::SizeNwse},    // se-resize
    {0xf4f3b4f237d9385bull, CursorShape::SizeNesw},    // nesw-resize
    {0xed5752e86adac883ull, CursorShape::SizeNesw},    // ne-resize
    {0xe7e92bd671e8e162ull, CursorShape::SizeNesw},    // sw-resize
};

} // namespace

std::uint64_t CursorFingerprint(const CursorImage& cursor) {
    std::uint64_t hash = Mix(Mix(FnvOffset, static_cast<std::uint32_t>(cursor.width)),
                             static_cast<std::uint32_t>(cursor.height));
    if (!cursor.pixels)
        return hash;
    for (int row = 0; row < cursor.height; ++row) {
        const std::uint8_t* line =
            cursor.pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(cursor.stride);
        for (int byte = 0; byte < cursor.width * 4; ++byte)
            hash = (hash ^ line[byte]) * FnvPrime;
    }
    return hash;
}

CursorShape ClassifyCursor(const CursorImage& cursor) {
    if (!cursor.pixels || cursor.width <= 0 || cursor.height <= 0)
        return CursorShape::Hidden;
    const std::uint64_t fingerprint = CursorFingerprint(cursor);
    for (const auto& [known, shape] : KnownCursors)
        if (known == fingerprint)
            return shape;
    return CursorShape::Unknown;
}

const char* CursorShapeName(CursorShape shape) {
    static constexpr const char* names[] = {"unknown",  "hidden",    "arrow",     "i-beam",       "wait",
                                            "cross",    "size-nwse", "size-nesw", "size-we",      "size-ns",
                                            "size-all", "no",        "hand",      "app-starting", "help"};
    const auto index = static_cast<std::size_t>(shape);
    return index < std::size(names) ? names[index] : "unknown";
}

} // namespace Vantrel::Engine::Chromium::Wayland
