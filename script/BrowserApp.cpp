/*
 * Adjusts the switches of every engine process. Each process's own OnBeforeCommandLineProcessing
 * adds the autoplay, off-screen and GPU switches and records the host pid and user agent. A
 * process with neither a host pid nor a type is shut down. When the main process launches a child,
 * the child inherits the main process's GPU choice. A utility child whose sub-type is the audio
 * service fires the launch handler. The constructor fills the native API table before any renderer
 * registers extensions from it.
 */
#include "script/BrowserApp.h"

#include "log/Log.h"
#include "script/ProcessMessages.h"

#include <cstdlib>

namespace Vantrel {

namespace {

// Compared byte for byte with the utility-sub-type value, so a different case or spelling is not
// the audio service.
constexpr char AudioServiceSubType[] = "audio.mojom.AudioService";

// Every process repeats the main process's GPU decision, so the switches are appended in one place.
void AppendGpuSwitches(CefCommandLine& commandLine, bool useGpu) {
    if (useGpu) {
        commandLine.AppendSwitch("enable-gpu");
        commandLine.AppendSwitch("disable-lcd-text");
        commandLine.AppendSwitch("enable-font-antialiasing");
    } else {
        commandLine.AppendSwitch("disable-gpu");
        commandLine.AppendSwitch("disable-gpu-compositing");
    }
}

} // namespace

BrowserApp::BrowserApp() {
    // Each entry maps a page object and function to the process message Execute sends.
    // AddMessageHandler keeps the first entry for a pair, so re-adding one of these later changes
    // nothing.
    AddMessageHandler("callback", "onEndedPlayer", DestroyMessage);
    AddMessageHandler("peltoContext", "invoke", JsObjectCallbackMessage);
    AddMessageHandler("peltoInternal", "invoke", InternalJsObjectCallbackMessage);
}

bool BrowserApp::IsAudioServiceSubType(std::string_view subType) {
    return subType == AudioServiceSubType;
}

void BrowserApp::OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> commandLine) {
    constexpr const char* Tag = "Vantrel::BrowserApp::OnBeforeCommandLineProcessing";
    Log(LogLevel::Debug, Tag, "BrowserApp::OnBeforeCommandLineProcessing");
    // A missing or invalid command line gets no switches at all.
    if (!commandLine || !commandLine->IsValid())
        return;

    commandLine->AppendSwitchWithValue("autoplay-policy", "no-user-gesture-required");
    commandLine->AppendSwitch("off-screen-rendering-enabled");
    // GPU use is decided only by the use_gpu switch; without it the process disables both GPU use
    // and GPU compositing.
    const bool useGpu = commandLine->HasSwitch("use_gpu");
    if (!useGpu)
        Log(LogLevel::Debug, Tag, "command_line doesn't has switch use gpu");
    AppendGpuSwitches(*commandLine, useGpu);

    // Only the host-started main process carries pelto_pid, and engine-started children carry
    // type. A process with neither shuts the engine down and exits with code 3.
    if (commandLine->HasSwitch("pelto_pid")) {
        hostPidText = commandLine->GetSwitchValue("pelto_pid");
    } else if (!commandLine->HasSwitch("type")) {
        Log(LogLevel::Verbose, Tag, "process is not main, and has no type switch. unexpected launch");
        CefShutdown();
        std::exit(3);
    } else if (const CefString type = commandLine->GetSwitchValue("type"); !type.empty()) {
        Log(LogLevel::Verbose, Tag, "CefProcess Type: %ls", type.ToWString().c_str());
    }

    if (commandLine->HasSwitch("user_agent")) {
        userAgent = commandLine->GetSwitchValue("user_agent");
        Log(LogLevel::Info, Tag, "userAgent (%s)", userAgent.ToString().c_str());
    }
}

void BrowserApp::OnContextInitialized() {
    Log(LogLevel::Debug, "Vantrel::BrowserApp::OnContextInitialized", "BrowserApp::OnContextInitialized");
}

void BrowserApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) {
    if (!commandLine)
        return;
    // The child's switches come from the main process's global command line. use_gpu is re-added
    // so the child's own OnBeforeCommandLineProcessing makes the same choice.
    const bool useGpu = CefCommandLine::GetGlobalCommandLine()->HasSwitch("use_gpu");
    if (useGpu)
        commandLine->AppendSwitch("use_gpu");
    AppendGpuSwitches(*commandLine, useGpu);

    // Only utility children have a sub-type; other children stop here without logging.
    if (!commandLine->HasSwitch("utility-sub-type"))
        return;
    const std::string subType = commandLine->GetSwitchValue("utility-sub-type").ToString();
    // The handler runs before the audio child starts, and only when one was set.
    if (IsAudioServiceSubType(subType) && onAudioServiceLaunch)
        onAudioServiceLaunch();
    Log(LogLevel::Info, "Vantrel::BrowserApp::OnBeforeChildProcessLaunch", "utility-sub-type (%s)",
        subType.c_str());
}

} // namespace Vantrel
