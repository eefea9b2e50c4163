// Which engine a pelto process runs on.
#pragma once

#include <string>

namespace Vantrel::Engine {

/// Installs the engine named by "--pelto_engine=<name>" ("chromium", the default, or "testing");
/// false, with `failure` saying why, for an unknown name or an engine this build lacks (Windows has no
/// Chromium engine).
bool InstallEngine(int argc, const char* const* argv, std::string& failure);

} // namespace Vantrel::Engine
