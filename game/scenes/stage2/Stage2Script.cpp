// Stage 2's script: the rules that close the talks by scroll value and
// talk line, the boss sequence's skip, and its name card.
#include "Stage2Script.h"

#include "GameColours.h"
#include "GameState.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage2.h"
#include "Stage2Boss.h"
#include "Stage2Internal.h"
#include "Stage2Talk.h"
#include "Stage2Timeline.h"
#include "StageDialogue.h"

namespace {

// The boss name card: four pieces of its picture.
struct CardPiece {
    KestRect destination, source;
};
const CardPiece kNameCard[4] = {
    {{0.0f, 350.0f, 240.0f, 60.0f}, {0.0f, 0.0f, 480.0f, 120.0f}},
    {{240.0f, 350.0f, 60.0f, 60.0f}, {0.0f, 120.0f, 120.0f, 120.0f}},
    {{320.0f, 410.0f, 180.0f, 60.0f}, {120.0f, 120.0f, 360.0f, 120.0f}},
    {{460.0f, 410.0f, 240.0f, 60.0f}, {0.0f, 240.0f, 480.0f, 120.0f}},
};

bool Pad(u32 kind, u32 bit)
{
    return KestInput::GetPadData(0, kind, bit);
}

void DrawSlot(i32 slot, const KestRect& destination, const KestRect& source, KestColor colour)
{
    KestTexture::Blt(SceneTexture(slot), &destination, &source, colour);
}

}  // namespace

// Button 5 in a talk: the opening talk closes on its end line, the final
// talk fades out on its last.
void Stage2Script_SkipTalk()
{
    if (ScrollValue < kStage2OpeningScroll) {
        bDemo = 0;
        strNo = Stage2Talk_OpeningEnd(CharaNo);
    }
    if (ScrollValue > kStage2WarningScroll) {
        strNo = Stage2Talk_LineCount(CharaNo);
        Stage_StartFadeOut();
    }
}

// After each line: past the opening talk's end line it closes, past the
// final talk's last the stage fades out.
void Stage2Script_CloseTalk()
{
    if (ScrollValue < kStage2OpeningScroll && strNo >= Stage2Talk_OpeningEnd(CharaNo)) bDemo = 0;
    if (strNo >= Stage2Talk_LineCount(CharaNo)) Stage_StartFadeOut();
}

// Button 5 during the warning: the boss at its places, straight to the
// fight (with the boss music when skipped before it began).
void Stage2Script_SkipSequence()
{
    if (!bWarning || !Pad(KestPadDataKind::Push, GAME_BUTTON_BOMB)) return;
    if (BossSequenceFrames < kStage2SeqBossMusic) {
        StopSe(SE_RUMBLE);
        StopSe(SE_WARNING);
        LoopBgm(MUSIC_BOSS);
        Stage2Boss_SkipHeights(false);
        BossSequenceFrames = kStage2SeqFight;
    } else if (BossSequenceFrames >= kStage2SeqViews) {
        Stage2Boss_SkipHeights(true);
        BossSequenceFrames = kStage2SeqFight;
    }
}

void Stage2Script_DrawNameCard()
{
    if (BossSequenceFrames < kStage2SeqNameCard || BossSequenceFrames >= kStage2SeqEnd) return;
    for (const CardPiece& piece : kNameCard) DrawSlot(STAGE2_SLOT_BOSS_NAME, piece.destination, piece.source, kWhite);
}
