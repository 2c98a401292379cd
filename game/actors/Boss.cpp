// The boss runner: the table's phases, the death, the hits and the flash.
#include "Boss.h"

#include "Continue.h"
#include "GameState.h"
#include "Hit.h"
#include "Player.h"
#include "SoundTable.h"

namespace {

// The move of row `*phase`, then its end (`lastEnd` for the last row, null:
// it lasts); at the end the next row's entry. Whether the table moved on.
bool Step(const BossPhase* phases, i32 count, i32* phase, bool (*lastEnd)())
{
    const BossPhase& current = phases[*phase];
    current.move();
    bool (*end)() = *phase + 1 < count ? current.until : lastEnd;
    if (!end || !end()) return false;
    ++*phase;
    if (*phase < count && phases[*phase].enter) phases[*phase].enter();
    return true;
}

void Touch(const BossDescription& boss)
{
    if (boss.dead() || bWarning || Player.hitFlag || !boss.solid(Player.hitBox)) return;
    --Player.lives;
    Player.hitFlag = 1;
}

}  // namespace

void Boss_Run(const BossPhase* phases, i32 count, i32* phase)
{
    if (*phase < 0 || *phase >= count) return;
    Step(phases, count, phase, nullptr);
}

void Boss_Update(const BossDescription& boss)
{
    const i32 phase = *boss.phase;
    if (phase == boss.fightPhases) {
        boss.dying();
        if (boss.sunk()) StageClear_Start();
        return;
    }
    if (phase < 0 || phase > boss.fightPhases) return;
    if (!Step(boss.fight, boss.fightPhases, boss.phase, boss.dead) || *boss.phase < boss.fightPhases) return;
    boss.dies();
    PlaySe(SE_BOSS_DEATH);
}

void Boss_HitTests(const BossDescription& boss)
{
    if (boss.engaged && !boss.engaged()) return;
    if (boss.touchFirst) Touch(boss);
    BossTarget target{};
    if (boss.target(&target)) Hit_WeaponsVsBossPart(target);
    if (boss.guard) boss.guard();
    if (!boss.touchFirst) Touch(boss);
}

void Boss_DrawFlash(const BossDescription& boss, i32 slot)
{
    if (boss.drawFlash && boss.dead()) boss.drawFlash(slot);
}
