// Stage 1's timeline in one place: the scroll values at which its course
// turns, and the frames of its boss sequence (BossSequenceFrames, counted
// from the warning's first frame). Every step, draw and test of the stage
// names its marks from here.
#pragma once

#include "KestTypes.h"

// ---- Scroll marks ------------------------------------------------------------

// The opening talk runs while the scroll stands below this.
inline constexpr f32 kStage1OpeningScroll = 50.0f;
// The mid boss's stop: its talk, its fight and the talk after it lie
// below this; the script's middle rules look from 3150 on.
inline constexpr f32 kStage1MidBossScroll = 3250.0f;
inline constexpr f32 kStage1MidBossTalkScroll = 3150.0f;
// The mid boss slides in once the scroll has passed this.
inline constexpr f32 kStage1MidBossSlideInScroll = 3120.0f;
// The scroll stop of the mid boss's fight ends below this once her talk
// after the fight is read.
inline constexpr f32 kStage1MidBossResumeScroll = 3200.0f;
// While the scroll stands below this, a scroll stop is the mid boss's
// (her hit-point bar, her layer).
inline constexpr f32 kStage1MidBossAreaScroll = 3500.0f;
// The late talk before the boss lies below this; above it a scroll stop
// is the boss's.
inline constexpr f32 kStage1LateScroll = 6500.0f;
// The boss: its warning starts once the scroll has passed this; the boss's
// models, moves and hits belong to the scroll above it.
inline constexpr f32 kStage1BossScroll = 6750.0f;

// ---- Boss sequence frames ----------------------------------------------------

// The warning's sound stops.
inline constexpr i32 kStage1SeqWarningSoundEnd = 450;
// The boss music starts; the warning sign shows before it; from it on the
// boss's entrance hides the ground and the play layers. The skip does
// nothing on this one frame.
inline constexpr i32 kStage1SeqBossMusic = 500;
// The camera's approach and the name card start the frame after the music.
inline constexpr i32 kStage1SeqApproach = 501;
// The boss's second name call; the name card stands whole from the frame after.
inline constexpr i32 kStage1SeqSecondName = 1000;
// The name card's last frame is the one before this; the warning line of
// the script waits below it.
inline constexpr i32 kStage1SeqNameCardEnd = 1400;
// The fight: the warning ends, the camera is back, the entrance is over;
// the skip jumps here.
inline constexpr i32 kStage1SeqFight = 1401;

// ---- The boss's own frames ---------------------------------------------------

// The boss rises from the sequence's frame after this one.
inline constexpr i32 kStage1BossRiseAfter = 10;
// The ground bursts under the rising boss from this frame of the sequence
// to the one before the second.
inline constexpr i32 kStage1BossBurstFirst = 2;
inline constexpr i32 kStage1BossBurstEnd = 300;
// The laser sounds every 30 frames of the first phase (its timer passes 29).
inline constexpr i32 kStage1BossLaserLast = 29;
// The phases by the body's hit points: the second below the first value,
// the third and fourth below the others.
inline constexpr i32 kStage1BossPhase2Below = 900;
inline constexpr i32 kStage1BossPhase3Below = 600;
inline constexpr i32 kStage1BossPhase4Below = 300;
// The death flash by the right arm's timer: the square shrinks until the
// first value (the burst's sound on it), then two grow until the second.
inline constexpr i32 kStage1BossFlashGrow = 100;
inline constexpr i32 kStage1BossFlashEnd = 200;
