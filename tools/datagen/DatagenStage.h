// Where the enemy pictures lie in "Enemy.png": the picture step draws them
// there and the stage tables step writes the same rows into the ".ei" files,
// so the two always agree. Row k of a stage's table is enemy kind k.
#pragma once

namespace datagen {

enum class EnemyDesign { Drone, Pod, Fighter, Saw, Wisp };

struct EnemyArt {
    int x, y, w, h, frames;
    EnemyDesign design;
    int palette;  // 0 for the sky stage, 1 for the volcano stage
};

// Stage 1 uses kinds 0-3, stage 2 kinds 0-4; kind 1 is also the carriers'.
inline constexpr EnemyArt kStage1Enemies[] = {
    {0, 0, 32, 32, 4, EnemyDesign::Drone, 0},
    {0, 32, 48, 48, 4, EnemyDesign::Pod, 0},
    {0, 80, 48, 48, 4, EnemyDesign::Fighter, 0},
    {0, 128, 40, 40, 4, EnemyDesign::Saw, 0},
};
inline constexpr EnemyArt kStage2Enemies[] = {
    {256, 0, 32, 32, 4, EnemyDesign::Drone, 1},    {256, 32, 48, 48, 4, EnemyDesign::Pod, 1},
    {256, 80, 48, 48, 4, EnemyDesign::Fighter, 1}, {256, 128, 40, 40, 4, EnemyDesign::Saw, 1},
    {256, 168, 32, 32, 4, EnemyDesign::Wisp, 1},
};

}  // namespace datagen
