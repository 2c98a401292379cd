// What stage 1's files share: its texture slots and its own handles and
// counters, all set by its init and given back by its release.
#pragma once

#include "KestTypes.h"
#include "Stage.h"

enum Stage1Slot : i32 {
    STAGE1_SLOT_ENEMY = 0,
    STAGE1_SLOT_CHIP1 = 1,
    STAGE1_SLOT_EFFECT = 2,
    STAGE1_SLOT_EFFECT2 = 3,
    STAGE1_SLOT_EFFECT3 = 4,
    STAGE1_SLOT_INTER = 5,
    STAGE1_SLOT_BOMB1 = 6,
    STAGE1_SLOT_SWORD = 7,
    STAGE1_SLOT_GAME_OVER = 8,
    STAGE1_SLOT_BOSS_NAME = 9,
    STAGE1_SLOT_CHIP2 = 10,
    STAGE1_SLOT_CONTINUE = 11,
    STAGE1_SLOT_CHIP3 = 12,
    STAGE1_SLOT_CHIP4 = 13,
    STAGE1_SLOT_BOMB3 = 14,
    STAGE1_SLOT_EFFECT4 = 15,
    STAGE1_SLOT_RESULT = 16,
    STAGE1_SLOT_CHIP5 = 17,
    STAGE1_SLOT_COUNT = 18,
};

// What stage 1 holds beside what every stage holds (CurrentStage).
struct Stage1Scene {
    KestHandle jewel = KEST_NONE;
    KestHandle fog = KEST_NONE, shade = KEST_NONE, background = KEST_NONE;
    KestHandle rivalPortraits[kStagePortraitSlots] = {};
    f32 fogX = -20.0f, fogY = -20.0f;
    i32 fogFlagX = 1, fogFlagY = 1;
};

extern Stage1Scene Stage1;
