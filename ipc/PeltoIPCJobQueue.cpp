/*
 * Moves host commands from the reader threads to the main thread. A producer copies the command,
 * waits under the lock until there is room or the queue is closed, appends it, and then writes one
 * byte to the wake stream. The consumer calls ClearWake and then TakeOldest, which frees room and
 * notifies the waiting producers. Close makes every waiting and later Enqueue return false.
 */
#include "ipc/PeltoIPCJobQueue.h"

#include "log/Log.h"
#include "platform/Poll.h"

#include <cstring>

namespace Vantrel::Pelto {

PeltoIPCJobStruct::PeltoIPCJobStruct(const IPCCmdDataHeader& commandHeader, const void* payload)
    : header(commandHeader) {
    // A zero size leaves data null and never reads payload.
    if (header.dataSize != 0) {
        // The bytes are left uninitialized because the memcpy right after fills every one of them.
        data = std::make_unique_for_overwrite<std::uint8_t[]>(header.dataSize);
        std::memcpy(data.get(), payload, header.dataSize);
    }
}

PeltoIPCJobQueue::PeltoIPCJobQueue(std::size_t maxJobs, std::size_t maxBytes)
    : jobLimit(maxJobs), byteLimit(maxBytes) {
    if (const std::error_code error = Platform::CreateStreamPair(wakeReader, wakeWriter))
        Log(LogLevel::Error, "Vantrel::Pelto::PeltoIPCJobQueue::PeltoIPCJobQueue",
            "no wake-up stream (%s); commands wait for the end of the frame loop's pass",
            error.message().c_str());
}

bool PeltoIPCJobQueue::Enqueue(const IPCCmdDataHeader& header, const void* payload) {
    if (payload == nullptr) {
        return false;
    }
    // The copy is made before taking the lock so that the main thread never waits for it.
    auto job = std::make_shared<PeltoIPCJobStruct>(header, payload);
    {
        std::unique_lock guard(lock);
        // The predicate is checked again after each notify, so a producer goes on only once there
        // is room or the queue has closed.
        roomMade.wait(guard, [this, &header] { return closed || HasRoomFor(header.dataSize); });
        if (closed) {
            return false;
        }
        // Counts payload bytes only; TakeOldest subtracts the same dataSize, so the count returns
        // to 0 when the queue empties.
        queuedBytes += header.dataSize;
        jobs.push_back(std::move(job));
    }
    // A full stream already holds a wake-up, so a write that does not fit changes nothing.
    if (wakeWriter.Valid()) {
        const char wake = 1;
        Platform::WriteAvailable(wakeWriter, &wake, 1);
    }
    return true;
}

void PeltoIPCJobQueue::ClearWake() {
    char drained[256];
    // Reads in 256-byte chunks until a read gives fewer; with 300 pending bytes it reads 256, then
    // 44, and stops.
    while (wakeReader.Valid() &&
           Platform::ReadAvailable(wakeReader, drained, sizeof drained).bytes == sizeof drained) {
    }
}

bool PeltoIPCJobQueue::HasRoomFor(std::size_t bytes) const {
    // An empty queue admits any size, so a 10 MiB job enters against the 8 MiB limit. With 7 MiB
    // queued, a 2 MiB job waits.
    return jobs.empty() || (jobs.size() < jobLimit && queuedBytes + bytes <= byteLimit);
}

void PeltoIPCJobQueue::Close() {
    {
        const std::lock_guard guard(lock);
        closed = true;
    }
    // Notified after unlocking; the waiters wake, see closed, and return false.
    roomMade.notify_all();
}

std::shared_ptr<PeltoIPCJobStruct> PeltoIPCJobQueue::TakeOldest() {
    const std::lock_guard guard(lock);
    if (jobs.empty()) {
        return nullptr;
    }
    auto job = std::move(jobs.front());
    jobs.pop_front();
    queuedBytes -= job->header.dataSize;
    // notify_all, because the freed bytes may make room for several smaller waiting jobs.
    roomMade.notify_all();
    return job;
}

} // namespace Vantrel::Pelto
