// A process other than the host that connects to a pelto pipe: it exits with 0 once the server has closed
// the connection, 1 when it could not connect or the server sent something instead.
// Usage: pelto_pipe_client_helper <pipe name>
#include "platform/LocalSocket.h"

#include <cstdint>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    Vantrel::Platform::LocalSocket socket;
    if (Vantrel::Platform::LocalSocket::Connect(argv[1], socket))
        return 1;
    std::uint8_t byte = 0;
    return socket.Receive(&byte, 1).Ended() ? 0 : 1;
}
