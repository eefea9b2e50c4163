// The Direct3D 11 surface backend: a staging texture the CPU fills, copied into a shared texture.
#pragma once

#include "render/IDirectXHelper.h"
#include "render/gpu/Gpu.h"

#include <memory>

namespace Vantrel {

/// Works on the process's DirectX11Device; set its target adapter (SetDirectX11TargetAdapter) before
/// the first backend is made.
class DirectX11Helper : public IDirectXHelper {
public:
    /// Makes sure the process's device exists, then makes the off-screen surface and, only if that
    /// worked, the shared one. The backend is initialised when both were made.
    DirectX11Helper(std::int32_t initialWidth, std::int32_t initialHeight,
                    Platform::WindowHandle hiddenWindow);
    ~DirectX11Helper() override;

    bool IsInitialized() const override { return initialized; }
    bool GetSharedTextureInfo(Pelto::SharedTextureInfo& info) const override;
    bool UpdateOffscreenSurface(const void* pixels, std::int32_t width, std::int32_t height, std::int32_t x,
                                std::int32_t y) override;
    bool RefreshSharedSurface() override;
    bool Resize(std::int32_t width, std::int32_t height) override;

private:
    Gpu::Texture2DDesc Describe(bool shared, std::int32_t textureWidth, std::int32_t textureHeight) const;
    bool MakeOffscreenSurface(std::int32_t textureWidth, std::int32_t textureHeight,
                              std::shared_ptr<Gpu::Texture2D>& texture) const;
    bool MakeSharedSurface(std::int32_t textureWidth, std::int32_t textureHeight,
                           std::shared_ptr<Gpu::Texture2D>& texture, std::uint64_t& handle) const;

    bool initialized = false;
    std::uint64_t sharedHandle = 0;
    std::uint32_t format = Platform::DXGI_FORMAT_B8G8R8A8_UNORM;
    std::shared_ptr<Gpu::Texture2D> sharedTexture;
    std::shared_ptr<Gpu::Texture2D> offscreenTexture;
};

} // namespace Vantrel
