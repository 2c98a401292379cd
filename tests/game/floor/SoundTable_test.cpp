// label: game
// The sound table on the booted engine: each scene's list puts the right
// file into the right slot (the story's voices by StoryNo, a file named
// twice in two slots of its own),
// a release empties every slot and frees every sound, a missing file
// leaves its slot empty, and the play wrappers start what the slot holds.
#include <gtest/gtest.h>

#include <string>

#include "GameHarness.h"
#include "GameState.h"
#include "KestSound.h"
#include "KestSoundFixtures.h"
#include "SoundTable.h"

namespace {

// Checks a table of sound handles against the engine that owns the sounds: a test writes small
// clips to disk, boots the engine, sets SceneNo (and StoryNo where it matters) and calls
// LoadSceneSounds, which reads those globals. SlotOf and Loaded then look at the table, while
// GetSlot, LiveSounds and Sounds show the engine's side. The globals must be set before the load,
// and a scene's sounds are released before the next list is loaded over them.
struct Case {
    i32 scene, chara, story;
    const char* array;
    i32 slot;
    const char* file;
};

// The three SCENE_DEMO rows differ in story alone, so they show StoryNo choosing the list: 0 fills
// voice 9, 1 voice 6, 2 voice 4. The character in a file name does not follow chara, which is 0 in
// every row.
const Case kCases[] = {
    {SCENE_TITLE, 0, 0, "effect", 0, "Cursor.wav"},          {SCENE_TITLE, 0, 0, "music", 0, "Title.ogg"},
    {SCENE_PROLOGUE, 0, 0, "music", 0, "Prologue.ogg"},      {SCENE_CHARA_SELECT, 0, 0, "voice", 2, "Chara3Select.wav"},
    {SCENE_DEMO, 0, 0, "voice", 9, "Chara3Scenario03.wav"},  {SCENE_DEMO, 0, 1, "voice", 6, "Chara3Scenario05.wav"},
    {SCENE_DEMO, 0, 2, "voice", 4, "Chara2Scenario09.wav"},  {SCENE_WEAPON_DEMO, 0, 0, "effect", 6, "Sword.wav"},
    {SCENE_HIGH_SCORE, 0, 0, "music", 0, "CharaSelect.ogg"},
};

KestHandle SlotOf(const std::string& array, i32 slot)
{
    // An array name other than "effect" or "voice" falls through to the music slots, so a misspelt
    // name in a case would be looked up there.
    if (array == "effect") return SoundTable.effects[slot];
    if (array == "voice") return SoundTable.voices[slot];
    return SoundTable.music[slot];
}

u32 Loaded()
{
    // Each comparison adds 0 or 1, so the sum is the number of filled slots over all three arrays.
    u32 n = 0;
    for (KestHandle h : SoundTable.effects) n += h != KEST_NONE;
    for (KestHandle h : SoundTable.voices) n += h != KEST_NONE;
    for (KestHandle h : SoundTable.music) n += h != KEST_NONE;
    return n;
}

class SoundTableTest : public GameHarness {
protected:
    // The table is driven by hand here: the program starts on no scene.
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_NONE;
    }
    void WriteSound(const std::string& name)
    {
        // The length test comes first because size() - 4 is unsigned: for a three-letter name it
        // would wrap round and compare would throw.
        const bool ogg = name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0;
        WriteDataFile("sound/" + name, ogg ? KestMakeOggClip(2000) : KestMakeWavClip(500));
    }
};

TEST_F(SoundTableTest, EachSceneLoadsItsFilesIntoTheirSlotsAndReleasesThemAll)
{
    for (const Case& c : kCases) WriteSound(c.file);
    Boot([&] {
        for (const Case& c : kCases) {
            SceneNo = c.scene;
            CharaNo = c.chara;
            StoryNo = c.story;
            LoadSceneSounds();
            const KestHandle h = SlotOf(c.array, c.slot);
            const KestSoundSlot* slot = KestSound::GetSlot(h);
            ASSERT_NE(slot, nullptr) << c.file;
            EXPECT_STREQ(slot->name, c.file);
            ReleaseSceneSounds();
            // Two separate checks: the table holds no handle, and the engine holds no sound that a
            // cleared slot could have leaked.
            EXPECT_EQ(Loaded(), 0u) << c.file;
            EXPECT_EQ(LiveSounds(), 0u) << c.file;
        }
    });
}

TEST_F(SoundTableTest, AFileInTwoSlotsIsLoadedTwice)
{
    WriteSound("Sword.wav");
    Boot([&] {
        SceneNo = SCENE_WEAPON_DEMO;
        LoadSceneSounds();
        // Only this file is on disk, so the count of 3 is its slots 2, 5 and 6 alone.
        EXPECT_EQ(Loaded(), 3u);
        const KestHandle sword[] = {SoundTable.effects[2], SoundTable.effects[5], SoundTable.effects[6]};
        for (KestHandle h : sword) EXPECT_NE(h, KEST_NONE);
        EXPECT_NE(sword[0], sword[1]);
        EXPECT_NE(sword[1], sword[2]);
        EXPECT_NE(sword[0], sword[2]);
        ReleaseSceneSounds();
    });
}

TEST_F(SoundTableTest, ScenesWithoutAListLoadNothing)
{
    // The files exist, so an empty table can't be put down to missing ones.
    for (const char* name : {"Cursor.wav", "Decide.wav", "Title.ogg", "StageSelect.ogg"}) WriteSound(name);
    Boot([&] {
        for (i32 scene : {i32{SCENE_NONE}, i32{SCENE_STAGE_SELECT}, i32{SCENE_ENDING}, 11}) {
            SceneNo = scene;
            LoadSceneSounds();
            EXPECT_EQ(Loaded(), 0u) << scene;
        }
        SceneNo = SCENE_DEMO;
        // Stories 0 to 2 have lists; 3 loads nothing although a voice file is there.
        StoryNo = 3;
        WriteSound("Chara1Scenario01.wav");
        LoadSceneSounds();
        EXPECT_EQ(Loaded(), 0u);
    });
}

TEST_F(SoundTableTest, AMissingFileLeavesItsSlotEmptyAndPlaysNothing)
{
    WriteSound("Cursor.wav");  // "Decide.wav" and "Title.ogg" are missing
    Boot([&] {
        SceneNo = SCENE_TITLE;
        LoadSceneSounds();
        EXPECT_NE(SoundTable.effects[0], KEST_NONE);
        EXPECT_EQ(SoundTable.effects[1], KEST_NONE);
        EXPECT_EQ(SoundTable.music[0], KEST_NONE);
        EXPECT_NE(Log().find("Decide.wav"), std::string::npos);

        // Effect 1, music 0 and voice 5 are all empty here, one for each kind of wrapper.
        PlaySe(1);
        LoopBgm(0);
        PlayVoice(5);
        EXPECT_TRUE(Sounds().empty());
        PlaySe(0);
        LoopSe(0);
        // No Step runs in between, so both starts are still in the list, in call order.
        ASSERT_EQ(Sounds().size(), 2u);
        EXPECT_EQ(Sounds()[0].array, "effect");
        EXPECT_EQ(Sounds()[0].slot, 0);
        EXPECT_EQ(Sounds()[0].file, "Cursor.wav");
        EXPECT_FALSE(Sounds()[0].loop);
        EXPECT_TRUE(Sounds()[1].loop);
        ReleaseSceneSounds();
    });
}

TEST_F(SoundTableTest, TheNextSceneKeepsNoHandleOfTheLast)
{
    WriteSound("Cursor.wav");
    WriteSound("Title.ogg");
    Boot([&] {
        SceneNo = SCENE_TITLE;
        LoadSceneSounds();
        LoopBgm(0);
        EXPECT_EQ(Loaded(), 2u);
        ReleaseSceneSounds();
        SceneNo = SCENE_PROLOGUE;  // "Prologue.ogg" is missing
        LoadSceneSounds();
        EXPECT_EQ(Loaded(), 0u);
        // A title handle left in either slot would start a sound here and raise the count above 1.
        PlaySe(0);
        PlayBgm(0);
        EXPECT_EQ(Sounds().size(), 1u);  // only the title's loop
    });
}

}  // namespace
