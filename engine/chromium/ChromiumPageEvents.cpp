#include "engine/chromium/ChromiumPageEvents.h"

#include "engine/BoundedJson.h"
#include "engine/chromium/ChromiumBrowser.h"
#include "engine/chromium/JsonAccess.h"
#include "engine/chromium/PickerScript.h"
#include "log/Log.h"
#include "platform/Random.h"
#include "platform/WinApiConstants.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

namespace Vantrel::Engine::Chromium {

namespace {

constexpr const char* Tag = "Vantrel::Engine::Chromium::OnWindowOpenCall";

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

// Mutes this document's sound without touching any other page: a gain that only this script holds stands
// between every audio context and its speakers, and the document's media elements are kept in reach. The
// page runs after it and may replace any global, so everything used later is taken now; it can neither call
// the control (an event whose type is a secret, sent from pelto's isolated world) nor undo a mute (its own
// unmuting of a player waits for the browser's unmute).
constexpr char MuteScript[] = R"JS((() => {
  const secret = '@SECRET@';
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const describe = Object.getOwnPropertyDescriptor;
  const define = Object.defineProperty;
  const apply = Reflect.apply;
  const Ref = WeakRef;
  const listen = uncurry(EventTarget.prototype.addEventListener);
  const detailOf = uncurry(describe(CustomEvent.prototype, 'detail').get);
  const targetOf = uncurry(describe(Event.prototype, 'target').get);
  const mutedProperty = describe(HTMLMediaElement.prototype, 'muted');
  const mutedOf = uncurry(mutedProperty.get);
  const setMuted = uncurry(mutedProperty.set);
  const selectAll = uncurry(Document.prototype.querySelectorAll);
  const eachNode = uncurry(NodeList.prototype.forEach);
  const refOf = uncurry(WeakRef.prototype.deref);
  const uncurryAll = (methods) => methods.map((method) => uncurry(method));
  const [add, remove, each] = uncurryAll([Set.prototype.add, Set.prototype.delete, Set.prototype.forEach]);
  const [hasWeak, addWeak, removeWeak] =
      uncurryAll([WeakSet.prototype.has, WeakSet.prototype.add, WeakSet.prototype.delete]);
  const isMedia = (node) => { try { mutedOf(node); return true; } catch (error) { return false; } };
  let muted = false;
  const gains = new Set();
  const media = new Set();
  const tracked = new WeakSet();
  // Elements to unmute with the browser: those this script muted, and those the page unmuted meanwhile.
  const ours = new WeakSet();
  const muteElement = (element) => {
    if (muted && !mutedOf(element)) { setMuted(element, true); addWeak(ours, element); }
  };
  const track = (element) => {
    if (!hasWeak(tracked, element)) {
      addWeak(tracked, element);
      add(media, new Ref(element));
      listen(element, 'volumechange', () => muteElement(element));
    }
    muteElement(element);
  };
  const proto = HTMLMediaElement.prototype;
  const originalPlay = proto.play;
  define(proto, 'play', {configurable: true, writable: true, value: function play() {
    if (isMedia(this)) track(this);
    return apply(originalPlay, this, arguments);
  }});
  define(proto, 'muted', {configurable: true, enumerable: true, get: mutedProperty.get, set(value) {
    if (!isMedia(this)) return apply(mutedProperty.set, this, [value]);
    track(this);
    if (!muted) return setMuted(this, value);
    if (value) { removeWeak(ours, this); setMuted(this, true); } else { addWeak(ours, this); }
  }});
  for (const type of ['loadstart', 'play', 'volumechange'])
    listen(window, type, (event) => {
      const target = targetOf(event);
      if (isMedia(target)) track(target);
    }, true);
  // A document muted as it starts is muted before its elements are parsed.
  listen(document, 'DOMContentLoaded', () => {
    if (muted) eachNode(selectAll(document, 'audio, video'), track);
  });
  let setGains = () => {};
  const base = globalThis.BaseAudioContext;
  if (base) {
    const speakersOf = uncurry(describe(base.prototype, 'destination').get);
    const gainOf = uncurry(describe(GainNode.prototype, 'gain').get);
    const setValue = uncurry(describe(AudioParam.prototype, 'value').set);
    const connect = uncurry(AudioNode.prototype.connect);
    const Gain = GainNode;
    const lengthOf = globalThis.OfflineAudioContext &&
        uncurry(describe(OfflineAudioContext.prototype, 'length').get);
    const isOffline = (context) => { try { lengthOf(context); return true; } catch (error) { return false; } };
    const frontOf = new WeakMap();
    const [frontGet, frontSet] = uncurryAll([WeakMap.prototype.get, WeakMap.prototype.set]);
    define(base.prototype, 'destination', {configurable: true, enumerable: true, get: function destination() {
      const speakers = speakersOf(this);
      if (lengthOf && isOffline(this)) return speakers;
      let front = frontGet(frontOf, this);
      if (!front) {
        // The page gets the front; the gain behind it is not reachable from the page.
        front = new Gain(this);
        const gate = new Gain(this, {gain: muted ? 0 : 1});
        connect(front, gate);
        connect(gate, speakers);
        frontSet(frontOf, this, front);
        add(gains, new Ref(gainOf(gate)));
      }
      return front;
    }});
    setGains = () => each(gains, (ref) => {
      const gain = refOf(ref);
      if (gain) setValue(gain, muted ? 0 : 1); else remove(gains, ref);
    });
  }
  listen(document, secret, (event) => {
    muted = !!detailOf(event);
    setGains();
    eachNode(selectAll(document, 'audio, video'), track);
    each(media, (ref) => {
      const element = refOf(ref);
      if (!element) remove(media, ref);
      else if (muted) muteElement(element);
      else if (hasWeak(ours, element)) { removeWeak(ours, element); setMuted(element, false); }
    });
  });
})();)JS";

// pelto's side of the mute: runs in an isolated world of each document, where the page cannot reach it, and
// tells pelto that the document is ready for the browser's state.
constexpr char MuteControlScript[] = R"JS((() => {
  const ready = globalThis.peltoAudio;
  const secret = '@SECRET@';
  globalThis.peltoSetAudioMuted = (value) => document.dispatchEvent(new CustomEvent(secret, {detail: !!value}));
  ready('ready');
})();)JS";

constexpr char MuteControlWorld[] = "pelto-audio";

// A new secret for each browser; the page never sees it, and no function the page can read contains it.
std::string WithSecret(std::string script, const std::string& secret) {
    for (std::size_t at = script.find("@SECRET@"); at != std::string::npos; at = script.find("@SECRET@", at))
        script.replace(at, 8, secret);
    return script;
}

std::string NewSecret() {
    char text[40];
    std::snprintf(text, sizeof text, "pelto-%08x%08x%08x%08x", Platform::UnpredictableNumber(),
                  Platform::UnpredictableNumber(), Platform::UnpredictableNumber(),
                  Platform::UnpredictableNumber());
    return text;
}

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

// The report is made in the page's own world, with the page's JSON, so it is read as any page text.
void OnWindowOpenCall(ChromiumBrowser& browser, const BindingCall& call) {
    const JsonDocument document = BoundedJsonReader({PopupPayloadLimit, PageJsonDepth}).Read(call.payload);
    if (!document.Read()) {
        Log(LogLevel::Warning, Tag, "browser %d: popup report of %zu bytes dropped: %s",
            browser.GetIdentifier(), call.payload.size(), JsonFailureText(document.failure));
        return;
    }
    const Json::Value& report = document.value;
    if (!report.isObject())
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
    const std::string secret = NewSecret();
    return {
        {"peltoWindowOpen", PopupScript, "", OnWindowOpenCall},
        {"peltoCursor", CursorScript, "pelto-cursor", OnCursorCall},
        {"", WithSecret(MuteScript, secret), "", {}},
        {"peltoAudio", WithSecret(MuteControlScript, secret), MuteControlWorld,
         [](ChromiumBrowser& browser, const BindingCall& call) {
             if (call.payload == "ready" && browser.AudioMuted())
                 browser.EvaluateIn({call.sessionId, call.contextId}, "peltoSetAudioMuted(true)");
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

// Chromium's sound streams say nothing of the page or frame they come from (one audio service plays them
// all), so a page is muted from inside each of its documents: every frame, in every process, and each new
// document as it starts.
void ChromiumBrowser::SetAudioMuted(bool mute) {
    audioMuted = mute;
    for (const ScriptContext& context : bindings.WorldContexts(MuteControlWorld))
        EvaluateIn(context, mute ? "peltoSetAudioMuted(true)" : "peltoSetAudioMuted(false)");
}

} // namespace Vantrel::Engine::Chromium
