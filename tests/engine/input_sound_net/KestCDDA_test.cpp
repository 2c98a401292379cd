// label: media
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestCDDA.h"
#include "KestManagerStart.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/cdrom/PlatCdrom.h"

namespace {

using Commands = std::vector<std::string>;

class KestCDDATest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::FakeCdDisc disc;
        for (u32 t = 0; t < 12; ++t) disc.trackStarts.push_back(t * 1000);
        disc.discLength = 12500;
        plat::UseFakeCdDrive(&disc);
        ASSERT_TRUE(KestStartManager(KestCDDA::Initialize));
    }
    void TearDown() override
    {
        KestCDDA::Finalize();
        plat::UseFakeCdDrive(nullptr);
        KestTestEnv::TearDown();
    }
    static KestCDDABlock& Block() { return g_workArea->cdda; }
    // The commands the drive took since the last call.
    static Commands Taken()
    {
        Commands out = plat::FakeCdCommands();
        plat::FakeCdCommands().clear();
        return out;
    }
    void OpenDrive()
    {
        ASSERT_TRUE(KestCDDA::Open("D:"));
        Taken();
    }
};

TEST_F(KestCDDATest, OpenReadsTheTrackTableAndRangesPlayFromItsStarts)
{
    ASSERT_TRUE(KestCDDA::Open("D:\\"));
    EXPECT_EQ(Taken(), (Commands{"open D:", "toc"}));
    const KestCDDABlock& b = Block();
    ASSERT_EQ(b.trackCount, 12u);
    EXPECT_EQ(b.tracks[0].start, 0u);
    EXPECT_EQ(b.tracks[0].length, 12500u);
    EXPECT_EQ(b.tracks[12].start, 11000u);
    EXPECT_EQ(b.tracks[12].length, 1500u);
    EXPECT_EQ(b.tracks[13].start, 12500u);
    EXPECT_EQ(b.tracks[13].length, 0u);

    struct Case {
        u32 first, last;
        const char* play;  // null: refused without a command
    };
    const Case cases[] = {
        {1, 11, "play 0 11000"},      // what PlayAll asks for: the last track is left out
        {12, 12, "play 11000 12500"}, // the last track plays to the disc's end
        {3, 5, "play 2000 5000"},
        {0, 40, "play 0 12500"},      // numbers outside the disc are brought inside it
        {7, 6, nullptr},
    };
    for (const Case& c : cases) {
        const bool played = KestCDDA::PlayTracks(c.first, c.last, false);
        EXPECT_EQ(played, c.play != nullptr) << c.first << ".." << c.last;
        if (!c.play) {
            EXPECT_TRUE(Taken().empty());
            continue;
        }
        // While it plays, another play is refused without touching the drive.
        EXPECT_FALSE(KestCDDA::PlayTracks(1, 2, false));
        EXPECT_TRUE(KestCDDA::Stop());
        EXPECT_EQ(Taken(), (Commands{c.play, "stop"}));
    }
    EXPECT_TRUE(KestCDDA::PlayAll(false));
    EXPECT_EQ(Taken(), (Commands{"play 0 11000"}));
}

TEST_F(KestCDDATest, ALoopingRangeStartsAgainOnlyAfterASuccessfulEnd)
{
    OpenDrive();
    ASSERT_TRUE(KestCDDA::PlayTracks(2, 3, true));
    u32 id = 0;
    for (int round = 0; round < 3; ++round) {
        const u32 code = plat::FakeCdEndPlay(&id);
        ASSERT_EQ(code, plat::kCdNotifySuccessful);
        EXPECT_FALSE(KestCDDA::OnNotify(code, id + 1));  // another device's
        EXPECT_TRUE(KestCDDA::OnNotify(code, id));
    }
    EXPECT_EQ(Taken(), Commands(4, "play 1000 3000"));
    EXPECT_TRUE(Block().playing);

    // Stopped, the drive reports an abort, which starts nothing.
    EXPECT_TRUE(KestCDDA::Stop());
    EXPECT_TRUE(KestCDDA::OnNotify(plat::kCdNotifyAborted, id));
    EXPECT_EQ(Taken(), (Commands{"stop"}));
    EXPECT_FALSE(Block().playing);

    // Without the loop flag the end leaves the drive open and quiet.
    ASSERT_TRUE(KestCDDA::PlayTrack(4, false));
    EXPECT_TRUE(KestCDDA::OnNotify(plat::FakeCdEndPlay(&id), id));
    EXPECT_EQ(Taken(), (Commands{"play 3000 4000"}));
    EXPECT_FALSE(Block().playing);
    EXPECT_TRUE(Block().open);
}

TEST_F(KestCDDATest, PauseRemembersThePositionAndResumesFromIt)
{
    OpenDrive();
    ASSERT_TRUE(KestCDDA::PlayTracks(1, 12, false));
    plat::FakeCdSetPosition(4321);
    EXPECT_TRUE(KestCDDA::Pause());
    plat::FakeCdSetPosition(0);
    EXPECT_TRUE(KestCDDA::Pause());
    EXPECT_EQ(Taken(), (Commands{"play 0 12500", "position", "stop", "play 4321 12500"}));

    // A position the drive cannot give pauses nothing: the next Pause pauses.
    plat::FakeCdFailNext("position");
    EXPECT_FALSE(KestCDDA::Pause());
    plat::FakeCdSetPosition(777);
    EXPECT_TRUE(KestCDDA::Pause());
    EXPECT_EQ(Taken(), (Commands{"position", "position", "stop"}));

    // Stopped while paused, a new play pauses at its first Pause.
    EXPECT_TRUE(KestCDDA::Stop());
    ASSERT_TRUE(KestCDDA::PlayTrack(2, false));
    plat::FakeCdSetPosition(1500);
    EXPECT_TRUE(KestCDDA::Pause());
    EXPECT_EQ(Taken(), (Commands{"stop", "play 1000 2000", "position", "stop"}));
}

TEST_F(KestCDDATest, AFailedCommandClosesTheDeviceAndTheTrayHasADeviceOfItsOwn)
{
    OpenDrive();
    plat::FakeCdFailNext("play");
    EXPECT_FALSE(KestCDDA::PlayAll(true));
    EXPECT_EQ(Taken(), (Commands{"play 0 11000", "close"}));
    EXPECT_FALSE(Block().open);
    EXPECT_EQ(Block().tracks, nullptr);
    EXPECT_FALSE(KestCDDA::Stop());
    EXPECT_FALSE(KestCDDA::Pause());

    plat::FakeCdFailNext("toc");
    EXPECT_FALSE(KestCDDA::Open("D"));
    EXPECT_FALSE(Block().open);
    EXPECT_FALSE(KestCDDA::Open("E"));  // no such drive

    OpenDrive();
    EXPECT_TRUE(KestCDDA::SetDoor(true));
    EXPECT_EQ(Taken(), (Commands{"close", "door open D:"}));
    EXPECT_FALSE(Block().open);
    EXPECT_TRUE(KestCDDA::SetDoor(false));
    EXPECT_EQ(Taken(), (Commands{"door closed default"}));
}

class KestCDDANoDrive : public KestTestEnv {};

TEST_F(KestCDDANoDrive, WithoutADriveOpenFailsAndNothingPlays)
{
    KestCDDABlock& block = g_workArea->cdda;
    ASSERT_TRUE(KestCDDA::Initialize(&block));
    // The system's own drives: a machine without one (or without a disc)
    // fails the open; the class stays closed.
    if (!KestCDDA::Open("Z")) {
        EXPECT_FALSE(block.open);
        EXPECT_FALSE(KestCDDA::PlayAll(false));
        EXPECT_FALSE(KestCDDA::Pause());
        EXPECT_FALSE(KestCDDA::OnNotify(plat::kCdNotifySuccessful, 0));
    }
    KestCDDA::Finalize();
    EXPECT_FALSE(KestCDDA::OnNotify(plat::kCdNotifySuccessful, 1));
}

}  // namespace
