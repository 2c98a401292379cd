// Stage 1's script. The talk keys are here already, so that every talk
// opens, advances and closes; the rules that open the later talks, the
// boss sequence and the jewel come with the mid boss and the boss, and
// until then their calls do nothing.
#include "Stage1Script.h"

#include "GameState.h"
#include "Stage1.h"
#include "Stage1Boss.h"
#include "Stage1MidBoss.h"
#include "StageDialogue.h"

namespace {

// Per character: the first line after the opening talk (A), the first line
// of the mid-boss fight (D) and the first line after the mid-boss talk (H).
constexpr i32 kAfterOpening[3] = {2, 5, 2};
constexpr i32 kMidBossFight[3] = {13, 24, 15};
constexpr i32 kAfterMidBoss[3] = {16, 29, 20};

constexpr f32 kOpeningScroll = 50.0f;
constexpr f32 kMidBossScroll = 3250.0f;
constexpr f32 kLateScroll = 6500.0f;
constexpr f32 kBossScroll = 6750.0f;
constexpr i32 kJewelBreakEnd = 300;

i32 Chara()
{
    return (CharaNo >= 0 && CharaNo <= 2) ? CharaNo : 0;
}

void CloseTalk()
{
    bDemo = 0;
}

void CloseTalkAndStop()
{
    bDemo = 0;
    bScrollStop = 1;
}

void CloseChara0()
{
    const i32 mid = MidBoss.hitPoints;
    const i32 body = Stage1BossBody.hitPoints;
    if (ScrollValue < kOpeningScroll && strNo >= 2) CloseTalk();
    if (mid >= 0 && ScrollValue < kMidBossScroll && strNo >= 13) CloseTalkAndStop();
    if (ScrollValue < kLateScroll && strNo >= 16) CloseTalk();
    if (ScrollValue > kBossScroll && strNo >= 16 && body >= 1) CloseTalkAndStop();
    if (ScrollValue < kBossScroll && strNo >= 21 && body > 0) CloseTalk();
}

// Characters 1 and 2 share the shape of their rules, with their own lines.
struct CloseLines {
    i32 opening, midBoss, late, jewel, swordA, swordB, afterSword;
};
constexpr CloseLines kClose1 = {5, 24, 29, 30, 35, 36, 35};
constexpr CloseLines kClose2 = {2, 15, 20, 21, 25, 26, 26};

void CloseChara12(const CloseLines& c)
{
    const i32 mid = MidBoss.hitPoints;
    const i32 body = Stage1BossBody.hitPoints;
    if (ScrollValue < kOpeningScroll && strNo >= c.opening) CloseTalk();
    if (ScrollValue < kMidBossScroll && mid >= 0 && strNo >= c.midBoss) CloseTalkAndStop();
    if (ScrollValue < kLateScroll && strNo >= c.late) CloseTalk();
    if (JewelBreakFrames < kJewelBreakEnd && strNo >= c.jewel && body >= 1) CloseTalk();
    if (strNo == c.swordA || strNo == c.swordB) CloseTalk();
    if (ScrollValue < kBossScroll && strNo >= c.afterSword && body > 0) CloseTalk();
}

}  // namespace

i32 Stage1Script_WeaponLine()
{
    return kStage1WeaponLine[Chara()];
}

i32 Stage1Script_EndLine()
{
    return kStage1EndLine[Chara()];
}

void Stage1Script_Run() {}

void Stage1Script_BossSounds() {}

void Stage1Script_MoveCamera() {}

void Stage1Script_BossEnd() {}

void Stage1Script_Jewel() {}

void Stage1Script_SkipTalk()
{
    const i32 chara = Chara();
    const i32 mid = MidBoss.hitPoints;
    if (ScrollValue < kOpeningScroll) {
        bDemo = 0;
        strNo = kAfterOpening[chara];
    } else if (ScrollValue < kMidBossScroll && mid >= 1) {
        CloseTalkAndStop();
        strNo = kMidBossFight[chara];
    } else if (ScrollValue < kMidBossScroll && mid < 0) {
        CloseTalkAndStop();
        strNo = kAfterMidBoss[chara];
    } else if (ScrollValue > kLateScroll && Stage1BossBody.hitPoints < 0) {
        strNo = kStage1EndLine[chara];
    }
    // The jewel and strike talks cannot be skipped.
}

void Stage1Script_CloseTalk()
{
    switch (Chara()) {
        case 1:
            CloseChara12(kClose1);
            break;
        case 2:
            CloseChara12(kClose2);
            break;
        default:
            CloseChara0();
            break;
    }
}

void Stage1Script_SkipSequence() {}

void Stage1Script_DrawNameCard() {}

void Stage1Script_DrawJewelBreak() {}

void Stage1Script_DrawPortraits(i32) {}
