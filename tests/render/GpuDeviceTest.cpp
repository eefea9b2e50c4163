// The device layer: adapter listing, failure injection, Direct3D 11's device rules, textures and publishing.
#include "render/gpu/FailureInjection.h"
#include "render/gpu/Gpu.h"
#include "wire/SharedTextureLayout.h"

#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "tests/render/FakeDrm.h"

#if !defined(_WIN32)
#include "tests/support/SmallSharedMemory.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace Vantrel::Gpu {
namespace {

using namespace Platform;
using namespace Pelto;
using Testing::FakeCard;
using Testing::FakeGpuEnvironment;

// Lists adapters until EnumAdapters first fails, checking that each adapter reports the index it
// was fetched by.
std::vector<AdapterDesc> ListAdapters() {
    std::shared_ptr<Factory> factory;
    EXPECT_EQ(CreateFactory(factory), S_OK);
    std::vector<AdapterDesc> descs;
    std::shared_ptr<Adapter> adapter;
    for (std::uint32_t index = 0; Succeeded(factory->EnumAdapters(index, adapter)); ++index) {
        EXPECT_EQ(adapter->Index(), index);
        descs.emplace_back();
        EXPECT_EQ(adapter->GetDesc(descs.back()), S_OK);
    }
    return descs;
}

// Cards given as card10, card2, card0 are listed as card0, card2, card10, so the order follows the
// card number, not the name (by name, card10 would sort before card2). The software adapter comes
// after all cards, making four.
TEST(GpuAdapters, CardsInCardOrderThenSoftwareAdapter) {
    FakeGpuEnvironment environment({{"card10", 0x10de, 0x1c82, 0x1462, 0x8c96, 0xa1},
                                    {"card2", 0x1002, 0x73bf, 0x1da2, 0xe439, 0xc1},
                                    {"card0", 0x8086, 0x3e92, 0x1028, 0x0869, 0x02}});
    // A connector entry and a card without PCI ids are not adapters.
    Testing::AddCard(environment.Root(), {"card0-HDMI-A-1", 0x8086, 0x3e92, 0, 0, 0});
    // card3 has a device directory with only a uevent file, and it is not counted as an adapter.
    Testing::WriteFile(environment.Root() / "card3" / "device" / "uevent", "DRIVER=vgem\n");
    // This file is where card2's dedicated video memory comes from, checked below.
    Testing::WriteFile(environment.Root() / "card2" / "device" / "mem_info_vram_total", "17163091968\n");

    const std::vector<AdapterDesc> descs = ListAdapters();
    ASSERT_EQ(descs.size(), 4u);
    EXPECT_EQ(descs[0].vendorId, 0x8086u);
    EXPECT_EQ(descs[0].deviceId, 0x3e92u);
    EXPECT_EQ(descs[0].subSysId, 0x08691028u) << "subsystem device in the high half, as DXGI packs it";
    EXPECT_EQ(descs[0].revision, 0x02u);
    EXPECT_EQ(descs[1].vendorId, 0x1002u);
    EXPECT_EQ(descs[1].dedicatedVideoMemory, 17163091968u);
    EXPECT_EQ(descs[2].vendorId, 0x10deu);
    EXPECT_EQ(descs[3].vendorId, SoftwareAdapterVendorId);
    EXPECT_EQ(descs[3].deviceId, SoftwareAdapterDeviceId);
}

// With no DRM directory the listing still holds the software adapter at index 0, and index 1 is
// not found.
TEST(GpuAdapters, NoDrmDirectoryLeavesTheSoftwareAdapter) {
    Testing::ScopedEnv root("PELTO_DRM_ROOT", "/nonexistent/pelto-drm");
    const std::vector<AdapterDesc> descs = ListAdapters();
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0].vendorId, SoftwareAdapterVendorId);

    std::shared_ptr<Factory> factory;
    ASSERT_EQ(CreateFactory(factory), S_OK);
    std::shared_ptr<Adapter> adapter;
    EXPECT_EQ(factory->EnumAdapters(1, adapter), DXGI_ERROR_NOT_FOUND);
}

// A failure list, the point and index to ask about, and whether ShouldFail must answer yes.
struct FailureCase {
    const char* list;
    FailurePoint point;
    std::uint32_t index;
    bool fails;
};

// Spaces around entries are ignored. A ":n" suffix limits an entry to index n, no suffix matches
// any index, and a non-numeric suffix matches none. Names must match whole, so create_device does
// not cover create_device_hardware.
TEST(GpuFailureInjection, ListNamesPointsAndIndexes) {
    const FailureCase cases[] = {
        {"", FailurePoint::CreateFactory, 0, false},
        {"create_factory", FailurePoint::CreateFactory, 0, true},
        {" map , create_factory ", FailurePoint::CreateFactory, 0, true},
        {"create_device_adapter:1", FailurePoint::CreateDeviceAdapter, 1, true},
        {"create_device_adapter:1", FailurePoint::CreateDeviceAdapter, 0, false},
        {"create_device_adapter", FailurePoint::CreateDeviceAdapter, 7, true},
        {"create_device_adapter:x", FailurePoint::CreateDeviceAdapter, 0, false},
        {"create_device", FailurePoint::CreateDeviceHardware, 0, false},
        {"create_device_hardware_x", FailurePoint::CreateDeviceHardware, 0, false},
        {"adapter_desc:0,adapter_desc:2", FailurePoint::AdapterDesc, 2, true},
    };
    for (const FailureCase& c : cases) {
        // The list applies only while this scope object lives.
        Testing::ScopedFailureList list(std::string(c.list));
        EXPECT_EQ(ShouldFail(c.point, c.index), c.fails) << "list \"" << c.list << "\" index " << c.index;
    }
}

// ShouldFail keeps the list it read earlier; a changed variable counts only after
// ReloadFailureList, which is why FakeGpuEnvironment::SetFailures reloads.
TEST(GpuFailureInjection, ReadsTheVariableOnceUntilReloaded) {
    const Testing::ScopedFailureList none(std::nullopt);
    const Testing::ScopedEnv list(FailureVariable, "map");
    EXPECT_FALSE(ShouldFail(FailurePoint::Map));
    ReloadFailureList();
    EXPECT_TRUE(ShouldFail(FailurePoint::Map));
}

// Unknown names and entries with unreadable indexes are reported in list order; the empty entry
// and known names are not.
TEST(GpuFailureInjection, ReportsEntriesThatNameNoPoint) {
    Testing::ScopedFailureList list("map,create_devise,adapter_desc:one,,create_factory");
    EXPECT_EQ(UnknownFailurePoints(), (std::vector<std::string>{"create_devise", "adapter_desc:one"}));
}

class GpuDevice : public testing::Test {
protected:
    // Fetches the adapter at index from a fresh factory; indexes 0 and 1 are the two fake cards.
    std::shared_ptr<Adapter> AdapterAt(std::uint32_t index) {
        std::shared_ptr<Factory> factory;
        std::shared_ptr<Adapter> adapter;
        EXPECT_EQ(CreateFactory(factory), S_OK);
        EXPECT_EQ(factory->EnumAdapters(index, adapter), S_OK);
        return adapter;
    }

    // Create drops the previous device first, so after a refused call the device is null, as the
    // end of the rules test checks. An empty levels list takes the default.
    Result Create(const std::shared_ptr<Adapter>& adapter, DriverType type,
                  std::vector<FeatureLevel> levels = {}) {
        device.reset();
        return CreateDevice(adapter, type, levels, device, level, context);
    }

    FakeGpuEnvironment environment{Testing::TwoAdapters};
    std::shared_ptr<Device> device;
    std::shared_ptr<DeviceContext> context;
    FeatureLevel level = 0;
};

// A given adapter needs D3D_DRIVER_TYPE_UNKNOWN, and a null adapter needs HARDWARE or WARP. A null
// adapter with HARDWARE takes adapter 0, and with WARP the software adapter.
TEST_F(GpuDevice, AdapterAndDriverTypeFollowDirect3D11Rules) {
    EXPECT_EQ(Create(AdapterAt(1), D3D_DRIVER_TYPE_UNKNOWN), S_OK);
    EXPECT_EQ(device->GetAdapter()->Index(), 1u);
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE), S_OK);
    EXPECT_EQ(device->GetAdapter()->Index(), 0u) << "the first adapter is the default one";
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_WARP), S_OK);
    EXPECT_TRUE(device->GetAdapter()->IsSoftware());

    EXPECT_EQ(Create(AdapterAt(0), D3D_DRIVER_TYPE_HARDWARE), E_INVALIDARG);
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_UNKNOWN), E_INVALIDARG);
    // The reference driver type is reported as unsupported.
    EXPECT_EQ(Create(nullptr, 2 /* reference */), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(device, nullptr);
}

// With no levels offered the device gets 11_0. Otherwise the first offered level the device takes
// wins: here 10_1 after the refused 0xc000. A list of only refused levels fails.
TEST_F(GpuDevice, ObtainsTheFirstOfferedFeatureLevel) {
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE), S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE, {0xc000, D3D_FEATURE_LEVEL_10_1}), S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_10_1);
    EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_10_1);
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE, {0xc000}), DXGI_ERROR_UNSUPPORTED);
}

// create_device_adapter:1 refuses only adapter 1, and create_device_default refuses only a
// null-adapter hardware device.
TEST_F(GpuDevice, InjectedRefusals) {
    environment.SetFailures("create_device_adapter:1,create_device_default");
    EXPECT_EQ(Create(AdapterAt(1), D3D_DRIVER_TYPE_UNKNOWN), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(Create(AdapterAt(0), D3D_DRIVER_TYPE_UNKNOWN), S_OK);
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE), DXGI_ERROR_UNSUPPORTED);
    environment.SetFailures("create_device_hardware");
    // Index 2 is the software adapter listed after the two cards. create_device_hardware refuses
    // it when asked for by adapter, while WARP by driver type still works until create_device_warp
    // is set.
    EXPECT_EQ(Create(AdapterAt(2), D3D_DRIVER_TYPE_UNKNOWN), DXGI_ERROR_UNSUPPORTED)
        << "software adapter too";
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_WARP), S_OK);
    environment.SetFailures("create_device_warp");
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_WARP), DXGI_ERROR_UNSUPPORTED);
    environment.SetFailures("create_factory");
    // Without a factory no default adapter can be found, so a null-adapter hardware device fails
    // with E_FAIL.
    EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE), E_FAIL) << "no factory, no default adapter";
}

// A CPU-writable staging texture with no bind or misc flags; every other field keeps
// Texture2DDesc's default.
Texture2DDesc StagingDesc(std::uint32_t width, std::uint32_t height) {
    Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.usage = D3D11_USAGE_STAGING;
    desc.cpuAccessFlags = D3D11_CPU_ACCESS_WRITE;
    return desc;
}

// A shared GPU texture; with the default format its header reports DXGI_FORMAT_B8G8R8A8_UNORM.
Texture2DDesc SharedDesc(std::uint32_t width, std::uint32_t height) {
    Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.bindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    desc.miscFlags = D3D11_RESOURCE_MISC_SHARED;
    return desc;
}

// Each description breaks one rule. A refusal returns E_INVALIDARG and leaves the out pointer
// null. A height of 16385 is one past Direct3D 11's 16384 limit.
TEST_F(GpuDevice, RefusesTextureDescriptionsItCannotMake) {
    ASSERT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE), S_OK);
    struct Case {
        const char* what;
        Texture2DDesc desc;
    };
    std::vector<Case> cases = {{"zero width", StagingDesc(0, 4)}, {"too tall", StagingDesc(4, 16385)}};
    cases.push_back({"staging with bind flags", StagingDesc(4, 4)});
    cases.back().desc.bindFlags = D3D11_BIND_RENDER_TARGET;
    cases.push_back({"shared staging", StagingDesc(4, 4)});
    cases.back().desc.miscFlags = D3D11_RESOURCE_MISC_SHARED;
    cases.push_back({"default with CPU access", SharedDesc(4, 4)});
    cases.back().desc.cpuAccessFlags = D3D11_CPU_ACCESS_WRITE;
    cases.push_back({"two mip levels", SharedDesc(4, 4)});
    cases.back().desc.mipLevels = 2;
    cases.push_back({"16-bit format", SharedDesc(4, 4)});
    cases.back().desc.format = DXGI_FORMAT_B5G6R5_UNORM;
    for (const Case& c : cases) {
        std::shared_ptr<Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(c.desc, texture), E_INVALIDARG) << c.what;
        EXPECT_EQ(texture, nullptr) << c.what;
    }
}

class GpuTextures : public GpuDevice {
protected:
    // Every test in this fixture starts with a hardware device on adapter 0 and its context, made
    // through Create.
    void SetUp() override { ASSERT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE), S_OK); }

    std::shared_ptr<Texture2D> Make(const Texture2DDesc& desc) {
        std::shared_ptr<Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(desc, texture), S_OK);
        return texture;
    }

    // Reads the header through a separate read-only mapping, as a host would. If the open fails,
    // the expectation fails and a zeroed header is returned.
    static SharedTextureHeader ReadHeader(std::uint64_t handle) {
        SharedMemory memory;
        SharedTextureHeader header{};
        EXPECT_FALSE(SharedMemory::OpenReadOnly(SharedTextureName(handle), memory));
        if (memory.IsValid()) {
            std::memcpy(&header, memory.Bytes(), sizeof header);
        }
        return header;
    }
};

// A 64-pixel-wide texture is used elsewhere; here 800 * 4 = 3200 bytes is not a multiple of
// RowPitchAlignment, so the pitch is padded above it.
TEST_F(GpuTextures, StagingRowsArePaddedAndMapOnlyOnce) {
    const auto staging = Make(StagingDesc(800, 600));
    MappedSubresource mapped;
    ASSERT_EQ(context->Map(*staging, 0, D3D11_MAP_WRITE, 0, mapped), S_OK);
    EXPECT_EQ(mapped.rowPitch % RowPitchAlignment, 0u);
    EXPECT_GT(mapped.rowPitch, 800u * 4) << "800 * 4 is no multiple of the alignment";
    MappedSubresource again;
    // A mapped texture cannot be mapped again until Unmap.
    EXPECT_EQ(context->Map(*staging, 0, D3D11_MAP_WRITE, 0, again), E_INVALIDARG);
    context->Unmap(*staging, 0);
    // Only subresource 0 exists, and a read mapping is refused on this write-only staging texture.
    EXPECT_EQ(context->Map(*staging, 1, D3D11_MAP_WRITE, 0, again), E_INVALIDARG);
    EXPECT_EQ(context->Map(*staging, 0, 1 /* read */, 0, again), E_INVALIDARG);
    environment.SetFailures("map");
    EXPECT_EQ(context->Map(*staging, 0, D3D11_MAP_WRITE, 0, again), E_FAIL);
}

TEST_F(GpuTextures, SharedTextureIsANamedObjectOfThisProcess) {
    const auto shared = Make(SharedDesc(800, 600));
    std::uint64_t handle = 0;
    ASSERT_EQ(shared->GetSharedHandle(handle), S_OK);
    // The high 32 bits of the handle carry the creating process's id.
    EXPECT_EQ(handle >> 32, static_cast<std::uint32_t>(CurrentProcessId()));

#if !defined(_WIN32)
    // The object is a file of the user alone; a Windows mapping has no such file (default security there).
    const auto status = std::filesystem::status("/dev/shm" + SharedTextureName(handle));
    // Only the owner can read or write the object.
    EXPECT_EQ(status.permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    const SharedTextureHeader header = ReadHeader(handle);
    EXPECT_EQ(header.magic, SharedTextureMagic);
    EXPECT_EQ(header.version, SharedTextureVersion);
    EXPECT_EQ(header.width, 800u);
    EXPECT_EQ(header.height, 600u);
    EXPECT_GE(header.rowPitch, 800u * 4);
    EXPECT_EQ(header.format, DXGI_FORMAT_B8G8R8A8_UNORM);
    // No frame has been published before the first copy.
    EXPECT_EQ(header.frameCounter, 0u);

    std::uint64_t none = 0;
    // A staging texture has no shared handle.
    EXPECT_EQ(Make(StagingDesc(4, 4))->GetSharedHandle(none), E_INVALIDARG);
}

// The frame counter is odd while a copy is open and even once Flush publishes it. One copy sets it
// to 1, a second copy before the flush joins the same frame, and the flush makes it 2. An empty
// flush leaves it at 2.
TEST_F(GpuTextures, CopyOpensAFrameAndFlushPublishesIt) {
    const auto staging = Make(StagingDesc(64, 4));
    const auto shared = Make(SharedDesc(64, 4));
    std::uint64_t handle = 0;
    ASSERT_EQ(shared->GetSharedHandle(handle), S_OK);

    ASSERT_EQ(context->CopyResource(shared, *staging), S_OK);
    EXPECT_EQ(ReadHeader(handle).frameCounter, 1u) << "odd while the copy is not flushed";
    ASSERT_EQ(context->CopyResource(shared, *staging), S_OK);
    context->Flush();
    EXPECT_EQ(ReadHeader(handle).frameCounter, 2u) << "two copies before a flush are one frame";
    context->Flush();
    EXPECT_EQ(ReadHeader(handle).frameCounter, 2u) << "a flush with nothing copied publishes nothing";
}

// Each published frame names the area that differs from the frame before it: the union of its copies.
TEST_F(GpuTextures, AFrameCarriesTheAreaItsCopiesChanged) {
    const auto staging = Make(StagingDesc(64, 32));
    const auto shared = Make(SharedDesc(64, 32));
    std::uint64_t handle = 0;
    ASSERT_EQ(shared->GetSharedHandle(handle), S_OK);
    struct Case {
        const char* what;
        std::vector<TextureArea> copies;
        TextureArea published;
    };
    // For the bounding box, {2, 2, 4, 4} starts at (2, 2) and {40, 20, 8, 8} ends before (48, 28),
    // so the box is 48 - 2 = 46 wide and 28 - 2 = 26 tall.
    const Case cases[] = {
        {"one area", {{10, 4, 20, 8}}, {10, 4, 20, 8}},
        {"two areas make their bounding box", {{2, 2, 4, 4}, {40, 20, 8, 8}}, {2, 2, 46, 26}},
        {"a whole copy", {{0, 0, 64, 32}}, {0, 0, 64, 32}},
    };
    for (const Case& c : cases) {
        for (const TextureArea& area : c.copies)
            ASSERT_EQ(context->CopySubresourceRegion(shared, *Make(StagingDesc(64, 32)), area), S_OK)
                << c.what;
        context->Flush();
        EXPECT_EQ(ReadHeader(handle).changed, c.published) << c.what;
    }
    // 60 + 5 = 65 passes the width of 64, y 32 equals the height, and a zero-width area is
    // refused.
    for (const TextureArea outside :
         {TextureArea{60, 0, 5, 1}, TextureArea{0, 32, 1, 1}, TextureArea{0, 0, 0, 4}})
        EXPECT_EQ(context->CopySubresourceRegion(shared, *staging, outside), E_INVALIDARG);
}

// One copy a frame: once copied, the staging texture's writes land in the shared texture, under the counter.
TEST_F(GpuTextures, AfterTheFirstCopyFramesAreWrittenStraightIntoTheSharedTexture) {
    const auto staging = Make(StagingDesc(64, 4));
    const auto shared = Make(SharedDesc(64, 4));
    std::uint64_t handle = 0;
    ASSERT_EQ(shared->GetSharedHandle(handle), S_OK);
    // The first copy ties the staging texture to the shared one; its flush leaves the counter at
    // 2.
    ASSERT_EQ(context->CopyResource(shared, *staging), S_OK);
    context->Flush();

    MappedSubresource mapped;
    // From now on, mapping opens frame 3 and the writes land in the shared texture's pixels.
    ASSERT_EQ(context->Map(*staging, 0, D3D11_MAP_WRITE, 0, mapped), S_OK);
    EXPECT_EQ(ReadHeader(handle).frameCounter, 3u) << "readers skip the frame while it is written";
    // Writes pixel 5 of row 0.
    static_cast<std::uint32_t*>(mapped.data)[5] = 0xff123456u;
    context->Unmap(*staging, 0);
    EXPECT_EQ(ReadHeader(handle).frameCounter, 3u) << "published by the copy that names the change";
    // The copy naming {5, 0, 1, 1} is what publishes the frame, with that area as changed.
    ASSERT_EQ(context->CopySubresourceRegion(shared, *staging, {5, 0, 1, 1}), S_OK);
    context->Flush();
    EXPECT_EQ(ReadHeader(handle).frameCounter, 4u);
    EXPECT_EQ(ReadHeader(handle).changed, (Pelto::TextureArea{5, 0, 1, 1}));
    // A plain copy with nothing newly written makes no frame.
    ASSERT_EQ(context->CopyResource(shared, *staging), S_OK);
    context->Flush();
    EXPECT_EQ(ReadHeader(handle).frameCounter, 4u) << "the copy has nothing left to move";

    // Another source copied into the shared texture takes the staging texture's pixels back first.
    const auto other = Make(StagingDesc(64, 4));
    // Before another source is copied into the shared texture, the staging texture's pixels are
    // moved back into it. check then shows that 0xff123456 is still in the staging texture.
    ASSERT_EQ(context->CopyResource(shared, *other), S_OK);
    context->Flush();
    const auto check = Make(SharedDesc(64, 4));
    ASSERT_EQ(context->CopyResource(check, *staging), S_OK);
    context->Flush();
    std::uint64_t checkHandle = 0;
    ASSERT_EQ(check->GetSharedHandle(checkHandle), S_OK);
    SharedMemory memory;
    ASSERT_FALSE(SharedMemory::OpenReadOnly(SharedTextureName(checkHandle), memory));
    std::uint32_t pixel = 0;
    // Pixels start at SharedTexturePixelOffset; row 0, column 5 lies 5 * 4 bytes in.
    std::memcpy(&pixel, memory.Bytes() + SharedTexturePixelOffset + 5 * 4, 4);
    EXPECT_EQ(pixel, 0xff123456u) << "the staging texture kept its frame";
}

TEST_F(GpuTextures, CopyNeedsMatchingUnmappedTextures) {
    const auto staging = Make(StagingDesc(64, 4));
    // A height of 5 against 4 is refused, as are copying a texture into itself and copying from a
    // mapped source.
    EXPECT_EQ(context->CopyResource(Make(SharedDesc(64, 5)), *staging), E_INVALIDARG);
    EXPECT_EQ(context->CopyResource(staging, *staging), E_INVALIDARG);
    MappedSubresource mapped;
    ASSERT_EQ(context->Map(*staging, 0, D3D11_MAP_WRITE, 0, mapped), S_OK);
    EXPECT_EQ(context->CopyResource(Make(SharedDesc(64, 4)), *staging), E_INVALIDARG);
}

TEST_F(GpuTextures, ReleasingTheLastReferenceRemovesTheName) {
    auto staging = Make(StagingDesc(16, 16));
    auto shared = Make(SharedDesc(16, 16));
    std::uint64_t handle = 0;
    ASSERT_EQ(shared->GetSharedHandle(handle), S_OK);
    ASSERT_EQ(context->CopyResource(shared, *staging), S_OK);

    // The context keeps a copied shared texture alive until Flush, and the name goes only with the
    // last reference.
    shared.reset();
    SharedMemory memory;
    EXPECT_FALSE(SharedMemory::OpenReadOnly(SharedTextureName(handle), memory))
        << "the context holds a copied texture until it is flushed";
    context->Flush();
    EXPECT_EQ(SharedMemory::OpenReadOnly(SharedTextureName(handle), memory),
              std::errc::no_such_file_or_directory);
}

// Another user who takes the names that would come next (as a counter would give them) blocks nothing.
TEST_F(GpuTextures, NamesCannotBeTakenInAdvance) {
    std::uint64_t handle = 0;
    ASSERT_EQ(Make(SharedDesc(4, 4))->GetSharedHandle(handle), S_OK);
    // Names handle + 1 to handle + 64 are created up front under other objects.
    std::vector<SharedMemory> taken(64);
    for (std::uint64_t i = 0; i < taken.size(); ++i) {
        // Results are discarded; only the names being held matters here.
        static_cast<void>(SharedMemory::Create(SharedTextureName(handle + 1 + i), 64, taken[i]));
    }
    std::uint64_t next = 0;
    ASSERT_EQ(Make(SharedDesc(4, 4))->GetSharedHandle(next), S_OK);
    // The next handle still carries this process's id, but it is not among the 64 names that
    // follow the first.
    EXPECT_EQ(next >> 32, handle >> 32);
    EXPECT_FALSE(next > handle && next <= handle + taken.size()) << "a name that could be foretold";
}

#if !defined(_WIN32)
// /dev/shm holds 1 MiB here (a private tmpfs): a shared texture whose pages it cannot give is refused when it
// is made, leaving no object, rather than ending the process at its first write; what fits is still made.
TEST_F(GpuTextures, ASharedTextureThatDevShmCannotHoldIsRefused) {
    // Unless it is already running with a small /dev/shm, the test runs again with a 1 MiB private
    // /dev/shm and checks that run's status.
    if (!Testing::SmallSharedMemorySize()) {
        const Testing::SmallSharedMemoryRun run = Testing::RunWithSmallSharedMemory(1ul << 20);
        if (!run.notRun.empty())
            GTEST_SKIP() << "no private /dev/shm can be made here: " << run.notRun;
        EXPECT_EQ(run.status, 0) << "the test failed with a small /dev/shm; its output is above";
        return;
    }
    std::shared_ptr<Texture2D> texture;
    // 1024 x 1024 pixels at 4 bytes each is 4 MiB, more than 1 MiB. The texture is refused at
    // creation and no PeltoTexture- name is left behind.
    EXPECT_EQ(device->CreateTexture2D(SharedDesc(1024, 1024), texture), E_OUTOFMEMORY);
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(SharedMemory::ListOwnNames("PeltoTexture-").empty());
    // 256 x 256 pixels at 4 bytes each is 256 KiB, which fits.
    const auto fits = Make(SharedDesc(256, 256));
    std::uint64_t handle = 0;
    ASSERT_EQ(fits->GetSharedHandle(handle), S_OK);
    EXPECT_EQ(ReadHeader(handle).width, 256u);
}
#endif

TEST_F(GpuTextures, InjectedTextureFailures) {
    // A shared-texture failure does not affect staging textures, and a staging failure is checked
    // separately.
    environment.SetFailures("create_texture_shared");
    std::shared_ptr<Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(SharedDesc(4, 4), texture), E_OUTOFMEMORY);
    EXPECT_EQ(device->CreateTexture2D(StagingDesc(4, 4), texture), S_OK);
    environment.SetFailures("create_texture_staging");
    EXPECT_EQ(device->CreateTexture2D(StagingDesc(4, 4), texture), E_OUTOFMEMORY);
}

} // namespace
} // namespace Vantrel::Gpu
