// Shared textures left behind by pelto processes that were killed.
#pragma once

#include <string>
#include <vector>

namespace Vantrel::Gpu {

/// The texture names among `names` ("/PeltoTexture-" and 16 hex digits) whose owner (the process id in the
/// high half of the handle) no longer runs. Names of another form are logged and left alone.
std::vector<std::string> StaleSharedTextures(const std::vector<std::string>& names);

/// Removes the current user's stale shared textures (see StaleSharedTextures); the textures of every running
/// owner stay. Returns how many were removed.
int RemoveStaleSharedTextures();

} // namespace Vantrel::Gpu
