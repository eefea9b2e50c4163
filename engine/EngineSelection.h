// Which engine a pelto process runs on.
#pragma once

namespace Vantrel::Engine {

/// Installs the engine named by "--pelto_engine=<name>" ("chromium", the default, or "testing");
/// false, with a message on standard error, for an unknown name or an engine this build lacks (Windows has no
/// Chromium engine).
bool InstallEngine(int argc, const char* const* argv);

} // namespace Vantrel::Engine
