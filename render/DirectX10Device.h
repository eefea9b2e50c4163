// The one Direct3D 10.1 device of the process, shared by every browser's D3D10.1 backend.
#pragma once

#include "render/gpu/Gpu.h"
#include "wire/SharedTypes.h"

#include <memory>

namespace Vantrel {

/// Made on first use on the host's adapter when it is found, else on the default adapter, with the hardware
/// driver at feature level 10_0. There is no fallback: a failure to make it is final for the process. Used
/// on the browser UI thread only.
class DirectX10Device {
public:
    /// Makes the device, logging under "Vantrel::DirectX10Device::DirectX10Device".
    DirectX10Device();
    virtual ~DirectX10Device();
    DirectX10Device(const DirectX10Device&) = delete;
    DirectX10Device& operator=(const DirectX10Device&) = delete;

    /// The process's device, made now if it does not exist yet.
    static DirectX10Device& Get();

    /// Null when creation failed.
    const std::shared_ptr<Gpu::Device10>& GetDevice() const { return device; }
    /// The adapter matched to the target, or null.
    const std::shared_ptr<Gpu::Adapter>& GetAdapter() const { return adapter; }

private:
    std::shared_ptr<Gpu::Device10> device;
    std::shared_ptr<Gpu::Adapter> adapter;
};

/// Sets the adapter the process's D3D10.1 device is to be made on (apart from the D3D11 one). Every D3D10.1
/// backend attempt sets it; only the value in place when the device is made counts.
void SetDirectX10TargetAdapter(const Pelto::DxAdapterInfo& target);

/// Destroys the process's device; the next DirectX10Device::Get() makes a new one. Tests only.
void ResetDirectX10DeviceForTesting();

} // namespace Vantrel
