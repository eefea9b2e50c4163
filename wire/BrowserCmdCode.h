// One numbering for commands (host to pelto) and events (pelto to host).
#pragma once

#include <cstdint>

namespace Vantrel::Pelto {

// The underlying int32 values are the wire codes, shared by commands and events, so each must stay
// unique and unchanged; 16, 17 and 22 are unassigned.
enum class BrowserCmdCode : std::int32_t {
    CreateBrowser = 0,
    StopBrowser = 1,
    ExecuteJavaScript = 2,
    ResizeBrowser = 3,
    LoadUrl = 4,
    SetAudioMute = 5,
    TerminateApp = 6,
    ImeCommitText = 7,
    ImeSetComposition = 8,
    ImeCancelComposition = 9,
    WinMsg = 10,
    OnBeforeClose = 11,
    OnBeforePopup = 12,
    JSObjectCallback = 13,
    OnAddressChange = 14,
    OnCursorChange = 15,
    OnImeCompositionRangeChanged = 18,
    OnAfterCreated = 19,
    ExecuteJavaScriptResult = 20,
    ResizeBrowserResult = 21,
    OnLoadEnd = 23,
    OnLoadError = 24,
    SetAuthenticationToken = 25,
    SetCookie = 26,
    DeleteCookies = 27,
    PreloadBrowser = 28,
    PreloadBrowserDone = 29,
    OnJSDialog = 30,
    OnModalDialog = 31,
    SetJSDialogConfirm = 32,
    SetVolumeLevel = 33,
    ReloadBrowser = 34,
    // At 35, the largest code, this takes the last slot CmdDataFactory's tables hold (CodeCount is
    // 36).
    ImeFinishComposition = 35,
};

} // namespace Vantrel::Pelto
