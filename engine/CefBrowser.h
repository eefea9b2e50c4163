// Browsers, their hosts and frames.
#pragma once

#include "engine/CefBase.h"
#include "engine/CefValues.h"

#include <vector>

class CefClient;
class CefBrowserHost;
class CefFrame;

enum cef_key_event_type_t { KEYEVENT_RAWKEYDOWN = 0, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR };
enum cef_mouse_button_type_t { MBT_LEFT = 0, MBT_MIDDLE, MBT_RIGHT };
enum cef_paint_element_type_t { PET_VIEW = 0, PET_POPUP };

/// Event flags carried by key and mouse events.
enum cef_event_flags_t : std::uint32_t {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
    EVENTFLAG_COMMAND_DOWN = 1 << 7,
    EVENTFLAG_NUM_LOCK_ON = 1 << 8,
    EVENTFLAG_IS_KEY_PAD = 1 << 9,
    EVENTFLAG_IS_LEFT = 1 << 10,
    EVENTFLAG_IS_RIGHT = 1 << 11,
};

struct CefKeyEvent {
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    std::uint32_t modifiers = 0;
    int windows_key_code = 0;
    int native_key_code = 0;
    bool is_system_key = false;
    char16_t character = 0;
    char16_t unmodified_character = 0;
    bool focus_on_editable_field = false;
};

struct CefMouseEvent {
    int x = 0;
    int y = 0;
    std::uint32_t modifiers = 0;
};

struct CefCompositionUnderline {
    CefRange range;
    std::uint32_t color = 0;
    std::uint32_t background_color = 0;
    int thick = 0;
    int style = 0;
};

/// How a browser is created: windowless, attached to a parent window of ours.
struct CefWindowInfo {
    CefWindowHandle parent_window = 0;
    bool windowless_rendering_enabled = false;
    bool shared_texture_enabled = false;
    bool external_begin_frame_enabled = false;
    void SetAsWindowless(CefWindowHandle parent) {
        parent_window = parent;
        windowless_rendering_enabled = true;
    }
};

struct CefBrowserSettings {
    int windowless_frame_rate = 30;
    cef_state_t javascript_close_windows = STATE_DEFAULT;
};

/// One frame of a page.
class CefFrame : public virtual CefBaseRefCounted {
public:
    virtual bool IsMain() = 0;
    virtual CefString GetURL() = 0;
    virtual void LoadURL(const CefString& url) = 0;
    virtual void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) = 0;
    virtual void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) = 0;
};

/// A browser: a page with its frames.
class CefBrowser : public virtual CefBaseRefCounted {
public:
    /// Null once the browser is closing.
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual int GetIdentifier() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFrame(const CefString& name) = 0;
    /// The identifiers of the page's frames, the main frame first.
    virtual void GetFrameIdentifiers(std::vector<CefString>& identifiers) = 0;
    /// The frame of an identifier, or null when it has gone.
    virtual CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString& identifier) = 0;
    virtual void Reload() = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
};

/// The main-process side of a browser: lifetime, input and rendering.
class CefBrowserHost : public virtual CefBaseRefCounted {
public:
    /// Asks the engine to create a browser; success shows later as OnAfterCreated.
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefString& url, const CefBrowserSettings& settings);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual CefWindowHandle GetWindowHandle() = 0;
    /// Closes after the page's unload handlers agreed; returns true when the close went ahead at once.
    virtual bool TryCloseBrowser() = 0;
    virtual void CloseBrowser(bool forceClose) = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual void Invalidate(cef_paint_element_type_t type) = 0;
    virtual void WasResized() = 0;
    virtual void SendKeyEvent(const CefKeyEvent& event) = 0;
    virtual void SendMouseClickEvent(const CefMouseEvent& event, cef_mouse_button_type_t type, bool mouseUp,
                                     int clickCount) = 0;
    virtual void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) = 0;
    virtual void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) = 0;
    virtual void ImeSetComposition(const CefString& text,
                                   const std::vector<CefCompositionUnderline>& underlines,
                                   const CefRange& replacementRange, const CefRange& selectionRange) = 0;
    virtual void ImeCommitText(const CefString& text, const CefRange& replacementRange,
                               int relativeCursorPos) = 0;
    virtual void ImeFinishComposingText(bool keepSelection) = 0;
    virtual void ImeCancelComposition() = 0;
    virtual void SetAudioMuted(bool mute) = 0;
};
