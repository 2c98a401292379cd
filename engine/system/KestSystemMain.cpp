// The engine main, the two boot phases and the shutdown.
#include <cstdio>
#include <string>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestGame.h"
#include "KestLog.h"
#include "KestManagers.h"
#include "KestSystem.h"
#include "KestThread.h"
#include "KestWorkArea.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatInstanceLock.h"
#include "platform/os/PlatMemory.h"
#include "platform/os/PlatStartup.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

namespace {

constexpr u32 kErrorBox = 0x10;
constexpr u16 kSocketsVersion = 0x0002;  // 2.0
constexpr u32 kTimerPeriodMs = 1;

// Until a game is handed over the engine runs none: its configuration fails.
const KestGameHooks kNoGame{[] { return false; }, [](int, char**) { return 0; }, [](u32, u64, i64) { return true; }};
const KestGameHooks* s_game = &kNoGame;

// A failed start ends the process with this code, so that scripts and
// launchers can tell it from a normal end (whose code is the quit
// message's, 0).
constexpr int kStartFailedExitCode = 1;
bool s_startFailed = false;

// Every box of this file reports a start that failed.
void ErrorBox(const char* text)
{
    s_startFailed = true;
    KestSystem::MessageBox(kErrorBox, "ERROR", "%s", text);
}

bool UseFlag(u32 flag)
{
    return flag == 0 || (g_system->useFlags & flag) != 0;
}

// Releases what the engine main made itself and frees the work area;
// returns the exit code of the quit message, or the failed start's. A game
// main that returned without the quit message (without KestSystem::Exit)
// ends as cleanly, with 0: the last message's wParam is no exit code.
int TearDown()
{
    const KestMessage& last = g_system->message;
    const int exitCode = s_startFailed                    ? kStartFailedExitCode
                         : last.message == plat::kMsgQuit ? static_cast<int>(last.wParam)
                                                          : 0;
    s_startFailed = false;
    if (UseFlag(KEST_USE_DIRECT3D)) Kest3D::Finalize();
    KestFile::Finalize();
    KestLog::Close();
    if (g_system->mutex) {
        plat::CloseInstanceLock(static_cast<plat::InstanceLock*>(g_system->mutex));
        g_system->mutex = nullptr;
    }
    KestSystem::ReleaseWorkArea();
    return exitCode;
}

// A game main that returned while its window was still open: the window
// (and the list box on it) goes now, as KestSystem::Exit would have had it
// go. What that posted (the quit message) is taken off the queue, so that
// nothing of this run reaches a later one in the same process.
void CloseLeftWindows()
{
    KestSystemBlock& sys = *g_system;
    bool closed = false;
    for (KestOsHandle* w : {&sys.listBox, &sys.mainWindow}) {
        auto* window = static_cast<plat::Window>(*w);
        if (window && plat::IsWindow(window)) closed = plat::DestroyWindow(window) || closed;
        *w = nullptr;
    }
    plat::Message m;
    while (closed && plat::PeekMessage(&m)) {
    }
}

}  // namespace

const KestGameHooks& KestGame_Hooks()
{
    return *s_game;
}

void KestSystem::SetGameHooks(const KestGameHooks* hooks)
{
    s_game = hooks ? hooks : &kNoGame;
}

int KestSystem::Main(KestOsHandle instance, int argc, char** argv)
{
    plat::StartProcess();
    // Without its work area the engine cannot even report; it ends at once.
    if (!ReserveWorkArea()) return kStartFailedExitCode;
    WriteDefaults(instance);
    ResetCurrentDirectory();

    if (!KestFile::Initialize(&g_workArea->file)) {
        ErrorBox("ファイルシステムの初期化に失敗");
        return TearDown();
    }

    if (!s_game->configure()) {
        ErrorBox("ユーザー初期化に失敗");
        ReleaseWorkArea();
        s_startFailed = false;
        return kStartFailedExitCode;
    }

    KestSystemBlock& sys = *g_system;
    // A whole-program test may ask for the log the game does not name.
    if (!sys.logFileName[0]) {
        const std::string name = plat::ScriptedLogName();
        if (!name.empty()) KestLog::SetLogFile(name.c_str());
    }
    if (plat::ScriptedLogToStderr()) KestLog::EnableStderr();
    if (sys.logFileName[0] || plat::ScriptedLogToStderr()) {
        ResetCurrentDirectory();
        KestLog::Open();
    }

    if (sys.useFlags & KEST_USE_DIRECT3D) {
        BootMessage("Initialize Direct3D");
        if (!Kest3D::Initialize(&g_workArea->d3d)) {
            ErrorBox("３Ｄシステムの初期化に失敗");
            return TearDown();
        }
    } else {
        sys.windowed = 1;
    }

    if (!sys.allowMultipleInstances) {
        // A lock that cannot be made at all is no second copy: it is said
        // as it is (the platform names the folder and the reason).
        plat::InstanceLock* lock = plat::CreateInstanceLock(sys.title);
        if (!lock) {
            ErrorBox("起動確認用のロックファイルを作成できません");
            return TearDown();
        }
        sys.mutex = lock;
        if (!plat::TryInstanceLock(lock)) {
            ErrorBox("２重起動は許可されてません");
            return TearDown();
        }
    }

    if (sys.userInitCallback) {
        sys.userInitCallback();
        if (sys.quitRequested) return TearDown();
    }

    plat::ComInitialize();
    plat::SocketsStartup(kSocketsVersion, sys.socketsData, sizeof sys.socketsData);

    if (!Boot()) {
        ErrorBox("DirectXの初期化に失敗");
        return TearDown();
    }

    s_game->main(argc, argv);
    CloseLeftWindows();
    plat::SocketsCleanup();
    plat::ComUninitialize();
    return TearDown();
}

int KestSystem::RunFromMain(int argc, char** argv)
{
    // The program has no module handle of its own on this system.
    return Main(nullptr, argc, argv);
}

bool KestSystem::Boot()
{
    KestSystemBlock& sys = *g_system;
    if (!RegisterWindowClass() || !CreateMainWindow()) {
        ErrorBox("ウィンドウ生成に失敗");
        return false;
    }
    BootMessage(KEST_VERSION_BANNER);
    BootMessage("Initialize Multimedia Timer");
    plat::BeginTimerPeriod(kTimerPeriodMs);
    const i64 frequency = plat::CounterFrequency();
    if (frequency > 0) {
        sys.timerFrequency = frequency;
        sys.highResolutionTimer = 1;
    } else {
        sys.timerFrequency = 1000;
        sys.highResolutionTimer = 0;
    }
    BootMessage("Checking System Informatin");
    KestLog::WriteSystemInformation();

    return KestManagers_Start(KEST_BOOT_FIRST);
}

bool KestSystem::Start()
{
    if (!KestManagers_Start(KEST_BOOT_SECOND)) {
        s_startFailed = true;  // the failed row has shown its box
        return false;
    }
    KestLog::WriteHeading("アプリケーション開始");
    KestLog::NewLine();
    KestThread::StartMainThread();
    g_system->previousFrameClock = GetSystemTime();
    return true;
}

void KestSystem::Shutdown()
{
    KestThread::ExitAll();
    KestManagers_Stop();
    plat::EndTimerPeriod(kTimerPeriodMs);
}

void* KestSystem::AllocFromOS(u32 size)
{
    return plat::AllocVirtual(size);
}

void KestSystem::FreeToOS(void*& block)
{
    if (!block) return;
    plat::FreeVirtual(block);
    block = nullptr;
}
