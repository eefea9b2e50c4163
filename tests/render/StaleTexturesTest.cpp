// Start-up sweep of shared textures: those of ended owners go, live owners' stay, strange names are left.
#include "render/gpu/StaleTextures.h"

#include "platform/SharedMemory.h"
#include "render/gpu/SharedTextureLayout.h"
#include "tests/render/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace Vantrel::Gpu {
namespace {

using Platform::SharedMemory;

pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::uint64_t HandleOf(pid_t owner, std::uint32_t low) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(owner)) << 32 | low;
}

bool Exists(const std::string& name) {
    SharedMemory memory;
    return !SharedMemory::OpenReadOnly(name, memory);
}

// Names made by a process that ends without removing them, as a killed pelto leaves its textures.
void LeaveBehind(const std::vector<std::string>& names) {
    const pid_t maker = fork();
    if (maker == 0) {
        std::vector<SharedMemory> made(names.size());
        for (std::size_t index = 0; index < names.size(); ++index)
            if (SharedMemory::Create(names[index], 64, made[index]))
                _exit(1);
        _exit(0);
    }
    int status = 0;
    waitpid(maker, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(StaleTextures, TexturesOfEndedOwnersGoAndLiveOnesStay) {
    const pid_t live = fork(); // runs this very program, as a second pelto would
    if (live == 0) {
        pause();
        _exit(0);
    }
    const std::string ended = SharedTextureName(HandleOf(EndedProcess(), 0x1234));
    const std::string notPelto =
        SharedTextureName(HandleOf(getppid(), 0x5678)); // the id now names another program
    const std::string own = SharedTextureName(HandleOf(getpid(), 0x9abc));
    const std::string otherPelto = SharedTextureName(HandleOf(live, 0xdef0));
    const std::string strange = "/PeltoTexture-not-a-handle";
    SharedMemory ownTexture;
    ASSERT_FALSE(SharedMemory::Create(own, 64, ownTexture));
    LeaveBehind({ended, notPelto, otherPelto, strange});

    Testing::LogRecording recording("Vantrel::Gpu::RemoveStaleSharedTextures");
    EXPECT_EQ(RemoveStaleSharedTextures(), 2);
    EXPECT_FALSE(Exists(ended));
    EXPECT_FALSE(Exists(notPelto));
    EXPECT_TRUE(Exists(own));
    EXPECT_TRUE(Exists(otherPelto));
    EXPECT_TRUE(Exists(strange));
    const std::vector<std::string> lines = recording.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "WARNING Vantrel::Gpu::RemoveStaleSharedTextures - left alone: " + strange +
                            " is not a texture name"),
              lines.end());

    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    static_cast<void>(SharedMemory::Remove(otherPelto));
    static_cast<void>(SharedMemory::Remove(strange));
}

} // namespace
} // namespace Vantrel::Gpu
