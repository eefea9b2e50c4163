// The backend chain, one row per backend so that each is tried the same way.
#include "render/SurfaceChain.h"

#include "log/Log.h"
#include "render/DirectX10Device.h"
#include "render/DirectX10Helper.h"
#include "render/DirectX11Device.h"
#include "render/DirectX11Helper.h"
#include "render/DirectX9Helper.h"

#include <array>

namespace Vantrel {
namespace {

using Make = std::shared_ptr<IDirectXHelper> (*)(std::int32_t, std::int32_t, Platform::WindowHandle,
                                                 const Pelto::DxAdapterInfo&);

// One row of the chain: the lowest Windows version class the backend needs, the DirectX version
// reported on success, the warning logged on failure, and the factory.
struct Backend {
    std::int32_t minimumVersionClass;
    std::int32_t dxVersion;
    const char* unavailable;
    Make make;
};

std::shared_ptr<IDirectXHelper> MakeDirectX11(std::int32_t width, std::int32_t height,
                                              Platform::WindowHandle window,
                                              const Pelto::DxAdapterInfo& adapter) {
    // The DirectX11 helper is built without an adapter, so the host's adapter is handed over first
    // through SetDirectX11TargetAdapter; the DirectX10 factory below does the same.
    SetDirectX11TargetAdapter(adapter);
    return std::make_shared<DirectX11Helper>(width, height, window);
}

std::shared_ptr<IDirectXHelper> MakeDirectX10(std::int32_t width, std::int32_t height,
                                              Platform::WindowHandle window,
                                              const Pelto::DxAdapterInfo& adapter) {
    SetDirectX10TargetAdapter(adapter);
    return std::make_shared<DirectX10Helper>(width, height, window);
}

std::shared_ptr<IDirectXHelper> MakeDirectX9(std::int32_t width, std::int32_t height,
                                             Platform::WindowHandle window,
                                             const Pelto::DxAdapterInfo& adapter) {
    auto helper = std::make_shared<DirectX9Helper>(width, height, window, adapter);
    // MakeSharedSurface runs only after Initialize has worked, and the helper is returned either
    // way; IsInitialized tells the caller whether both steps succeeded.
    if (helper->Initialize()) {
        helper->MakeSharedSurface();
    }
    return helper;
}

// The order is the preference: DirectX 11 first, then 10, then 9.
constexpr std::array<Backend, 3> Chain = {{
    {DirectX11MinimumVersionClass, 11, "DX11Helper is not available", MakeDirectX11},
    {DirectX10MinimumVersionClass, 10, "DX10Helper is not available", MakeDirectX10},
    {DirectX9MinimumVersionClass, 9, "DX9Helper is not available", MakeDirectX9},
}};

} // namespace

std::shared_ptr<IDirectXHelper> MakeSurfaceBackend(std::int32_t windowsVersion, std::int32_t width,
                                                   std::int32_t height, Platform::WindowHandle window,
                                                   const Pelto::DxAdapterInfo& adapter,
                                                   std::int32_t& succeededDxVersion) {
    for (const Backend& backend : Chain) {
        // A Windows version below a backend's class skips that backend without logging; for
        // example, a version under DirectX11MinimumVersionClass goes straight to the DirectX 10
        // row.
        if (windowsVersion < backend.minimumVersionClass) {
            continue;
        }
        std::shared_ptr<IDirectXHelper> surface = backend.make(width, height, window, adapter);
        // The first initialised backend wins and succeededDxVersion is set to 11, 10 or 9; a
        // failed helper is released when `surface` leaves scope.
        if (surface->IsInitialized()) {
            succeededDxVersion = backend.dxVersion;
            return surface;
        }
        Log(LogLevel::Warning, "Vantrel::BrowserClient::MakeDirectXHelper", "%s", backend.unavailable);
    }
    // When no backend fits or initialises, the result is null and succeededDxVersion keeps the
    // value the caller passed in.
    return nullptr;
}

} // namespace Vantrel
