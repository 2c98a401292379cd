#include "GameHarness.h"

#include "GpuTestVideo.h"

#include <SDL2/SDL_scancode.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Game.h"
#include "Game3D.h"
#include "GameState.h"
#include "HighScore.h"
#include "KestDebug.h"
#include "KestGame.h"
#include "KestLog.h"
#include "KestSound.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "KestSystemBlock.h"
#include "KestToolRun.h"
#include "Player.h"
#include "Scene.h"
#include "SceneBackdrop.h"
#include "SoundTable.h"
#include "Title.h"
#include "platform/gpu/PlatGpu.h"
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/input/PlatInput.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatPath.h"
#include "platform/sound/PlatSound.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

namespace {

// The run in progress (the engine calls plain functions).
GameHarness* s_run = nullptr;

// The keys of pad bits 0-8 in the game's default mapping; bits 9-13 are
// joystick buttons 5-9.
const int kPadKeys[] = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z,
                        SDL_SCANCODE_X,  SDL_SCANCODE_C,    SDL_SCANCODE_V,    SDL_SCANCODE_B};
constexpr u32 kFirstJoystickBit = 9;
constexpr u32 kLastJoystickBit = 13;
constexpr u32 kJoystickBitToButton = 4;
int s_joystick = -1;

constexpr const char* kPlaceholderFile = "data/harness.placeholder";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void EmptySoundTable()
{
    for (KestHandle& h : SoundTable.effects) h = KEST_NONE;
    for (KestHandle& h : SoundTable.voices) h = KEST_NONE;
    for (KestHandle& h : SoundTable.music) h = KEST_NONE;
}

// Where the sound table holds a handle.
void FindInTable(KestHandle handle, GameSound* sound)
{
    const auto find = [&](const KestHandle* slots, u32 count, const char* array) {
        for (u32 i = 0; i < count && sound->slot < 0; ++i) {
            if (slots[i] == handle) {
                sound->array = array;
                sound->slot = static_cast<i32>(i);
            }
        }
    };
    find(SoundTable.effects, SOUND_EFFECT_SLOTS, "effect");
    find(SoundTable.voices, SOUND_VOICE_SLOTS, "voice");
    find(SoundTable.music, SOUND_MUSIC_SLOTS, "music");
}

}  // namespace

void GameHarness::SetUp()
{
    KestSpine_ResetPlatform();
    char pattern[] = "/tmp/orvellis-game-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The start refuses a data folder without a file in one of the game's
    // sub-folders: a file the game never loads makes the folder one.
    WriteDataFile(kPlaceholderFile, "");
    // The single-instance lock of each run lives in a folder of its own,
    // so that tests running side by side do not meet.
    lockFolder_ = folder_ + ".lock";
    std::filesystem::create_directory(lockFolder_);
    std::filesystem::permissions(lockFolder_, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", lockFolder_.c_str(), 1);

    plat::ResetFakeInput();
    plat::SetFakeInput(true);
    plat::SetFakeFocus(true);
    s_joystick = plat::AddFakeJoystick("pad", 2, 16, 0);
    plat::SetManualSink(true);
    plat::NullGpuReset();
    game_test::ClearDraws();

    // The game's globals as at program start.
    GameState_Reset();
    PlayState_Reset();
    bEntry = 0;
    EmptySoundTable();
    GameDepthSurface = KEST_NONE;
    GameCamera = KEST_NONE;
    TileScroll = {0.0f, 0.0f};
    TitleFirstRun = 1;
    for (HighScoreEntry& e : HighScoreTable) e = {};
}

void GameHarness::TearDown()
{
    for (i32 n = 0; n < SCENE_COUNT; ++n) Scene_Override(n, nullptr);
    KestSystem::SetGameHooks(nullptr);
    KestSound::SetPlayObserver(nullptr);
    plat::SetGpuDeviceTap(nullptr);
    plat::SetGpuBackend(nullptr);
    plat::ResetFakeInput();
    plat::SetFakeInput(false);
    plat::SetManualSink(false);
    plat::ResetWindows();
    s_run = nullptr;
    std::filesystem::remove_all(folder_);
    std::filesystem::remove_all(lockFolder_);
}

void GameHarness::WriteDataFile(const std::string& path, const std::string& bytes) const
{
    const std::filesystem::path file = std::filesystem::path(folder_) / "data" / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

bool GameHarness::HarnessConfigure()
{
    // The program's folder is the test's, from the configuration on (which
    // looks for the data there); the log goes there too.
    std::snprintf(g_system->moduleFolder, sizeof g_system->moduleFolder, "%s",
                  plat::ToEnginePath(s_run->folder_).c_str());
    KestSystem::ResetCurrentDirectory();
    if (!Game_Configure()) return false;
    KestLog::SetLogFile("run");
    return true;
}

int GameHarness::HarnessMain(int argc, char** argv)
{
    if (!s_run->body_) {
        // The program's own main, stopped after the frames asked for.
        plat::SetFrameLimit(s_run->mainFrames_);
        return Game_Main(argc, argv);
    }
    if (Game_Start()) (*s_run->body_)();
    Game_End();
    return 0;
}

int GameHarness::Boot(const std::function<void()>& body)
{
    body_ = &body;
    const int code = RunGameMain(0);
    body_ = nullptr;
    return code;
}

int GameHarness::RunGameMain(u32 frames)
{
    static const KestGameHooks kHooks{HarnessConfigure, HarnessMain, Game_MessageHook};
    s_run = this;
    mainFrames_ = frames;
    frame_ = 0;
    ended_ = false;
    frameSounds_.clear();
    allSounds_.clear();
    game_test::ClearDraws();
    // The headless video stays up for the whole process with its GL library
    // loaded, so that the driver's own allocations stay attributed to it.
    if (gl_) {
        EXPECT_TRUE(StartTestVideo());
    }
    plat::SetGpuBackend(gl_ ? "gl" : "null");
    plat::SetGpuDeviceTap(recordDraws_ ? game_test::TapDevice : nullptr);
    if (failDeviceStart_) plat::FailNextDeviceCreate();
    // Every boot begins at the same virtual time (the random generator is
    // seeded from the clock's calendar time), so a run does not depend on
    // the runs before it in the process.
    plat::ResetVirtualClock();
    // The frames count from this boot, and the keys scripted for it are
    // the only ones.
    plat::ResetScript();
    if (!keyScript_.empty()) {
        int line = 0;
        EXPECT_TRUE(plat::LoadInputScript(keyScript_, &line)) << "script line " << line;
        keyScript_.clear();
    }
    KestSound::SetPlayObserver(RecordSound);
    KestSystem::SetGameHooks(&kHooks);
    char name[] = "orvellis";
    char* argv[] = {name, nullptr};
    const int code = KestSystem::Main(nullptr, 1, argv);
    KestSystem::SetGameHooks(nullptr);
    return code;
}

void GameHarness::KeyScript(const std::string& script)
{
    keyScript_ = script;
}

bool GameHarness::Step(u32 frames)
{
    for (u32 i = 0; i < frames; ++i) {
        if (ended_) return false;
        frameSounds_.clear();
        game_test::ClearDraws();
        ApplyPads();
        if (keepAlive_ && Player.lives < 2) Player.lives = 2;
        if (!KestSystem::PumpMessages(false)) {
            ended_ = true;
            return false;
        }
        ++frame_;
        Game_Frame();
    }
    return true;
}

bool GameHarness::StepUntil(const std::function<bool()>& reached, u32 limit, const std::string& state)
{
    for (u32 i = 0; !reached(); ++i) {
        if (i == limit) {
            ADD_FAILURE() << state << " never came within " << limit << " frames (at frame " << frame_ << ")";
            return false;
        }
        if (!Step()) {
            ADD_FAILURE() << "the program ended before " << state << " came (at frame " << frame_ << ")";
            return false;
        }
    }
    return true;
}

GameShot GameHarness::StepShot()
{
    game_test::ShootNextPresent();
    Step();
    GameShot shot;
    game_test::TakeShot(&shot);
    return shot;
}

void GameHarness::HoldPad(u32 mask)
{
    heldMask_ = mask;
}

void GameHarness::ApplyPads()
{
    if (const auto at = padScript_.find(frame_ + 1); at != padScript_.end()) heldMask_ = at->second;
    for (u32 bit = 0; bit < std::size(kPadKeys); ++bit) plat::SetFakeScancode(kPadKeys[bit], (heldMask_ >> bit) & 1);
    plat::JoystickState pad{};
    for (u32& pov : pad.pov) pov = plat::kPovCentred;
    for (u32 bit = kFirstJoystickBit; bit <= kLastJoystickBit; ++bit)
        pad.button[bit - kJoystickBitToButton] = ((heldMask_ >> bit) & 1) ? 0x80 : 0;
    if (s_joystick >= 0) plat::SetFakeJoystickState(s_joystick, pad);
}

void GameHarness::PostKeyDown(u32 virtualKey, bool repeat)
{
    const i64 lParam = repeat ? (1 | (i64{1} << 30)) : 1;
    plat::PostMessage(plat::MainWindow(), plat::kMsgKeyDown, virtualKey, lParam);
}

const std::vector<GameDraw>& GameHarness::Draws() const
{
    return game_test::RecordedDraws();
}

void GameHarness::RecordSound(KestHandle handle, bool loop)
{
    if (!s_run) return;
    GameSound sound;
    sound.handle = handle;
    sound.loop = loop;
    if (const KestSoundSlot* slot = KestSound::GetSlot(handle)) sound.file = slot->name;
    FindInTable(handle, &sound);
    s_run->frameSounds_.push_back(sound);
    s_run->allSounds_.push_back(sound);
}

std::vector<std::string> GameHarness::Boxes() const
{
    return KestSpine_Boxes();
}

std::string GameHarness::Log() const
{
    return ReadAll(folder_ + "/run.html");
}

std::vector<std::string> GameHarness::DebugLines()
{
    const KestOsHandle window = KestDebug::GetWindow();
    return window ? plat::ListBoxLines(window) : std::vector<std::string>{};
}

u32 GameHarness::LiveSounds()
{
    u32 live = 0;
    for (u32 i = 0; i < KestSound::GetSlotCount(); ++i) live += KestSound::GetSlot(i) != nullptr;
    return live;
}

std::string GameHarness::BuiltFolder()
{
    namespace fs = std::filesystem;
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    if (fs::exists(self / "datagen")) return self.string();
    return fs::path(KestBuiltProgram("datagen")).parent_path().string();
}

void GameHarness::UseBuiltData() const
{
    namespace fs = std::filesystem;
    const fs::path build = BuiltFolder();
    ASSERT_TRUE(fs::exists(build / "data" / "texture" / "Enemy.png")) << build;
    fs::remove_all(Folder() + "/data");
    fs::create_directory_symlink(build / "data", Folder() + "/data");
    fs::copy(build / "ed", Folder() + "/ed", fs::copy_options::recursive);
}
