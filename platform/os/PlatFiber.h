// Fibers: execution contexts with stacks of their own that one thread runs
// one at a time, passing control explicitly. Built on ucontext.
#pragma once

#include <cstdint>

namespace plat {

struct Fiber;

using FiberProc = void (*)(void* argument);

// The calling thread as a fiber (the same one on every call from that
// thread); null when the system refuses.
Fiber* ConvertThreadToFiber();
// A fiber that runs proc(argument) when it first gets control, on a stack
// of stackSize bytes (0: the default). A procedure that returns ends the
// process, so procedures hand control on instead.
Fiber* CreateFiber(std::uint32_t stackSize, FiberProc proc, void* argument);
// Passes control to `fiber`; returns when some fiber passes it back. A
// switch to the running fiber does nothing.
void SwitchToFiber(Fiber* fiber);
// The fiber the calling thread runs now (null before it was converted).
Fiber* CurrentFiber();
// Frees a fiber that is not running; a thread's own fiber is never freed.
void DeleteFiber(Fiber* fiber);

}  // namespace plat
