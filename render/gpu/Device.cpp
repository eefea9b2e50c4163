// Device creation with Direct3D 11's rules for adapters and driver types, and texture creation.
#include "render/gpu/FailureInjection.h"
#include "render/gpu/Gpu.h"
#include "render/gpu/TextureStorage.h"

#include "log/Log.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace Vantrel::Gpu {
namespace {

using namespace Platform; // the Direct3D codes, by their Windows names

// Also every level this layer offers.
constexpr std::array<FeatureLevel, 6> DefaultFeatureLevels = {
    D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
    D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1,
};

// A WARP device answers only to "create_device_warp". Any other driver type is refused first by
// "create_device_hardware", then by "create_device_adapter:<index>" when an adapter was passed, or
// by "create_device_default" when none was.
bool IsRefused(const Adapter* adapter, DriverType driverType, Api api) {
    if (driverType == D3D_DRIVER_TYPE_WARP) {
        return ShouldFail(FailurePoint::CreateDeviceWarp, 0, api);
    }
    if (ShouldFail(FailurePoint::CreateDeviceHardware, 0, api)) {
        return true;
    }
    return adapter != nullptr ? ShouldFail(FailurePoint::CreateDeviceAdapter, adapter->Index(), api)
                              : ShouldFail(FailurePoint::CreateDeviceDefault, 0, api);
}

// The adapter the factory lists first, or the software one.
Result DefaultAdapter(bool software, std::shared_ptr<Adapter>& adapter) {
    // A fresh factory is built on each call. Its "create_factory" failure is passed up unchanged.
    std::shared_ptr<Factory> factory;
    if (const Result result = CreateFactory(factory); Failed(result)) {
        return result;
    }
    // The software adapter is always listed, and always last.
    for (std::uint32_t index = 0; Succeeded(factory->EnumAdapters(index, adapter)); ++index) {
        // Without `software` the first listed adapter wins, which is a card or, on a machine with
        // no cards, the software adapter. With it, the loop walks on to the software adapter.
        if (!software || adapter->IsSoftware()) {
            return S_OK;
        }
    }
    // Reached only when enumeration runs out without a match.
    return DXGI_ERROR_UNSUPPORTED;
}

// Called at the start of every CreateDevice and CreateDevice10_1, so each unknown or malformed
// entry is logged once per device creation.
void ReportUnknownFailurePoints() {
    for (const std::string& entry : UnknownFailurePoints()) {
        Log(LogLevel::Warning, "Vantrel::Gpu::CreateDevice", "%s names no failure point: %s", FailureVariable,
            entry.c_str());
    }
}

// The adapter a device ends up on: the given one, the first for HARDWARE, the software one for WARP.
Result ResolveAdapter(const std::shared_ptr<Adapter>& given, DriverType driverType,
                      std::shared_ptr<Adapter>& adapter) {
    // An explicit adapter is paired only with D3D_DRIVER_TYPE_UNKNOWN. `adapter` is set even when
    // the pairing is rejected, but callers return the error at once.
    if (given != nullptr) {
        adapter = given;
        return driverType == D3D_DRIVER_TYPE_UNKNOWN ? S_OK : E_INVALIDARG;
    }
    if (driverType == D3D_DRIVER_TYPE_UNKNOWN) {
        return E_INVALIDARG;
    }
    // Driver types other than these, such as a reference driver, are unsupported rather than
    // invalid.
    if (driverType != D3D_DRIVER_TYPE_HARDWARE && driverType != D3D_DRIVER_TYPE_WARP) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    return DefaultAdapter(driverType == D3D_DRIVER_TYPE_WARP, adapter);
}

bool IsSupportedFormat(std::uint32_t format) {
    return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8X8_UNORM ||
           format == DXGI_FORMAT_R10G10B10A2_UNORM;
}

// The one allowed misc flag is the shared flag. A width of 0 or of 16385 fails the shape check.
bool IsValidDesc(const Texture2DDesc& desc) {
    const bool shape = desc.width >= 1 && desc.width <= MaxTextureDimension && desc.height >= 1 &&
                       desc.height <= MaxTextureDimension && desc.mipLevels == 1 && desc.arraySize == 1 &&
                       desc.sampleCount == 1 && desc.sampleQuality == 0 && IsSupportedFormat(desc.format);
    const bool shared = (desc.miscFlags & D3D11_RESOURCE_MISC_SHARED) != 0;
    if (!shape || (desc.miscFlags & ~D3D11_RESOURCE_MISC_SHARED) != 0) {
        return false;
    }
    // A staging texture must be CPU-writable only, unbound and never shared. Any other usage must
    // be DEFAULT with no CPU access and binds limited to shader resource and render target.
    if (desc.usage == D3D11_USAGE_STAGING) {
        return desc.bindFlags == 0 && desc.cpuAccessFlags == D3D11_CPU_ACCESS_WRITE && !shared;
    }
    const std::uint32_t knownBinds = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    return desc.usage == D3D11_USAGE_DEFAULT && desc.cpuAccessFlags == 0 &&
           (desc.bindFlags & ~knownBinds) == 0;
}

} // namespace

Device::Device(std::shared_ptr<Adapter> on, FeatureLevel level, Api owner)
    : adapter(std::move(on)), featureLevel(level), api(owner) {}

Result Device::CreateTexture2D(const Texture2DDesc& desc, std::shared_ptr<Texture2D>& texture) {
    // The description is validated before the failure points, so a bad description gives
    // E_INVALIDARG even while injection is on.
    if (!IsValidDesc(desc)) {
        return E_INVALIDARG;
    }
    const bool shared = (desc.miscFlags & D3D11_RESOURCE_MISC_SHARED) != 0;
    const bool staging = desc.usage == D3D11_USAGE_STAGING;
    // A default texture that is not shared checks neither point.
    if ((shared && ShouldFail(FailurePoint::CreateTextureShared, 0, api)) ||
        (staging && ShouldFail(FailurePoint::CreateTextureStaging, 0, api))) {
        return E_OUTOFMEMORY;
    }
    std::shared_ptr<Texture2DStorage> storage;
    const Result result =
        shared ? Texture2DStorage::MakeShared(desc, storage) : Texture2DStorage::MakeLocal(desc, storage);
    if (Succeeded(result)) {
        // `texture` is set only on success, and it carries this device's interface so its later
        // Map and copy checks are scoped to that interface.
        texture = std::make_shared<Texture2D>(desc, std::move(storage), api);
    }
    return result;
}

Result Device::OpenSharedTexture(std::uint64_t handle, std::shared_ptr<Texture2D>& texture) {
    if (ShouldFail(FailurePoint::OpenSharedTexture, 0, api)) {
        return E_FAIL;
    }
    Texture2DDesc desc;
    // The description comes from the shared storage found by `handle`, not from the caller. The
    // opened texture takes this device's interface, not the creator's.
    std::shared_ptr<Texture2DStorage> storage = Texture2DStorage::FindShared(handle, desc);
    if (!storage) {
        return E_INVALIDARG;
    }
    texture = std::make_shared<Texture2D>(desc, std::move(storage), api);
    return S_OK;
}

// Returns errno-style codes (0 or ENOENT), not HRESULTs.
int LoadModule(Api api) {
    return ShouldFail(FailurePoint::LoadModule, 0, api) ? ENOENT : 0;
}

int FindEntryPoint(Api api) {
    return ShouldFail(FailurePoint::FindEntryPoint, 0, api) ? ENOENT : 0;
}

Result CreateDevice(const std::shared_ptr<Adapter>& adapter, DriverType driverType,
                    std::span<const FeatureLevel> featureLevels, std::shared_ptr<Device>& device,
                    FeatureLevel& obtainedLevel, std::shared_ptr<DeviceContext>& context) {
    ReportUnknownFailurePoints();
    std::shared_ptr<Adapter> target;
    if (const Result result = ResolveAdapter(adapter, driverType, target); Failed(result)) {
        return result;
    }
    if (featureLevels.empty()) {
        // An empty request falls back to the full list, so 11_0 is obtained.
        featureLevels = DefaultFeatureLevels;
    }
    // The first requested level this layer offers wins: {12_0, 10_1, 11_0} gives 10_1, because
    // 12_0 is not in the offered list.
    const auto level = std::find_first_of(featureLevels.begin(), featureLevels.end(),
                                          DefaultFeatureLevels.begin(), DefaultFeatureLevels.end());
    // Refusal is checked with the caller's adapter pointer, so a HARDWARE request without an
    // adapter answers to "create_device_default" even though it lands on adapter 0.
    if (level == featureLevels.end() || IsRefused(adapter.get(), driverType, Api::D3D11)) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    // The Api argument is left at its default, so textures from this device use the d3d11-scoped
    // failure points.
    device = std::make_shared<Device>(target, *level);
    context = std::make_shared<DeviceContext>();
    obtainedLevel = *level;
    return S_OK;
}

Device10::Device10(std::shared_ptr<Device> textures) : device(std::move(textures)) {}

Result CreateDevice10_1(const std::shared_ptr<Adapter>& adapter, DriverType driverType,
                        FeatureLevel hardwareLevel, std::uint32_t sdkVersion,
                        std::shared_ptr<Device10>& device) {
    ReportUnknownFailurePoints();
    // The SDK version and level are checked before the driver type, so a bad level gives
    // E_INVALIDARG even for an unsupported driver type.
    if (sdkVersion != D3D10_1_SDK_VERSION ||
        (hardwareLevel != D3D_FEATURE_LEVEL_10_0 && hardwareLevel != D3D_FEATURE_LEVEL_10_1)) {
        return E_INVALIDARG;
    }
    // Direct3D 10 takes an adapter with its hardware driver type; WARP goes without one.
    const bool warp = driverType == D3D_DRIVER_TYPE_WARP;
    if (driverType != D3D10_DRIVER_TYPE_HARDWARE && !warp) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    // A WARP request that names an adapter is invalid, unlike Direct3D 11's UNKNOWN-with-adapter
    // rule.
    if (warp && adapter != nullptr) {
        return E_INVALIDARG;
    }
    std::shared_ptr<Adapter> target = adapter;
    if (!target) {
        if (const Result result = DefaultAdapter(warp, target); Failed(result)) {
            return result;
        }
    }
    // The driver type is mapped to the Direct3D 11 codes so that IsRefused's WARP test applies.
    // The checks use the "d3d10/" scope.
    if (IsRefused(adapter.get(), warp ? D3D_DRIVER_TYPE_WARP : D3D_DRIVER_TYPE_HARDWARE, Api::D3D10_1)) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    // The inner Device is tagged D3D10_1, so textures this device makes check d3d10-scoped points.
    device =
        std::make_shared<Device10>(std::make_shared<Device>(std::move(target), hardwareLevel, Api::D3D10_1));
    return S_OK;
}

} // namespace Vantrel::Gpu
