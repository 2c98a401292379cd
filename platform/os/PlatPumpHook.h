// What the windows' message pump does for the parts beneath the windows.
//
// The socket layer posts its events to a window's queue, but sits below
// the windows and does not reach them: it adds a hook here, and the pump
// calls every hook each time it reads the system's events, handing it the
// function that posts to a window.
#pragma once

#include <cstdint>

namespace plat {

// Posts a message to a platform window's queue; false without a window.
using MessagePoster = bool (*)(void* window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
using PumpHook = void (*)(MessagePoster post);

// Adds a hook; one already there is not added twice. Safe from any
// thread. False when the table of hooks is full.
bool AddPumpHook(PumpHook hook);
// Runs the hooks in the order they were added.
void RunPumpHooks(MessagePoster post);

}  // namespace plat
