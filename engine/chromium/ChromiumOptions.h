// How the Chromium engine is set up: the binary, the frame stream, and the switches Chromium starts with.
#pragma once

#include "engine/CefApp.h"

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium {

/// How screencast frames are encoded on their way out of Chromium.
enum class ScreencastFormat { Jpeg, Png };

/// Where frames come from: Chromium's screencast, which sends a frame when the page changed; a frame drawn
/// and captured on pelto's request (HeadlessExperimental.beginFrame with a screenshot), one at a time and at
/// most 60 a second, so that Chromium draws no frame that is not captured; or Chromium's compositor itself,
/// the full Chromium drawing its pages as windows on pelto's private Wayland display.
enum class FrameSource { Screencast, BeginFrame, Compositor };

struct ChromiumOptions {
    /// The Chromium executable.
    std::string binary;
    FrameSource frameSource = FrameSource::Screencast;
    ScreencastFormat screencastFormat = ScreencastFormat::Jpeg;
    /// JPEG quality, 1 to 100.
    int screencastQuality = 80;
    /// Pages without a background of their own are transparent and frames keep their alpha (as PNG, since
    /// JPEG has none): for a HUD drawn over the game's scene.
    bool transparentBackground = false;
    /// How often the watcher looks for new Chromium child processes.
    std::chrono::milliseconds childPollInterval{150};
    /// The port on 127.0.0.1 where a desktop Chromium's DevTools may attach to the pages; 0, the default,
    /// opens none.
    std::uint16_t remoteDebuggingPort = 0;

    /// The options of the settings file: "ChromiumPath" (else the first installed default binary),
    /// "FrameSource" ("compositor", "screencast" or "beginframe"), "ScreencastFormat" ("jpeg" or "png"; the
    /// format of the encoded frames), "ScreencastQuality" (1 to 100), "TransparentBackground" (a number; not
    /// 0 turns it on, and with it PNG frames) and "RemoteDebuggingPort" (1 to 65535; other values open none).
    /// Frames come from the compositor when it is asked for, the full Chromium is installed and pages
    /// are not transparent (its windows have no alpha); otherwise from the screencast. The choice is logged.
    static ChromiumOptions FromSettings();
};

/// The full Chromium (Debian's chromium, behind the /usr/bin/chromium wrapper), which the compositor needs.
extern const std::string FullChromiumBinary;

/// The Chromium binaries looked for, in order, when "ChromiumPath" is not set. The first is the real binary
/// behind /usr/bin/chromium-headless-shell, a wrapper that does not exec and so would hide the browser's pid.
extern const std::vector<std::string> DefaultChromiumBinaries;

/// The switches any client of Chromium's debugging pipe starts it with, pelto or not: the pipe, headless
/// (but for frames from the compositor, which draws windows), quiet in the background, and the user-data
/// directory. Rendering is left at Chromium's defaults.
std::vector<std::string> BaseArguments(const std::string& profileDirectory,
                                       FrameSource source = FrameSource::Screencast);

/// The switches a frame source needs on top of ChromiumArguments: Chromium draws on request only with them,
/// and draws windows on Wayland with nothing of its own (tabs, bubbles, infobars, prompts) in them.
std::vector<std::string> FrameSourceArguments(FrameSource source);

/// The debugging port Chromium opens: "--remote-debugging-port" of the application's command line when it is
/// a port (1 to 65535), else `configured` (the setting). A WARNING tells of an open port, whose pages any
/// local program can inspect and control, and of a switch value that is refused.
std::uint16_t ChooseDebuggingPort(std::uint16_t configured, const CefCommandLine& applicationSwitches);

/// The switches that open `port` beside the pipe, on the loopback address only and for DevTools (no web
/// page may connect); none for 0.
std::vector<std::string> DebuggingArguments(std::uint16_t port);

/// What a captured image is asked for with, in the options' format and quality: the "screenshot" of
/// HeadlessExperimental.beginFrame, and the parameters of Page.captureScreenshot.
Json::Value ScreenshotParams(const ChromiumOptions& options);

/// The switches Chromium starts with: the base ones, the user-data directory, what the engine settings ask
/// for, and those of `applicationSwitches` that mean something to Chromium.
std::vector<std::string> ChromiumArguments(const CefSettings& settings,
                                           const CefCommandLine& applicationSwitches,
                                           const std::string& profileDirectory,
                                           FrameSource source = FrameSource::Screencast);

} // namespace Vantrel::Engine::Chromium
