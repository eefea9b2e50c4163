// pelto-wayland-probe: starts full Chromium on pelto's private Wayland display and prints what the display
// sees: windows, frames with their damage, popups and cursor images. With --cursors it moves the pointer over
// one cell per CSS cursor and prints each cursor image's size, hotspot and fingerprint, which is how the
// cursor classifier's table is made.
#include "engine/chromium/wayland/CursorShape.h"
#include "engine/chromium/wayland/WaylandDisplay.h"
#include "tools/shot/PngFile.h"
#include "tools/wayland/ChromiumOnDisplay.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Vantrel;
using namespace Vantrel::Engine::Chromium::Wayland;
using namespace std::chrono_literals;

// One cell per value, in this order: value i sits at column i % 8 and row i / 8, so the 34 values
// fill five rows.
const char* const CssCursors[] = {
    "default",   "pointer",      "text",        "vertical-text", "wait",       "progress",   "crosshair",
    "help",      "not-allowed",  "no-drop",     "move",          "all-scroll", "ew-resize",  "e-resize",
    "w-resize",  "col-resize",   "ns-resize",   "n-resize",      "s-resize",   "row-resize", "nwse-resize",
    "nw-resize", "se-resize",    "nesw-resize", "ne-resize",     "sw-resize",  "grab",       "grabbing",
    "cell",      "context-menu", "alias",       "copy",          "zoom-in",    "zoom-out",
};
// Eight 100-pixel columns make the page 800 pixels wide; the rows start one CellHeight down, under
// the strip.
constexpr int CellWidth = 100;
constexpr int CellHeight = 60;
constexpr int Columns = 8;

// Prints what the display reports and keeps what main and SurveyCursors wait on: the last
// toplevel, the frame count and the last cursor image.
struct Probe : WaylandDisplayObserver {
    bool quiet = false;
    SurfaceId window = 0;
    int frames = 0;
    std::optional<std::string> pngPath;
    std::optional<CursorImage> lastCursor;
    std::vector<std::uint8_t> cursorPixels;

    void OnToplevelAppeared(SurfaceId toplevel, const std::string& appId, const std::string& title) override {
        std::printf("window %u appeared: app id \"%s\", title \"%s\"\n", toplevel, appId.c_str(),
                    title.c_str());
        // The last toplevel that appeared is the one SurveyCursors moves the pointer over.
        window = toplevel;
    }
    void OnToplevelTitleChanged(SurfaceId toplevel, const std::string& title) override {
        std::printf("window %u title \"%s\"\n", toplevel, title.c_str());
    }
    void OnToplevelFrame(SurfaceId toplevel, const FrameView& frame) override {
        // Counted even when quiet, since main waits for the first frame through this count.
        ++frames;
        if (!quiet)
            std::printf("window %u frame %dx%d stride %d damage %d,%d %dx%d\n", toplevel, frame.width,
                        frame.height, frame.stride, frame.damage.x, frame.damage.y, frame.damage.width,
                        frame.damage.height);
        // Each frame rewrites the same file, so it ends up holding the last frame; the span covers
        // stride times height bytes.
        if (pngPath)
            Tools::WritePng(*pngPath,
                            {reinterpret_cast<const std::byte*>(frame.pixels),
                             static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height)},
                            static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height),
                            static_cast<std::size_t>(frame.stride));
    }
    void OnToplevelGone(SurfaceId toplevel) override { std::printf("window %u gone\n", toplevel); }
    void OnPopupShown(SurfaceId popup, SurfaceId toplevel, const PixelRect& place) override {
        std::printf("popup %u of window %u shown at %d,%d %dx%d\n", popup, toplevel, place.x, place.y,
                    place.width, place.height);
    }
    void OnPopupMoved(SurfaceId popup, const PixelRect& place) override {
        std::printf("popup %u moved to %d,%d %dx%d\n", popup, place.x, place.y, place.width, place.height);
    }
    void OnPopupFrame(SurfaceId popup, const FrameView& frame) override {
        if (!quiet)
            std::printf("popup %u frame %dx%d damage %d,%d %dx%d\n", popup, frame.width, frame.height,
                        frame.damage.x, frame.damage.y, frame.damage.width, frame.damage.height);
    }
    void OnPopupHidden(SurfaceId popup) override { std::printf("popup %u hidden\n", popup); }
    void OnCursorChanged(SurfaceId, const CursorImage& cursor) override {
        // The pixels are copied and lastCursor is pointed at the copy, so it reads memory the
        // probe owns rather than the callback's buffer.
        cursorPixels.assign(cursor.pixels,
                            cursor.pixels + static_cast<std::size_t>(cursor.stride) * cursor.height);
        lastCursor = cursor;
        lastCursor->pixels = cursorPixels.data();
        if (!quiet)
            std::printf("cursor %dx%d hotspot %d,%d fingerprint %016llx: %s\n", cursor.width, cursor.height,
                        cursor.hotspotX, cursor.hotspotY,
                        static_cast<unsigned long long>(CursorFingerprint(cursor)),
                        CursorShapeName(ClassifyCursor(cursor)));
    }
};

std::string SurveyPage() {
    std::string cells;
    int index = 0;
    for (const char* cursor : CssCursors) {
        // Example: index 9 gives left 9 % 8 * 100 = 100 and top 9 / 8 * 60 + 60 = 120.
        cells += "<div style='position:absolute;left:" + std::to_string(index % Columns * CellWidth) +
                 "px;top:" + std::to_string(index / Columns * CellHeight + CellHeight) +
                 "px;width:" + std::to_string(CellWidth) + "px;height:" + std::to_string(CellHeight) +
                 "px;cursor:" + cursor + "'>" + cursor + "</div>";
        ++index;
    }
    // The strip across the top has cursor:none; SurveyCursors expects moving onto it to report a
    // cursor of width 0.
    return "data:text/html,<body style='margin:0'><div "
           "style='position:absolute;left:0;top:0;width:800px;height:" +
           std::to_string(CellHeight) + "px;cursor:none'></div>" + cells + "</body>";
}

// Steady-clock milliseconds cut to 32 bits, on the same scale as ServeDisplayUntil's frame times.
std::uint32_t Now() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Moves over the hiding strip, then over each cell, and prints the image each cell's cursor gets.
int SurveyCursors(WaylandDisplay& display, Probe& probe) {
    // Silences per-frame and per-cursor lines so only the table rows below are printed.
    probe.quiet = true;
    int index = 0;
    for (const char* cursor : CssCursors) {
        // (400, 30) is the middle of the strip; passing over it first means the next image
        // reported comes from the cell, even when two cells in a row share one image.
        display.PointerMotion(probe.window, 400, CellHeight / 2.0, Now());
        // Cleared so an image reported before this move cannot end the wait; the wait's result is
        // ignored and the survey goes on after 3 s.
        probe.lastCursor.reset();
        Tools::ServeDisplayUntil(
            display, [&] { return probe.lastCursor && probe.lastCursor->width == 0; }, 3s);
        // The cell's centre: index 0 gives (50, 90), index 12 gives column 4, row 1, so (450,
        // 150).
        display.PointerMotion(probe.window, index % Columns * CellWidth + 50.0,
                              index / Columns * CellHeight + CellHeight + 30.0, Now());
        probe.lastCursor.reset();
        ++index;
        // A cell with no image within 3 s gets its own row and the survey moves on.
        if (!Tools::ServeDisplayUntil(
                display, [&] { return probe.lastCursor && probe.lastCursor->width > 0; }, 3s)) {
            std::printf("%-14s no cursor image\n", cursor);
            continue;
        }
        // Read before the display is served again, since the next cursor change overwrites this
        // image.
        const CursorImage& image = *probe.lastCursor;
        std::printf("%-14s %dx%d hotspot %2d,%2d fingerprint %016llx classified %s\n", cursor, image.width,
                    image.height, image.hotspotX, image.hotspotY,
                    static_cast<unsigned long long>(CursorFingerprint(image)),
                    CursorShapeName(ClassifyCursor(image)));
    }
    // Returns 0 even when some cells had no image.
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool cursors = false;
    // Without --seconds the page is served for 5 seconds after its first frame.
    int seconds = 5;
    std::string url;
    Probe probe;
    // Any argument not recognised becomes the URL, the last one winning; atoi gives 0 for a
    // --seconds value that is not a number.
    for (int index = 1; index < argc; ++index) {
        if (!std::strcmp(argv[index], "--cursors"))
            cursors = true;
        else if (!std::strcmp(argv[index], "--seconds") && index + 1 < argc)
            seconds = std::atoi(argv[++index]);
        else if (!std::strcmp(argv[index], "--png") && index + 1 < argc)
            probe.pngPath = argv[++index];
        else if (!std::strcmp(argv[index], "--quiet"))
            probe.quiet = true;
        else
            url = argv[index];
    }
    // --cursors replaces any URL given with the survey page.
    if (cursors)
        url = SurveyPage();
    if (url.empty()) {
        std::fprintf(stderr,
                     "usage: pelto-wayland-probe [--seconds N] [--png FILE] [--quiet] URL | --cursors\n");
        // Usage errors exit with 2, failures at run time with 1.
        return 2;
    }
    // The probe is declared earlier, so it outlives the display that reports to it.
    auto display = WaylandDisplay::Create(probe, {});
    if (!display) {
        std::fprintf(stderr, "could not create the display\n");
        return 1;
    }
    // Declared after the display, so Chromium is killed and reaped before the display is
    // destroyed.
    Tools::ChromiumOnDisplay chromium;
    if (const std::error_code error = chromium.Start(*display, url)) {
        std::fprintf(stderr, "could not start %s: %s\n", Tools::FullChromium, error.message().c_str());
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    // Chromium gets 30 s to show its first frame.
    if (!Tools::ServeDisplayUntil(
            *display, [&] { return probe.frames > 0; }, 30s)) {
        std::fprintf(stderr, "no frame within 30 s\n");
        return 1;
    }
    std::printf("first frame after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
    if (cursors)
        return SurveyCursors(*display, probe);
    // `done` never returns true, so this serves for the full number of seconds.
    Tools::ServeDisplayUntil(
        *display, [] { return false; }, std::chrono::seconds(seconds));
    std::printf("%d window frames\n", probe.frames);
    return 0;
}
