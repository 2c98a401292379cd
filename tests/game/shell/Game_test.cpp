// label: game
// The game shell on the booted engine: Esc ends the run along its normal
// path, F1 switches the screen mode once per press (not per key repeat),
// a failed start still runs the end without touching anything never made,
// and the pad mapping takes joystick buttons without losing the keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "GameKeys.h"
#include "GameState.h"
#include "KestFileFixture.h"
#include "KestFontSprite.h"
#include "KestInput.h"
#include "KestPrimitive.h"
#include "KestSprite.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "Scene.h"
#include "SoundTable.h"

namespace {

u32 g_inits = 0, g_moves = 0, g_releases = 0;

// A title of the test's own that counts its calls; its release gives back
// what a scene holds, whether or not its init ran.
KestHandle g_texture = KEST_NONE, g_primitive = KEST_NONE, g_sprite = KEST_NONE, g_text = KEST_NONE;
const SceneFunctions kCounting{
    [] { ++g_inits; },
    [] { ++g_moves; },
    nullptr,
    [] {
        ++g_releases;
        ReleaseSceneSounds();
        KestTexture::Release(g_texture);
        KestPrimitive::Release(g_primitive);
        KestSprite::Release(g_sprite);
        KestFontSprite::Release(g_text);
    },
};

class GameTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        g_inits = g_moves = g_releases = 0;
        Scene_Override(SCENE_TITLE, &kCounting);
    }
};

TEST_F(GameTest, EscapeEndsTheRunAlongItsNormalPath)
{
    KeyScript("10 press Escape\n");
    EXPECT_EQ(RunGameMain(600), 0);
    EXPECT_EQ(g_inits, 1u);
    EXPECT_EQ(g_moves, 10u);  // no frame after the pump that saw the key
    EXPECT_EQ(g_releases, 1u);
    EXPECT_NE(Log().find("アプリケーション終了"), std::string::npos);
}

TEST_F(GameTest, F1SwitchesTheScreenModeOncePerPress)
{
    const auto windowed = [] {
        i32 w = 0, h = 0;
        bool on = false;
        KestSystem::GetScreenInfo(&w, &h, &on);
        return on;
    };
    Boot([&] {
        ASSERT_TRUE(windowed());
        PostKeyDown(112);
        Step();
        EXPECT_FALSE(windowed());
        for (int i = 0; i < 3; ++i) PostKeyDown(112, true);  // the key held down
        Step();
        EXPECT_FALSE(windowed());
        PostKeyDown(112);
        Step();
        EXPECT_TRUE(windowed());
        PostKeyDown('A');  // any other key passes
        EXPECT_TRUE(Step());
        EXPECT_EQ(SceneNo, SCENE_TITLE);
    });
    EXPECT_EQ(g_releases, 1u);
}

TEST_F(GameTest, AFailedStartEndsWithoutTouchingWhatWasNeverMade)
{
    FailDeviceStart();
    EXPECT_EQ(RunGameMain(10), 1);  // a failed start says so in its exit code
    EXPECT_EQ(g_inits, 0u);
    EXPECT_EQ(g_moves, 0u);
    EXPECT_EQ(g_releases, 1u);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes()[0].rfind("ERROR: ", 0), 0u) << Boxes()[0];
    EXPECT_EQ(Log().find("KestSound::Release"), std::string::npos);
    EXPECT_EQ(Log().find("KestTexture::Release"), std::string::npos);
}

TEST_F(GameTest, AStartWithoutItsDataSaysSoAndFails)
{
    // No data folder the game can use, and a pack that is missing, no
    // archive, or an archive whose directory does not read: the start ends
    // before the window, with the reason and a failed exit code.
    const std::string good = BuildPack({{"texture/a.png", "a"}, {"sound/b.wav", "b"}});
    std::string pastTheEnd = good;  // the second entry's size reaches past the file
    pastTheEnd[8 + 80 + 76] = '\x7F';
    std::string garbage = good;  // the head kept over a damaged directory
    for (size_t i = 8; i < 8 + 160; ++i) garbage[i] = static_cast<char>(i * 37 + 11);
    struct Case {
        const char* what;
        std::vector<std::string> folder;  // files in "data", "" for no folder
        std::string pack;                 // "" for no pack
    };
    const Case cases[] = {
        {"nothing", {""}, ""},
        {"an empty file", {""}, std::string(1, '\0')},
        {"no archive", {""}, "not an archive"},
        {"a count beyond the file", {""}, std::string("PACK\x05\0\0\0", 8)},
        {"an entry past the end", {""}, pastTheEnd},
        {"a damaged directory", {""}, garbage},
        {"an empty data folder", {}, ""},
        {"a data folder of other files", {"readme.txt", "other/a.png"}, ""},
        {"empty sub-folders and a damaged pack", {"texture/", "sound/"}, garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder() + "/data");
        std::filesystem::remove(Folder() + "/data.bin");
        for (const std::string& file : c.folder) {
            if (file.empty()) continue;
            const std::filesystem::path path = Folder() + "/data/" + file;
            std::filesystem::create_directories(path.parent_path());
            if (path.has_filename()) std::ofstream(path) << "x";
        }
        if (c.folder.empty()) std::filesystem::create_directories(Folder() + "/data");
        if (!c.pack.empty()) std::ofstream(Folder() + "/data.bin", std::ios::binary) << c.pack;
        const size_t boxes = Boxes().size();
        EXPECT_EQ(RunGameMain(10), 1);
        EXPECT_EQ(g_inits, 0u);
        ASSERT_GE(Boxes().size(), boxes + 1);
        EXPECT_EQ(Boxes()[boxes].rfind("ERROR: ゲームのデータが見つかりません", 0), 0u) << Boxes()[boxes];
    }
    // A pack alone is enough, and so is a data folder with one of the
    // game's files.
    std::ofstream(Folder() + "/data.bin", std::ios::binary) << good;
    EXPECT_EQ(RunGameMain(2), 0);
    EXPECT_EQ(g_inits, 1u);
    std::filesystem::remove(Folder() + "/data.bin");
    WriteDataFile("sound/b.wav", "b");
    EXPECT_EQ(RunGameMain(2), 0);
    EXPECT_EQ(g_inits, 2u);
}

TEST_F(GameTest, AScriptThatDeactivatesTheWindowGoesOnToItsEnd)
{
    // No frame runs while the window is inactive, but the script's time
    // does: the later "activate 1" comes, and so does the frame limit.
    KeyScript("10 activate 0\n40 activate 1\n");
    EXPECT_EQ(RunGameMain(100), 0);
    EXPECT_EQ(g_inits, 1u);
    EXPECT_EQ(g_moves, 70u);  // 10 frames, 30 passes of the inactive wait, 60 frames
    // Inactive to the end: the limit still ends the run.
    g_moves = 0;
    KeyScript("10 activate 0\n");
    EXPECT_EQ(RunGameMain(100), 0);
    EXPECT_EQ(g_inits, 2u);
    EXPECT_EQ(g_moves, 10u);
}

TEST_F(GameTest, JoystickButtonsMoveWhileTheKeysStay)
{
    Boot([&] {
        Game_SetPadButtons(9, 8, 7, 6);
        const auto held = [] {
            u32 mask = 0;
            for (u32 bit = 0; bit < 14; ++bit) mask |= KestInput::GetPadData(0, 2, bit) ? 1u << bit : 0;
            return mask;
        };
        // Z and the up arrow are still bits 4 and 0; joystick button 9
        // (scripted on bit 13) now sets bit 4 too. The first frame acquires
        // the devices and reads nothing; "held" is down in two frames.
        HoldPad(PadBit(4) | PadBit(0));
        Step(3);
        EXPECT_EQ(held(), PadBit(4) | PadBit(0));
        HoldPad(PadBit(13));
        Step(2);
        EXPECT_EQ(held(), PadBit(13) | PadBit(4));
    });
}

}  // namespace
