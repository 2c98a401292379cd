// The system block: the engine's global state at the start of the work area.
#pragma once

#include <cstdio>

#include "KestTypes.h"
#include "platform/os/PlatLock.h"

// One window message as the message pump took it.
struct KestMessage {
    KestOsHandle window;
    u32 message;
    u64 wParam;
    i64 lParam;
    u32 time;
    i32 x, y;
};

// KestUseFlags: which optional classes boot.
enum KestUseFlag : u32 {
    KEST_USE_DIRECT3D = 0x1,
    KEST_USE_INPUT = 0x2,
    KEST_USE_SOUND = 0x4,
    KEST_USE_MUSIC = 0x8,
    KEST_USE_MEDIA = 0x10,
    KEST_USE_NETWORK = 0x20,
    KEST_USE_CDDA = 0x40,
    KEST_USE_SOCKET = 0x80,
    KEST_USE_SOCKET_ASYNCIO = 0x100,
    KEST_USE_SOCKET_SERVER_ASYNC = 0x200,
    KEST_USE_SOCKET_SERVER_MT = 0x400,
    KEST_USE_MICROTHREAD = 0x800,
};

inline constexpr u32 KEST_TITLE_SIZE = 260;
inline constexpr u32 KEST_MODULE_FOLDER_SIZE = 512;
inline constexpr u32 KEST_MENU_NAME_SIZE = 256;
inline constexpr u32 KEST_LOG_NAME_SIZE = 256;
inline constexpr u32 KEST_BOOT_LINES = 64;
inline constexpr u32 KEST_BOOT_LINE_SIZE = 64;

// The size of the engine's one work area (the system block and every
// manager block) as the engine reserves it from the OS.
inline constexpr u32 KEST_WORK_AREA_SIZE = 0x3b7000;

struct KestSystemBlock {
    KestOsHandle instance;
    KestOsHandle mutex;
    KestMessage message;
    char title[KEST_TITLE_SIZE];
    i64 now;
    i64 previousFrameClock;
    i64 elapsed;
    char moduleFolder[KEST_MODULE_FOLDER_SIZE];
    KestOsHandle mainWindow;
    KestOsHandle listBox;
    i32 screenWidth;
    i32 screenHeight;
    u8 windowed;
    u8 active;
    i32 virtualWidth;
    i32 virtualHeight;
    f32 scaleX;
    f32 scaleY;
    f32 storedScaleX;
    f32 storedScaleY;
    KestOsHandle menu;
    char menuName[KEST_MENU_NAME_SIZE];
    void (*userInitCallback)();
    u32 useFlags;
    u8 showCursor;
    u8 showFrameRate;
    u8 allowMultipleInstances;
    u32 frameCount;
    i32 targetFrameRate;
    u32 framesThisSecond;
    u32 fps;
    u32 polygonsThisSecond;
    u32 pps;
    u32 polygons3DThisSecond;
    u32 pps3D;
    u32 ppf;
    u32 ppf3D;
    u8 highResolutionTimer;
    i64 timerFrequency;
    f32 frameTime;
    std::FILE* logFile;
    char logFileName[KEST_LOG_NAME_SIZE];
    u8 heapDebug;
    u32 heapSize;
    u8 consoleMirror;
    char bootLines[KEST_BOOT_LINES][KEST_BOOT_LINE_SIZE];
    u32 bootLineCount;
    u8 showBootLines;
    u8 quitRequested;
    plat::CriticalSection logLock;
    u8 busy;
    u8 closeRequested;
    u8 socketsData[408];
};

// The system block of the running engine (inside the work area).
extern KestSystemBlock* g_system;

// Where a manager's block lies inside the work area: the system sets it for
// every block of the work area when it reserves the area and clears it when
// it frees it, so that a layer below the system finds its block without
// knowing the work area's layout.
template <class Block>
inline Block* g_workAreaBlock = nullptr;

// A manager's block inside the work area, for the calls a class takes
// before it starts (its table sizes); null while no work area is reserved.
template <class Block>
Block* KestWorkAreaBlock()
{
    return g_workAreaBlock<Block>;
}
