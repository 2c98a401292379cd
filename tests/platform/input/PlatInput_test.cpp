// label: input
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include "platform/input/PlatInput.h"

class PlatInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetFakeInput(true);
        plat::ResetFakeInput();
    }
    void TearDown() override
    {
        plat::ResetFakeInput();
        plat::SetFakeInput(false);
    }
};

TEST_F(PlatInputTest, ScancodesMapToTheEngineScanCodes)
{
    const struct {
        int scancode;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_X, 45},
        {SDL_SCANCODE_C, 46},
        {SDL_SCANCODE_V, 47},
        {SDL_SCANCODE_B, 48},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_MUTE, 0},
        {-1, 0},
        {100000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::KeyCodeFromScancode(c.scancode), c.code) << c.scancode;
}

// Key changes are buffered up to the room given; the rest are lost.
TEST_F(PlatInputTest, KeyEventsAreTheChangesBetweenReads)
{
    plat::SetFakeScancode(SDL_SCANCODE_A, true);  // down before the keyboard opens: no event
    plat::InputDevice keyboard = plat::KeyboardOpen();
    ASSERT_TRUE(plat::DeviceAcquire(keyboard));
    plat::KeyEvent events[4];
    std::uint32_t count = 4;
    ASSERT_TRUE(plat::KeyboardReadEvents(keyboard, events, &count));
    EXPECT_EQ(count, 0u);

    plat::SetFakeScancode(SDL_SCANCODE_A, false);
    plat::SetFakeScancode(SDL_SCANCODE_Z, true);
    count = 4;
    ASSERT_TRUE(plat::KeyboardReadEvents(keyboard, events, &count));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(events[0].code, 30u);
    EXPECT_EQ(events[0].data, 0u);
    EXPECT_EQ(events[1].code, 44u);
    EXPECT_EQ(events[1].data, 0x80u);
    EXPECT_LT(events[0].sequence, events[1].sequence);

    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_J; ++s) plat::SetFakeScancode(s, true);
    count = 4;
    ASSERT_TRUE(plat::KeyboardReadEvents(keyboard, events, &count));
    EXPECT_EQ(count, 4u);
    count = 4;
    ASSERT_TRUE(plat::KeyboardReadEvents(keyboard, events, &count));
    EXPECT_EQ(count, 0u);  // the overflow is gone, not delayed

    plat::SetFakeFocus(false);
    count = 4;
    EXPECT_FALSE(plat::KeyboardReadEvents(keyboard, events, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(plat::DeviceAcquire(keyboard));
    plat::KeyboardClose(keyboard);
}

TEST_F(PlatInputTest, KeyBytesAreDownOnlyWhileAcquired)
{
    plat::InputDevice keyboard = plat::KeyboardOpen();
    std::uint8_t keys[plat::kKeyCount];
    plat::SetFakeScancode(SDL_SCANCODE_UP, true);
    EXPECT_FALSE(plat::KeyboardRead(keyboard, keys));
    ASSERT_TRUE(plat::DeviceAcquire(keyboard));
    ASSERT_TRUE(plat::KeyboardRead(keyboard, keys));
    for (int i = 0; i < plat::kKeyCount; ++i) EXPECT_EQ(keys[i], i == 200 ? 0x80 : 0) << i;
    plat::DeviceUnacquire(keyboard);
    EXPECT_FALSE(plat::KeyboardRead(keyboard, keys));
    plat::KeyboardClose(keyboard);
}

TEST_F(PlatInputTest, ControlKeysGiveTheirCharacters)
{
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x08), 8);
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x0D), 13);
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x1B), 27);
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x41), 0);
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x70), 0);
}
