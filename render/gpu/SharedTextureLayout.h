// Layout of a shared texture's memory object: the contract between pelto (writer) and the host (reader).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vantrel::Gpu {

/// The object starts with this header; the pixels follow at SharedTexturePixelOffset, `height` rows
/// of `rowPitch` bytes each, `width` BGRA pixels per row. All numbers are little-endian.
///
/// `frameCounter` is a sequence lock: it is odd while pelto copies a frame into the pixels and even
/// when they hold a complete frame; each published frame adds 2. A reader copies the pixels between
/// two reads of the counter and keeps the copy only when both reads are equal and even. Zero means
/// no frame has been published yet (the pixels are all zero).
struct SharedTextureHeader {
    std::uint32_t magic;    ///< SharedTextureMagic
    std::uint32_t version;  ///< SharedTextureVersion
    std::uint32_t width;    ///< pixels
    std::uint32_t height;   ///< pixels
    std::uint32_t rowPitch; ///< bytes from one row to the next, at least width * 4
    std::uint32_t format;   ///< DXGI format code, 87 (B8G8R8A8_UNORM)
    std::uint64_t frameCounter;
    std::uint8_t reserved[32]; ///< zero
};

static_assert(sizeof(SharedTextureHeader) == 64);
static_assert(offsetof(SharedTextureHeader, frameCounter) == 24);

/// "PTEX" read as a little-endian 32-bit number.
inline constexpr std::uint32_t SharedTextureMagic = 0x58455450;
inline constexpr std::uint32_t SharedTextureVersion = 1;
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

} // namespace Vantrel::Gpu
