// The surface backend of one browser: a CPU-writable off-screen surface and the shared texture the host
// opens.
#pragma once

#include "platform/WinApiConstants.h"
#include "platform/Window.h"
#include "wire/SharedTextureLayout.h"
#include "wire/SharedTypes.h"

#include <cstddef>
#include <cstdint>

namespace Vantrel {

/// Direct3D 9 format code reported when a DXGI format has none.
inline constexpr std::int32_t UnknownD3D9Format = 0;

/// The Direct3D 9 format code the host is told for a DXGI format.
constexpr std::int32_t D3D9FormatFromDxgi(std::uint32_t dxgiFormat) {
    using namespace Platform;
    switch (dxgiFormat) {
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        return D3DFMT_A2B10G10R10;
    case DXGI_FORMAT_B5G6R5_UNORM:
        return D3DFMT_R5G6B5;
    case DXGI_FORMAT_B5G5R5A1_UNORM:
        return D3DFMT_A1R5G5B5;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        return D3DFMT_A8R8G8B8;
    case DXGI_FORMAT_B8G8R8X8_UNORM:
        return D3DFMT_X8R8G8B8;
    default:
        return UnknownD3D9Format;
    }
}

/// One browser's surfaces. Made for a hidden window and a size, used on the UI thread only (its backends
/// check that with PELTO_ASSERT_UI_THREAD).
class IDirectXHelper {
public:
    IDirectXHelper(std::int32_t initialWidth, std::int32_t initialHeight, Platform::WindowHandle hiddenWindow)
        : width(initialWidth), height(initialHeight), window(hiddenWindow) {}
    /// Releases every surface the backend owns.
    virtual ~IDirectXHelper() = default;
    IDirectXHelper(const IDirectXHelper&) = delete;
    IDirectXHelper& operator=(const IDirectXHelper&) = delete;

    /// True when both surfaces were made when the backend was created.
    virtual bool IsInitialized() const = 0;

    /// Fills `info` from the current size, window, shared handle and format; false (ERROR logged,
    /// `info` untouched) when the backend is not initialised.
    virtual bool GetSharedTextureInfo(Pelto::SharedTextureInfo& info) const = 0;

    /// Copies a BGRA image of width x height pixels, rows width * 4 bytes apart, into the off-screen
    /// surface with its top-left corner at (x, y). False, copying nothing, when the image does not fit
    /// inside the surface actually held or there is no surface.
    virtual bool UpdateOffscreenSurface(const void* pixels, std::int32_t width, std::int32_t height,
                                        std::int32_t x, std::int32_t y) = 0;

    /// Maps the whole off-screen surface for the caller to write one frame of exactly its size into: BGRA
    /// rows `rowPitch` bytes apart from the returned address. Null, mapping nothing, when the size is not
    /// the surface's or it cannot be mapped; a non-null answer is followed by EndOffscreenWrite.
    virtual std::byte* BeginOffscreenWrite(std::int32_t width, std::int32_t height,
                                           std::size_t& rowPitch) = 0;
    /// Unmaps what BeginOffscreenWrite mapped; nothing when it mapped nothing.
    virtual void EndOffscreenWrite() = 0;

    /// Copies the off-screen surface's `changed` area (clipped to the surface; all of it when nothing is
    /// left) into the shared texture and makes it visible to the host with that changed area; false when
    /// the device or a surface is missing.
    virtual bool RefreshSharedSurface(const Pelto::TextureArea& changed) = 0;
    /// RefreshSharedSurface of the whole surface.
    bool RefreshSharedSurface() { return RefreshSharedSurface({0, 0, UINT32_MAX, UINT32_MAX}); }

    /// Stores the new size, resizes the hidden window to it and remakes both surfaces; the shared
    /// texture gets a new handle and the old one is gone. True only when both were remade.
    virtual bool Resize(std::int32_t width, std::int32_t height) = 0;

    std::int32_t GetWidth() const { return width; }
    std::int32_t GetHeight() const { return height; }
    Platform::WindowHandle GetWindow() const { return window; }

protected:
    /// `changed` clipped to a surface of this size; all of the surface when nothing of it is left.
    static Pelto::TextureArea ChangedArea(const Pelto::TextureArea& changed, std::uint32_t surfaceWidth,
                                          std::uint32_t surfaceHeight) {
        const Pelto::TextureArea inside = Pelto::Clipped(changed, surfaceWidth, surfaceHeight);
        return inside.IsEmpty() ? Pelto::TextureArea{0, 0, surfaceWidth, surfaceHeight} : inside;
    }

    std::int32_t width;
    std::int32_t height;
    Platform::WindowHandle window;
};

} // namespace Vantrel
