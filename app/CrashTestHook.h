// Test builds only: a crash on request, so that tests can see the crash reporter's report.
#pragma once

namespace Vantrel::CrashTestHook {

/// Crashes the process the way the environment value "PELTO_TEST_CRASH" names ("segv", "abort",
/// "terminate" or "oom"); does nothing when it is unset or names nothing known.
void CrashIfAsked();

} // namespace Vantrel::CrashTestHook
