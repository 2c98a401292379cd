#include "Boss.h"

void Boss_Run(const BossPhase* phases, i32 count, i32* phase)
{
    if (*phase < 0 || *phase >= count) return;
    const BossPhase& current = phases[*phase];
    current.move();
    if (!current.until || !current.until() || *phase + 1 >= count) return;
    ++*phase;
    if (phases[*phase].enter) phases[*phase].enter();
}
