#include "app/WebBrowserManager.h"

#include "app/CacheFolder.h"
#include "app/StartReport.h"
#include "app/SwitchValues.h"
#include "browser/BrowserClient.h"
#include "browser/BrowserMap.h"
#include "crash/CrashReporter.h"
#include "crash/FatalHandlers.h"
#include "engine/EngineBackend.h"
#include "ipc/PeltoIPCServer.h"
#include "log/Log.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#include "platform/UiThread.h"
#include "platform/WinApiConstants.h"
#include "platform/Window.h"
#include "render/gpu/StaleTextures.h"
#include "script/BrowserApp.h"
#include "wire/CmdDataFactory.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace Vantrel {

namespace {

constexpr const char* RunTag = "Vantrel::WebBrowserManager::Run";
constexpr auto FramePeriod = std::chrono::milliseconds(16);
constexpr auto CloseWait = std::chrono::milliseconds(5000);

// The pass timer must not follow the wall clock: a clock stepped back would stall the loop for as long.
std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The engine takes these values into its own command line and its network requests, where a control
// character has crashed its network service: a value that is not what it claims to be is refused.
void FillLanguage(CefSettings& settings, CefCommandLine& commandLine) {
    std::string language = commandLine.GetSwitchValue("language").ToString();
    if (!language.empty() && !IsLanguageList(language)) {
        Log(LogLevel::Warning, RunTag, "command_line language(%s) refused: not a language tag",
            language.c_str());
        language.clear();
    }
    if (!language.empty()) {
        Log(LogLevel::Verbose, RunTag, "command_line language(%s)", language.c_str());
    } else {
        language = Platform::UserDefaultLanguage();
        Log(LogLevel::Verbose, RunTag, "user default language(%s)", language.c_str());
    }
    settings.locale = language;
    settings.accept_language_list = language;
}

void FillUserAgent(CefSettings& settings, CefCommandLine& commandLine) {
    const std::string userAgent = commandLine.GetSwitchValue("user_agent").ToString();
    if (userAgent.empty())
        return;
    if (!IsPrintableText(userAgent)) {
        Log(LogLevel::Warning, RunTag, "user_agent(%s) refused: not printable text", userAgent.c_str());
        return;
    }
    Log(LogLevel::Verbose, RunTag, "user_agent(%s)", userAgent.c_str());
    settings.user_agent = userAgent;
}

// The manager whose fields the crash reporter's callback (a plain function) reports: the process's one
// manager, or in tests the latest made.
std::atomic<WebBrowserManager*> reportingManager{nullptr};

void FillReportingManagerInfo() {
    if (WebBrowserManager* manager = reportingManager.load())
        manager->FillCrashReportInfo();
}

std::string CrashReportFolder() {
    const std::string cachePath = WebBrowserManager::GetCachePath();
    return cachePath.empty() ? cachePath : cachePath + "/CrashReports";
}

} // namespace

float ParseVolumeLevel(const std::string& text) {
    return text.empty() ? 1.0F : static_cast<float>(std::atof(text.c_str()));
}

std::string CachePathSuffix(const std::optional<std::string>& currentDirectory) {
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::string suffix = std::string(1, separator) + "Talvik";
    if (!currentDirectory) {
        return suffix + separator + "Pelto";
    }
    // Windows takes both separators in a path, so both cut it there.
    std::size_t cut = currentDirectory->size();
    for (int components = 0; components < 2; ++components) {
        const std::size_t found =
            cut == 0 ? std::string::npos : currentDirectory->find_last_of("/\\", cut - 1);
        if (found == std::string::npos)
            break;
        cut = found;
    }
    // A trailing component of a separator alone (the root) adds nothing.
    const std::string tail = currentDirectory->substr(cut);
    return tail == "/" || tail == "\\" ? suffix : suffix + tail;
}

WebBrowserManager::WebBrowserManager() {
    CrashReporter_Init(L"pelto_trevo", 3);
    CrashReporter_SetReportFolder(CrashReportFolder().c_str());
    InstallFatalHandlers();
    CrashReporter_SetReceiveServerRegion(0);
    reportingManager = this;
    CrashReporter_RegisterCallback_BeforeDump(FillReportingManagerInfo);
}

WebBrowserManager::~WebBrowserManager() {
    if (running.load())
        Stop();
    // A reader waiting for room in the queue would never return to be joined.
    jobQueue.Close();
    if (ipcServer) {
        ipcServer->Shutdown();
        ipcServer.reset();
    }
    watchdog.Stop();
    client = nullptr;
    WebBrowserManager* self = this;
    reportingManager.compare_exchange_strong(self, nullptr);
    Log(LogLevel::Debug, "Vantrel::WebBrowserManager::~WebBrowserManager", "Pelto ended");
}

WebBrowserManager* WebBrowserManager::GetInstance() {
    // Exit handlers run in reverse order: the logger is made first so that it closes after the manager,
    // whose destruction still logs.
    GetLogger();
    static WebBrowserManager instance;
    return &instance;
}

BrowserClient* WebBrowserManager::Client() const {
    return client.get();
}

bool WebBrowserManager::Run(const CefMainArgs& args) {
    if (running.load()) {
        Log(LogLevel::Warning, RunTag, "Already running, could be caused when run is called twice or more");
        return true;
    }
    Log(LogLevel::Verbose, RunTag, "Pelto Start!");
    CefEnableHighDPISupport();
    CefRefPtr<BrowserApp> app = new BrowserApp();

    const int exitCode = CefExecuteProcess(args, app, nullptr);
    if (exitCode >= 0) {
        Log(LogLevel::Verbose, RunTag, "CefExecuteProcess Failed, result: %d", exitCode);
        return false;
    }
    // Only now is the command line known, and with it a cache folder the host chose.
    CrashReporter_SetReportFolder(CrashReportFolder().c_str());

    CefSettings settings;
    settings.no_sandbox = true;
    settings.multi_threaded_message_loop = false;
    settings.windowless_rendering_enabled = true;
    settings.cache_path = LockCacheFolder(GetCachePath(), cacheLock);

    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromArgv(args.argc, args.argv);
    FillUserAgent(settings, *commandLine);
    FillLanguage(settings, *commandLine);
    initialVolume = ParseVolumeLevel(commandLine->GetSwitchValue("volume_level").ToString());
    audioController = std::make_unique<AudioController>();
    audioController->SetVolume(initialVolume);
    app->SetAudioServiceLaunchHandler(
        [controller = audioController.get()] { controller->AudioServiceLaunched(); });

    settings.log_severity = 99;
    if (!CefInitialize(args, settings, app, nullptr)) {
        Log(LogLevel::Error, RunTag, "CefInitialize Failed");
        const Engine::EngineBackend* engine = Engine::Backend();
        const std::string reason = engine ? engine->StartFailure() : std::string();
        ReportFailedStart(reason.empty() ? "the engine did not start" : reason);
        return false;
    }
    running = true;

    const std::string hostPidText = app->HostPidText().ToString();
    if (!hostPidText.empty() && !StartHostLink(std::atoi(hostPidText.c_str()))) {
        CefShutdown();
        return false;
    }
    CloseStartReport();

    Log(LogLevel::Debug, RunTag, "Calling CefRunMessageLoop");
    RunFrameLoop();
    Log(LogLevel::Debug, RunTag, "CefRunMessageLoop Finished");
    CrashReporter_SetClientExit(0);
    Stop();
    CefStop();
    // Only now: until the engine is down, its child watcher may still report an audio service launch.
    audioController.reset();
    return true;
}

bool WebBrowserManager::StartHostLink(std::int32_t hostPid) {
    isMainProcess = true;
    Log(LogLevel::Info, RunTag, "I am main process (%d)", Platform::CurrentProcessId());
    parentProcessName = GetProcessName(hostPid);
    // Textures of a pelto that was killed would otherwise stay in shared memory until the machine restarts.
    Gpu::RemoveStaleSharedTextures();

    auto server = std::make_unique<PeltoIPCServer>(
        static_cast<std::uint32_t>(Platform::CurrentProcessId()), static_cast<std::uint32_t>(hostPid),
        [this](const Pelto::IPCCmdDataHeader& header, const void* payload) {
            return EnqueueCmd(header, payload);
        });
    // Without its pipe the host could never reach this process: a failed start, not a process that waits
    // for ever.
    if (!server->Start()) {
        ReportFailedStart(server->StartFailure());
        return false;
    }
    Pelto::RegisterCmdDataFactories();
    ipcServer = std::move(server);
    client = new BrowserClient(ipcServer.get());
    // A watchdog that cannot start leaves the host unwatched, not the host unserved.
    watchdog.Start(hostPid, [this] { RequestStop(); });
    return true;
}

void WebBrowserManager::RunFrameLoop() {
    while (running.load()) {
        const std::int64_t passStart = NowMilliseconds();
        // Stopping on this thread lets the closes it waits for run here too.
        if (stopRequested.load()) {
            Stop();
            break;
        }
        ProcessJobs();
        CefDoMessageLoopWork();
        // A termination signal is this platform's quit message from outside.
        if (Platform::TerminationRequested())
            Platform::PostQuitMessage(0);
        Platform::Message message;
        if (Platform::PeekMessage(message)) {
            if (message.message == Platform::WM_QUIT)
                break;
            Platform::TranslateMessage(message);
            Platform::DispatchMessage(message);
        }
        if (audioController && audioController->GetApplyState() == AudioController::Pending)
            audioController->SetVolume(audioController->GetVolume());
        // A report written inside a signal handler cannot ask for anything: its fields are ready here.
        CrashReporter_UpdateInfo();
        heapRelease.Tick();
        const std::int64_t rest = FramePeriod.count() + passStart - NowMilliseconds();
        Engine::WaitForWork(std::chrono::milliseconds(rest > 0 ? rest : 0), jobQueue.WakeHandle());
    }
}

void WebBrowserManager::RequestStop() {
    stopRequested = true;
}

void WebBrowserManager::Stop() {
    PELTO_ASSERT_UI_THREAD();
    Log(LogLevel::Debug, "Vantrel::WebBrowserManager::Stop", "Stopping");
    if (!running.exchange(false))
        return;
    if (client) {
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> closeRequested = closed->get_future();
        client->DestroyAllBrowser([closed] { closed->set_value(); });
        closeRequested.wait_for(CloseWait);
        client->Cleanup();
        client = nullptr;
    }
    if (ipcServer)
        ipcServer->Stop();
    // The watchdog only ever asks for a stop, so it is never the thread waiting here.
    watchdog.Stop();
    CrashReporter_UpdateInfo();
}

void WebBrowserManager::CefStop() {
    try {
        CefQuitMessageLoop();
        // The engine still owes the closes that Stop asked for; pumping lets them reach the host before the
        // engine goes, where a bare wait would lose them.
        const auto deadline = std::chrono::steady_clock::now() + CloseWait;
        while (!BrowserMapEmpty() && std::chrono::steady_clock::now() < deadline) {
            CefDoMessageLoopWork();
            std::this_thread::sleep_for(FramePeriod);
        }
        CefShutdown();
    } catch (...) {
        Log(LogLevel::Debug, "Vantrel::WebBrowserManager::CefStop",
            "An exception occurred in CefShutdown.()");
    }
}

std::string WebBrowserManager::GetCachePath() {
    // A host that ships pelto with its game chooses the folder; without that it follows the current
    // directory.
    const std::string chosen =
        CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("cache_path").ToString();
    if (!chosen.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(chosen, error);
        return error ? chosen : absolute.string();
    }
    const std::optional<std::string> currentDirectory = Platform::CurrentDirectory();
    if (!currentDirectory)
        std::wcout << L"현재 경로를 가져오는데 실패했습니다. 오류 코드: " << errno << std::endl;
    const std::optional<std::string> cacheFolder = Platform::CacheFolder();
    return cacheFolder ? *cacheFolder + CachePathSuffix(currentDirectory) : std::string();
}

std::string WebBrowserManager::GetProcessName(std::int32_t pid) {
    return Platform::ProcessName(pid);
}

void WebBrowserManager::FillCrashReportInfo() {
    if (!running.load())
        CrashReporter_SetClientExit(0);
    CrashReporter_SetBoolInfo(L"IsMainProcess", &isMainProcess);
    if (!parentProcessName.empty())
        CrashReporter_SetStrInfoW(L"ParentProcess", CefString(parentProcessName).ToWString().c_str());
    const int dxVersion = client ? client->SucceededDxVersion() : 0;
    CrashReporter_SetIntInfo(L"SucceededDxVersion", &dxVersion);
    std::vector<std::string> urls;
    if (client && client->GetRunningBrowserUrls(urls))
        for (std::size_t index = 0; index < urls.size(); ++index)
            CrashReporter_SetStrInfoA((L"runningBrowser_" + std::to_wstring(index)).c_str(),
                                      urls[index].c_str());
    if (!recentCmdCodes.empty()) {
        std::string codes;
        for (std::int32_t code : recentCmdCodes)
            codes += std::to_string(code) + " ";
        // The fields are kept up to date between reports; only a report takes the codes it showed.
        if (CrashReporter_IsWritingReport())
            recentCmdCodes.clear();
        CrashReporter_SetStrInfoA(L"recentCmdCode", codes.c_str());
    }
}

bool WebBrowserManager::EnqueueCmd(const Pelto::IPCCmdDataHeader& header, const void* payload) {
    return jobQueue.Enqueue(header, payload);
}

void WebBrowserManager::ProcessJobs() {
    jobQueue.ClearWake();
    while (std::shared_ptr<Pelto::PeltoIPCJobStruct> job = jobQueue.TakeOldest())
        HandleCmd(job->header, job->data.get());
}

} // namespace Vantrel
