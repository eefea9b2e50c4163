// The backend chain of a browser's surface: which backend serves for each failing step, the log lines on
// the way, and a texture the SDK reads whichever backend made it.
#include "render/SurfaceChain.h"
#include "render/DirectX10Device.h"
#include "render/DirectX11Device.h"
#include "render/DirectX11DeviceTesting.h"
#include "sdk/SharedTexture.h"

#include "tests/render/FakeDrm.h"
#include "tests/render/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Vantrel {
namespace {

// Registered during static initialisation, so the log is already writing to its file before the
// first test logs anything; gtest takes ownership of the environment.
[[maybe_unused]] testing::Environment* const logToFile =
    testing::AddGlobalTestEnvironment(new Testing::LogToFile);

// The surface's size in pixels: the case asks for it, and the painted and read-back buffers are
// sized from it.
constexpr std::int32_t Width = 64;
constexpr std::int32_t Height = 48;
// The version class of the cases that expect the chain to begin at D3D11, as the D3D11Serves case
// shows; the cases with 2 begin at D3D10 and the cases with 1 at D3D9.
constexpr std::int32_t AllBackends = 7;

// One failure point: `name` becomes the test's name, `failures` is the comma-separated list given
// to the fake GPU, `backend` is the value expected in `served`, and `lines` is what ChainLines
// must return, in order.
struct ChainCase {
    const char* name;
    std::int32_t versionClass;
    const char* failures;
    std::int32_t backend; // 0: none
    std::vector<std::string> lines;
};

// The warning the chain logs each time a backend gives up and the next one is tried.
const std::string Chain = "WARNING Vantrel::BrowserClient::MakeDirectXHelper - ";
const std::string No11 = Chain + "DX11Helper is not available";
const std::string No10 = Chain + "DX10Helper is not available";
const std::string No9 = Chain + "DX9Helper is not available";
const std::string Device11 = "Vantrel::DirectX11Device::DirectX11Device - ";
const std::string Device10 = "Vantrel::DirectX10Device::DirectX10Device - ";
// Helper errors carry the method name after this prefix, so each case appends "Method - message".
const std::string Helper11 = "ERROR Vantrel::DirectX11Helper::";
const std::string Helper10 = "ERROR Vantrel::DirectX10Helper::";
const std::string Init9 = "Vantrel::DirectX9Helper::Initialize - ";
const std::string Shared9 = "Vantrel::DirectX9Helper::MakeSharedSurface - ";
const std::string Served11 = "VERBOSE " + Device11 + "d3d11 initialized, featureLevel: 45056";
const std::string Served10 = "VERBOSE " + Device10 + "d3d10 initialized";
const std::string Ready9 = "VERBOSE " + Init9 + "d3d9 initialized";
const std::string Served9 = "VERBOSE " + Shared9 + "MakeSharedSurface success";
// Error codes and messages are compared character for character, so a changed log format breaks
// these cases.
const std::string NoD3D11Device = "ERROR " + Device11 + "D3D11CreateDevice failed, err: 0x887a0004";
const std::string TryWarp =
    "ERROR " + Device11 + "Failed to create device with any adapter, attempting with WARP driver...";
const std::string NoWarp = "ERROR " + Device11 + "Failed to create device with WARP driver.";
const std::string OutOfMemory = "0x8007000e";

// A case lists only the expected lines; if a backend logs any other line, that case fails. The
// last case passes version class 0 and expects no backend and no line at all.
std::vector<ChainCase> ChainCases() {
    return {
        {"D3D11Serves", AllBackends, "", 11, {Served11}},
        // D3D11 failing at each of its steps: D3D10.1 serves.
        {"D3D11ModuleMissing",
         AllBackends,
         "d3d11/load_module",
         10,
         {"ERROR " + Device11 + "could not get d3d11.dll module handle, err: 2", No11, Served10}},
        {"D3D11EntryPointMissing",
         AllBackends,
         "d3d11/find_entry_point",
         10,
         {"ERROR " + Device11 + "could not get func ptr for D3D11CreateDevice, err: 2", No11, Served10}},
        {"D3D11DeviceRefusedEverywhere",
         AllBackends,
         "d3d11/create_device_hardware,d3d11/create_device_warp",
         10,
         {NoD3D11Device, TryWarp, NoWarp, No11, Served10}},
        {"D3D11StagingTextureRefused",
         AllBackends,
         "d3d11/create_texture_staging",
         10,
         {Served11, Helper11 + "MakeOffscreenSurface - CreateTexture2D failed, err: " + OutOfMemory, No11,
          Served10}},
        {"D3D11SharedTextureRefused",
         AllBackends,
         "d3d11/create_texture_shared",
         10,
         {Served11, Helper11 + "MakeSharedSurface - CreateTexture2D Failed, err " + OutOfMemory, No11,
          Served10}},
        {"D3D11SharedHandleMissing",
         AllBackends,
         "d3d11/get_shared_handle",
         10,
         {Served11, Helper11 + "MakeSharedSurface - GetSharedHandle Failed, err 0x80004005", No11, Served10}},
        {"VistaStartsAtD3D10", 2, "", 10, {Served10}},
        // D3D9Ex makes its shared texture on a Direct3D 10.1 device: without one it fails too.
        {"D3D10ModuleMissingTakesD3D9Along",
         AllBackends,
         "d3d11/load_module,d3d10/load_module",
         0,
         {"ERROR " + Device11 + "could not get d3d11.dll module handle, err: 2", No11,
          "ERROR " + Device10 + "could not get d3d10_1.dll module handle, err: 2", No10, Ready9,
          "ERROR " + Shared9 + "could not get d3d10_1.dll module handle, err: 2", No9}},
        {"D3D10EntryPointMissing",
         2,
         "d3d10/find_entry_point",
         0,
         {"ERROR " + Device10 + "could not get func ptr for D3D10CreateDevice1, err: 2", No10, Ready9,
          "ERROR " + Shared9 + "could not get func ptr for D3D10CreateDevice1, err: 2", No9}},
        // D3D11 and D3D10.1 failing: D3D9Ex serves.
        {"D3D10StagingTextureRefused",
         AllBackends,
         "d3d11/load_module,d3d10/create_texture_staging",
         9,
         {"ERROR " + Device11 + "could not get d3d11.dll module handle, err: 2", No11, Served10,
          Helper10 + "MakeOffscreenSurface - CreateTexture2D failed, err: " + OutOfMemory, No10, Ready9,
          Served9}},
        {"D3D10HardwareRefusedAtLevel10_0Only",
         2,
         "d3d10/create_device_default",
         0,
         {"ERROR " + Device10 + "D3D10CreateDevice1 failed, err: 0x887a0004", No10, Ready9,
          "ERROR " + Shared9 + "D3D10CreateDevice1 Failed, err 0x887a0004", No9}},
        {"XpStartsAtD3D9", 1, "", 9, {Ready9, Served9}},
        // Each step of D3D9Ex failing: nothing serves.
        {"D3D9ModuleMissing",
         1,
         "d3d9/load_module",
         0,
         {"ERROR " + Init9 + "could not get d3d9.dll module handle, err: 2", No9}},
        {"D3D9EntryPointMissing",
         1,
         "d3d9/find_entry_point",
         0,
         {"ERROR " + Init9 + "could not get func ptr for Direct3DCreate9Ex, err: 2", No9}},
        {"D3D9ObjectRefused",
         1,
         "d3d9/create_d3d9",
         0,
         {"ERROR " + Init9 + "Direct3DCreate9Ex failed, err: 0x80004005", No9}},
        {"D3D9DeviceRefused",
         1,
         "d3d9/create_device_default",
         0,
         {"ERROR " + Init9 + "CreateDeviceEx failed, err: 0x8876086a", No9}},
        {"D3D9OffscreenSurfaceRefused",
         1,
         "d3d9/create_texture_staging",
         0,
         {"ERROR " + Init9 + "createoffscreenplainsurface failed, err: " + OutOfMemory, No9}},
        {"D3D9BackBufferMissing",
         1,
         "d3d9/get_render_target",
         0,
         {Ready9, "ERROR " + Shared9 + "GetRenderTarget Failed, err 0x80004005", No9}},
        {"D3D9SharedTextureRefused",
         1,
         "d3d10/create_texture_shared",
         0,
         {Ready9, "ERROR " + Shared9 + "CreateTexture2D Failed, err " + OutOfMemory, No9}},
        {"D3D9SharedHandleMissing",
         1,
         "d3d10/get_shared_handle",
         0,
         {Ready9, "ERROR " + Shared9 + "GetSharedHandle Failed, err 0x80004005", No9}},
        {"D3D9CannotOpenTheSharedTexture",
         1,
         "d3d9/open_shared_texture",
         0,
         {Ready9, "ERROR " + Shared9 + "Create Shared Texture Failed, err 0x80004005", No9}},
        {"EveryBackendFails",
         AllBackends,
         "load_module",
         0,
         {"ERROR " + Device11 + "could not get d3d11.dll module handle, err: 2", No11,
          "ERROR " + Device10 + "could not get d3d10_1.dll module handle, err: 2", No10,
          "ERROR " + Init9 + "could not get d3d9.dll module handle, err: 2", No9}},
        {"UnknownVersionTriesNothing", 0, "", 0, {}},
    };
}

// The lines of the backends and the chain, without the adapter search's DEBUG lines; the D3D9 success line
// up to its pointers.
std::vector<std::string> ChainLines(const Testing::LogRecording& recording) {
    std::vector<std::string> lines;
    for (std::string line : recording.Lines()) {
        // rfind with position 0 only tests whether the line starts with "DEBUG ".
        if (line.rfind("DEBUG ", 0) == 0) {
            continue;
        }
        // Keeps the text up to the end of "MakeSharedSurface success" and drops what follows;
        // lines without that phrase pass through unchanged.
        if (const auto success = line.find("MakeSharedSurface success"); success != std::string::npos) {
            line.resize(success + std::string("MakeSharedSurface success").size());
        }
        lines.push_back(line);
    }
    return lines;
}

// Paints a gradient, publishes it and reads it back as a host does.
void ExpectTheHostReadsWhatWasPainted(IDirectXHelper& surface) {
    // Called only after a backend has served and the injected failures have been cleared.
    Pelto::SharedTextureInfo info;
    ASSERT_TRUE(surface.GetSharedTextureInfo(info));
    EXPECT_EQ(info.width, Width);
    EXPECT_EQ(info.height, Height);
    EXPECT_EQ(info.format, Platform::D3DFMT_A8R8G8B8);
    // One 32-bit pixel per element, row after row, with no padding between rows.
    std::vector<std::uint32_t> painted(std::size_t{Width} * Height);
    for (std::size_t i = 0; i < painted.size(); ++i) {
        // The top bit is always set and the rest is a multiplicative hash of the index, so
        // neighbouring pixels differ and a shifted or swapped row shows up; for i = 1, 2654435761
        // >> 8 is 0x9E3779, which gives 0x809E3779.
        painted[i] = 0x80000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    }
    ASSERT_TRUE(surface.UpdateOffscreenSurface(painted.data(), Width, Height, 0, 0));
    // Publishes the offscreen contents to the shared texture; the SDK sees nothing until this
    // call.
    ASSERT_TRUE(surface.RefreshSharedSurface());
    Sdk::SharedTexture texture;
    // Open and CopyFrame return an error value, so false means success here.
    ASSERT_FALSE(Sdk::SharedTexture::Open(info.sharedHandle, texture));
    std::vector<std::uint32_t> read(painted.size());
    std::uint64_t frame = 0;
    // The stride is Width * 4 bytes, matching the tightly packed `read` buffer; `frame` receives
    // the published frame's number, which must be above zero.
    ASSERT_FALSE(texture.CopyFrame(std::as_writable_bytes(std::span(read)), Width * 4u, frame));
    EXPECT_EQ(read, painted);
    EXPECT_GT(frame, 0u);

    // The next frame is written in place: the host skips it until the write ends, then reads all of it.
    std::size_t pitch = 0;
    // Each size mismatch is refused with null, and no write is opened by it, as the open that
    // follows shows.
    EXPECT_EQ(surface.BeginOffscreenWrite(Width + 1, Height, pitch), nullptr) << "not the surface's size";
    EXPECT_EQ(surface.BeginOffscreenWrite(Width, Height - 1, pitch), nullptr) << "not the surface's size";
    std::byte* rows = surface.BeginOffscreenWrite(Width, Height, pitch);
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(pitch, std::size_t{Width} * 4);
    // Only one write may be open at a time; `pitch` from the accepted call is what the loop below
    // uses.
    EXPECT_EQ(surface.BeginOffscreenWrite(Width, Height, pitch), nullptr) << "a write is open already";
    std::uint64_t during = 0;
    // While the write is open, the SDK reports that the frame is busy instead of returning a
    // half-written image.
    EXPECT_EQ(texture.CopyFrame(std::as_writable_bytes(std::span(read)), Width * 4u, during),
              std::errc::resource_unavailable_try_again);
    for (std::uint32_t& pixel : painted) {
        // Inverts the colour bits but keeps the alpha, so every pixel of the second frame differs
        // from the first.
        pixel ^= 0x00FFFFFFu;
    }
    // Copies row by row because the surface's pitch may be wider than Width * 4.
    for (std::int32_t row = 0; row < Height; ++row) {
        std::memcpy(rows + static_cast<std::size_t>(row) * pitch,
                    painted.data() + static_cast<std::size_t>(row) * Width, std::size_t{Width} * 4);
    }
    // Closes the write; RefreshSharedSurface then publishes it, and the frame number must grow.
    surface.EndOffscreenWrite();
    ASSERT_TRUE(surface.RefreshSharedSurface());
    std::uint64_t next = 0;
    ASSERT_FALSE(texture.CopyFrame(std::as_writable_bytes(std::span(read)), Width * 4u, next));
    EXPECT_EQ(read, painted);
    EXPECT_GT(next, frame);
}

// Each case makes the process's devices anew.
class SurfaceChain : public testing::TestWithParam<ChainCase> {
protected:
    void SetUp() override { ResetDevices(); }
    void TearDown() override { ResetDevices(); }
    // The D3D11 and D3D10 devices persist across calls within the process; resetting them on both
    // sides stops a device made or refused under one case's failures from leaking into the next.
    static void ResetDevices() {
        ResetDirectX11DeviceForTesting();
        ResetDirectX10DeviceForTesting();
    }
};

TEST_P(SurfaceChain, ServesOnTheFirstBackendThatWorks) {
    const ChainCase& c = GetParam();
    // Two fake adapters, with the case's failure list applied until SetFailures changes it.
    Testing::FakeGpuEnvironment environment(Testing::TwoAdapters, c.failures);
    // Started after the fake environment is set up, so only lines logged from here on are
    // recorded; the prefix keeps every Vantrel tag.
    Testing::LogRecording recording("Vantrel::");
    std::int32_t served = 0;

    // `served` receives the number of the backend that served, or stays 0 when none did.
    const std::shared_ptr<IDirectXHelper> surface =
        MakeSurfaceBackend(c.versionClass, Width, Height, 0, {}, served);

    EXPECT_EQ(ChainLines(recording), c.lines);
    EXPECT_EQ(served, c.backend);
    // A surface is returned exactly when a backend is expected; ASSERT stops the test if the two
    // disagree.
    ASSERT_EQ(surface != nullptr, c.backend != 0);
    if (surface) {
        EXPECT_TRUE(surface->IsInitialized());
        // Clears the injected failures so that, for example, a refused staging texture in
        // D3D10StagingTextureRefused cannot break the painting that follows.
        environment.SetFailures("");
        ExpectTheHostReadsWhatWasPainted(*surface);
    }
}

// Each case's `name` becomes its test name, so names must be unique and consist only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(FailurePoints, SurfaceChain, testing::ValuesIn(ChainCases()),
                         [](const testing::TestParamInfo<ChainCase>& each) { return each.param.name; });

} // namespace
} // namespace Vantrel
