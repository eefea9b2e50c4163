// Host-side reader of pelto's shared textures: the read half of the frame counter's sequence lock.
#include "sdk/SharedTexture.h"

#include "platform/SharedMemory.h"
#include "render/gpu/PixelRows.h"
#include "render/gpu/SharedTextureLayout.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace Vantrel::Sdk {
namespace {

constexpr std::uint32_t BytesPerPixel = 4;
// Pelto writes a frame in about a millisecond at 60 frames a second, so a few attempts nearly always do.
constexpr int MaxCopyAttempts = 64;

std::error_code CheckHeader(const Gpu::SharedTextureHeader& header, std::size_t objectSize) {
    if (header.magic != Gpu::SharedTextureMagic) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (header.version != Gpu::SharedTextureVersion) {
        return std::make_error_code(std::errc::not_supported);
    }
    const std::size_t pixelBytes = objectSize - Gpu::SharedTexturePixelOffset;
    const bool fits = header.width > 0 && header.height > 0 &&
                      std::uint64_t{header.rowPitch} >= std::uint64_t{header.width} * BytesPerPixel &&
                      header.height <= pixelBytes / header.rowPitch;
    return fits ? std::error_code() : std::make_error_code(std::errc::invalid_argument);
}

std::uint64_t LoadCounter(std::uint64_t* counter, std::memory_order order) {
    return std::atomic_ref<std::uint64_t>(*counter).load(order);
}

} // namespace

SharedTexture::SharedTexture() = default;
SharedTexture::~SharedTexture() = default;
SharedTexture::SharedTexture(SharedTexture&&) noexcept = default;
SharedTexture& SharedTexture::operator=(SharedTexture&&) noexcept = default;

std::error_code SharedTexture::Open(std::uint64_t sharedHandle, SharedTexture& texture) {
    Platform::SharedMemory memory;
    if (const std::error_code error =
            Platform::SharedMemory::OpenReadOnly(Gpu::SharedTextureName(sharedHandle), memory)) {
        return error;
    }
    if (memory.Size() < Gpu::SharedTexturePixelOffset) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Gpu::SharedTextureHeader header;
    std::memcpy(&header, memory.Bytes(), sizeof header);
    if (const std::error_code error = CheckHeader(header, memory.Size())) {
        return error;
    }
    texture = SharedTexture();
    texture.handle = sharedHandle;
    texture.width = header.width;
    texture.height = header.height;
    texture.rowPitch = header.rowPitch;
    texture.format = header.format;
    // The mapping is read-only; the counter is only ever loaded through this pointer.
    auto* bytes = const_cast<std::byte*>(memory.Bytes());
    texture.frameCounter =
        reinterpret_cast<std::uint64_t*>(bytes + offsetof(Gpu::SharedTextureHeader, frameCounter));
    texture.pixels = memory.Bytes() + Gpu::SharedTexturePixelOffset;
    texture.memory = std::make_unique<Platform::SharedMemory>(std::move(memory));
    return {};
}

std::uint64_t SharedTexture::FrameNumber() const {
    return IsOpen() ? LoadCounter(frameCounter, std::memory_order_acquire) / 2 : 0;
}

// Sequence-lock reader: copy between two loads of the counter and keep the copy only if it was even and
// unchanged. The pixels are read while pelto may be writing them; a copy that overlapped is discarded.
std::error_code SharedTexture::CopyFrame(std::span<std::byte> destination, std::size_t destinationPitch,
                                         std::uint64_t& frameNumber) const {
    const std::size_t rowBytes = std::size_t{width} * BytesPerPixel;
    if (!IsOpen() || destinationPitch < rowBytes ||
        destination.size() < destinationPitch * (height - 1) + rowBytes) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    for (int attempt = 0; attempt < MaxCopyAttempts; ++attempt) {
        const std::uint64_t before = LoadCounter(frameCounter, std::memory_order_acquire);
        if (before % 2 == 0) {
            Gpu::CopyPixelRows(destination.data(), destinationPitch, pixels, rowPitch, rowBytes, height);
            Gpu::OrderPixelsBeforeCounter();
            if (LoadCounter(frameCounter, std::memory_order_relaxed) == before) {
                frameNumber = before / 2;
                return {};
            }
        }
        std::this_thread::yield();
    }
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

} // namespace Vantrel::Sdk
