// Stage 1's input step: button 4 starts a volley and, held, fires held
// shots; in a talk it turns the lines and button 5 skips; then the boss
// sequence's skip and the player's movement.
#include "GameState.h"
#include "KestInput.h"
#include "Stage1.h"
#include "Stage1Internal.h"
#include "Stage1Script.h"
#include "StageDialogue.h"

namespace {

bool Pad(u32 kind, u32 bit)
{
    return KestInput::GetPadData(0, kind, bit);
}

bool MayFire()
{
    return PlayFrames > 10 && !bTally && !bGameOver && !bEntry && !bDemo && !bWarning && !bGameOverExit;
}

void Fire()
{
    if (Pad(KestPadDataKind::Push, GAME_BUTTON_SHOT) && !Stage1.volleyOn) Stage1.volleyOn = 1;
    // Held fire (after 11 held frames, at the character's cadence) comes
    // with the player's shots.
    if (!Stage1.volleyOn) return;
    const VolleyStep step = StageVolley_At(CharaNo, ++Stage1.volleyCounter);
    // The volley's main and side shots are fired by the player's shots
    // module once it exists; the schedule runs already.
    (void)step.main;
    (void)step.side;
    if (step.end) Stage1.volleyOn = Stage1.volleyCounter = 0;
}

}  // namespace

void Stage1_UpdateInput()
{
    if (MayFire()) Fire();
    if (bDemo && DemoDelay >= kTalkDelay) {
        if (Pad(KestPadDataKind::Push, GAME_BUTTON_BOMB)) Stage1Script_SkipTalk();
        if (Pad(KestPadDataKind::Push, GAME_BUTTON_SHOT)) {
            ++strNo;
            Stage1Script_CloseTalk();
        }
    }
    Stage1Script_SkipSequence();
    // Player_Move and Player_ReadDirection, and character 2's swap of the
    // side rows while button 4 is held, come with the player's module.
}
