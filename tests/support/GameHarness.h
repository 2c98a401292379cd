// The game's test harness: the real program's run inside a test.
//
// Boot() starts the engine the way the program does (KestSystem::Main with
// the game's own configuration and every manager it boots), headless, on
// the null device (no pixels) or on gl (pixels and shots), with the
// virtual clock, fake input devices, message boxes answered at once and a
// fresh temporary folder as the program's folder: the data folder is its
// "data" (files a test does not write there are missing, and take the
// engine's failure paths; one empty file the game never loads,
// "data/harness.placeholder", lets the start find a data folder) and the
// engine log is its "run.html". Every boot starts the virtual clock and
// the scripted frames from zero. Inside Boot the game has started
// (Game_Start: the device, the Ogg driver, the 3D set-up, the first
// scene's init, the keys); the test body then runs
// frames one at a time and looks at what a person would see and hear.
// When the body returns, the game ends (Game_End) and the engine shuts
// down along its normal path.
//
//     class TitleTest : public GameHarness {};
//     TEST_F(TitleTest, ConfirmLeavesForThePrologue)
//     {
//         WriteDataFile("sound/Decide.wav", SomeWave());  // before Boot
//         Boot([&] {
//             Step(60);                                  // the fade-in
//             HoldPad(PadBit(GAME_BUTTON_SHOT));         // held from the next frame
//             Step();
//             HoldPad(0);
//             Step();                                    // released
//             EXPECT_EQ(Sounds()[0].file, "Decide.wav");
//             Step(60);
//             EXPECT_EQ(SceneNo, SCENE_PROLOGUE);
//             EXPECT_EQ(Draws().back().colour, 0xFA000000u);  // the last fade square
//         });
//     }
//
// Step() runs one frame exactly as Game_Main's loop does: the message pump
// (false once the program was told to end: Step then runs nothing and
// returns false), then Game_Frame (frame sync, clear, pads, Scene_Move,
// Scene_Draw between begin and end, present). Draws() and Sounds() hold
// what that frame drew and started. The game's globals (GameState,
// PlayState, SoundTable ...) are read and set directly by name.
// Scene_Override puts a test's own scene in a number's place.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameDrawRecorder.h"
#include "KestTypes.h"

// A sound started through the engine.
struct GameSound {
    std::string array;  // "effect", "voice" or "music": where SoundTable holds it; empty when it holds it nowhere
    i32 slot = -1;      // its slot in that array
    std::string file;   // the file it was loaded from
    bool loop = false;
    KestHandle handle = KEST_NONE;
};

// The mask of a pad bit.
constexpr u32 PadBit(u32 bit)
{
    return 1u << bit;
}

class GameHarness : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Before Boot: the device (null unless told), files of the data
    // folder (path relative to "data", e.g. "sound/Cursor.wav"), and a
    // failing device start (KestSystem::Start then fails, as without a
    // graphics device).
    void UseGl() { gl_ = true; }
    void WriteDataFile(const std::string& path, const std::string& bytes) const;
    // The folder the build wrote the game's data set into: the program's
    // own for a tool built there (a benchmark), else the tests' parent.
    static std::string BuiltFolder();
    // The program folder takes the built data set (data/ linked, ed/
    // copied) instead of the files the test writes; call it in SetUp.
    void UseBuiltData() const;
    void FailDeviceStart() { failDeviceStart_ = true; }
    // Before Boot: no recording device in front of the graphics device
    // (Draws() and StepShot() then hold nothing), for runs that time frames.
    void RecordDraws(bool on) { recordDraws_ = on; }

    // Runs the program with `body` in place of its frame loop; the exit
    // code of KestSystem::Main is Boot's result.
    int Boot(const std::function<void()>& body);
    // Runs the program's own Game_Main (its loop until it is told to end,
    // at most `frames` frames); the exit code of KestSystem::Main. Key
    // presses for it come from KeyScript.
    int RunGameMain(u32 frames);
    // Key events by frame for the next RunGameMain, in the scripted-input
    // syntax ("10 press Escape", "12 down F1"); its frames count from that
    // boot.
    void KeyScript(const std::string& script);

    // Frames. Step runs `frames` frames; false when the program ended first.
    bool Step(u32 frames = 1);
    // Runs frames until `reached` holds, at most `limit` of them. False, with
    // a failure naming `state` as the one that never came, when the limit
    // passed or the program ended first: a wait for a state that a fault
    // keeps away fails instead of hanging.
    //     ASSERT_TRUE(StepUntil([] { return bWarning != 0; }, 600, "the warning"));
    bool StepUntil(const std::function<bool()>& reached, u32 limit, const std::string& state);
    // Runs one frame and keeps its back buffer (gl; black on null).
    GameShot StepShot();
    // Frames run by Step since Boot.
    u32 Frame() const { return frame_; }

    // Pads: the bits of pad 0 held from the next frame on, until changed
    // (the arrows, Z X C V B for bits 0-8, joystick buttons 5-9 for bits
    // 9-13, through the game's own mapping). As in the program, the first
    // frame only acquires the devices and reads nothing, and a bit is
    // "pushed" in its first frame down and "held" from its second. ScriptPads sets them by
    // frame number instead: {frame, mask} holds from that frame on.
    void HoldPad(u32 mask);
    void ScriptPads(const std::map<u32, u32>& masks) { padScript_ = masks; }
    // A key-down message for the window procedure, seen at the next pump;
    // `repeat` marks it as a repeat of a key held down.
    void PostKeyDown(u32 virtualKey, bool repeat = false);
    // Test only: before every frame the player's lives are raised to at
    // least 2, so a frame's single hit never ends the run in a game over
    // (the hit itself, its explosion and its losses still happen).
    void KeepPlayerAlive(bool on = true) { keepAlive_ = on; }

    // What the last Step drew and started; sounds started since Boot.
    const std::vector<GameDraw>& Draws() const;
    const std::vector<GameSound>& Sounds() const { return frameSounds_; }
    const std::vector<GameSound>& SoundLog() const { return allSounds_; }
    // Empties SoundLog (a long run keeps its memory flat so).
    void ClearSoundLog() { allSounds_.clear(); }
    // The message boxes shown so far, "caption: text" (Shift-JIS).
    std::vector<std::string> Boxes() const;
    // The engine log written so far (Shift-JIS HTML).
    std::string Log() const;
    // The program's folder.
    const std::string& Folder() const { return folder_; }
    // The lines of the engine's debug window, top first (none while it is
    // closed).
    static std::vector<std::string> DebugLines();
    // The engine sounds alive now (used slots of the sound class), whoever
    // holds their handles.
    static u32 LiveSounds();

private:
    void ApplyPads();
    static void RecordSound(KestHandle handle, bool loop);
    static bool HarnessConfigure();
    static int HarnessMain(int argc, char** argv);

    bool gl_ = false;
    bool failDeviceStart_ = false;
    bool recordDraws_ = true;
    bool keepAlive_ = false;
    std::string folder_;
    std::string lockFolder_;
    u32 frame_ = 0;
    bool ended_ = false;
    u32 heldMask_ = 0;
    std::map<u32, u32> padScript_;
    std::vector<GameSound> frameSounds_;
    std::vector<GameSound> allSounds_;
    const std::function<void()>* body_ = nullptr;
    u32 mainFrames_ = 0;
    std::string keyScript_;
};
