/*
 * Builds one script per overlay type, each defining ytp_hide and calling it to add a style sheet
 * that makes the matched player elements transparent and unclickable. HideYoutubeUI runs these
 * scripts in every current frame of a browser and keeps them under the browser's id. Frames that
 * finish loading later get the kept scripts through HideYoutubeUIInLoadedFrame. A browser's entry
 * stays until ForgetYoutubeUIHiding erases it.
 */
#include "script/VideoUiHiding.h"

#include "log/Log.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

namespace Vantrel {

namespace {

// ytp_hide returns early when an element with the style id already exists, so running the same
// script again in a frame adds no second sheet.
constexpr char BaseScript[] = "ytp_hide = function(style_id, tag_class) {\n"
                              "isHide = document.getElementById(style_id);\n"
                              "if (isHide != null) { return; }\n"
                              "ytp_styles = tag_class + ` { opacity: 0; pointer-events: none; }`;\n"
                              "ytp_style_sheet = document.createElement('style');\n"
                              "ytp_style_sheet.type='text/css';\n"
                              "ytp_style_sheet.innerText=ytp_styles;\n"
                              "ytp_style_sheet.id=style_id;\n"
                              "document.head.appendChild(ytp_style_sheet); }";

struct OverlayType {
    const char* type;
    const char* styleId;
    const char* selectors;
};

// Each type has its own style id, so different types add separate sheets. A type matching no row
// gets no call.
constexpr std::array<OverlayType, 6> OverlayTypes{{
    {"end", "hide_ytp_end", ".html5-endscreen.ytp-player-content.videowall-endscreen.ytp-show-tiles"},
    {"pause", "hide_ytp_pause", ".ytp-pause-overlay.ytp-scroll-min"},
    {"title", "hide_ytp_title",
     ".ytp-chrome-top.ytp-show-cards-title, .ytp-button.ytp-cards-button, .iv-drawer, "
     ".ytp-player-content.ytp-iv-player-content"},
    {"watermark", "hide_ytp_watermark", ".ytp-watermark.yt-uix-sessionlink"},
    {"ce_element", "hide_ytp_ce_element", ".ytp-ce-element.ytp-ce-element-show"},
    {"video_ads", "hide_video_ads", ".video-ads.ytp-ad-module"},
}};

// Arrays and objects have no text; they are treated like an unknown type.
std::string ElementText(const Json::Value& element) {
    if (element.isNull() || element.isArray() || element.isObject())
        return {};
    // Numbers and booleans become text through asString, so true becomes "true" and 5 becomes "5";
    // neither matches a type.
    return element.asString();
}

// The scripts each browser's current main document asked for, once each; only the main thread uses them.
std::map<int, std::vector<std::string>>& KeptScripts() {
    static std::map<int, std::vector<std::string>> kept;
    return kept;
}

void Keep(int browserId, const std::string& script) {
    // operator[] creates an empty list for a new browser id. The linear search keeps each distinct
    // script once, which is at most seven: six types plus the base-only script.
    std::vector<std::string>& scripts = KeptScripts()[browserId];
    if (std::find(scripts.begin(), scripts.end(), script) == scripts.end())
        scripts.push_back(script);
}

} // namespace

// An unrecognised type, the empty text included, gets the base script alone, which defines
// ytp_hide and hides nothing.
std::string YoutubeUiHidingScript(const std::string& type) {
    std::string script = BaseScript;
    for (const OverlayType& overlay : OverlayTypes)
        if (type == overlay.type)
            script += std::string(" ('") + overlay.styleId + "', '" + overlay.selectors + "');";
    return script;
}

bool HideYoutubeUI(CefRefPtr<CefBrowser> browser, const Json::Value& parameters) {
    if (!parameters.isObject() || !parameters.isMember("type_list") || !parameters["type_list"].isArray())
        return false;
    const Json::Value& list = parameters["type_list"];
    // Elements past MaxTypeListLength are neither run nor kept.
    const Json::ArrayIndex length = std::min<Json::ArrayIndex>(list.size(), MaxTypeListLength);
    if (length < list.size())
        Log(LogLevel::Warning, "Vantrel::HideYoutubeUI",
            "type_list of %u elements; only the first %u are run", list.size(), length);
    for (Json::ArrayIndex index = 0; index < length; ++index) {
        const std::string script = YoutubeUiHidingScript(ElementText(list[index]));
        // The script is kept before it runs, so a frame that does not exist yet still gets it when
        // it loads.
        Keep(browser->GetIdentifier(), script);
        // Frame ids are fetched again for each element, so a frame that appears during the loop
        // receives the later scripts.
        std::vector<CefString> identifiers;
        browser->GetFrameIdentifiers(identifiers);
        for (const CefString& identifier : identifiers)
            if (CefRefPtr<CefFrame> frame = browser->GetFrameByIdentifier(identifier))
                frame->ExecuteJavaScript(script, frame->GetURL(), 0);
    }
    // Returns true even when every element was an unknown type.
    return true;
}

void HideYoutubeUIInLoadedFrame(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    const auto kept = KeptScripts().find(browser->GetIdentifier());
    // With no kept scripts or a null frame, nothing runs.
    if (kept == KeptScripts().end() || !frame)
        return;
    for (const std::string& script : kept->second)
        frame->ExecuteJavaScript(script, frame->GetURL(), 0);
}

void ForgetYoutubeUIHiding(int browserId) {
    // Erasing an id that has no entry does nothing.
    KeptScripts().erase(browserId);
}

} // namespace Vantrel
