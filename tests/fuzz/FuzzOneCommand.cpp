// The command entry point of the fuzzer: the dispatcher itself, then every command decoder's round trip.
#include "tests/fuzz/FuzzEntry.h"

#include "app/WebBrowserManager.h"
#include "tests/fuzz/RoundTrip.h"
#include "wire/FixedCmdData.h"

namespace Vantrel::Pelto::Fuzz {

namespace {

void CheckRoundTrip(const IPCCmdDataHeader& header, const std::uint8_t* payload, std::size_t size) {
    switch (static_cast<BrowserCmdCode>(header.cmdCode)) {
    case BrowserCmdCode::CreateBrowser:
        return CheckFixed<CreateBrowserCmdData>(payload, size);
    case BrowserCmdCode::StopBrowser:
        return CheckFixed<StopBrowserCmdData>(payload, size);
    case BrowserCmdCode::ExecuteJavaScript:
        return CheckFixed<ExecuteJavaScriptCmdData>(payload, size);
    case BrowserCmdCode::ResizeBrowser:
        return CheckFixed<ResizeBrowserCmdData>(payload, size);
    case BrowserCmdCode::LoadUrl:
        return CheckFixed<LoadUrlCmdData>(payload, size);
    case BrowserCmdCode::SetAudioMute:
        return CheckFixed<SetAudioMuteCmdData>(payload, size);
    case BrowserCmdCode::SetAuthenticationToken:
        return CheckFixed<SetAuthenticationTokenCmdData>(payload, size);
    case BrowserCmdCode::SetJSDialogConfirm:
        return CheckFixed<SetJSDialogConfirmCmdData>(payload, size);
    case BrowserCmdCode::SetVolumeLevel:
        return CheckFixed<SetVolumeLevelCmdData>(payload, size);
    case BrowserCmdCode::ReloadBrowser:
        return CheckFixed<ReloadBrowserCmdData>(payload, size);
    default:
        // Serialized commands; codes without a record make nothing.
        return CheckSerialized(CmdDataTable::Command, header.cmdCode, payload, size);
    }
}

} // namespace

void FuzzOneCommand(const IPCCmdDataHeader& header, const std::uint8_t* payload, std::size_t size) {
    // A manager that serves no host: every command is decoded and dispatched as pelto does it.
    static WebBrowserManager manager;
    manager.HandleCmd(header, payload);
    CheckRoundTrip(header, payload, size);
}

} // namespace Vantrel::Pelto::Fuzz
