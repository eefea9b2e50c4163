// The mouse cursor a page asks for, as an SDL system cursor.
#pragma once

#include <SDL2/SDL_mouse.h>

#include <cstdint>

namespace Vantrel::Tools {

/// The SDL system cursor for the cursor handle of an OnCursorChange event. Pelto names cursors by the
/// Windows standard cursor ids (IDC_ARROW 32512, IDC_IBEAM 32513, IDC_HAND 32649, …); any other handle
/// shows the arrow.
SDL_SystemCursor ToSystemCursor(std::uint64_t cursorHandle);

} // namespace Vantrel::Tools
