// The engine main, the two boot phases and the shutdown.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Kest3D.h"
#include "KestAnimation.h"
#include "KestCamera.h"
#include "KestConsole.h"
#include "KestDebug.h"
#include "KestFEP.h"
#include "KestField.h"
#include "KestFile.h"
#include "KestFont.h"
#include "KestFontSprite.h"
#include "KestFontSprite3D.h"
#include "KestGame.h"
#include "KestInput.h"
#include "KestLZSS.h"
#include "KestLight.h"
#include "KestLine3D.h"
#include "KestList.h"
#include "KestLog.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestModel.h"
#include "KestModelEx.h"
#include "KestMusic.h"
#include "KestPoint3D.h"
#include "KestPrimitive.h"
#include "KestPrimitive3D.h"
#include "KestShaderFx.h"
#include "KestSimple.h"
#include "KestSound.h"
#include "KestSprite.h"
#include "KestSprite3D.h"
#include "KestSurface.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "KestThread.h"
#include "KestWorkArea.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatInstanceLock.h"
#include "platform/os/PlatMemory.h"
#include "platform/os/PlatStartup.h"
#include "platform/window/PlatMessageBox.h"
#include "platform/window/PlatScript.h"

namespace {

constexpr u32 kBoxBufferSize = 1024;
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

// A manager of the first boot phase: its boot line, the use flag it needs
// (0: always), the box text when it fails, and its start.
struct BootRow {
    const char* bootLine;
    u32 useFlag;
    const char* errorText;
    bool (*start)();
};

// The managers in their fixed order; the rows from the surfaces on start
// only with Direct3D. A class that is not built yet keeps its row as a
// comment at its place.
const BootRow kBootRows[] = {
    {"Initialize KestMemory", 0, "メモリクラスの初期化に失敗\nメモリの割り当てに失敗したのかもしれません",
     [] {
         return KestMemory::Initialize(&g_workArea->memory) &&
                KestMemory::SetWorkArea(g_system->heapSize, g_system->heapDebug != 0);
     }},
    {"Initialize KestList", 0, "リストクラスの初期化に失敗\nメモリの割り当てに失敗したのかもしれません",
     [] { return KestList::Initialize(&g_workArea->list); }},
    // pending KestSocket:
    // {"Initialize WindowsSocket", KEST_USE_SOCKET, "ソケットクラスの初期化に失敗",
    //  [] { return KestSocket::Initialize(&g_workArea->socket); }},
    // pending KestSocketAsyncIO:
    // {"Initialize WindowsSocket", KEST_USE_SOCKET_ASYNCIO, "ソケットクラスの初期化に失敗",
    //  [] { return KestSocketAsyncIO::Initialize(&g_workArea->socketAsyncIO); }},
    // pending KestSocketServerAsync:
    // {"Initialize WindowsSocket", KEST_USE_SOCKET_SERVER_ASYNC, "ソケットクラスの初期化に失敗",
    //  [] { return KestSocketServerAsync::Initialize(&g_workArea->socketServerAsync); }},
    // pending KestSocketServerMT:
    // {"Initialize WindowsSocketMT", KEST_USE_SOCKET_SERVER_MT, "マルチスレッド型ソケットクラスの初期化に失敗",
    //  [] { return KestSocketServerMT::Initialize(&g_workArea->socketServerMT); }},
    {"Initialize Console System", 0, "コンソールクラスの初期化に失敗", [] { return KestConsole::Initialize(); }},
    {"Initialize FEP System", 0, "ＦＥＰクラス初期化の初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestFEP::Initialize(&g_workArea->fep); }},
    {"Initialize Math System", 0, "算術クラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestMath::Initialize(&g_workArea->math); }},
    {"Initialize Debug System", 0, "デバッグクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestDebug::Initialize(&g_workArea->debug); }},
    {"Initialize LZSS Compress System", 0, "LZSSクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestLZSS::Initialize(&g_workArea->lzss); }},
    {"Initialize Animation System", 0, "アニメーションクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestAnimation::Initialize(&g_workArea->animation); }},
    // pending KestCDDA:
    // {"Initialize CDDA System", KEST_USE_CDDA,
    // "ＣＤＤＡクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
    //  [] { return KestCDDA::Initialize(&g_workArea->cdda); }},
    // pending KestMicroThread:
    // {"Initialize MicroThread System", KEST_USE_MICROTHREAD, "マイクロスレッドの初期化に失敗",
    //  [] { return KestMicroThread::Initialize(&g_workArea->microThread); }},
    {"Initialize Thread System", 0, "スレッドの初期化に失敗",
     [] { return KestThread::Initialize(&g_workArea->thread); }},
    {"  -> Surface Manager", KEST_USE_DIRECT3D, "サーフェイスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestSurface::Initialize(&g_workArea->surface); }},
    {"  -> Texture Manager", KEST_USE_DIRECT3D, "テクスチャの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestTexture::Initialize(&g_workArea->texture); }},
    {"  -> Primitive Manager", KEST_USE_DIRECT3D,
     "プリミティブの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestPrimitive::Initialize(&g_workArea->primitive); }},
    {"  -> Primitive3D Manager", KEST_USE_DIRECT3D,
     "プリミティブの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestPrimitive3D::Initialize(&g_workArea->primitive3D); }},
    // pending KestPoint:
    // {"  -> Point Manager", KEST_USE_DIRECT3D, "ポイントの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
    //  [] { return KestPoint::Initialize(&g_workArea->point); }},
    {"  -> Point3D Manager", KEST_USE_DIRECT3D, "ポイントの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestPoint3D::Initialize(&g_workArea->point3D); }},
    // pending KestLine:
    // {"  -> Line Manager", KEST_USE_DIRECT3D, "ラインの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
    //  [] { return KestLine::Initialize(&g_workArea->line); }},
    {"  -> Line3D Manager", KEST_USE_DIRECT3D, "ラインの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestLine3D::Initialize(&g_workArea->line3D); }},
    // pending KestSheet:
    // {"  -> Sheet Manager", KEST_USE_DIRECT3D, "シートの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
    //  [] { return KestSheet::Initialize(&g_workArea->sheet); }},
    {"  -> Font Manager", KEST_USE_DIRECT3D, "フォントの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestFont::Initialize(&g_workArea->font); }},
    {"  -> FontSprite Manager", KEST_USE_DIRECT3D,
     "フォントスプライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestFontSprite::Initialize(&g_workArea->fontSprite); }},
    {"  -> FontSprite3D Manager", KEST_USE_DIRECT3D,
     "フォントスプライト3Dの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestFontSprite3D::Initialize(&g_workArea->fontSprite3D); }},
    {"  -> Sprite Manager", KEST_USE_DIRECT3D, "スプライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestSprite::Initialize(&g_workArea->sprite); }},
    {"  -> Sprite Manager", KEST_USE_DIRECT3D, "３Ｄスプライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestSprite3D::Initialize(&g_workArea->sprite3D); }},
    {"  -> Camera Manager", KEST_USE_DIRECT3D, "カメラの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestCamera::Initialize(&g_workArea->camera); }},
    {"  -> Light Manager", KEST_USE_DIRECT3D, "ライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestLight::Initialize(&g_workArea->light); }},
    {"  -> Model Manager", KEST_USE_DIRECT3D, "モデルの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestModel::Initialize(&g_workArea->model); }},
    {"  -> ModelEx Manager", KEST_USE_DIRECT3D, "モデルの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestModelEx::Initialize(&g_workArea->modelEx); }},
    {"  -> Field Manager", KEST_USE_DIRECT3D, "フィールドの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestField::Initialize(&g_workArea->field); }},
    {"  -> Shader Effect Manager", KEST_USE_DIRECT3D,
     "シェーダーの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
     [] { return KestShaderFx::Initialize(&g_workArea->shaderFx); }},
};

bool UseFlag(u32 flag)
{
    return flag == 0 || (g_system->useFlags & flag) != 0;
}

// The 2D defaults the game draws with: sprites shift their corners half a
// pixel back and inset their texels by half a texel; the 2D zoom and
// perspective are off, centred on the screen.
void SetDefaults2D()
{
    const f32 cx = static_cast<f32>(g_system->screenWidth) * 0.5f;
    const f32 cy = static_cast<f32>(g_system->screenHeight) * 0.5f;
    KestTexture::SetPositionOffset(-0.5f);
    KestTexture::SetTexelOffset(0.5f);
    Kest3D::SetZoom2D(0, cx, cy, 1.0f);
    Kest3D::SetPerspective2D(0, cx, cy, 100.0f);
}

// Releases what the engine main made itself and frees the work area;
// returns the exit code of the quit message, or the failed start's.
int TearDown()
{
    const int exitCode = s_startFailed ? kStartFailedExitCode : static_cast<int>(g_system->message.wParam);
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
    if (sys.logFileName[0]) {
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

    for (const BootRow& row : kBootRows) {
        if (!UseFlag(row.useFlag)) continue;
        BootMessage(row.bootLine);
        if (!row.start()) {
            ErrorBox(row.errorText);
            return false;
        }
    }
    return true;
}

bool KestSystem::Start()
{
    if (UseFlag(KEST_USE_DIRECT3D)) {
        BootMessage("Initialize Direct3D Device");
        if (!Kest3D::Start(g_system->mainWindow, g_system->windowed)) {
            ErrorBox("３Ｄシステムの起動に失敗");
            return false;
        }
    }
    if (UseFlag(KEST_USE_DIRECT3D)) {
        BootMessage("  -> Simple Draw Manager");
        if (!KestSimple::Initialize(&g_workArea->simple)) {
            ErrorBox("簡易描画クラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません");
            return false;
        }
    }
    // pending KestSpriteEx: {"  -> Sprite Ex Manager", KEST_USE_DIRECT3D,
    //                        "汎用スプライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません"}
    if (UseFlag(KEST_USE_DIRECT3D)) SetDefaults2D();
    // pending KestMedia: {"Initialize DirectShow", KEST_USE_MEDIA,
    //                     "メディアクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません"}
    if (UseFlag(KEST_USE_SOUND)) {
        BootMessage("Initialize DirectSound");
        if (!KestSound::Initialize(&g_workArea->sound)) {
            ErrorBox("サウンドクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません");
            return false;
        }
    }
    if (UseFlag(KEST_USE_MUSIC)) {
        BootMessage("Initialize DirectMusic");
        if (!KestMusic::Initialize(&g_workArea->music)) {
            ErrorBox("ミュージッククラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません");
            return false;
        }
    }
    // pending KestNetwork: {"Initialize DirectPlay", KEST_USE_NETWORK, "ネットワーククラスの初期化に失敗"}
    if (UseFlag(KEST_USE_INPUT)) {
        BootMessage("Initialize DirectInput");
        if (!KestInput::Initialize(&g_workArea->input)) {
            ErrorBox("入力デバイスクラスの初期化の初期化に失敗");
            return false;
        }
    }
    // pending KestNetwork (before the heading, after the input).
    KestLog::WriteHeading("アプリケーション開始");
    KestLog::NewLine();
    KestThread::StartMainThread();
    g_system->previousFrameClock = GetSystemTime();
    return true;
}

void KestSystem::Shutdown()
{
    KestThread::ExitAll();
    KestThread::Finalize();

    // By use flag: pending KestMicroThread (0x800), KestCDDA (0x40), KestSocketServerMT (0x400),
    // KestSocketServerAsync (0x200), KestSocketAsyncIO (0x100), KestSocket (0x80), KestNetwork (0x20),
    // and after the input KestMedia (0x10), each
    //     if (UseFlag(flag)) Class::Finalize();
    if (UseFlag(KEST_USE_INPUT)) KestInput::Finalize();
    if (UseFlag(KEST_USE_MUSIC)) KestMusic::Finalize();
    if (UseFlag(KEST_USE_SOUND)) KestSound::Finalize();

    if (UseFlag(KEST_USE_DIRECT3D)) {
        // pending KestSpriteEx::Finalize();
        KestSimple::Finalize();
        KestField::Finalize();
        KestModelEx::Finalize();
        KestModel::Finalize();
        KestLight::Finalize();
        KestCamera::Finalize();
        KestFontSprite3D::Finalize();
        KestFontSprite::Finalize();
        KestFont::Finalize();
        // pending KestSheet::Finalize();
        KestSprite3D::Finalize();
        KestSprite::Finalize();
        // pending KestPoint::Finalize();
        KestPoint3D::Finalize();
        // pending KestLine::Finalize();
        KestLine3D::Finalize();
        KestPrimitive::Finalize();
        KestPrimitive3D::Finalize();
        KestTexture::Finalize();
        KestSurface::Finalize();
        KestShaderFx::Finalize();
    }

    KestLZSS::Finalize();
    KestMath::Finalize();
    KestFEP::Finalize();
    KestAnimation::Finalize();
    KestDebug::Finalize();
    KestList::Finalize();
    KestMemory::Finalize();
    KestConsole::Finalize();
    plat::EndTimerPeriod(kTimerPeriodMs);
}

void KestSystem::MessageBox(u32 type, const char* caption, const char* format, ...)
{
    char text[kBoxBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The device's dialog-box mode is on while the box shows.
    Kest3D::SetDialogBoxMode(1);
    plat::MessageBox(g_system ? g_system->mainWindow : nullptr, text, caption, type);
    Kest3D::SetDialogBoxMode(0);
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
