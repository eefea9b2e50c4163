#include "engine/chromium/ChromiumPageEvents.h"

#include "engine/chromium/ChromiumBrowser.h"
#include "engine/chromium/JsonAccess.h"
#include "engine/chromium/PickerScript.h"
#include "log/Log.h"
#include "platform/WinApiConstants.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <utility>

namespace Vantrel::Engine::Chromium {

namespace {

constexpr const char* Tag = "Vantrel::Engine::Chromium::PageEvents";

// A window.open report carries at most an 8 KB address and 1 KB of features; more is not a real popup.
constexpr std::size_t PopupPayloadLimit = 16 * 1024;
// A cursor report is one CSS value's tail.
constexpr std::size_t CursorPayloadLimit = 512;

// Replaces the page's window.open: the popup is reported and never made, and the page gets null, as from a
// browser that blocks popups. Navigations of the page's own frames keep the original.
constexpr char PopupScript[] = R"JS((() => {
  const report = globalThis.peltoWindowOpen;
  delete globalThis.peltoWindowOpen;
  const original = window.open;
  const text = (value, limit) => (value === undefined || value === null ? '' : String(value)).slice(0, limit);
  const open = function open(url, target, features) {
    const name = text(target, 256);
    if (name === '_self' || name === '_top' || name === '_parent')
      return original.apply(window, arguments);
    let href = text(url, 8192);
    try { href = href === '' ? 'about:blank' : new URL(href, document.baseURI).href; } catch (error) {}
    report(JSON.stringify({url: href.slice(0, 8192), target: name, features: text(features, 1024),
                           gesture: !!(navigator.userActivation && navigator.userActivation.isActive)}));
    return null;
  };
  Object.defineProperty(window, 'open', {value: open, writable: true, configurable: true, enumerable: true});
})();)JS";

// Tells which cursor the page wants under the mouse whenever it changes. Runs in a world of its own, so the
// page neither sees it nor can speak for it. Where the page leaves the cursor to the browser it is chosen as
// a desktop Chromium does: a resize cursor over a resizable box's corner, a hand over links, an I-beam over
// editable boxes and over text that can be selected.
constexpr char CursorScript[] = R"JS((() => {
  const report = globalThis.peltoCursor;
  const buttons = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'];
  const editable = (element) => element.isContentEditable || element instanceof HTMLTextAreaElement ||
      (element instanceof HTMLInputElement && !buttons.includes(element.type));
  // The square a resizable box keeps in its bottom corner: as wide as its scrollbar, 15 pixels without one.
  const resizeCursor = (element, style, x, y) => {
    if (style.resize === 'none' || ['visible', 'clip'].includes(style.overflowX)) return null;
    const box = element.getBoundingClientRect();
    const px = (value) => parseFloat(value) || 0;
    const left = px(style.borderLeftWidth), right = px(style.borderRightWidth);
    const top = px(style.borderTopWidth), bottom = px(style.borderBottomWidth);
    const size = element.offsetWidth - element.clientWidth - left - right ||
        element.offsetHeight - element.clientHeight - top - bottom || 15;
    const rtl = style.direction === 'rtl';
    const inner = rtl ? box.left + left : box.right - right;
    const across = rtl ? x >= inner && x < inner + size : x < inner && x >= inner - size;
    if (!across || y >= box.bottom - bottom || y < box.bottom - bottom - size) return null;
    if (style.resize === 'vertical' || style.resize === 'block') return 'ns-resize';
    if (style.resize === 'horizontal' || style.resize === 'inline') return 'ew-resize';
    return rtl ? 'nesw-resize' : 'nwse-resize';
  };
  const overText = (element, x, y) => {
    if (element.closest('button, select, option') || getComputedStyle(element).userSelect === 'none') return false;
    const caret = document.caretPositionFromPoint ? document.caretPositionFromPoint(x, y) : null;
    const node = caret && caret.offsetNode;
    if (!node || node.nodeType !== Node.TEXT_NODE || node.parentElement !== element) return false;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const line of range.getClientRects())
      if (x >= line.left && x < line.right && y >= line.top && y < line.bottom) return true;
    return false;
  };
  const cursorOf = (element, x, y) => {
    if (!(element instanceof Element)) return 'default';
    const style = getComputedStyle(element);
    const resize = resizeCursor(element, style, x, y);
    if (resize) return resize;
    const value = style.cursor;
    if (value !== 'auto') return value.slice(-256);
    if (element.closest('a[href], area[href]')) return 'pointer';
    return editable(element) || overText(element, x, y) ? 'text' : 'default';
  };
  let last = null;
  addEventListener('mousemove', (event) => {
    const value = cursorOf(event.target, event.clientX, event.clientY);
    if (value !== last) { last = value; report(value); }
  }, {capture: true, passive: true});
  addEventListener('mouseout', (event) => { if (!event.relatedTarget) last = null; },
                   {capture: true, passive: true});
})();)JS";

// Puts a gain in front of every audio context's speakers and keeps the page's media elements in reach, so
// that __peltoSetAudioMuted silences this document (and its same-origin frames) without touching any other
// page. A new document asks whether it starts muted.
constexpr char AudioScript[] = R"JS((() => {
  const ready = globalThis.peltoAudio;
  delete globalThis.peltoAudio;
  let muted = false;
  const fronts = [];
  let media = [];
  const tracked = new WeakSet();
  const ours = new WeakSet();
  const muteElement = (element) => {
    if (muted && !element.muted) { element.muted = true; ours.add(element); }
  };
  const track = (element) => {
    if (!tracked.has(element)) { tracked.add(element); media.push(new WeakRef(element)); }
    muteElement(element);
  };
  const proto = HTMLMediaElement.prototype;
  const originalPlay = proto.play;
  Object.defineProperty(proto, 'play', {configurable: true, writable: true, value: function play() {
    track(this);
    return originalPlay.apply(this, arguments);
  }});
  for (const type of ['loadstart', 'play', 'volumechange'])
    document.addEventListener(type, (event) => {
      if (event.target instanceof HTMLMediaElement) track(event.target);
    }, true);
  // A document muted as it starts is muted before its elements are parsed.
  document.addEventListener('DOMContentLoaded', () => {
    if (muted) for (const element of document.querySelectorAll('audio, video')) track(element);
  });
  const base = globalThis.BaseAudioContext;
  if (base) {
    const speakersOf = Object.getOwnPropertyDescriptor(base.prototype, 'destination').get;
    const Gain = GainNode;
    const connect = AudioNode.prototype.connect;
    const Offline = globalThis.OfflineAudioContext;
    const frontOf = new WeakMap();
    Object.defineProperty(base.prototype, 'destination', {configurable: true, enumerable: true, get() {
      const speakers = speakersOf.call(this);
      if (Offline && this instanceof Offline) return speakers;
      let front = frontOf.get(this);
      if (!front) {
        front = new Gain(this, {gain: muted ? 0 : 1});
        connect.call(front, speakers);
        frontOf.set(this, front);
        fronts.push(new WeakRef(front));
      }
      return front;
    }});
  }
  Object.defineProperty(globalThis, '__peltoSetAudioMuted', {value: (value) => {
    muted = !!value;
    for (const ref of fronts) { const front = ref.deref(); if (front) front.gain.value = muted ? 0 : 1; }
    for (const element of document.querySelectorAll('audio, video')) track(element);
    media = media.filter((ref) => ref.deref());
    for (const ref of media) {
      const element = ref.deref();
      if (muted) muteElement(element);
      else if (ours.has(element)) { ours.delete(element); element.muted = false; }
    }
    for (let i = 0; i < frames.length; ++i)
      try { frames[i].__peltoSetAudioMuted(muted); } catch (error) {}
  }});
  ready('ready');
})();)JS";

// As in HTML's rules for integers, digits may be followed by anything ("300px" is 300).
int FeatureNumber(const std::string& value, bool& valid) {
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    valid = error == std::errc() && stop != value.data();
    return number;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void OnWindowOpenCall(ChromiumBrowser& browser, const BindingCall& call) {
    if (call.payload.size() > PopupPayloadLimit) {
        Log(LogLevel::Warning, Tag, "browser %d: popup report of %zu bytes dropped", browser.GetIdentifier(),
            call.payload.size());
        return;
    }
    Json::Value report;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream input(call.payload);
    if (!Json::parseFromStream(builder, input, &report, &errors) || !report.isObject())
        return;
    browser.ReportPopup(StringMember(report, "url"), StringMember(report, "target"),
                        SplitPopupFeatures(StringMember(report, "features")), BoolMember(report, "gesture"));
}

void OnCursorCall(ChromiumBrowser& browser, const BindingCall& call) {
    if (call.payload.size() <= CursorPayloadLimit)
        browser.ReportCursor(CursorHandleOf(call.payload));
}

} // namespace

std::vector<std::string> SplitPopupFeatures(const std::string& features) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : features + ",") {
        if (c == ',' || c == ' ' || c == '\t' || c == '\n') {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

CefPopupFeatures ParsePopupFeatures(const std::vector<std::string>& features) {
    CefPopupFeatures result;
    for (const std::string& feature : features) {
        const std::size_t equals = feature.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Lower(feature.substr(0, equals));
        bool valid = false;
        const int value = FeatureNumber(feature.substr(equals + 1), valid);
        if (!valid)
            continue;
        if (key == "left" || key == "screenx")
            result.x = value, result.xSet = true;
        else if (key == "top" || key == "screeny")
            result.y = value, result.ySet = true;
        else if (key == "width" || key == "innerwidth")
            result.width = value, result.widthSet = true;
        else if (key == "height" || key == "innerheight")
            result.height = value, result.heightSet = true;
    }
    return result;
}

cef_window_open_disposition_t WindowOpenDisposition(const CefPopupFeatures& features, bool popupAsked) {
    return popupAsked || features.widthSet || features.heightSet ? WOD_NEW_POPUP : WOD_NEW_FOREGROUND_TAB;
}

cef_window_open_disposition_t NavigationDisposition(const std::string& disposition) {
    if (disposition == "newTab")
        return WOD_NEW_BACKGROUND_TAB;
    if (disposition == "newWindow")
        return WOD_NEW_WINDOW;
    return disposition == "currentTab" ? WOD_CURRENT_TAB : WOD_UNKNOWN;
}

CefCursorHandle CursorHandleOf(const std::string& cssCursor) {
    // Custom images come first in the list; the keyword after the last image is what the page falls back on.
    std::string value = Lower(cssCursor);
    if (const std::size_t image = value.rfind(')'); image != std::string::npos)
        value.erase(0, image + 1);
    if (const std::size_t comma = value.rfind(','); comma != std::string::npos)
        value.erase(0, comma + 1);
    const std::size_t start = value.find_first_not_of(" \t");
    const std::size_t end = value.find_last_not_of(" \t");
    value = start == std::string::npos ? "" : value.substr(start, end - start + 1);
    static const std::pair<const char*, CefCursorHandle> table[] = {
        {"none", 0},
        {"pointer", Platform::IDC_HAND},
        {"grab", Platform::IDC_HAND},
        {"grabbing", Platform::IDC_HAND},
        {"text", Platform::IDC_IBEAM},
        {"vertical-text", Platform::IDC_IBEAM},
        {"wait", Platform::IDC_WAIT},
        {"progress", Platform::IDC_APPSTARTING},
        {"crosshair", Platform::IDC_CROSS},
        {"help", Platform::IDC_HELP},
        {"not-allowed", Platform::IDC_NO},
        {"no-drop", Platform::IDC_NO},
        {"move", Platform::IDC_SIZEALL},
        {"all-scroll", Platform::IDC_SIZEALL},
        {"ew-resize", Platform::IDC_SIZEWE},
        {"e-resize", Platform::IDC_SIZEWE},
        {"w-resize", Platform::IDC_SIZEWE},
        {"col-resize", Platform::IDC_SIZEWE},
        {"ns-resize", Platform::IDC_SIZENS},
        {"n-resize", Platform::IDC_SIZENS},
        {"s-resize", Platform::IDC_SIZENS},
        {"row-resize", Platform::IDC_SIZENS},
        {"nwse-resize", Platform::IDC_SIZENWSE},
        {"nw-resize", Platform::IDC_SIZENWSE},
        {"se-resize", Platform::IDC_SIZENWSE},
        {"nesw-resize", Platform::IDC_SIZENESW},
        {"ne-resize", Platform::IDC_SIZENESW},
        {"sw-resize", Platform::IDC_SIZENESW},
    };
    for (const auto& [name, handle] : table)
        if (value == name)
            return handle;
    return Platform::IDC_ARROW;
}

Json::Value InPagePickerScript() {
    Json::Value params(Json::objectValue);
    params["source"] = PickerScript;
    params["worldName"] = "pelto-picker";
    return params;
}

std::vector<PageBinding> PageEventBindings() {
    return {
        {"peltoWindowOpen", PopupScript, "", OnWindowOpenCall},
        {"peltoCursor", CursorScript, "pelto-cursor", OnCursorCall},
        {"peltoAudio", AudioScript, "",
         [](ChromiumBrowser& browser, const BindingCall& call) {
             if (call.payload == "ready" && browser.AudioMuted())
                 browser.EvaluateIn({call.sessionId, call.contextId},
                                    "globalThis.__peltoSetAudioMuted(true)");
         }},
    };
}

// The page's own popups and new tabs (links with a target, forms, middle and ctrl clicks) that got past the
// window.open above; the popup window itself is stopped by the engine before it runs.
void ChromiumBrowser::OnWindowOpen(const Json::Value& params) {
    std::vector<std::string> features;
    for (const Json::Value& feature : Member(params, "windowFeatures"))
        if (feature.isString())
            features.push_back(feature.asString());
    ReportPopup(StringMember(params, "url"), StringMember(params, "windowName"), features,
                BoolMember(params, "userGesture"));
}

void ChromiumBrowser::ReportPopup(const std::string& url, const std::string& target,
                                  const std::vector<std::string>& features, bool userGesture) {
    if (state != State::Live)
        return;
    const CefPopupFeatures geometry = ParsePopupFeatures(features);
    const bool popupAsked = std::any_of(features.begin(), features.end(), [](const std::string& feature) {
        return feature == "popup" || feature == "popup=1" || feature == "popup=yes" ||
               feature == "popup=true";
    });
    if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler())
        handler->OnBeforePopup(this, mainFrame, url, target, WindowOpenDisposition(geometry, popupAsked),
                               userGesture, geometry);
}

void ChromiumBrowser::OnNavigationRequested(const Json::Value& params) {
    const cef_window_open_disposition_t disposition =
        NavigationDisposition(StringMember(params, "disposition"));
    if (state != State::Live || disposition == WOD_CURRENT_TAB || disposition == WOD_UNKNOWN)
        return;
    if (CefRefPtr<CefRequestHandler> handler = client->GetRequestHandler())
        handler->OnOpenURLFromTab(this, mainFrame, StringMember(params, "url"), disposition, true);
}

void ChromiumBrowser::RendererEnded(const std::string& status, int errorCode) {
    Log(LogLevel::Debug, "Vantrel::Engine::Chromium::ChromiumBrowser::RendererEnded",
        "renderer of browser %d ended: %s, code %d", GetIdentifier(), status.c_str(), errorCode);
    const cef_termination_status_t termination = status == "crashed"  ? TS_PROCESS_CRASHED
                                                 : status == "killed" ? TS_PROCESS_WAS_KILLED
                                                                      : TS_ABNORMAL_TERMINATION;
    if (CefRefPtr<CefRequestHandler> handler = client->GetRequestHandler())
        handler->OnRenderProcessTerminated(this, termination);
}

void ChromiumBrowser::ReportCursor(CefCursorHandle cursor) {
    if (state != State::Live || (cursorReported && cursor == reportedCursor))
        return;
    cursorReported = true;
    reportedCursor = cursor;
    if (CefRefPtr<CefDisplayHandler> handler = client->GetDisplayHandler())
        handler->OnCursorChange(this, cursor);
}

// Chromium mixes every page into one audio stream, so a page is muted from inside its documents.
void ChromiumBrowser::SetAudioMuted(bool mute) {
    audioMuted = mute;
    Evaluate(std::string("globalThis.__peltoSetAudioMuted && globalThis.__peltoSetAudioMuted(") +
             (mute ? "true" : "false") + ")");
}

} // namespace Vantrel::Engine::Chromium
