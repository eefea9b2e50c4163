// Shared textures left behind by pelto processes that were killed.
#pragma once

#include <string>
#include <vector>

namespace Vantrel::Gpu {

/// The texture names among `names` ("/PeltoTexture-" and 16 hex digits) whose owner (the process id in the
/// high half of the handle) no longer runs as `program`. Names of another form are logged and left alone.
std::vector<std::string> StaleSharedTextures(const std::vector<std::string>& names,
                                             const std::string& program);

/// Removes the current user's stale shared textures (see StaleSharedTextures) of owners that no longer run
/// as this program; live owners' textures stay. Returns how many were removed.
int RemoveStaleSharedTextures();

} // namespace Vantrel::Gpu
