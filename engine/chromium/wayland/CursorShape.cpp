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

// Filled from pelto-wayland-probe --cursors (docs/wayland-display.md tells how).
constexpr std::pair<std::uint64_t, CursorShape> KnownCursors[] = {
    {0, CursorShape::Unknown},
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
