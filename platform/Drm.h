// Display adapters as the kernel's direct-rendering subsystem lists them (what DXGI enumerates on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Platform {

/// One PCI display adapter.
struct DrmAdapter {
    std::string card;   ///< "card0"
    std::string busId;  ///< PCI address, "0000:00:02.0"
    std::string driver; ///< kernel driver name, "i915"; empty when none is bound
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t subsystemVendorId = 0;
    std::uint32_t subsystemDeviceId = 0;
    std::uint32_t revision = 0;
    std::uint64_t videoMemoryBytes = 0;  ///< dedicated memory when the driver reports it, else 0
    std::uint64_t sharedMemoryBytes = 0; ///< system memory the driver may map for the adapter, else 0
};

/// Where adapters are listed by default: "/sys/class/drm" on Linux, nowhere ("") on Windows.
const char* DefaultDrmRoot();

/// The adapters under `root` in card-number order. Connector entries ("card0-HDMI-A-1") and cards
/// without vendor and device ids are left out; a missing or unreadable root gives an empty list.
std::vector<DrmAdapter> ListDrmAdapters(const std::string& root);

} // namespace Vantrel::Platform
