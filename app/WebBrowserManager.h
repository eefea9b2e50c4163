// The process-wide owner of the engine, the host link and the browsers, and the main thread's frame loop.
#pragma once

#include "app/FreeHeapRelease.h"
#include "app/Watchdog.h"
#include "audio/AudioController.h"
#include "engine/CefApp.h"
#include "ipc/PeltoIPCJobQueue.h"
#include "platform/FolderLock.h"
#include "wire/IPCCmdDataHeader.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace Vantrel {

class BrowserClient;
class PeltoIPCServer;

class WebBrowserManager {
public:
    WebBrowserManager();
    ~WebBrowserManager();
    WebBrowserManager(const WebBrowserManager&) = delete;
    WebBrowserManager& operator=(const WebBrowserManager&) = delete;

    /// The process's manager, created on first use and destroyed at exit.
    static WebBrowserManager* GetInstance();

    /// Runs the process's role; true after a normal run of the main process (exit code 1), false for a
    /// sub-process or a failed start (exit code 0).
    bool Run(const CefMainArgs& args);
    /// Stops the browsers, the client and the host link, waiting up to 5 s for the closes; any number of
    /// times. Main thread only, since it waits for closes that run there; other threads use RequestStop.
    void Stop();
    /// Asks the main thread to Stop at its next pass; any thread, any number of times.
    void RequestStop();
    /// Ends and shuts down the engine.
    static void CefStop();
    /// Sets the crash report's info fields (the crash reporter's before-dump callback; main thread).
    /// "recentCmdCode" empties the codes only when a report is being written.
    void FillCrashReportInfo();

    /// Reader threads hand a received command over here; false for a null payload.
    bool EnqueueCmd(const Pelto::IPCCmdDataHeader& header, const void* payload);
    /// Executes every queued command in arrival order (main thread).
    void ProcessJobs();
    /// Executes one host command (main thread); false only for LoadUrl and SetAuthenticationToken without
    /// a client.
    bool HandleCmd(const Pelto::IPCCmdDataHeader& header, const void* payload);

    /// The engine's cache folder: the "cache_path" switch's folder (made absolute) when the host gave one,
    /// else one for this install under the user's cache folder; empty when there is none.
    static std::string GetCachePath();
    /// Executable file name of process `pid`, or empty.
    static std::string GetProcessName(std::int32_t pid);

    bool IsRunning() const { return running.load(); }
    bool IsMainProcess() const { return isMainProcess; }
    /// Codes of the last commands received, oldest first (at most 100).
    const std::deque<std::int32_t>& RecentCmdCodes() const { return recentCmdCodes; }
    const std::string& ParentProcessName() const { return parentProcessName; }
    /// Volume from the "volume_level" switch, kept for the audio controller.
    float InitialVolume() const { return initialVolume; }
    /// The host link, or null without a host pid.
    PeltoIPCServer* IpcServer() const { return ipcServer.get(); }
    BrowserClient* Client() const;
    /// Sets a cookie through the client, when there is one.
    void SetCookie(const std::string& url, const std::string& name, const std::string& value,
                   const std::string& path);
    /// Deletes cookies through the client, when there is one.
    void DeleteCookies(const std::string& url, const std::string& name);

private:
    bool StartHostLink(std::int32_t hostPid);
    void RunFrameLoop();
    template <class Event> void SendEvent(const Event& event);
    friend struct CommandHandlers;

    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    bool isMainProcess = false;
    CefRefPtr<BrowserClient> client;
    std::unique_ptr<PeltoIPCServer> ipcServer;
    std::deque<std::int32_t> recentCmdCodes;
    std::string parentProcessName;
    HostWatchdog watchdog;
    Platform::FolderLock cacheLock;
    Pelto::PeltoIPCJobQueue jobQueue;
    float initialVolume = 1.0F;
    std::unique_ptr<AudioController> audioController;
    FreeHeapRelease heapRelease;
};

/// Where a forwarded window message goes: the page's keyboard, its mouse, or nowhere.
enum class WinMsgRoute { Key, Mouse, Drop };
WinMsgRoute RouteWinMsg(std::uint32_t message);

/// "volume_level" as the engine settings take it: absent or empty gives 1.0, otherwise C `atof` rules.
float ParseVolumeLevel(const std::string& text);

/// Cache-folder suffix for a current directory: "/Talvik" and the directory's last two components, or
/// "/Talvik/Pelto" when the current directory is unknown.
std::string CachePathSuffix(const std::optional<std::string>& currentDirectory);

} // namespace Vantrel
