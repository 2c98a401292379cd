// A stage of the test's own for the player-side actors: the harness runs it
// in stage 1's place, with the stage's sound list loaded (the character's
// own files and the shared ones the player side plays written as small WAV
// clips) and plain textures in the slots the actors draw from. The test
// sets what the scene's move and draw run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "KestSoundFixtures.h"
#include "KestTexture.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Scene.h"
#include "Score.h"
#include "SoundTable.h"
#include "Stage1.h"
#include "platform/gpu/PlatGpu.h"

namespace player_side {

inline std::function<void()> g_move;
inline std::function<void()> g_draw;
inline std::function<void()> g_init;
inline KestHandle g_textures[SCENE_TEXTURE_SLOTS] = {};

// The texture slots the player side draws from in the tests.
inline constexpr i32 kTestSlots[] = {1, 2, 4, 5, 11, 16};

inline void Init()
{
    Stage_LoadSounds(Stage1Sounds);
    for (i32 slot : kTestSlots) {
        g_textures[slot] = KestTexture::Create(1024, 512, plat::kFmtA8R8G8B8);
        SceneTextures[slot] = g_textures[slot];
    }
    if (g_init) g_init();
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
    for (i32 slot : kTestSlots) {
        KestTexture::Release(g_textures[slot]);
        SceneTextures[slot] = g_textures[slot] = KEST_NONE;
    }
}
inline const SceneFunctions kScene = {Init, Move, Draw, Release};

}  // namespace player_side

class PlayerSideFixture : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        for (const char* prefix : {"Chara1", "Chara2", "Chara3"})
            for (const char* name : {"Damage.wav", "Death.wav", "StageClear.wav", "Shot1.wav", "Shot2.wav"})
                WriteDataFile(std::string("sound/") + prefix + name, KestMakeWavClip(64));
        for (const char* name : {"CharaDamageSE.wav", "Extend.wav"})
            WriteDataFile(std::string("sound/") + name, KestMakeWavClip(64));
        for (const char* name : {"Stage1.ogg", "Boss.ogg"})
            WriteDataFile(std::string("sound/") + name, KestMakeOggClip(256));

        PlayState_Reset();
        bEntry = 0;
        PlayFrames = 100;
        Credits = 3;
        CharaNo = 0;
        Player = {};
        Player_Init(true);
        Player.x = 300.0f;
        Player.y = 400.0f;
        Score_Reset();
        BestCombo = 0;
        PlayerShot_InitPool(MainShots);
        PlayerShot_InitPool(HeldShots);
        player_side::g_move = player_side::g_draw = player_side::g_init = nullptr;
        Scene_Override(SCENE_STAGE1, &player_side::kScene);
        SceneNo = SCENE_STAGE1;
    }
    void TearDown() override
    {
        Scene_Override(SCENE_STAGE1, nullptr);
        player_side::g_move = player_side::g_draw = player_side::g_init = nullptr;
        PlayState_Reset();
        GameState_Reset();
        GameHarness::TearDown();
    }

    // The draws of the last frame from one test slot's texture.
    std::vector<GameDraw> SlotDraws(i32 slot) const
    {
        std::vector<GameDraw> out;
        for (const GameDraw& d : Draws())
            if (d.handle == player_side::g_textures[slot] && d.handle != KEST_NONE) out.push_back(d);
        return out;
    }
    // The files the last frame started.
    std::vector<std::string> FrameSoundFiles() const
    {
        std::vector<std::string> out;
        for (const GameSound& s : Sounds()) out.push_back(s.file);
        return out;
    }
};
