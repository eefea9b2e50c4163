// The system's real Direct3D 11 (pelto's device layer is its own, so this shows what a Windows host's side
// can count on): a device, pixels written through a staging texture into a shared one and read back.
// Wine needs an X display for Direct3D; without one the tests skip, saying so.
#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// Every texture in these tests shares these dimensions and the BGRA format, because CopyResource
// needs its source and destination to match.
constexpr UINT Width = 64;
constexpr UINT Height = 32;

// Packs alpha 0xFF, x from bit 16, y from bit 8 and a mixed low byte into one value. For example,
// x=2 and y=1 give 0xFF000000|0x20000|0x100|(14+3) = 0xFF020111. With x below 64 and y below 32
// the fields never overlap, so every pixel of the grid gets its own value.
std::uint32_t PatternPixel(UINT x, UINT y) {
    return 0xFF000000u | (x << 16) | (y << 8) | ((x * 7 + y * 3) & 0xFF);
}

// Each test gets a device and an immediate context from SetUp, and every helper works on those two
// members.
class D3D11Smoke : public testing::Test {
protected:
    // Tries the hardware driver first and then WARP. The first success returns with device and
    // context filled in. If both fail, the test is skipped instead of failed.
    void SetUp() override {
        // The adapter's driver first, then the software rasterizer.
        for (const D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
            const HRESULT result =
                ::D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                                    D3D11_SDK_VERSION, &device, nullptr, &context);
            if (SUCCEEDED(result))
                return;
            // The failing driver type and its HRESULT are logged, so a skipped run still shows why
            // it skipped.
            std::printf("D3D11CreateDevice(driver type %d) failed: 0x%08lx\n", static_cast<int>(type),
                        static_cast<unsigned long>(result));
        }
        GTEST_SKIP() << "no Direct3D 11 device (under Wine: no X display?)";
    }

    // Makes one mip level and one array slice with no multisampling and no initial data, so the
    // contents are undefined until written. If creation fails, it records a failure and returns a
    // null pointer, which callers check.
    ComPtr<ID3D11Texture2D> MakeTexture(D3D11_USAGE usage, UINT bind, UINT cpuAccess, UINT misc) {
        D3D11_TEXTURE2D_DESC description{};
        description.Width = Width;
        description.Height = Height;
        description.MipLevels = 1;
        description.ArraySize = 1;
        description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.Usage = usage;
        description.BindFlags = bind;
        description.CPUAccessFlags = cpuAccess;
        description.MiscFlags = misc;
        ComPtr<ID3D11Texture2D> texture;
        const HRESULT result = device->CreateTexture2D(&description, nullptr, &texture);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
        // that return void.
        EXPECT_TRUE(SUCCEEDED(result)) << std::hex << result;
        return texture;
    }

    // Staging textures take no bind flags. cpuAccess selects WRITE for the upload texture or READ
    // for the read-back one.
    ComPtr<ID3D11Texture2D> MakeStaging(UINT cpuAccess) {
        return MakeTexture(D3D11_USAGE_STAGING, 0, cpuAccess, 0);
    }

    // A GPU-only texture with the shared misc flag, so the second test can get a shared handle for
    // it.
    ComPtr<ID3D11Texture2D> MakeShared() {
        return MakeTexture(D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0,
                           D3D11_RESOURCE_MISC_SHARED);
    }

    // Rows are RowPitch bytes apart, and RowPitch may exceed Width*4 because of padding. That is
    // why each pixel's offset is y*RowPitch + x*4, and why the check below requires that a whole
    // row fits.
    void WritePattern(ID3D11Texture2D* staging) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ASSERT_TRUE(SUCCEEDED(context->Map(staging, 0, D3D11_MAP_WRITE, 0, &mapped)));
        ASSERT_GE(mapped.RowPitch, Width * 4);
        for (UINT y = 0; y < Height; ++y)
            for (UINT x = 0; x < Width; ++x) {
                const std::uint32_t pixel = PatternPixel(x, y);
                std::memcpy(static_cast<std::uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 4, &pixel,
                            4);
            }
        // The texture has to be unmapped before CopyResource reads it.
        context->Unmap(staging, 0);
    }

    /// The pixels that differ from the pattern.
    int Mismatches(ID3D11Texture2D* staging) {
        // A READ map waits for the copies still queued on the GPU. If the map fails, pData stays
        // null from the zeroed struct, so all 64*32 = 2048 pixels count as wrong.
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_TRUE(SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)));
        if (mapped.pData == nullptr)
            return static_cast<int>(Width * Height);
        int wrong = 0;
        for (UINT y = 0; y < Height; ++y)
            for (UINT x = 0; x < Width; ++x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel,
                            static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 4, 4);
                // The bool comparison adds 0 or 1 for each pixel.
                wrong += pixel != PatternPixel(x, y);
            }
        context->Unmap(staging, 0);
        return wrong;
    }

    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
};

// The pattern goes from the upload texture into the shared one and back out to the read-back
// texture. It has to survive two GPU copies unchanged.
TEST_F(D3D11Smoke, PixelsGoThroughASharedTextureAndBack) {
    std::printf("feature level 0x%x\n", static_cast<unsigned>(device->GetFeatureLevel()));
    const ComPtr<ID3D11Texture2D> upload = MakeStaging(D3D11_CPU_ACCESS_WRITE);
    const ComPtr<ID3D11Texture2D> shared = MakeShared();
    const ComPtr<ID3D11Texture2D> readBack = MakeStaging(D3D11_CPU_ACCESS_READ);
    // Any texture that failed to be created stops the test here, before a null pointer is used.
    ASSERT_TRUE(upload && shared && readBack);
    WritePattern(upload.Get());
    context->CopyResource(shared.Get(), upload.Get());
    context->CopyResource(readBack.Get(), shared.Get());
    // Submits the queued copies; the READ map in Mismatches then waits for them to finish.
    context->Flush();
    EXPECT_EQ(Mismatches(readBack.Get()), 0);
}

// How a host opens pelto's texture. Wine 8 has neither half (E_NOTIMPL), so there the test says so and skips.
TEST_F(D3D11Smoke, ASharedTextureOpensOnASecondDevice) {
    // Fills the shared texture on the first device, gets its shared handle through IDXGIResource,
    // opens the handle on a second device and reads the pattern back there.
    const ComPtr<ID3D11Texture2D> upload = MakeStaging(D3D11_CPU_ACCESS_WRITE);
    const ComPtr<ID3D11Texture2D> shared = MakeShared();
    ASSERT_TRUE(upload && shared);
    WritePattern(upload.Get());
    context->CopyResource(shared.Get(), upload.Get());
    // Submits the copy before the texture is handed to another device.
    context->Flush();

    ComPtr<IDXGIResource> resource;
    // As performs a QueryInterface for the DXGI interface of the same texture.
    ASSERT_TRUE(SUCCEEDED(shared.As(&resource)));
    HANDLE handle = nullptr;
    const HRESULT got = resource->GetSharedHandle(&handle);
    // Only E_NOTIMPL skips the test; any other failure fails it.
    if (got == E_NOTIMPL)
        GTEST_SKIP() << "IDXGIResource::GetSharedHandle is not implemented here (Wine)";
    ASSERT_TRUE(SUCCEEDED(got)) << std::hex << got;
    ASSERT_NE(handle, nullptr);

    ComPtr<ID3D11Device> reader;
    ComPtr<ID3D11DeviceContext> readerContext;
    // The second device is hardware only, with no WARP fallback.
    ASSERT_TRUE(SUCCEEDED(::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                              D3D11_SDK_VERSION, &reader, nullptr, &readerContext)));
    ComPtr<ID3D11Texture2D> opened;
    const HRESULT open = reader->OpenSharedResource(handle, IID_PPV_ARGS(&opened));
    if (open == E_NOTIMPL)
        GTEST_SKIP() << "ID3D11Device::OpenSharedResource is not implemented here (Wine)";
    ASSERT_TRUE(SUCCEEDED(open)) << std::hex << open;
    // The rest reads through the second device.
    device.Swap(reader);
    context.Swap(readerContext);
    // Created on the reader device because CopyResource needs both resources on the same device.
    const ComPtr<ID3D11Texture2D> readBack = MakeStaging(D3D11_CPU_ACCESS_READ);
    context->CopyResource(readBack.Get(), opened.Get());
    EXPECT_EQ(Mismatches(readBack.Get()), 0);
}

} // namespace
