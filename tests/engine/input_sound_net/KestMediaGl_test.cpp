// label: media
#include <gtest/gtest.h>

#include <filesystem>

#include "../graphics/KestGlDeviceEnv.h"
#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestMedia.h"
#include "KestMediaFixtures.h"
#include "KestWorkArea.h"
#include "platform/os/PlatClock.h"

namespace {

// Plays a movie on the GL device and checks the pixels of the finished frame. SetUp puts the
// platform on a virtual clock, so a test moves the movie along by advancing that clock and calling
// KestMedia::Update between BeginScene and EndScene; ReadFrame then fetches the picture for the
// colour checks.
class KestMediaGlTest : public KestGlDeviceEnv {
protected:
    void SetUp() override
    {
        KestGlDeviceEnv::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it is checked
        // here before the managers are started.
        if (HasFatalFailure()) return;
        plat::SetVirtualClock(true);
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        g_workArea->media.slotCount = 4;
        ASSERT_TRUE(KestStartManager(KestMedia::Initialize));
    }
    void TearDown() override
    {
        KestMedia::Finalize();
        KestFile::Finalize();
        plat::SetVirtualClock(false);
        KestGlDeviceEnv::TearDown();
    }
};

// What the player sees: each frame of the movie over the whole screen, its
// halves in their colours, in turn.
TEST_F(KestMediaGlTest, AMovieFillsTheScreenFrameByFrame)
{
    KestMovieSpec spec;
    spec.left = {0xE03020, 0x20C040, 0x3040E0};
    spec.right = {0xF0F0F0, 0x101010, 0xE0C020};
    std::filesystem::create_directories(TempPath("data/media"));
    ASSERT_TRUE(KestWriteMovie(TempPath("data/media/intro.mkv"), spec));
    const KestHandle movie = KestMedia::CreateFromMovie("intro.mkv");
    ASSERT_NE(movie, KEST_NONE);
    KestMedia::Play(movie, false);
    for (std::size_t k = 0; k < spec.left.size(); ++k) {
        // A frame lasts a tenth of a second; a first step of half that puts the updates at 50, 150
        // and 250 ms, in the middle of their frames.
        plat::AdvanceVirtualClock(plat::CounterFrequency() / (k == 0 ? 20 : 10));
        ASSERT_TRUE(Kest3D::BeginScene());
        EXPECT_FALSE(KestMedia::Update(movie, true));
        Kest3D::EndScene();
        ReadFrame();
        ExpectNear(At(100, 240), spec.left[k], 10, "left half");
        ExpectNear(At(540, 240), spec.right[k], 10, "right half");
        ExpectNear(At(2, 2), spec.left[k], 10, "top-left corner");
        ExpectNear(At(637, 477), spec.right[k], 10, "bottom-right corner");
    }
    // The last frame stays its whole tenth of a second; then the movie ends.
    plat::AdvanceVirtualClock(plat::CounterFrequency() / 25);
    EXPECT_FALSE(KestMedia::Update(movie, false));
    // 250 + 40 = 290 ms was still inside the third frame; 20 more make 310, past the end at 300.
    plat::AdvanceVirtualClock(plat::CounterFrequency() / 50);
    EXPECT_TRUE(KestMedia::Update(movie, false));
    KestMedia::Release(movie);
}

}  // namespace
