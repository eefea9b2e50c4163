// Host commands on their way from the pipe reader threads to the main thread's frame loop.
#pragma once

#include "platform/Pipe.h"
#include "wire/IPCCmdDataHeader.h"

#include <condition_variable>
#include <cstddef>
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
};

/// Commands in arrival order, shared by the reader threads (producers) and the main thread (consumer).
/// The queue is bounded: a producer that finds it full waits, so that a host which sends faster than
/// pelto executes is held back by its own socket instead of filling pelto's memory. Nothing is dropped.
class PeltoIPCJobQueue {
public:
    /// Jobs and payload bytes the queue holds at most; one job is always let in, however large.
    static constexpr std::size_t DefaultMaxJobs = 4096;
    static constexpr std::size_t DefaultMaxBytes = 8u * 1024 * 1024;

    explicit PeltoIPCJobQueue(std::size_t maxJobs = DefaultMaxJobs, std::size_t maxBytes = DefaultMaxBytes);
    virtual ~PeltoIPCJobQueue() = default;
    PeltoIPCJobQueue(const PeltoIPCJobQueue&) = delete;
    PeltoIPCJobQueue& operator=(const PeltoIPCJobQueue&) = delete;

    /// Appends a copy of the command, first waiting while the queue is full. False (nothing queued) when
    /// `payload` is null or the queue is closed.
    bool Enqueue(const IPCCmdDataHeader& header, const void* payload);

    /// Removes and returns the oldest job; null when the queue is empty.
    std::shared_ptr<PeltoIPCJobStruct> TakeOldest();

    /// Readable from the moment a command is queued until ClearWake: the frame loop waits on it, so a command
    /// ends the wait instead of the rest of the pass. Invalid when it could not be made (the loop then waits
    /// out its pass, as before).
    const Platform::StreamHandle& WakeHandle() const { return wakeReader; }
    /// Consumes the wake-ups; call before taking the jobs, so that none queued after it goes unnoticed.
    void ClearWake();
    /// Refuses every later Enqueue and releases the producers waiting for room; the jobs stay.
    void Close();

private:
    bool HasRoomFor(std::size_t bytes) const;

    std::mutex lock;
    std::condition_variable roomMade;
    std::list<std::shared_ptr<PeltoIPCJobStruct>> jobs;
    Platform::StreamHandle wakeReader;
    Platform::StreamHandle wakeWriter;
    std::size_t queuedBytes = 0;
    bool closed = false;
    const std::size_t jobLimit;
    const std::size_t byteLimit;
};

} // namespace Vantrel::Pelto
