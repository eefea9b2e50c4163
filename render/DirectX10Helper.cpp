// The D3D10.1 backend's device operations: Direct3D 10 has no context, so maps go to the texture and copies
// and flushes to the device.
#include "render/DirectX10Helper.h"

#include "render/DirectX10Device.h"

namespace Vantrel {

// MakeSurfaces runs here, once the base class is fully built, so any virtual calls it makes reach
// this class's overrides.
DirectX10Helper::DirectX10Helper(std::int32_t initialWidth, std::int32_t initialHeight,
                                 Platform::WindowHandle hiddenWindow)
    : DxgiSurfaceHelper(initialWidth, initialHeight, hiddenWindow, "Vantrel::DirectX10Helper") {
    MakeSurfaces();
}

// The first call makes the process's device through Get. A null device means creation failed, and
// it stays failed for the process.
bool DirectX10Helper::HasDevice() const {
    return DirectX10Device::Get().GetDevice() != nullptr;
}

Gpu::Result DirectX10Helper::CreateTexture(const Gpu::Texture2DDesc& desc,
                                           std::shared_ptr<Gpu::Texture2D>& texture) {
    return DirectX10Device::Get().GetDevice()->CreateTexture2D(desc, texture);
}

// In Direct3D 10 a texture maps itself. Subresource 0 is mapped for writing with no flags.
Gpu::Result DirectX10Helper::Map(Gpu::Texture2D& texture, Gpu::MappedSubresource& mapped) {
    return texture.Map(0, Platform::D3D11_MAP_WRITE, 0, mapped);
}

void DirectX10Helper::Unmap(Gpu::Texture2D& texture) {
    texture.Unmap(0);
}

Gpu::Result DirectX10Helper::Copy(const std::shared_ptr<Gpu::Texture2D>& destination,
                                  const Gpu::Texture2D& source, const Pelto::TextureArea& area) {
    // Without a context, the copy into the shared texture goes through the device itself.
    return DirectX10Device::Get().GetDevice()->CopySubresourceRegion(destination, source, area);
}

// The flush is issued on the device, so queued work is submitted.
void DirectX10Helper::Flush() {
    DirectX10Device::Get().GetDevice()->Flush();
}

} // namespace Vantrel
