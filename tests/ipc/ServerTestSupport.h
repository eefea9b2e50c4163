// A pipe server in the test process (the test is its host), and a raw client that can break the rules.
#pragma once

#include "ipc/PeltoIPCJobQueue.h"
#include "ipc/PeltoIPCServer.h"
#include "tests/support/RawClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace Vantrel::Testing {

using namespace std::chrono_literals;

/// A started server whose commands land in `queue`, as the manager wires it.
struct ServerRig {
    ServerRig()
        : server(OwnPid(), OwnPid(), [this](const Pelto::IPCCmdDataHeader& header, const void* payload) {
              return queue.Enqueue(header, payload);
          }) {}

    /// Takes `count` jobs, waiting at most a few seconds for them; fewer when they do not come.
    std::vector<std::shared_ptr<Pelto::PeltoIPCJobStruct>> TakeJobs(std::size_t count) {
        std::vector<std::shared_ptr<Pelto::PeltoIPCJobStruct>> jobs;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (jobs.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (auto job = queue.TakeOldest()) {
                jobs.push_back(std::move(job));
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        return jobs;
    }

    Pelto::PeltoIPCJobQueue queue;
    PeltoIPCServer server;
};

} // namespace Vantrel::Testing
