/*
 * Paints from the engine reach the host through each window's surface. OnPaint copies a finished
 * buffer in. GetPaintDestination and OnPaintWritten instead let the engine write straight into the
 * mapped surface, which writingSurface holds between the two calls. Either path then refreshes the
 * shared surface with the union of the dirty rectangles, and a view paint asks for the popup to be
 * painted again on top while popupVisible is set. OnPopupSize packs the popup's origin into the
 * window's user data, and OnPaint reads it back.
 */
#include "browser/BrowserClient.h"
#include "browser/BrowserMap.h"
#include "browser/UiThread.h"
#include "log/Log.h"
#include "platform/UiThread.h"
#include "platform/WinApiConstants.h"
#include "render/SurfaceChain.h"

#include <algorithm>
#include <cerrno>

namespace Vantrel {

namespace {

// OnPopupSize ignores an x or y at or above this value, because each coordinate is packed into 16
// bits.
constexpr std::int32_t PopupCoordinateLimit = 65535;

// What a paint changed in the texture: its dirty rectangles, moved to where the paint lands (the part of a
// rectangle left or above the texture is cut off).
Pelto::TextureArea ChangedArea(const RectList& dirtyRects, int x, int y) {
    Pelto::TextureArea changed;
    for (const CefRect& rect : dirtyRects) {
        // For example, rect (-10, 5, 30, 20) at offset (0, 0) gives left 0, top 5, right 20 and
        // bottom 25, so the area is 20 x 20. A rectangle lying wholly left of or above the texture
        // has no size and is skipped.
        const int left = std::max(rect.x + x, 0);
        const int top = std::max(rect.y + y, 0);
        const int right = rect.x + x + rect.width;
        const int bottom = rect.y + y + rect.height;
        if (right > left && bottom > top)
            changed =
                Pelto::Union(changed, {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                                       static_cast<std::uint32_t>(right - left),
                                       static_cast<std::uint32_t>(bottom - top)});
    }
    return changed;
}

} // namespace

std::shared_ptr<IDirectXHelper> BrowserClient::MakeDirectXHelper(int width, int height, WindowHandle window,
                                                                 const Pelto::DxAdapterInfo& adapter) {
    return MakeSurfaceBackend(windowsVersion, width, height, window, adapter, succeededDxVersion);
}

void BrowserClient::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
    PELTO_ASSERT_UI_THREAD();
    Platform::Rect windowRect;
    if (!Platform::GetWindowRect(WindowOf(*browser), windowRect)) {
        Log(LogLevel::Error, "Vantrel::BrowserClient::GetViewRect", "GetWindowRect Failed, err %d", errno);
        // When the window's rectangle cannot be read, the view is given a 1 x 1 size so the engine
        // still gets a non-empty view.
        windowRect = {0, 0, 1, 1};
    }
    rect.Set(0, 0, windowRect.right - windowRect.left, windowRect.bottom - windowRect.top);
}

void BrowserClient::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
    PELTO_ASSERT_UI_THREAD();
    if (!show) {
        // Hiding the popup clears its packed origin and gives the focus back to the view.
        Platform::SetWindowLongPtr(WindowOf(*browser), Platform::GWLP_USERDATA, 0);
        if (CefRefPtr<CefBrowserHost> host = browser->GetHost())
            CefPostTask(TID_UI, [host] { host->SetFocus(true); });
    }
    popupVisible = show;
}

void BrowserClient::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {
    PELTO_ASSERT_UI_THREAD();
    if (rect.x >= PopupCoordinateLimit || rect.y >= PopupCoordinateLimit)
        return;
    // x goes into the upper 16 bits and y into the lower 16. For example, (300, 40) packs to 300
    // << 16 | 40 = 19660840.
    const std::int64_t origin = static_cast<std::int64_t>(static_cast<std::uint32_t>(rect.x) << 16) |
                                (static_cast<std::int64_t>(rect.y) & 0xFFFF);
    Platform::SetWindowLongPtr(WindowOf(*browser), Platform::GWLP_USERDATA, origin);
}

void BrowserClient::OnPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                            const RectList& dirtyRects, const void* buffer, int width, int height) {
    PELTO_ASSERT_UI_THREAD();
    const WindowHandle window = WindowOf(*browser);
    int x = 0;
    int y = 0;
    if (type == PET_POPUP) {
        const std::int64_t origin = Platform::GetWindowLongPtr(window, Platform::GWLP_USERDATA);
        // A view paint is not offset and lands at (0, 0).
        x = static_cast<int>((origin >> 16) & 0xFFFF);
        y = static_cast<int>(origin & 0xFFFF);
    }
    if (std::shared_ptr<IDirectXHelper> surface = SurfaceOf(window)) {
        // A rejected paint is only logged. The shared surface is still refreshed with the dirty
        // area.
        if (!surface->UpdateOffscreenSurface(buffer, width, height, x, y))
            Log(LogLevel::Debug, "Vantrel::BrowserClient::OnPaint", "paint of %d x %d at (%d, %d) dropped",
                width, height, x, y);
        surface->RefreshSharedSurface(ChangedArea(dirtyRects, x, y));
    }
    if (type == PET_VIEW)
        ViewPainted(*browser);
}

// The engine decodes the frame straight into the mapped off-screen surface: the pixels are copied once, into
// place, and the surface stays mapped (the host skipping the frame) until OnPaintWritten.
void* BrowserClient::GetPaintDestination(CefRefPtr<CefBrowser> browser, int width, int height,
                                         std::size_t& rowPitch) {
    PELTO_ASSERT_UI_THREAD();
    std::shared_ptr<IDirectXHelper> surface = SurfaceOf(WindowOf(*browser));
    if (!surface)
        return nullptr;
    // The surface is stored only when BeginOffscreenWrite succeeds, so OnPaintWritten ends exactly
    // the write that was begun. A null return leaves the engine with no destination.
    if (std::byte* destination = surface->BeginOffscreenWrite(width, height, rowPitch)) {
        writingSurface = std::move(surface);
        return destination;
    }
    Log(LogLevel::Debug, "Vantrel::BrowserClient::GetPaintDestination",
        "no destination for a paint of %d x %d", width, height);
    return nullptr;
}

void BrowserClient::OnPaintWritten(CefRefPtr<CefBrowser> browser, const RectList& dirtyRects) {
    PELTO_ASSERT_UI_THREAD();
    if (!writingSurface)
        return;
    writingSurface->EndOffscreenWrite();
    writingSurface->RefreshSharedSurface(ChangedArea(dirtyRects, 0, 0));
    // The surface is reset after the write ends, so a second call finds no write in progress and
    // does nothing.
    writingSurface.reset();
    ViewPainted(*browser);
}

// The view paint covered the popup: have it painted again on top.
void BrowserClient::ViewPainted(CefBrowser& browser) {
    if (popupVisible)
        if (CefRefPtr<CefBrowserHost> host = browser.GetHost())
            host->Invalidate(PET_POPUP);
}

Pelto::SharedTextureInfo BrowserClient::ResizeBrowser(WindowHandle window, int width, int height) {
    // When HopToUiThread takes the call, it runs again later through the lambda, with a reference
    // that keeps the client alive, and this call returns an empty info.
    if (HopToUiThread([self = CefRefPtr<BrowserClient>(this), window, width, height] {
            self->ResizeBrowser(window, width, height);
        }))
        return {};
    constexpr const char* Tag = "Vantrel::BrowserClient::ResizeBrowser";
    Pelto::SharedTextureInfo info;
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    std::shared_ptr<IDirectXHelper> surface = browser ? SurfaceOf(window) : nullptr;
    if (!surface)
        return info;
    if (!IsValidBrowserSize(width, height)) {
        Log(LogLevel::Error, Tag, "invalid browser size(%d x %d)", width, height);
        return info;
    }
    Log(LogLevel::Verbose, Tag, "Browser is about to resize, oldsize(%u x %u), newsize(%u x %u)",
        static_cast<unsigned>(surface->GetWidth()), static_cast<unsigned>(surface->GetHeight()),
        static_cast<unsigned>(width), static_cast<unsigned>(height));
    // A size that is not valid, or a failed surface resize, returns the empty info without telling
    // the engine.
    if (!surface->Resize(width, height))
        return info;
    surface->GetSharedTextureInfo(info);
    Log(LogLevel::Verbose, Tag, "Browser Resized, notifying to cef");
    // WasResized has the engine read GetViewRect again and repaint at the new size.
    if (CefRefPtr<CefBrowserHost> host = browser->GetHost())
        host->WasResized();
    return info;
}

} // namespace Vantrel
