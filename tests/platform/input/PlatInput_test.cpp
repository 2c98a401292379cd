// label: input
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/input/PlatInput.h"

// Fake keys and focus belong to plat and not to the fixture, so they would carry over from one
// test to the next. Each test therefore starts on a reset fake keyboard, and the real input path
// is back once it ends.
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
    // Arrows, Delete and keypad Enter are the PC's extended keys, whose code is the plain one plus
    // 128: up is 72 + 128 = 200, keypad Enter 28 + 128 = 156. A real key without an engine code
    // (mute) gives 0, and so does a number outside SDL's range, below or above.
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
    // The count goes in as the room in events and comes back as the number written, so it is set
    // again before each read; left at 0 it would offer no room.
    std::uint32_t count = 4;
    ASSERT_TRUE(plat::KeyboardReadEvents(keyboard, events, &count));
    EXPECT_EQ(count, 0u);

    // A was held since before the opening, so its release is a change although its press was never
    // reported. Data is 0 for a release and 0x80 for a press, and the sequence keeps their order.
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

    // A to J are ten consecutive scancodes, all up at this point: ten presses for four places, so
    // six are lost.
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_J; ++s) plat::SetFakeScancode(s, true);
    count = 4;
    ASSERT_TRUE(plat::KeyboardReadEvents(keyboard, events, &count));
    EXPECT_EQ(count, 4u);
    count = 4;
    ASSERT_TRUE(plat::KeyboardReadEvents(keyboard, events, &count));
    EXPECT_EQ(count, 0u);  // the overflow is gone, not delayed

    // Without the focus a read fails and still writes the count, 4 becoming 0, and the device
    // cannot be acquired again.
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
    // The key goes down before the device is acquired and still shows afterwards: this read gives
    // the keys' present state, where the event read gives changes.
    plat::SetFakeScancode(SDL_SCANCODE_UP, true);
    EXPECT_FALSE(plat::KeyboardRead(keyboard, keys));
    ASSERT_TRUE(plat::DeviceAcquire(keyboard));
    ASSERT_TRUE(plat::KeyboardRead(keyboard, keys));
    // The array starts uninitialised, so the zeros also prove that the read fills all of it.
    for (int i = 0; i < plat::kKeyCount; ++i) EXPECT_EQ(keys[i], i == 200 ? 0x80 : 0) << i;
    plat::DeviceUnacquire(keyboard);
    EXPECT_FALSE(plat::KeyboardRead(keyboard, keys));
    plat::KeyboardClose(keyboard);
}

// Backspace, Return and Escape give their own number as the character; a letter (0x41) and a
// function key (0x70) give 0.
TEST_F(PlatInputTest, ControlKeysGiveTheirCharacters)
{
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x08), 8);
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x0D), 13);
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x1B), 27);
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x41), 0);
    EXPECT_EQ(plat::ControlCharacterOfVirtualKey(0x70), 0);
}

// The real joystick path, on one of SDL's virtual joysticks: axes, hat and
// buttons land in the record where the engine reads them.
TEST(PlatInputSdl, JoysticksFillTheRecord)
{
    plat::SetFakeInput(false);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 12, 1);
    ASSERT_GE(device, 0);
    // Device indices start at 0, and the machine may have joysticks of its own, hence at least
    // device + 1.
    ASSERT_GE(plat::JoystickAttachedCount(), device + 1);
    plat::InputDevice stick = plat::JoystickOpen(device);
    ASSERT_NE(stick, nullptr);
    plat::JoystickCaps caps;
    ASSERT_TRUE(plat::JoystickCapsOf(stick, &caps));
    EXPECT_EQ(caps.axes, 3);
    EXPECT_EQ(caps.buttons, 12);
    EXPECT_EQ(caps.povs, 1);
    std::int32_t min = 0, max = 0;
    ASSERT_TRUE(plat::JoystickAxisRange(stick, 0, &min, &max));
    EXPECT_EQ(min, -32768);
    EXPECT_EQ(max, 32767);

    // SDL finds a joystick by instance ID only while it is open, so this has to follow
    // JoystickOpen.
    SDL_Joystick* js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(js, nullptr);
    SDL_JoystickSetVirtualAxis(js, 0, -20000);
    SDL_JoystickSetVirtualAxis(js, 1, 30000);
    SDL_JoystickSetVirtualAxis(js, 2, 123);
    SDL_JoystickSetVirtualButton(js, 0, 1);
    SDL_JoystickSetVirtualButton(js, 11, 1);
    // Directions are hundredths of a degree clockwise from up: right and down together is 135
    // degrees, 13500. Up is 0, so centred needs a value of its own.
    const struct {
        Uint8 hat;
        std::uint32_t pov;
    } hats[] = {{SDL_HAT_CENTERED, plat::kPovCentred},
                {SDL_HAT_UP, 0},
                {SDL_HAT_RIGHT, 9000},
                {SDL_HAT_RIGHTDOWN, 13500},
                {SDL_HAT_LEFT, 27000},
                {SDL_HAT_LEFTUP, 31500}};
    ASSERT_TRUE(plat::DeviceAcquire(stick));
    for (const auto& h : hats) {
        SDL_JoystickSetVirtualHat(js, 0, h.hat);
        // Values set on a virtual joystick reach its readable state at SDL's next update, so the
        // poll comes before the read.
        plat::JoystickPoll(stick);
        plat::JoystickState s;
        ASSERT_TRUE(plat::JoystickRead(stick, &s));
        EXPECT_EQ(s.pov[0], h.pov) << int(h.hat);
        // The stick has one hat; the unused place must read centred, as 0 would mean up.
        EXPECT_EQ(s.pov[1], plat::kPovCentred);
        EXPECT_EQ(s.axis[0], -20000);
        EXPECT_EQ(s.axis[1], 30000);
        EXPECT_EQ(s.axis[2], 123);
        EXPECT_EQ(s.button[0], 0x80);
        EXPECT_EQ(s.button[1], 0);
        EXPECT_EQ(s.button[11], 0x80);
    }
    plat::JoystickClose(stick);
    SDL_JoystickDetachVirtual(device);
    plat::InputClose();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
