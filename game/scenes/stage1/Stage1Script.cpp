// Stage 1's script: the rules that open and close the talks by scroll
// value, talk line and the bosses' hit points, per character; the boss
// sequence's sounds, camera and name card; the jewel's breaking and the
// rival's return.
#include "Stage1Script.h"

#include <algorithm>

#include "Game3D.h"
#include "GameColours.h"
#include "GameState.h"
#include "KestAnimation.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage1.h"
#include "Stage1Boss.h"
#include "Stage1Internal.h"
#include "Stage1MidBoss.h"
#include "Stage1Timeline.h"
#include "StageDialogue.h"

namespace {

// Per character: the first line after the opening talk (A), the first line
// of the mid-boss fight (D) and the first line after the mid-boss talk (H).
constexpr i32 kAfterOpening[3] = {2, 5, 2};
constexpr i32 kMidBossFight[3] = {13, 24, 15};
constexpr i32 kAfterMidBoss[3] = {16, 29, 20};

// The rest of the per-character lines of the course.
struct CourseLines {
    i32 slideIn;       // B: the mid boss slides in while strNo <=
    i32 reopen;        // C: the mid-boss talk reopens while strNo <=
    i32 defeatTalk;    // her defeat talk reopens while strNo <=
    i32 lateBound;     // I: the scroll bound of the close rule with H
    i32 warningLine;   // J: the warning starts while strNo <=
    i32 jewelLine;     // K: the jewel talk's line
    i32 afterBreak;    // L: the talk after the jewel's breaking reopens while strNo <=
    i32 afterJewel;    // N: the first line after the jewel talks
    i32 afterStrike;   // O: the first line after the strike talk
    i32 rivalReturn;   // P: the rival comes back from this line
    i32 breakWarning;  // the breaking's warning from this line (characters 0 and 2)
};
constexpr CourseLines kCourse[3] = {
    {12, 12, 15, 6500, 16, 16, 20, 21, 22, 22, 17},
    {18, 14, 14, 6500, 29, 29, 31, 35, 36, 35, 0},
    {13, 13, 13, 4500, 20, 20, 21, 25, 26, 26, 20},
};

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
    if (ScrollValue < kStage1OpeningScroll && strNo >= 2) CloseTalk();
    if (mid >= 0 && ScrollValue < kStage1MidBossScroll && strNo >= 13) CloseTalkAndStop();
    if (ScrollValue < kStage1LateScroll && strNo >= 16) CloseTalk();
    if (ScrollValue > kStage1BossScroll && strNo >= 16 && body >= 1) CloseTalkAndStop();
    if (ScrollValue < kStage1BossScroll && strNo >= 21 && body > 0) CloseTalk();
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
    if (ScrollValue < kStage1OpeningScroll && strNo >= c.opening) CloseTalk();
    if (ScrollValue < kStage1MidBossScroll && mid >= 0 && strNo >= c.midBoss) CloseTalkAndStop();
    if (ScrollValue < kStage1LateScroll && strNo >= c.late) CloseTalk();
    if (JewelBreakFrames < kJewelBreakEnd && strNo >= c.jewel && body >= 1) CloseTalk();
    if (strNo == c.swordA || strNo == c.swordB) CloseTalk();
    if (ScrollValue < kStage1BossScroll && strNo >= c.afterSword && body > 0) CloseTalk();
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

bool Stage1Script_Run()
{
    const i32 chara = Chara();
    const CourseLines& c = kCourse[chara];
    const i32 jewel = Stage1BossRArm.hitPoints;
    const i32 seal = Stage1BossLArm.hitPoints;
    if (strNo >= kStage1EndLine[chara]) {
        StopBgm(MUSIC_BOSS);
        Stage_StartFadeOut();
    }
    if (strNo >= c.afterStrike && Stage1BossBody.hitPoints >= 0) bDemo = 0;
    if (strNo >= c.afterJewel && seal >= 0) bWarning = bDemo = 0;
    if (chara == 1 && jewel < 0 && strNo <= 29) bDemo = 1;
    if (chara == 1 && jewel < 0 && strNo >= 30 && JewelBreakFrames < kJewelBreakEnd) {
        bWarning = 1;
        bDemo = 0;
    }
    if (JewelBreakFrames > kJewelBreakEnd && strNo <= c.afterBreak) bDemo = 1;
    if (chara != 2 && strNo >= c.afterJewel) bWarning = 0;
    if (chara != 1 && jewel < 0 && strNo >= c.breakWarning && JewelBreakFrames < kJewelBreakEnd) bWarning = 1;
    if (chara != 1 && jewel < 0 && strNo == c.jewelLine) bDemo = 1;
    if (ScrollValue > kStage1MidBossSlideInScroll && strNo <= c.slideIn) {
        MidBoss.x = 304.0f;
        if (MidBoss.y < 100.0f) MidBoss.y += 5.0f;
    }
    if (ScrollValue > kStage1MidBossTalkScroll && strNo <= c.reopen) bDemo = 1;
    if (ScrollValue > kStage1MidBossTalkScroll && MidBoss.hitPoints < 0 && strNo <= c.defeatTalk) bDemo = 1;
    if (ScrollValue > kStage1MidBossTalkScroll && strNo >= kAfterMidBoss[chara] &&
        ScrollValue < static_cast<f32>(c.lateBound) && MidBoss.hitPoints < 0)
        bDemo = 0;
    if (ScrollValue > kStage1BossScroll && strNo <= c.warningLine && BossSequenceFrames < kStage1SeqNameCardEnd) {
        bWarning = 1;
        bScrollStop = 1;
    }
    return true;
}

bool Stage1Script_BossSounds()
{
    if (!bWarning) return true;
    const i32 f = BossSequenceFrames;
    if (f == kStage1SeqWarningSoundEnd) StopSe(SE_WARNING);
    if (f == kStage1SeqBossMusic) LoopBgm(MUSIC_BOSS);
    if (f >= 520 && f <= 760 && (f - 520) % 60 == 0) PlaySe(SE_BOSS_NAME1);
    if (f == kStage1SeqSecondName) PlaySe(SE_BOSS_NAME2);
    return true;
}

void Stage1Script_MoveCamera()
{
    const i32 f = BossSequenceFrames;
    if (f >= kStage1SeqApproach && f <= 919) {
        ++CameraLerpFrames;
        Stage1EyeY = static_cast<f32>(KestAnimation::Linear(kRestEye.y, 4.0f, 440, CameraLerpFrames));
        Stage1EyeZ = static_cast<f32>(KestAnimation::Linear(kRestEye.z, -4.0f, 440, CameraLerpFrames));
        Stage1TargetY = static_cast<f32>(KestAnimation::Linear(0.0f, 5.0f, 440, CameraLerpFrames));
        CameraEye = {Stage1EyeX, Stage1EyeY, Stage1EyeZ};
        CameraTarget = {Stage1TargetX, Stage1TargetY, Stage1TargetZ};
    }
    // 1.2 degrees per frame about the vertical axis (1.2 x 65536 / 360, truncated).
    if (f >= 1101 && f <= 1399) CameraEye.RotationY(218);
    if (f >= kStage1SeqFight) {
        Stage1EyeX = kRestEye.x, Stage1EyeY = kRestEye.y, Stage1EyeZ = kRestEye.z;
        Stage1TargetX = Stage1TargetY = Stage1TargetZ = 0.0f;
        CameraEye = {Stage1EyeX, Stage1EyeY, Stage1EyeZ};
        CameraTarget = {Stage1TargetX, Stage1TargetY, Stage1TargetZ};
    }
}

bool Stage1Script_BossEnd()
{
    if (Stage1BossBody.hitPoints >= 0 || Stage1BossBody.height >= -4.0f || bTally) return true;
    MidBoss.x = 304.0f;
    if (MidBoss.y < 100.0f && strNo >= kCourse[Chara()].rivalReturn) MidBoss.y += 7.0f;
    return true;
}

bool Stage1Script_Jewel()
{
    if (Stage1BossRArm.hitPoints < 0 && bWarning && !bDemo) ++JewelBreakFrames;
    if (Stage1BossLArm.hitPoints == -1) {
        Stage1BossLArm.hitPoints = -2;
        PlaySe(SE_BOSS_DAMAGE);
        bDemo = 1;
    }
    return true;
}

void Stage1Script_SkipTalk()
{
    const i32 chara = Chara();
    const i32 mid = MidBoss.hitPoints;
    if (ScrollValue < kStage1OpeningScroll) {
        bDemo = 0;
        strNo = kAfterOpening[chara];
    } else if (ScrollValue < kStage1MidBossScroll && mid >= 1) {
        CloseTalkAndStop();
        strNo = kMidBossFight[chara];
    } else if (ScrollValue < kStage1MidBossScroll && mid < 0) {
        CloseTalkAndStop();
        strNo = kAfterMidBoss[chara];
    } else if (ScrollValue > kStage1LateScroll && Stage1BossBody.hitPoints < 0) {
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

void Stage1Script_SkipSequence()
{
    if (!bWarning || BossSequenceFrames == kStage1SeqBossMusic) return;
    if (!KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_BOMB)) return;
    if (BossSequenceFrames < kStage1SeqBossMusic) {
        StopSe(SE_RUMBLE);
        StopSe(SE_WARNING);
        LoopBgm(MUSIC_BOSS);
    }
    Stage1BossBody.height = Stage1BossRArm.height = Stage1BossLArm.height = 5.02f;
    BossSequenceFrames = kStage1SeqFight;
}

namespace {

constexpr f32 kLetterSize = 120.0f;
constexpr f32 kLetterCentre[5][2] = {{60, 60}, {60, 420}, {580, 60}, {580, 420}, {320, 240}};
struct CaptionPiece {
    KestRect destination, source;
};
constexpr CaptionPiece kCaption[5] = {
    {{0, 350, 240, 60}, {0, 0, 480, 120}},       {{240, 350, 60, 60}, {0, 120, 120, 120}},
    {{120, 410, 196, 60}, {120, 120, 392, 120}}, {{312, 410, 256, 60}, {0, 240, 512, 120}},
    {{568, 410, 60, 60}, {0, 360, 120, 120}},
};
i32 g_jewelCycle = 0;

// Tile masks of five rectangles of a texture, read when it is first drawn.
struct TextureTiles {
    KestHandle of = KEST_NONE;
    KestTileMask masks[5];
};

bool TilesFor(TextureTiles* tiles, KestHandle texture, KestRect (*source)(i32), u32 grid)
{
    if (tiles->of == texture) return true;
    for (i32 i = 0; i < 5; ++i) {
        const KestRect rect = source(i);
        if (!KestTexture::FindLitTiles(texture, &rect, grid, grid, &tiles->masks[i])) return false;
    }
    tiles->of = texture;
    return true;
}

// The letters zoom far past the screen, where each would shade every pixel
// again; drawn as their lit tiles (of 2 x 2 texels), they shade only the
// pixels their ink and glow can change.
KestRect LetterSource(i32 i)
{
    return i < 4 ? KestRect{120.0f * static_cast<f32>(i), 0.0f, kLetterSize, kLetterSize}
                 : KestRect{0.0f, 120.0f, kLetterSize, kLetterSize};
}
TextureTiles g_letterTiles;

// The jewel's spark, five frames of 50 x 50 texels, in tiles of 5 x 5.
KestRect SparkSource(i32 i)
{
    return {50.0f * static_cast<f32>(i), 0.0f, 50.0f, 50.0f};
}
TextureTiles g_sparkTiles;

}  // namespace

BossNameCardLetter BossNameCard[5];

void Stage1Script_DrawNameCard()
{
    const i32 f = BossSequenceFrames;
    const KestHandle texture = SceneTexture(STAGE1_SLOT_BOSS_NAME);
    if (f > kStage1SeqSecondName) {
        for (const CaptionPiece& p : kCaption) KestTexture::Blt(texture, &p.destination, &p.source, kWhite);
        return;
    }
    const bool tiled = TilesFor(&g_letterTiles, texture, LetterSource, 60);
    // When all five grow past the screen, the first of them already turn it
    // white: each letter is drawn over the ones before it.
    KestTileLayer drawn[5];
    u32 drawnCount = 0;
    for (i32 i = 0; i < 5; ++i) {
        BossNameCardLetter& l = BossNameCard[i];
        const i32 end = 520 + 60 * i;
        f32 size;
        if (f > 900)
            size = static_cast<f32>(f - 900) * 100.0f + kLetterSize;
        else if (f >= end)
            size = kLetterSize;
        else if (f >= end - 19)
            size = static_cast<f32>(end - f) * 100.0f + kLetterSize;
        else
            continue;
        l.x = kLetterCentre[i][0];
        l.y = kLetterCentre[i][1];
        l.w = l.h = size;
        l.destination = {l.x - size / 2.0f, l.y - size / 2.0f, size, size};
        l.source = LetterSource(i);
        if (!tiled) {
            KestTexture::Blt(texture, &l.destination, &l.source, kWhite);
            continue;
        }
        KestTexture::BltLitTiles(texture, &l.destination, &g_letterTiles.masks[i], kWhite, drawn, drawnCount);
        drawn[drawnCount++] = {l.destination, &g_letterTiles.masks[i], kWhite};
    }
}

void Stage1Script_DrawJewelBreak()
{
    if (++g_jewelCycle >= 20) g_jewelCycle = 0;
    const f32 s = 5.0f * static_cast<f32>(JewelBreakFrames);
    const KestRect destination{320.0f - s / 2.0f, 400.0f - s / 2.0f, s, s};
    const i32 sparkFrame = g_jewelCycle / 4;
    const KestRect spark = SparkSource(sparkFrame);
    const KestRect ring{128.0f * static_cast<f32>(g_jewelCycle / 5), 50.0f, 128.0f, 128.0f};
    const KestHandle texture = SceneTexture(STAGE1_SLOT_EFFECT3);
    // The spark grows to fill the screen three times over with its black
    // rim: it is drawn as its lit tiles of 5 x 5 texels.
    if (TilesFor(&g_sparkTiles, texture, SparkSource, 10))
        KestTexture::BltLitTiles(texture, &destination, &g_sparkTiles.masks[sparkFrame], kWhite);
    else
        KestTexture::Blt(texture, &destination, &spark, kWhite);
    KestTexture::BltRotate(texture, &destination, &ring, kWhite, JewelBreakFrames * 131072 / 360);
}
