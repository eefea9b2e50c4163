// Windows only: no crash reports. This build has no fatal signals to catch (structured exceptions would need
// a reporter of their own) and no libdw to name frames, so every call answers that no report is written.
#include "crash/CrashReporter.h"
#include "crash/FatalSignals.h"

#include <cstdio>
#include <cstdlib>

void CrashReporter_Init(const wchar_t*, int) {}

void CrashReporter_SetReceiveServerRegion(int) {}

// Without reports the fields have no reader, so the callback is never run.
void CrashReporter_RegisterCallback_BeforeDump(void (*)()) {}

void CrashReporter_SetClientExit(int) {}

void CrashReporter_SetBoolInfo(const wchar_t*, const bool*) {}

void CrashReporter_SetStrInfoW(const wchar_t*, const wchar_t*) {}

void CrashReporter_SetIntInfo(const wchar_t*, const int*) {}

void CrashReporter_SetStrInfoA(const wchar_t*, const char*) {}

void CrashReporter_SetReportFolder(const char*) {}

bool CrashReporter_CatchSignal(int) {
    return false;
}

// The cause still reaches standard error, the one place left to say it.
void CrashReporter_Fatal(const char* cause) {
    std::fprintf(stderr, "pelto: fatal: %s\n", cause ? cause : "");
    std::abort();
}

void CrashReporter_UpdateInfo() {}

std::string CrashReporter_WriteReport(const char*) {
    return {};
}

bool CrashReporter_IsWritingReport() {
    return false;
}

bool CrashReporter_RunSymbolizer(int, char**) {
    return false;
}

namespace Vantrel {

// No reporter to route the signals to.
void CatchFatalSignals() {}

} // namespace Vantrel
