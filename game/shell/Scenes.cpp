// The scenes' table the dispatcher runs: every scene of the game by its
// SceneId.
#include "Scenes.h"

#include "CharaSelect.h"
#include "Ending.h"
#include "GameState.h"
#include "HighScore.h"
#include "Prologue.h"
#include "Stage1.h"
#include "Stage2.h"
#include "StageSelect.h"
#include "StoryDemo.h"
#include "Title.h"
#include "WeaponDemo.h"

// A scene not built yet has an empty row, so its number draws nothing and
// nothing leaves it but Esc.
const SceneFunctions GameScenes[SCENE_COUNT] = {
    /* 0 title */ {Title_Init, Title_Move, Title_Draw, Title_Release},
    /* 1 none */ {},
    /* 2 prologue */ {Prologue_Init, Prologue_Move, Prologue_Draw, Prologue_Release},
    /* 3 character select */ {CharaSelect_Init, CharaSelect_Move, CharaSelect_Draw, CharaSelect_Release},
    /* 4 stage select */ {StageSelect_Init, StageSelect_Move, StageSelect_Draw, StageSelect_Release},
    /* 5 story demo */ {Demo_Init, Demo_Move, Demo_Draw, Demo_Release},
    /* 6 weapon demo */ {WeaponDemo_Init, WeaponDemo_Move, WeaponDemo_Draw, WeaponDemo_Release},
    /* 7 high scores */ {HighScore_Init, HighScore_Move, HighScore_Draw, HighScore_Release},
    /* 8 stage 1 */ {Stage1_Init, Stage1_Move, Stage1_Draw, Stage1_Release},
    /* 9 stage 2 */ {Stage2_Init, Stage2_Move, Stage2_Draw, Stage2_Release},
    /* 10 closing picture */ {Ending_Init, Ending_Move, Ending_Draw, Ending_Release},
};
