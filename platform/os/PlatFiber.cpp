/*
 * Runs several stacks on one thread by saving and restoring ucontext state. A thread first calls
 * ConvertThreadToFiber, which gives its own stack a Fiber to return to; until then SwitchToFiber
 * does nothing. A new fiber starts in Trampoline, and later switches resume it inside its last
 * SwitchToFiber call. The current fiber is tracked per thread, and address sanitizer builds are
 * told of each stack change.
 */
#include "platform/os/PlatFiber.h"

#include <ucontext.h>

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KEST_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_ASAN_FIBERS 1
#endif
#endif
#ifdef KEST_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace plat {

struct Fiber {
    ucontext_t context;
    void* stack = nullptr;  // null for a thread's own fiber
    std::size_t stackSize = 0;
    FiberProc proc = nullptr;
    void* argument = nullptr;
    // The stack as the sanitizer knows it (a thread's own stack is learnt
    // at the first switch away from it).
    const void* bottom = nullptr;
    std::size_t size = 0;
};

namespace {

constexpr std::size_t kDefaultStack = 256 * 1024;
constexpr std::size_t kMinimumStack = 64 * 1024;

thread_local Fiber* t_threadFiber = nullptr;
thread_local Fiber* t_current = nullptr;

// Tells the sanitizer which stack runs next, around each switch.
void BeginSwitch(Fiber* to, void** fake)
{
#ifdef KEST_ASAN_FIBERS
    __sanitizer_start_switch_fiber(fake, to->bottom, to->size);
#else
    static_cast<void>(to);
    static_cast<void>(fake);
#endif
}

// `from` is the fiber control came from.
void EndSwitch(void* fake, Fiber* from)
{
#ifdef KEST_ASAN_FIBERS
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(fake, &bottom, &size);
    if (from && !from->stack && !from->bottom) {
        from->bottom = bottom;
        from->size = size;
    }
#else
    static_cast<void>(fake);
    static_cast<void>(from);
#endif
}

void Trampoline(unsigned high, unsigned low)
{
    Fiber* self = reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(high) << 32) | low);
    // A first entry has no saved fake stack to restore. The thread's bounds are stored only while
    // unknown, so later entries leave them alone.
    EndSwitch(nullptr, t_threadFiber);
    self->proc(self->argument);
    // A fiber procedure must never return: there is nowhere to go back to.
    std::abort();
}

}  // namespace

Fiber* ConvertThreadToFiber()
{
    if (!t_threadFiber) {
        t_threadFiber = new Fiber;
        t_current = t_threadFiber;
    }
    return t_threadFiber;
}

Fiber* CreateFiber(std::uint32_t stackSize, FiberProc proc, void* argument)
{
    if (!proc) return nullptr;
    Fiber* fiber = new Fiber;
    // A request of 0 gives 262144 bytes, 1000 is raised to 65536, and 100000 stays as it is.
    fiber->stackSize = stackSize == 0 ? kDefaultStack : stackSize < kMinimumStack ? kMinimumStack : stackSize;
    fiber->stack = std::malloc(fiber->stackSize);
    // makecontext only modifies a context that getcontext has already filled.
    if (!fiber->stack || getcontext(&fiber->context) != 0) {
        std::free(fiber->stack);
        delete fiber;
        return nullptr;
    }
    fiber->bottom = fiber->stack;
    fiber->size = fiber->stackSize;
    fiber->proc = proc;
    fiber->argument = argument;
    fiber->context.uc_stack.ss_sp = fiber->stack;
    fiber->context.uc_stack.ss_size = fiber->stackSize;
    fiber->context.uc_link = nullptr;
    const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(fiber);
    // makecontext passes int-sized arguments, so the pointer travels in halves: 0x7F1200345678
    // goes as 0x7F12 and 0x00345678, which Trampoline joins again.
    makecontext(&fiber->context, reinterpret_cast<void (*)()>(Trampoline), 2, static_cast<unsigned>(self >> 32),
                static_cast<unsigned>(self & 0xFFFFFFFFu));
    return fiber;
}

void SwitchToFiber(Fiber* fiber)
{
    if (!fiber || !t_current || fiber == t_current) return;
    Fiber* from = t_current;
    // Must be set before the swap, because the next code to run is on the other stack and may ask
    // for the current fiber.
    t_current = fiber;
    void* fake = nullptr;
    BeginSwitch(fiber, &fake);
    // Returns only when another switch targets `from`; that switch has by then set t_current back.
    // `fake` lives on this stack, so it survives the wait.
    swapcontext(&from->context, &fiber->context);
    EndSwitch(fake, nullptr);
}

Fiber* CurrentFiber()
{
    return t_current;
}

void DeleteFiber(Fiber* fiber)
{
    // The running fiber's stack is in use, and a null stack marks a thread's own fiber. Objects on
    // a suspended stack are dropped without their destructors running.
    if (!fiber || fiber == t_current || !fiber->stack) return;
    std::free(fiber->stack);
    delete fiber;
}

}  // namespace plat
