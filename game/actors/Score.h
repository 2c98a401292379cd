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
