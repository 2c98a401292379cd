// The stage runner both stages run on. A stage is a table of named steps:
// the runner runs them in order each frame, stops the frame once a step has
// ended the scene (the stage's objects are then no longer its own), and
// names every step that ran to a trace. What every stage holds and the
// steps and helpers they share are in Stage.h.
#pragma once

#include "KestTypes.h"

// One step of a stage frame: its name for the trace, and the step, which
// says whether its condition held (whether it ran).
struct StageStep {
    const char* name;
    bool (*run)();
};

// One frame of a stage: its steps in their order.
void StageRunner_Move(const StageStep* steps, i32 count);
template <i32 N>
void StageRunner_Move(const StageStep (&steps)[N])
{
    StageRunner_Move(steps, N);
}
// Test seam: every step of a stage's move that runs is reported by name,
// in order; null stops the reports.
void StageRunner_SetTrace(void (*trace)(const char* step));
