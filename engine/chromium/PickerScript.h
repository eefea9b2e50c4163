// The page script that shows the pickers of form controls (select lists, the colour chooser) in the page.
#pragma once

namespace Vantrel::Engine::Chromium {

/// Opens, in place of Chromium's own popups, a list for a drop-down <select> (mouse: click an option; keys:
/// arrows, Page Up/Down, Home, End, Enter, Escape; Space, Enter, F4 or Alt+Down open it) and a chooser for
/// <input type=color> (click a colour, or type #rrggbb and Enter). Each is a <pelto-picker> element in the
/// top layer while open; the page sees what it would of Chromium's popup: the control's input and change
/// events, no pointer or key events of the picker itself.
extern const char* const PickerScript;

} // namespace Vantrel::Engine::Chromium
