/*
 * Gives storage and starting values to the game state declared in the header: the numbers and
 * flags start at zero, and all thirty texture slots start as KEST_NONE.
 */
#include "PendingShell.h"

i32 CharaNo = 0;
f32 ScrollValue = 0.0f;
i32 bDemo = 0;
i32 bWarning = 0;
i32 bGameOverExit = 0;
i32 bRevival = 0;
KestHandle SceneTextures[30] = {KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE,
                                KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE,
                                KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE,
                                KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE};
