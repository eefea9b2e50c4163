// Failure injection for the device layer, so the fallbacks above it run for real in tests and on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Gpu {

/// The Direct3D interface a check belongs to. An entry of $PELTO_GPU_FAIL written "d3d11/<point>",
/// "d3d10/<point>" or "d3d9/<point>" fails that interface only; one without a prefix fails all.
enum class Api { Dxgi, D3D11, D3D10_1, D3D9Ex };

/// Operations that fail when $PELTO_GPU_FAIL names them. The variable is a comma-separated list of
/// point names; the indexed ones take ":<adapter index>" to fail for that adapter only. A refused
/// device gives DXGI_ERROR_UNSUPPORTED.
enum class FailurePoint {
    CreateFactory,        ///< "create_factory": CreateFactory gives E_FAIL
    AdapterDesc,          ///< "adapter_desc[:i]": Adapter::GetDesc gives E_FAIL
    CreateDeviceDefault,  ///< "create_device_default": a HARDWARE device without adapter is refused
    CreateDeviceAdapter,  ///< "create_device_adapter[:i]": a device on a given adapter is refused
    CreateDeviceHardware, ///< "create_device_hardware": every device but a WARP one is refused
    CreateDeviceWarp,     ///< "create_device_warp": a WARP device is refused
    CreateTextureStaging, ///< "create_texture_staging": staging textures give E_OUTOFMEMORY
    CreateTextureShared,  ///< "create_texture_shared": shared textures give E_OUTOFMEMORY
    Map,                  ///< "map": mapping or locking a CPU-writable texture gives E_FAIL
    LoadModule,           ///< "load_module": the interface's module cannot be had
    FindEntryPoint,       ///< "find_entry_point": its creation function is missing from the module
    GetSharedHandle,      ///< "get_shared_handle": a shared texture gives no handle (E_FAIL)
    CreateD3D9,           ///< "create_d3d9": Direct3DCreate9Ex gives E_FAIL
    GetRenderTarget,      ///< "get_render_target": a Direct3D 9 device gives no back buffer
    OpenSharedTexture,    ///< "open_shared_texture": a texture cannot be opened by its shared handle
    Copy,                 ///< "copy": a GPU copy (CopyResource, StretchRect) gives E_FAIL
    ResetDevice,          ///< "reset_device": a Direct3D 9 device cannot be reset
};

/// The name of the environment variable, read once, on the first check.
inline constexpr const char* FailureVariable = "PELTO_GPU_FAIL";

/// True when $PELTO_GPU_FAIL names `point`, with `index` or without an index, for `api` or without an
/// interface. Allocates nothing, and without the variable takes no lock.
bool ShouldFail(FailurePoint point, std::uint32_t index = 0, Api api = Api::Dxgi);

/// Entries of $PELTO_GPU_FAIL that name no failure point, to be reported once.
std::vector<std::string> UnknownFailurePoints();

/// Reads $PELTO_GPU_FAIL again, for tests that change it within one process.
void ReloadFailureList();

} // namespace Vantrel::Gpu
