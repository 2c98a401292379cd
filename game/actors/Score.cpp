// Score gains and the combo variables.
#include "Score.h"

#include "GameState.h"
#include "Player.h"

ScoreValue Score = {0, 0, 0};
i32 ExtendCounter = 0;

i32 Combo = 0;
i32 ComboTimer = 0;
i32 ComboKeepAlive = 0;
i32 ComboPeak = 0;
i32 bComboFlash = 0;
i32 ComboFlashTick = 0;
i32 BestCombo = 0;

namespace {

constexpr i32 kLastLifeCharacter = 2;
constexpr i32 kLastLifeFactor = 10;

}  // namespace

i32 Score_Gain(i32 base)
{
    const i32 gain = (CharaNo == kLastLifeCharacter && Player.lives == 1) ? base * kLastLifeFactor : base;
    Score.low += gain;
    ExtendCounter += gain;
    return gain;
}
