// label: spine
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestGame.h"
#include "KestLog.h"
#include "KestManagers.h"
#include "KestMediaFixtures.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpu.h"
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/os/PlatInstanceLock.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatStartup.h"
#include "platform/window/PlatMessageBox.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

namespace {

// A fake game: configures like the real one, with a log in a folder of the
// test's own, and runs a few frames.
std::string g_folder;
// Handed back by FakeConfigure. False makes the run stop with a box and exit code 1 before
// anything is started.
bool g_configureResult = true;
u32 g_useFlags = 0x0F;
bool g_allowMultiple = false;
// Called last in FakeConfigure, so it can override any setting made there. A plain function
// pointer, so the lambdas assigned to it cannot capture anything.
void (*g_beforeBoot)() = nullptr;
// Counts the frames of FakeMain's loop and is not cleared by Run, so a test that runs the game
// main more than once has to clear it itself.
int g_frames = 0;
int g_returnAt = 0;  // the frame the game main returns at without KestSystem::Exit
// Written by FakeMain on each call and left alone by SetUp. It only means something in a test
// whose run reaches the game main.
bool g_startResult = false;
bool g_resetOnce = false;
// The order in which the hooks were called. One entry means the run ended after the configuration,
// two mean the game main was entered as well; the fake manager adds its own two.
std::vector<std::string> g_steps;
const char* g_movie = nullptr;
// How far the engine's frame counter advanced during PlayMovie, which is the movie's length in
// engine frames.
u32 g_movieFrames = 0;

bool FakeConfigure()
{
    g_steps.push_back("configure");
    // Moves the engine's idea of its own folder to the test's temporary one, so the log and
    // data/media are looked up there and not beside the test binary.
    std::snprintf(g_system->moduleFolder, sizeof g_system->moduleFolder, "%s", plat::ToEnginePath(g_folder).c_str());
    KestSystem::SetWorkMemory(4u << 20, true);
    // ASecondCopyIsRefusedUnlessMultipleCopiesAreAllowed takes an instance lock of this same name,
    // so the two strings must stay equal.
    KestSystem::SetTitle("KESTTEST");
    KestSystem::SetScreenSize(640, 480, true);
    KestSystem::SetUseFlags(g_useFlags);
    if (g_allowMultiple) KestSystem::AllowMultipleInstances();
    KestLog::SetLogFile("run");
    // Must stay after the calls above: tests use it to replace the screen size or to empty the log
    // name that were just set.
    if (g_beforeBoot) g_beforeBoot();
    return g_configureResult;
}

// The game main: starts the engine, plays a movie if one is named, runs frames until Exit or
// g_returnAt, then shuts down. It returns 0 even when Start fails; the 1 expected in that case
// comes from KestSystem::Main.
int FakeMain(int argc, char** argv)
{
    g_steps.push_back("main " + std::to_string(argc) + " " + argv[0]);
    g_startResult = KestSystem::Start();
    if (g_startResult && g_movie) {
        const u32 before = KestSystem::GetFrameCount();
        KestSystem::PlayMovie(g_movie);
        g_movieFrames = KestSystem::GetFrameCount() - before;
    }
    if (g_startResult) {
        // Exit on the third frame makes the next pump return false, so a normal run leaves with
        // g_frames at 3.
        while (KestSystem::PumpMessages(false)) {
            KestSystem::SyncFrame(60);
            // Counts the frame and, on the first one only, resets the device, which leaves two
            // more frames to run after the reset.
            if (++g_frames == 1 && g_resetOnce) Kest3D::ResetDevice(1);
            // Tested before the Exit line, so a run with g_returnAt at 2 leaves without asking the
            // engine to quit. The default 0 never matches, since g_frames is at least 1 here.
            if (g_frames == g_returnAt) break;
            if (g_frames == 3) KestSystem::Exit();
        }
    }
    // Reached on each path, including the one where Start failed and no frame ran.
    KestSystem::Shutdown();
    return 0;
}

bool PassHook(u32, u64, i64)
{
    return true;
}

// The engine is given the address of this object, so it has static storage and outlives each run;
// TearDown takes the pointer back.
const KestGameHooks kFake{FakeConfigure, FakeMain, PassHook};

// Runs the whole engine inside the test process, through KestSystem::Main with the fake hooks. The
// hooks are plain functions and cannot reach the fixture, so their settings and results live in
// the globals above, which SetUp puts back before each test.
class KestSystemMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KestSpine_ResetPlatform();
        KestSystem::SetGameHooks(&kFake);
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kest-main-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_folder = pattern;
        // Placed beside the test folder and not inside it, because WithoutALogNameNoFileIsWritten
        // expects the test folder to be empty after a run.
        lockFolder_ = g_folder + ".lock";
        std::filesystem::create_directory(lockFolder_);
        // Access for the owner alone is what the XDG rules ask of a runtime directory.
        std::filesystem::permissions(lockFolder_, std::filesystem::perms::owner_all);
        // The last argument replaces a value that is already set, so each test gets its own folder
        // and not the one of the user's session or of the previous test.
        setenv("XDG_RUNTIME_DIR", lockFolder_.c_str(), 1);
        g_configureResult = true;
        g_useFlags = 0x0F;
        g_allowMultiple = false;
        g_beforeBoot = nullptr;
        g_frames = 0;
        g_returnAt = 0;
        g_resetOnce = false;
        g_steps.clear();
        g_movie = nullptr;
        g_movieFrames = 0;
    }
    void TearDown() override
    {
        KestSystem::SetGameHooks(nullptr);
        // Takes back the table a test may have put in. That table is a local vector of the test
        // body and is already destroyed when this runs.
        KestManagers_Use(nullptr, 0);
        plat::ResetWindows();  // a failed boot leaves its window to the process's end
        std::filesystem::remove_all(g_folder);
        std::filesystem::remove_all(lockFolder_);
    }

    std::string lockFolder_;

    // Returns the exit code of KestSystem::Main. The name is a writable array and the list ends
    // with a null pointer, as for a real argv; the name comes back in g_steps as "main 1
    // orvellis".
    int Run()
    {
        char name[] = "orvellis";
        char* argv[] = {name, nullptr};
        return KestSystem::Main(nullptr, 1, argv);
    }
    // "boot.mkv" in the media folder: six frames and 0.6 s of sound.
    static bool WriteBootMovie()
    {
        KestMovieSpec spec;
        spec.left = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
        spec.right = spec.left;
        spec.soundSeconds = 0.6;
        // SetUp leaves the folder empty, so the media path must be made before the file can be
        // written.
        std::filesystem::create_directories(g_folder + "/data/media");
        return KestWriteMovie(g_folder + "/data/media/boot.mkv", spec);
    }
    std::string Log() const
    {
        // A log that does not exist gives an empty string, not an error.
        std::ifstream in(g_folder + "/run.html", std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(KestSystemMainTest, ARunBootsRunsFramesAndShutsDownInOrder)
{
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(g_system, nullptr);  // the work area is gone
    EXPECT_EQ(g_steps, (std::vector<std::string>{"configure", "main 1 orvellis"}));
    EXPECT_TRUE(g_startResult);
    EXPECT_EQ(g_frames, 3);
    EXPECT_TRUE(KestSpine_Boxes().empty());
    // The three startups are undone in reverse: timer period, sockets, COM.
    EXPECT_EQ(plat::StartupCalls(),
              (std::vector<std::string>{"ComInitialize", "SocketsStartup 2.0", "BeginTimerPeriod 1", "EndTimerPeriod 1",
                                        "SocketsCleanup", "ComUninitialize"}));
    // The exact sequence of log headings, so a manager that is added, dropped or moved has to be
    // changed here too. The stop order is not the boot order reversed: the thread class boots
    // ninth but is released first, and the memory class, booted third, goes just before the
    // console, Kest3D and the files.
    const std::vector<std::string> expected = {"Kest3Dクラスの初期化",
                                               "システム情報",
                                               "KestMemoryクラスの初期化",
                                               "KestListクラスの初期化",
                                               "KestConsoleクラスの初期化",
                                               "KestFEPクラスの初期化",
                                               "KestMathクラスの初期化",
                                               "KestAnimationクラスの初期化",
                                               "KestThreadクラスの初期化",
                                               "KestSurfaceクラスの初期化",
                                               "KestTextureクラスの初期化",
                                               "KestPrimitiveクラスの初期化",
                                               "KestPrimitive3Dクラスの初期化",
                                               "KestPointクラスの初期化",
                                               "KestPoint3Dクラスの初期化",
                                               "KestLineクラスの初期化",
                                               "KestLine3Dクラスの初期化",
                                               "KestSheetクラスの初期化",
                                               "KestFontクラスの初期化",
                                               "KestFontSpriteクラスの初期化",
                                               "KestFontSprite3Dクラスの初期化",
                                               "KestSpriteクラスの初期化",
                                               "KestSprite3Dクラスの初期化",
                                               "KestCameraクラスの初期化",
                                               "KestModelクラスの初期化",
                                               "KestModelExクラスの初期化",
                                               "KestFieldクラスの初期化",
                                               "KestShaderFxクラスの初期化",
                                               "Kest3Dクラスの起動",
                                               "KestSimpleクラスの初期化",
                                               "KestSpriteExクラスの初期化",
                                               "KestSoundクラスの初期化",
                                               "KestMusicクラスの初期化",
                                               "KestInputクラスの初期化",
                                               "アプリケーション開始",
                                               "アプリケーション終了",
                                               "KestThreadクラスの解放",
                                               "KestInputクラスの解放",
                                               "KestMusicクラスの解放",
                                               "KestSoundクラスの解放",
                                               "KestSpriteExクラスの解放",
                                               "KestSimpleクラスの解放",
                                               "KestFieldクラスの解放",
                                               "KestModelExクラスの解放",
                                               "KestModelクラスの解放",
                                               "KestCameraクラスの解放",
                                               "KestFontSprite3Dクラスの解放",
                                               "KestFontSpriteクラスの解放",
                                               "KestFontクラスの解放",
                                               "KestSheetクラスの解放",
                                               "KestSprite3Dクラスの解放",
                                               "KestSpriteクラスの解放",
                                               "KestPointクラスの解放",
                                               "KestPoint3Dクラスの解放",
                                               "KestLineクラスの解放",
                                               "KestLine3Dクラスの解放",
                                               "KestPrimitiveクラスの解放",
                                               "KestPrimitive3Dクラスの解放",
                                               "KestTextureクラスの解放",
                                               "KestSurfaceクラスの解放",
                                               "KestShaderFxクラスの解放",
                                               "KestMathクラスの解放",
                                               "KestFEPクラスの解放",
                                               "KestAnimationクラスの解放",
                                               "KestListクラスの解放",
                                               "KestMemoryクラスの解放",
                                               "KestConsoleクラスの解放",
                                               "Kest3Dクラスの解放",
                                               "KestFileクラスの解放"};
    EXPECT_EQ(KestSpine_Headings(Log()), expected);
    EXPECT_EQ(Log().find("MemoryLeak"), std::string::npos);
}

// A manager wired into the registry after the texture manager, shut down
// before the surfaces and bound to the device's free sprite-ex place.
TEST_F(KestSystemMainTest, AManagerAddedToTheRegistryBootsResetsAndShutsDownInItsPlace)
{
    u32 count = 0;
    const KestManager* rows = KestManagers_Rows(&count);
    // A copy, so the edits below leave the engine's own rows untouched.
    std::vector<KestManager> table(rows, rows + count);
    const auto texture = std::find_if(table.begin(), table.end(), [](const KestManager& row) {
        // The null check comes first because building a std::string from a null pointer is
        // undefined.
        return row.bootLine && std::string(row.bootLine) == "  -> Texture Manager";
    });
    // An assertion that stops the test, since the iterator is dereferenced below for the stop
    // rank.
    ASSERT_NE(texture, table.end());
    // The fake takes the extended sprites' place in the device's order.
    std::erase_if(table, [](const KestManager& row) {
        return row.bootLine && std::string(row.bootLine) == "  -> Sprite Ex Manager";
    });
    // The stop rank decides the place in the shutdown: a higher rank stops later, and 5 above the
    // texture manager falls between it and the surfaces. The last three fields name the device's
    // place and the hooks called when the device is lost and when it is reset.
    const KestManager fake{"  -> Fake Manager",
                           KEST_USE_DIRECT3D,
                           "fake",
                           [] {
                               KestLog::WriteHeading("KestFakeクラスの初期化");
                               return true;
                           },
                           [] { KestLog::WriteHeading("KestFakeクラスの解放"); },
                           KEST_BOOT_FIRST,
                           u16(texture->stopRank + 5),
                           KEST3D_SPRITEEX,
                           [] { g_steps.push_back("fake lost"); },
                           [] { g_steps.push_back("fake reset"); }};
    // The iterator is still valid only if the row erased above lay behind the texture row, because
    // erasing invalidates everything from the erased element on. After this insert it must not be
    // used again.
    table.insert(texture + 1, fake);
    // The vector has to stay alive and unchanged until Run returns.
    KestManagers_Use(table.data(), u32(table.size()));
    g_resetOnce = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"configure", "main 1 orvellis", "fake lost", "fake reset"}));
    const std::vector<std::string> headings = KestSpine_Headings(Log());
    // Position of a heading in the log; one that is absent gives the list's size, one past the
    // last position.
    const auto at = [&](const char* heading) {
        return std::find(headings.begin(), headings.end(), heading) - headings.begin();
    };
    EXPECT_EQ(at("KestFakeクラスの初期化"), at("KestTextureクラスの初期化") + 1);
    EXPECT_EQ(at("KestPrimitiveクラスの初期化"), at("KestFakeクラスの初期化") + 1);
    EXPECT_EQ(at("KestFakeクラスの解放"), at("KestTextureクラスの解放") + 1);
    EXPECT_EQ(at("KestSurfaceクラスの解放"), at("KestFakeクラスの解放") + 1);
    EXPECT_TRUE(KestSpine_Boxes().empty());
    // After the stop the device no longer calls the hooks.
    EXPECT_EQ(Kest3D::Links().onLostDevice[KEST3D_SPRITEEX], nullptr);
}

TEST_F(KestSystemMainTest, TheOptionalDevicesBootInTheirPlacesAndTheBootMoviePlaysThroughTheMediaClass)
{
    g_useFlags = 0x0F | KEST_USE_MEDIA | KEST_USE_CDDA | KEST_USE_MICROTHREAD;
    ASSERT_TRUE(WriteBootMovie());
    g_movie = "boot.mkv";
    EXPECT_EQ(Run(), 0);
    // 0.6 s at 60 frames a second.
    EXPECT_GE(g_movieFrames, 34u);
    // 0.6 s times 60 is 36 frames; the bounds of 34 and 40 leave room for starting and ending the
    // movie.
    EXPECT_LE(g_movieFrames, 40u);
    EXPECT_TRUE(KestSpine_Boxes().empty());
    const std::vector<std::string> headings = KestSpine_Headings(Log());
    const auto at = [&](const char* heading) {
        return std::find(headings.begin(), headings.end(), heading) - headings.begin();
    };
    EXPECT_EQ(at("KestCDDAクラスの初期化"), at("KestAnimationクラスの初期化") + 1);
    EXPECT_EQ(at("KestMicroThreadクラスの初期化"), at("KestCDDAクラスの初期化") + 1);
    // The media class starts after the 2D defaults, right before the sound,
    // and ends right after it, before the 2D classes.
    EXPECT_LT(at("KestSimpleクラスの初期化"), at("KestMediaクラスの初期化"));
    EXPECT_EQ(at("KestSoundクラスの初期化"), at("KestMediaクラスの初期化") + 1);
    // These two stop in the reverse of their boot order.
    EXPECT_EQ(at("KestCDDAクラスの解放"), at("KestMicroThreadクラスの解放") + 1);
    EXPECT_EQ(at("KestMediaクラスの解放"), at("KestSoundクラスの解放") + 1);
    EXPECT_LT(at("KestMediaクラスの解放"), at("KestSimpleクラスの解放"));
    EXPECT_EQ(Log().find("MemoryLeak"), std::string::npos);
}

// Without the media class the movie plays in a movie window over the main
// window, as long as it lasts; a file that is no movie ends it at once.
TEST_F(KestSystemMainTest, WithoutTheMediaClassTheBootMoviePlaysInAMovieWindow)
{
    ASSERT_TRUE(WriteBootMovie());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // run. WriteBootMovie has to come first, as it creates the folder.
    std::ofstream(g_folder + "/data/media/bad.mkv") << "not a movie";
    const struct {
        const char* name;
        u32 least, most;
    } cases[] = {{"boot.mkv", 34, 40}, {"bad.mkv", 0, 0}, {"missing.mkv", 0, 0}};
    for (const auto& c : cases) {
        g_movie = c.name;
        // Without this the second round would count on from 3 to 4, never equal 3 again and never
        // call Exit.
        g_frames = 0;
        EXPECT_EQ(Run(), 0) << c.name;
        EXPECT_GE(g_movieFrames, c.least) << c.name;  // 0.6 s at 60 frames a second
        EXPECT_LE(g_movieFrames, c.most) << c.name;
        EXPECT_TRUE(KestSpine_Boxes().empty()) << c.name;
        EXPECT_EQ(Log().find("MemoryLeak"), std::string::npos) << c.name;
        // TearDown comes only once, after the last round, so the windows are cleared here between
        // rounds.
        plat::ResetWindows();
    }
}

TEST_F(KestSystemMainTest, WithoutDirect3DNoGraphicsManagerStartsAndTheWindowIsForcedWindowed)
{
    g_useFlags = 0;
    // Asks for the opposite of the true that FakeConfigure passes, to show that the request does
    // not take effect without the device.
    g_beforeBoot = [] { KestSystem::SetScreenSize(640, 480, false); };
    // Without the device the pump blocks until the quit message: close the
    // window from the script right away.
    ASSERT_TRUE(plat::LoadInputScript("0 close\n"));
    EXPECT_EQ(Run(), 0);
    const auto headings = KestSpine_Headings(Log());
    for (const std::string& h : headings) EXPECT_EQ(h.find("3D"), std::string::npos) << h;
    // Checked by itself because the camera's heading does not contain "3D" and would slip through
    // the loop above.
    EXPECT_EQ(std::count(headings.begin(), headings.end(), "KestCameraクラスの初期化"), 0);
    EXPECT_EQ(plat::WindowCalls().size(), 0u);
}

// A game main that simply returns: the run ends with 0, not with whatever the
// last message carried (a key's code here), and the window it left open goes
// with the run (the sanitizer build sees no leak).
TEST_F(KestSystemMainTest, AGameMainThatReturnsWithoutExitEndsCleanly)
{
    g_returnAt = 2;
    // Key presses on the first frames, so that a key message is the last one handled before the
    // game main returns.
    ASSERT_TRUE(plat::LoadInputScript("0 down A\n1 down B\n"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(g_frames, 2);
    EXPECT_EQ(plat::MainWindow(), nullptr);
    EXPECT_TRUE(KestSpine_Boxes().empty());
}

TEST_F(KestSystemMainTest, AFailingConfigurationShowsItsBoxAndEndsAtOnce)
{
    g_configureResult = false;
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(KestSpine_Boxes(), (std::vector<std::string>{"ERROR: ユーザー初期化に失敗"}));
    EXPECT_EQ(plat::RecordedMessageBoxes()[0].type, 0x10u);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"configure"}));
    // The run ends before even the log file is created.
    EXPECT_FALSE(std::filesystem::exists(g_folder + "/run.html"));
    EXPECT_TRUE(plat::StartupCalls().empty());
}

TEST_F(KestSystemMainTest, ASecondCopyIsRefusedUnlessMultipleCopiesAreAllowed)
{
    // The test itself plays the first copy by holding the lock under the title that FakeConfigure
    // sets.
    plat::InstanceLock* first = plat::CreateInstanceLock("KESTTEST");
    ASSERT_TRUE(plat::TryInstanceLock(first));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(KestSpine_Boxes(), (std::vector<std::string>{"ERROR: ２重起動は許可されてません"}));
    EXPECT_EQ(g_steps.size(), 1u);  // the game's main never ran

    // Clears what the refused run recorded. The lock is still held, so the second run gets through
    // only because of g_allowMultiple.
    plat::ClearRecordedMessageBoxes();
    g_steps.clear();
    g_allowMultiple = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(KestSpine_Boxes().empty());
    EXPECT_EQ(g_steps.size(), 2u);
    plat::CloseInstanceLock(first);
}

TEST_F(KestSystemMainTest, AFailingManagerStopsTheBootWithItsBoxThenTheEnginesOwn)
{
    // No memory for 2^28 cameras: the camera manager cannot start.
    g_beforeBoot = [] { g_workArea->camera.count = 1u << 28; };
    EXPECT_EQ(Run(), 1);
    // The manager reports its own cause first, then the engine reports that the boot failed. The
    // game main is never entered, so g_steps holds only the configuration.
    EXPECT_EQ(KestSpine_Boxes(),
              (std::vector<std::string>{"ERROR: カメラの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
                                        "ERROR: DirectXの初期化に失敗"}));
    EXPECT_EQ(g_steps.size(), 1u);
    const std::string log = Log();
    EXPECT_NE(log.find("　　　カメラ用メモリの確保に失敗"), std::string::npos);
    EXPECT_EQ(log.find("KestLightクラス"), std::string::npos);
    // COM and the sockets stay started on this path; the process ends.
    EXPECT_EQ(plat::StartupCalls(),
              (std::vector<std::string>{"ComInitialize", "SocketsStartup 2.0", "BeginTimerPeriod 1"}));
}

TEST_F(KestSystemMainTest, ADeviceThatCannotStartEndsTheRunWithAFailureCode)
{
    // Has to be chosen before Run, which creates the device. The backend and its failure list
    // outlive the run, so both are put back right after it, before the checks.
    plat::SetGpuBackend("null");
    plat::NullGpuReset();
    plat::NullGpu().failCreateDevice = {{1, 0x50}, {1, 0x80}, {1, 0x20}, {2, 0x20}};
    EXPECT_EQ(Run(), 1);
    plat::NullGpuReset();
    plat::SetGpuBackend(nullptr);
    // Unlike a failing manager, this failure shows up inside the game main, as the result of
    // Start.
    EXPECT_FALSE(g_startResult);
    EXPECT_EQ(KestSpine_Boxes(), (std::vector<std::string>{"ERROR: ３Ｄシステムの起動に失敗"}));
}

TEST_F(KestSystemMainTest, AUserInitCallbackThatAsksToQuitEndsTheRunBeforeTheBoot)
{
    // Two stages: the outer lambda runs during the configuration and only registers the inner one,
    // which sets the quit flag when the engine calls it.
    g_beforeBoot = [] { KestSystem::SetUserInitCallback([] { g_system->quitRequested = 1; }); };
    // Asking to quit is not a failure, so the code is 0 and not the 1 of a failed configuration.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(g_steps.size(), 1u);
    EXPECT_TRUE(plat::StartupCalls().empty());
}

TEST_F(KestSystemMainTest, WithoutALogNameNoFileIsWritten)
{
    // Undoes the SetLogFile call that FakeConfigure made just before; an empty name means no log.
    g_beforeBoot = [] { g_system->logFileName[0] = 0; };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(g_folder));
}

}  // namespace
