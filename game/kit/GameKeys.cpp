/*
 * Writes the pad mapping into KestInput and keeps its own copy of the joystick buttons on bits
 * 4-7, from which a button can be read back and named. Both set-up functions write the mapping and
 * the copy together, because the readers look only at the copy.
 */
#include "GameKeys.h"

#include <algorithm>

#include "KestInput.h"

namespace {

// Pad 0: joystick buttons 0-9 on pad bits 4-13, and the keys of bits 0-8
// (the arrows, Z, X, C, V, B).
constexpr i32 kRepeatDelay = 30;
constexpr i32 kRepeatInterval = 3;
constexpr u32 kPadButtons = 10;
constexpr u32 kPadKeys[] = {KestScan::Up, KestScan::Down, KestScan::Left, KestScan::Right, KestScan::Z,
                            KestScan::X,  KestScan::C,    KestScan::V,    KestScan::B};

// The joystick buttons on pad bits 4-7, as the last set-up left them.
constexpr u32 kFirstButtonBit = 4;
constexpr u32 kSetButtons = 4;
u32 s_padButtons[kSetButtons] = {0, 1, 2, 3};

}  // namespace

void Game_SetupKeys()
{
    KestInput::SetPadConfig(1, true, kRepeatDelay, kRepeatInterval);
    for (u32 button = 0; button < kPadButtons; ++button)
        KestInput::SetJoystickButton(0, KestPadBit::Button1 + button, button);
    for (u32 i = 0; i < kSetButtons; ++i) s_padButtons[i] = i;
    for (u32 bit = 0; bit < sizeof kPadKeys / sizeof kPadKeys[0]; ++bit)
        KestInput::SetKeyboardButton(0, bit, kPadKeys[bit]);
}

void Game_SetPadButtons(u32 b4, u32 b5, u32 b6, u32 b7)
{
    KestInput::SetJoystickButton(0, 4, b4);
    KestInput::SetJoystickButton(0, 5, b5);
    KestInput::SetJoystickButton(0, 6, b6);
    KestInput::SetJoystickButton(0, 7, b7);
    s_padButtons[0] = b4;
    s_padButtons[1] = b5;
    s_padButtons[2] = b6;
    s_padButtons[3] = b7;
}

u32 Game_PadButton(u32 bit)
{
    // Bits outside 4-7 have no copy, so the default mapping is worked out instead: bit 9 gives
    // button 5. A bit below 4 wraps round to a huge unsigned number.
    if (bit < kFirstButtonBit || bit >= kFirstButtonBit + kSetButtons) return bit - KestPadBit::Button1;
    return s_padButtons[bit - kFirstButtonBit];
}

const char* Game_PadButtonName(u32 bit)
{
    static const char* const kNames[kPadButtons] = {"１", "２", "３", "４", "５", "６", "７", "８", "９", "１０"};
    // The cap keeps a wrapped number, or a button of 10 or more, on the last of the ten names.
    return kNames[std::min(Game_PadButton(bit), kPadButtons - 1)];
}
