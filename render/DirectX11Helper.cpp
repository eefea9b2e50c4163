// The D3D11 backend's device operations: everything through the process device's immediate context.
#include "render/DirectX11Helper.h"

#include "render/DirectX11Device.h"

namespace Vantrel {

// MakeSurfaces runs in this class's constructor, after the base is built, so any virtual calls it
// makes reach the overrides below.
DirectX11Helper::DirectX11Helper(std::int32_t initialWidth, std::int32_t initialHeight,
                                 Platform::WindowHandle hiddenWindow)
    : DxgiSurfaceHelper(initialWidth, initialHeight, hiddenWindow, "Vantrel::DirectX11Helper") {
    MakeSurfaces();
}

// Only the context is checked, because it is null whenever the device is; the first call makes the
// device through Get.
bool DirectX11Helper::HasDevice() const {
    return DirectX11Device::Get().GetContext() != nullptr;
}

Gpu::Result DirectX11Helper::CreateTexture(const Gpu::Texture2DDesc& desc,
                                           std::shared_ptr<Gpu::Texture2D>& texture) {
    return DirectX11Device::Get().GetDevice()->CreateTexture2D(desc, texture);
}

Gpu::Result DirectX11Helper::Map(Gpu::Texture2D& texture, Gpu::MappedSubresource& mapped) {
    // The texture is mapped through the immediate context, subresource 0, for writing with no
    // flags.
    return DirectX11Device::Get().GetContext()->Map(texture, 0, Platform::D3D11_MAP_WRITE, 0, mapped);
}

void DirectX11Helper::Unmap(Gpu::Texture2D& texture) {
    DirectX11Device::Get().GetContext()->Unmap(texture, 0);
}

Gpu::Result DirectX11Helper::Copy(const std::shared_ptr<Gpu::Texture2D>& destination,
                                  const Gpu::Texture2D& source, const Pelto::TextureArea& area) {
    // The copy into the shared texture is queued on the immediate context; Flush submits it.
    return DirectX11Device::Get().GetContext()->CopySubresourceRegion(destination, source, area);
}

void DirectX11Helper::Flush() {
    // The flush submits the context's queued commands, including any pending copies.
    DirectX11Device::Get().GetContext()->Flush();
}

} // namespace Vantrel
