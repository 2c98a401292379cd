// The sword's swing comes with its own step; until then the stages' calls
// into it do nothing.
#include "Sword.h"

SwordRecord PlayerSword;

void Sword_Update() {}

void Sword_Draw(SwordRecord*, i32) {}
