// Shared textures left behind by pelto processes that were killed.
#pragma once

namespace Vantrel::Gpu {

/// Removes the shared textures of the current user whose owner (the process id in the high half of the
/// handle) no longer runs as this program; live owners' textures stay. Returns how many were removed.
int RemoveStaleSharedTextures();

} // namespace Vantrel::Gpu
