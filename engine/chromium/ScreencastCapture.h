// Frames from Chromium's screencast: Chromium sends an encoded frame whenever the page changed, and the
// newest one is painted on the next turn of the loop.
#pragma once

#include "engine/chromium/FrameCapture.h"
#include "engine/chromium/LatestImage.h"

#include <memory>

namespace Vantrel::Engine::Chromium {

class ScreencastCapture : public FrameCapture, public std::enable_shared_from_this<ScreencastCapture> {
public:
    ScreencastCapture(FrameCaptureHost& host, const ChromiumOptions& options, CaptureClock clock);

    int Start(const DevToolsConnection::ReplyHandler& onAnswer) override;
    void FrameArrived(std::string_view imageBase64, const Json::Value& params) override;
    /// Input arms one more capture once the page has come to rest.
    void InputArrived() override;
    void Pump() override;
    /// The screencast sends frames only when the page changes, so a repaint shows the last frame again.
    void Repaint() override { latest.Repaint(); }
    void Resize(const CefRect& view) override;
    void Stop() override { latest.Release(); }
    const FrameTiming& PaintedTiming() const override { return latest.PaintedTiming(); }

private:
    void StartScreencast(DevToolsConnection::ReplyHandler onAnswer);
    void CaptureAtRest();

    FrameCaptureHost& host;
    const ChromiumOptions options;
    const CaptureClock clock;
    LatestImage latest;
    // The last frame or input.
    std::chrono::steady_clock::time_point lastActivity;
    // The page was captured once since the last input.
    bool capturedAtRest = false;
};

} // namespace Vantrel::Engine::Chromium
