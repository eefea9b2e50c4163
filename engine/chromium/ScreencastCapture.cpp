#include "engine/chromium/ScreencastCapture.h"

#include "engine/chromium/JsonAccess.h"

namespace Vantrel::Engine::Chromium {

ScreencastCapture::ScreencastCapture(FrameCaptureHost& owner, const ChromiumOptions& engineOptions,
                                     CaptureClock now)
    : host(owner), options(engineOptions), clock(std::move(now)) {}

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

void ScreencastCapture::FrameArrived(std::string_view imageBase64, const Json::Value& params) {
    latest.Queue(imageBase64, {clock(), NumberMember(Member(params, "metadata"), "timestamp")});
}

// A page that does not change after the new size was seen sometimes gets no frame at all (about one resize
// in ten under load), which would leave the host's new texture empty. A screencast always opens with the
// current frame, so restarting it brings the frame at the new size.
void ScreencastCapture::Resize(const CefRect& view) {
    host.PageCommand("Emulation.setDeviceMetricsOverride", ViewSizeParams(view), {});
    host.PageCommand("Page.stopScreencast", Json::Value(Json::objectValue), {});
    StartScreencast({});
}

} // namespace Vantrel::Engine::Chromium
