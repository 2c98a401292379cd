// Score gains and the combo variables.
#include "Score.h"

#include "GameState.h"
#include "Player.h"
#include "SoundTable.h"

// Gains pile up in the low part and the extend counter, and Score_Normalize then carries them
// upward and grants extends. Combo_Update lets the combo decay once ComboKeepAlive has run down.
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

void Score_Normalize()
{
    if (Score.middle >= kScorePartBase) {
        Score.high += Score.middle / kScorePartBase;
        Score.middle %= kScorePartBase;
    }
    if (Score.low >= kScorePartBase) {
        Score.middle += Score.low / kScorePartBase;
        Score.low %= kScorePartBase;
    }
    if (ExtendCounter > kExtendPoints) {
        // The surplus is dropped: 25,000,400 restarts at 0, and one call grants at most one
        // extend.
        ExtendCounter = 0;
        PlaySe(SE_EXTEND);
        if (Player.lives < kPlayerMaxStock) ++Player.lives;
        if (Player.bombs < kPlayerMaxStock) ++Player.bombs;
    }
}

void Combo_Update()
{
    if (ComboKeepAlive < 1 && Combo >= 1) {
        ComboKeepAlive = 0;
        // A loss leaves the timer at 1; the next call makes it 0, the one after 30, and 29 more
        // bring it back to 1, 31 in all.
        if (ComboTimer < 1)
            ComboTimer = kComboRestTimer;
        else
            --ComboTimer;
        if (ComboTimer == 1) --Combo;
    } else {
        ComboTimer = kComboRestTimer;
    }
}

ScoreValue Score_Carried(ScoreValue value)
{
    // Low goes first so one pass is enough: low 12345 and middle 9999 become 2345 and 0, with 1
    // added to high.
    value.middle += value.low / kScorePartBase;
    value.low %= kScorePartBase;
    value.high += value.middle / kScorePartBase;
    value.middle %= kScorePartBase;
    return value;
}

i32 Score_GainCombo(i32 base)
{
    // Combo 4 and base 100 give 500, or 5000 with the last-life factor on top.
    return Score_Gain((Combo + 1) * base);
}

void Score_Reset()
{
    Score = {0, 0, 0};
    ExtendCounter = 0;
    Combo_Reset();
}

void Combo_Reset()
{
    Combo = 0;
    ComboTimer = 0;
    ComboKeepAlive = 0;
    bComboFlash = 0;
    ComboPeak = Combo;
}
