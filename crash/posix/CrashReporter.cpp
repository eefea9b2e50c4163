// Linux only: the crash reporter on fatal signals, /proc and libdw; the Windows build has crash/win32/.
#include "crash/CrashReporter.h"

#include "crash/FatalReport.h"
#include "crash/FixedText.h"
#include "crash/ReportFile.h"
#include "crash/ReportSetup.h"
#include "crash/Symbolizer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Vantrel::Crash;

namespace {

// The fields in the order they were first set, as the callback sets them.
struct InfoFields {
    // Guards fields, which SetField and CollectFields both touch.
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> fields;
    // The text handed to PublishFields last, compared so an unchanged update publishes nothing.
    std::string published;
    void (*callback)() = nullptr;
    // Held for a whole update, so two threads never mix their fields.
    std::mutex updating;
};

InfoFields& Info() {
    static InfoFields info;
    return info;
}

// Per thread, so only the thread writing a report sees true while its callback runs.
thread_local bool writingReport = false;

// wchar_t holds UTF-32 here.
std::string Utf8(const wchar_t* text) {
    std::string utf8;
    for (; text && *text; ++text) {
        auto code = static_cast<std::uint32_t>(*text);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// An existing key keeps its first position and gets the new value; a new key is appended, so the
// table keeps first-set order.
void SetField(const wchar_t* key, std::string value) {
    std::string name = Utf8(key);
    InfoFields& info = Info();
    std::lock_guard lock(info.lock);
    auto field = std::find_if(info.fields.begin(), info.fields.end(),
                              [&name](const auto& existing) { return existing.first == name; });
    if (field != info.fields.end())
        field->second = std::move(value);
    else
        info.fields.emplace_back(std::move(name), std::move(value));
}

// One field a line: a control character in a value (a page's URL) must not start a line of its own.
std::string FormatFields(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string text;
    for (const auto& [key, value] : fields) {
        text += key + ": ";
        // A newline, byte 0x0A, is written as "\x0a"; bytes from 0x80 pass unchanged, so UTF-8
        // text stays readable.
        for (unsigned char c : value) {
            if (c < 0x20 || c == 0x7F) {
                static constexpr char Hex[] = "0123456789abcdef";
                text += "\\x";
                text += Hex[c >> 4];
                text += Hex[c & 0xF];
            } else {
                text += static_cast<char>(c);
            }
        }
        text += '\n';
    }
    return text;
}

// Runs the callback on a cleared table and returns the fields it set, formatted.
std::string CollectFields() {
    // The lock is released while the callback runs, because the callback's Set calls take it
    // themselves and std::mutex is not recursive. Callers hold updating, so no other update can
    // interleave.
    InfoFields& info = Info();
    {
        std::lock_guard lock(info.lock);
        info.fields.clear();
    }
    if (info.callback)
        info.callback();
    std::lock_guard lock(info.lock);
    return FormatFields(info.fields);
}

// Text longer than capacity - 1 is cut.
void CopyInto(char* target, std::size_t capacity, std::string_view text) {
    FixedText(target, capacity).Add(text);
}

} // namespace

void CrashReporter_Init(const wchar_t* appId, int) {
    ReportSetup& setup = Setup();
    CopyInto(setup.application, sizeof setup.application, Utf8(appId));
    // readlink does not add a NUL, so one byte is kept for it; a failure (-1) leaves the path
    // empty.
    const ssize_t length = ::readlink("/proc/self/exe", setup.executable, sizeof setup.executable - 1);
    setup.executable[length > 0 ? length : 0] = '\0';
    // A crash before the first update therefore reports an empty field list.
    PublishFields({});
}

void CrashReporter_SetReceiveServerRegion(int) {}

void CrashReporter_RegisterCallback_BeforeDump(void (*callback)()) {
    InfoFields& info = Info();
    // Taken under updating, so the callback is not replaced while an update is running it.
    std::lock_guard updating(info.updating);
    info.callback = callback;
}

void CrashReporter_SetClientExit(int) {
    Setup().clientExited.store(true);
}

void CrashReporter_SetBoolInfo(const wchar_t* key, const bool* value) {
    // A null pointer reads as false.
    SetField(key, value && *value ? "true" : "false");
}

void CrashReporter_SetStrInfoW(const wchar_t* key, const wchar_t* value) {
    SetField(key, Utf8(value));
}

void CrashReporter_SetIntInfo(const wchar_t* key, const int* value) {
    // A null pointer gives an empty value.
    SetField(key, value ? std::to_string(*value) : std::string());
}

void CrashReporter_SetStrInfoA(const wchar_t* key, const char* value) {
    SetField(key, value ? value : "");
}

void CrashReporter_SetReportFolder(const char* folder) {
    ReportSetup& setup = Setup();
    CopyInto(setup.folder, sizeof setup.folder, folder ? folder : "");
}

bool CrashReporter_CatchSignal(int signal) {
    return CatchFatalSignal(signal);
}

void CrashReporter_Fatal(const char* cause) {
    ReportFatalCondition(cause);
}

void CrashReporter_UpdateInfo() {
    InfoFields& info = Info();
    std::lock_guard updating(info.updating);
    // The callback always runs; only the publishing is skipped when the text is unchanged.
    std::string fields = CollectFields();
    if (fields == info.published)
        return;
    PublishFields(fields);
    info.published = std::move(fields);
}

std::string CrashReporter_WriteReport(const char* cause) {
    InfoFields& info = Info();
    std::lock_guard updating(info.updating);
    // Set only around the callback, so CrashReporter_IsWritingReport is true just while it runs
    // for this report.
    writingReport = true;
    const std::string fields = CollectFields();
    writingReport = false;
    // Room for the folder plus a file name; FixedText cuts anything longer, and the string is
    // resized to what was written. A report that cannot be created returns an empty path.
    std::string path(PathCapacity + 64, '\0');
    FixedText pathText(path.data(), path.size());
    const int fd = CreateReportFile(pathText);
    if (fd < 0)
        return {};
    WriteReportHead(fd, cause ? cause : "", fields);
    ::close(fd);
    path.resize(pathText.Size());
    return path;
}

bool CrashReporter_IsWritingReport() {
    return writingReport;
}

bool CrashReporter_RunSymbolizer(int argc, char** argv) {
    // Exactly the program, the switch and a path are expected. The result is true even when
    // SymbolizeReport returns false, since the process was started as a symbolizer either way.
    if (argc != 3 || std::strcmp(argv[1], SymbolizeSwitch) != 0)
        return false;
    SymbolizeReport(argv[2]);
    return true;
}
