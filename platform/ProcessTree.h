// The processes below a process and the command lines they run with.
#pragma once

#include "platform/Process.h"

#include <string>
#include <vector>

namespace Vantrel::Platform {

/// One process below the root, with its parent.
struct DescendantProcess {
    Pid id = 0;
    Pid parent = 0;
};

/// Every living descendant of `root` (children, their children, ...), each after its parent; empty when
/// `root` is gone. Children started by any thread of a process count.
std::vector<DescendantProcess> ProcessDescendants(Pid root);

/// The command line a process runs with, program first; empty when the process is gone or hides it.
std::vector<std::string> ProcessCommandLine(Pid pid);

} // namespace Vantrel::Platform
