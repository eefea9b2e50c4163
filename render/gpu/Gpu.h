// The device layer that stands for Direct3D 11, Direct3D 10.1 and DXGI: adapters, devices, staging and
// shared textures (Direct3D 9Ex, built on the same textures, is in Gpu9.h).
//
// It keeps Direct3D's operations and result codes so the surface backends read like their Windows
// counterparts. Staging textures live in process memory; a shared texture is a named shared-memory
// object (see wire/SharedTextureLayout.h) that the host maps by its shared handle. Copies run on the CPU
// at once; Flush publishes the copied frames to readers.
//
// Pixels travel once: after a staging texture has been copied whole into a shared one, its storage is that
// shared texture's pixels, so a mapped write lands in the shared texture under the frame counter (odd from
// Map on) and the next copy between the two has nothing left to move: it only names the area the write
// changed, which the flush publishes with the frame.
#pragma once

#include "platform/WinApiConstants.h"
#include "render/gpu/FailureInjection.h"
#include "wire/SharedTextureLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Vantrel::Gpu {

/// HRESULT: negative on failure; log it as "err 0x%x".
using Result = Platform::HResult;

constexpr bool Succeeded(Result result) {
    return result >= 0;
}
constexpr bool Failed(Result result) {
    return result < 0;
}
/// The bits of a result, for "err 0x%x" in log lines.
constexpr unsigned LogCode(Result result) {
    return static_cast<unsigned>(result);
}

/// What DXGI reports about an adapter.
struct AdapterDesc {
    std::string description;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    /// (subsystem device << 16) | subsystem vendor, as DXGI packs it.
    std::uint32_t subSysId = 0;
    std::uint32_t revision = 0;
    std::size_t dedicatedVideoMemory = 0;
    std::size_t dedicatedSystemMemory = 0;
    std::size_t sharedSystemMemory = 0;
};

/// The software adapter that every factory lists last, with WARP's ids.
inline constexpr std::uint32_t SoftwareAdapterVendorId = 0x1414;
inline constexpr std::uint32_t SoftwareAdapterDeviceId = 0x8c;

/// One display adapter as enumerated by a factory.
class Adapter {
public:
    Adapter(std::uint32_t enumIndex, AdapterDesc description, bool isSoftware);

    /// Fails when the failure point "adapter_desc:<index>" is set.
    Result GetDesc(AdapterDesc& desc) const;
    std::uint32_t Index() const { return index; }
    bool IsSoftware() const { return software; }

private:
    std::uint32_t index;
    AdapterDesc desc;
    bool software;
};

/// A snapshot of the machine's adapters: the DRM cards in card order, then the software adapter.
/// The cards are read from $PELTO_DRM_ROOT when it is set, else from the system's DRM directory.
class Factory {
public:
    explicit Factory(std::vector<std::shared_ptr<Adapter>> listed);

    /// DXGI_ERROR_NOT_FOUND once `index` is past the last adapter.
    Result EnumAdapters(std::uint32_t index, std::shared_ptr<Adapter>& adapter) const;

private:
    std::vector<std::shared_ptr<Adapter>> adapters;
};

/// Lists the adapters anew; fails only through the failure point "create_factory".
Result CreateFactory(std::shared_ptr<Factory>& factory);

/// Stand-in for loading an interface's module by name: 0, or a system error number (ENOENT) through the
/// failure point "load_module".
int LoadModule(Api api);

/// Stand-in for looking up the interface's creation function in its module: 0, or a system error number
/// (ENOENT) through the failure point "find_entry_point".
int FindEntryPoint(Api api);

/// D3D_DRIVER_TYPE_*: Unknown with an adapter, Hardware or Warp without one.
using DriverType = std::uint32_t;

/// D3D_FEATURE_LEVEL_*; 11_0 is the highest this layer offers.
using FeatureLevel = std::uint32_t;

/// D3D11_TEXTURE2D_DESC. Textures have one mip level, one array slice, one sample and one of the 32-bit
/// formats 24, 87 or 88. Usage D3D11_USAGE_STAGING with CPU write access makes a texture the CPU fills
/// through Map; D3D11_USAGE_DEFAULT with D3D11_RESOURCE_MISC_SHARED makes a shared texture.
struct Texture2DDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 1;
    std::uint32_t arraySize = 1;
    std::uint32_t format = Platform::DXGI_FORMAT_B8G8R8A8_UNORM;
    std::uint32_t sampleCount = 1;
    std::uint32_t sampleQuality = 0;
    std::uint32_t usage = Platform::D3D11_USAGE_DEFAULT;
    std::uint32_t bindFlags = 0;
    std::uint32_t cpuAccessFlags = 0;
    std::uint32_t miscFlags = 0;
};

/// Largest width or height of a texture, as in Direct3D 11.
inline constexpr std::uint32_t MaxTextureDimension = 16384;

/// D3D11_MAPPED_SUBRESOURCE.
struct MappedSubresource {
    void* data = nullptr;
    std::uint32_t rowPitch = 0;
    std::uint32_t depthPitch = 0;
};

/// Row pitch of every texture: rows start on this boundary, so a row may be longer than width * 4.
inline constexpr std::uint32_t RowPitchAlignment = 256;

class Texture2DStorage;

/// A 2D texture of one interface (its failure points are that interface's). The pixels of a shared one
/// stay, and its memory object keeps its name, while any texture opened from its handle lives.
class Texture2D {
public:
    Texture2D(const Texture2DDesc& description, std::shared_ptr<Texture2DStorage> pixels, Api owner);
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    const Texture2DDesc& GetDesc() const { return desc; }
    /// E_INVALIDARG for a texture made without the shared flag; E_FAIL through "get_shared_handle".
    Result GetSharedHandle(std::uint64_t& handle) const;

    /// Maps subresource 0 of a staging texture with D3D11_MAP_WRITE (Direct3D 10 maps on the texture);
    /// E_INVALIDARG for anything else or a texture already mapped. E_FAIL through the failure point "map".
    Result Map(std::uint32_t subresource, std::uint32_t mapType, std::uint32_t flags,
               MappedSubresource& mapped);
    void Unmap(std::uint32_t subresource);

private:
    friend class DeviceContext;

    Texture2DDesc desc;
    std::shared_ptr<Texture2DStorage> storage;
    Api api;
    bool mapped = false;
};

/// A device of one interface on one adapter; makes textures.
class Device {
public:
    Device(std::shared_ptr<Adapter> on, FeatureLevel level, Api owner = Api::D3D11);

    /// E_INVALIDARG for a description this layer cannot make, E_OUTOFMEMORY when memory runs out or the
    /// failure point "create_texture_staging" / "create_texture_shared" is set.
    Result CreateTexture2D(const Texture2DDesc& desc, std::shared_ptr<Texture2D>& texture);
    /// Opens the shared texture of `handle` (ID3D11Device::OpenSharedResource). E_INVALIDARG when no texture
    /// has that handle in this process, E_FAIL through "open_shared_texture".
    Result OpenSharedTexture(std::uint64_t handle, std::shared_ptr<Texture2D>& texture);
    FeatureLevel GetFeatureLevel() const { return featureLevel; }
    /// The adapter the device was made on (the software adapter for WARP).
    const std::shared_ptr<Adapter>& GetAdapter() const { return adapter; }
    Api GetApi() const { return api; }

private:
    std::shared_ptr<Adapter> adapter;
    FeatureLevel featureLevel;
    Api api;
};

/// The immediate context: mapping, copying and flushing. Not thread-safe, like Direct3D's.
class DeviceContext {
public:
    DeviceContext();

    /// Texture2D::Map.
    Result Map(Texture2D& texture, std::uint32_t subresource, std::uint32_t mapType, std::uint32_t flags,
               MappedSubresource& mapped);
    void Unmap(Texture2D& texture, std::uint32_t subresource);
    /// Copies all of `source` into `destination` (same size and format, neither mapped). A shared
    /// destination reads as "copy in progress" to the host until the next Flush. E_FAIL through "copy".
    Result CopyResource(const std::shared_ptr<Texture2D>& destination, const Texture2D& source);
    /// CopyResource of `area` only, to the same place (CopySubresourceRegion with the destination corner at
    /// the box's), which becomes the shared destination's changed area; E_INVALIDARG for an area outside
    /// the textures.
    Result CopySubresourceRegion(const std::shared_ptr<Texture2D>& destination, const Texture2D& source,
                                 const Pelto::TextureArea& area);
    /// Publishes every shared texture copied into since the last flush.
    void Flush();

private:
    std::vector<std::shared_ptr<Texture2D>> unpublished;
};

/// ID3D10Device1: textures, copies and flushes on the device itself (Direct3D 10 has no context), and maps
/// on the textures.
class Device10 {
public:
    explicit Device10(std::shared_ptr<Device> textures);

    Result CreateTexture2D(const Texture2DDesc& desc, std::shared_ptr<Texture2D>& texture) {
        return device->CreateTexture2D(desc, texture);
    }
    Result CopyResource(const std::shared_ptr<Texture2D>& destination, const Texture2D& source) {
        return context.CopyResource(destination, source);
    }
    Result CopySubresourceRegion(const std::shared_ptr<Texture2D>& destination, const Texture2D& source,
                                 const Pelto::TextureArea& area) {
        return context.CopySubresourceRegion(destination, source, area);
    }
    void Flush() { context.Flush(); }
    const std::shared_ptr<Adapter>& GetAdapter() const { return device->GetAdapter(); }
    FeatureLevel GetFeatureLevel() const { return device->GetFeatureLevel(); }

private:
    std::shared_ptr<Device> device;
    DeviceContext context;
};

/// D3D11CreateDevice. An adapter goes with D3D_DRIVER_TYPE_UNKNOWN; without one, HARDWARE takes the first
/// adapter and WARP the software adapter; other combinations give E_INVALIDARG, other driver types
/// DXGI_ERROR_UNSUPPORTED. An empty `featureLevels` asks for 11_0 down to 9_1; the first level of the
/// list up to 11_0 is obtained, DXGI_ERROR_UNSUPPORTED when there is none.
Result CreateDevice(const std::shared_ptr<Adapter>& adapter, DriverType driverType,
                    std::span<const FeatureLevel> featureLevels, std::shared_ptr<Device>& device,
                    FeatureLevel& obtainedLevel, std::shared_ptr<DeviceContext>& context);

/// D3D10CreateDevice1 with D3D10_DRIVER_TYPE_HARDWARE on `adapter`, or on the first adapter without one;
/// D3D10's WARP (5) takes the software adapter. `hardwareLevel` is 10_0 or 10_1, else E_INVALIDARG; other
/// driver types give DXGI_ERROR_UNSUPPORTED. Refusals follow the create_device_* failure points (scoped
/// "d3d10/").
Result CreateDevice10_1(const std::shared_ptr<Adapter>& adapter, DriverType driverType,
                        FeatureLevel hardwareLevel, std::uint32_t sdkVersion,
                        std::shared_ptr<Device10>& device);

} // namespace Vantrel::Gpu
