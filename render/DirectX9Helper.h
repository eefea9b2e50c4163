// The Direct3D 9Ex surface backend: a device of its own per browser, a lockable off-screen surface, and a
// shared texture made by a short-lived Direct3D 10.1 device and opened in the 9Ex device by its handle.
#pragma once

#include "render/IDirectXHelper.h"
#include "render/gpu/Gpu9.h"
#include "wire/SharedTypes.h"

#include <memory>

namespace Vantrel {

/// Made by MakeDirectXHelper, which runs Initialize and then MakeSharedSurface; initialised when both worked.
class DirectX9Helper : public IDirectXHelper {
public:
    DirectX9Helper(std::int32_t initialWidth, std::int32_t initialHeight, Platform::WindowHandle hiddenWindow,
                   const Pelto::DxAdapterInfo& hostAdapter);
    ~DirectX9Helper() override;

    /// The Direct3D 9Ex object, the device on the hidden window and the off-screen surface.
    bool Initialize();
    /// Makes the shared texture at the back buffer's size and format and opens it in the device; the
    /// initialised flag is set when it works right after Initialize.
    bool MakeSharedSurface();

    bool IsInitialized() const override { return initialized; }
    bool GetSharedTextureInfo(Pelto::SharedTextureInfo& info) const override;
    bool UpdateOffscreenSurface(const void* pixels, std::int32_t width, std::int32_t height, std::int32_t x,
                                std::int32_t y) override;
    std::byte* BeginOffscreenWrite(std::int32_t width, std::int32_t height, std::size_t& rowPitch) override;
    void EndOffscreenWrite() override;
    using IDirectXHelper::RefreshSharedSurface;
    bool RefreshSharedSurface(const Pelto::TextureArea& changed) override;
    bool Resize(std::int32_t width, std::int32_t height) override;

private:
    Gpu::Result CreateOffscreenSurface(std::shared_ptr<Gpu::Surface9>& surface);
    std::byte* LockOffscreen(std::size_t& rowPitch);

    bool initialized = false;
    bool initializeSucceeded = false;
    Gpu::PresentParameters presentParameters;
    std::shared_ptr<Gpu::Direct3D9Ex> d3d;
    std::shared_ptr<Gpu::Device9Ex> device;
    std::shared_ptr<Gpu::Surface9> offscreenSurface;
    // The surface BeginOffscreenWrite locked, held so that EndOffscreenWrite unlocks that one.
    std::shared_ptr<Gpu::Surface9> writing;
    std::shared_ptr<Gpu::Surface9> sharedSurface;
    std::shared_ptr<Gpu::Texture9> sharedTexture;
    std::shared_ptr<Gpu::Adapter> adapter;
    std::uint64_t sharedHandle = 0;
    std::uint32_t surfaceFormat = Platform::D3DFMT_A8R8G8B8;
    std::uint32_t sharedFormat = Platform::D3DFMT_A8R8G8B8;
    Pelto::DxAdapterInfo adapterInfo;
};

} // namespace Vantrel
