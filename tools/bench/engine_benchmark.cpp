// Costs of the Chromium engine's frame path on the main thread: decoding a 1280x720 screencast frame (base64
// JPEG or PNG to BGRA) and taking a frame message off the pipe.
#include "engine/chromium/DevToolsConnection.h"
#include "engine/chromium/FrameDecoder.h"
#include "platform/Poll.h"

#include "tools/support/ScreencastImages.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Vantrel::Engine::Chromium;

constexpr int Width = 1280;
constexpr int Height = 720;

// Gradients and soft shapes, about as compressible as the animated benchmark page.
std::vector<std::uint8_t> SampleImage() {
    // One BGRA pixel of four bytes for each point of the 1280x720 view, filled row by row.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Width) * Height * 4);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * Width + x) * 4];
            // Wave lies in [-1, 1], so the green byte below stays within 7..247: for example, at
            // x=0 and y=0 it is 1, which gives 247.
            const double wave = std::sin(x * 0.02) * std::cos(y * 0.03);
            pixel[0] = static_cast<std::uint8_t>(x * 255 / Width);
            pixel[1] = static_cast<std::uint8_t>(127 + 120 * wave);
            pixel[2] = static_cast<std::uint8_t>(y * 255 / Height);
            pixel[3] = 255;
        }
    return pixels;
}

std::string SampleJpeg() {
    // Encoded once per benchmark, before timing starts, as 4:2:0 chroma-subsampled JPEG at quality
    // 80, so only the decode is timed.
    return Vantrel::Testing::JpegBase64(SampleImage(), Width, Height, TJSAMP_420, 80);
}

std::string SamplePng() {
    return Vantrel::Testing::PngBase64(SampleImage(), Width, Height);
}

void Decode(benchmark::State& state, const std::string& image) {
    // One decoder serves every iteration, so its buffers can be reused as they would be across
    // frames.
    FrameDecoder decoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.Decode(image));
    // Reports the size of the encoded base64 input next to the timing, which shows how much data
    // each decode had to go through.
    state.counters["base64_KB"] = static_cast<double>(image.size()) / 1024;
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeJpeg1280x720(benchmark::State& state) {
    Decode(state, SampleJpeg());
}
BENCHMARK(BM_DecodeJpeg1280x720)->Unit(benchmark::kMillisecond);

void BM_DecodePng1280x720(benchmark::State& state) {
    Decode(state, SamplePng());
}
BENCHMARK(BM_DecodePng1280x720)->Unit(benchmark::kMillisecond);

// One frame message from the pipe to the frame handler: reading, finding the image, parsing the rest.
void BM_ReceiveFrameMessage(benchmark::State& state) {
    Vantrel::Platform::StreamHandle ours;
    Vantrel::Platform::StreamHandle peer;
    // Ours goes to the connection under test; peer plays the browser's end of the pipe.
    Vantrel::Platform::CreateStreamPair(ours, peer);
    DevToolsConnection connection(std::move(ours));
    int frames = 0;
    connection.SetFrameHandler(
        [&frames](const std::string&, std::string_view, const Json::Value&) { ++frames; });
    // The message ends in a single NUL byte, which closes a message on the pipe; without it, Pump
    // would never see a complete frame message.
    const std::string message = R"({"method":"Page.screencastFrame","params":{"data":")" + SampleJpeg() +
                                R"(","metadata":{"offsetTop":0,"pageScaleFactor":1,"deviceWidth":1280,)"
                                R"("deviceHeight":720,"scrollOffsetX":0,"scrollOffsetY":0,"timestamp":1.5},)"
                                R"("sessionId":1},"sessionId":"9A7B969B45F836BE628FB0A89491C91D"})" +
                                std::string(1, '\0');
    for (auto _ : state) {
        std::size_t written = 0;
        const int before = frames;
        // WriteAvailable may take only part of the message, so writing and pumping alternate until
        // the handler has counted one more frame. Writing everything first could stall once the
        // pipe's buffer is full.
        while (frames == before) {
            if (written < message.size())
                written += Vantrel::Platform::WriteAvailable(peer, message.data() + written,
                                                             message.size() - written)
                               .bytes;
            connection.Pump();
        }
    }
    // Each iteration moves the whole message once, so bytes equal iterations times message size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_ReceiveFrameMessage)->Unit(benchmark::kMicrosecond);

} // namespace
