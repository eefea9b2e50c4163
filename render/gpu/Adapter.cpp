// Adapters and the factory that lists them: the DRM cards of the machine, then the software adapter.
#include "render/gpu/FailureInjection.h"
#include "render/gpu/Gpu.h"

#include "platform/Drm.h"

#include <cstdlib>
#include <utility>

namespace Vantrel::Gpu {
namespace {

using Platform::DXGI_ERROR_NOT_FOUND;
using Platform::E_FAIL;
using Platform::S_OK;

// Tests and odd machines point this at a tree of their own.
constexpr const char* DrmRootVariable = "PELTO_DRM_ROOT";

// Without a driver name the description is the card name alone; otherwise it is the driver with
// the bus id in parentheses. The subsystem ids are packed device-high and vendor-low, so a
// subsystem device 0x0042 with vendor 0x0007 gives 0x00420007.
AdapterDesc DescribeCard(const Platform::DrmAdapter& card) {
    AdapterDesc desc;
    desc.description = card.driver.empty() ? card.card : card.driver + " (" + card.busId + ")";
    desc.vendorId = card.vendorId;
    desc.deviceId = card.deviceId;
    desc.subSysId = (card.subsystemDeviceId << 16) | (card.subsystemVendorId & 0xFFFF);
    desc.revision = card.revision;
    desc.dedicatedVideoMemory = static_cast<std::size_t>(card.videoMemoryBytes);
    desc.sharedSystemMemory = static_cast<std::size_t>(card.sharedMemoryBytes);
    return desc;
}

// Only the description and the two ids are set; the memory sizes stay 0.
AdapterDesc DescribeSoftwareAdapter() {
    AdapterDesc desc;
    desc.description = "Pelto Software Adapter";
    desc.vendorId = SoftwareAdapterVendorId;
    desc.deviceId = SoftwareAdapterDeviceId;
    return desc;
}

} // namespace

Adapter::Adapter(std::uint32_t enumIndex, AdapterDesc description, bool isSoftware)
    : index(enumIndex), desc(std::move(description)), software(isSoftware) {}

// On an injected failure `out` is left untouched. The adapter's own enumeration index selects the
// failure, so "adapter_desc:1" fails only the second adapter listed.
Result Adapter::GetDesc(AdapterDesc& out) const {
    if (ShouldFail(FailurePoint::AdapterDesc, index)) {
        return E_FAIL;
    }
    out = desc;
    return S_OK;
}

Factory::Factory(std::vector<std::shared_ptr<Adapter>> listed) : adapters(std::move(listed)) {}

// Hands out the shared adapter object itself, so every device made from it sees the same index.
// `adapter` is unchanged past the end.
Result Factory::EnumAdapters(std::uint32_t index, std::shared_ptr<Adapter>& adapter) const {
    if (index >= adapters.size()) {
        return DXGI_ERROR_NOT_FOUND;
    }
    adapter = adapters[index];
    return S_OK;
}

Result CreateFactory(std::shared_ptr<Factory>& factory) {
    if (ShouldFail(FailurePoint::CreateFactory)) {
        return E_FAIL;
    }
    // The DRM root is read anew on each call, since every CreateFactory lists the cards again.
    const char* root = std::getenv(DrmRootVariable);
    std::vector<std::shared_ptr<Adapter>> adapters;
    for (const auto& card : Platform::ListDrmAdapters(root != nullptr ? root : Platform::DefaultDrmRoot())) {
        // An adapter's index is its position in the list, so failure points with ":<i>" match
        // EnumAdapters(i).
        const auto index = static_cast<std::uint32_t>(adapters.size());
        adapters.push_back(std::make_shared<Adapter>(index, DescribeCard(card), false));
    }
    // With two cards the software adapter gets index 2. With none it is index 0, the only adapter.
    const auto softwareIndex = static_cast<std::uint32_t>(adapters.size());
    adapters.push_back(std::make_shared<Adapter>(softwareIndex, DescribeSoftwareAdapter(), true));
    factory = std::make_shared<Factory>(std::move(adapters));
    return S_OK;
}

} // namespace Vantrel::Gpu
