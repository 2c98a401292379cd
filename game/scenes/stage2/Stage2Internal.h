// What stage 2's files share: its texture slots (its handles are those
// every stage holds, CurrentStage).
#pragma once

#include "KestTypes.h"

enum Stage2Slot : i32 {
    STAGE2_SLOT_ENEMY = 0,
    STAGE2_SLOT_CHIP1 = 1,
    STAGE2_SLOT_EFFECT = 2,
    STAGE2_SLOT_EFFECT2 = 3,
    STAGE2_SLOT_EFFECT3 = 4,
    STAGE2_SLOT_INTER = 5,
    STAGE2_SLOT_BOMB1 = 6,
    STAGE2_SLOT_SWORD = 7,
    STAGE2_SLOT_GAME_OVER = 8,
    STAGE2_SLOT_BOSS_NAME = 9,
    STAGE2_SLOT_CHIP2 = 10,
    STAGE2_SLOT_MAGMA1 = 11,
    STAGE2_SLOT_MAGMA4 = 14,
    STAGE2_SLOT_MAGMA5 = 15,
    STAGE2_SLOT_ALERT = 16,
    STAGE2_SLOT_CHIP3 = 17,
    STAGE2_SLOT_CHIP4 = 18,
    STAGE2_SLOT_CONTINUE = 19,
    STAGE2_SLOT_BOMB3 = 20,
    STAGE2_SLOT_EFFECT4 = 21,
    STAGE2_SLOT_RESULT = 22,
    STAGE2_SLOT_COUNT = 23,
};
