#include "tools/view/Cursors.h"

#include <utility>

namespace Vantrel::Tools {

SDL_SystemCursor ToSystemCursor(std::uint64_t cursorHandle) {
    static constexpr std::pair<std::uint64_t, SDL_SystemCursor> Cursors[] = {
        {32512, SDL_SYSTEM_CURSOR_ARROW},    {32513, SDL_SYSTEM_CURSOR_IBEAM},
        {32514, SDL_SYSTEM_CURSOR_WAIT},     {32515, SDL_SYSTEM_CURSOR_CROSSHAIR},
        {32642, SDL_SYSTEM_CURSOR_SIZENWSE}, {32643, SDL_SYSTEM_CURSOR_SIZENESW},
        {32644, SDL_SYSTEM_CURSOR_SIZEWE},   {32645, SDL_SYSTEM_CURSOR_SIZENS},
        {32646, SDL_SYSTEM_CURSOR_SIZEALL},  {32648, SDL_SYSTEM_CURSOR_NO},
        {32649, SDL_SYSTEM_CURSOR_HAND},     {32650, SDL_SYSTEM_CURSOR_WAITARROW},
    };
    for (const auto& [handle, cursor] : Cursors)
        if (handle == cursorHandle)
            return cursor;
    return SDL_SYSTEM_CURSOR_ARROW;
}

} // namespace Vantrel::Tools
