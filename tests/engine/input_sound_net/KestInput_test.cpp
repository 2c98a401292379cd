// label: input
#include <set>
#include <string>

#include "KestInputFixture.h"
#include "KestManagerStart.h"
#include "KestWorkArea.h"

namespace {

// Feeds KestInput from the platform layer's fake keys, joysticks, mouse and focus, and checks what
// a game would then read. A test sets the fake devices, calls a refresh, which takes one frame's
// sample, and reads the pad views, the device records or the key events. Joysticks are added
// before the manager starts. Push, pull and repeat depend on the frames before, so the number and
// order of refreshes matter. Pad bits 0 to 3 are up, down, left and right; buttons follow from bit
// 4.
plat::JoystickState CentredStick()
{
    plat::JoystickState s{};
    // s{} leaves a hat at 0, which is an angle (straight up) and not rest, so the centred value
    // has to be written to each hat.
    for (auto& pov : s.pov) pov = plat::kPovCentred;
    return s;
}

}  // namespace

// One key held over frames 1-40, released on 41, pressed again on 43:
// every view of its bit, frame by frame, against the repeat rule with
// delay 30 and interval 3.
TEST_F(KestInputTest, ViewsOfAHeldKeyFollowTheRepeatRule)
{
    StartGamePad();
    // Hold and the first repeat come one frame after the push, on 2. The next repeat comes after
    // the delay and one interval, 2 + 30 + 3 = 35, then one interval later on 38. The release on
    // 41 cancels the one due then, and the press on 43 starts the rule afresh, with a repeat on
    // 44.
    const std::set<int> push = {1, 43}, pull = {41}, repeat = {2, 35, 38, 44};
    for (int frame = 1; frame <= 45; ++frame) {
        const bool down = frame <= 40 || frame >= 43;
        plat::SetFakeScancode(SDL_SCANCODE_Z, down);
        KestInput::Refresh();
        // Hold leaves out the frame of the press, so 1 and 43 are push alone, and 41 is pull
        // alone.
        const bool held = (frame >= 2 && frame <= 40) || frame >= 44;
        std::string expected;
        expected += push.count(frame) ? '1' : '0';
        expected += pull.count(frame) ? '1' : '0';
        expected += held ? '1' : '0';
        expected += repeat.count(frame) ? '1' : '0';
        EXPECT_EQ(Views(4), expected) << "frame " << frame;
    }
}

TEST_F(KestInputTest, RepeatIntervalBelowOneRepeatsEveryFrameAfterTheDelay)
{
    StartGamePad();
    KestInput::SetPadConfig(1, true, 2, 0);
    plat::SetFakeScancode(SDL_SCANCODE_Z, true);
    std::string repeats;
    for (int frame = 1; frame <= 7; ++frame) {
        KestInput::Refresh();
        repeats += KestInput::GetPadData(0, KestPadDataKind::Repeat, 4) ? '1' : '0';
    }
    // An interval of 0 counts as 1: the first repeat is on frame 2, the next on 2 + 2 + 1 = 5, and
    // then one comes on each frame.
    EXPECT_EQ(repeats, "0100111");
}

// A disabled bit shows in no view but is still tracked: enabling it while
// it is held gives hold at once and no push.
TEST_F(KestInputTest, DisableMaskHidesTheViewsButKeepsTheState)
{
    StartGamePad();
    KestInput::SetPadDisableMask(0, 1u << 4);
    plat::SetFakeScancode(SDL_SCANCODE_Z, true);
    for (int frame = 1; frame <= 3; ++frame) {
        KestInput::Refresh();
        EXPECT_EQ(Views(4), "0000") << "frame " << frame;
    }
    EXPECT_EQ(Views(5), "0000");
    KestInput::SetPadDisableMask(0, 0);
    KestInput::Refresh();
    // This is frame 4 of the press. Push and the first repeat belonged to frames 1 and 2, and the
    // next repeat is not due until 35, so hold stands alone.
    EXPECT_EQ(Views(4), "0010");
}

// The game's keys reach their pad bits through the scan-code table.
TEST_F(KestInputTest, GameKeysSetTheirPadBits)
{
    StartGamePad();
    const struct {
        SDL_Scancode key;
        u32 bit;
    } cases[] = {
        {SDL_SCANCODE_UP, 0},    {SDL_SCANCODE_DOWN, 1}, {SDL_SCANCODE_LEFT, 2},
        {SDL_SCANCODE_RIGHT, 3}, {SDL_SCANCODE_Z, 4},    {SDL_SCANCODE_X, 5},
        {SDL_SCANCODE_C, 6},     {SDL_SCANCODE_V, 7},    {SDL_SCANCODE_B, 8},
    };
    for (const auto& c : cases) {
        plat::SetFakeScancode(c.key, true);
        KestInput::Refresh();
        for (u32 bit = 0; bit < KestPadBit::Count; ++bit) {
            EXPECT_EQ(KestInput::GetPadData(0, KestPadDataKind::Push, bit), bit == c.bit) << c.key << " bit " << bit;
        }
        plat::SetFakeScancode(c.key, false);
        KestInput::Refresh();
    }
    // A key that is mapped nowhere sets nothing, and key code 0 is never down.
    plat::SetFakeScancode(SDL_SCANCODE_Q, true);
    KestInput::Refresh();
    EXPECT_TRUE(KestInput::GetKeyData(KestScan::Q));
    for (u32 bit = 0; bit < KestPadBit::Count; ++bit)
        EXPECT_FALSE(KestInput::GetPadData(0, KestPadDataKind::Push, bit));
}

TEST_F(KestInputTest, KeyAndJoystickButtonOnOneBitActAsOne)
{
    plat::AddFakeJoystick("pad", 2, 10, 1);
    StartGamePad();
    plat::JoystickState s = CentredStick();
    const auto frame = [&](bool key, bool button) {
        plat::SetFakeScancode(SDL_SCANCODE_Z, key);
        s.button[0] = button ? 0x80 : 0;
        plat::SetFakeJoystickState(0, s);
        KestInput::Refresh();
        return Views(4);
    };
    EXPECT_EQ(frame(true, false), "1000");
    // The button joins while the key is down, so there is no second push; this is the second frame
    // of one press, with its first repeat. Letting go of the key next gives no pull, because the
    // button still holds the bit.
    EXPECT_EQ(frame(true, true), "0011");
    EXPECT_EQ(frame(false, true), "0010");
    EXPECT_EQ(frame(false, false), "0100");
}

TEST_F(KestInputTest, PadCountZeroLeavesEveryViewEmpty)
{
    ASSERT_TRUE(KestStartManager(KestInput::Initialize));
    KestInput::SetKeyboardButton(0, KestPadBit::Button1, KestScan::Z);
    plat::SetFakeScancode(SDL_SCANCODE_Z, true);
    KestInput::Refresh();
    // By the second refresh a pad that was counted would show "0011", as on frame 2 of a held key.
    KestInput::Refresh();
    EXPECT_EQ(Views(4), "0000");
    EXPECT_TRUE(KestInput::GetKeyData(KestScan::Z));
}

// Axes are scaled to +-65535 over the half-range and set a direction only
// beyond +-32768; hats become degrees, buttons 0 or 1.
TEST_F(KestInputTest, JoystickRecordsAreDecodedAndThresholded)
{
    plat::AddFakeJoystick("pad", 2, 10, 1);
    plat::AddFakeJoystick("wide", 2, 4, 0);
    plat::SetFakeJoystickRange(1, 0, 1000);
    StartGamePad();
    KestInput::SetPadConfig(2, false, 30, 3);
    const struct {
        int stick;
        i32 x, y;
        // Scaling drops the fraction towards zero: on stick 1, (751 - 500) * 65535 / 500 =
        // 32898.57 gives 32898, and 750 gives 32767, below the threshold.
        i32 scaledX;
        const char* dirs;  // up down left right
    } cases[] = {
        {0, 0, 0, 0, "0000"},
        {0, 16384, 0, 32768, "0000"},  // exactly +32768: no direction
        {0, 16385, 0, 32770, "0001"},
        {0, -16384, 0, -32768, "0000"},  // exactly -32768
        {0, -16385, 16385, -32770, "0110"},
        {0, 32767, -32768, 65535, "1001"},
        {1, 750, 500, 32767, "0000"},  // centre 500, half-range 500
        {1, 751, 0, 32898, "1001"},
        {1, 0, 1000, -65535, "0110"},
    };
    for (const auto& c : cases) {
        plat::JoystickState s = CentredStick();
        s.axis[0] = c.x;
        s.axis[1] = c.y;
        plat::SetFakeJoystickState(c.stick, s);
        KestInput::Refresh();
        KestJoystickState out;
        ASSERT_TRUE(KestInput::GetJoystickData(c.stick, &out));
        EXPECT_EQ(out.x, c.scaledX) << c.x;
        std::string dirs;
        for (u32 bit = 0; bit < 4; ++bit) {
            // Either view counts as on, so a direction carried over from the case before, which
            // shows as hold and not push, would still be read.
            const bool on = KestInput::GetPadData(c.stick, KestPadDataKind::Push, bit) ||
                            KestInput::GetPadData(c.stick, KestPadDataKind::Hold, bit);
            dirs += on ? '1' : '0';
        }
        EXPECT_EQ(dirs, c.dirs) << "stick " << c.stick << " x " << c.x << " y " << c.y;
    }

    plat::JoystickState s = CentredStick();
    // Hats arrive in hundredths of a degree and lose the fraction: 4550 gives 45. A low word of
    // 0xFFFF means centred and gives -1, even without the high word set.
    s.pov[1] = 9000;
    s.pov[2] = 0x0000FFFF;
    s.pov[3] = 4550;
    s.button[3] = 0x80;
    // The top bit of the byte makes a button down: 0x80 gives 1, 0x7F gives 0.
    s.button[4] = 0x7F;
    s.slider[0] = 1234;
    plat::SetFakeJoystickState(0, s);
    KestInput::Refresh();
    KestJoystickState out;
    ASSERT_TRUE(KestInput::GetJoystickData(0, &out));
    EXPECT_EQ(out.pov[0], -1);
    EXPECT_EQ(out.pov[1], 90);
    EXPECT_EQ(out.pov[2], -1);
    EXPECT_EQ(out.pov[3], 45);
    EXPECT_EQ(out.button[3], 1);
    EXPECT_EQ(out.button[4], 0);
    EXPECT_EQ(out.slider[0], 1234);
    EXPECT_FALSE(KestInput::GetJoystickData(2, &out));
}

// Unset map entries follow joystick button 0: with no map every button bit
// does, with the game's map (buttons 0-9 on bits 4-13) bits 4 and 14-19.
TEST_F(KestInputTest, JoystickButtonZeroDrivesUnsetMapEntries)
{
    plat::AddFakeJoystick("pad", 2, 10, 1);
    plat::AddFakeJoystick("pad", 2, 10, 1);
    StartGamePad();
    KestInput::SetPadConfig(2, false, 30, 3);
    plat::JoystickState s = CentredStick();
    s.button[0] = 0x80;
    plat::SetFakeJoystickState(0, s);
    plat::SetFakeJoystickState(1, s);
    KestInput::Refresh();
    for (u32 bit = 0; bit < KestPadBit::Count; ++bit) {
        // Pad 0 has the game's map and pad 1 has none. Bits 0 to 3 are directions, not button
        // entries, so they stay clear on both with the sticks centred.
        const bool gameMapped = bit == 4 || bit >= 14;
        EXPECT_EQ(KestInput::GetPadData(0, KestPadDataKind::Push, bit), gameMapped) << "bit " << bit;
        EXPECT_EQ(KestInput::GetPadData(1, KestPadDataKind::Push, bit), bit >= 4) << "bit " << bit;
    }
}

TEST_F(KestInputTest, FailedJoystickReadClearsItsState)
{
    plat::AddFakeJoystick("pad", 2, 10, 1);
    StartGamePad();
    plat::JoystickState s = CentredStick();
    s.axis[0] = 32767;
    s.button[1] = 0x80;
    plat::SetFakeJoystickState(0, s);
    KestInput::Refresh();
    EXPECT_TRUE(KestInput::GetPadData(0, KestPadDataKind::Push, KestPadBit::Right));
    plat::SetFakeJoystickFailing(0, true);
    // The read that fails still counts as a frame with everything released, so what was down turns
    // into a pull on its pad bit. Button 1 is on bit 5, hence Views(5).
    KestInput::Refresh();
    KestJoystickState out;
    EXPECT_TRUE(KestInput::GetJoystickData(0, &out));
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.button[1], 0);
    EXPECT_EQ(Views(5), "0100");
    EXPECT_TRUE(KestInput::GetPadData(0, KestPadDataKind::Pull, KestPadBit::Right));
}

// Without the focus the keyboard reads as released; it is acquired again
// by the first failed read after the focus returns.
TEST_F(KestInputTest, KeyboardReadsReleasedWithoutTheFocus)
{
    StartGamePad();
    plat::SetFakeScancode(SDL_SCANCODE_Z, true);
    // RefreshKeyboard returns 256 for a good read and 0 for a failed one. The read after the focus
    // comes back still fails, but acquires the device, so the one after it succeeds.
    EXPECT_EQ(KestInput::RefreshKeyboard(), 256u);
    EXPECT_TRUE(KestInput::GetKeyData(KestScan::Z));
    plat::SetFakeFocus(false);
    EXPECT_EQ(KestInput::RefreshKeyboard(), 0u);
    EXPECT_FALSE(KestInput::GetKeyData(KestScan::Z));
    plat::SetFakeFocus(true);
    EXPECT_EQ(KestInput::RefreshKeyboard(), 0u);
    EXPECT_EQ(KestInput::RefreshKeyboard(), 256u);
    EXPECT_TRUE(KestInput::GetKeyData(KestScan::Z));
}

// Key-downs give their code; a key-up leaves the caller's code as it was.
TEST_F(KestInputTest, KeyEventsReportKeyDowns)
{
    StartGamePad();
    plat::SetFakeScancode(SDL_SCANCODE_X, true);
    KestInput::Refresh();
    u32 code = 0;
    EXPECT_TRUE(KestInput::GetKeyEvent(&code));
    // 45 is the DirectInput scan code of X (0x2D), so the event carries the engine's code and not
    // SDL's.
    EXPECT_EQ(code, 45u);
    EXPECT_FALSE(KestInput::GetKeyEvent(&code));

    plat::SetFakeScancode(SDL_SCANCODE_X, false);
    KestInput::Refresh();
    code = 0;
    EXPECT_FALSE(KestInput::GetKeyEvent(&code));  // a key-up, code stays 0
    code = 7;
    KestInput::RefreshKeyEvents();
    EXPECT_FALSE(KestInput::GetKeyEvent(&code));  // nothing new

    plat::SetFakeScancode(SDL_SCANCODE_C, true);
    KestInput::RefreshKeyEvents();
    KestInput::ClearKeyEvents();
    EXPECT_FALSE(KestInput::GetKeyEvent(&code));
}

TEST_F(KestInputTest, MouseButtonsDoubleClicksAndWheel)
{
    StartGamePad();
    const bool downs[] = {true, true, true, false, false};
    // The state reads as two bits: 2 for down now plus 1 for down at the refresh before. The
    // sequence down, down, down, up, up thus gives 2, 3, 3, 1, 0.
    const KestMouseButtonState states[] = {2, 3, 3, 1, 0};
    KestMouseData m;
    for (int i = 0; i < 5; ++i) {
        plat::SetFakeMouse(10 + i, 20, downs[i], false, false);
        // The double click is forwarded before the Refresh of frame 1 and shows in that frame
        // alone; frame 2 is back to 0 though the button is still down.
        if (i == 1) KestInput::SetDoubleClickLeft();
        KestInput::Refresh();
        KestInput::GetMouseData(&m);
        EXPECT_EQ(m.stateLeft, states[i]) << "frame " << i;
        EXPECT_EQ(m.downLeft, downs[i] ? 1 : 0);
        EXPECT_EQ(m.doubleClickLeft, i == 1 ? 1 : 0) << "frame " << i;
        EXPECT_EQ(m.stateRight, 0u);
        EXPECT_EQ(m.x, 10 + i);
    }
    KestInput::AddMouseWheel(120);
    KestInput::AddMouseWheel(-360);
    KestInput::Refresh();
    KestInput::GetMouseData(&m);
    // Turns add up between refreshes: 120 - 360 = -240.
    EXPECT_EQ(m.wheel, -240);
}

TEST_F(KestInputTest, WindowForwardsDoNothingBeforeTheStart)
{
    KestInput::AddMouseWheel(120);
    KestInput::SetDoubleClickLeft();
    KestInput::SetDoubleClickRight();
    KestInput::SetDoubleClickCenter();
    KestInput::Refresh();
    EXPECT_FALSE(KestInput::GetPadData(0, KestPadDataKind::Push, 0));
    EXPECT_EQ(g_workArea->input.mouse.wheel, 0);
}

TEST_F(KestInputTest, CursorHelpersMoveOnTheRepeatView)
{
    StartGamePad();
    const struct {
        // Takes the pad, the cursor and the item count. With 5 items the cursor runs from 0 to 4;
        // the result is the bit number of the direction moved (2 for left, say), or 21 when the
        // cursor stays.
        u32 (*move)(u32, i32*, i32);
        u32 repeat;  // repeat mask
        i32 cursor;
        i32 cursorAfter;
        u32 result;
    } cases[] = {
        {KestInput::CursorUpDownLoop, 1u << 0, 0, 4, 0},
        {KestInput::CursorUpDownLoop, 1u << 1, 4, 0, 1},
        {KestInput::CursorUpDownLoop, 1u << 1, 2, 3, 1},
        {KestInput::CursorUpDownLoop, 0, 2, 2, 21},
        {KestInput::CursorUpDown, 1u << 0, 0, 0, 21},
        {KestInput::CursorUpDown, (1u << 0) | (1u << 1), 0, 0, 21},  // up wins even when it cannot move
        {KestInput::CursorUpDown, 1u << 1, 4, 4, 21},
        {KestInput::CursorUpDown, 1u << 0, 3, 2, 0},
        {KestInput::CursorLeftRightLoop, 1u << 2, 0, 4, 2},
        {KestInput::CursorLeftRightLoop, 1u << 3, 4, 0, 3},
        {KestInput::CursorLeftRight, 1u << 3, 1, 2, 3},
        {KestInput::CursorLeftRight, 1u << 2, 0, 0, 21},
    };
    for (const auto& c : cases) {
        KestInput::SetPadData(0, KestPadDataKind::Repeat, c.repeat);
        i32 cursor = c.cursor;
        EXPECT_EQ(c.move(0, &cursor, 5), c.result) << "repeat " << c.repeat << " cursor " << c.cursor;
        EXPECT_EQ(cursor, c.cursorAfter);
    }
}

TEST_F(KestInputTest, StartLogsDevicesAndFailsOnlyWithoutTheInputObject)
{
    StartLog();
    plat::AddFakeJoystick("Test Pad", 2, 10, 1);
    ASSERT_TRUE(KestStartManager(KestInput::Initialize));
    // Finalize comes before the log is read because the release lines are among those looked for.
    KestInput::Finalize();
    const std::string log = ReadLog();
    for (const char* heading : {"KestInputクラスの初期化", "KestInputクラスの解放"})
        EXPECT_NE(log.find(heading), std::string::npos) << heading;
    // Each report is a line of its own.
    for (const char* line :
         {"キー キーボード", "使用可能な最大ジョイスティック数 [16]", "Test Pad", "2軸 10ボタン 1Pov",
          "ForceFeedback　[NO]", "X軸 ( -32768 ～ 32767 )", "POV", "ジョイスティック用デバイスの解放 [0]",
          "キーボード用デバイスの解放", "DirectInputオブジェクトの解放"}) {
        EXPECT_NE(log.find(std::string(line) + "<BR>\r\n"), std::string::npos) << line;
    }

    plat::SetFakeInputRefused(true);
    EXPECT_FALSE(KestStartManager(KestInput::Initialize));
    const std::string failed = ReadLog();
    EXPECT_NE(failed.find("エラー : DirectInputオブジェクトの生成に失敗"), std::string::npos);
    EXPECT_NE(failed.find("[ DirectX8.1以降をインストールしてください ]"), std::string::npos);
}
