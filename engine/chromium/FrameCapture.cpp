/*
 * Picks and builds the frame capture a browser uses, and makes the device-metrics parameters for a
 * view size.
 */
#include "engine/chromium/FrameCapture.h"

#include "engine/chromium/BeginFrameCapture.h"
#include "engine/chromium/CompositorDisplay.h"
#include "engine/chromium/ScreencastCapture.h"

namespace Vantrel::Engine::Chromium {

std::shared_ptr<FrameCapture> MakeFrameCapture(const ChromiumOptions& options, FrameCaptureHost& host,
                                               CompositorDisplay* display, CaptureClock clock) {
    // The compositor capture needs a display; without one, the choice falls through to a
    // screencast capture.
    if (options.frameSource == FrameSource::Compositor && display) {
        auto capture = std::make_shared<CompositorCapture>(host, std::move(clock), display->NewWindowToken());
        // The display holds the capture weakly, awaiting the window whose title carries this
        // token.
        display->Add(capture);
        return capture;
    }
    if (options.frameSource == FrameSource::BeginFrame)
        return std::make_shared<BeginFrameCapture>(host, options, std::move(clock));
    return std::make_shared<ScreencastCapture>(host, options, std::move(clock));
}

Json::Value ViewSizeParams(const CefRect& view) {
    Json::Value params(Json::objectValue);
    params["width"] = view.width;
    params["height"] = view.height;
    // The scale is fixed at 1, so each CSS pixel of the page is one pixel of the view.
    params["deviceScaleFactor"] = 1;
    params["mobile"] = false;
    return params;
}

} // namespace Vantrel::Engine::Chromium
