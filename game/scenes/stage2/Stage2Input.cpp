// Stage 2's input step: button 4 starts a volley and, held, fires held
// shots; in a talk it turns the lines and button 5 skips; then the
// player's movement and the boss sequence's skip.
#include "GameState.h"
#include "KestInput.h"
#include "Player.h"
#include "PlayerShot.h"
#include "SceneFade.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage2.h"
#include "Stage2Boss.h"
#include "Stage2Talk.h"
#include "Stage2Timeline.h"
#include "StageDialogue.h"

namespace {

bool Pad(u32 kind, u32 bit)
{
    return KestInput::GetPadData(0, kind, bit);
}

// Button 5 in a talk: the opening talk closes on its end line, the final
// talk fades out on its last.
void SkipTalk()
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

// Button 4 in a talk: the next line; past the opening talk's end line it
// closes, past the final talk's last the stage fades out.
void TurnLine()
{
    ++strNo;
    if (ScrollValue < kStage2OpeningScroll && strNo >= Stage2Talk_OpeningEnd(CharaNo)) bDemo = 0;
    if (strNo >= Stage2Talk_LineCount(CharaNo)) Stage_StartFadeOut();
}

// Button 5 during the warning: the boss at its places, straight to the
// fight (with the boss music when skipped before it began).
void SkipSequence()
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

}  // namespace

void Stage2_UpdateInput()
{
    PlayerShot_UpdateFire(kStage2VolleyStep);
    StageDialogue_ReadKeys(SkipTalk, TurnLine);
    Player_Move();
    Player_ReadDirection();
    Player_FaceBackWhileFiring();
    SkipSequence();
}
