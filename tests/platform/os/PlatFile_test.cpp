// label: files
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
