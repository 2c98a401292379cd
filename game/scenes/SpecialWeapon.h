// The special weapons on button 6: the sword the stages run.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct Sword {
    i32 frame;  // swing frame 0..14
    i32 active;
    f32 x, y;  // the player's position minus (50, 80)
    f32 sourceX, sourceY;
    HitCircle hitCircle;
    HitBox hitBox;
};

extern Sword PlayerSword;

// One step of the sword; its swing from a SceneTextures slot.
void Sword_Update();
void Sword_Draw(Sword* sword, i32 slot);
