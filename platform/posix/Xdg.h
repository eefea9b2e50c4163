// Linux only: the XDG base directories the posix files share; nothing here is needed on Windows.
#pragma once

#include <optional>
#include <string>

namespace Vantrel::Platform::Posix {

/// The directory named by environment variable `variable` when it holds an absolute path, otherwise
/// `homeRelative` under the user's home directory; nullopt when there is no home directory.
std::optional<std::string> XdgDirectory(const char* variable, const char* homeRelative);

} // namespace Vantrel::Platform::Posix
