// Layout of a shared texture's memory object: the contract between pelto (writer) and the host (reader).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vantrel::Pelto {

/// A rectangle of texture pixels; empty when width or height is 0.
struct TextureArea {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool IsEmpty() const { return width == 0 || height == 0; }
    bool operator==(const TextureArea&) const = default;
};

/// The smallest area holding both.
inline TextureArea Union(const TextureArea& first, const TextureArea& second) {
    if (first.IsEmpty())
        return second;
    if (second.IsEmpty())
        return first;
    const std::uint32_t left = std::min(first.x, second.x);
    const std::uint32_t top = std::min(first.y, second.y);
    const std::uint32_t right = std::max(first.x + first.width, second.x + second.width);
    const std::uint32_t bottom = std::max(first.y + first.height, second.y + second.height);
    return {left, top, right - left, bottom - top};
}

/// The part of `area` inside a texture of this size; empty when none is.
inline TextureArea Clipped(const TextureArea& area, std::uint32_t width, std::uint32_t height) {
    if (area.x >= width || area.y >= height)
        return {};
    return {area.x, area.y, std::min(area.width, width - area.x), std::min(area.height, height - area.y)};
}

/// The object starts with this header; the pixels follow at SharedTexturePixelOffset, `height` rows
/// of `rowPitch` bytes each, `width` BGRA pixels per row. All numbers are little-endian.
///
/// `frameCounter` is a sequence lock: it is odd while pelto copies a frame into the pixels and even
/// when they hold a complete frame; each published frame adds 2. A reader copies the pixels between
/// two reads of the counter and keeps the copy only when both reads are equal and even. Zero means
/// no frame has been published yet (the pixels are all zero).
///
/// `changed` (version 2 on) is the part of the published frame that differs from the frame before it, so a
/// reader holding that frame copies only these pixels. It is written with the pixels, under the counter.
struct SharedTextureHeader {
    std::uint32_t magic;    ///< SharedTextureMagic
    std::uint32_t version;  ///< SharedTextureVersion
    std::uint32_t width;    ///< pixels
    std::uint32_t height;   ///< pixels
    std::uint32_t rowPitch; ///< bytes from one row to the next, at least width * 4
    std::uint32_t format;   ///< DXGI format code, 87 (B8G8R8A8_UNORM)
    std::uint64_t frameCounter;
    TextureArea changed;       ///< inside the texture; empty when the frame repeats the one before
    std::uint8_t reserved[16]; ///< zero
};

static_assert(sizeof(SharedTextureHeader) == 64);
static_assert(offsetof(SharedTextureHeader, frameCounter) == 24);
static_assert(offsetof(SharedTextureHeader, changed) == 32);

/// "PTEX" read as a little-endian 32-bit number.
inline constexpr std::uint32_t SharedTextureMagic = 0x58455450;
/// Versions only ever fill reserved bytes, so a reader takes any version from 1 on: version 1 has no
/// changed area (every frame counts as changed everywhere).
inline constexpr std::uint32_t SharedTextureVersion = 2;
/// The first version whose header carries the changed area.
inline constexpr std::uint32_t SharedTextureChangedAreaVersion = 2;
/// Where the pixels start; a cache-line boundary.
inline constexpr std::size_t SharedTexturePixelOffset = 64;

/// Name of the shared-memory object of a shared handle: "/PeltoTexture-" and 16 lowercase hex digits.
inline std::string SharedTextureName(std::uint64_t sharedHandle) {
    std::string name = "/PeltoTexture-0000000000000000";
    for (std::size_t digit = name.size(); sharedHandle != 0; sharedHandle >>= 4) {
        name[--digit] = "0123456789abcdef"[sharedHandle & 0xF];
    }
    return name;
}

// The pixels are plain memory, so fences order them against the counter. GCC warns that ThreadSanitizer
// does not model fences; it could not follow these pixels anyway, as writer and reader map them apart.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif

/// Writer, after making the counter odd: no pixel store may be seen before the odd value.
inline void OrderCounterBeforePixels() {
    std::atomic_thread_fence(std::memory_order_release);
}

/// Reader, after copying the pixels: every pixel load completes before the counter is read again.
inline void OrderPixelsBeforeCounter() {
    std::atomic_thread_fence(std::memory_order_acquire);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace Vantrel::Pelto
