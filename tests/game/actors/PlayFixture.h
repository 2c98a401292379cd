// A stage of the test's own on the game harness: it loads stage 1's sounds
// for the chosen character, puts one picture in every SceneTextures slot,
// and runs the test's move and draw steps in the stage's place, so that the
// actors are driven frame by frame as the stage drives them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Effect.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "GameHarness.h"
#include "GameState.h"
#include "Item.h"
#include "KestSoundFixtures.h"
#include "KestTexture.h"
#include "Player.h"
#include "Scene.h"
#include "Score.h"
#include "SoundTable.h"
#include "Stage1.h"
#include "platform/gpu/PlatGpu.h"

namespace play_fixture {

inline std::function<void()> g_move;
inline std::function<void()> g_draw;
inline KestHandle g_picture = KEST_NONE;

inline void Init()
{
    Stage_LoadSounds(Stage1Sounds);
    g_picture = KestTexture::Create(1024, 512, plat::kFmtA8R8G8B8);
    for (KestHandle& slot : SceneTextures) slot = g_picture;
}
inline void Move()
{
    if (g_move) g_move();
}
inline void Draw()
{
    if (g_draw) g_draw();
}
inline void Release()
{
    ReleaseSceneSounds();
    KestTexture::Release(g_picture);
    for (KestHandle& slot : SceneTextures) slot = KEST_NONE;
    g_picture = KEST_NONE;
}
inline const SceneFunctions kScene = {Init, Move, Draw, Release};

}  // namespace play_fixture

class PlayFixture : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        Enemy_ClearAll();
        Bullet_ClearAll();
        Effect_ClearAll();
        Item_ResetAll();
        Score = {0, 0, 0};
        ExtendCounter = 0;
        Combo = ComboTimer = ComboKeepAlive = ComboPeak = bComboFlash = BestCombo = 0;
        PlayState_Reset();
        bEntry = 0;
        Player = {};
        Player.lives = 3;
        Player.bombs = 3;
        CharaNo = 0;
        play_fixture::g_move = nullptr;
        play_fixture::g_draw = nullptr;
        for (const char* prefix : {"Chara1", "Chara2", "Chara3"})
            for (const char* name : {"BombSE.wav", "Bomb.wav", "PowerUp.wav"})
                WriteDataFile(std::string("sound/") + prefix + name, KestMakeWavClip(200));
        for (const char* name : {"Burst1.wav", "EnemyDamage.wav", "ScoreItem.wav", "PowerUp.wav"})
            WriteDataFile(std::string("sound/") + name, KestMakeWavClip(200));
        Scene_Override(SCENE_STAGE1, &play_fixture::kScene);
        SceneNo = SCENE_STAGE1;
    }
    void TearDown() override
    {
        Scene_Override(SCENE_STAGE1, nullptr);
        play_fixture::g_move = nullptr;
        play_fixture::g_draw = nullptr;
        Enemy_ClearAll();
        Bullet_ClearAll();
        Effect_ClearAll();
        GameHarness::TearDown();
    }

    void OnMove(std::function<void()> move) { play_fixture::g_move = std::move(move); }
    void OnDraw(std::function<void()> draw) { play_fixture::g_draw = std::move(draw); }

    // The last frame's draws from the test picture.
    static std::vector<GameDraw> PictureDraws(const std::vector<GameDraw>& draws)
    {
        std::vector<GameDraw> out;
        for (const GameDraw& d : draws)
            if (d.handle == play_fixture::g_picture && d.handle != KEST_NONE) out.push_back(d);
        return out;
    }
    std::vector<GameDraw> PictureDraws() const { return PictureDraws(Draws()); }

    // The files of the sounds the last frame started.
    std::vector<std::string> FrameSounds() const
    {
        std::vector<std::string> out;
        for (const GameSound& s : Sounds()) out.push_back(s.file);
        return out;
    }

    // An enemy in a pool of `count`, alive and on screen.
    static Enemy& PlaceEnemy(Enemy* pool, i32 index, i32 count, f32 x, f32 y, i32 hitPoints, i32 kind = 0)
    {
        for (i32 i = 0; i < count; ++i) pool[i].poolSize = count;
        Enemy& e = pool[index];
        e.active = 1;
        e.x = x;
        e.y = y;
        e.kind = kind;
        e.hitPoints = e.lastHitPoints = hitPoints;
        e.colour = 0xFFFFFFFF;
        const EnemyImageEntry& image = EnemyImageTable[kind];
        e.hitCircle = {x + image.w / 2, y + image.h / 2, static_cast<f32>((image.w + image.h) / 4)};
        return e;
    }
};
