// Failure injection for the device layer, so the fallbacks above it run for real in tests and on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Gpu {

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
    Map,                  ///< "map": DeviceContext::Map gives E_FAIL
};

/// The name of the environment variable read on every check.
inline constexpr const char* FailureVariable = "PELTO_GPU_FAIL";

/// True when $PELTO_GPU_FAIL names `point`, with `index` or without an index. Allocates nothing.
bool ShouldFail(FailurePoint point, std::uint32_t index = 0);

/// Entries of $PELTO_GPU_FAIL that name no failure point, to be reported once.
std::vector<std::string> UnknownFailurePoints();

} // namespace Vantrel::Gpu
