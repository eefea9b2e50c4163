// The device layer reads its failure list once; tests that change it make it read the list again.
#pragma once

#include "render/gpu/FailureInjection.h"
#include "tests/platform/TestDirs.h"

#include <optional>
#include <string>

namespace Vantrel::Testing {

/// $PELTO_GPU_FAIL set to `list` (unset when empty) while this lives, with the device layer reading it
/// again on both ends.
class ScopedFailureList {
public:
    explicit ScopedFailureList(std::optional<std::string> list)
        : variable(Gpu::FailureVariable, std::move(list)) {
        Gpu::ReloadFailureList();
    }

private:
    // Destroyed after `variable` has put the old value back.
    struct ReloadAtEnd {
        ~ReloadAtEnd() { Gpu::ReloadFailureList(); }
    } reloadAtEnd;
    ScopedEnv variable;
};

} // namespace Vantrel::Testing
