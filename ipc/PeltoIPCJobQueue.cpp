#include "ipc/PeltoIPCJobQueue.h"

#include <cstring>

namespace Vantrel::Pelto {

PeltoIPCJobStruct::PeltoIPCJobStruct(const IPCCmdDataHeader& commandHeader, const void* payload)
    : header(commandHeader), enqueuedAt(std::chrono::steady_clock::now()) {
    if (header.dataSize != 0) {
        data = std::make_unique_for_overwrite<std::uint8_t[]>(header.dataSize);
        std::memcpy(data.get(), payload, header.dataSize);
    }
}

bool PeltoIPCJobQueue::Enqueue(const IPCCmdDataHeader& header, const void* payload) {
    if (payload == nullptr) {
        return false;
    }
    // The copy is made before taking the lock so that the main thread never waits for it.
    auto job = std::make_shared<PeltoIPCJobStruct>(header, payload);
    std::unique_lock guard(lock);
    roomMade.wait(guard, [this, &header] { return closed || HasRoomFor(header.dataSize); });
    if (closed) {
        return false;
    }
    queuedBytes += header.dataSize;
    jobs.push_back(std::move(job));
    return true;
}

bool PeltoIPCJobQueue::HasRoomFor(std::size_t bytes) const {
    return jobs.empty() || (jobs.size() < jobLimit && queuedBytes + bytes <= byteLimit);
}

void PeltoIPCJobQueue::Close() {
    {
        const std::lock_guard guard(lock);
        closed = true;
    }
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
    roomMade.notify_all();
    return job;
}

} // namespace Vantrel::Pelto
