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
bool HideYoutubeUI(CefRefPtr<CefBrowser> browser, const Json::Value& parameters);

} // namespace Vantrel
