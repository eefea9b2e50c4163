// Entry point of every pelto process.
#include "app/StartReport.h"
#include "app/WebBrowserManager.h"
#include "crash/CrashReporter.h"
#include "engine/EngineSelection.h"
#include "platform/Signals.h"

#include <string>

int main(int argc, char** argv) {
    // Started by the crash reporter of a crashed pelto, to name the frames of its report.
    if (CrashReporter_RunSymbolizer(argc, argv))
        return 0;
    // Before anything else of a normal start: a termination signal that arrives while pelto starts still ends
    // it in order (exit code 1) rather than killing it.
    Vantrel::Platform::WatchTerminationSignals();
    Vantrel::OpenStartReport(argc, argv);
    if (std::string failure; !Vantrel::Engine::InstallEngine(argc, argv, failure)) {
        Vantrel::ReportFailedStart(failure);
        return 0;
    }
    Vantrel::WebBrowserManager* manager = Vantrel::WebBrowserManager::GetInstance();
    return manager->Run(CefMainArgs{argc, argv}) ? 1 : 0;
}
