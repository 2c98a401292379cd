// label: spine
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/PlatFullScreen.h"

namespace {

using Modes = std::vector<plat::DisplayModeSize>;

// The answer is an index into the mode list, with -1 for staying on the desktop mode; the frame to
// hold is 640 x 480 in each case.
TEST(PlatFullScreen, TheModeChosenIsTheSmallestThatHoldsTheFrame)
{
    struct Case {
        const char* what;
        Modes modes;
        int expected;
    };
    const Modes desktopFirst = {{1920, 1080}, {1280, 1024}, {800, 600}, {640, 480}, {320, 240}};
    const Case cases[] = {
        {"its exact size", desktopFirst, 3},
        {"none of its size: the smallest larger", {{1280, 1024}, {1024, 768}, {800, 600}, {512, 384}}, 2},
        // 720 x 400 is smaller than 640 x 480 by area but does not hold it.
        {"too low, though smaller", {{1024, 768}, {720, 400}, {800, 600}}, 2},
        {"by area, not width", {{1024, 480}, {800, 720}, {660, 500}}, 2},
        {"one size at several rates: the first listed", {{800, 600}, {640, 480}, {640, 480}}, 1},
        {"a desktop the frame's size, alone", {{640, 480}}, 0},
        {"none holds it: the desktop mode", {{600, 480}, {640, 400}}, -1},
        {"no modes at all", {}, -1},
    };
    // In the "by area" case all three modes hold the frame, with 491520, 576000 and 330000 pixels,
    // so index 2 wins although 1024 x 480 is lower.
    for (const Case& c : cases) EXPECT_EQ(plat::ChooseFullScreenMode(c.modes, 640, 480), c.expected) << c.what;
}

TEST(PlatFullScreen, NoWindowIsRefused)
{
    // A null window gives false both ways, whatever size comes with it.
    EXPECT_FALSE(plat::SetSystemWindowFullScreen(nullptr, true, 640, 480));
    EXPECT_FALSE(plat::SetSystemWindowFullScreen(nullptr, false, 0, 0));
}

}  // namespace
