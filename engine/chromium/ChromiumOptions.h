// How the Chromium engine is set up: the binary, the frame stream, and the switches Chromium starts with.
#pragma once

#include "engine/CefApp.h"

#include <chrono>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium {

/// How screencast frames are encoded on their way out of Chromium.
enum class ScreencastFormat { Jpeg, Png };

struct ChromiumOptions {
    /// The Chromium executable.
    std::string binary;
    ScreencastFormat screencastFormat = ScreencastFormat::Jpeg;
    /// JPEG quality, 1 to 100.
    int screencastQuality = 80;
    /// Pages without a background of their own are transparent and frames keep their alpha (as PNG, since
    /// JPEG has none): for a HUD drawn over the game's scene.
    bool transparentBackground = false;
    /// How often the watcher looks for new Chromium child processes.
    std::chrono::milliseconds childPollInterval{150};

    /// The options of the settings file: "ChromiumPath" (else the first installed default binary),
    /// "ScreencastFormat" ("jpeg" or "png"), "ScreencastQuality" (1 to 100) and "TransparentBackground"
    /// (a number; not 0 turns it on, and with it PNG frames).
    static ChromiumOptions FromSettings();
};

/// The Chromium binaries looked for, in order, when "ChromiumPath" is not set. The first is the real binary
/// behind /usr/bin/chromium-headless-shell, a wrapper that does not exec and so would hide the browser's pid.
extern const std::vector<std::string> DefaultChromiumBinaries;

/// The switches any client of Chromium's debugging pipe starts it with, pelto or not: the pipe, headless,
/// quiet in the background, and the user-data directory. Rendering is left at Chromium's defaults.
std::vector<std::string> BaseArguments(const std::string& profileDirectory);

/// The switches Chromium starts with: the base ones, the user-data directory, what the engine settings ask
/// for, and those of `applicationSwitches` that mean something to Chromium.
std::vector<std::string> ChromiumArguments(const CefSettings& settings,
                                           const CefCommandLine& applicationSwitches,
                                           const std::string& profileDirectory);

} // namespace Vantrel::Engine::Chromium
