// Windows only: pelto's settings for an end-to-end test, in the registry where pelto reads them.
#pragma once

#include <filesystem>
#include <string>

namespace Vantrel::Testing {

/// Writes the log settings a Linux test puts in its settings file (all levels, to a file in `logs`) as values
/// of a volatile HKEY_CURRENT_USER\SOFTWARE\Talvik\Pelto; an empty text, or what failed.
std::string WriteLogSettings(const std::filesystem::path& logs);

} // namespace Vantrel::Testing
