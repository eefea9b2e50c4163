// The page script that measures where an IME composition is shown, as no protocol event tells it.
#pragma once

namespace Vantrel::Engine::Chromium {

/// Name of the binding the script reports through, and of the isolated world it runs in.
inline constexpr char CompositionBindingName[] = "peltoCompositionBounds";
inline constexpr char CompositionWorldName[] = "pelto-composition";

/// Reports, after every change of a composition in the focused text field or editable element, a JSON text
/// {"from": first composed offset, "to": end offset, "bounds": [[x, y, width, height] per UTF-16 unit]} in
/// view coordinates; when the composition ends, from and to are -1 and the list is empty. A report that
/// equals the one before is not sent again.
extern const char* const CompositionScript;

} // namespace Vantrel::Engine::Chromium
