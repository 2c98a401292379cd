// Threads and semaphores for the engine's thread classes.
//
// A thread is started with a stack size (0 = the default) and can be asked,
// without waiting, whether it has ended. Semaphores keep a count between 0
// and a maximum: a release that would pass the maximum fails and leaves the
// count as it is, which the baton passing of the cooperative threads relies
// on (a maximum of 1).
#pragma once

#include <cstdint>

namespace plat {

struct Thread;
struct Semaphore;

using ThreadProc = unsigned (*)(void* argument);

// Starts `proc(argument)` on a new thread; null when the system refuses.
Thread* StartThread(ThreadProc proc, void* argument, std::uint32_t stackSize);
// True once the thread's procedure has returned or the thread has ended
// itself with ExitThread.
bool HasThreadEnded(const Thread* thread);
// Waits up to `ms` milliseconds for the thread to end; true when it has.
bool WaitThread(Thread* thread, std::uint32_t ms);
// Drops the handle. A thread still running goes on and cleans up after
// itself when it ends.
void CloseThread(Thread* thread);
// Runs the thread at the lowest priority the system grants (best effort).
void SetThreadLowestPriority(Thread* thread);
// Ends the calling thread at once (its handle then reports it ended).
[[noreturn]] void ExitThread();

// An id for the calling thread, stable while it runs.
std::uint32_t CurrentThreadId();
// Gives up the rest of the time slice.
void YieldThread();

Semaphore* CreateSemaphore(int initial, int maximum);
// Raises the count by one; false (count unchanged) when it is at its maximum.
bool ReleaseSemaphore(Semaphore* semaphore);
// Waits until the count is above 0, then lowers it by one.
void WaitSemaphore(Semaphore* semaphore);
// Waits up to `ms` milliseconds; true when the count was taken.
bool WaitSemaphoreFor(Semaphore* semaphore, std::uint32_t ms);
void CloseSemaphore(Semaphore* semaphore);

}  // namespace plat
