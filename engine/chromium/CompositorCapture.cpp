#include "engine/chromium/CompositorCapture.h"

#include "wire/PixelRows.h"

#include <algorithm>

namespace Vantrel::Engine::Chromium {

namespace {

CefRect RectOf(const Wayland::PixelRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

bool IsEmpty(const CefRect& rect) {
    return rect.width <= 0 || rect.height <= 0;
}

// Chromium's windows are never narrower than this, kiosk or not (a narrower configure gets frames this wide):
// a narrower view is the top left of a window this wide, laid out at the view's width by emulation.
constexpr int MinimumWindowWidth = 500;

CefRect WindowSize(const CefRect& view) {
    return {0, 0, std::max(view.width, MinimumWindowWidth), view.height};
}

// Copies `area` of a committed buffer into the same place of `image`; a buffer without alpha becomes opaque.
void CopyArea(const Wayland::FrameView& source, const CefRect& area, std::vector<std::uint8_t>& image,
              int imageWidth) {
    const std::size_t imagePitch = static_cast<std::size_t>(imageWidth) * 4;
    const std::size_t offset =
        static_cast<std::size_t>(area.y) * imagePitch + static_cast<std::size_t>(area.x) * 4;
    const std::uint8_t* from = source.pixels +
                               static_cast<std::size_t>(area.y) * static_cast<std::size_t>(source.stride) +
                               static_cast<std::size_t>(area.x) * 4;
    Pelto::CopyPixelRows(reinterpret_cast<std::byte*>(image.data() + offset), imagePitch,
                         reinterpret_cast<const std::byte*>(from), static_cast<std::size_t>(source.stride),
                         static_cast<std::size_t>(area.width) * 4, static_cast<std::size_t>(area.height));
    if (source.format != Wayland::PixelFormat::Xrgb8888)
        return;
    for (int row = 0; row < area.height; ++row) {
        std::uint8_t* pixel = image.data() + offset + static_cast<std::size_t>(row) * imagePitch;
        for (int column = 0; column < area.width; ++column, pixel += 4)
            pixel[3] = 0xFF;
    }
}

} // namespace

CefRect Union(const CefRect& first, const CefRect& second) {
    if (IsEmpty(first))
        return second;
    if (IsEmpty(second))
        return first;
    const int left = std::min(first.x, second.x);
    const int top = std::min(first.y, second.y);
    const int right = std::max(first.x + first.width, second.x + second.width);
    const int bottom = std::max(first.y + first.height, second.y + second.height);
    return {left, top, right - left, bottom - top};
}

CefRect Intersection(const CefRect& rect, const CefRect& bounds) {
    const int left = std::max(rect.x, bounds.x);
    const int top = std::max(rect.y, bounds.y);
    const int right = std::min(rect.x + rect.width, bounds.x + bounds.width);
    const int bottom = std::min(rect.y + rect.height, bounds.y + bounds.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

CompositorCapture::CompositorCapture(FrameCaptureHost& owner, CaptureClock now, std::string windowToken)
    : host(owner), clock(std::move(now)), token(std::move(windowToken)) {}

// The window is found by its title, which its first document sets.
void CompositorCapture::DescribeTarget(Json::Value& createParams) const {
    createParams["newWindow"] = true;
    createParams["url"] = "data:text/html,<title>" + token + "</title>";
}

int CompositorCapture::Start(const DevToolsConnection::ReplyHandler& onAnswer) {
    if (window != 0)
        return 0;
    onPaired = onAnswer;
    return 1;
}

void CompositorCapture::Pair(CaptureDisplay& windowDisplay, Wayland::SurfaceId windowId) {
    display = &windowDisplay;
    window = windowId;
    Fit(host.ViewSize());
    if (DevToolsConnection::ReplyHandler answer = std::move(onPaired)) {
        onPaired = nullptr;
        answer(Json::Value(Json::objectValue), Json::Value());
    }
}

void CompositorCapture::Fit(const CefRect& view) {
    const CefRect size = WindowSize(view);
    if (display && window != 0)
        display->Configure(window, size.width, size.height);
    const bool narrow = view.width < size.width;
    if (narrow)
        host.PageCommand("Emulation.setDeviceMetricsOverride", ViewSizeParams(view), {});
    else if (emulated)
        host.PageCommand("Emulation.clearDeviceMetricsOverride", Json::Value(Json::objectValue), {});
    emulated = narrow;
}

bool CompositorCapture::FrameFits() const {
    const CefRect size = WindowSize(host.ViewSize());
    return frame.width == size.width && frame.height == size.height;
}

bool CompositorCapture::WantsFrames() const {
    return window != 0 && host.IsLive();
}

void CompositorCapture::WindowFrame(const Wayland::FrameView& committed) {
    if (!committed.pixels || committed.width <= 0 || committed.height <= 0)
        return;
    frameTiming = {clock(), 0};
    CefRect damage = RectOf(committed.damage);
    if (committed.width != frame.width || committed.height != frame.height) {
        frame.width = committed.width;
        frame.height = committed.height;
        frame.pixels.assign(
            static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4, 0);
        damage = frame.Whole();
        pending = {};
    }
    damage = Intersection(damage, frame.Whole());
    if (IsEmpty(damage))
        return;
    CopyArea(committed, damage, frame.pixels, frame.width);
    pending = Union(pending, damage);
    PaintPending();
}

// A frame drawn before a resize took effect has another size than the texture and waits for the next one.
void CompositorCapture::PaintPending() {
    if (!host.IsLive() || IsEmpty(pending) || !FrameFits())
        return;
    const CefRect area = Intersection(pending, host.ViewSize());
    pending = {};
    PaintView(area);
}

void CompositorCapture::PaintView(const CefRect& area) {
    const CefRect size = host.ViewSize();
    CefRefPtr<CefRenderHandler> handler = host.RenderHandler();
    if (!handler || IsEmpty(area) || !FrameFits())
        return;
    paintedTiming = frameTiming;
    const RectList dirty{area};
    CefRefPtr<CefBrowser> browser = host.Browser();
    std::size_t rowPitch = 0;
    // Without the texture's memory (it is being replaced) the area waits for the next turn.
    if (void* destination = handler->GetPaintDestination(browser, size.width, size.height, rowPitch)) {
        const std::size_t framePitch = static_cast<std::size_t>(frame.width) * 4;
        const std::size_t offset = static_cast<std::size_t>(area.x) * 4;
        Pelto::CopyPixelRows(
            static_cast<std::byte*>(destination) + static_cast<std::size_t>(area.y) * rowPitch + offset,
            rowPitch,
            reinterpret_cast<const std::byte*>(frame.pixels.data()) +
                static_cast<std::size_t>(area.y) * framePitch + offset,
            framePitch, static_cast<std::size_t>(area.width) * 4, static_cast<std::size_t>(area.height));
        handler->OnPaintWritten(browser, dirty);
    } else {
        pending = Union(pending, area);
    }
}

void CompositorCapture::Repaint() {
    pending = frame.Whole();
}

void CompositorCapture::Resize(const CefRect& size) {
    Fit(size);
    // The texture is new: it gets the whole frame once one of its size is there.
    pending = frame.Whole();
}

void CompositorCapture::Stop() {
    onPaired = nullptr;
    window = 0;
    display = nullptr;
    popup = 0;
    frame = {};
    popupFrame = {};
    popupComposite = {};
    pending = {};
}

void CompositorCapture::WindowGone() {
    window = 0;
    popup = 0;
}

CefRect CompositorCapture::PopupArea() const {
    return Intersection(RectOf(popupPlacement), host.ViewSize());
}

void CompositorCapture::PopupShown(Wayland::SurfaceId popupId, const Wayland::PixelRect& placement) {
    if (popup != 0 && popup != popupId)
        PopupHidden(popup);
    popup = popupId;
    popupPlacement = placement;
    popupFrame = {};
    if (CefRefPtr<CefRenderHandler> handler = host.RenderHandler(); handler && host.IsLive()) {
        handler->OnPopupShow(host.Browser(), true);
        handler->OnPopupSize(host.Browser(), PopupArea());
    }
}

// Where the popup was, the view shows again.
void CompositorCapture::PopupMoved(Wayland::SurfaceId popupId, const Wayland::PixelRect& placement) {
    if (popupId != popup)
        return;
    const CefRect before = PopupArea();
    popupPlacement = placement;
    if (!host.IsLive())
        return;
    PaintView(Intersection(before, frame.Whole()));
    if (CefRefPtr<CefRenderHandler> handler = host.RenderHandler())
        handler->OnPopupSize(host.Browser(), PopupArea());
}

void CompositorCapture::PopupFrame(Wayland::SurfaceId popupId, const Wayland::FrameView& committed) {
    if (popupId != popup || !committed.pixels || committed.width <= 0 || committed.height <= 0)
        return;
    if (committed.width != popupFrame.width || committed.height != popupFrame.height) {
        popupFrame.width = committed.width;
        popupFrame.height = committed.height;
        popupFrame.pixels.resize(static_cast<std::size_t>(committed.width) *
                                 static_cast<std::size_t>(committed.height) * 4);
    }
    CopyArea(committed, popupFrame.Whole(), popupFrame.pixels, popupFrame.width);
    PaintPopup();
}

// Popups have real alpha (rounded corners, a fade when they open), premultiplied as Wayland's buffers are:
// they are blended over the view here, since the texture takes them as they come.
void CompositorCapture::PaintPopup() {
    const CefRect area = PopupArea();
    CefRefPtr<CefRenderHandler> handler = host.RenderHandler();
    if (popup == 0 || !handler || !host.IsLive() || IsEmpty(area) || popupFrame.pixels.empty() ||
        !FrameFits())
        return;
    popupComposite.width = area.width;
    popupComposite.height = area.height;
    popupComposite.pixels.resize(static_cast<std::size_t>(area.width) *
                                 static_cast<std::size_t>(area.height) * 4);
    const auto at = [](auto& image, int x, int y) {
        return image.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                      static_cast<std::size_t>(x)) *
                                         4;
    };
    for (int row = 0; row < area.height; ++row) {
        const std::uint8_t* over = at(popupFrame, area.x - popupPlacement.x, area.y - popupPlacement.y + row);
        const std::uint8_t* under = at(frame, area.x, area.y + row);
        std::uint8_t* out = at(popupComposite, 0, row);
        for (int column = 0; column < area.width * 4; column += 4) {
            const unsigned rest = 255u - over[column + 3];
            for (int channel = 0; channel < 4; ++channel)
                out[column + channel] = static_cast<std::uint8_t>(
                    std::min(255u, over[column + channel] + (under[column + channel] * rest + 127u) / 255u));
        }
    }
    handler->OnPaint(host.Browser(), PET_POPUP, RectList{CefRect{0, 0, area.width, area.height}},
                     popupComposite.pixels.data(), area.width, area.height);
}

void CompositorCapture::PopupHidden(Wayland::SurfaceId popupId) {
    if (popupId != popup)
        return;
    const CefRect area = PopupArea();
    popup = 0;
    popupFrame = {};
    if (display)
        display->PointerLeave();
    if (!host.IsLive())
        return;
    if (CefRefPtr<CefRenderHandler> handler = host.RenderHandler())
        handler->OnPopupShow(host.Browser(), false);
    PaintView(Intersection(area, frame.Whole()));
}

// A click on a popup's row has to come from the seat: one from the protocol closes the list unchosen. While
// a popup is open all of the mouse goes that way, so that a press beside it closes it as on a desktop.
bool CompositorCapture::TakeMouseMove(int x, int y) {
    if (!Routed())
        return false;
    display->PointerMotion(window, x, y);
    return true;
}

bool CompositorCapture::TakeMouseButton(int x, int y, std::uint32_t button, bool pressed) {
    if (!Routed())
        return false;
    display->PointerMotion(window, x, y);
    display->PointerButton(button, pressed);
    return true;
}

// A wheel notch is 120 for the host and 10 for a Wayland pointer; the host's up is Wayland's minus.
bool CompositorCapture::TakeMouseWheel(int x, int y, int deltaX, int deltaY) {
    if (!Routed())
        return false;
    display->PointerMotion(window, x, y);
    display->PointerAxis(-deltaX / 12.0, -deltaY / 12.0);
    return true;
}

} // namespace Vantrel::Engine::Chromium
