/*
 * Keeps the sound handles of the running scene in three slot arrays (effects, voices, music) and
 * plays, loops, stops or sets the volume of a sound by its slot number. LoadSceneSounds picks the
 * file lists by SceneNo, and for the story demo by StoryNo, so both must be set before it is
 * called. Loading overwrites the slots without releasing what they held, so ReleaseSceneSounds has
 * to run before the next load.
 */
#include "SoundTable.h"

#include "GameState.h"
#include "KestSound.h"

// Every slot starts empty, so a release before any load touches nothing.
SoundTableSlots SoundTable = [] {
    SoundTableSlots table;
    for (KestHandle& h : table.effects) h = KEST_NONE;
    for (KestHandle& h : table.voices) h = KEST_NONE;
    for (KestHandle& h : table.music) h = KEST_NONE;
    return table;
}();

namespace {

// One entry of a loading list: the slot of its array and the file.
struct SoundFile {
    i32 slot;
    const char* name;
};

struct SceneSounds {
    // A kind of sound the scene lacks is a null list with count 0; Load then makes no pass and
    // never reads the pointer.
    const SoundFile* effects;
    u32 effectCount;
    const SoundFile* voices;
    u32 voiceCount;
    const SoundFile* music;
    u32 musicCount;
};

// N is deduced from the array's type, so adding an entry to a list changes its count without a
// second edit.
template <u32 N>
constexpr u32 Count(const SoundFile (&)[N])
{
    return N;
}

const SoundFile kCursorAndDecide[] = {{SE_CURSOR, "Cursor.wav"}, {SE_DECIDE, "Decide.wav"}};
const SoundFile kTitleMusic[] = {{MUSIC_SCENE, "Title.ogg"}};
const SoundFile kPrologueMusic[] = {{MUSIC_SCENE, "Prologue.ogg"}};
const SoundFile kSelectVoices[] = {{0, "Chara1Select.wav"}, {1, "Chara2Select.wav"}, {2, "Chara3Select.wav"}};
const SoundFile kSelectMusic[] = {{MUSIC_SCENE, "CharaSelect.ogg"}};
// Sword.wav is created three times, for DEMO_SE_SWORD, 5 and 6, so each of these slots gets the
// handle of its own create call.
const SoundFile kWeaponDemoEffects[] = {{DEMO_SE_GET_WEAPON, "GetWeapon.wav"},
                                        {DEMO_SE_WEAPON_NAME, "WeaponName.wav"},
                                        {DEMO_SE_SWORD, "Sword.wav"},
                                        {DEMO_SE_ROCK_BREAK, "MagmaBreak.wav"},
                                        {DEMO_SE_FIRE, "Fire.wav"},
                                        {5, "Sword.wav"},
                                        {6, "Sword.wav"}};

// The voices of all three characters are loaded together, numbered straight on in the order of
// their spoken lines. In part 0 the characters have 4, 3 and 3 lines, so their voices start at
// slots 0, 4 and 7; the third character's second line is slot 8. A line added to the story text
// shifts the slots after it.
const SoundFile kStory0Voices[] = {
    {0, "Chara1Scenario01.wav"}, {1, "Chara1Scenario02.wav"}, {2, "Chara1Scenario03.wav"}, {3, "Chara1Scenario04.wav"},
    {4, "Chara2Scenario01.wav"}, {5, "Chara2Scenario02.wav"}, {6, "Chara2Scenario03.wav"}, {7, "Chara3Scenario01.wav"},
    {8, "Chara3Scenario02.wav"}, {9, "Chara3Scenario03.wav"}};
const SoundFile kStory1Voices[] = {
    {0, "Chara1Scenario05.wav"}, {1, "Chara1Scenario06.wav"}, {2, "Chara2Scenario04.wav"}, {3, "Chara2Scenario05.wav"},
    {4, "Chara2Scenario06.wav"}, {5, "Chara3Scenario04.wav"}, {6, "Chara3Scenario05.wav"}};
const SoundFile kStory2Voices[] = {
    {0, "Chara1Scenario07.wav"}, {1, "Chara1Scenario08.wav"}, {2, "Chara2Scenario07.wav"}, {3, "Chara2Scenario08.wav"},
    {4, "Chara2Scenario09.wav"}, {5, "Chara3Scenario06.wav"}, {6, "Chara3Scenario07.wav"}, {7, "Chara3Scenario08.wav"}};

// The lists by scene; the stage select, the closing picture and scene 1
// load nothing, the story demo goes by StoryNo, and each stage loads its
// own list beside the stage.
SceneSounds ListOf(i32 scene)
{
    // Starts with null lists and zero counts, so a scene without a case below loads nothing.
    SceneSounds s{};
    switch (scene) {
        case SCENE_TITLE:
            s = {kCursorAndDecide, Count(kCursorAndDecide), nullptr, 0, kTitleMusic, Count(kTitleMusic)};
            break;
        case SCENE_PROLOGUE:
            s = {nullptr, 0, nullptr, 0, kPrologueMusic, Count(kPrologueMusic)};
            break;
        case SCENE_CHARA_SELECT:
            s = {kCursorAndDecide, Count(kCursorAndDecide), kSelectVoices, Count(kSelectVoices),
                 kSelectMusic,     Count(kSelectMusic)};
            break;
        case SCENE_DEMO:
            // A StoryNo outside 0 to 2 matches none of these and leaves the lists empty.
            if (StoryNo == 0) s = {nullptr, 0, kStory0Voices, Count(kStory0Voices), nullptr, 0};
            if (StoryNo == 1) s = {nullptr, 0, kStory1Voices, Count(kStory1Voices), nullptr, 0};
            if (StoryNo == 2) s = {nullptr, 0, kStory2Voices, Count(kStory2Voices), nullptr, 0};
            break;
        case SCENE_WEAPON_DEMO:
            s = {kWeaponDemoEffects, Count(kWeaponDemoEffects), nullptr, 0, kSelectMusic, Count(kSelectMusic)};
            break;
        case SCENE_HIGH_SCORE:
            s = {nullptr, 0, nullptr, 0, kSelectMusic, Count(kSelectMusic)};
            break;
        default:
            break;
    }
    return s;
}

// Each file goes to the slot its entry names, not to its position in the list; that slot must lie
// inside the array passed in. `create` lets one loop serve both effect files and music streams.
void Load(KestHandle* slots, const SoundFile* files, u32 count, KestHandle (*create)(const char*))
{
    for (u32 i = 0; i < count; ++i) slots[files[i].slot] = create(files[i].name);
}

void ReleaseAll(KestHandle* slots, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        KestSound::Release(slots[i]);
        // Emptying the slot keeps a second release, or a later play, from using the old handle.
        slots[i] = KEST_NONE;
    }
}

void Clear(KestHandle* slots, u32 count)
{
    for (u32 i = 0; i < count; ++i) slots[i] = KEST_NONE;
}

}  // namespace

void LoadSceneSounds()
{
    // All slots are emptied first because a list fills only some of them; the rest must read
    // KEST_NONE, not a handle from the previous scene.
    Clear(SoundTable.effects, SOUND_EFFECT_SLOTS);
    Clear(SoundTable.voices, SOUND_VOICE_SLOTS);
    Clear(SoundTable.music, SOUND_MUSIC_SLOTS);
    const SceneSounds list = ListOf(SceneNo);
    Load(SoundTable.effects, list.effects, list.effectCount, KestSound::CreateFromFile);
    Load(SoundTable.voices, list.voices, list.voiceCount, KestSound::CreateFromFile);
    Load(SoundTable.music, list.music, list.musicCount, KestSound::CreateOggVorbisStreamFromFile);
}

void ReleaseSceneSounds()
{
    ReleaseAll(SoundTable.effects, SOUND_EFFECT_SLOTS);
    ReleaseAll(SoundTable.voices, SOUND_VOICE_SLOTS);
    ReleaseAll(SoundTable.music, SOUND_MUSIC_SLOTS);
}

void PlaySe(i32 slot)
{
    // The slot indexes the array directly, with no range check as in SceneTexture, so callers must
    // stay within 0 to SOUND_EFFECT_SLOTS - 1. The voice and music calls below have the same rule
    // with their own slot counts.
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

void SetSeVolume(i32 slot, f32 percent)
{
    KestSound::SetVolume(SoundTable.effects[slot], percent);
}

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

void PlayBgm(i32 slot)
{
    // The scene lists above fill only MUSIC_SCENE, so after LoadSceneSounds every other music slot
    // is KEST_NONE.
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
