// Staging and shared textures of one browser on a DXGI device: paint into the staging texture, copy and
// flush into the shared one.
#include "render/DxgiSurfaceHelper.h"

#include "log/Log.h"
#include "platform/UiThread.h"
#include "render/SurfaceFit.h"

namespace Vantrel {
namespace {

using namespace Platform; // the Direct3D codes, by their Windows names

} // namespace

// Only the pointer to backendName is kept, not a copy, so the string must live as long as the
// helper.
DxgiSurfaceHelper::DxgiSurfaceHelper(std::int32_t initialWidth, std::int32_t initialHeight,
                                     Platform::WindowHandle hiddenWindow, const char* backendName)
    : IDirectXHelper(initialWidth, initialHeight, hiddenWindow), name(backendName) {}

DxgiSurfaceHelper::~DxgiSurfaceHelper() = default;

// The && chain stops at the first failure, so the shared texture is tried only after the staging
// one exists, and initialized is true only when the device and both textures are there. This
// relies on HasDevice, which is pure virtual, so it cannot run in the base constructor, where
// virtual calls do not reach the derived class.
void DxgiSurfaceHelper::MakeSurfaces() {
    initialized = HasDevice() && MakeOffscreenSurface(width, height, offscreenTexture) &&
                  MakeSharedSurface(width, height, sharedTexture, sharedHandle);
}

// For name "Vantrel::DirectX11Helper" and operation "Resize", the tag is
// "Vantrel::DirectX11Helper::Resize".
std::string DxgiSurfaceHelper::Tag(const char* operation) const {
    return std::string(name) + "::" + operation;
}

Gpu::Texture2DDesc DxgiSurfaceHelper::Describe(bool shared, std::int32_t textureWidth,
                                               std::int32_t textureHeight) const {
    Gpu::Texture2DDesc desc;
    // A negative size becomes too large a texture, which the device refuses.
    desc.width = static_cast<std::uint32_t>(textureWidth);
    desc.height = static_cast<std::uint32_t>(textureHeight);
    desc.format = format;
    // The shared texture is GPU-only and bindable, with MISC_SHARED so that it has a handle; the
    // staging texture has no bind flags and has CPU write access, which is what Map needs.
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

bool DxgiSurfaceHelper::MakeOffscreenSurface(std::int32_t textureWidth, std::int32_t textureHeight,
                                             std::shared_ptr<Gpu::Texture2D>& texture) {
    if (!HasDevice()) {
        return false;
    }
    if (const Gpu::Result result = CreateTexture(Describe(false, textureWidth, textureHeight), texture);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag("MakeOffscreenSurface").c_str(), "CreateTexture2D failed, err: 0x%x",
            Gpu::LogCode(result));
        return false;
    }
    return true;
}

bool DxgiSurfaceHelper::MakeSharedSurface(std::int32_t textureWidth, std::int32_t textureHeight,
                                          std::shared_ptr<Gpu::Texture2D>& texture, std::uint64_t& handle) {
    if (!HasDevice()) {
        return false;
    }
    if (const Gpu::Result result = CreateTexture(Describe(true, textureWidth, textureHeight), texture);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag("MakeSharedSurface").c_str(), "CreateTexture2D Failed, err 0x%x",
            Gpu::LogCode(result));
        return false;
    }
    // When no handle is returned the texture is released, so a caller never holds a shared texture
    // it cannot hand to the host.
    if (const Gpu::Result result = texture->GetSharedHandle(handle); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag("MakeSharedSurface").c_str(), "GetSharedHandle Failed, err 0x%x",
            Gpu::LogCode(result));
        texture.reset();
        return false;
    }
    return true;
}

bool DxgiSurfaceHelper::GetSharedTextureInfo(Pelto::SharedTextureInfo& info) const {
    PELTO_ASSERT_UI_THREAD();
    if (!initialized) {
        Log(LogLevel::Error, Tag("GetSharedTextureInfo").c_str(), "not initialized...");
        return false;
    }
    info.width = width;
    info.height = height;
    info.windowHandle = window;
    info.sharedHandle = sharedHandle;
    // The DXGI format is turned into its Direct3D 9 code; with the default B8G8R8A8_UNORM the host
    // gets D3DFMT_A8R8G8B8, the same kind of code the 9Ex backend reports.
    info.format = D3D9FormatFromDxgi(format);
    return true;
}

bool DxgiSurfaceHelper::UpdateOffscreenSurface(const void* pixels, std::int32_t imageWidth,
                                               std::int32_t imageHeight, std::int32_t x, std::int32_t y) {
    PELTO_ASSERT_UI_THREAD();
    // The fit is checked against the staging texture's description, which is the size actually
    // held.
    if (!HasDevice() || !offscreenTexture || pixels == nullptr ||
        !ImageFits(offscreenTexture->GetDesc().width, offscreenTexture->GetDesc().height, imageWidth,
                   imageHeight, x, y)) {
        return false;
    }
    std::size_t rowPitch = 0;
    std::byte* surface = MapOffscreen(rowPitch);
    if (surface == nullptr) {
        return false;
    }
    CopyImageRows(surface, rowPitch, pixels, imageWidth, imageHeight, x, y);
    // The texture is unmapped right after the copy; only BeginOffscreenWrite keeps it mapped,
    // until EndOffscreenWrite.
    Unmap(*offscreenTexture);
    return true;
}

std::byte* DxgiSurfaceHelper::BeginOffscreenWrite(std::int32_t imageWidth, std::int32_t imageHeight,
                                                  std::size_t& rowPitch) {
    PELTO_ASSERT_UI_THREAD();
    // `writing` refuses a second Begin until End has run. The size must be the texture's whole
    // size, for example 1024x768 for a 1024x768 texture.
    if (!HasDevice() || !offscreenTexture || writing ||
        !IsWholeSurface(offscreenTexture->GetDesc().width, offscreenTexture->GetDesc().height, imageWidth,
                        imageHeight)) {
        return nullptr;
    }
    std::byte* surface = MapOffscreen(rowPitch);
    if (surface != nullptr) {
        // `writing` is set only on success, so End has nothing to unmap when Map failed.
        writing = offscreenTexture;
    }
    return surface;
}

void DxgiSurfaceHelper::EndOffscreenWrite() {
    PELTO_ASSERT_UI_THREAD();
    if (writing) {
        Unmap(*writing);
        writing.reset();
    }
}

std::byte* DxgiSurfaceHelper::MapOffscreen(std::size_t& rowPitch) {
    Gpu::MappedSubresource mapped;
    if (const Gpu::Result result = Map(*offscreenTexture, mapped); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag("UpdateOffscreenSurface").c_str(), "Map Failed, err 0x%x",
            Gpu::LogCode(result));
        return nullptr;
    }
    // Rows are rowPitch bytes apart, which may be more than width times four because of driver
    // padding.
    rowPitch = mapped.rowPitch;
    return static_cast<std::byte*>(mapped.data);
}

bool DxgiSurfaceHelper::RefreshSharedSurface(const Pelto::TextureArea& changed) {
    PELTO_ASSERT_UI_THREAD();
    if (!HasDevice() || !sharedTexture || !offscreenTexture) {
        return false;
    }
    const Gpu::Texture2DDesc& surface = offscreenTexture->GetDesc();
    if (const Gpu::Result result =
            Copy(sharedTexture, *offscreenTexture, ChangedArea(changed, surface.width, surface.height));
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag("RefreshSharedSurface").c_str(), "CopyResource Failed, err 0x%x",
            Gpu::LogCode(result));
        return false;
    }
    // Flush submits the queued copy to the GPU rather than leaving it in the context until later
    // work arrives.
    Flush();
    return true;
}

// The new textures are made before the old ones go: a resize that cannot get them leaves the browser as it
// was, still painting into the texture the host knows.
bool DxgiSurfaceHelper::Resize(std::int32_t newWidth, std::int32_t newHeight) {
    PELTO_ASSERT_UI_THREAD();
    std::shared_ptr<Gpu::Texture2D> offscreen;
    if (!MakeOffscreenSurface(newWidth, newHeight, offscreen)) {
        Log(LogLevel::Error, Tag("Resize").c_str(), "MakeOffscreenSurface Failed");
        return false;
    }
    std::shared_ptr<Gpu::Texture2D> shared;
    std::uint64_t handle = 0;
    if (!MakeSharedSurface(newWidth, newHeight, shared, handle)) {
        Log(LogLevel::Error, Tag("Resize").c_str(), "Recreate shared surface Failed, err 0x%x",
            Gpu::LogCode(E_FAIL));
        return false;
    }
    width = newWidth;
    height = newHeight;
    Platform::SetWindowPos(window, HWND_TOP, 0, 0, width, height,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    // Replacing the pointers drops the old textures; an open write keeps the old staging texture
    // alive through `writing` until EndOffscreenWrite unmaps it.
    offscreenTexture = std::move(offscreen);
    sharedTexture = std::move(shared);
    // The host learns the new handle only through GetSharedTextureInfo.
    sharedHandle = handle;
    return true;
}

} // namespace Vantrel
