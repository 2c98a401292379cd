// Scene 0, the title: the logo, then the title picture with its menu
// (start, key configuration, exit), the key-configuration panel, and the
// high-score table after a while without a start.
#pragma once

#include "KestTypes.h"

// 1 at program start; the first title asks once whether to go full screen
// and clears it.
extern i32 TitleFirstRun;

// The menu rows.
enum TitleMenuRow : i32 {
    TITLE_ROW_START = 0,
    TITLE_ROW_KEY_CONFIG = 1,
    TITLE_ROW_EXIT = 2,
};

void Title_Init();
void Title_Move();
void Title_Draw();
void Title_Release();

void Title_UpdateInput();
void Title_UpdateKeyConfig();
void Title_UpdateKeyConfigCursor();
void Title_UpdateKeyConfigFade();
void Title_UpdateLogoFade();
void Title_UpdateFade();
void Title_DrawKeyConfig(i32 slot);

// The joystick button (0-8) each of the game buttons 4-7 is set to on the
// key-configuration panel.
inline constexpr i32 TITLE_BUTTON_ROWS = 4;
extern i32 TitleButtonValues[TITLE_BUTTON_ROWS];
// The panel's rule for row `row` (0-3): the highest button released on
// pad bits 4-12 this frame (bit i set in `released` for button i) becomes
// the row's value, then equal values are pushed apart, and a value above 8
// wraps to 0.
void Title_AssignButton(i32 row, u32 released, i32* values);
