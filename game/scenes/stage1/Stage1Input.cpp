// Stage 1's input step: button 4 starts a volley and, held, fires held
// shots; in a talk it turns the lines and button 5 skips; then the boss
// sequence's skip and the player's movement.
#include "GameState.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Stage1.h"
#include "Stage1Script.h"
#include "StageDialogue.h"

namespace {

// Button 4 in a talk: the next line, and the talk closes where the
// script says.
void TurnLine()
{
    ++strNo;
    Stage1Script_CloseTalk();
}

}  // namespace

void Stage1_UpdateInput()
{
    PlayerShot_UpdateFire(kStage1VolleyStep);
    StageDialogue_ReadKeys(Stage1Script_SkipTalk, TurnLine);
    Stage1Script_SkipSequence();
    Player_Move();
    Player_ReadDirection();
    Player_FaceBackWhileFiring();
}
