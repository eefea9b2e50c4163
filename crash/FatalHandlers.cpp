/*
 * Sends an uncaught exception, a failed allocation and the fatal signals into the crash reporter,
 * process-wide. Each handler ends in CrashReporter_Fatal, which does not return.
 */
#include "crash/FatalHandlers.h"

#include "crash/CrashReporter.h"
#include "crash/FatalSignals.h"
#include "crash/FixedText.h"

#include <cxxabi.h>
#include <exception>
#include <new>
#include <typeinfo>

namespace Vantrel {

namespace {

// No allocation: the terminate handler may run because memory ran out.
[[noreturn]] void OnTerminate() {
    // Static, so building the cause needs no stack or heap; a cause longer than 511 characters is
    // cut.
    static char causeText[512];
    Crash::FixedText cause(causeText, sizeof causeText);
    cause.Add("std::terminate");
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        cause.Add(": uncaught exception of type ").Add(type->name());
        // Rethrowing the current exception is how its what() is reached; a thrown value not
        // derived from std::exception gives only its type name, which is the mangled name.
        try {
            throw;
        } catch (const std::exception& exception) {
            cause.Add(": ").Add(exception.what());
        } catch (...) {
        }
    }
    CrashReporter_Fatal(cause.CString());
}

[[noreturn]] void OnAllocationFailure() {
    // Because this handler never returns, operator new never retries the allocation.
    CrashReporter_Fatal("out of memory: operator new failed");
}

} // namespace

void InstallFatalHandlers() {
    std::set_terminate(OnTerminate);
    std::set_new_handler(OnAllocationFailure);
    CatchFatalSignals();
}

} // namespace Vantrel
