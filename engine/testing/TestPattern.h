// The pixels the test engine paints, so that a host can check what reached its texture.
#pragma once

#include <cstdint>

namespace Vantrel::Engine::Testing {

/// BGRA pixel (as a little-endian 32-bit value) of a view frame of browser `browserId` at (x, y).
constexpr std::uint32_t ViewPatternPixel(int browserId, int x, int y) {
    const auto blue = static_cast<std::uint32_t>(x) & 0xFFu;
    const auto green = static_cast<std::uint32_t>(y) & 0xFFu;
    const auto red = static_cast<std::uint32_t>(browserId * 37) & 0xFFu;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

/// Every pixel of a popup frame of browser `browserId`.
constexpr std::uint32_t PopupPatternPixel(int browserId) {
    return 0xFF00FF00u | (static_cast<std::uint32_t>(browserId) & 0xFFu);
}

} // namespace Vantrel::Engine::Testing
