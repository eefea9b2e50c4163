/*
 * Holds one base64 image and the two flags that decide when PaintDue hands it to the host.
 */
#include "engine/chromium/LatestImage.h"

namespace Vantrel::Engine::Chromium {

void LatestImage::Queue(std::string_view imageBase64, const FrameTiming& timing) {
    image.assign(imageBase64);
    queued = true;
    queuedTiming = timing;
}

void LatestImage::PaintDue(FrameCaptureHost& host) {
    if (!host.IsLive() || (!queued && !repaintWanted) || image.empty())
        return;
    // Only a newly queued image moves its timing into paintedTiming; a repaint keeps the old
    // timing.
    if (queued)
        paintedTiming = queuedTiming;
    queued = false;
    repaintWanted = false;
    host.PaintImage(image);
}

void LatestImage::Release() {
    queued = false;
    image.clear();
    image.shrink_to_fit();
}

} // namespace Vantrel::Engine::Chromium
