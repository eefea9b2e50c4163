// Pelto's crash reporter: fatal signals and fatal run-time conditions end in a text report in a folder,
// with the info fields the process keeps up to date, the crashing thread's backtrace and its symbols.
// The CrashReporter_* calls of the closed reporter used elsewhere are accepted as they are; the calls
// after them are this reporter's own.
#pragma once

#include <string>

/// Starts the reporter for application `appId`; `flags` means nothing here.
void CrashReporter_Init(const wchar_t* appId, int flags);
/// Accepted and ignored: reports stay on this machine.
void CrashReporter_SetReceiveServerRegion(int region);
/// `callback` sets the info fields; it runs in CrashReporter_UpdateInfo and CrashReporter_WriteReport, on
/// their caller's thread, never inside a signal handler.
void CrashReporter_RegisterCallback_BeforeDump(void (*callback)());
/// Marks the process as ending normally; a report written after this says so. `code` means nothing here.
void CrashReporter_SetClientExit(int code);
/// Sets info field `key` to a copy of `*value`.
void CrashReporter_SetBoolInfo(const wchar_t* key, const bool* value);
/// Sets info field `key` to a copy of `value`.
void CrashReporter_SetStrInfoW(const wchar_t* key, const wchar_t* value);
/// Sets info field `key` to a copy of `*value`.
void CrashReporter_SetIntInfo(const wchar_t* key, const int* value);
/// Sets info field `key` to a copy of `value` (UTF-8).
void CrashReporter_SetStrInfoA(const wchar_t* key, const char* value);

/// Folder the reports go to; made when the first report is written. Set before catching anything.
void CrashReporter_SetReportFolder(const char* folder);
/// Catches fatal signal `signal` with the reporter; false when it cannot.
bool CrashReporter_CatchSignal(int signal);
/// Reports a fatal condition that is not a signal (`cause` says which) and ends the process.
[[noreturn]] void CrashReporter_Fatal(const char* cause);
/// Runs the callback now and keeps the fields it sets for a report written later inside a signal handler.
/// Cheap when nothing changed.
void CrashReporter_UpdateInfo();
/// Writes a report now, from an ordinary thread, for a crash that is not this process's own (`cause` says
/// whose): the callback's fields without a backtrace. The report's path, or empty when it failed.
std::string CrashReporter_WriteReport(const char* cause);
/// True while the callback runs for a report being written rather than for CrashReporter_UpdateInfo.
bool CrashReporter_IsWritingReport();
/// When this process was started to symbolize a report (by the reporter of a crashed one), does that and
/// returns true; otherwise false at once.
bool CrashReporter_RunSymbolizer(int argc, char** argv);
