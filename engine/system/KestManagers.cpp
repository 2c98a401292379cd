// The engine's manager registry.
#include "KestManagers.h"

#include "Kest3D.h"
#include "KestAnimation.h"
#include "KestCDDA.h"
#include "KestCamera.h"
#include "KestConsole.h"
#include "KestDebug.h"
#include "KestFEP.h"
#include "KestField.h"
#include "KestFont.h"
#include "KestFontSprite.h"
#include "KestFontSprite3D.h"
#include "KestInput.h"
#include "KestLZSS.h"
#include "KestLight.h"
#include "KestLine.h"
#include "KestLine3D.h"
#include "KestList.h"
#include "KestMath.h"
#include "KestMedia.h"
#include "KestMemory.h"
#include "KestMicroThread.h"
#include "KestModel.h"
#include "KestModelEx.h"
#include "KestMusic.h"
#include "KestNetwork.h"
#include "KestPoint.h"
#include "KestPoint3D.h"
#include "KestPrimitive.h"
#include "KestPrimitive3D.h"
#include "KestShaderFx.h"
#include "KestSheet.h"
#include "KestSimple.h"
#include "KestSocket.h"
#include "KestSocketAsyncIO.h"
#include "KestSocketServerAsync.h"
#include "KestSocketServerMT.h"
#include "KestSound.h"
#include "KestSprite.h"
#include "KestSprite3D.h"
#include "KestSpriteEx.h"
#include "KestSurface.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "KestThread.h"
#include "KestWorkArea.h"

namespace {

// The first argument of the error box that KestManagers_Start opens when a row's start function
// fails.
constexpr u32 kErrorBox = 0x10;
// One past the last valid client index. The tests on row.client in KestManagers_Start and
// KestManagers_Stop compare against the same constant, so a row holding this value never reaches
// the link arrays.
constexpr u32 kNoClient = KEST3D_CLIENT_COUNT;

// The 2D defaults the game draws with: sprites shift their corners half a
// pixel back and inset their texels by half a texel; the 2D zoom and
// perspective are off, centred on the screen.
bool SetDefaults2D()
{
    // Half the screen size set in g_system, so 640 by 480 gives the centre 320, 240. The values
    // are taken once, when the row runs; a later change of the screen size does not move the
    // centre set here.
    const f32 cx = static_cast<f32>(g_system->screenWidth) * 0.5f;
    const f32 cy = static_cast<f32>(g_system->screenHeight) * 0.5f;
    KestTexture::SetPositionOffset(-0.5f);
    KestTexture::SetTexelOffset(0.5f);
    Kest3D::SetZoom2D(0, cx, cy, 1.0f);
    Kest3D::SetPerspective2D(0, cx, cy, 100.0f);
    // A row's start function must report success. Nothing here can fail, so this step never stops
    // the boot.
    return true;
}

// Fills the last three fields for a manager without device callbacks: no client and two null
// pointers. A row that needs lost or reset callbacks has to be written out in full. The start
// argument may be a lambda because one without captures converts to a plain function pointer.
// Commas in it must stay inside parentheses, since the preprocessor would take a bare one as the
// start of the next macro argument.
#define KEST_ROW(line, flag, text, start, stop, phase, rank)                    \
    {                                                                           \
        line, flag, text, start, stop, phase, rank, kNoClient, nullptr, nullptr \
    }
// Shorthand for the table only, undefined again after it. Rows of both phases carry this flag, so
// clearing the one bit in useFlags drops the device row, the 2D defaults and every class marked
// with it together.
#define KEST_D3D KEST_USE_DIRECT3D

// The managers in their boot order; the rows from the surfaces on start
// only with Direct3D. Shutdown ranks: the thread first, then input,
// music and sound, the device-bound classes, and the core classes last.
const KestManager kEngineRows[] = {
    // The first phase.
    KEST_ROW(
        "Initialize KestMemory", 0, "メモリクラスの初期化に失敗\nメモリの割り当てに失敗したのかもしれません",
        [] {
            // Two steps under one boot line: the work area is set only after Initialize has
            // succeeded, and a failure of either fails the row. As the first row of the table,
            // this runs before any other manager's Initialize.
            return KestMemory::Initialize(&g_workArea->memory) &&
                   KestMemory::SetWorkArea(g_system->heapSize, g_system->heapDebug != 0);
        },
        KestMemory::Finalize, KEST_BOOT_FIRST, 290),
    KEST_ROW(
        "Initialize KestList", 0, "リストクラスの初期化に失敗\nメモリの割り当てに失敗したのかもしれません",
        [] { return KestList::Initialize(&g_workArea->list); }, KestList::Finalize, KEST_BOOT_FIRST, 280),
    KEST_ROW(
        "Initialize WindowsSocket", KEST_USE_SOCKET, "ソケットクラスの初期化に失敗",
        [] { return KestSocket::Initialize(&g_workArea->socket); }, KestSocket::Finalize, KEST_BOOT_FIRST, 16),
    KEST_ROW(
        "Initialize WindowsSocket", KEST_USE_SOCKET_ASYNCIO, "ソケットクラスの初期化に失敗",
        [] { return KestSocketAsyncIO::Initialize(&g_workArea->socketAsyncIO); }, KestSocketAsyncIO::Finalize,
        KEST_BOOT_FIRST, 15),
    KEST_ROW(
        "Initialize WindowsSocket", KEST_USE_SOCKET_SERVER_ASYNC, "ソケットクラスの初期化に失敗",
        [] { return KestSocketServerAsync::Initialize(&g_workArea->socketServerAsync); },
        KestSocketServerAsync::Finalize, KEST_BOOT_FIRST, 14),
    KEST_ROW(
        "Initialize WindowsSocketMT", KEST_USE_SOCKET_SERVER_MT, "マルチスレッド型ソケットクラスの初期化に失敗",
        [] { return KestSocketServerMT::Initialize(&g_workArea->socketServerMT); }, KestSocketServerMT::Finalize,
        KEST_BOOT_FIRST, 13),
    KEST_ROW("Initialize Console System", 0, "コンソールクラスの初期化に失敗", KestConsole::Initialize,
             KestConsole::Finalize, KEST_BOOT_FIRST, 300),
    KEST_ROW(
        "Initialize FEP System", 0, "ＦＥＰクラス初期化の初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestFEP::Initialize(&g_workArea->fep); }, KestFEP::Finalize, KEST_BOOT_FIRST, 250),
    KEST_ROW(
        "Initialize Math System", 0, "算術クラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestMath::Initialize(&g_workArea->math); }, KestMath::Finalize, KEST_BOOT_FIRST, 240),
    KEST_ROW(
        "Initialize Debug System", 0, "デバッグクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestDebug::Initialize(&g_workArea->debug); }, KestDebug::Finalize, KEST_BOOT_FIRST, 270),
    KEST_ROW(
        "Initialize LZSS Compress System", 0, "LZSSクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestLZSS::Initialize(&g_workArea->lzss); }, KestLZSS::Finalize, KEST_BOOT_FIRST, 230),
    KEST_ROW(
        "Initialize Animation System", 0,
        "アニメーションクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestAnimation::Initialize(&g_workArea->animation); }, KestAnimation::Finalize, KEST_BOOT_FIRST,
        260),
    KEST_ROW(
        "Initialize CDDA System", KEST_USE_CDDA, "ＣＤＤＡクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestCDDA::Initialize(&g_workArea->cdda); }, KestCDDA::Finalize, KEST_BOOT_FIRST, 12),
    KEST_ROW(
        "Initialize MicroThread System", KEST_USE_MICROTHREAD, "マイクロスレッドの初期化に失敗",
        [] { return KestMicroThread::Initialize(&g_workArea->microThread); }, KestMicroThread::Finalize,
        KEST_BOOT_FIRST, 11),
    KEST_ROW(
        "Initialize Thread System", 0, "スレッドの初期化に失敗",
        [] { return KestThread::Initialize(&g_workArea->thread); }, KestThread::Finalize, KEST_BOOT_FIRST, 10),
    KEST_ROW(
        "  -> Surface Manager", KEST_D3D, "サーフェイスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestSurface::Initialize(&g_workArea->surface); }, KestSurface::Finalize, KEST_BOOT_FIRST, 210),
    KEST_ROW(
        "  -> Texture Manager", KEST_D3D, "テクスチャの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestTexture::Initialize(&g_workArea->texture); }, KestTexture::Finalize, KEST_BOOT_FIRST, 200),
    KEST_ROW(
        "  -> Primitive Manager", KEST_D3D, "プリミティブの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestPrimitive::Initialize(&g_workArea->primitive); }, KestPrimitive::Finalize, KEST_BOOT_FIRST,
        180),
    KEST_ROW(
        "  -> Primitive3D Manager", KEST_D3D, "プリミティブの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestPrimitive3D::Initialize(&g_workArea->primitive3D); }, KestPrimitive3D::Finalize,
        KEST_BOOT_FIRST, 190),
    KEST_ROW(
        "  -> Point Manager", KEST_D3D, "ポイントの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestPoint::Initialize(&g_workArea->point); }, KestPoint::Finalize, KEST_BOOT_FIRST, 155),
    KEST_ROW(
        "  -> Point3D Manager", KEST_D3D, "ポイントの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestPoint3D::Initialize(&g_workArea->point3D); }, KestPoint3D::Finalize, KEST_BOOT_FIRST, 160),
    KEST_ROW(
        "  -> Line Manager", KEST_D3D, "ラインの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestLine::Initialize(&g_workArea->line); }, KestLine::Finalize, KEST_BOOT_FIRST, 165),
    KEST_ROW(
        "  -> Line3D Manager", KEST_D3D, "ラインの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestLine3D::Initialize(&g_workArea->line3D); }, KestLine3D::Finalize, KEST_BOOT_FIRST, 170),
    KEST_ROW(
        "  -> Sheet Manager", KEST_D3D, "シートの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestSheet::Initialize(&g_workArea->sheet); }, KestSheet::Finalize, KEST_BOOT_FIRST, 135),
    KEST_ROW(
        "  -> Font Manager", KEST_D3D, "フォントの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestFont::Initialize(&g_workArea->font); }, KestFont::Finalize, KEST_BOOT_FIRST, 130),
    KEST_ROW(
        "  -> FontSprite Manager", KEST_D3D,
        "フォントスプライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestFontSprite::Initialize(&g_workArea->fontSprite); }, KestFontSprite::Finalize, KEST_BOOT_FIRST,
        120),
    KEST_ROW(
        "  -> FontSprite3D Manager", KEST_D3D,
        "フォントスプライト3Dの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestFontSprite3D::Initialize(&g_workArea->fontSprite3D); }, KestFontSprite3D::Finalize,
        KEST_BOOT_FIRST, 110),
    KEST_ROW(
        "  -> Sprite Manager", KEST_D3D, "スプライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestSprite::Initialize(&g_workArea->sprite); }, KestSprite::Finalize, KEST_BOOT_FIRST, 150),
    KEST_ROW(
        "  -> Sprite Manager", KEST_D3D, "３Ｄスプライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestSprite3D::Initialize(&g_workArea->sprite3D); }, KestSprite3D::Finalize, KEST_BOOT_FIRST, 140),
    KEST_ROW(
        "  -> Camera Manager", KEST_D3D, "カメラの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestCamera::Initialize(&g_workArea->camera); }, KestCamera::Finalize, KEST_BOOT_FIRST, 100),
    KEST_ROW(
        "  -> Light Manager", KEST_D3D, "ライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestLight::Initialize(&g_workArea->light); }, KestLight::Finalize, KEST_BOOT_FIRST, 90),
    KEST_ROW(
        "  -> Model Manager", KEST_D3D, "モデルの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestModel::Initialize(&g_workArea->model); }, KestModel::Finalize, KEST_BOOT_FIRST, 80),
    KEST_ROW(
        "  -> ModelEx Manager", KEST_D3D, "モデルの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestModelEx::Initialize(&g_workArea->modelEx); }, KestModelEx::Finalize, KEST_BOOT_FIRST, 70),
    KEST_ROW(
        "  -> Field Manager", KEST_D3D, "フィールドの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestField::Initialize(&g_workArea->field); }, KestField::Finalize, KEST_BOOT_FIRST, 60),
    KEST_ROW(
        "  -> Shader Effect Manager", KEST_D3D, "シェーダーの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestShaderFx::Initialize(&g_workArea->shaderFx); }, KestShaderFx::Finalize, KEST_BOOT_FIRST, 220),

    // The second phase. The device is released by the engine main's own end.
    KEST_ROW(
        "Initialize Direct3D Device", KEST_D3D, "３Ｄシステムの起動に失敗",
        [] { return Kest3D::Start(g_system->mainWindow, g_system->windowed); }, nullptr, KEST_BOOT_SECOND, 0),
    KEST_ROW(
        "  -> Simple Draw Manager", KEST_D3D, "簡易描画クラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestSimple::Initialize(&g_workArea->simple); }, KestSimple::Finalize, KEST_BOOT_SECOND, 50),
    KEST_ROW(
        "  -> Sprite Ex Manager", KEST_D3D, "汎用スプライトの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestSpriteEx::Initialize(&g_workArea->spriteEx); }, KestSpriteEx::Finalize, KEST_BOOT_SECOND, 48),
    KEST_ROW(nullptr, KEST_D3D, nullptr, SetDefaults2D, nullptr, KEST_BOOT_SECOND, 0),
    KEST_ROW(
        "Initialize DirectShow", KEST_USE_MEDIA,
        "メディアクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestMedia::Initialize(&g_workArea->media); }, KestMedia::Finalize, KEST_BOOT_SECOND, 45),
    KEST_ROW(
        "Initialize DirectSound", KEST_USE_SOUND,
        "サウンドクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestSound::Initialize(&g_workArea->sound); }, KestSound::Finalize, KEST_BOOT_SECOND, 40),
    KEST_ROW(
        "Initialize DirectMusic", KEST_USE_MUSIC,
        "ミュージッククラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません",
        [] { return KestMusic::Initialize(&g_workArea->music); }, KestMusic::Finalize, KEST_BOOT_SECOND, 30),
    KEST_ROW(
        "Initialize DirectInput", KEST_USE_INPUT, "入力デバイスクラスの初期化の初期化に失敗",
        [] { return KestInput::Initialize(&g_workArea->input); }, KestInput::Finalize, KEST_BOOT_SECOND, 20),
    KEST_ROW(
        "Initialize DirectPlay", KEST_USE_NETWORK, "ネットワーククラスの初期化に失敗",
        [] { return KestNetwork::Initialize(&g_workArea->network); }, KestNetwork::Finalize, KEST_BOOT_SECOND, 17),
};

#undef KEST_ROW
#undef KEST_D3D

// The table in force, shared by start and stop. It is a pair with s_count: KestManagers_Use
// changes both together, because a pointer to one table with the length of another would run past
// its end or leave rows out.
const KestManager* s_rows = kEngineRows;
// Taken from the array itself, so a row added to the table is counted without a change here.
u32 s_count = sizeof kEngineRows / sizeof kEngineRows[0];

// Decides whether a row takes part in this run. Start and stop both ask it, and it reads useFlags
// afresh each time, so the flags must stay the same between the two; a bit cleared in between
// would leave its manager running.
bool UseFlag(u32 flag)
{
    // Zero marks a row that is always wanted and does not look at g_system. Otherwise one shared
    // bit is enough: flag 4 against useFlags 5 gives 4 and the row runs, against 3 it gives 0 and
    // the row is passed over.
    return flag == 0 || (g_system->useFlags & flag) != 0;
}

}  // namespace

// Gives the table in force itself, not a copy. The pointer and the count belong together and
// describe the table only until the next KestManagers_Use.
const KestManager* KestManagers_Rows(u32* count)
{
    // A caller that wants only the rows may pass null.
    if (count) *count = s_count;
    return s_rows;
}

// Replaces the table that start and stop walk. Only the pointer is kept, so the caller's array
// must live as long as it is in force. Change it before the first phase or after the stop: a swap
// in between would make KestManagers_Stop walk rows other than those that were started.
void KestManagers_Use(const KestManager* rows, u32 count)
{
    // Null brings the engine's own table back.
    s_rows = rows ? rows : kEngineRows;
    // With null rows the count argument is ignored. Rows that are not null with a count of 0 make
    // an empty table, for which start succeeds and stop does nothing.
    s_count = rows ? count : sizeof kEngineRows / sizeof kEngineRows[0];
}

// Starts the rows of one phase in table order and ends at the first failure. The rows started
// before it stay started; undoing them is left to KestManagers_Stop. No record is kept of what has
// started, so a second call for the same phase would start its rows again.
bool KestManagers_Start(KestBootPhase phase)
{
    // Table order is the order of dependence: in the second phase the Direct3D device row stands
    // before the simple draw, sprite and 2D default rows. A new row belongs after the rows it
    // relies on.
    for (u32 i = 0; i < s_count; ++i) {
        const KestManager& row = s_rows[i];
        // Rows of the other phase and rows switched off by their flag are passed over without a
        // message and do not count as failures.
        if (row.phase != phase || !UseFlag(row.useFlag)) continue;
        // Sent before the start function runs, so when a manager fails or hangs, its own line is
        // the last one sent from here. A null line, as in the 2D defaults row, starts silently.
        if (row.bootLine) KestSystem::BootMessage(row.bootLine);
        if (!row.start()) {
            // The text goes in as an argument to "%s", so a percent sign in it is not read as a
            // format. A row without an error text still fails the boot, but shows no box.
            if (row.errorText) KestSystem::MessageBox(kErrorBox, "ERROR", "%s", row.errorText);
            return false;
        }
        // The range test guards the array index and skips rows made with kNoClient. The links are
        // made only after a successful start, so a manager that failed is never entered for device
        // callbacks.
        if (row.client < KEST3D_CLIENT_COUNT) {
            // Each callback is optional; a null one leaves the entry of that client as it was.
            if (row.onLostDevice) Kest3D::Links().onLostDevice[row.client] = row.onLostDevice;
            if (row.onResetDevice) Kest3D::Links().onResetDevice[row.client] = row.onResetDevice;
        }
    }
    // Also reached when no row matched the phase, which counts as success.
    return true;
}

// Stops both phases in one pass. It goes by rank and flag, not by what actually started, so after
// a boot that failed halfway it also calls the stop functions of rows that were never reached;
// those functions must accept that.
void KestManagers_Stop()
{
    // By rising rank, a row at a time: the rows are few and the shutdown
    // runs once, so no sorted copy is kept.
    u32 ranked = 0;
    // Rank 0 means nothing to stop, as for the device row and the 2D defaults. The number of other
    // rows tells the loop below when it has met them all.
    for (u32 i = 0; i < s_count; ++i) ranked += s_rows[i].stopRank != 0 ? 1 : 0;
    u32 done = 0;
    // Ranks may have gaps and need not follow table order: thread 10 stops before music 30, sound
    // 40, texture 200, memory 290 and console 300. With the engine's own table the loop ends after
    // rank 300, when done reaches ranked; 0xFFFF is the highest rank looked for.
    for (u32 rank = 1; done < ranked && rank <= 0xFFFF; ++rank) {
        // The whole table is searched for each rank, so rows that share a rank are all stopped, in
        // table order.
        for (u32 i = 0; i < s_count; ++i) {
            const KestManager& row = s_rows[i];
            if (row.stopRank != rank) continue;
            // Counted before the flag is tested, because ranked includes switched-off rows as
            // well. Counting only the rows that are stopped would keep done below ranked and run
            // the outer loop up to its limit.
            ++done;
            if (!row.stop || !UseFlag(row.useFlag)) continue;
            // The links are cleared before the manager is stopped, so no device callback can be
            // sent through them to a manager that has already been torn down. Only the entries for
            // which this row has a callback are cleared, matching what the start wrote.
            if (row.client < KEST3D_CLIENT_COUNT) {
                if (row.onLostDevice) Kest3D::Links().onLostDevice[row.client] = nullptr;
                if (row.onResetDevice) Kest3D::Links().onResetDevice[row.client] = nullptr;
            }
            row.stop();
        }
    }
}
