// What the D3D11 and D3D10.1 backends share: a staging texture the CPU fills, copied into a shared texture
// whose handle the host opens. They differ only in where mapping, copying and flushing happen.
#pragma once

#include "render/IDirectXHelper.h"
#include "render/gpu/Gpu.h"

#include <memory>
#include <string>

namespace Vantrel {

/// A backend on a process-wide DXGI device. Log lines carry the backend's own class name as tag prefix.
class DxgiSurfaceHelper : public IDirectXHelper {
public:
    ~DxgiSurfaceHelper() override;

    bool IsInitialized() const override { return initialized; }
    bool GetSharedTextureInfo(Pelto::SharedTextureInfo& info) const override;
    bool UpdateOffscreenSurface(const void* pixels, std::int32_t width, std::int32_t height, std::int32_t x,
                                std::int32_t y) override;
    std::byte* BeginOffscreenWrite(std::int32_t width, std::int32_t height, std::size_t& rowPitch) override;
    void EndOffscreenWrite() override;
    using IDirectXHelper::RefreshSharedSurface;
    bool RefreshSharedSurface(const Pelto::TextureArea& changed) override;
    bool Resize(std::int32_t width, std::int32_t height) override;

protected:
    /// `backendName` is the tag prefix, for example "Vantrel::DirectX11Helper".
    DxgiSurfaceHelper(std::int32_t initialWidth, std::int32_t initialHeight,
                      Platform::WindowHandle hiddenWindow, const char* backendName);

    /// Run by the derived constructor: when the device exists, the off-screen surface and, only if that
    /// worked, the shared one; initialised when both were made.
    void MakeSurfaces();

    virtual bool HasDevice() const = 0;
    virtual Gpu::Result CreateTexture(const Gpu::Texture2DDesc& desc,
                                      std::shared_ptr<Gpu::Texture2D>& texture) = 0;
    virtual Gpu::Result Map(Gpu::Texture2D& texture, Gpu::MappedSubresource& mapped) = 0;
    virtual void Unmap(Gpu::Texture2D& texture) = 0;
    /// CopySubresourceRegion of the backend's interface.
    virtual Gpu::Result Copy(const std::shared_ptr<Gpu::Texture2D>& destination, const Gpu::Texture2D& source,
                             const Pelto::TextureArea& area) = 0;
    virtual void Flush() = 0;

private:
    std::string Tag(const char* operation) const;
    Gpu::Texture2DDesc Describe(bool shared, std::int32_t textureWidth, std::int32_t textureHeight) const;
    bool MakeOffscreenSurface(std::int32_t textureWidth, std::int32_t textureHeight,
                              std::shared_ptr<Gpu::Texture2D>& texture);
    bool MakeSharedSurface(std::int32_t textureWidth, std::int32_t textureHeight,
                           std::shared_ptr<Gpu::Texture2D>& texture, std::uint64_t& handle);
    std::byte* MapOffscreen(std::size_t& rowPitch);

    const char* name;
    bool initialized = false;
    std::uint64_t sharedHandle = 0;
    std::uint32_t format = Platform::DXGI_FORMAT_B8G8R8A8_UNORM;
    std::shared_ptr<Gpu::Texture2D> sharedTexture;
    std::shared_ptr<Gpu::Texture2D> offscreenTexture;
    // The staging texture BeginOffscreenWrite mapped, held so that EndOffscreenWrite unmaps that one.
    std::shared_ptr<Gpu::Texture2D> writing;
};

} // namespace Vantrel
