// The device layer's Direct3D 9Ex: an object, devices with a back buffer, surfaces and textures, on the
// textures of Gpu.h. A lockable off-screen plain surface is a staging texture; a texture opened from a
// shared handle is the shared texture of that handle. StretchRect copies, Present publishes.
#pragma once

#include "platform/Window.h"
#include "render/gpu/Gpu.h"

#include <cstdint>
#include <memory>

namespace Vantrel::Gpu {

/// D3DPRESENT_PARAMETERS.
struct PresentParameters {
    std::uint32_t backBufferWidth = 0;
    std::uint32_t backBufferHeight = 0;
    std::uint32_t backBufferFormat = 0;
    std::uint32_t backBufferCount = 0;
    std::uint32_t multiSampleType = 0;
    std::uint32_t multiSampleQuality = 0;
    std::uint32_t swapEffect = 0;
    Platform::WindowHandle deviceWindow = 0;
    std::int32_t windowed = 0;
    std::int32_t enableAutoDepthStencil = 0;
    std::uint32_t autoDepthStencilFormat = 0;
    std::uint32_t flags = 0;
    std::uint32_t fullScreenRefreshRateInHz = 0;
    std::uint32_t presentationInterval = 0;
};

/// D3DSURFACE_DESC, the fields this layer fills.
struct SurfaceDesc9 {
    std::uint32_t format = 0; ///< D3DFMT_*
    std::uint32_t usage = 0;
    std::uint32_t pool = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// D3DLOCKED_RECT.
struct LockedRect {
    std::int32_t pitch = 0;
    void* bits = nullptr;
};

/// A surface: an off-screen plain surface, a back buffer or a level of a texture.
class Surface9 {
public:
    Surface9(std::shared_ptr<Texture2D> pixels, std::uint32_t d3dFormat, std::uint32_t surfaceUsage);

    Result GetDesc(SurfaceDesc9& desc) const;
    /// Locks the whole surface (D3DLOCK_DISCARD and D3DLOCK_DONOTWAIT are accepted); D3DERR_INVALIDCALL for
    /// a surface the CPU cannot write or one already locked, E_FAIL through the failure point "map".
    Result LockRect(LockedRect& locked, std::uint32_t flags);
    Result UnlockRect();

private:
    friend class Device9Ex;

    std::shared_ptr<Texture2D> texture;
    std::uint32_t format;
    std::uint32_t usage;
};

/// A texture of one level.
class Texture9 {
public:
    explicit Texture9(std::shared_ptr<Surface9> level0);

    /// D3DERR_INVALIDCALL for any level but 0.
    Result GetSurfaceLevel(std::uint32_t level, std::shared_ptr<Surface9>& surface) const;

private:
    std::shared_ptr<Surface9> level0;
};

/// IDirect3DDevice9Ex on the default adapter, with one back buffer of the present parameters' size.
class Device9Ex {
public:
    Device9Ex(std::shared_ptr<Device> textures, std::shared_ptr<Surface9> backBuffer);

    /// The back buffer for index 0; D3DERR_INVALIDCALL for others, E_FAIL through "get_render_target".
    Result GetRenderTarget(std::uint32_t index, std::shared_ptr<Surface9>& surface) const;
    /// A lockable surface in D3DPOOL_DEFAULT; sharing is not offered (a handle must be null).
    Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                       std::uint32_t pool, std::shared_ptr<Surface9>& surface,
                                       const std::uint64_t* sharedHandle);
    /// A one-level render-target texture; with a non-zero `*sharedHandle` the shared texture of that handle,
    /// which must have the given size and format (D3DERR_INVALIDCALL otherwise).
    Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                         std::uint32_t format, std::uint32_t pool, std::shared_ptr<Texture9>& texture,
                         const std::uint64_t* sharedHandle);
    /// Copies `sourceRect` of `source` onto `destinationRect` of `destination` (surfaces of one size, a
    /// null rectangle for the whole surface, both rectangles the same: no stretching, no filtering);
    /// D3DERR_INVALIDCALL otherwise, E_FAIL through "copy".
    Result StretchRect(const Surface9& source, const Pelto::TextureArea* sourceRect,
                       const std::shared_ptr<Surface9>& destination,
                       const Pelto::TextureArea* destinationRect, std::uint32_t filter);
    /// Publishes what StretchRect copied into shared textures since the last Present.
    Result Present();
    /// Remakes the back buffer at the parameters' size; D3DERR_INVALIDCALL for a size or format the device
    /// cannot take and through "reset_device", leaving the old back buffer.
    Result Reset(const PresentParameters& parameters);

private:
    std::shared_ptr<Device> device;
    DeviceContext context;
    std::shared_ptr<Surface9> backBuffer;
};

/// IDirect3D9Ex.
class Direct3D9Ex {
public:
    /// Adapter 0 and D3DDEVTYPE_HAL only (D3DERR_INVALIDCALL, D3DERR_NOTAVAILABLE otherwise);
    /// D3DERR_NOTAVAILABLE through "create_device_default" or "create_device_hardware" (scoped "d3d9/").
    Result CreateDeviceEx(std::uint32_t adapter, std::uint32_t deviceType, Platform::WindowHandle focusWindow,
                          std::uint32_t behaviorFlags, const PresentParameters& parameters,
                          std::shared_ptr<Device9Ex>& device) const;
};

/// Direct3DCreate9Ex; E_FAIL through "create_d3d9", D3DERR_INVALIDCALL for another SDK version than 32.
Result Direct3DCreate9Ex(std::uint32_t sdkVersion, std::shared_ptr<Direct3D9Ex>& d3d);

/// The DXGI format of a Direct3D 9 format, DXGI_FORMAT_UNKNOWN when there is none.
std::uint32_t DxgiFormatFromD3D9(std::uint32_t d3dFormat);

} // namespace Vantrel::Gpu
