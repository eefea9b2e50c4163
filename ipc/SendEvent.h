// Sending an event record to the host in one call.
#pragma once

#include "ipc/PeltoIPCServer.h"
#include "wire/WireMessage.h"

namespace Vantrel::Pelto {

/// Writes a built message; false when it could not be built or was not written.
inline bool SendEvent(PeltoIPCServer& server, const std::optional<WireMessage>& message) {
    return message && server.SendCallbackData(message->header, message->payload.data());
}

/// Sends a fixed event record.
template <FixedRecord R> bool SendFixedEvent(PeltoIPCServer& server, const R& record) {
    return SendEvent(server, MakeFixedMessage(record));
}

} // namespace Vantrel::Pelto
