// Frames drawn and captured on pelto's request (HeadlessExperimental.beginFrame with a screenshot), one at
// a time and at most 60 a second, so that Chromium draws no frame that is not captured.
#pragma once

#include "engine/chromium/ImageCapture.h"

#include <memory>

namespace Vantrel::Engine::Chromium {

class BeginFrameCapture : public ImageCapture, public std::enable_shared_from_this<BeginFrameCapture> {
public:
    BeginFrameCapture(FrameCaptureHost& host, const ChromiumOptions& options, CaptureClock clock);

    void DescribeTarget(Json::Value& createParams) const override;
    int Start(const DevToolsConnection::ReplyHandler&) override { return 0; }
    /// Input is about to change the page, most often: the answer is shown at the full frame rate.
    void InputArrived() override { lastActivity = clock(); }
    void Pump() override;
    void Resize(const CefRect& view) override;

private:
    void RequestFrame();
    void OnFrame(bool capture, const Json::Value& result);
    /// The page shows something new, or is about to: frames are captured again, at the full rate.
    void PageChanged();

    bool frameRequested = false;
    std::chrono::steady_clock::time_point frameRequestedAt;
    // The last image came again, so Chromium is asked without a screenshot.
    bool pageStill = false;
    // The still page was captured once more when it came to rest, and showed nothing new.
    bool checkedAtRest = false;
    // The last request captured: the next one reports the capture's damage again.
    bool captureEchoes = false;
    // The last new image, damage report or input.
    std::chrono::steady_clock::time_point lastActivity;
};

} // namespace Vantrel::Engine::Chromium
