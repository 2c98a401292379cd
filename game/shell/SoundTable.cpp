/*
 * Fills the sound table for the current scene and plays from it. LoadSceneSounds empties the three
 * arrays, gets the scene's lists from ListOf, and lets Load create one handle per entry and store
 * it under the entry's slot number. From then on the play, loop, stop and volume calls look a
 * handle up by slot and pass it to KestSound. The lists depend on SceneNo, StoryNo and CharaNo, so
 * these have to be set before loading. A scene's sounds are to be released before the next load,
 * because loading forgets the old handles without releasing them.
 */
#include "SoundTable.h"

#include <cstdio>

#include "GameState.h"
#include "KestSound.h"

// Every slot starts empty, so a release before any load touches nothing.
SoundTableSlots SoundTable = [] {
    // The fill has to be done by code: plain zero initialisation would leave 0 in the slots, which
    // is not the empty value.
    SoundTableSlots table;
    for (KestHandle& h : table.effects) h = KEST_NONE;
    for (KestHandle& h : table.voices) h = KEST_NONE;
    for (KestHandle& h : table.music) h = KEST_NONE;
    return table;
}();

namespace {

// One entry of a loading list: the slot of its array and the file. A
// name starting with '*' is a character's own file: "Chara1", "Chara2" or
// "Chara3" (CharaNo 0, 1, 2) takes the place of the star.
struct SoundFile {
    // Index into whichever array the list is loaded into, so the same number can occur in an
    // effect, a voice and a music list without a clash.
    i32 slot;
    const char* name;
};

// What one scene loads. A list the scene does not have is a null pointer with count 0, which Load
// passes over without reading the pointer. The pointers refer to constant arrays of static
// storage, so the struct can be copied and returned freely.
struct SceneSounds {
    const SoundFile* effects;
    u32 effectCount;
    const SoundFile* stageEffects;  // a stage's own effects after the shared ones
    u32 stageEffectCount;
    const SoundFile* voices;
    u32 voiceCount;
    const SoundFile* music;
    u32 musicCount;
};

// Takes the length from the array's type, so adding an entry to a list needs no count changed
// elsewhere. A plain pointer does not compile here.
template <u32 N>
constexpr u32 Count(const SoundFile (&)[N])
{
    return N;
}

const SoundFile kCursorAndDecide[] = {{SE_CURSOR, "Cursor.wav"}, {SE_DECIDE, "Decide.wav"}};
const SoundFile kTitleMusic[] = {{MUSIC_SCENE, "Title.ogg"}};
const SoundFile kPrologueMusic[] = {{MUSIC_SCENE, "Prologue.ogg"}};
// The slots follow CharaNo: all three characters' voices are loaded, since none has been settled
// by the list itself.
const SoundFile kSelectVoices[] = {{0, "Chara1Select.wav"}, {1, "Chara2Select.wav"}, {2, "Chara3Select.wav"}};
const SoundFile kSelectMusic[] = {{MUSIC_SCENE, "CharaSelect.ogg"}};
// Sword.wav is listed three times, so three slots are filled by create calls of their own.
const SoundFile kWeaponDemoEffects[] = {{DEMO_SE_GET_WEAPON, "GetWeapon.wav"},
                                        {DEMO_SE_WEAPON_NAME, "WeaponName.wav"},
                                        {DEMO_SE_SWORD, "Sword.wav"},
                                        {DEMO_SE_ROCK_BREAK, "MagmaBreak.wav"},
                                        {DEMO_SE_FIRE, "Fire.wav"},
                                        {5, "Sword.wav"},
                                        {6, "Sword.wav"}};

// All characters' lines are loaded whatever CharaNo is: slots 0-3 belong to the first, 4-6 to the
// second, 7-9 to the third. The ranges differ from story to story, so a slot number means
// something only together with StoryNo.
const SoundFile kStory0Voices[] = {
    {0, "Chara1Scenario01.wav"}, {1, "Chara1Scenario02.wav"}, {2, "Chara1Scenario03.wav"}, {3, "Chara1Scenario04.wav"},
    {4, "Chara2Scenario01.wav"}, {5, "Chara2Scenario02.wav"}, {6, "Chara2Scenario03.wav"}, {7, "Chara3Scenario01.wav"},
    {8, "Chara3Scenario02.wav"}, {9, "Chara3Scenario03.wav"}};
// The file numbers go on from story 0 while the slots start again at 0: here 0-1, 2-4 and 5-6 for
// the three characters.
const SoundFile kStory1Voices[] = {
    {0, "Chara1Scenario05.wav"}, {1, "Chara1Scenario06.wav"}, {2, "Chara2Scenario04.wav"}, {3, "Chara2Scenario05.wav"},
    {4, "Chara2Scenario06.wav"}, {5, "Chara3Scenario04.wav"}, {6, "Chara3Scenario05.wav"}};
// The ranges here are 0-1, 2-4 and 5-7.
const SoundFile kStory2Voices[] = {
    {0, "Chara1Scenario07.wav"}, {1, "Chara1Scenario08.wav"}, {2, "Chara2Scenario07.wav"}, {3, "Chara2Scenario08.wav"},
    {4, "Chara2Scenario09.wav"}, {5, "Chara3Scenario06.wav"}, {6, "Chara3Scenario07.wav"}, {7, "Chara3Scenario08.wav"}};

// The stages: the character's own voices and effects, then the shared ones.
const SoundFile kStageVoices[] = {{VOICE_DAMAGE, "*Damage.wav"},
                                  {VOICE_BOMB, "*Bomb.wav"},
                                  {VOICE_DEATH, "*Death.wav"},
                                  {VOICE_POWER_UP, "*PowerUp.wav"},
                                  {VOICE_STAGE_CLEAR, "*StageClear.wav"}};
// Shared by both stages. The first three entries carry the star, so with CharaNo 2 SE_BOMB gets
// "Chara3BombSE.wav".
const SoundFile kStageEffects[] = {{SE_SHOT_MAIN, "*Shot1.wav"},
                                   {SE_SHOT_HELD, "*Shot2.wav"},
                                   {SE_BOMB, "*BombSE.wav"},
                                   {SE_SWORD, "Sword.wav"},
                                   {SE_BURST, "Burst1.wav"},
                                   {SE_ENEMY_DAMAGE, "EnemyDamage.wav"},
                                   {SE_RIVAL_FAN, "IlvaneShot1.wav"},
                                   {SE_RIVAL_DROPS, "IlvaneShot2.wav"},
                                   {SE_RIVAL_ORBITS, "IlvaneShot3.wav"},
                                   {SE_RIVAL_DEATH, "IlvaneDeath.wav"},
                                   {SE_BOSS_DAMAGE, "BossDamage.wav"},
                                   {SE_PLAYER_DAMAGE, "CharaDamageSE.wav"},
                                   {SE_EXTEND, "Extend.wav"},
                                   {SE_BOSS_NAME1, "BossName1.wav"},
                                   {SE_BOSS_NAME2, "BossName2.wav"},
                                   {SE_REFLECT, "Refrect.wav"},
                                   {SE_RUMBLE, "Rumble.wav"},
                                   {SE_WARNING, "Warning.wav"},
                                   {SE_SCORE_ITEM, "ScoreItem.wav"},
                                   {SE_POWER_UP, "PowerUp.wav"},
                                   {SE_BOSS_BURST1, "BossBurst1.wav"},
                                   {SE_BOSS_BURST2, "BossBurst2.wav"}};
// Both stages fill SE_BOSS_DEATH, each with its own file, so the same slot number serves in either
// stage.
const SoundFile kStage1OwnEffects[] = {{SE_BOSS_DEATH, "Stage1BossDeath.wav"}, {STAGE1_SE_BOSS_LASER, "BossLaser.wav"}};
const SoundFile kStage2OwnEffects[] = {{SE_BOSS_DEATH, "Stage2BossDeath.wav"},
                                       {STAGE2_SE_ALERT, "Alert.wav"},
                                       {STAGE2_SE_MAGMA, "Magma.wav"},
                                       {STAGE2_SE_MAGMA_BREAK, "MagmaBreak.wav"},
                                       {STAGE2_SE_BOSS_JOINT, "Stage2BossJoint.wav"},
                                       {STAGE2_SE_BOSS_NAME, "BossName2.wav"}};
// Stage and boss music are both opened at the start of the stage, so no file has to be loaded when
// the boss appears.
const SoundFile kStage1Music[] = {{MUSIC_SCENE, "Stage1.ogg"}, {MUSIC_BOSS, "Boss.ogg"}};
const SoundFile kStage2Music[] = {{MUSIC_SCENE, "Stage2.ogg"}, {MUSIC_BOSS, "Boss.ogg"}};

// The lists by scene; the stage select, the closing picture and scene 1
// load nothing, the story demo goes by StoryNo.
SceneSounds ListOf(i32 scene)
{
    // Starts with null lists and zero counts, so a scene without a case gives an empty table.
    SceneSounds s{};
    switch (scene) {
        case SCENE_TITLE:
            s = {kCursorAndDecide, Count(kCursorAndDecide), nullptr, 0, nullptr, 0, kTitleMusic, Count(kTitleMusic)};
            break;
        case SCENE_PROLOGUE:
            s = {nullptr, 0, nullptr, 0, nullptr, 0, kPrologueMusic, Count(kPrologueMusic)};
            break;
        case SCENE_CHARA_SELECT:
            s = {kCursorAndDecide, Count(kCursorAndDecide), nullptr,      0,
                 kSelectVoices,    Count(kSelectVoices),    kSelectMusic, Count(kSelectMusic)};
            break;
        case SCENE_DEMO:
            // A StoryNo other than 0, 1 or 2 matches none of the three tests and loads nothing.
            if (StoryNo == 0) s = {nullptr, 0, nullptr, 0, kStory0Voices, Count(kStory0Voices), nullptr, 0};
            if (StoryNo == 1) s = {nullptr, 0, nullptr, 0, kStory1Voices, Count(kStory1Voices), nullptr, 0};
            if (StoryNo == 2) s = {nullptr, 0, nullptr, 0, kStory2Voices, Count(kStory2Voices), nullptr, 0};
            break;
        case SCENE_WEAPON_DEMO:
            // The weapon demo and the high scores use the character select's music, loaded afresh
            // for each scene.
            s = {kWeaponDemoEffects, Count(kWeaponDemoEffects), nullptr, 0, nullptr, 0,
                 kSelectMusic,       Count(kSelectMusic)};
            break;
        case SCENE_HIGH_SCORE:
            s = {nullptr, 0, nullptr, 0, nullptr, 0, kSelectMusic, Count(kSelectMusic)};
            break;
        case SCENE_STAGE1:
            s = {kStageEffects, Count(kStageEffects), kStage1OwnEffects, Count(kStage1OwnEffects),
                 kStageVoices,  Count(kStageVoices),  kStage1Music,      Count(kStage1Music)};
            break;
        case SCENE_STAGE2:
            s = {kStageEffects, Count(kStageEffects), kStage2OwnEffects, Count(kStage2OwnEffects),
                 kStageVoices,  Count(kStageVoices),  kStage2Music,      Count(kStage2Music)};
            break;
        default:
            break;
    }
    return s;
}

// The file name of an entry, with the character's prefix in place of '*'.
const char* FileName(const char* name, char* buffer, u32 size)
{
    // A name without the star comes back as it is and the buffer stays untouched. Otherwise the
    // result lies in the buffer and holds until the next starred name: with CharaNo 1, "*Bomb.wav"
    // becomes "Chara2Bomb.wav".
    if (name[0] != '*') return name;
    std::snprintf(buffer, size, "Chara%d%s", CharaNo + 1, name + 1);
    return buffer;
}

// The create function is a parameter because music is opened as a stream and the rest as whole
// files. A slot may occur just once among the lists loaded into one array: a second entry would
// overwrite the first handle, and nothing could release it any more.
void Load(KestHandle* slots, const SoundFile* files, u32 count, KestHandle (*create)(const char*))
{
    char buffer[64];
    for (u32 i = 0; i < count; ++i) slots[files[i].slot] = create(FileName(files[i].name, buffer, sizeof buffer));
}

// Goes over the whole array and not over a scene's list. Setting the slot to empty keeps a second
// release, or a late play call, from using a handle that is gone.
void ReleaseAll(KestHandle* slots, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        KestSound::Release(slots[i]);
        slots[i] = KEST_NONE;
    }
}

// Forgets the handles without releasing them, so it is meant for slots that hold nothing still
// needed.
void Clear(KestHandle* slots, u32 count)
{
    for (u32 i = 0; i < count; ++i) slots[i] = KEST_NONE;
}

}  // namespace

void LoadSceneSounds()
{
    Clear(SoundTable.effects, SOUND_EFFECT_SLOTS);
    Clear(SoundTable.voices, SOUND_VOICE_SLOTS);
    Clear(SoundTable.music, SOUND_MUSIC_SLOTS);
    // SceneNo and StoryNo are read here, CharaNo a little later while the file names are built.
    const SceneSounds list = ListOf(SceneNo);
    Load(SoundTable.effects, list.effects, list.effectCount, KestSound::CreateFromFile);
    // Goes into the same array as the shared effects, so a stage's own slots must differ from all
    // the shared ones.
    Load(SoundTable.effects, list.stageEffects, list.stageEffectCount, KestSound::CreateFromFile);
    Load(SoundTable.voices, list.voices, list.voiceCount, KestSound::CreateFromFile);
    Load(SoundTable.music, list.music, list.musicCount, KestSound::CreateOggVorbisStreamFromFile);
}

// Does not look at SceneNo, so it releases the right sounds even when SceneNo already names the
// next scene.
void ReleaseSceneSounds()
{
    ReleaseAll(SoundTable.effects, SOUND_EFFECT_SLOTS);
    ReleaseAll(SoundTable.voices, SOUND_VOICE_SLOTS);
    ReleaseAll(SoundTable.music, SOUND_MUSIC_SLOTS);
}

void PlaySe(i32 slot)
{
    KestSound::Play(SoundTable.effects[slot]);
}

void LoopSe(i32 slot)
{
    KestSound::LoopPlay(SoundTable.effects[slot]);
}

void StopSe(i32 slot)
{
    KestSound::Stop(SoundTable.effects[slot]);
}

// Acts on the handle now in the slot. The next load puts new handles in, so a volume has to be set
// after LoadSceneSounds.
void SetSeVolume(i32 slot, f32 percent)
{
    KestSound::SetVolume(SoundTable.effects[slot], percent);
}

// Voices have their own numbering: slot 0 here is not slot 0 of the effects.
void PlayVoice(i32 slot)
{
    KestSound::Play(SoundTable.voices[slot]);
}

void LoopVoice(i32 slot)
{
    KestSound::LoopPlay(SoundTable.voices[slot]);
}

void StopVoice(i32 slot)
{
    KestSound::Stop(SoundTable.voices[slot]);
}

void SetVoiceVolume(i32 slot, f32 percent)
{
    KestSound::SetVolume(SoundTable.voices[slot], percent);
}

// Touches the one slot alone; a caller changing from MUSIC_SCENE to MUSIC_BOSS stops the first
// with StopBgm.
void PlayBgm(i32 slot)
{
    KestSound::Play(SoundTable.music[slot]);
}

void LoopBgm(i32 slot)
{
    KestSound::LoopPlay(SoundTable.music[slot]);
}

void StopBgm(i32 slot)
{
    KestSound::Stop(SoundTable.music[slot]);
}

void SetBgmVolume(i32 slot, f32 percent)
{
    KestSound::SetVolume(SoundTable.music[slot], percent);
}
