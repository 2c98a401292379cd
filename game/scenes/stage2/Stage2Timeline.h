// Stage 2's timeline in one place: the scroll values at which its course
// turns, and the frames of its boss sequence (BossSequenceFrames, counted
// from the warning's first frame). Every step, draw and test of the stage
// names its marks from here.
#pragma once

#include "KestTypes.h"

// ---- Scroll marks ------------------------------------------------------------

// The opening talk runs while the scroll stands below this.
inline constexpr f32 kStage2OpeningScroll = 50.0f;
// The warning stops the scroll once it has passed this value (it stands
// at 7501 for the rest of the stage); the boss's models show and the final
// talk runs above it.
inline constexpr f32 kStage2WarningScroll = 7500.0f;

// ---- Boss sequence frames ----------------------------------------------------

// The warning's sound stops.
inline constexpr i32 kStage2SeqWarningSoundEnd = 450;
// The boss music starts; the warning sign shows before it, and the field
// does not from it on until the sequence's end.
inline constexpr i32 kStage2SeqBossMusic = 500;
// The camera's three views of the rising boss start the frame after the
// music; a skip from here on keeps the music playing.
inline constexpr i32 kStage2SeqViews = 501;
// The boss's name card shows from here to the frame before the sequence's end.
inline constexpr i32 kStage2SeqNameCard = 901;
// The camera's turn around the boss starts here.
inline constexpr i32 kStage2SeqTurn = 1001;
// The sequence runs this many frames: the warning ends after this one.
inline constexpr i32 kStage2SeqEnd = 1300;
// The fight: the camera is back, the boss's bar shows; the skip jumps here.
inline constexpr i32 kStage2SeqFight = 1301;

// ---- The boss's own frames ---------------------------------------------------

// The entrance: the body rises from the sequence's frame after the first
// value, the arms sink from the one after the music's, the hands after
// the second value, the head after the third.
inline constexpr i32 kStage2BossBodyRiseAfter = 10;
inline constexpr i32 kStage2BossHandsSinkAfter = 600;
inline constexpr i32 kStage2BossHeadSinkAfter = 700;
// A dying part explodes on these frames of its timer (1 to the last).
inline constexpr i32 kStage2BossExplodeLast = 99;
// The death flash by the head's timer: the square shrinks from the frame
// after the first value to the one before the second (the burst's sound
// on it), then two grow until the last.
inline constexpr i32 kStage2BossFlashStart = 100;
inline constexpr i32 kStage2BossFlashGrow = 200;
inline constexpr i32 kStage2BossFlashLast = 299;
// The phases' ends: hands apart below the first of the head's hit points,
// sinking below the second; the sinking lasts until the head's timer
// reaches the third.
inline constexpr i32 kStage2BossHandsApartBelow = 650;
inline constexpr i32 kStage2BossSinkingBelow = 100;
inline constexpr i32 kStage2BossSinkingFrames = 401;
