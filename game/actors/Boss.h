// The boss runner every boss runs on. A boss is a table of phases, each
// with its name, its entry (once, as it begins), its move (every frame of
// it) and its end; the runner moves the boss on to the next row in the
// frame a phase's end holds, so that the next phase's entry runs in that
// same frame and its first move in the next. Around the table the runner
// does what every boss does the same way: its death, its hits and its
// flash. A new boss is a new table and a new description.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct BossTarget;

struct BossPhase {
    const char* name;
    void (*enter)();  // null: nothing to set up
    void (*move)();
    bool (*until)();  // null: the phase lasts (the last one)
};

// One frame of a table in phase `*phase` (a row of `phases`; a number
// outside the table does nothing). The last row lasts.
void Boss_Run(const BossPhase* phases, i32 count, i32* phase);
template <i32 N>
void Boss_Run(const BossPhase (&phases)[N], i32* phase)
{
    Boss_Run(phases, N, phase);
}

// A boss for the runner: its fighting phases and what is its own in the
// rules every boss shares.
// - The death: the fight's last phase ends when `dead` holds (the earlier
//   ones by their own ends, so a boss passes each phase once); the phase
//   word then holds `fightPhases`, the dying: `dies` runs once with the
//   death sound, `dying` every frame after, and the tally starts once
//   `sunk` holds.
// - The hits, each frame while `engaged` holds (null: always): the
//   player's weapons against what `target` names (nothing when it returns
//   false), then `guard`, what else the boss does to the weapons (a seal,
//   shields, a flame; null: nothing). While the boss lives, no warning runs
//   and the player's hit flag is clear, the player's hit box touching what
//   `solid` holds costs a life; before the weapons when `touchFirst`, else
//   after them.
// - The flash: `drawFlash` while the boss is dead.
struct BossDescription {
    const BossPhase* fight;
    i32 fightPhases;
    i32* phase;
    bool (*dead)();
    void (*dies)();
    void (*dying)();
    bool (*sunk)();
    bool (*engaged)();
    bool (*target)(BossTarget* out);
    void (*guard)();
    bool (*solid)(const HitBox& player);
    bool touchFirst;
    void (*drawFlash)(i32 slot);
};

// One frame of the boss: a phase of its fight, or of its dying.
void Boss_Update(const BossDescription& boss);
// The frame's hits between the boss and the player.
void Boss_HitTests(const BossDescription& boss);
// The boss's death flash into the texture of `slot`.
void Boss_DrawFlash(const BossDescription& boss, i32 slot);
