/*
 * Reads the engine name from the process arguments and installs the matching backend through
 * SetBackend; when no switch is given, the name is "chromium".
 */
#include "engine/EngineSelection.h"

#include "engine/EngineBackend.h"
#include "engine/testing/TestEngine.h"
#if PELTO_CHROMIUM_ENGINE
#include "engine/chromium/ChromiumEngine.h"
#endif

#include <string_view>

namespace Vantrel::Engine {

namespace {

constexpr std::string_view EngineSwitch = "--pelto_engine=";

std::string_view RequestedEngine(int argc, const char* const* argv) {
    // argv[0] is skipped and the first matching switch wins. Only the "=" form counts, so
    // "--pelto_engine=" with nothing after it yields an empty name, which is then reported as
    // unknown.
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i] ? argv[i] : "";
        if (argument.starts_with(EngineSwitch))
            return argument.substr(EngineSwitch.size());
    }
    return "chromium";
}

} // namespace

bool InstallEngine(int argc, const char* const* argv, std::string& failure) {
    const std::string_view name = RequestedEngine(argc, argv);
    // "chromium" installs an engine only in builds with PELTO_CHROMIUM_ENGINE; otherwise the
    // failure suggests the testing engine.
    if (name == "chromium") {
#if PELTO_CHROMIUM_ENGINE
        SetBackend(std::make_unique<Chromium::ChromiumEngine>());
        return true;
#else
        failure = "this build has no Chromium engine; start it with --pelto_engine=testing";
        return false;
#endif
    }
    if (name == "testing") {
        SetBackend(std::make_unique<Testing::TestEngine>());
        return true;
    }
    failure = "unknown engine '" + std::string(name) + "'";
    return false;
}

} // namespace Vantrel::Engine
