// Paints encoded frames (base64 JPEG or PNG) into a browser's render handler: decoded straight into the
// memory the handler offers, or through OnPaint when it offers none.
#pragma once

#include "engine/CefClient.h"
#include "engine/chromium/FrameDecoder.h"

#include <string_view>

namespace Vantrel::Engine::Chromium {

class ImagePainter {
public:
    /// Paints `imageBase64` as the view frame of `browser` (whose id names it in the log), whose view is
    /// `view`; an image of another size is dropped.
    void Paint(std::string_view imageBase64, CefRefPtr<CefBrowser> browser, CefRenderHandler& handler,
               const CefRect& view, int browserId);

private:
    void DecodeInto(std::uint8_t* destination, std::size_t rowPitch, int browserId);

    FrameDecoder decoder;
    RectList paintedArea;
};

} // namespace Vantrel::Engine::Chromium
