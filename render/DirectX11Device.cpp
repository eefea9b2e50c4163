// Creation of the process-wide D3D11 device with its adapter and WARP fallbacks.
#include "render/DirectX11Device.h"

#include "log/Log.h"
#include "render/DXGIAdapter.h"
#include "render/DirectX11DeviceTesting.h"

#include <array>
#include <vector>

namespace Vantrel {
namespace {

using namespace Platform; // the Direct3D codes, by their Windows names

constexpr const char* Tag = "Vantrel::DirectX11Device::DirectX11Device";

// The levels are offered highest first, and the level the device gets is written to featureLevel.
constexpr std::array<Gpu::FeatureLevel, 6> FeatureLevels = {
    D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
    D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1,
};

// The device is made by the first Get and lives until the process exits or a test resets it.
std::unique_ptr<DirectX11Device>& Instance() {
    static std::unique_ptr<DirectX11Device> instance;
    return instance;
}

Pelto::DxAdapterInfo& Target() {
    static Pelto::DxAdapterInfo target;
    return target;
}

} // namespace

DirectX11Device::DirectX11Device() {
    // Log texts are the same on every system: the Windows module and function names stay in them.
    if (const int error = Gpu::LoadModule(Gpu::Api::D3D11); error != 0) {
        Log(LogLevel::Error, Tag, "could not get d3d11.dll module handle, err: %d", error);
        return;
    }
    if (const int error = Gpu::FindEntryPoint(Gpu::Api::D3D11); error != 0) {
        Log(LogLevel::Error, Tag, "could not get func ptr for D3D11CreateDevice, err: %d", error);
        return;
    }
    adapter = GetDXGIAdapter(Target());
    // Direct3D 11 takes an adapter only with driver type unknown, and no adapter only with a real type.
    const Gpu::Result result =
        TryCreate(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE);
    // If creation on the target fails, every enumerated adapter is tried in turn. WARP is tried
    // only when the adapters could be listed but none of them worked. A missing factory ends the
    // attempt, and any early return leaves the device and context null.
    if (Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "D3D11CreateDevice failed, err: 0x%x", Gpu::LogCode(result));
        const Fallback fallback = CreateOnOtherAdapter();
        if (fallback == Fallback::NoFactory || (fallback == Fallback::NoAdapterWorked && !CreateOnWarp())) {
            return;
        }
    }
    Log(LogLevel::Verbose, Tag, "d3d11 initialized, featureLevel: %u", featureLevel);
}

DirectX11Device::~DirectX11Device() = default;

DirectX11Device& DirectX11Device::Get() {
    auto& instance = Instance();
    if (!instance) {
        instance = std::make_unique<DirectX11Device>();
    }
    return *instance;
}

void SetDirectX11TargetAdapter(const Pelto::DxAdapterInfo& target) {
    Target() = target;
}

// On success this writes the device, the feature level and the immediate context together.
Gpu::Result DirectX11Device::TryCreate(const std::shared_ptr<Gpu::Adapter>& on, Gpu::DriverType driverType) {
    return Gpu::CreateDevice(on, driverType, FeatureLevels, device, featureLevel, context);
}

DirectX11Device::Fallback DirectX11Device::CreateOnOtherAdapter() {
    std::shared_ptr<Gpu::Factory> factory;
    if (Gpu::Failed(Gpu::CreateFactory(factory))) {
        Log(LogLevel::Error, Tag, "Failed to create DXGIFactory.");
        return Fallback::NoFactory;
    }
    std::vector<std::shared_ptr<Gpu::Adapter>> adapters;
    // Every adapter is collected first: the next index asked for is the count found so far, and
    // the loop stops at the first index that fails.
    for (std::shared_ptr<Gpu::Adapter> each;
         Gpu::Succeeded(factory->EnumAdapters(static_cast<std::uint32_t>(adapters.size()), each));) {
        adapters.push_back(std::move(each));
    }
    // The target adapter may be in this list, so it can be tried a second time here.
    for (const auto& other : adapters) {
        if (Gpu::Succeeded(TryCreate(other, D3D_DRIVER_TYPE_UNKNOWN))) {
            Log(LogLevel::Error, Tag, "Successfully created device with other adapter");
            Gpu::AdapterDesc desc;
            if (Gpu::Succeeded(other->GetDesc(desc))) {
                LogAdapterDesc(Tag, desc);
            }
            return Fallback::Created;
        }
    }
    return Fallback::NoAdapterWorked;
}

bool DirectX11Device::CreateOnWarp() {
    Log(LogLevel::Error, Tag, "Failed to create device with any adapter, attempting with WARP driver...");
    // No adapter is passed with the WARP driver type.
    if (Gpu::Failed(TryCreate(nullptr, D3D_DRIVER_TYPE_WARP))) {
        Log(LogLevel::Error, Tag, "Failed to create device with WARP driver.");
        return false;
    }
    Log(LogLevel::Error, Tag, "Successfully created device with WARP driver.");
    return true;
}

// Only the instance is cleared; the target set by SetDirectX11TargetAdapter stays in place for the
// next Get.
void ResetDirectX11DeviceForTesting() {
    Instance().reset();
}

} // namespace Vantrel
