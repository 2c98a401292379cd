// label: files
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "KestTestEnv.h"
#include "platform/os/PlatFile.h"
#include "platform/os/PlatPath.h"

class PlatFileTest : public KestWorkAreaEnv {};

TEST_F(PlatFileTest, CreatingNeverFollowsALink)
{
    WriteFile("victim.txt", "keep me");
    ASSERT_EQ(symlink(TempPath("victim.txt").c_str(), TempPath("link.txt").c_str()), 0);
    EXPECT_EQ(plat::CreateAlways("link.txt"), plat::kInvalidFile);
    EXPECT_EQ(ReadFile("victim.txt"), "keep me");

    // An ordinary file is replaced.
    WriteFile("old.txt", "old contents");
    const plat::FileHandle file = plat::CreateAlways("old.txt");
    ASSERT_NE(file, plat::kInvalidFile);
    EXPECT_EQ(plat::WriteFile(file, "new", 3), 3u);
    plat::CloseFile(file);
    EXPECT_EQ(ReadFile("old.txt"), "new");
}

TEST_F(PlatFileTest, OnlyRegularFilesOpen)
{
    std::filesystem::create_directories(TempPath("folder"));
    EXPECT_EQ(plat::OpenExisting("folder"), plat::kInvalidFile);
    EXPECT_EQ(plat::OpenExisting("missing"), plat::kInvalidFile);
    EXPECT_EQ(plat::OpenExisting(""), plat::kInvalidFile);
    ASSERT_EQ(mkfifo(TempPath("pipe").c_str(), 0600), 0);
    EXPECT_EQ(plat::OpenExisting("pipe"), plat::kInvalidFile);
}

// The folder lock waits, with real sleeps, for a holder that lets go after
// a second and a half (a slow write of another copy); one that holds on
// past the wait leaves it not held, with the reason.
TEST_F(PlatFileTest, TheFolderLockWaitsForASlowHolder)
{
    std::filesystem::create_directories(TempPath("ed"));
    const int other = open(TempPath("ed").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::thread holder([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        close(other);
    });
    {
        const plat::FolderLock lock("ed");
        EXPECT_TRUE(lock.held()) << std::strerror(lock.error());
    }
    holder.join();

    int waited = 0;
    static int* s_waited = nullptr;
    s_waited = &waited;
    plat::SetFolderLockPause([](int ms) { *s_waited += ms; });
    const int again = open(TempPath("ed").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(again, LOCK_EX), 0);
    {
        const plat::FolderLock lock("ed");
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(lock.error(), EWOULDBLOCK);
    }
    EXPECT_EQ(waited, plat::kFolderLockWaitMs);
    plat::SetFolderLockPause(nullptr);
    close(again);
}
