// D3D11 surfaces of one browser: paint into the staging texture, copy and flush into the shared one.
#include "render/DirectX11Helper.h"

#include "log/Log.h"
#include "render/DirectX11Device.h"

#include <cstring>

namespace Vantrel {
namespace {

using namespace Platform; // the Direct3D codes, by their Windows names

constexpr std::size_t BytesPerPixel = 4;

// In 64 bits, so that no coordinate near the int limits can wrap into a false fit.
bool Fits(const Gpu::Texture2DDesc& surface, std::int32_t width, std::int32_t height, std::int32_t x,
          std::int32_t y) {
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
           std::int64_t{x} + width <= std::int64_t{surface.width} &&
           std::int64_t{y} + height <= std::int64_t{surface.height};
}

} // namespace

DirectX11Helper::DirectX11Helper(std::int32_t initialWidth, std::int32_t initialHeight,
                                 Platform::WindowHandle hiddenWindow)
    : IDirectXHelper(initialWidth, initialHeight, hiddenWindow) {
    initialized = DirectX11Device::Get().GetDevice() != nullptr &&
                  MakeOffscreenSurface(width, height, offscreenTexture) &&
                  MakeSharedSurface(width, height, sharedTexture, sharedHandle);
}

DirectX11Helper::~DirectX11Helper() = default;

Gpu::Texture2DDesc DirectX11Helper::Describe(bool shared, std::int32_t textureWidth,
                                             std::int32_t textureHeight) const {
    Gpu::Texture2DDesc desc;
    // A negative size becomes too large a texture, which the device refuses.
    desc.width = static_cast<std::uint32_t>(textureWidth);
    desc.height = static_cast<std::uint32_t>(textureHeight);
    desc.format = format;
    if (shared) {
        desc.usage = D3D11_USAGE_DEFAULT;
        desc.bindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        desc.miscFlags = D3D11_RESOURCE_MISC_SHARED;
    } else {
        desc.usage = D3D11_USAGE_STAGING;
        desc.cpuAccessFlags = D3D11_CPU_ACCESS_WRITE;
    }
    return desc;
}

bool DirectX11Helper::MakeOffscreenSurface(std::int32_t textureWidth, std::int32_t textureHeight,
                                           std::shared_ptr<Gpu::Texture2D>& texture) const {
    const auto& device = DirectX11Device::Get().GetDevice();
    if (!device) {
        return false;
    }
    if (const Gpu::Result result =
            device->CreateTexture2D(Describe(false, textureWidth, textureHeight), texture);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, "Vantrel::DirectX11Helper::MakeOffscreenSurface",
            "CreateTexture2D failed, err: 0x%x", Gpu::LogCode(result));
        return false;
    }
    return true;
}

bool DirectX11Helper::MakeSharedSurface(std::int32_t textureWidth, std::int32_t textureHeight,
                                        std::shared_ptr<Gpu::Texture2D>& texture,
                                        std::uint64_t& handle) const {
    constexpr const char* Tag = "Vantrel::DirectX11Helper::MakeSharedSurface";
    const auto& device = DirectX11Device::Get().GetDevice();
    if (!device) {
        return false;
    }
    if (const Gpu::Result result =
            device->CreateTexture2D(Describe(true, textureWidth, textureHeight), texture);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "CreateTexture2D Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    if (const Gpu::Result result = texture->GetSharedHandle(handle); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "GetSharedHandle Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    return true;
}

bool DirectX11Helper::GetSharedTextureInfo(Pelto::SharedTextureInfo& info) const {
    if (!initialized) {
        Log(LogLevel::Error, "Vantrel::DirectX11Helper::GetSharedTextureInfo", "not initialized...");
        return false;
    }
    info.width = width;
    info.height = height;
    info.windowHandle = window;
    info.sharedHandle = sharedHandle;
    info.format = D3D9FormatFromDxgi(format);
    return true;
}

bool DirectX11Helper::UpdateOffscreenSurface(const void* pixels, std::int32_t imageWidth,
                                             std::int32_t imageHeight, std::int32_t x, std::int32_t y) {
    const auto& context = DirectX11Device::Get().GetContext();
    if (!context || !offscreenTexture || pixels == nullptr ||
        !Fits(offscreenTexture->GetDesc(), imageWidth, imageHeight, x, y)) {
        return false;
    }
    Gpu::MappedSubresource mapped;
    if (const Gpu::Result result = context->Map(*offscreenTexture, 0, D3D11_MAP_WRITE, 0, mapped);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, "Vantrel::DirectX11Helper::UpdateOffscreenSurface", "Map Failed, err 0x%x",
            Gpu::LogCode(result));
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(imageWidth) * BytesPerPixel;
    auto* destination = static_cast<std::byte*>(mapped.data) + static_cast<std::size_t>(y) * mapped.rowPitch +
                        static_cast<std::size_t>(x) * BytesPerPixel;
    const auto* source = static_cast<const std::byte*>(pixels);
    for (std::int32_t row = 0; row < imageHeight; ++row) {
        std::memcpy(destination, source, rowBytes);
        destination += mapped.rowPitch;
        source += rowBytes;
    }
    context->Unmap(*offscreenTexture, 0);
    return true;
}

bool DirectX11Helper::RefreshSharedSurface() {
    const auto& context = DirectX11Device::Get().GetContext();
    if (!context || !sharedTexture || !offscreenTexture) {
        return false;
    }
    if (const Gpu::Result result = context->CopyResource(sharedTexture, *offscreenTexture);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, "Vantrel::DirectX11Helper::RefreshSharedSurface",
            "CopyResource Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    context->Flush();
    return true;
}

// The new textures are made before the old ones go: a resize that cannot get them leaves the browser as it
// was, still painting into the texture the host knows.
bool DirectX11Helper::Resize(std::int32_t newWidth, std::int32_t newHeight) {
    constexpr const char* Tag = "Vantrel::DirectX11Helper::Resize";
    std::shared_ptr<Gpu::Texture2D> offscreen;
    if (!MakeOffscreenSurface(newWidth, newHeight, offscreen)) {
        Log(LogLevel::Error, Tag, "MakeOffscreenSurface Failed");
        return false;
    }
    std::shared_ptr<Gpu::Texture2D> shared;
    std::uint64_t handle = 0;
    if (!MakeSharedSurface(newWidth, newHeight, shared, handle)) {
        Log(LogLevel::Error, Tag, "Recreate shared surface Failed, err 0x%x", Gpu::LogCode(E_FAIL));
        return false;
    }
    width = newWidth;
    height = newHeight;
    Platform::SetWindowPos(window, HWND_TOP, 0, 0, width, height,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    offscreenTexture = std::move(offscreen);
    sharedTexture = std::move(shared);
    sharedHandle = handle;
    return true;
}

} // namespace Vantrel
