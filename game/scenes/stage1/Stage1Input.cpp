// Stage 1's input step: button 4 starts a volley and, held, fires held
// shots; in a talk it turns the lines and button 5 skips; then the boss
// sequence's skip and the player's movement.
#include "GameState.h"
#include "KestInput.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Stage1.h"
#include "Stage1Script.h"
#include "StageDialogue.h"

namespace {

bool Pad(u32 kind, u32 bit)
{
    return KestInput::GetPadData(0, kind, bit);
}

constexpr i32 kDirRight = 3;
constexpr i32 kDirLeft = 4;

}  // namespace

void Stage1_UpdateInput()
{
    PlayerShot_UpdateFire(kVolleyStepStage1);
    if (bDemo && DemoDelay >= kTalkDelay) {
        const i32 line = strNo;
        if (Pad(KestPadDataKind::Push, GAME_BUTTON_BOMB)) Stage1Script_SkipTalk();
        // A skip that moved the talk on takes the place of this frame's
        // turn: both together would go one line past the line the skip
        // chose, and past the mid-boss talk that line is the last one the
        // boss's warning waits for (the stage would scroll on for ever).
        const bool skipped = strNo != line || !bDemo;
        if (!skipped && Pad(KestPadDataKind::Push, GAME_BUTTON_SHOT)) {
            ++strNo;
            Stage1Script_CloseTalk();
        }
    }
    Stage1Script_SkipSequence();
    Player_Move();
    Player_ReadDirection();
    // Character 2 faces the other way while she fires.
    if (CharaNo == 2 && Pad(KestPadDataKind::Hold, GAME_BUTTON_SHOT)) {
        if (PlayerDir == kDirRight)
            PlayerDir = kDirLeft;
        else if (PlayerDir == kDirLeft)
            PlayerDir = kDirRight;
    }
}
