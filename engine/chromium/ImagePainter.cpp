#include "engine/chromium/ImagePainter.h"

#include "log/Log.h"

#include <cstring>

namespace Vantrel::Engine::Chromium {

// A frame drawn before a resize took effect, or a damaged one, has another size than the texture: writing
// it would leave part of the texture stale or run past it, so it is dropped.
void ImagePainter::Paint(std::string_view image, CefRefPtr<CefBrowser> browser, CefRenderHandler& handler,
                         const CefRect& view, int browserId) {
    constexpr const char* Tag = "Vantrel::Engine::Chromium::ImagePainter::Paint";
    if (!decoder.Open(image)) {
        Log(LogLevel::Warning, Tag, "browser %d: a screencast frame could not be decoded", browserId);
        return;
    }
    const int width = decoder.Width();
    const int height = decoder.Height();
    if (width != view.width || height != view.height) {
        Log(LogLevel::Warning, Tag,
            "browser %d: a frame of %d x %d does not match the view of %d x %d; dropped", browserId, width,
            height, view.width, view.height);
        return;
    }
    paintedArea.assign(1, CefRect{0, 0, width, height});
    std::size_t rowPitch = 0;
    if (void* destination = handler.GetPaintDestination(browser, width, height, rowPitch)) {
        DecodeInto(static_cast<std::uint8_t*>(destination), rowPitch, browserId);
        handler.OnPaintWritten(browser, paintedArea);
    } else if (decoder.Decode(image)) {
        handler.OnPaint(browser, PET_VIEW, paintedArea, decoder.Pixels(), width, height);
    } else {
        Log(LogLevel::Warning, Tag, "browser %d: a screencast frame could not be decoded", browserId);
    }
}

// An image damaged past its header may have left part of itself in the destination; blank is a whole frame,
// half of one next to half of the last is not.
void ImagePainter::DecodeInto(std::uint8_t* destination, std::size_t rowPitch, int browserId) {
    if (decoder.DecodeInto(destination, rowPitch))
        return;
    Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ImagePainter::DecodeInto",
        "browser %d: a screencast frame could not be decoded; painted blank", browserId);
    for (int row = 0; row < decoder.Height(); ++row)
        std::memset(destination + static_cast<std::size_t>(row) * rowPitch, 0,
                    static_cast<std::size_t>(decoder.Width()) * 4);
}

} // namespace Vantrel::Engine::Chromium
