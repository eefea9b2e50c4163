// Entry point of every pelto process.
#include "app/WebBrowserManager.h"
#include "crash/CrashReporter.h"
#include "engine/EngineSelection.h"

int main(int argc, char** argv) {
    // Started by the crash reporter of a crashed pelto, to name the frames of its report.
    if (CrashReporter_RunSymbolizer(argc, argv))
        return 0;
    if (!Vantrel::Engine::InstallEngine(argc, argv))
        return 0;
    Vantrel::WebBrowserManager* manager = Vantrel::WebBrowserManager::GetInstance();
    return manager->Run(CefMainArgs{argc, argv}) ? 1 : 0;
}
