// What a page wants from the window around it, heard through page bindings and protocol events: popups and
// new tabs, the mouse cursor, and its audio being muted.
#pragma once

#include "engine/CefClient.h"
#include "engine/chromium/PageBindings.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium {

/// The geometry a page asked for in window.open's features ("left=10,top=20,width=300,height=200", or the
/// protocol's list of "key=value" texts). Unknown keys and malformed values are ignored.
CefPopupFeatures ParsePopupFeatures(const std::vector<std::string>& features);

/// The features of one feature text, split at commas and blanks.
std::vector<std::string> SplitPopupFeatures(const std::string& features);

/// The engine's disposition of a window.open: a popup when the page asked for a size or a popup, else a tab.
cef_window_open_disposition_t WindowOpenDisposition(const CefPopupFeatures& features, bool popupAsked);

/// The disposition of a navigation the page wants in another tab or window (the protocol's names).
cef_window_open_disposition_t NavigationDisposition(const std::string& disposition);

/// The cursor handle for a CSS cursor value (see docs/platform.md): Windows system cursor ids, the arrow for
/// values without one of their own, 0 for "none". A list with custom images falls back to its last keyword.
CefCursorHandle CursorHandleOf(const std::string& cssCursor);

/// Page.addScriptToEvaluateOnNewDocument parameters that make select lists and colour choosers open inside
/// the page, where the frames show them (see PickerScript.h).
Json::Value InPagePickerScript();

/// The bindings every Chromium browser gets for popups, cursors and mute.
std::vector<PageBinding> PageEventBindings();

} // namespace Vantrel::Engine::Chromium
