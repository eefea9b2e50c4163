// The event entry point of the fuzzer: every decoder the host SDK runs on what pelto sends.
#include "tests/fuzz/FuzzEntry.h"

#include "tests/fuzz/RoundTrip.h"
#include "wire/FixedEventData.h"

namespace Vantrel::Pelto::Fuzz {

// Any int32 code is cast to the enum; codes with a fixed event record go to CheckFixed with that
// type, and all others go to the serialized event table. A code without a record there does
// nothing, so arbitrary input never reaches a decoder it does not match.
void FuzzOneEvent(const IPCCmdDataHeader& header, const std::uint8_t* payload, std::size_t size) {
    switch (static_cast<BrowserCmdCode>(header.cmdCode)) {
    case BrowserCmdCode::OnBeforeClose:
        return CheckFixed<OnBeforeCloseEventData>(payload, size);
    case BrowserCmdCode::OnBeforePopup:
        return CheckFixed<OnBeforePopupEventData>(payload, size);
    case BrowserCmdCode::JSObjectCallback:
        return CheckFixed<JSObjectCallbackEventData>(payload, size);
    case BrowserCmdCode::OnAddressChange:
        return CheckFixed<OnAddressChangeEventData>(payload, size);
    case BrowserCmdCode::OnCursorChange:
        return CheckFixed<OnCursorChangeEventData>(payload, size);
    case BrowserCmdCode::OnAfterCreated:
        return CheckFixed<OnAfterCreatedEventData>(payload, size);
    case BrowserCmdCode::ExecuteJavaScriptResult:
        return CheckFixed<ExecuteJavaScriptResultEventData>(payload, size);
    case BrowserCmdCode::ResizeBrowserResult:
        return CheckFixed<ResizeBrowserResultEventData>(payload, size);
    case BrowserCmdCode::OnLoadEnd:
        return CheckFixed<OnLoadEndEventData>(payload, size);
    case BrowserCmdCode::PreloadBrowserDone:
        return CheckFixed<PreloadBrowserDoneEventData>(payload, size);
    case BrowserCmdCode::OnModalDialog:
        return CheckFixed<OnModalDialogEventData>(payload, size);
    // The same code may also match a command in FuzzOneCommand, since the target feeds each input
    // to both.
    default:
        return CheckSerialized(CmdDataTable::Event, header.cmdCode, payload, size);
    }
}

} // namespace Vantrel::Pelto::Fuzz
