// Adapter matching against the host's DxAdapterInfo.
#include "render/DXGIAdapter.h"

#include "log/Log.h"

namespace Vantrel {
namespace {

constexpr const char* Tag = "Vantrel::GetDXGIAdapter";

// The target's ids are 64-bit and an adapter's description holds 32-bit ones, so only the low half
// is compared; for example, 0x100000005 becomes 5.
unsigned Low32(std::uint64_t value) {
    return static_cast<unsigned>(value & 0xFFFFFFFFu);
}

// All four ids must be equal for a match. The memory sizes are not compared.
bool Matches(const Gpu::AdapterDesc& desc, const Pelto::DxAdapterInfo& target) {
    return desc.vendorId == Low32(target.vendorId) && desc.deviceId == Low32(target.deviceId) &&
           desc.subSysId == Low32(target.subSysId) && desc.revision == Low32(target.revision);
}

void LogOther(std::uint32_t index, const Gpu::AdapterDesc& desc) {
    Log(LogLevel::Debug, Tag, "other(%u) VendorId: %u", index, desc.vendorId);
    Log(LogLevel::Debug, Tag, "other(%u) DeviceId: %u", index, desc.deviceId);
    Log(LogLevel::Debug, Tag, "other(%u) SubSysId: %u", index, desc.subSysId);
    Log(LogLevel::Debug, Tag, "other(%u) Revision: %u", index, desc.revision);
}

// Indices are tried from 0 until EnumAdapters fails, which ends the list. An adapter whose
// description cannot be read is skipped without ending the search. Every adapter that is read is
// logged as "other(index)", and only the first match gets its full description logged.
std::shared_ptr<Gpu::Adapter> FindAdapter(const Gpu::Factory& factory, const Pelto::DxAdapterInfo& target) {
    std::shared_ptr<Gpu::Adapter> adapter;
    for (std::uint32_t index = 0; Gpu::Succeeded(factory.EnumAdapters(index, adapter)); ++index) {
        Gpu::AdapterDesc desc;
        if (Gpu::Failed(adapter->GetDesc(desc))) {
            continue;
        }
        LogOther(index, desc);
        if (Matches(desc, target)) {
            LogAdapterDesc(Tag, desc);
            return adapter;
        }
    }
    return nullptr;
}

} // namespace

void LogAdapterDesc(const char* tag, const Gpu::AdapterDesc& desc) {
    Log(LogLevel::Debug, tag, "VendorId: %u", desc.vendorId);
    Log(LogLevel::Debug, tag, "DeviceId: %u", desc.deviceId);
    Log(LogLevel::Debug, tag, "SubSysId: %u", desc.subSysId);
    Log(LogLevel::Debug, tag, "Revision: %u", desc.revision);
    Log(LogLevel::Debug, tag, "DedicatedVideoMemory: %zu", desc.dedicatedVideoMemory);
    Log(LogLevel::Debug, tag, "DedicatedSystemMemory: %zu", desc.dedicatedSystemMemory);
    Log(LogLevel::Debug, tag, "SharedSystemMemory: %zu", desc.sharedSystemMemory);
}

std::shared_ptr<Gpu::Adapter> GetDXGIAdapter(const Pelto::DxAdapterInfo& target) {
    Log(LogLevel::Debug, Tag, "target VendorId: %u", Low32(target.vendorId));
    Log(LogLevel::Debug, Tag, "target DeviceId: %u", Low32(target.deviceId));
    Log(LogLevel::Debug, Tag, "target SubSysId: %u", Low32(target.subSysId));
    Log(LogLevel::Debug, Tag, "target Revision: %u", Low32(target.revision));
    std::shared_ptr<Gpu::Factory> factory;
    if (Gpu::Failed(Gpu::CreateFactory(factory))) {
        return nullptr;
    }
    std::shared_ptr<Gpu::Adapter> adapter;
    // The search runs only when both the vendor and the device id are non-zero; otherwise the
    // result stays null and the caller falls back to the default adapter.
    if (target.vendorId != 0 && target.deviceId != 0) {
        adapter = FindAdapter(*factory, target);
    }
    // This line is logged both when the search found nothing and when no search was made.
    if (!adapter) {
        Log(LogLevel::Debug, Tag, "Not found adapter");
    }
    return adapter;
}

} // namespace Vantrel
