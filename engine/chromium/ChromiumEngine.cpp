#include "engine/chromium/ChromiumEngine.h"

#include "engine/chromium/ChromiumExtensions.h"
#include "engine/chromium/ChromiumPageEvents.h"
#include "engine/chromium/JsonAccess.h"
#include "log/Log.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace Vantrel::Engine::Chromium {

namespace {

// Waits at most `timeout` until one of `handles` (those that are not -1) has something to read.
void WaitReadable(std::initializer_list<int> handles, std::chrono::milliseconds timeout) {
    std::array<pollfd, 3> polled{};
    nfds_t count = 0;
    for (const int handle : handles)
        if (handle >= 0 && count < polled.size())
            polled[count++] = {handle, POLLIN, 0};
    ::poll(polled.data(), count, static_cast<int>(timeout.count()));
}

// Chromium answers its first command 170-290 ms after it starts on our machines; a loaded one may take
// longer, but it works all the while: about 100 ms of processor time in its first half second even with
// 15 processes waiting for the 2 cores. A process that has used almost none after a second is no Chromium
// starting up (ChromiumPath naming a script or a program that waits).
constexpr std::chrono::seconds FirstAnswerLimit{20};
constexpr std::chrono::milliseconds FirstAnswerStep{5};
constexpr std::chrono::seconds IdleLimit{1};
constexpr std::chrono::milliseconds StartupWork{25};
// What a user whose Chromium does not start can do about it.
constexpr std::string_view ChromiumHint = "install Chromium or set ChromiumPath to a Chromium executable";
// Browser.close ends Chromium in a few hundred ms; after that the process group is signalled.
constexpr std::chrono::milliseconds CloseGrace{3000};
// Restarts after Chromium went: the first soon, then doubling up to the last while it keeps going again
// within a minute of its start.
constexpr std::chrono::milliseconds FirstRestartDelay{500};
constexpr std::chrono::milliseconds LastRestartDelay{30000};
constexpr std::chrono::seconds StableRun{60};

constexpr std::string_view TemporaryProfilePrefix = "pelto-chromium-";
std::atomic<int> temporaryProfiles{0};

// Temporary profiles are named after the process that made them; one whose process has gone was left by a
// process that could not shut down (killed, or crashed) and is removed.
void RemoveStaleProfiles(const std::filesystem::path& folder) {
    std::error_code error;
    std::error_code ignored;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(TemporaryProfilePrefix))
            continue;
        Platform::ProcessStatus status;
        const Platform::Pid owner = std::atoi(name.c_str() + TemporaryProfilePrefix.size());
        if (owner > 0 && Platform::QueryProcessStatus(owner, status) == std::errc::no_such_process)
            std::filesystem::remove_all(entry->path(), ignored);
    }
}

} // namespace

ChromiumEngine::ChromiumEngine() : ChromiumEngine(ChromiumOptions::FromSettings()) {}

ChromiumEngine::ChromiumEngine(ChromiumOptions engineOptions) : options(std::move(engineOptions)) {}

ChromiumEngine::~ChromiumEngine() {
    Shutdown();
}

bool ChromiumEngine::Initialize(const CefSettings& settings, CefRefPtr<CefApp> app) {
    if (connection) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::ChromiumEngine::Initialize", "already initialised");
        return false;
    }
    startSettings = settings;
    startApp = app;
    options.remoteDebuggingPort =
        ChooseDebuggingPort(options.remoteDebuggingPort, *CefCommandLine::GetGlobalCommandLine());
    return Launch();
}

bool ChromiumEngine::Launch() {
    if (!PrepareProfile(startSettings))
        return false;
    std::vector<std::string> arguments = ChromiumArguments(
        startSettings, *CefCommandLine::GetGlobalCommandLine(), profileDirectory, options.frameSource);
    for (std::string& argument : FrameSourceArguments(options.frameSource))
        arguments.push_back(std::move(argument));
    for (std::string& argument : DebuggingArguments(options.remoteDebuggingPort))
        arguments.push_back(std::move(argument));
    std::vector<std::string> environment;
    if (!PrepareCompositor(environment)) {
        EndProcess();
        return false;
    }
    if (const std::error_code error = process.Start(options.binary, arguments, connection, environment)) {
        startFailure = "cannot start Chromium " + options.binary + ": " + error.message() + "; " +
                       std::string(ChromiumHint);
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::ChromiumEngine::Launch", "%s", startFailure.c_str());
        EndProcess();
        return false;
    }
    if (compositor)
        compositor->AllowClient(process.Id());
    connection->SetEventHandler([this](const std::string& sessionId, const std::string& method,
                                       const Json::Value& params) { OnEvent(sessionId, method, params); });
    connection->SetFrameHandler([this](const std::string& sessionId, std::string_view image,
                                       const Json::Value& params) { OnFrame(sessionId, image, params); });
    if (!AwaitFirstAnswer()) {
        // Nothing is left to say to a process that never answered: it is ended without a grace period.
        connection->Close();
        EndProcess();
        return false;
    }
    cookies->SetConnection(connection.get());
    StartWatcher(startApp);
    launchedAt = std::chrono::steady_clock::now();
    Log(LogLevel::Info, "Vantrel::Engine::Chromium::ChromiumEngine::Launch", "%s started: %s (pid %d)",
        product.c_str(), options.binary.c_str(), static_cast<int>(process.Id()));
    return true;
}

bool ChromiumEngine::PrepareCompositor(std::vector<std::string>& environment) {
    if (options.frameSource != FrameSource::Compositor)
        return true;
    compositor = CompositorDisplay::Create(1280, 720);
    if (!compositor)
        return false;
    environment = compositor->Environment();
    return true;
}

// A Chromium that went is started again, so that later browsers can be made; one that keeps going soon
// after its start is retried less and less often.
void ChromiumEngine::ScheduleRestart() {
    if (quitting)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - launchedAt >= StableRun)
        restartDelay = FirstRestartDelay;
    restartAt = now + restartDelay;
    restartDelay = std::min(restartDelay * 2, LastRestartDelay);
    restartPending = true;
    Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumEngine::ScheduleRestart",
        "Chromium restarts in %lld ms",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(restartAt - now).count()));
}

void ChromiumEngine::RestartWhenDue() {
    if (!restartPending || std::chrono::steady_clock::now() < restartAt)
        return;
    restartPending = false;
    if (!Launch())
        ScheduleRestart();
}

// Without a cache folder the profile lives in a temporary folder that Shutdown removes.
bool ChromiumEngine::PrepareProfile(const CefSettings& settings) {
    std::error_code error;
    temporaryProfile = settings.cache_path.empty();
    std::filesystem::path folder;
    if (temporaryProfile) {
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        RemoveStaleProfiles(temporary);
        folder =
            temporary / (std::string(TemporaryProfilePrefix) + std::to_string(Platform::CurrentProcessId()) +
                         "-" + std::to_string(temporaryProfiles++));
    } else {
        folder = std::filesystem::path(settings.cache_path.ToString()) / "chromium-profile";
    }
    if (!error && temporaryProfile) {
        // The temporary folder is shared with other users: the profile must be a new folder of our own, never
        // one (or a link) that someone made in advance under the same name.
        if (!std::filesystem::create_directory(folder, error) && !error)
            error = std::make_error_code(std::errc::file_exists);
        if (!error)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
    } else if (!error) {
        std::filesystem::create_directories(folder, error);
    }
    if (error) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::ChromiumEngine::PrepareProfile",
            "cannot make the profile folder %s: %s", folder.c_str(), error.message().c_str());
        temporaryProfile = false;
        return false;
    }
    profileDirectory = folder.string();
    return true;
}

// Browser.getVersion proves the pipe works both ways before anything relies on it.
bool ChromiumEngine::AwaitFirstAnswer() {
    bool answered = false;
    Json::Value discover(Json::objectValue);
    discover["discover"] = true;
    connection->Send("Target.setDiscoverTargets", discover);
    // A page puts no file on the player's disk: the full Chromium would save its downloads.
    Json::Value downloads(Json::objectValue);
    downloads["behavior"] = "deny";
    connection->Send("Browser.setDownloadBehavior", downloads);
    HoldNewTargets();
    connection->Send("Browser.getVersion", Json::objectValue, {},
                     [this, &answered](const Json::Value& result, const Json::Value&) {
                         product = StringMember(result, "product");
                         answered = true;
                     });
    const auto start = std::chrono::steady_clock::now();
    bool idleChecked = false;
    bool idle = false;
    while (!answered && connection->IsOpen() && !process.HasExited() && !idle &&
           std::chrono::steady_clock::now() < start + FirstAnswerLimit) {
        std::this_thread::sleep_for(FirstAnswerStep);
        connection->Pump();
        // Chromium on the display waits for it to answer before it answers anything itself.
        if (compositor)
            compositor->Dispatch();
        process.ForwardOutput();
        if (!answered && !idleChecked && std::chrono::steady_clock::now() >= start + IdleLimit) {
            idleChecked = true;
            idle = process.CpuTime() < StartupWork;
        }
    }
    if (answered)
        return true;
    const char* what = idle ? "neither answered nor worked for a second"
                       : connection->IsOpen() && !process.HasExited() ? "did not answer in time"
                                                                      : "ended before answering";
    startFailure = "Chromium " + options.binary + " " + what + "; " + std::string(ChromiumHint);
    Log(LogLevel::Error, "Vantrel::Engine::Chromium::ChromiumEngine::AwaitFirstAnswer", "%s",
        startFailure.c_str());
    return false;
}

// The application learns of children after their start: a change to the command line it is given has no
// effect, unlike with an engine that launches them itself.
void ChromiumEngine::StartWatcher(CefRefPtr<CefApp> app) {
    CefRefPtr<CefBrowserProcessHandler> handler = app ? app->GetBrowserProcessHandler() : nullptr;
    if (!handler)
        return;
    watcher = std::make_unique<ChildProcessWatcher>(
        process.Id(), options.childPollInterval, [handler](const std::vector<std::string>& commandLine) {
            CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
            // Children forked by a zygote retitle themselves: their whole command line is then one text.
            if (commandLine.size() == 1) {
                child->InitFromString(commandLine.front());
            } else {
                std::vector<const char*> argv;
                for (const std::string& argument : commandLine)
                    argv.push_back(argument.c_str());
                child->InitFromArgv(static_cast<int>(argv.size()), argv.data());
            }
            handler->OnBeforeChildProcessLaunch(child);
        });
}

void ChromiumEngine::DoMessageLoopWork() {
    if (!connection)
        RestartWhenDue();
    if (!connection)
        return;
    for (CefRefPtr<ChromiumBrowser>& browser : std::vector(browsers))
        if (browser->GetState() == ChromiumBrowser::State::Requested)
            CreateTarget(browser);
    connection->Pump();
    if (compositor)
        compositor->Dispatch();
    process.ForwardOutput();
    if (!connection->IsOpen() || process.HasExited()) {
        ChromiumGone();
        return;
    }
    for (CefRefPtr<ChromiumBrowser>& browser : std::vector(browsers)) {
        browser->RetryUnanswered();
        browser->PumpFrames();
    }
}

void ChromiumEngine::WaitForWork(std::chrono::milliseconds timeout, const Platform::StreamHandle& wake) {
    // A closed connection is noticed by the next pump; until then a plain wait keeps the loop from spinning.
    if (connection && connection->IsOpen() && compositor)
        WaitReadable({static_cast<int>(connection->InputHandle()), static_cast<int>(wake.Get()),
                      compositor->EventFd()},
                     timeout);
    else if (connection && connection->IsOpen())
        connection->WaitForInput(timeout, wake);
    else
        EngineBackend::WaitForWork(timeout, wake);
}

bool ChromiumEngine::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings&) {
    if (!client || !windowInfo.windowless_rendering_enabled)
        return false;
    if (!connection) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::ChromiumEngine::CreateBrowser",
            "Chromium is not running");
        return false;
    }
    browsers.push_back(new ChromiumBrowser(nextBrowserId++, windowInfo.parent_window, std::move(client),
                                           url.ToString(), *connection, options, compositor.get()));
    for (PageBinding& binding : PageEventBindings())
        browsers.back()->AddBinding(std::move(binding));
    for (const PageBinding& binding : pageBindings.All())
        browsers.back()->AddBinding(binding);
    return true;
}

bool ChromiumEngine::AddPageBinding(PageBinding binding) {
    if (!pageBindings.Add(binding))
        return false;
    for (CefRefPtr<ChromiumBrowser>& browser : browsers)
        browser->AddBinding(binding);
    return true;
}

CefRefPtr<CefV8Context> ChromiumEngine::GetCurrentV8Context() {
    return CurrentNativeContext();
}

bool ChromiumEngine::RegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                                       CefRefPtr<CefV8Handler> handler) {
    if (!handler || !AddPageBinding(ExtensionBinding(extensionCount, javascriptCode.ToString(), handler)))
        return false;
    ++extensionCount;
    Log(LogLevel::Debug, "Vantrel::Engine::Chromium::ChromiumEngine::RegisterExtension",
        "extension %s registered", extensionName.ToString().c_str());
    return true;
}

void ChromiumEngine::CreateTarget(CefRefPtr<ChromiumBrowser> browser) {
    const CefRect view = browser->ViewRect();
    browser->TargetRequested();
    Json::Value params(Json::objectValue);
    params["url"] = "about:blank";
    params["width"] = view.width;
    params["height"] = view.height;
    browser->DescribeTarget(params);
    connection->Send("Target.createTarget", params, {},
                     [this, browser](const Json::Value& result, const Json::Value& error) {
                         if (!error.isNull()) {
                             Log(LogLevel::Error, "Vantrel::Engine::Chromium::ChromiumEngine::CreateTarget",
                                 "browser %d not created: %s", browser->GetIdentifier(),
                                 StringMember(error, "message").c_str());
                             TargetGone(browser);
                             return;
                         }
                         browser->TargetCreated(StringMember(result, "targetId"));
                         AttachTarget(browser);
                     });
}

void ChromiumEngine::AttachTarget(CefRefPtr<ChromiumBrowser> browser) {
    Json::Value params(Json::objectValue);
    params["targetId"] = browser->TargetId();
    params["flatten"] = true;
    connection->Send("Target.attachToTarget", params, {},
                     [this, browser](const Json::Value& result, const Json::Value& error) {
                         if (!error.isNull()) {
                             Log(LogLevel::Error, "Vantrel::Engine::Chromium::ChromiumEngine::AttachTarget",
                                 "browser %d not created: %s", browser->GetIdentifier(),
                                 StringMember(error, "message").c_str());
                             browser->CloseBrowser(true);
                             TargetGone(browser);
                             return;
                         }
                         browser->Attached(StringMember(result, "sessionId"));
                     });
}

void ChromiumEngine::OnEvent(const std::string& sessionId, const std::string& method,
                             const Json::Value& params) {
    if (sessionId.empty())
        OnBrowserEvent(method, params);
    else if (CefRefPtr<ChromiumBrowser> browser = BrowserOfSession(sessionId))
        browser->HandleEvent(sessionId, method, params);
}

void ChromiumEngine::OnBrowserEvent(const std::string& method, const Json::Value& params) {
    if (method == "Target.attachedToTarget") {
        OnTargetAttached(params);
    } else if (method == "Target.detachedFromTarget") {
        // Only the page's own session ends the browser; its frames' sessions end with their frames.
        const std::string session = StringMember(params, "sessionId");
        if (CefRefPtr<ChromiumBrowser> browser = BrowserOfSession(session);
            browser && browser->SessionId() == session)
            TargetGone(browser);
    } else if (method == "Target.targetDestroyed") {
        if (CefRefPtr<ChromiumBrowser> browser = BrowserOfTarget(StringMember(params, "targetId")))
            TargetGone(browser);
    } else if (method == "Target.targetCrashed") {
        if (CefRefPtr<ChromiumBrowser> browser = BrowserOfTarget(StringMember(params, "targetId")))
            browser->RendererEnded(StringMember(params, "status"), IntMember(params, "errorCode"));
    }
}

// Acknowledged before anything else is done with it: Chromium sends the next frame only after the ack.
void ChromiumEngine::OnFrame(const std::string& sessionId, std::string_view imageBase64,
                             const Json::Value& params) {
    connection->SendFrameAck(sessionId, IntMember(params, "sessionId"));
    if (CefRefPtr<ChromiumBrowser> browser = BrowserOfSession(sessionId))
        browser->QueueFrame(imageBase64, params);
}

void ChromiumEngine::TargetGone(CefRefPtr<ChromiumBrowser> browser) {
    std::erase(browsers, browser);
    browser->FinishClose();
}

void ChromiumEngine::ChromiumGone() {
    Log(LogLevel::Error, "Vantrel::Engine::Chromium::ChromiumEngine::ChromiumGone",
        "Chromium (pid %d) has gone; closing its %zu browsers", static_cast<int>(process.Id()),
        browsers.size());
    // The browsers leave the list before the application hears of them, so nothing it does meanwhile can
    // reach a dead connection.
    std::vector<CefRefPtr<ChromiumBrowser>> orphans;
    orphans.swap(browsers);
    cookies->SetConnection(nullptr);
    connection->Close();
    for (CefRefPtr<ChromiumBrowser>& browser : orphans)
        browser->FinishClose();
    EndProcess();
    ScheduleRestart();
}

void ChromiumEngine::QuitMessageLoop() {
    quitting = true;
    restartPending = false;
}

void ChromiumEngine::Shutdown() {
    restartPending = false;
    startApp = nullptr;
    if (connection && connection->IsOpen())
        connection->Send("Browser.close", Json::objectValue);
    for (CefRefPtr<ChromiumBrowser>& browser : browsers)
        browser->Detach();
    browsers.clear();
    cookies->SetConnection(nullptr);
    EndProcess();
}

void ChromiumEngine::EndProcess() {
    watcher.reset();
    process.Stop(connection.get(),
                 connection && connection->IsOpen() ? CloseGrace : std::chrono::milliseconds{0});
    connection.reset();
    compositor.reset();
    if (temporaryProfile && !profileDirectory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profileDirectory, ignored);
    }
    profileDirectory.clear();
    temporaryProfile = false;
}

CefRefPtr<ChromiumBrowser> ChromiumEngine::BrowserOfSession(const std::string& sessionId) const {
    const auto found = std::find_if(browsers.begin(), browsers.end(), [&sessionId](const auto& browser) {
        return browser->OwnsSession(sessionId);
    });
    return found == browsers.end() ? nullptr : *found;
}

CefRefPtr<ChromiumBrowser> ChromiumEngine::BrowserOfTarget(const std::string& targetId) const {
    const auto found = std::find_if(browsers.begin(), browsers.end(), [&targetId](const auto& browser) {
        return !targetId.empty() && browser->TargetId() == targetId;
    });
    return found == browsers.end() ? nullptr : *found;
}

} // namespace Vantrel::Engine::Chromium
