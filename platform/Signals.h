// Requests from outside to end the process politely (what a WM_QUIT from the session is on Windows).
#pragma once

namespace Vantrel::Platform {

/// Starts noting SIGTERM, SIGINT and SIGHUP instead of letting them kill the process.
void WatchTerminationSignals();

/// True once such a signal arrived; the frame loop turns it into a quit message.
bool TerminationRequested();

} // namespace Vantrel::Platform
