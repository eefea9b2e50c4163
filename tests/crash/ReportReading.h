// Reading the reports a test's crashes left in their folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Vantrel::Crash::Testing {

/// Every report in `folder`, as text.
std::vector<std::string> ReadReports(const std::filesystem::path& folder);

/// Every report in a "CrashReports" folder anywhere under `root` (a cache folder), as text.
std::vector<std::string> FindReports(const std::filesystem::path& root);

/// The lines of `report` after the line `section` up to the next section or the end.
std::vector<std::string> SectionLines(const std::string& report, const std::string& section);

/// The value of the head line "`key`: value", or empty.
std::string HeadValue(const std::string& report, const std::string& key);

} // namespace Vantrel::Crash::Testing
