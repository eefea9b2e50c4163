// The Direct3D 10.1 surface backend: as the D3D11 one, on the process's Direct3D 10.1 device.
#pragma once

#include "render/DxgiSurfaceHelper.h"

namespace Vantrel {

/// Works on the process's DirectX10Device; set its target adapter (SetDirectX10TargetAdapter) before the
/// first backend is made. Maps on the texture, copies and flushes on the device.
class DirectX10Helper : public DxgiSurfaceHelper {
public:
    /// Makes sure the process's device exists, then makes the off-screen surface and, only if that
    /// worked, the shared one. The backend is initialised when both were made.
    DirectX10Helper(std::int32_t initialWidth, std::int32_t initialHeight,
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
