// Start-up sweep of shared textures: those of ended owners go, live owners' stay, strange names are left.
#include "render/gpu/StaleTextures.h"

#include "platform/Paths.h"
#include "tests/render/LogCapture.h"
#include "wire/SharedTextureLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace Vantrel::Gpu {
namespace {

pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string NameOf(pid_t owner, std::uint32_t low) {
    return Pelto::SharedTextureName(static_cast<std::uint64_t>(static_cast<std::uint32_t>(owner)) << 32 |
                                    low);
}

// Decided on a list of names, so that the textures of pelto processes running beside the test stay alone.
TEST(StaleTextures, TexturesOfEndedOwnersGoAndLiveOnesStay) {
    const pid_t live = fork(); // runs this very program, as a second pelto would
    if (live == 0) {
        pause();
        _exit(0);
    }
    const std::string ended = NameOf(EndedProcess(), 0x1234);
    const std::string otherProgram = NameOf(getppid(), 0x5678); // a running owner of another name
    const std::string strange = "/PeltoTexture-not-a-handle";
    const std::vector<std::string> names = {
        ended, otherProgram, NameOf(getpid(), 0x9abc), NameOf(live, 0xdef0), strange, NameOf(-1, 1),
    };
    Testing::LogRecording recording("Vantrel::Gpu::StaleSharedTextures");
    EXPECT_EQ(StaleSharedTextures(names), (std::vector<std::string>{ended, NameOf(-1, 1)}));
    const std::vector<std::string> lines = recording.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "WARNING Vantrel::Gpu::StaleSharedTextures - left alone: " + strange +
                            " is not a texture name"),
              lines.end());
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
}

} // namespace
} // namespace Vantrel::Gpu
