// The process's D3D11 device: adapter matching and the fallback chain, with the log lines each case writes.
#include "render/DirectX11Device.h"
#include "render/DirectX11DeviceTesting.h"
#include "render/DirectX11Helper.h"

#include "tests/render/FakeDrm.h"
#include "tests/render/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>

namespace Vantrel {
namespace {

using Testing::FakeCard;
using Testing::TwoAdapters;

// Registering at namespace scope runs the call during static initialisation, before any test
// starts; gtest takes ownership of the LogToFile object, so the pointer is kept only to give the
// call a place to land.
[[maybe_unused]] testing::Environment* const logToFile =
    testing::AddGlobalTestEnvironment(new Testing::LogToFile);

// Value for FallbackCase::deviceAdapter that expects the device on the software (WARP) adapter
// instead of at an adapter index.
constexpr int SoftwareAdapter = -1;

// One run of the device's creation path: the adapter target and the injected failures going in,
// and the adapter, device and log lines expected coming out.
struct FallbackCase {
    const char* name;
    std::optional<std::size_t> target; // index into TwoAdapters; none: all-zero ids
    // Comma-separated failure points that FakeGpuEnvironment puts in the environment for the case;
    // an empty string injects none.
    const char* failures;
    std::optional<std::uint32_t> matched; // GetAdapter()
    std::optional<int> deviceAdapter;     // none: no device
    // Every log line the run writes, in order; the test compares the whole recording with this
    // list.
    std::vector<std::string> lines;
};

std::string Dec(std::uint64_t value) {
    return std::to_string(value);
}

// Packs the subsystem ids the way DXGI reports them, with the device in the high half. For card0,
// device 0x0869 and vendor 0x1028 give 0x08691028, which Dec prints as 141103144.
std::uint32_t SubSysId(const FakeCard& card) {
    return card.subsystemDevice << 16 | card.subsystemVendor;
}

// Without an index, the result is all-zero ids, which the NoTarget case shows GetDXGIAdapter logs
// as not found.
Pelto::DxAdapterInfo TargetFor(const std::optional<std::size_t>& index) {
    if (!index) {
        return {};
    }
    const FakeCard& card = TwoAdapters[*index];
    return {card.vendor, card.device, SubSysId(card), card.revision};
}

// The four lines GetDXGIAdapter writes about its target before it looks at any adapter, each value
// in decimal.
std::vector<std::string> TargetLines(const std::optional<std::size_t>& index) {
    const Pelto::DxAdapterInfo target = TargetFor(index);
    const std::string tag = "DEBUG Vantrel::GetDXGIAdapter - target ";
    return {tag + "VendorId: " + Dec(target.vendorId), tag + "DeviceId: " + Dec(target.deviceId),
            tag + "SubSysId: " + Dec(target.subSysId), tag + "Revision: " + Dec(target.revision)};
}

// The lines written for each listed adapter that GetDXGIAdapter compares with the target; the
// number in parentheses is the enumeration index.
std::vector<std::string> OtherLines(std::size_t index) {
    const FakeCard& card = TwoAdapters[index];
    const std::string tag = "DEBUG Vantrel::GetDXGIAdapter - other(" + Dec(index) + ") ";
    return {tag + "VendorId: " + Dec(card.vendor), tag + "DeviceId: " + Dec(card.device),
            tag + "SubSysId: " + Dec(SubSysId(card)), tag + "Revision: " + Dec(card.revision)};
}

// The full description logged for a chosen adapter under the given tag; the three memory sizes are
// expected as 0 for the fake cards.
std::vector<std::string> DescLines(const std::string& tag, std::size_t index) {
    const FakeCard& card = TwoAdapters[index];
    const std::string head = "DEBUG " + tag + " - ";
    return {head + "VendorId: " + Dec(card.vendor),
            head + "DeviceId: " + Dec(card.device),
            head + "SubSysId: " + Dec(SubSysId(card)),
            head + "Revision: " + Dec(card.revision),
            head + "DedicatedVideoMemory: 0",
            head + "DedicatedSystemMemory: 0",
            head + "SharedSystemMemory: 0"};
}

// Concatenates the parts in order, so each case's expected log reads top to bottom in the order
// the run writes it.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const std::string DeviceTag = "Vantrel::DirectX11Device::DirectX11Device";
const std::string Device = "ERROR " + DeviceTag + " - ";
const std::string Initialized = "VERBOSE " + DeviceTag + " - d3d11 initialized, featureLevel: 45056";
const std::string NotFound = "DEBUG Vantrel::GetDXGIAdapter - Not found adapter";
const std::string Refused = Device + "D3D11CreateDevice failed, err: 0x887a0004";
const std::string TryWarp =
    Device + "Failed to create device with any adapter, attempting with WARP driver...";

// In the refusal cases matched and deviceAdapter differ. Adapter 1 can stay matched while the
// device is made on adapter 0, the first other adapter that takes it. Without a factory, no
// NotFound line follows the target lines and no WARP attempt is logged.
std::vector<FallbackCase> FallbackCases() {
    return {
        {"NoTargetMakesTheDeviceWithoutAdapter", std::nullopt, "", std::nullopt, 0,
         Join({TargetLines(std::nullopt), {NotFound, Initialized}})},
        {"TargetMatchesTheSecondAdapter", 1, "", 1, 1,
         Join({TargetLines(1),
               OtherLines(0),
               OtherLines(1),
               DescLines("Vantrel::GetDXGIAdapter", 1),
               {Initialized}})},
        {"UnreadableAdapterIsSkipped", 1, "adapter_desc:0", 1, 1,
         Join({TargetLines(1), OtherLines(1), DescLines("Vantrel::GetDXGIAdapter", 1), {Initialized}})},
        {"RefusedTargetFallsBackToAnotherAdapter", 1, "create_device_adapter:1", 1, 0,
         Join({TargetLines(1),
               OtherLines(0),
               OtherLines(1),
               DescLines("Vantrel::GetDXGIAdapter", 1),
               {Refused, Device + "Successfully created device with other adapter"},
               DescLines(DeviceTag, 0),
               {Initialized}})},
        {"RefusedDefaultFallsBackToTheFirstAdapter", std::nullopt, "create_device_default", std::nullopt, 0,
         Join({TargetLines(std::nullopt),
               {NotFound, Refused, Device + "Successfully created device with other adapter"},
               DescLines(DeviceTag, 0),
               {Initialized}})},
        {"NoHardwareDeviceFallsBackToWarp", std::nullopt, "create_device_hardware", std::nullopt,
         SoftwareAdapter,
         Join({TargetLines(std::nullopt),
               {NotFound, Refused, TryWarp, Device + "Successfully created device with WARP driver.",
                Initialized}})},
        {"NoDeviceAtAll", std::nullopt, "create_device_hardware,create_device_warp", std::nullopt,
         std::nullopt,
         Join({TargetLines(std::nullopt),
               {NotFound, Refused, TryWarp, Device + "Failed to create device with WARP driver."}})},
        {"NoFactoryEndsWithoutWarp", std::nullopt, "create_factory", std::nullopt, std::nullopt,
         Join({TargetLines(std::nullopt),
               {Device + "D3D11CreateDevice failed, err: 0x80004005",
                Device + "Failed to create DXGIFactory."}})},
    };
}

// Each test makes the process's device anew.
class FreshDevice : public testing::Test {
protected:
    // Get() keeps one device for the whole process, so it is dropped before each test to be made
    // under that test's environment and target, and dropped after it so later tests do not inherit
    // it.
    void SetUp() override { ResetDirectX11DeviceForTesting(); }
    void TearDown() override { ResetDirectX11DeviceForTesting(); }
};

class DeviceFallback : public FreshDevice, public testing::WithParamInterface<FallbackCase> {};

TEST_P(DeviceFallback, MakesTheDeviceWhereExpectedAndLogsEachStep) {
    const FallbackCase& c = GetParam();
    // The environment comes first so that the device's first Get() finds the two fake cards and
    // this case's failures.
    Testing::FakeGpuEnvironment environment(TwoAdapters, c.failures);
    SetDirectX11TargetAdapter(TargetFor(c.target));
    // Recording starts only after setup, so it holds just the lines written while the device is
    // made.
    Testing::LogRecording recording("Vantrel::");

    // This is the first Get() since SetUp's reset, so this call makes the device; every check
    // below reads its outcome.
    const DirectX11Device& device = DirectX11Device::Get();

    if (c.matched) {
        ASSERT_NE(device.GetAdapter(), nullptr);
        EXPECT_EQ(device.GetAdapter()->Index(), *c.matched);
    } else {
        EXPECT_EQ(device.GetAdapter(), nullptr);
    }
    if (!c.deviceAdapter) {
        EXPECT_EQ(device.GetDevice(), nullptr);
        EXPECT_EQ(device.GetContext(), nullptr);
    } else if (*c.deviceAdapter == SoftwareAdapter) {
        ASSERT_NE(device.GetDevice(), nullptr);
        EXPECT_TRUE(device.GetDevice()->GetAdapter()->IsSoftware());
    } else {
        ASSERT_NE(device.GetDevice(), nullptr);
        EXPECT_EQ(device.GetDevice()->GetAdapter()->Index(), static_cast<std::uint32_t>(*c.deviceAdapter));
        EXPECT_EQ(device.GetFeatureLevel(), Platform::D3D_FEATURE_LEVEL_11_0);
    }
    EXPECT_EQ(recording.Lines(), c.lines);
}

// Each case's name becomes the test's name, so the names must be unique and valid as gtest test
// names.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceFallback, testing::ValuesIn(FallbackCases()),
                         [](const testing::TestParamInfo<FallbackCase>& each) { return each.param.name; });

// The first helper makes the device on target 1. The target set afterwards comes too late, because
// Get() hands back the same device object, still on adapter 1.
TEST_F(FreshDevice, OneDeviceServesEveryBackendAndKeepsItsFirstTarget) {
    Testing::FakeGpuEnvironment environment(TwoAdapters);
    SetDirectX11TargetAdapter(TargetFor(1));
    DirectX11Helper first(64, 64, 0);
    const DirectX11Device* device = &DirectX11Device::Get();

    // Recording starts after the device exists, so an empty log shows the second helper caused no
    // second creation.
    Testing::LogRecording recording("Vantrel::");
    SetDirectX11TargetAdapter(TargetFor(0));
    DirectX11Helper second(64, 64, 0);

    EXPECT_TRUE(first.IsInitialized());
    EXPECT_TRUE(second.IsInitialized());
    EXPECT_EQ(&DirectX11Device::Get(), device);
    EXPECT_EQ(device->GetDevice()->GetAdapter()->Index(), 1u);
    EXPECT_EQ(recording.Lines(), std::vector<std::string>{}) << "the device is not made again";
}

TEST_F(FreshDevice, WithoutDeviceNoBackendInitialises) {
    // With both hardware and WARP refused, the process has no device at all.
    Testing::FakeGpuEnvironment environment(TwoAdapters, "create_device_hardware,create_device_warp");
    DirectX11Helper helper(64, 64, 0);
    EXPECT_FALSE(helper.IsInitialized());
    // Clearing the failures and building another helper shows that the failed creation is not
    // retried.
    environment.SetFailures("");
    DirectX11Helper later(64, 64, 0);
    EXPECT_FALSE(later.IsInitialized()) << "a failed device is final for the process";
}

} // namespace
} // namespace Vantrel
