// The clock the engine times its frames with, and sleeping.
//
// Two modes: the real monotonic clock, and a virtual clock for tests and
// headless runs (KEST_CLOCK=virtual) in which only sleeping moves time on,
// plus one tick per reading so that a busy-wait always ends. A virtual run
// is the same every time and takes no real time.
#pragma once

#include <cstdint>

namespace plat {

// High-resolution counter and its ticks per second.
std::int64_t QueryCounter();
std::int64_t CounterFrequency();

// Milliseconds since the process started (the multimedia clock).
std::uint32_t MilliClock();

// Sleeps (or, on the virtual clock, advances time by) `ms` milliseconds.
// Every sleep is an alertable wait: the hook set here (the socket layer's
// completions of the calling thread) runs before and after it.
void Sleep(std::uint32_t ms);
void SetAlertableHook(void (*hook)());

// Sleeps until QueryCounter() reaches `ticks`, an absolute reading: the
// wake-up does not drift by the time spent getting to sleep, so a frame
// loop can sleep to its deadline instead of spinning the last millisecond
// away. Alertable as Sleep is; on the virtual clock it moves time to the
// reading (when it lies ahead).
void SleepUntilCounter(std::int64_t ticks);

// Seconds since 1970, as time() gives them (virtual: a fixed start plus
// the virtual time passed).
std::int64_t CalendarTime();

// Switches the virtual clock on or off; the environment variable
// KEST_CLOCK=virtual switches it on at the first reading.
void SetVirtualClock(bool on);
bool IsVirtualClock();
// Moves the virtual clock on by `ticks` counter ticks.
void AdvanceVirtualClock(std::int64_t ticks);
// Sets the virtual clock back to its start (tick 0, the fixed calendar
// start), so that runs in one process each begin at the same time.
void ResetVirtualClock();

}  // namespace plat
