// label: spine
// The movie window: a picture window of the window part that shows the
// open movie's frames in its parent's client area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KestMediaFixtures.h"
#include "KestSpineEnv.h"
#include "platform/media/PlatMovieWindow.h"
#include "platform/os/PlatClock.h"
#include "platform/window/PlatWindow.h"

namespace {

class PlatMovieWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KestSpine_ResetPlatform();
        plat::WindowDesc desc;
        desc.caption = "ORVELLIS";
        desc.style = 0x80CA0000;
        desc.width = 646;
        desc.height = 505;
        desc.proc = plat::DefWindowProc;
        window = plat::CreateWindow(desc);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { plat::ResetWindows(); }

    // Every message waiting now, dispatched.
    void Drain()
    {
        plat::Message m;
        while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    }

    plat::Window window = nullptr;
};

// A movie window shows the frame its clock has reached over its rectangle
// of the parent's client area, and leaves the parent's black when closed.
TEST_F(PlatMovieWindowTest, ShowsTheMoviesFramesInItsParent)
{
    KestMovieSpec spec;
    spec.left = {0xE03020, 0x20C040, 0x3040E0};
    spec.right = {0xF0F0F0, 0x101010, 0xE0C020};
    const std::string path = (std::filesystem::temp_directory_path() / "plat-movie-window.mkv").string();
    ASSERT_TRUE(KestWriteMovie(path, spec));
    const plat::Window movie = plat::CreateMovieWindow(window);
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(plat::MovieWindowOpen(movie, path + ".missing", nullptr));
    ASSERT_TRUE(plat::MovieWindowOpen(movie, path, nullptr));
    plat::SetWindowSize(movie, 640, 480);
    plat::MovieWindowPlay(movie);
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int s = 0; s < 24; s += 8) {
            if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 12) return false;
        }
        return true;
    };
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    for (std::size_t k = 0; k < spec.left.size(); ++k) {
        plat::AdvanceVirtualClock(plat::CounterFrequency() / (k == 0 ? 20 : 10));
        Drain();
        ASSERT_TRUE(plat::ReadWindowPixels(window, &pixels, &width, &height));
        ASSERT_EQ(width, 640);
        EXPECT_TRUE(near(pixels[240 * 640 + 100], spec.left[k])) << k << std::hex << " " << pixels[240 * 640 + 100];
        EXPECT_TRUE(near(pixels[240 * 640 + 540], spec.right[k])) << k << std::hex << " " << pixels[240 * 640 + 540];
    }
    EXPECT_GE(plat::MovieWindowPosition(movie), 200);
    plat::MovieWindowClose(movie);
    Drain();
    ASSERT_TRUE(plat::ReadWindowPixels(window, &pixels, &width, &height));
    EXPECT_EQ(pixels[240 * 640 + 100], 0u);
    EXPECT_EQ(plat::MovieWindowPosition(movie), 0);
    std::filesystem::remove(path);
}

}  // namespace
