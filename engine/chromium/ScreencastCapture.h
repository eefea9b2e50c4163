// Frames from Chromium's screencast: Chromium sends an encoded frame whenever the page changed, and the
// newest one is painted on the next turn of the loop.
#pragma once

#include "engine/chromium/ImageCapture.h"

#include <memory>

namespace Vantrel::Engine::Chromium {

class ScreencastCapture : public ImageCapture, public std::enable_shared_from_this<ScreencastCapture> {
public:
    ScreencastCapture(FrameCaptureHost& host, const ChromiumOptions& options, CaptureClock clock);

    int Start(const DevToolsConnection::ReplyHandler& onAnswer) override;
    void FrameArrived(std::string_view imageBase64, const Json::Value& params) override;
    /// Input arms one more capture once the page has come to rest.
    void InputArrived() override;
    void Pump() override;
    void Resize(const CefRect& view) override;

private:
    void StartScreencast(DevToolsConnection::ReplyHandler onAnswer);
    void CaptureAtRest();

    // The last frame or input.
    std::chrono::steady_clock::time_point lastActivity;
    // The page was captured once since the last input.
    bool capturedAtRest = false;
};

} // namespace Vantrel::Engine::Chromium
