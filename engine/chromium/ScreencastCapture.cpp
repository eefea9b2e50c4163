#include "engine/chromium/ScreencastCapture.h"

#include "engine/chromium/JsonAccess.h"

namespace Vantrel::Engine::Chromium {

ScreencastCapture::ScreencastCapture(FrameCaptureHost& owner, const ChromiumOptions& engineOptions,
                                     CaptureClock now)
    : ImageCapture(owner, engineOptions, std::move(now)) {}

int ScreencastCapture::Start(const DevToolsConnection::ReplyHandler& onAnswer) {
    StartScreencast(onAnswer);
    return 1;
}

void ScreencastCapture::StartScreencast(DevToolsConnection::ReplyHandler onAnswer) {
    Json::Value params(Json::objectValue);
    params["format"] = options.screencastFormat == ScreencastFormat::Png ? "png" : "jpeg";
    if (options.screencastFormat == ScreencastFormat::Jpeg)
        params["quality"] = options.screencastQuality;
    host.PageCommand("Page.startScreencast", params, std::move(onAnswer));
}

// A frame: the page is changing, so a capture at rest waits until it stops. Only input arms another capture:
// the frame Chromium sends after a capture of its own must not lead to the next one.
void ScreencastCapture::FrameArrived(std::string_view imageBase64, const Json::Value& params) {
    lastActivity = clock();
    latest.Queue(imageBase64, {lastActivity, NumberMember(Member(params, "metadata"), "timestamp")});
}

void ScreencastCapture::InputArrived() {
    lastActivity = clock();
    capturedAtRest = false;
}

void ScreencastCapture::Pump() {
    CaptureAtRest();
    latest.PaintDue(host);
}

// Chromium's screencast drops a frame drawn while the one before it is still on its way, and sends nothing
// more while the page stays still: about one wheel notch in thirty left the texture showing the state
// before the page's last change, for good. So once neither a frame nor input has come for a tenth of a
// second (longer than between the frames of any animation worth the name, so that animations cost no
// captures), the page is captured once, and the image painted when it differs from the last frame.
void ScreencastCapture::CaptureAtRest() {
    constexpr std::chrono::milliseconds RestAfter{100};
    const auto now = clock();
    if (capturedAtRest || !host.IsLive() || now < lastActivity + RestAfter)
        return;
    std::weak_ptr<ScreencastCapture> weak = weak_from_this();
    capturedAtRest =
        host.SendToPage("Page.captureScreenshot", ScreenshotParams(options),
                        [weak, sentAt = now](const Json::Value& result, const Json::Value& error) {
                            const std::shared_ptr<ScreencastCapture> self = weak.lock();
                            const std::string image = StringMember(result, "data");
                            // A frame or input that came meanwhile is newer than the capture.
                            if (!self || !error.isNull() || !self->host.IsLive() || image.empty() ||
                                self->lastActivity > sentAt || self->latest.Holds(image))
                                return;
                            self->latest.Queue(image, {self->clock(), 0});
                        });
}

// A page that does not change after the new size was seen sometimes gets no frame at all (about one resize
// in ten under load), which would leave the host's new texture empty. A screencast always opens with the
// current frame, so restarting it brings the frame at the new size. After a storm of resizes even that
// frame can be of an older size, so a resize also arms the capture at rest, as input does.
void ScreencastCapture::Resize(const CefRect& view) {
    host.PageCommand("Emulation.setDeviceMetricsOverride", ViewSizeParams(view), {});
    host.PageCommand("Page.stopScreencast", Json::Value(Json::objectValue), {});
    StartScreencast({});
    InputArrived();
}

} // namespace Vantrel::Engine::Chromium
