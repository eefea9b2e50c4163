/*
 * Maps the cursor handle of an OnCursorChange event to an SDL system cursor by searching a fixed
 * table of Windows standard cursor ids.
 */
#include "tools/view/Cursors.h"

#include "platform/WinApiConstants.h"

#include <utility>

namespace Vantrel::Tools {

SDL_SystemCursor ToSystemCursor(std::uint64_t cursorHandle) {
    static constexpr std::pair<std::uint64_t, SDL_SystemCursor> Cursors[] = {
        {Platform::IDC_ARROW, SDL_SYSTEM_CURSOR_ARROW},
        {Platform::IDC_IBEAM, SDL_SYSTEM_CURSOR_IBEAM},
        {Platform::IDC_WAIT, SDL_SYSTEM_CURSOR_WAIT},
        {Platform::IDC_CROSS, SDL_SYSTEM_CURSOR_CROSSHAIR},
        {Platform::IDC_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENWSE},
        {Platform::IDC_SIZENESW, SDL_SYSTEM_CURSOR_SIZENESW},
        {Platform::IDC_SIZEWE, SDL_SYSTEM_CURSOR_SIZEWE},
        {Platform::IDC_SIZENS, SDL_SYSTEM_CURSOR_SIZENS},
        {Platform::IDC_SIZEALL, SDL_SYSTEM_CURSOR_SIZEALL},
        {Platform::IDC_NO, SDL_SYSTEM_CURSOR_NO},
        {Platform::IDC_HAND, SDL_SYSTEM_CURSOR_HAND},
        {Platform::IDC_APPSTARTING, SDL_SYSTEM_CURSOR_WAITARROW},
    };
    // Linear search over the pairs; the first handle equal to the request wins.
    for (const auto& [handle, cursor] : Cursors)
        if (handle == cursorHandle)
            return cursor;
    // Unknown handles, zero included, fall back to the arrow instead of failing.
    return SDL_SYSTEM_CURSOR_ARROW;
}

} // namespace Vantrel::Tools
