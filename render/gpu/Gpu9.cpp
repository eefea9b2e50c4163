// Direct3D 9Ex on the device layer's textures.
#include "render/gpu/Gpu9.h"

#include "render/gpu/FailureInjection.h"

namespace Vantrel::Gpu {
namespace {

using namespace Platform; // the Direct3D codes, by their Windows names

// Lockable surfaces become staging textures with CPU write access, the only kind Texture2D::Map
// accepts. Others become render targets, so locking a back buffer or a texture level ends in
// D3DERR_INVALIDCALL.
Texture2DDesc DescribeSurface(std::uint32_t width, std::uint32_t height, std::uint32_t dxgiFormat,
                              bool lockable) {
    Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = dxgiFormat;
    if (lockable) {
        desc.usage = D3D11_USAGE_STAGING;
        desc.cpuAccessFlags = D3D11_CPU_ACCESS_WRITE;
    } else {
        desc.bindFlags = D3D11_BIND_RENDER_TARGET;
    }
    return desc;
}

// D3DERR_INVALIDCALL for what the texture layer refuses as a bad description.
Result AsD3D9(Result result) {
    // Every other code, such as E_OUTOFMEMORY or E_FAIL, passes through unchanged.
    return result == E_INVALIDARG ? D3DERR_INVALIDCALL : result;
}

Result MakeSurface(Device& device, std::uint32_t width, std::uint32_t height, std::uint32_t format,
                   bool lockable, std::uint32_t usage, std::shared_ptr<Surface9>& surface) {
    const std::uint32_t dxgiFormat = DxgiFormatFromD3D9(format);
    // The format is checked before any texture is made, so a format outside the five that
    // DxgiFormatFromD3D9 maps costs no allocation and gives D3DERR_INVALIDCALL.
    if (dxgiFormat == DXGI_FORMAT_UNKNOWN) {
        return D3DERR_INVALIDCALL;
    }
    std::shared_ptr<Texture2D> texture;
    if (const Result result =
            device.CreateTexture2D(DescribeSurface(width, height, dxgiFormat, lockable), texture);
        Failed(result)) {
        return AsD3D9(result);
    }
    // The surface keeps the Direct3D 9 format and usage beside the texture, because GetDesc
    // reports them and the texture holds only the DXGI code.
    surface = std::make_shared<Surface9>(std::move(texture), format, usage);
    return S_OK;
}

} // namespace

std::uint32_t DxgiFormatFromD3D9(std::uint32_t d3dFormat) {
    switch (d3dFormat) {
    case D3DFMT_A8R8G8B8:
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    case D3DFMT_X8R8G8B8:
        return DXGI_FORMAT_B8G8R8X8_UNORM;
    case D3DFMT_R5G6B5:
        return DXGI_FORMAT_B5G6R5_UNORM;
    case D3DFMT_A1R5G5B5:
        return DXGI_FORMAT_B5G5R5A1_UNORM;
    case D3DFMT_A2B10G10R10:
        return DXGI_FORMAT_R10G10B10A2_UNORM;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

Surface9::Surface9(std::shared_ptr<Texture2D> pixels, std::uint32_t d3dFormat, std::uint32_t surfaceUsage)
    : texture(std::move(pixels)), format(d3dFormat), usage(surfaceUsage) {}

Result Surface9::GetDesc(SurfaceDesc9& desc) const {
    // Every surface reports D3DPOOL_DEFAULT, the only pool that CreateOffscreenPlainSurface and
    // CreateTexture accept; width and height come from the texture's own description.
    desc = {format, usage, D3DPOOL_DEFAULT, texture->GetDesc().width, texture->GetDesc().height};
    return S_OK;
}

Result Surface9::LockRect(LockedRect& locked, std::uint32_t flags) {
    // Any flag beyond these two is refused, and the accepted two change nothing: the mapping is
    // always a whole-surface write with flags 0.
    if ((flags & ~(D3DLOCK_DISCARD | D3DLOCK_DONOTWAIT)) != 0) {
        return D3DERR_INVALIDCALL;
    }
    MappedSubresource mapped;
    // A staging surface that was already copied whole into a shared texture is bound to it, so
    // this map writes straight into the shared pixels and opens a frame there. A later StretchRect
    // onto that texture and Present close the frame.
    if (const Result result = texture->Map(0, D3D11_MAP_WRITE, 0, mapped); Failed(result)) {
        return AsD3D9(result);
    }
    // The pitch is the texture's row pitch, which can exceed width * 4 because rows are padded to
    // an alignment.
    locked = {static_cast<std::int32_t>(mapped.rowPitch), mapped.data};
    return S_OK;
}

Result Surface9::UnlockRect() {
    // This only clears the texture's mapped mark; a shared frame opened by the lock stays open
    // until Present.
    texture->Unmap(0);
    return S_OK;
}

Texture9::Texture9(std::shared_ptr<Surface9> level) : level0(std::move(level)) {}

Result Texture9::GetSurfaceLevel(std::uint32_t level, std::shared_ptr<Surface9>& surface) const {
    // Textures have one level, made by CreateTexture, and every call hands out the same surface.
    if (level != 0) {
        return D3DERR_INVALIDCALL;
    }
    surface = level0;
    return S_OK;
}

Device9Ex::Device9Ex(std::shared_ptr<Device> textures, std::shared_ptr<Surface9> firstBackBuffer)
    : device(std::move(textures)), backBuffer(std::move(firstBackBuffer)) {}

Result Device9Ex::GetRenderTarget(std::uint32_t index, std::shared_ptr<Surface9>& surface) const {
    if (index != 0) {
        return D3DERR_INVALIDCALL;
    }
    // The index is checked before the failure point, so index 1 gives D3DERR_INVALIDCALL even when
    // the point is set.
    if (ShouldFail(FailurePoint::GetRenderTarget, 0, Api::D3D9Ex)) {
        return E_FAIL;
    }
    // Each call returns the same surface until Reset replaces it; a surface fetched before Reset
    // keeps referring to the old back buffer.
    surface = backBuffer;
    return S_OK;
}

Result Device9Ex::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                              std::uint32_t pool, std::shared_ptr<Surface9>& surface,
                                              const std::uint64_t* sharedHandle) {
    // Pool and handle are checked before MakeSurface, so a refused request makes no texture.
    if (pool != D3DPOOL_DEFAULT || sharedHandle != nullptr) {
        return D3DERR_INVALIDCALL;
    }
    return MakeSurface(*device, width, height, format, true, 0, surface);
}

Result Device9Ex::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                                std::shared_ptr<Texture9>& texture, const std::uint64_t* sharedHandle) {
    // D3DUSAGE_RENDERTARGET must be the whole usage value, not one flag among several.
    if (levels != 1 || usage != D3DUSAGE_RENDERTARGET || pool != D3DPOOL_DEFAULT) {
        return D3DERR_INVALIDCALL;
    }
    std::shared_ptr<Surface9> surface;
    // A null handle pointer, or one pointing at 0, makes a fresh unshared render-target texture,
    // and nothing is written back through the pointer.
    if (sharedHandle == nullptr || *sharedHandle == 0) {
        if (const Result result = MakeSurface(*device, width, height, format, false, usage, surface);
            Failed(result)) {
            return result;
        }
        texture = std::make_shared<Texture9>(std::move(surface));
        return S_OK;
    }
    std::shared_ptr<Texture2D> shared;
    if (const Result result = device->OpenSharedTexture(*sharedHandle, shared); Failed(result)) {
        return AsD3D9(result);
    }
    const Texture2DDesc& desc = shared->GetDesc();
    // The opened texture must match the request exactly; for example, a 256x256 shared texture
    // requested as 256x128 gives D3DERR_INVALIDCALL.
    if (desc.width != width || desc.height != height || desc.format != DxgiFormatFromD3D9(format)) {
        return D3DERR_INVALIDCALL;
    }
    texture = std::make_shared<Texture9>(std::make_shared<Surface9>(std::move(shared), format, usage));
    return S_OK;
}

Result Device9Ex::StretchRect(const Surface9& source, const Pelto::TextureArea* sourceRect,
                              const std::shared_ptr<Surface9>& destination,
                              const Pelto::TextureArea* destinationRect, std::uint32_t filter) {
    // Rectangles must be both null or both equal, so nothing is ever stretched, and D3DTEXF_NONE
    // is the only filter accepted.
    if (!destination || filter != D3DTEXF_NONE || (sourceRect == nullptr) != (destinationRect == nullptr) ||
        (sourceRect && *sourceRect != *destinationRect)) {
        return D3DERR_INVALIDCALL;
    }
    if (!sourceRect) {
        // A null rectangle pair copies the whole surface. Source and destination must still match
        // in size and DXGI format, so A8R8G8B8 onto X8R8G8B8 (B8G8R8A8 against B8G8R8X8) is
        // E_INVALIDARG, returned as D3DERR_INVALIDCALL.
        return AsD3D9(context.CopyResource(destination->texture, *source.texture));
    }
    return AsD3D9(context.CopySubresourceRegion(destination->texture, *source.texture, *sourceRect));
}

Result Device9Ex::Present() {
    // Flush ends the write of every shared texture copied into since the last Flush, making each
    // frame counter even so that readers take the frame.
    context.Flush();
    return S_OK;
}

Result Device9Ex::Reset(const PresentParameters& parameters) {
    // The failure point is checked first, so it leaves the old back buffer and the device
    // untouched.
    if (ShouldFail(FailurePoint::ResetDevice, 0, Api::D3D9Ex)) {
        return D3DERR_INVALIDCALL;
    }
    std::shared_ptr<Surface9> remade;
    if (const Result result = MakeSurface(*device, parameters.backBufferWidth, parameters.backBufferHeight,
                                          parameters.backBufferFormat, false, D3DUSAGE_RENDERTARGET, remade);
        Failed(result)) {
        return result;
    }
    // The old back buffer is replaced only after the new one is made, so a failed MakeSurface
    // keeps it.
    backBuffer = std::move(remade);
    return S_OK;
}

Result Direct3D9Ex::CreateDeviceEx(std::uint32_t adapter, std::uint32_t deviceType, Platform::WindowHandle,
                                   std::uint32_t, const PresentParameters& parameters,
                                   std::shared_ptr<Device9Ex>& device) const {
    if (adapter != 0) {
        return D3DERR_INVALIDCALL;
    }
    // Both failure points give D3DERR_NOTAVAILABLE, the same result as a non-HAL device type.
    if (deviceType != D3DDEVTYPE_HAL || ShouldFail(FailurePoint::CreateDeviceHardware, 0, Api::D3D9Ex) ||
        ShouldFail(FailurePoint::CreateDeviceDefault, 0, Api::D3D9Ex)) {
        return D3DERR_NOTAVAILABLE;
    }
    std::shared_ptr<Factory> factory;
    std::shared_ptr<Adapter> first;
    // The device always sits on adapter 0 of a new factory, and a failure in either step is
    // reported as D3DERR_NOTAVAILABLE.
    if (Failed(CreateFactory(factory)) || Failed(factory->EnumAdapters(0, first))) {
        return D3DERR_NOTAVAILABLE;
    }
    auto textures = std::make_shared<Device>(std::move(first), D3D_FEATURE_LEVEL_9_3, Api::D3D9Ex);
    std::shared_ptr<Surface9> backBuffer;
    // The first back buffer is made on the new texture device before Device9Ex exists, so a bad
    // size or format fails the whole creation.
    if (const Result result =
            MakeSurface(*textures, parameters.backBufferWidth, parameters.backBufferHeight,
                        parameters.backBufferFormat, false, D3DUSAGE_RENDERTARGET, backBuffer);
        Failed(result)) {
        return result;
    }
    device = std::make_shared<Device9Ex>(std::move(textures), std::move(backBuffer));
    return S_OK;
}

Result Direct3DCreate9Ex(std::uint32_t sdkVersion, std::shared_ptr<Direct3D9Ex>& d3d) {
    // The version is checked before the failure point, so a wrong version gives D3DERR_INVALIDCALL
    // even when "create_d3d9" is set.
    if (sdkVersion != D3D_SDK_VERSION) {
        return D3DERR_INVALIDCALL;
    }
    if (ShouldFail(FailurePoint::CreateD3D9, 0, Api::D3D9Ex)) {
        return E_FAIL;
    }
    d3d = std::make_shared<Direct3D9Ex>();
    return S_OK;
}

} // namespace Vantrel::Gpu
