// One cache folder per pelto process: a second one takes the next free folder beside it.
#include "app/CacheFolder.h"

#include "tests/platform/TestDirs.h"

#include <gtest/gtest.h>

namespace Vantrel {
namespace {

// A held folder sends the next caller to the sibling with "-2" appended; assigning an empty
// FolderLock releases the first lock.
TEST(CacheFolderTest, SecondInstanceTakesAFolderOfItsOwnNextToIt) {
    Testing::TempDir dir;
    const std::string folder = (dir.path / "Talvik" / "Game").string();
    Platform::FolderLock first, second, third;
    EXPECT_EQ(LockCacheFolder(folder, first), folder);
    EXPECT_EQ(LockCacheFolder(folder, second), folder + "-2");
    first = Platform::FolderLock();
    EXPECT_EQ(LockCacheFolder(folder, third), folder) << "a released folder is free again";
}

// Eight locks on one base all succeed; the ninth gets an empty path and holds nothing, as does an
// empty folder name.
TEST(CacheFolderTest, NoFreeFolderOrNoFolderLeavesTheCacheInMemory) {
    Testing::TempDir dir;
    const std::string folder = (dir.path / "busy").string();
    std::vector<Platform::FolderLock> held(8);
    for (Platform::FolderLock& lock : held)
        EXPECT_FALSE(LockCacheFolder(folder, lock).empty());
    Platform::FolderLock late;
    EXPECT_EQ(LockCacheFolder(folder, late), "");
    EXPECT_FALSE(late.Held());
    EXPECT_EQ(LockCacheFolder("", late), "");
}

// A symbolic link planted as pelto.lock makes that folder unusable: the sibling is taken, and the
// link's target is never created through it.
TEST(CacheFolderTest, PlantedLockFileLinkIsRefused) {
    Testing::TempDir dir;
    const std::filesystem::path folder = dir.path / "planted";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(dir.path / "victim", folder / "pelto.lock");
    Platform::FolderLock lock;
    EXPECT_EQ(LockCacheFolder(folder.string(), lock), folder.string() + "-2");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "victim"));
}

} // namespace
} // namespace Vantrel
