// The one Direct3D 11 device of the process, shared by every browser's D3D11 backend.
#pragma once

#include "render/gpu/Gpu.h"
#include "wire/SharedTypes.h"

#include <memory>

namespace Vantrel {

/// Made on first use on the host's adapter when it is found, else on the first adapter that takes it,
/// else on WARP; a failure to make it (or to find "d3d11.dll") is final for the process. Used on the
/// browser UI thread only.
class DirectX11Device {
public:
    /// Makes the device with the fallbacks above, logging each step under
    /// "Vantrel::DirectX11Device::DirectX11Device".
    DirectX11Device();
    virtual ~DirectX11Device();
    DirectX11Device(const DirectX11Device&) = delete;
    DirectX11Device& operator=(const DirectX11Device&) = delete;

    /// The process's device, made now if it does not exist yet.
    static DirectX11Device& Get();

    /// Null when every attempt failed; the context is null with it.
    const std::shared_ptr<Gpu::Device>& GetDevice() const { return device; }
    const std::shared_ptr<Gpu::DeviceContext>& GetContext() const { return context; }
    /// The adapter matched to the target, or null; not the one a fallback used.
    const std::shared_ptr<Gpu::Adapter>& GetAdapter() const { return adapter; }
    Gpu::FeatureLevel GetFeatureLevel() const { return featureLevel; }

private:
    enum class Fallback { Created, NoAdapterWorked, NoFactory };

    Gpu::Result TryCreate(const std::shared_ptr<Gpu::Adapter>& on, Gpu::DriverType driverType);
    Fallback CreateOnOtherAdapter();
    bool CreateOnWarp();

    std::shared_ptr<Gpu::Device> device;
    std::shared_ptr<Gpu::DeviceContext> context;
    std::shared_ptr<Gpu::Adapter> adapter;
    Gpu::FeatureLevel featureLevel = 0;
};

/// Sets the adapter the process's D3D11 device is to be made on. Every D3D11 backend attempt sets it;
/// only the value in place when the device is made counts.
void SetDirectX11TargetAdapter(const Pelto::DxAdapterInfo& target);

} // namespace Vantrel
