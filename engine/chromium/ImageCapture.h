// What the captures of encoded images (the screencast, frames drawn on request) share: the browser they
// serve, the newest image, and a repaint that decodes the last image again.
#pragma once

#include "engine/chromium/FrameCapture.h"
#include "engine/chromium/LatestImage.h"

namespace Vantrel::Engine::Chromium {

class ImageCapture : public FrameCapture {
public:
    void Repaint() override { latest.Repaint(); }
    void Stop() override { latest.Release(); }
    const FrameTiming& PaintedTiming() const override { return latest.PaintedTiming(); }

protected:
    ImageCapture(FrameCaptureHost& owner, const ChromiumOptions& engineOptions, CaptureClock now)
        : host(owner), options(engineOptions), clock(std::move(now)) {}

    FrameCaptureHost& host;
    const ChromiumOptions options;
    const CaptureClock clock;
    LatestImage latest;
};

} // namespace Vantrel::Engine::Chromium
