// Host-side reader of pelto's shared textures: the read half of the frame counter's sequence lock.
#include "sdk/SharedTexture.h"

#include "platform/SharedMemory.h"
#include "wire/PixelRows.h"
#include "wire/SharedTextureLayout.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace Vantrel::Sdk {
namespace {

constexpr std::uint32_t BytesPerPixel = 4;
// Pelto writes a frame in about a millisecond at 60 frames a second, so a few attempts nearly always do.
constexpr int MaxCopyAttempts = 64;

std::error_code CheckHeader(const Pelto::SharedTextureHeader& header, std::size_t objectSize) {
    if (header.magic != Pelto::SharedTextureMagic) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (header.version == 0) {
        return std::make_error_code(std::errc::not_supported);
    }
    const std::size_t pixelBytes = objectSize - Pelto::SharedTexturePixelOffset;
    const bool fits = header.width > 0 && header.height > 0 &&
                      std::uint64_t{header.rowPitch} >= std::uint64_t{header.width} * BytesPerPixel &&
                      header.height <= pixelBytes / header.rowPitch;
    return fits ? std::error_code() : std::make_error_code(std::errc::invalid_argument);
}

// One read of the area pelto may be rewriting: checks and use must see the same numbers.
Pelto::TextureArea ChangedAreaOf(const Pelto::SharedTextureHeader& header) {
    Pelto::TextureArea area;
    std::memcpy(&area, &header.changed, sizeof area);
    return area;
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
            Platform::SharedMemory::OpenReadOnly(Pelto::SharedTextureName(sharedHandle), memory)) {
        return error;
    }
    if (memory.Size() < Pelto::SharedTexturePixelOffset) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Pelto::SharedTextureHeader header;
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
    texture.version = header.version;
    texture.header = reinterpret_cast<const Pelto::SharedTextureHeader*>(memory.Bytes());
    // The mapping is read-only; the counter is only ever loaded through this pointer.
    auto* bytes = const_cast<std::byte*>(memory.Bytes());
    texture.frameCounter =
        reinterpret_cast<std::uint64_t*>(bytes + offsetof(Pelto::SharedTextureHeader, frameCounter));
    texture.pixels = memory.Bytes() + Pelto::SharedTexturePixelOffset;
    texture.memory = std::make_unique<Platform::SharedMemory>(std::move(memory));
    return {};
}

std::uint64_t SharedTexture::FrameNumber() const {
    return IsOpen() ? LoadCounter(frameCounter, std::memory_order_acquire) / 2 : 0;
}

std::error_code SharedTexture::CopyFrame(std::span<std::byte> destination, std::size_t destinationPitch,
                                         std::uint64_t& frameNumber) const {
    Pelto::TextureArea changed;
    return UpdateFrame(destination, destinationPitch, 0, frameNumber, changed);
}

// Sequence-lock reader: copy between two loads of the counter and keep the copy only if it was even and
// unchanged. The pixels are read while pelto may be writing them; a copy that overlapped is discarded (and
// the area it copied stays to be copied again, as part of the whole frame).
std::error_code SharedTexture::UpdateFrame(std::span<std::byte> destination, std::size_t destinationPitch,
                                           std::uint64_t heldFrame, std::uint64_t& frameNumber,
                                           Pelto::TextureArea& changed) const {
    const std::size_t rowBytes = std::size_t{width} * BytesPerPixel;
    if (!IsOpen() || destinationPitch < rowBytes ||
        destination.size() < destinationPitch * (height - 1) + rowBytes) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const Pelto::TextureArea whole{0, 0, width, height};
    for (int attempt = 0; attempt < MaxCopyAttempts; ++attempt) {
        const std::uint64_t before = LoadCounter(frameCounter, std::memory_order_acquire);
        if (before % 2 == 0) {
            const std::uint64_t latest = before / 2;
            Pelto::TextureArea area = whole;
            if (heldFrame != 0 && latest == heldFrame)
                area = {};
            else if (latest == heldFrame + 1 && heldFrame != 0 &&
                     version >= Pelto::SharedTextureChangedAreaVersion)
                // The header is pelto's to write: an area it names is trusted only inside the texture.
                area = Pelto::Clipped(ChangedAreaOf(*header), width, height);
            CopyArea(destination.data(), destinationPitch, area);
            Pelto::OrderPixelsBeforeCounter();
            if (LoadCounter(frameCounter, std::memory_order_relaxed) == before) {
                frameNumber = latest;
                changed = area;
                return {};
            }
            // The next attempt may see a later frame: from the held one, only a whole copy is sure.
            heldFrame = 0;
        }
        std::this_thread::yield();
    }
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

void SharedTexture::CopyArea(std::byte* destination, std::size_t destinationPitch,
                             const Pelto::TextureArea& area) const {
    if (area.IsEmpty())
        return;
    const std::size_t column = std::size_t{area.x} * BytesPerPixel;
    Pelto::CopyPixelRows(destination + area.y * destinationPitch + column, destinationPitch,
                         pixels + std::size_t{area.y} * rowPitch + column, rowPitch,
                         std::size_t{area.width} * BytesPerPixel, area.height);
}

} // namespace Vantrel::Sdk
