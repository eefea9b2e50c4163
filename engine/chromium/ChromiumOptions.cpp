#include "engine/chromium/ChromiumOptions.h"

#include "log/Log.h"
#include "platform/Settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <string_view>

namespace Vantrel::Engine::Chromium {

const std::vector<std::string> DefaultChromiumBinaries = {"/usr/lib/chromium/chromium-headless-shell",
                                                          "/usr/bin/chromium"};
const std::string FullChromiumBinary = "/usr/lib/chromium/chromium";

namespace {

// Switches of the application's command line that Chromium understands, the GPU choice among them; the
// rest (pelto's own) stay out.
constexpr std::array<std::string_view, 13> ForwardedSwitches = {
    "autoplay-policy",     "disable-gpu-compositing",   "disable-lcd-text", "enable-font-antialiasing",
    "font-render-hinting", "force-device-scale-factor", "mute-audio",       "proxy-server",
    "proxy-bypass-list",   "force-color-profile",       "enable-gpu",       "disable-gpu",
    "site-per-process"};

// WebGL without a GPU runs on SwiftShader, named here rather than left to Chromium's automatic fallback,
// which it has deprecated: without "use_gpu" ANGLE is told to use it, with it SwiftShader stays allowed for
// a machine whose GPU Chromium cannot use.
void AppendGraphicsSwitches(const CefCommandLine& applicationSwitches, std::vector<std::string>& arguments) {
    if (!applicationSwitches.HasSwitch("enable-gpu")) {
        if (!applicationSwitches.HasSwitch("disable-gpu"))
            arguments.emplace_back("--disable-gpu");
        arguments.emplace_back("--use-angle=swiftshader");
    }
    arguments.emplace_back("--enable-unsafe-swiftshader");
}

bool IsExecutableFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::is_regular_file(status) &&
           (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
}

std::optional<std::string> ConfiguredBinary() {
    std::optional<std::string> configured = Platform::ReadSetting("ChromiumPath");
    return configured && !configured->empty() ? configured : std::nullopt;
}

std::string FindBinary() {
    if (std::optional<std::string> configured = ConfiguredBinary())
        return *configured;
    const auto found =
        std::find_if(DefaultChromiumBinaries.begin(), DefaultChromiumBinaries.end(), IsExecutableFile);
    return found != DefaultChromiumBinaries.end() ? *found : DefaultChromiumBinaries.front();
}

std::optional<FrameSource> ConfiguredFrameSource() {
    const std::optional<std::string> source = Platform::ReadSetting("FrameSource");
    if (!source)
        return std::nullopt;
    if (*source == "compositor")
        return FrameSource::Compositor;
    if (*source == "beginframe")
        return FrameSource::BeginFrame;
    if (*source != "screencast")
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumOptions::FromSettings",
            "FrameSource '%s' is none of compositor, screencast and beginframe; using screencast",
            source->c_str());
    return FrameSource::Screencast;
}

// The compositor is the default where pelto picks the full Chromium itself: a configured binary may be a
// headless shell, which has no windows to draw. It gives opaque frames only, and where it cannot serve it
// falls back on the screencast of the headless shell.
void ChooseFrameSource(ChromiumOptions& options) {
    constexpr const char* Tag = "Vantrel::Engine::Chromium::ChromiumOptions::FromSettings";
    const std::optional<FrameSource> configured = ConfiguredFrameSource();
    const bool compositorAsked = configured == FrameSource::Compositor;
    options.frameSource =
        configured.value_or(ConfiguredBinary() ? FrameSource::Screencast : FrameSource::Compositor);
    if (options.frameSource == FrameSource::Compositor) {
        if (options.transparentBackground) {
            options.frameSource = FrameSource::Screencast;
            Log(LogLevel::Info, Tag, "pages are transparent: frames come from the screencast");
        } else if (!ConfiguredBinary() && !IsExecutableFile(FullChromiumBinary)) {
            options.frameSource = FrameSource::Screencast;
            Log(LogLevel::Warning, Tag,
                "%s is not installed: frames come from the headless shell's screencast%s",
                FullChromiumBinary.c_str(), compositorAsked ? ", not from the compositor asked for" : "");
        } else if (!ConfiguredBinary()) {
            options.binary = FullChromiumBinary;
        }
    }
    static constexpr const char* Names[] = {"the screencast", "frames drawn on request",
                                            "Chromium's compositor"};
    Log(LogLevel::Info, Tag, "frames come from %s (%s)", Names[static_cast<int>(options.frameSource)],
        options.binary.c_str());
}

} // namespace

ChromiumOptions ChromiumOptions::FromSettings() {
    ChromiumOptions options;
    options.binary = FindBinary();
    if (std::optional<std::string> format = Platform::ReadSetting("ScreencastFormat")) {
        if (*format == "png" || *format == "jpeg")
            options.screencastFormat = *format == "png" ? ScreencastFormat::Png : ScreencastFormat::Jpeg;
        else
            Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumOptions::FromSettings",
                "ScreencastFormat '%s' is neither jpeg nor png; using jpeg", format->c_str());
    }
    if (std::optional<std::uint32_t> quality = Platform::ReadSettingNumber("ScreencastQuality"))
        options.screencastQuality = static_cast<int>(std::clamp<std::uint32_t>(*quality, 1, 100));
    options.transparentBackground = Platform::ReadSettingNumber("TransparentBackground").value_or(0) != 0;
    if (std::optional<std::uint32_t> port = Platform::ReadSettingNumber("RemoteDebuggingPort")) {
        if (*port <= 65535)
            options.remoteDebuggingPort = static_cast<std::uint16_t>(*port);
        else
            Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumOptions::FromSettings",
                "RemoteDebuggingPort %u is no port; none is opened", *port);
    }
    if (options.transparentBackground)
        options.screencastFormat = ScreencastFormat::Png;
    ChooseFrameSource(options);
    return options;
}

std::vector<std::string> BaseArguments(const std::string& profileDirectory, FrameSource source) {
    std::vector<std::string> arguments = {
        "--remote-debugging-pipe", "--no-sandbox", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync",
        // A page's popups and new tabs are reported, never made. The headless shell then opens no window
        // for them at all, so none of their requests can leave; other builds ignore the switch.
        "--block-new-web-contents", "--user-data-dir=" + profileDirectory};
    if (source != FrameSource::Compositor)
        arguments.insert(arguments.begin() + 2, "--headless");
    return arguments;
}

std::uint16_t ChooseDebuggingPort(std::uint16_t configured, const CefCommandLine& applicationSwitches) {
    constexpr const char* Tag = "Vantrel::Engine::Chromium::ChooseDebuggingPort";
    std::uint16_t port = configured;
    if (applicationSwitches.HasSwitch("remote-debugging-port")) {
        const std::string text = applicationSwitches.GetSwitchValue("remote-debugging-port").ToString();
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc{} && end == text.data() + text.size() && value >= 1 && value <= 65535)
            port = static_cast<std::uint16_t>(value);
        else
            Log(LogLevel::Warning, Tag, "remote-debugging-port(%s) refused: not a port from 1 to 65535",
                text.c_str());
    }
    if (port != 0)
        Log(LogLevel::Warning, Tag,
            "remote debugging is on: any program on this machine can inspect and control the pages at "
            "http://127.0.0.1:%u",
            static_cast<unsigned>(port));
    return port;
}

std::vector<std::string> DebuggingArguments(std::uint16_t port) {
    if (port == 0)
        return {};
    // A desktop Chromium's DevTools front end comes with its own origin; web pages, whose origins Chromium
    // refuses, must not reach the port.
    return {"--remote-debugging-port=" + std::to_string(port), "--remote-debugging-address=127.0.0.1",
            "--remote-allow-origins=devtools://devtools"};
}

std::vector<std::string> FrameSourceArguments(FrameSource source) {
    switch (source) {
    case FrameSource::Screencast:
        return {};
    case FrameSource::BeginFrame:
        return {"--enable-begin-frame-control", "--run-all-compositor-stages-before-draw"};
    case FrameSource::Compositor:
        break;
    }
    // Windows without tabs or address bar, opened only when asked for; and none of the browser's own
    // bubbles, bars and prompts, which would otherwise be drawn into the page's frames: the one offering to
    // restore pages after a crash, the warning about test switches, first-run and default-browser questions,
    // the keyring's password prompt, permission prompts (denied), notifications, translation, downloads.
    return {"--ozone-platform=wayland",
            "--kiosk",
            "--no-startup-window",
            "--test-type",
            "--no-default-browser-check",
            "--hide-crash-restore-bubble",
            "--password-store=basic",
            "--deny-permission-prompts",
            "--disable-notifications",
            "--disable-search-engine-choice-screen",
            "--disable-features=Translate,DownloadBubble,DownloadBubbleV2,MediaRouter,GlobalMediaControls"};
}

Json::Value ScreenshotParams(const ChromiumOptions& options) {
    Json::Value screenshot(Json::objectValue);
    screenshot["format"] = options.screencastFormat == ScreencastFormat::Png ? "png" : "jpeg";
    if (options.screencastFormat == ScreencastFormat::Jpeg)
        screenshot["quality"] = options.screencastQuality;
    screenshot["optimizeForSpeed"] = true;
    return screenshot;
}

std::vector<std::string> ChromiumArguments(const CefSettings& settings,
                                           const CefCommandLine& applicationSwitches,
                                           const std::string& profileDirectory, FrameSource source) {
    std::vector<std::string> arguments = BaseArguments(profileDirectory, source);
    if (!settings.user_agent.empty())
        arguments.push_back("--user-agent=" + settings.user_agent.ToString());
    if (!settings.locale.empty())
        arguments.push_back("--lang=" + settings.locale.ToString());
    // Pages see the language in navigator.language and Accept-Language only through --accept-lang.
    const CefString& acceptLanguages =
        settings.accept_language_list.empty() ? settings.locale : settings.accept_language_list;
    if (!acceptLanguages.empty())
        arguments.push_back("--accept-lang=" + acceptLanguages.ToString());
    for (const auto& [name, value] : applicationSwitches.GetSwitches())
        if (std::find(ForwardedSwitches.begin(), ForwardedSwitches.end(), name) != ForwardedSwitches.end())
            arguments.push_back(value.empty() ? "--" + name : "--" + name + "=" + value);
    AppendGraphicsSwitches(applicationSwitches, arguments);
    return arguments;
}

} // namespace Vantrel::Engine::Chromium
