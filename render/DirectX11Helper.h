// The Direct3D 11 surface backend: a staging texture the CPU fills, copied into a shared texture.
#pragma once

#include "render/DxgiSurfaceHelper.h"

namespace Vantrel {

/// Works on the process's DirectX11Device; set its target adapter (SetDirectX11TargetAdapter) before
/// the first backend is made. Maps, copies and flushes through the device's immediate context.
class DirectX11Helper : public DxgiSurfaceHelper {
public:
    /// Makes sure the process's device exists, then makes the off-screen surface and, only if that
    /// worked, the shared one. The backend is initialised when both were made.
    DirectX11Helper(std::int32_t initialWidth, std::int32_t initialHeight,
                    Platform::WindowHandle hiddenWindow);

private:
    bool HasDevice() const override;
    Gpu::Result CreateTexture(const Gpu::Texture2DDesc& desc,
                              std::shared_ptr<Gpu::Texture2D>& texture) override;
    Gpu::Result Map(Gpu::Texture2D& texture, Gpu::MappedSubresource& mapped) override;
    void Unmap(Gpu::Texture2D& texture) override;
    Gpu::Result Copy(const std::shared_ptr<Gpu::Texture2D>& destination, const Gpu::Texture2D& source,
                     const Pelto::TextureArea& area) override;
    void Flush() override;
};

} // namespace Vantrel
