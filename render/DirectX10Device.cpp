// Creation of the process-wide D3D10.1 device: one attempt, on the host's adapter or the default one.
#include "render/DirectX10Device.h"

#include "log/Log.h"
#include "render/DXGIAdapter.h"

namespace Vantrel {
namespace {

using namespace Platform; // the Direct3D codes, by their Windows names

constexpr const char* Tag = "Vantrel::DirectX10Device::DirectX10Device";

std::unique_ptr<DirectX10Device>& Instance() {
    static std::unique_ptr<DirectX10Device> instance;
    return instance;
}

Pelto::DxAdapterInfo& Target() {
    static Pelto::DxAdapterInfo target;
    return target;
}

} // namespace

DirectX10Device::DirectX10Device() {
    // Log texts are the same on every system: the Windows module and function names stay in them.
    if (const int error = Gpu::LoadModule(Gpu::Api::D3D10_1); error != 0) {
        Log(LogLevel::Error, Tag, "could not get d3d10_1.dll module handle, err: %d", error);
        return;
    }
    if (const int error = Gpu::FindEntryPoint(Gpu::Api::D3D10_1); error != 0) {
        Log(LogLevel::Error, Tag, "could not get func ptr for D3D10CreateDevice1, err: %d", error);
        return;
    }
    adapter = GetDXGIAdapter(Target());
    if (const Gpu::Result result = Gpu::CreateDevice10_1(adapter, D3D10_DRIVER_TYPE_HARDWARE,
                                                         D3D_FEATURE_LEVEL_10_0, D3D10_1_SDK_VERSION, device);
        Gpu::Failed(result)) {
        Log(LogLevel::Error, Tag, "D3D10CreateDevice1 failed, err: 0x%x", Gpu::LogCode(result));
        return;
    }
    Log(LogLevel::Verbose, Tag, "d3d10 initialized");
}

DirectX10Device::~DirectX10Device() = default;

DirectX10Device& DirectX10Device::Get() {
    auto& instance = Instance();
    if (!instance) {
        instance = std::make_unique<DirectX10Device>();
    }
    return *instance;
}

void SetDirectX10TargetAdapter(const Pelto::DxAdapterInfo& target) {
    Target() = target;
}

void ResetDirectX10DeviceForTesting() {
    Instance().reset();
}

} // namespace Vantrel
