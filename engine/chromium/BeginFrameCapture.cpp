#include "engine/chromium/BeginFrameCapture.h"

#include "engine/chromium/JsonAccess.h"

namespace Vantrel::Engine::Chromium {

BeginFrameCapture::BeginFrameCapture(FrameCaptureHost& owner, const ChromiumOptions& engineOptions,
                                     CaptureClock now)
    : ImageCapture(owner, engineOptions, std::move(now)) {}

void BeginFrameCapture::DescribeTarget(Json::Value& createParams) const {
    createParams["enableBeginFrameControl"] = true;
}

void BeginFrameCapture::Pump() {
    latest.PaintDue(host);
    RequestFrame();
}

// One request at a time: Chromium refuses a second while a frame is pending. A request that fails (the page
// is changing documents) or brings no image is followed by the next one a pass later.
// A screenshot makes Chromium draw and capture the whole view even when nothing changed, so once an image
// repeats the last one, frames are asked for without one until Chromium reports damage. Damage lingers for
// one frame after it was drawn, so the frame after a capture always reports some: only later damage is the
// page's. A page still for a second, with no input either, is asked less often: a change then shows within
// a few frames, as with the screencast, while the page costs Chromium next to nothing. Its first request at
// rest captures once more, so that a change whose damage was ever taken for a capture's own is shown all
// the same, a second later at most.
void BeginFrameCapture::RequestFrame() {
    constexpr std::chrono::microseconds FrameInterval{16667};
    constexpr std::chrono::milliseconds RestingInterval{50};
    constexpr std::chrono::seconds RestAfter{1};
    const auto now = clock();
    const bool resting = pageStill && now >= lastActivity + RestAfter;
    const std::chrono::microseconds interval = resting ? RestingInterval : FrameInterval;
    if (!host.IsLive() || frameRequested || now < frameRequestedAt + interval)
        return;
    Json::Value params(Json::objectValue);
    params["interval"] = std::chrono::duration<double, std::milli>(interval).count();
    const bool capture = !pageStill || (resting && !checkedAtRest);
    if (capture)
        params["screenshot"] = ScreenshotParams(options);
    std::weak_ptr<BeginFrameCapture> weak = weak_from_this();
    frameRequested = host.SendToPage("HeadlessExperimental.beginFrame", params,
                                     [weak, capture](const Json::Value& result, const Json::Value& error) {
                                         const std::shared_ptr<BeginFrameCapture> self = weak.lock();
                                         if (!self)
                                             return;
                                         self->frameRequested = false;
                                         if (error.isNull() && self->host.IsLive())
                                             self->OnFrame(capture, result);
                                     });
    if (frameRequested)
        frameRequestedAt = now;
}

void BeginFrameCapture::OnFrame(bool capture, const Json::Value& result) {
    if (!capture) {
        if (BoolMember(result, "hasDamage") && !captureEchoes)
            PageChanged();
        captureEchoes = false;
        return;
    }
    captureEchoes = true;
    const std::string image = StringMember(result, "screenshotData");
    if (image.empty())
        return;
    if (latest.Holds(image)) {
        checkedAtRest = pageStill;
        pageStill = true;
        return;
    }
    PageChanged();
    latest.Queue(image, {clock(), 0});
}

void BeginFrameCapture::PageChanged() {
    pageStill = false;
    checkedAtRest = false;
    lastActivity = clock();
}

// Frames come at the new size once it has taken effect. The host's texture is new: the next image is
// painted even when it is the one painted before at this size.
void BeginFrameCapture::Resize(const CefRect& view) {
    host.PageCommand("Emulation.setDeviceMetricsOverride", ViewSizeParams(view), {});
    latest.Forget();
    PageChanged();
}

} // namespace Vantrel::Engine::Chromium
