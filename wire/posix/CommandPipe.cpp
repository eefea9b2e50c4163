// Linux only: the command pipe is an abstract Unix socket name.
#include "wire/CommandPipe.h"

namespace Vantrel::Pelto {

std::string MakePipeName(std::uint32_t processId) {
    return std::string(1, '\0') + "PeltoIPCPipe" + std::to_string(processId);
}

} // namespace Vantrel::Pelto
