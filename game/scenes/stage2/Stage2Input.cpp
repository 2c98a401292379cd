// Stage 2's input step: button 4 starts a volley and, held, fires held
// shots; in a talk it turns the lines and button 5 skips; then the
// player's movement and the boss sequence's skip.
#include "GameState.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Stage2.h"
#include "Stage2Script.h"
#include "StageDialogue.h"

namespace {

// Button 4 in a talk: the next line, and the talk closes where the
// script says.
void TurnLine()
{
    ++strNo;
    Stage2Script_CloseTalk();
}

}  // namespace

void Stage2_UpdateInput()
{
    PlayerShot_UpdateFire(kStage2VolleyStep);
    StageDialogue_ReadKeys(Stage2Script_SkipTalk, TurnLine);
    Player_Move();
    Player_ReadDirection();
    Player_FaceBackWhileFiring();
    Stage2Script_SkipSequence();
}
