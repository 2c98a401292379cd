#include "StageRunner.h"

#include "Scene.h"

namespace {

void (*s_trace)(const char*) = nullptr;

}  // namespace

void StageRunner_Move(const StageStep* steps, i32 count)
{
    for (i32 i = 0; i < count; ++i) {
        const u32 inits = Scene_InitCount();
        const bool ran = steps[i].run();
        if (ran && s_trace) s_trace(steps[i].name);
        // The fade may have ended the stage: nothing of it is touched again.
        if (Scene_InitCount() != inits) return;
    }
}

void StageRunner_SetTrace(void (*trace)(const char*))
{
    s_trace = trace;
}
