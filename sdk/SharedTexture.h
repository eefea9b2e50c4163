// A browser's shared texture as the host reads it: open by shared handle, copy out whole frames.
#pragma once

#include "wire/SharedTextureLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

namespace Vantrel::Platform {
class SharedMemory;
} // namespace Vantrel::Platform

namespace Vantrel::Sdk {

/// Read-only view of one shared texture (layout in wire/SharedTextureLayout.h). Pelto replaces the
/// texture at every resize; an open view keeps showing the old one, which receives no more frames.
/// One view may be used by several threads at once.
class SharedTexture {
public:
    SharedTexture();
    ~SharedTexture();
    SharedTexture(SharedTexture&&) noexcept;
    SharedTexture& operator=(SharedTexture&&) noexcept;

    /// Opens the texture of `sharedHandle`, as the browser-created and resize events carry it.
    /// std::errc::no_such_file_or_directory when no texture has that handle (never made, or already
    /// released), std::errc::permission_denied when another user owns the object,
    /// std::errc::invalid_argument when the object is no texture of this layout,
    /// std::errc::not_supported for layout version 0 (versions after this library's only add to the header).
    static std::error_code Open(std::uint64_t sharedHandle, SharedTexture& texture);

    bool IsOpen() const { return memory != nullptr; }
    std::uint64_t Handle() const { return handle; }
    std::uint32_t Width() const { return width; }
    std::uint32_t Height() const { return height; }
    /// Bytes between rows in the texture; at least Width() * 4.
    std::uint32_t RowPitch() const { return rowPitch; }
    /// DXGI format code; 87 (B8G8R8A8_UNORM).
    std::uint32_t Format() const { return format; }

    /// Frames published so far; 0 before the first. Poll it to learn that a new frame arrived.
    std::uint64_t FrameNumber() const;

    /// Copies the latest complete frame into `destination`: Height() rows of Width() * 4 bytes, rows
    /// `destinationPitch` bytes apart, and sets `frameNumber` to its number. A frame is never torn:
    /// a copy that overlapped a write is discarded and made again. std::errc::invalid_argument when
    /// the pitch or buffer is too small; std::errc::resource_unavailable_try_again when pelto was
    /// writing during every attempt (try again later).
    std::error_code CopyFrame(std::span<std::byte> destination, std::size_t destinationPitch,
                              std::uint64_t& frameNumber) const;

    /// Brings `destination`, which holds frame `heldFrame` of this texture as CopyFrame lays it out (0: no
    /// frame yet), to the latest frame: copies only the pixels that changed when the texture tells them
    /// (the latest frame is the one right after `heldFrame`), all of them otherwise, none when `heldFrame`
    /// is the latest. Sets `frameNumber` and `changed` (the area copied; empty when nothing was). A host
    /// uploads just `changed` to its own texture. Errors as CopyFrame.
    std::error_code UpdateFrame(std::span<std::byte> destination, std::size_t destinationPitch,
                                std::uint64_t heldFrame, std::uint64_t& frameNumber,
                                Pelto::TextureArea& changed) const;

private:
    /// Copies `area` of the texture's pixels to the same place of `destination`.
    void CopyArea(std::byte* destination, std::size_t destinationPitch, const Pelto::TextureArea& area) const;

    std::unique_ptr<Platform::SharedMemory> memory; // behind a pointer: hosts need no platform headers
    std::uint64_t handle = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowPitch = 0;
    std::uint32_t format = 0;
    std::uint32_t version = 0;
    const Pelto::SharedTextureHeader* header = nullptr; // in the read-only mapping
    std::uint64_t* frameCounter = nullptr;              // in the read-only mapping: loads only
    const std::byte* pixels = nullptr;
};

} // namespace Vantrel::Sdk
