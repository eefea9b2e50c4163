// Host commands on their way from the pipe reader threads to the main thread's frame loop.
#pragma once

#include "ipc/IPCCmdDataHeader.h"
#include "platform/Pipe.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace Vantrel::Pelto {

/// One received command: a copy of its header and of its payload.
struct PeltoIPCJobStruct {
    /// Copies `header` and its `dataSize` payload bytes (none when the size is 0).
    PeltoIPCJobStruct(const IPCCmdDataHeader& header, const void* payload);
    virtual ~PeltoIPCJobStruct() = default;
    PeltoIPCJobStruct(const PeltoIPCJobStruct&) = delete;
    PeltoIPCJobStruct& operator=(const PeltoIPCJobStruct&) = delete;

    IPCCmdDataHeader header;
    /// `header.dataSize` bytes; null when the size is 0.
    std::unique_ptr<std::uint8_t[]> data;
    /// When the job was queued: the start of its wait for the frame loop.
    std::chrono::steady_clock::time_point enqueuedAt;
};

/// Commands in arrival order, shared by the reader threads (producers) and the main thread (consumer).
class PeltoIPCJobQueue {
public:
    PeltoIPCJobQueue();
    virtual ~PeltoIPCJobQueue() = default;
    PeltoIPCJobQueue(const PeltoIPCJobQueue&) = delete;
    PeltoIPCJobQueue& operator=(const PeltoIPCJobQueue&) = delete;

    /// Appends a copy of the command; false (nothing queued) when `payload` is null.
    bool Enqueue(const IPCCmdDataHeader& header, const void* payload);

    /// Removes and returns the oldest job; null when the queue is empty.
    std::shared_ptr<PeltoIPCJobStruct> TakeOldest();

    /// Readable from the moment a command is queued until ClearWake: the frame loop waits on it, so a command
    /// ends the wait instead of the rest of the pass. Invalid when it could not be made (the loop then waits
    /// out its pass, as before).
    const Platform::StreamHandle& WakeHandle() const { return wakeReader; }
    /// Consumes the wake-ups; call before taking the jobs, so that none queued after it goes unnoticed.
    void ClearWake();

private:
    std::mutex lock;
    std::list<std::shared_ptr<PeltoIPCJobStruct>> jobs;
    Platform::StreamHandle wakeReader;
    Platform::StreamHandle wakeWriter;
};

} // namespace Vantrel::Pelto
