// The newest image a capture received, waiting to be painted or painted last: a newer one replaces it, and a
// repaint decodes it again (frames are decoded straight into the client's memory, so no copy of the last
// frame's pixels is kept).
#pragma once

#include "engine/chromium/FrameCapture.h"

#include <string>
#include <string_view>

namespace Vantrel::Engine::Chromium {

class LatestImage {
public:
    /// Keeps a copy of `imageBase64` to paint.
    void Queue(std::string_view imageBase64, const FrameTiming& timing);
    /// Paints the queued image, or the last one again when a repaint was asked for, if the browser is live.
    void PaintDue(FrameCaptureHost& host);
    void Repaint() { repaintWanted = true; }
    /// Whether `imageBase64` is the image kept.
    bool Holds(std::string_view imageBase64) const { return image == imageBase64; }
    /// Drops the image, so that the next one is painted even when it equals the last.
    void Forget() { image.clear(); }
    /// Drops the image and its memory.
    void Release();
    const FrameTiming& PaintedTiming() const { return paintedTiming; }

private:
    std::string image;
    bool queued = false;
    bool repaintWanted = false;
    FrameTiming queuedTiming;
    FrameTiming paintedTiming;
};

} // namespace Vantrel::Engine::Chromium
