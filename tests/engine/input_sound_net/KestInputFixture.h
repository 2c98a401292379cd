// A started input class over fake devices, configured as the game
// configures its one pad.
#pragma once

#include <SDL2/SDL_scancode.h>

#include "KestInput.h"
#include "KestManagerStart.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/input/PlatInput.h"

class KestInputTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetFakeInput(true);
        plat::ResetFakeInput();
    }
    void TearDown() override
    {
        KestInput::Finalize();
        plat::ResetFakeInput();
        plat::SetFakeInput(false);
        KestTestEnv::TearDown();
    }
    // Starts the class with the game's pad: keys Z X C V B on bits 4-8,
    // arrows on bits 0-3, joystick buttons 0-9 on bits 4-13.
    void StartGamePad()
    {
        ASSERT_TRUE(KestStartManager(KestInput::Initialize));
        KestInput::SetPadConfig(1, true, 30, 3);
        for (u32 b = 0; b < 10; ++b) KestInput::SetJoystickButton(0, 4 + b, b);
        const u32 buttonKeys[] = {KestScan::Z, KestScan::X, KestScan::C, KestScan::V, KestScan::B};
        for (u32 b = 0; b < 5; ++b) KestInput::SetKeyboardButton(0, KestPadBit::Button1 + b, buttonKeys[b]);
        KestInput::SetKeyboardButton(0, KestPadBit::Up, KestScan::Up);
        KestInput::SetKeyboardButton(0, KestPadBit::Down, KestScan::Down);
        KestInput::SetKeyboardButton(0, KestPadBit::Left, KestScan::Left);
        KestInput::SetKeyboardButton(0, KestPadBit::Right, KestScan::Right);
    }
    // The four views of one bit of pad 0, as a string "push pull hold repeat" of 0/1.
    static std::string Views(u32 bit)
    {
        std::string s;
        for (u32 kind = 0; kind < 4; ++kind) s += KestInput::GetPadData(0, kind, bit) ? '1' : '0';
        return s;
    }
};
