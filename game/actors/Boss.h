// The boss runner every boss runs on. A boss is a table of phases, each
// with its name, its entry (once, as it begins), its move (every frame of
// it) and its end; the runner moves the boss on to the next row in the
// frame a phase's end holds, so that the next phase's entry runs in that
// same frame and its first move in the next. A new boss is a new table.
#pragma once

#include "KestTypes.h"

struct BossPhase {
    const char* name;
    void (*enter)();  // null: nothing to set up
    void (*move)();
    bool (*until)();  // null: the phase lasts (the last one, the death)
};

// One frame of a boss that is in phase `*phase` (a row of `phases`; a
// number outside the table does nothing).
void Boss_Run(const BossPhase* phases, i32 count, i32* phase);
template <i32 N>
void Boss_Run(const BossPhase (&phases)[N], i32* phase)
{
    Boss_Run(phases, N, phase);
}
