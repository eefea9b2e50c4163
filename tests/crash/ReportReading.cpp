/*
 * Reads crash reports as text and takes them apart. A report is a head of "key: value" lines,
 * followed by sections that each open with one of four marker lines. SectionLines collects the
 * lines under one marker, and HeadValue searches only the lines before the first marker.
 * FindReports walks a tree for "CrashReports" folders and reads each one with ReadReports.
 */
#include "ReportReading.h"

#include <fstream>
#include <sstream>

namespace Vantrel::Crash::Testing {

namespace {

bool IsSectionLine(const std::string& line) {
    // Only an exact match counts, so a line such as "fields: x" is an ordinary line and not a
    // marker.
    return line == "fields:" || line == "backtrace:" || line == "maps:" || line == "symbolized:";
}

} // namespace

std::vector<std::string> ReadReports(const std::filesystem::path& folder) {
    std::vector<std::string> reports;
    std::error_code ignored;
    // With the error_code overload, a missing folder gives an empty list rather than an exception;
    // reports come back in the directory's iteration order.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::ostringstream text;
        text << std::ifstream(entry.path()).rdbuf();
        reports.push_back(text.str());
    }
    return reports;
}

std::vector<std::string> FindReports(const std::filesystem::path& root) {
    std::vector<std::string> reports;
    // Chromium adds and removes files under the root while this walks it: a failed step ends the walk
    // (it becomes the end iterator) and the caller looks again.
    std::error_code failed;
    for (std::filesystem::recursive_directory_iterator entry(root, failed), end; entry != end;
         entry.increment(failed))
        if (entry->is_directory(failed) && entry->path().filename() == "CrashReports")
            for (std::string& report : ReadReports(entry->path()))
                reports.push_back(std::move(report));
    return reports;
}

std::vector<std::string> SectionLines(const std::string& report, const std::string& section) {
    std::istringstream lines(report);
    std::vector<std::string> found;
    bool inside = false;
    // A marker switches collection on or off, so lines after a marker with another name are
    // skipped. For example, "fields:\na\nmaps:\nb" read for "fields:" gives {"a"}.
    for (std::string line; std::getline(lines, line);) {
        if (IsSectionLine(line))
            inside = line == section;
        else if (inside)
            found.push_back(line);
    }
    return found;
}

std::string HeadValue(const std::string& report, const std::string& key) {
    std::istringstream lines(report);
    // Searching stops at the first marker, so a section line that looks like "cause: x" never
    // counts as a head value. On "cause: SIGSEGV", the offset key.size() + 2 skips the colon and
    // the space and returns "SIGSEGV".
    for (std::string line; std::getline(lines, line) && !IsSectionLine(line);)
        if (line.starts_with(key + ": "))
            return line.substr(key.size() + 2);
    return {};
}

} // namespace Vantrel::Crash::Testing
