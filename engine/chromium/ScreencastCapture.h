// Frames from Chromium's screencast: Chromium sends an encoded frame whenever the page changed, and the
// newest one is painted on the next turn of the loop.
#pragma once

#include "engine/chromium/FrameCapture.h"
#include "engine/chromium/LatestImage.h"

namespace Vantrel::Engine::Chromium {

class ScreencastCapture : public FrameCapture {
public:
    ScreencastCapture(FrameCaptureHost& host, const ChromiumOptions& options, CaptureClock clock);

    int Start(const DevToolsConnection::ReplyHandler& onAnswer) override;
    void FrameArrived(std::string_view imageBase64, const Json::Value& params) override;
    void Pump() override { latest.PaintDue(host); }
    /// The screencast sends frames only when the page changes, so a repaint shows the last frame again.
    void Repaint() override { latest.Repaint(); }
    void Resize(const CefRect& view) override;
    void Stop() override { latest.Release(); }
    const FrameTiming& PaintedTiming() const override { return latest.PaintedTiming(); }

private:
    void StartScreencast(DevToolsConnection::ReplyHandler onAnswer);

    FrameCaptureHost& host;
    const ChromiumOptions options;
    const CaptureClock clock;
    LatestImage latest;
};

} // namespace Vantrel::Engine::Chromium
