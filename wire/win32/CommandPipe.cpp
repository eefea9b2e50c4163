// Windows only: the command pipe is a named pipe.
#include "wire/CommandPipe.h"

namespace Vantrel::Pelto {

std::string MakePipeName(std::uint32_t processId) {
    return "\\\\.\\pipe\\PeltoIPCPipe" + std::to_string(processId);
}

} // namespace Vantrel::Pelto
