// The handler interfaces through which the engine calls the process back about its browsers.
// Every operation has the engine's default, so a handler overrides only what it cares about.
#pragma once

#include "engine/CefBrowser.h"

#include <cstddef>
#include <vector>

enum cef_termination_status_t { TS_ABNORMAL_TERMINATION = 0, TS_PROCESS_WAS_KILLED, TS_PROCESS_CRASHED };
enum cef_jsdialog_type_t { JSDIALOGTYPE_ALERT = 0, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT };
enum cef_window_open_disposition_t {
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB,
    WOD_SINGLETON_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_POPUP,
    WOD_NEW_WINDOW,
};
/// Network error codes the engine reports; 0 is none.
using cef_errorcode_t = int;
using CefCursorHandle = std::uint64_t;
using RectList = std::vector<CefRect>;

struct CefPopupFeatures {
    int x = 0;
    bool xSet = false;
    int y = 0;
    bool ySet = false;
    int width = 0;
    bool widthSet = false;
    int height = 0;
    bool heightSet = false;
};

class CefJSDialogCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue(bool success, const CefString& userInput) = 0;
};

class CefDisplayHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&) {}
    virtual bool OnCursorChange(CefRefPtr<CefBrowser>, CefCursorHandle) { return false; }
};

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
public:
    /// Return true to cancel the popup.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& /*targetUrl*/,
                               const CefString& /*targetFrameName*/, cef_window_open_disposition_t,
                               bool /*userGesture*/, const CefPopupFeatures&) {
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
    /// The browser asked for with this parent window will never exist although CreateBrowser accepted it: the
    /// engine could not make it, or went before it was made. Nothing else comes for it.
    virtual void OnCreateFailed(CefWindowHandle /*parentWindow*/) {}
    /// Return false to let the engine go on with its normal close.
    virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class CefRenderHandler : public virtual CefBaseRefCounted {
public:
    virtual void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
    virtual void OnPopupShow(CefRefPtr<CefBrowser>, bool) {}
    virtual void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect&) {}
    /// A finished frame: BGRA pixels, rows width * 4 bytes apart.
    virtual void OnPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                         const RectList& dirtyRects, const void* buffer, int width, int height) = 0;
    /// Memory an engine that decodes its frames may write a view frame of width x height into itself,
    /// sparing OnPaint's copy: BGRA rows `rowPitch` bytes apart, held until OnPaintWritten, which follows a
    /// non-null answer before any other call. Null (the default) has the frame come through OnPaint.
    virtual void* GetPaintDestination(CefRefPtr<CefBrowser>, int /*width*/, int /*height*/,
                                      std::size_t& /*rowPitch*/) {
        return nullptr;
    }
    /// The memory GetPaintDestination gave holds a whole new frame.
    virtual void OnPaintWritten(CefRefPtr<CefBrowser>, const RectList& /*dirtyRects*/) {}
    virtual void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser>, const CefRange&, const RectList&) {}
};

class CefLoadHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*transitionType*/) {}
    virtual void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*httpStatusCode*/) {}
    virtual void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t,
                             const CefString& /*text*/, const CefString& /*failedUrl*/) {}
};

class CefJSDialogHandler : public virtual CefBaseRefCounted {
public:
    /// Return true when the handler answers the dialog through the callback (now or later).
    virtual bool OnJSDialog(CefRefPtr<CefBrowser>, const CefString& /*originUrl*/, cef_jsdialog_type_t,
                            const CefString& /*messageText*/, const CefString& /*defaultPromptText*/,
                            CefRefPtr<CefJSDialogCallback>, bool& /*suppressMessage*/) {
        return false;
    }
};

class CefMenuModel : public virtual CefBaseRefCounted {
public:
    virtual bool Clear() = 0;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefMenuModel>) {}
};

class CefRequestHandler : public virtual CefBaseRefCounted {
public:
    /// Return true to cancel the navigation in the current tab.
    virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& /*targetUrl*/,
                                  cef_window_open_disposition_t, bool /*userGesture*/) {
        return false;
    }
    /// The browser's renderer process ended abnormally; the browser stays and shows its page again once
    /// it loads one.
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) {}
};

/// The object the engine asks for the handlers of one browser.
class CefClient : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                          CefRefPtr<CefProcessMessage>) {
        return false;
    }
};
