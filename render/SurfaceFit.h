// The fit check and row copy every backend's paint uses.
#pragma once

#include "wire/PixelRows.h"

#include <cstddef>
#include <cstdint>

namespace Vantrel {

/// Whether an image of width x height at (x, y) lies inside a surface of surfaceWidth x surfaceHeight. In 64
/// bits, so that no coordinate near the int limits can wrap into a false fit.
constexpr bool ImageFits(std::uint32_t surfaceWidth, std::uint32_t surfaceHeight, std::int32_t width,
                         std::int32_t height, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
           std::int64_t{x} + width <= std::int64_t{surfaceWidth} &&
           std::int64_t{y} + height <= std::int64_t{surfaceHeight};
}

/// Whether an image of width x height covers a surface of surfaceWidth x surfaceHeight exactly.
constexpr bool IsWholeSurface(std::uint32_t surfaceWidth, std::uint32_t surfaceHeight, std::int32_t width,
                              std::int32_t height) {
    return width >= 0 && height >= 0 && static_cast<std::uint32_t>(width) == surfaceWidth &&
           static_cast<std::uint32_t>(height) == surfaceHeight;
}

/// Copies a BGRA image whose rows are width * 4 bytes apart into a surface of `pitch` bytes a row, its
/// top-left corner at (x, y); the caller has checked the fit.
inline void CopyImageRows(std::byte* surface, std::size_t pitch, const void* pixels, std::int32_t width,
                          std::int32_t height, std::int32_t x, std::int32_t y) {
    constexpr std::size_t BytesPerPixel = 4;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * BytesPerPixel;
    Pelto::CopyPixelRows(
        surface + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * BytesPerPixel, pitch,
        static_cast<const std::byte*>(pixels), rowBytes, rowBytes, static_cast<std::size_t>(height));
}

} // namespace Vantrel
