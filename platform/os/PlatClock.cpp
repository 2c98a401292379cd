/*
 * Supplies counter, millisecond and calendar time either from the system clocks or from an atomic
 * tick count that advances only through calls made here. The mode is settled at first use from an
 * environment variable, unless SetVirtualClock has set it before. Both sleeps call the alertable
 * hook before and after the wait, so work tied to the sleeping thread can finish there.
 */
#include "platform/os/PlatClock.h"

#include <errno.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

constexpr std::int64_t kFrequency = 10'000'000;        // 100 ns ticks
constexpr std::int64_t kVirtualEpoch = 1'800'000'000;  // a fixed calendar start

std::atomic<int> g_mode{-1};  // -1 not decided, 0 real, 1 virtual
std::atomic<std::int64_t> g_virtualTicks{0};
std::atomic<void (*)()> g_alertable{nullptr};

bool Virtual()
{
    int mode = g_mode.load();
    if (mode < 0) {
        const char* env = std::getenv("KEST_CLOCK");
        mode = (env && std::strcmp(env, "virtual") == 0) ? 1 : 0;
        int expected = -1;
        // Replaces only the undecided -1, so a SetVirtualClock that came in between wins, and the
        // reload picks up its choice.
        g_mode.compare_exchange_strong(expected, mode);
        mode = g_mode.load();
    }
    return mode == 1;
}

// The monotonic clock's reading at the first real reading, in ticks.
std::int64_t RealStart()
{
    static const std::int64_t start = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::int64_t(ts.tv_sec) * kFrequency + ts.tv_nsec / 100;
    }();
    return start;
}

std::int64_t RealTicks()
{
    // Fetched before the clock is read, so the first result cannot be negative.
    const std::int64_t start = RealStart();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * kFrequency + ts.tv_nsec / 100 - start;
}

}  // namespace

std::int64_t QueryCounter()
{
    // Each virtual reading advances time by one tick, so a loop that polls the counter makes
    // progress.
    if (Virtual()) return g_virtualTicks.fetch_add(1) + 1;
    return RealTicks();
}

std::int64_t CounterFrequency()
{
    return kFrequency;
}

std::uint32_t MilliClock()
{
    const std::int64_t ticks = Virtual() ? g_virtualTicks.load() : RealTicks();
    // 25,000 ticks give 2 ms. The 32-bit result wraps after about 49.7 days.
    return static_cast<std::uint32_t>(ticks / (kFrequency / 1000));
}

void Sleep(std::uint32_t ms)
{
    void (*const hook)() = g_alertable.load();
    if (hook) hook();
    if (Virtual()) {
        g_virtualTicks.fetch_add(std::int64_t(ms) * (kFrequency / 1000));
    } else {
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
        // An interrupted sleep leaves the remaining time in ts, so only the rest is slept.
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    if (hook) hook();
}

void SleepUntilCounter(std::int64_t ticks)
{
    void (*const hook)() = g_alertable.load();
    if (hook) hook();
    if (Virtual()) {
        std::int64_t now = g_virtualTicks.load();
        // Moves time forward only: a failed exchange reloads now, and a target already passed
        // changes nothing.
        while (now < ticks && !g_virtualTicks.compare_exchange_weak(now, ticks)) {
        }
    } else {
        const std::int64_t absolute = RealStart() + ticks;
        timespec ts{static_cast<time_t>(absolute / kFrequency), static_cast<long>(absolute % kFrequency) * 100L};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    if (hook) hook();
}

void SetAlertableHook(void (*hook)())
{
    g_alertable.store(hook);
}

std::int64_t CalendarTime()
{
    if (Virtual()) return kVirtualEpoch + g_virtualTicks.load() / kFrequency;
    return static_cast<std::int64_t>(time(nullptr));
}

void SetVirtualClock(bool on)
{
    g_mode.store(on ? 1 : 0);
}

bool IsVirtualClock()
{
    return Virtual();
}

void AdvanceVirtualClock(std::int64_t ticks)
{
    g_virtualTicks.fetch_add(ticks);
}

void ResetVirtualClock()
{
    g_virtualTicks.store(0);
}

}  // namespace plat
