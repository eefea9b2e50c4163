// The D3D9Ex backend, step by step as its Windows counterpart: the 9Ex device cannot make a texture the
// host's device opens, so a Direct3D 10.1 device on the host's adapter makes it and hands over its handle.
#include "render/DirectX9Helper.h"

#include "log/Log.h"
#include "platform/UiThread.h"
#include "render/DXGIAdapter.h"
#include "render/SurfaceFit.h"

namespace Vantrel {
namespace {

using namespace Platform; // the Direct3D codes, by their Windows names

// Software vertex processing does all vertex work on the CPU; MULTITHREADED makes the device safe
// to call from more than one thread, and FPU_PRESERVE keeps Direct3D from switching the calling
// thread's floating-point unit to single precision.
constexpr std::uint32_t BehaviorFlags =
    D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;

// The shareable texture the temporary Direct3D 10.1 device makes for a back buffer.
Gpu::Texture2DDesc DescribeSharedTexture(const Gpu::SurfaceDesc9& backBuffer) {
    // Width, height and format follow the 9Ex back buffer, so the texture that MakeSharedSurface
    // later opens by its handle has the size and format that its CreateTexture call asks for.
    Gpu::Texture2DDesc desc;
    desc.width = backBuffer.width;
    desc.height = backBuffer.height;
    desc.format = Gpu::DxgiFormatFromD3D9(backBuffer.format);
    desc.usage = D3D11_USAGE_DEFAULT;
    desc.bindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    // MISC_SHARED is what lets GetSharedHandle return a handle for this texture; DEFAULT usage
    // with render-target binding matches the D3DUSAGE_RENDERTARGET texture that the 9Ex device
    // opens.
    desc.miscFlags = D3D11_RESOURCE_MISC_SHARED;
    return desc;
}

} // namespace

DirectX9Helper::DirectX9Helper(std::int32_t initialWidth, std::int32_t initialHeight,
                               Platform::WindowHandle hiddenWindow, const Pelto::DxAdapterInfo& hostAdapter)
    : IDirectXHelper(initialWidth, initialHeight, hiddenWindow), adapterInfo(hostAdapter) {}

DirectX9Helper::~DirectX9Helper() = default;

// The surface is sized from the width and height members and uses surfaceFormat, the back buffer's
// format, so StretchRect in RefreshSharedSurface copies between surfaces of one format.
Gpu::Result DirectX9Helper::CreateOffscreenSurface(std::shared_ptr<Gpu::Surface9>& surface) {
    // A negative size becomes too large a surface, which the device refuses.
    return device->CreateOffscreenPlainSurface(static_cast<std::uint32_t>(width),
                                               static_cast<std::uint32_t>(height), surfaceFormat,
                                               D3DPOOL_DEFAULT, surface, nullptr);
}

bool DirectX9Helper::Initialize() {
    constexpr const char* Tag = "Vantrel::DirectX9Helper::Initialize";
    // Log texts are the same on every system: the Windows module and function names stay in them.
    if (const int error = Gpu::LoadModule(Gpu::Api::D3D9Ex); error != 0) {
        Log(LogLevel::Error, Tag, "could not get d3d9.dll module handle, err: %d", error);
        return false;
    }
    if (const int error = Gpu::FindEntryPoint(Gpu::Api::D3D9Ex); error != 0) {
        Log(LogLevel::Error, Tag, "could not get func ptr for Direct3DCreate9Ex, err: %d", error);
        return false;
    }
    if (const Gpu::Result result = Gpu::Direct3DCreate9Ex(D3D_SDK_VERSION, d3d); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "Direct3DCreate9Ex failed, err: 0x%x", Gpu::LogCode(result));
        return false;
    }
    // The parameters are kept in the member because Resize changes only the back-buffer size and
    // hands the same set to Reset.
    presentParameters = {};
    presentParameters.backBufferWidth = static_cast<std::uint32_t>(width);
    presentParameters.backBufferHeight = static_cast<std::uint32_t>(height);
    presentParameters.backBufferFormat = surfaceFormat;
    presentParameters.swapEffect = D3DSWAPEFFECT_DISCARD;
    presentParameters.deviceWindow = window;
    presentParameters.windowed = 1;
    presentParameters.enableAutoDepthStencil = 1;
    presentParameters.autoDepthStencilFormat = D3DFMT_D16;
    // Immediate presentation means the Present in RefreshSharedSurface does not wait for vertical
    // sync.
    presentParameters.presentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (const Gpu::Result result =
            d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, BehaviorFlags, presentParameters, device);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "CreateDeviceEx failed, err: 0x%x", Gpu::LogCode(result));
        return false;
    }
    if (const Gpu::Result result = CreateOffscreenSurface(offscreenSurface); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "createoffscreenplainsurface failed, err: 0x%x", Gpu::LogCode(result));
        return false;
    }
    Log(LogLevel::Verbose, Tag, "d3d9 initialized");
    initializeSucceeded = true;
    return true;
}

bool DirectX9Helper::MakeSharedSurface() {
    constexpr const char* Tag = "Vantrel::DirectX9Helper::MakeSharedSurface";
    if (!device) {
        return false;
    }
    Gpu::SurfaceDesc9 backBufferDesc;
    {
        // The back buffer is fetched in its own block, so its reference is released as soon as its
        // description has been read.
        std::shared_ptr<Gpu::Surface9> backBuffer;
        if (const Gpu::Result result = device->GetRenderTarget(0, backBuffer); Gpu::Failed(result)) {
            Log(LogLevel::Error, Tag, "GetRenderTarget Failed, err 0x%x", Gpu::LogCode(result));
            return false;
        }
        if (const Gpu::Result result = backBuffer->GetDesc(backBufferDesc); Gpu::Failed(result)) {
            Log(LogLevel::Error, Tag, "Backbuffer GetDesc Failed, err 0x%x", Gpu::LogCode(result));
            return false;
        }
    }
    if (const int error = Gpu::LoadModule(Gpu::Api::D3D10_1); error != 0) {
        Log(LogLevel::Error, Tag, "could not get d3d10_1.dll module handle, err: %d", error);
        return false;
    }
    if (const int error = Gpu::FindEntryPoint(Gpu::Api::D3D10_1); error != 0) {
        Log(LogLevel::Error, Tag, "could not get func ptr for D3D10CreateDevice1, err: %d", error);
        return false;
    }
    // The Direct3D 10.1 device is created on the adapter named by adapterInfo, the host's adapter,
    // so the texture is made on the GPU the host uses.
    adapter = GetDXGIAdapter(adapterInfo);
    // The temporary device and its texture go when this returns; the 9Ex texture keeps the shared pixels.
    std::shared_ptr<Gpu::Device10> device10;
    if (const Gpu::Result result = Gpu::CreateDevice10_1(
            adapter, D3D10_DRIVER_TYPE_HARDWARE, D3D_FEATURE_LEVEL_10_1, D3D10_1_SDK_VERSION, device10);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "D3D10CreateDevice1 Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    std::shared_ptr<Gpu::Texture2D> texture10;
    if (const Gpu::Result result =
            device10->CreateTexture2D(DescribeSharedTexture(backBufferDesc), texture10);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "CreateTexture2D Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    // The handle starts at zero and is filled by GetSharedHandle. CreateTexture below then
    // receives its address holding a non-zero value, which in Direct3D 9Ex opens that existing
    // shared resource instead of making a new one.
    std::uint64_t handle = 0;
    if (const Gpu::Result result = texture10->GetSharedHandle(handle); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "GetSharedHandle Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    std::shared_ptr<Gpu::Texture9> opened;
    // One level with render-target usage in the default pool matches the shared texture's
    // description. The back buffer's width, height and format are reused so that both sides agree.
    if (const Gpu::Result result =
            device->CreateTexture(backBufferDesc.width, backBufferDesc.height, 1, D3DUSAGE_RENDERTARGET,
                                  backBufferDesc.format, D3DPOOL_DEFAULT, opened, &handle);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "Create Shared Texture Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    std::shared_ptr<Gpu::Surface9> level0;
    if (const Gpu::Result result = opened->GetSurfaceLevel(0, level0); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "Temp Texture GetSurfaceLevel Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    // Members change only after every step has worked, so a failure anywhere above leaves the
    // previous shared texture, surface, format and handle in place.
    sharedTexture = std::move(opened);
    sharedSurface = std::move(level0);
    sharedFormat = backBufferDesc.format;
    sharedHandle = handle;
    Log(LogLevel::Verbose, Tag,
        "MakeSharedSurface success, pWebTexture(%p), pSharedSurface(%p), format(%u), sharedHandle(%p)",
        static_cast<void*>(sharedTexture.get()), static_cast<void*>(sharedSurface.get()), sharedFormat,
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(sharedHandle)));
    // Only the first shared surface, right after Initialize, decides the flag; a resize leaves it alone.
    initialized = initialized || initializeSucceeded;
    return true;
}

bool DirectX9Helper::GetSharedTextureInfo(Pelto::SharedTextureInfo& info) const {
    PELTO_ASSERT_UI_THREAD();
    if (!initialized) {
        Log(LogLevel::Error, "Vantrel::DirectX9Helper::GetSharedTextureInfo", "not initialized...");
        return false;
    }
    // The format is the back buffer's own Direct3D 9 code, passed on without the DXGI conversion
    // that the DXGI backends need.
    info.width = width;
    info.height = height;
    info.windowHandle = window;
    info.sharedHandle = sharedHandle;
    info.format = static_cast<std::int32_t>(sharedFormat);
    return true;
}

bool DirectX9Helper::UpdateOffscreenSurface(const void* pixels, std::int32_t imageWidth,
                                            std::int32_t imageHeight, std::int32_t x, std::int32_t y) {
    PELTO_ASSERT_UI_THREAD();
    Gpu::SurfaceDesc9 desc;
    // The fit is judged against the surface's own description rather than width and height, which
    // Resize changes before the surface is remade.
    if (!offscreenSurface || pixels == nullptr || Gpu::Failed(offscreenSurface->GetDesc(desc)) ||
        !ImageFits(desc.width, desc.height, imageWidth, imageHeight, x, y)) {
        return false;
    }
    std::size_t rowPitch = 0;
    std::byte* surface = LockOffscreen(rowPitch);
    if (surface == nullptr) {
        return false;
    }
    CopyImageRows(surface, rowPitch, pixels, imageWidth, imageHeight, x, y);
    offscreenSurface->UnlockRect();
    return true;
}

std::byte* DirectX9Helper::BeginOffscreenWrite(std::int32_t imageWidth, std::int32_t imageHeight,
                                               std::size_t& rowPitch) {
    PELTO_ASSERT_UI_THREAD();
    Gpu::SurfaceDesc9 desc;
    // A second Begin while `writing` is set returns null, so only one lock is open at a time. The
    // size must equal the surface's, for example 800x600 for an 800x600 surface, since the caller
    // writes whole rows at the returned pitch.
    if (!offscreenSurface || writing || Gpu::Failed(offscreenSurface->GetDesc(desc)) ||
        !IsWholeSurface(desc.width, desc.height, imageWidth, imageHeight)) {
        return nullptr;
    }
    std::byte* surface = LockOffscreen(rowPitch);
    if (surface != nullptr) {
        writing = offscreenSurface;
    }
    return surface;
}

void DirectX9Helper::EndOffscreenWrite() {
    PELTO_ASSERT_UI_THREAD();
    if (writing) {
        writing->UnlockRect();
        writing.reset();
    }
}

std::byte* DirectX9Helper::LockOffscreen(std::size_t& rowPitch) {
    Gpu::LockedRect locked;
    // DONOTWAIT makes the lock fail at once instead of blocking while the GPU still uses the
    // surface; that failure is logged and returned as null like any other.
    if (const Gpu::Result result = offscreenSurface->LockRect(locked, D3DLOCK_DISCARD | D3DLOCK_DONOTWAIT);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, "Vantrel::DirectX9Helper::UpdateOffscreenSurface", "LockRect Failed, err 0x%x",
            Gpu::LogCode(result));
        return nullptr;
    }
    // The pitch is the driver's distance between rows and may exceed width times four bytes, so
    // copies step by it rather than by the image width.
    rowPitch = static_cast<std::size_t>(locked.pitch);
    return static_cast<std::byte*>(locked.bits);
}

bool DirectX9Helper::RefreshSharedSurface(const Pelto::TextureArea& changed) {
    PELTO_ASSERT_UI_THREAD();
    if (!device || !offscreenSurface || !sharedSurface) {
        return false;
    }
    Gpu::SurfaceDesc9 surface;
    if (Gpu::Failed(offscreenSurface->GetDesc(surface))) {
        return false;
    }
    // For the no-argument overload, {0, 0, UINT32_MAX, UINT32_MAX} clipped to an 800x600 surface
    // covers all 800x600 pixels; an area wholly outside the surface also falls back to the whole
    // surface.
    const Pelto::TextureArea area = ChangedArea(changed, surface.width, surface.height);
    // Source and destination rectangles are equal, so StretchRect makes a plain copy and no
    // filtering is needed.
    if (const Gpu::Result result =
            device->StretchRect(*offscreenSurface, &area, sharedSurface, &area, D3DTEXF_NONE);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, "Vantrel::DirectX9Helper::RefreshSharedSurface", "StretchRect Failed, err 0x%x",
            Gpu::LogCode(result));
        return false;
    }
    device->Present();
    return true;
}

bool DirectX9Helper::Resize(std::int32_t newWidth, std::int32_t newHeight) {
    PELTO_ASSERT_UI_THREAD();
    constexpr const char* Tag = "Vantrel::DirectX9Helper::Resize";
    width = newWidth;
    height = newHeight;
    Platform::SetWindowPos(window, HWND_TOP, 0, 0, width, height,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    if (!device) {
        return false;
    }
    // Reset gives the device a back buffer of the new size, which MakeSharedSurface then reads
    // through GetRenderTarget. For example, Resize(1280, 720) yields a 1280x720 back buffer and so
    // a 1280x720 shared texture.
    presentParameters.backBufferWidth = static_cast<std::uint32_t>(width);
    presentParameters.backBufferHeight = static_cast<std::uint32_t>(height);
    if (const Gpu::Result result = device->Reset(presentParameters); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "D3dDevice Reset Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    std::shared_ptr<Gpu::Surface9> offscreen;
    if (const Gpu::Result result = CreateOffscreenSurface(offscreen); Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "CreateOffscreenPlainSurface Failed, err 0x%x", Gpu::LogCode(result));
        return false;
    }
    offscreenSurface = std::move(offscreen);
    // Both old shared objects are dropped before MakeSharedSurface makes a fresh handle; callers
    // must read that handle again through GetSharedTextureInfo.
    sharedSurface.reset();
    sharedTexture.reset();
    if (!MakeSharedSurface()) {
        Log(LogLevel::Error, Tag, "Recreate shared surface Failed, err 0x%x", Gpu::LogCode(E_FAIL));
        return false;
    }
    return true;
}

} // namespace Vantrel
