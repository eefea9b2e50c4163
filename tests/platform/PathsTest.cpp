// Cache folder, current directory and executable of the running test.
#include "platform/Paths.h"

#include "tests/platform/TestDirs.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Vantrel::Platform {
namespace {

// XDG_CACHE_HOME counts only when it is an absolute path. A relative value, or none at all, falls
// back to HOME plus "/.cache".
TEST(PathsTest, CacheFolderFollowsXdgCacheHomeElseHome) {
    // This HOME override outlives the two inner scopes, so both fallbacks see "/home/someone".
    Testing::ScopedEnv home{"HOME", "/home/someone"};
    {
        Testing::ScopedEnv cache{"XDG_CACHE_HOME", "/var/cache/me"};
        EXPECT_EQ(CacheFolder(), "/var/cache/me");
    }
    {
        Testing::ScopedEnv cache{"XDG_CACHE_HOME", "relative/cache"};
        EXPECT_EQ(CacheFolder(), "/home/someone/.cache");
    }
    // Unset in the outer scope so it stays unset for the HOME-less check below.
    Testing::ScopedEnv cache{"XDG_CACHE_HOME", std::nullopt};
    EXPECT_EQ(CacheFolder(), "/home/someone/.cache");

    // Without HOME the password database still names a home folder.
    Testing::ScopedEnv noHome{"HOME", std::nullopt};
    // Without HOME the folder depends on the account running the test, so only the suffix is
    // checked.
    const std::optional<std::string> fromPasswd = CacheFolder();
    ASSERT_TRUE(fromPasswd.has_value());
    EXPECT_TRUE(fromPasswd->ends_with("/.cache")) << *fromPasswd;
}

TEST(PathsTest, CurrentDirectoryIsReadAndMissingOnceRemoved) {
    const std::filesystem::path original = std::filesystem::current_path();
    EXPECT_EQ(CurrentDirectory(), original.string());

    Testing::TempDir dir;
    const std::filesystem::path doomed = dir.path / "doomed";
    std::filesystem::create_directory(doomed);
    // Entering a directory and then removing it leaves the process in a current directory that no
    // longer exists. CurrentDirectory must then report nothing.
    ASSERT_EQ(chdir(doomed.c_str()), 0);
    std::filesystem::remove(doomed);
    EXPECT_EQ(CurrentDirectory(), std::nullopt);
    // The old directory is restored before TempDir's destructor removes the scratch folder.
    ASSERT_EQ(chdir(original.c_str()), 0);
}

TEST(PathsTest, ExecutableIsThisTestProgram) {
    EXPECT_EQ(ExecutableName(), "platform_tests");
    const std::optional<std::string> path = ExecutablePath();
    ASSERT_TRUE(path.has_value());
    // /proc/self/exe links to the running program, and equivalent compares the files rather than
    // the spelling of the paths.
    EXPECT_TRUE(std::filesystem::equivalent(*path, "/proc/self/exe"));
}

} // namespace
} // namespace Vantrel::Platform
