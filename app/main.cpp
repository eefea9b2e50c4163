// Entry point of every pelto process.
#include "app/WebBrowserManager.h"
#include "engine/EngineSelection.h"

int main(int argc, char** argv) {
    if (!Vantrel::Engine::InstallEngine(argc, argv))
        return 0;
    Vantrel::WebBrowserManager* manager = Vantrel::WebBrowserManager::GetInstance();
    return manager->Run(CefMainArgs{argc, argv}) ? 1 : 0;
}
