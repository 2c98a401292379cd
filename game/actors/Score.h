// The score of a run in three base-10000 parts, the sum of gains towards the
// next extend, and the combo that multiplies every gain.
#pragma once

#include "KestTypes.h"

struct ScoreValue {
    i32 low;
    i32 middle;
    i32 high;
};

extern ScoreValue Score;
extern i32 ExtendCounter;

// The combo: current value, decay timer, kills keeping it alive, previous
// peak, the new-peak flash, and the best since the program started.
extern i32 Combo;
extern i32 ComboTimer;
extern i32 ComboKeepAlive;
extern i32 ComboPeak;
extern i32 bComboFlash;
extern i32 ComboFlashTick;
extern i32 BestCombo;

// Adds a gain of `base` points to the low part and to the extend counter,
// ten times over while character 2 plays on its last life; returns what was
// added.
i32 Score_Gain(i32 base);
// The gain of a hit or a kill: (combo + 1) x `base`, through Score_Gain.
i32 Score_GainCombo(i32 base);

inline constexpr i32 kScorePartBase = 10000;
inline constexpr i32 kExtendPoints = 25000000;
inline constexpr i32 kComboRestTimer = 30;

// Once per frame of free play: the middle part's carry, then the low
// part's (so a middle part the low carry takes to 10000 is carried one call
// later), then the extend: a life and a bomb (each at most 8) and the
// extend sound once the extend counter has passed 25,000,000.
void Score_Normalize();
// Right after Score_Normalize: once nothing keeps the combo alive it loses
// a point after 29 frames and one more every 31 frames.
void Combo_Update();

// A score with every part carried (low into middle into high): the value
// to rank, store or show. The high part is left as it grows.
ScoreValue Score_Carried(ScoreValue value);

// Stage 1's init: score, extend counter and combo from zero (the best
// combo stays). Stage 2's init: the combo only.
void Score_Reset();
void Combo_Reset();
