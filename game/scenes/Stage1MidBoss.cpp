// The rival's fight comes with her own step; until then she stays out of
// the field and the frame's calls into her do nothing.
#include "Stage1MidBoss.h"

Enemy MidBoss;

void MidBoss_Init() {}

void MidBoss_Move() {}

void MidBoss_Draw(Enemy*, i32) {}
