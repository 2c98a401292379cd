// Frame timing, the clock and the frame and polygon counters.
#include <cstdio>

#include "KestMemory.h"
#include "KestSystemCore.h"
#include "platform/os/PlatClock.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

namespace {

constexpr u32 kCaptionSize = 1024;
// On the real counter the wait sleeps to this many ticks per second before
// the period's end and busy-waits only the rest: enough for the wake-up's
// lateness, little enough not to take the processor from the drawing
// threads.
constexpr i64 kWakeMarginPerSecond = 5000;  // 200 microseconds

i64 (*s_readClock)() = nullptr;
void (*s_sleep)(u32) = nullptr;

// The clock reading at which the current statistics second began.
i64 s_secondStart = 0;

i64 ReadClock()
{
    if (s_readClock) return s_readClock();
    return g_system->highResolutionTimer ? plat::QueryCounter() : static_cast<i64>(plat::MilliClock());
}

// The clock is the platform's counter, with nothing of a test's in place:
// the wait may then sleep to an absolute reading of it.
bool CanSleepUntil()
{
    return !s_readClock && !s_sleep && g_system->highResolutionTimer && !plat::IsVirtualClock();
}

void SleepFor(u32 ms)
{
    if (s_sleep) {
        s_sleep(ms);
    } else {
        plat::Sleep(ms);
    }
}

}  // namespace

void KestSystemCore::SetTimerSource(i64 (*readClock)(), void (*sleep)(u32 ms))
{
    s_readClock = readClock;
    s_sleep = sleep;
}

f32 KestSystemCore::SyncFrame(i32 rate)
{
    KestSystemBlock& sys = *g_system;
    sys.targetFrameRate = rate;

    if (!KestMemory::CheckGuard()) {
        MessageBox(0x10, "メモリエラー",
                   "メモリリークが発生しました\nアプリケーションを終了します\n詳細はログを参照して下さい。");
        Exit();
    }
    KestMemory::MergeFreeBlocks();
    KestMemory::ReleaseFreePagesIfDue();

    // The statistics second starts where the first frame is measured from.
    if (sys.frameCount == 0) s_secondStart = sys.previousFrameClock;

    sys.now = ReadClock();
    sys.elapsed = sys.now - sys.previousFrameClock;
    if (rate > 0) {
        const i64 period = sys.timerFrequency / rate;
        sys.now = ReadClock();
        sys.elapsed = sys.now - sys.previousFrameClock;
        const i64 ms = sys.timerFrequency > 0 ? (period - sys.elapsed) * 1000 / sys.timerFrequency : 0;
        if (CanSleepUntil()) {
            // The deadline is the period's end itself, so how long getting
            // here took does not stretch the sleep.
            const i64 margin = sys.timerFrequency / kWakeMarginPerSecond;
            if (period - sys.elapsed > margin) plat::SleepUntilCounter(sys.previousFrameClock + period - margin);
        } else if (ms >= 2) {
            SleepFor(static_cast<u32>(ms - 1));
        }
        do {
            sys.now = ReadClock();
            sys.elapsed = sys.now - sys.previousFrameClock;
        } while (sys.elapsed < period);
    } else {
        SleepFor(0);
    }

    sys.previousFrameClock = sys.now;
    ++sys.frameCount;
    ++sys.framesThisSecond;

    if (sys.now - s_secondStart >= sys.timerFrequency) {
        s_secondStart = sys.now;
        sys.fps = sys.framesThisSecond;
        sys.pps = sys.polygonsThisSecond;
        sys.pps3D = sys.polygons3DThisSecond;
        sys.ppf = sys.polygonsThisSecond / sys.framesThisSecond;
        sys.ppf3D = sys.polygons3DThisSecond / sys.framesThisSecond;
        sys.framesThisSecond = 0;
        sys.polygonsThisSecond = 0;
        sys.polygons3DThisSecond = 0;
        if (sys.showFrameRate) {
            char caption[kCaptionSize];
            std::snprintf(caption, sizeof caption, "%s FPS[%d] PPS[%d] PPF[%d] PPF3D[%d]", sys.title,
                          static_cast<i32>(sys.fps), static_cast<i32>(sys.pps), static_cast<i32>(sys.ppf),
                          static_cast<i32>(sys.ppf3D));
            plat::SetWindowText(sys.mainWindow, caption);
        }
    }

    sys.frameTime = sys.timerFrequency > 0
                        ? static_cast<f32>(static_cast<f64>(sys.elapsed) / static_cast<f64>(sys.timerFrequency))
                        : 0.0f;
    plat::FrameTick();
    return sys.frameTime;
}

i64 KestSystemCore::GetSystemTime()
{
    return ReadClock();
}

i64 KestSystemCore::GetTimerFrequency()
{
    return g_system->timerFrequency;
}

bool KestSystemCore::IsHighResolutionTimer()
{
    return g_system->highResolutionTimer != 0;
}

u32 KestSystemCore::GetFrameCount()
{
    return g_system->frameCount;
}

i32 KestSystemCore::GetTargetFrameRate()
{
    return g_system->targetFrameRate;
}

f32 KestSystemCore::GetFrameTime()
{
    return g_system->frameTime;
}

u32 KestSystemCore::GetFPS()
{
    return g_system->fps;
}

u32 KestSystemCore::GetPPS()
{
    return g_system->pps;
}

u32 KestSystemCore::GetPPF()
{
    return g_system->ppf;
}

u32 KestSystemCore::GetPPS3D()
{
    return g_system->pps3D;
}

u32 KestSystemCore::GetPPF3D()
{
    return g_system->ppf3D;
}

void KestSystemCore::AddPolygonCount(u32 n)
{
    g_system->polygonsThisSecond += n;
}

void KestSystemCore::AddPolygonCount3D(u32 n)
{
    g_system->polygons3DThisSecond += n;
}

f32 KestSystemCore::ScaleX(f32 x)
{
    return x * g_system->scaleX;
}

f32 KestSystemCore::ScaleY(f32 y)
{
    return y * g_system->scaleY;
}
