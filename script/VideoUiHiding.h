// Hiding parts of an embedded video player's overlay by a style sheet injected into every frame.
#pragma once

#include "engine/CefBrowser.h"

#include <json/json.h>

#include <cstddef>
#include <string>

namespace Vantrel {

/// The script for one overlay type: the function ytp_hide, called at once with the type's style id and
/// selectors when `type` is one of "end", "pause", "title", "watermark", "ce_element", "video_ads".
std::string YoutubeUiHidingScript(const std::string& type);

/// How many elements of "type_list" are run: every element runs a script in every frame, and six types
/// (with a repeat or two) is all a page can mean.
inline constexpr std::size_t MaxTypeListLength = 16;

/// Runs the script of each element of the parameters' "type_list" in every frame of `browser`, of a longer
/// list only the first MaxTypeListLength (with a WARNING); false when "type_list" is missing or not an array.
/// The scripts are kept for the frames that load later in the same main document
/// (HideYoutubeUIInLoadedFrame).
bool HideYoutubeUI(CefRefPtr<CefBrowser> browser, const Json::Value& parameters);

/// Runs the scripts kept for `browser` in `frame`, a frame below the main one that finished loading: a page
/// often asks before its player's frame exists.
void HideYoutubeUIInLoadedFrame(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

/// Forgets the scripts kept for a browser: its main frame starts another document, or the browser closes.
void ForgetYoutubeUIHiding(int browserId);

} // namespace Vantrel
