// A DRM directory tree of made-up adapters, and the environment that points the device layer at it.
#pragma once

#include "render/gpu/FailureInjection.h"
#include "tests/platform/TestDirs.h"
#include "tests/render/ScopedFailureList.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Testing {

struct FakeCard {
    std::string name; ///< "card0"
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
    std::uint32_t subsystemVendor = 0;
    std::uint32_t subsystemDevice = 0;
    std::uint32_t revision = 0;
};

/// Two adapters as a laptop with an Intel and an NVIDIA GPU lists them.
inline const std::vector<FakeCard> TwoAdapters = {
    {"card0", 0x8086, 0x3e92, 0x1028, 0x0869, 0x02},
    {"card1", 0x10de, 0x1c82, 0x1462, 0x8c96, 0xa1},
};

inline std::string HexLine(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x\n", value);
    return text;
}

inline void AddCard(const std::filesystem::path& root, const FakeCard& card) {
    const auto device = root / card.name / "device";
    WriteFile(device / "vendor", HexLine(card.vendor));
    WriteFile(device / "device", HexLine(card.device));
    WriteFile(device / "subsystem_vendor", HexLine(card.subsystemVendor));
    WriteFile(device / "subsystem_device", HexLine(card.subsystemDevice));
    WriteFile(device / "revision", HexLine(card.revision));
}

/// A temporary DRM tree with `cards` that the device layer lists while this lives, plus the failure
/// list `failures` in $PELTO_GPU_FAIL (unset when empty).
class FakeGpuEnvironment {
public:
    explicit FakeGpuEnvironment(const std::vector<FakeCard>& cards, const std::string& failures = "")
        : drmRoot("PELTO_DRM_ROOT", Populate(cards)),
          failureList(failures.empty() ? std::nullopt : std::optional(failures)) {}

    /// Replaces the failure list.
    void SetFailures(const std::string& failures) {
        SetEnv(Gpu::FailureVariable, failures.empty() ? std::nullopt : std::optional(failures));
        Gpu::ReloadFailureList();
    }

    const std::filesystem::path& Root() const { return directory.path; }

private:
    std::string Populate(const std::vector<FakeCard>& cards) {
        for (const FakeCard& card : cards) {
            AddCard(directory.path, card);
        }
        return directory.path.string();
    }

    TempDir directory;
    ScopedEnv drmRoot;
    ScopedFailureList failureList;
};

} // namespace Vantrel::Testing
