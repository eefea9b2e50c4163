// Folders and files of the running program: the per-user cache folder, the current directory, the executable.
#pragma once

#include <optional>
#include <string>

namespace Vantrel::Platform {

/// The user's folder for cached data (%LOCALAPPDATA% on Windows, $XDG_CACHE_HOME or ~/.cache on Linux);
/// nullopt when it cannot be found. The folder is not created.
std::optional<std::string> CacheFolder();

/// The process's current directory; nullopt when it cannot be read (for example it was removed).
std::optional<std::string> CurrentDirectory();

/// Full path of this process's executable; nullopt when it cannot be read.
std::optional<std::string> ExecutablePath();

/// File name of this process's executable; empty when the path cannot be read.
std::string ExecutableName();

} // namespace Vantrel::Platform
