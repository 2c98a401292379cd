/*
 * Builds thread handles and counting semaphores on pthreads, mutexes and condition variables.
 * StartThread creates a detached thread and returns once Trampoline has stored the kernel's thread
 * id; an EndMark on the thread's stack later reports the end to WaitThread and HasThreadEnded. The
 * handle and the running thread hold one reference each, so each handle needs one CloseThread and
 * must not be used after it. Semaphores have no such count and are deleted at once.
 */
#include "platform/os/PlatThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace plat {

// Shared by the handle and the running thread; whichever lets go last
// deletes it, so a handle may be closed while its thread still runs.
struct Thread {
    ThreadProc proc = nullptr;
    void* argument = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool ended = false;
    pid_t tid = 0;
    // One for the caller's handle, one for the running thread.
    std::atomic<int> references{2};
};

struct Semaphore {
    std::mutex mutex;
    std::condition_variable available;
    // Stays between 0 and `maximum`, and is read and changed under the mutex once the semaphore is
    // in use.
    int count = 0;
    int maximum = 1;
};

namespace {

void DropReference(Thread* thread)
{
    // fetch_sub returns the value before the subtraction, so 1 means this was the last reference.
    if (thread->references.fetch_sub(1) == 1) delete thread;
}

// Marks the thread ended however it leaves: by returning, or by ExitThread,
// whose unwinding runs this destructor too.
struct EndMark {
    Thread* thread;
    ~EndMark()
    {
        {
            // The inner block releases the mutex before DropReference, which may delete the very
            // object that holds it.
            std::lock_guard<std::mutex> lock(thread->mutex);
            thread->ended = true;
        }
        thread->changed.notify_all();
        DropReference(thread);
    }
};

void* Trampoline(void* p)
{
    Thread* thread = static_cast<Thread*>(p);
    // Set up before anything else, so that the thread's reference is dropped on each way out.
    EndMark mark{thread};
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->tid = static_cast<pid_t>(syscall(SYS_gettid));
        thread->started = true;
    }
    thread->changed.notify_all();
    thread->proc(thread->argument);
    return nullptr;
}

}  // namespace

Thread* StartThread(ThreadProc proc, void* argument, std::uint32_t stackSize)
{
    Thread* thread = new Thread;
    thread->proc = proc;
    thread->argument = argument;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads; `ended` and `changed` take the place of pthread_join.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        // pthread_attr_setstacksize rejects sizes below the minimum, so small requests are raised
        // to it; 0 keeps the system's default.
        std::size_t size = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_t id;
    const int result = pthread_create(&id, &attr, Trampoline, thread);
    pthread_attr_destroy(&attr);
    if (result != 0) {
        // No thread exists to drop the second reference, so the object is deleted directly.
        delete thread;
        return nullptr;
    }
    // Wait until the thread knows its own id, so that its priority can be set.
    std::unique_lock<std::mutex> lock(thread->mutex);
    // The thread may even have ended by now; the handle's reference keeps the object alive.
    thread->changed.wait(lock, [thread] { return thread->started; });
    return thread;
}

bool HasThreadEnded(const Thread* thread)
{
    if (!thread) return true;
    Thread* t = const_cast<Thread*>(thread);
    std::lock_guard<std::mutex> lock(t->mutex);
    return t->ended;
}

bool WaitThread(Thread* thread, std::uint32_t ms)
{
    if (!thread) return true;
    std::unique_lock<std::mutex> lock(thread->mutex);
    // The predicate covers an end that came before the call as well as spurious wake-ups. With 0
    // ms it just polls.
    return thread->changed.wait_for(lock, std::chrono::milliseconds(ms), [thread] { return thread->ended; });
}

void CloseThread(Thread* thread)
{
    if (thread) DropReference(thread);
}

// Linux applies the nice value to the single thread whose id is given. The step counts from the
// caller's own value: a caller at 0 sets 2.
void SetThreadLowestPriority(Thread* thread)
{
    if (!thread) return;
    pid_t tid;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        if (thread->ended) return;
        tid = thread->tid;
    }
    // Two steps below normal; the system may refuse, which is harmless.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), getpriority(PRIO_PROCESS, 0) + 2);
}

void ExitThread()
{
    // Unwinds the thread's stack, which is how EndMark gets to run. A catch (...) on the way must
    // rethrow, or glibc aborts the process.
    pthread_exit(nullptr);
}

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

void YieldThread()
{
    sched_yield();
}

Semaphore* CreateSemaphore(int initial, int maximum)
{
    if (maximum < 1 || initial < 0 || initial > maximum) return nullptr;
    Semaphore* semaphore = new Semaphore;
    semaphore->count = initial;
    semaphore->maximum = maximum;
    return semaphore;
}

bool ReleaseSemaphore(Semaphore* semaphore)
{
    if (!semaphore) return false;
    {
        std::lock_guard<std::mutex> lock(semaphore->mutex);
        // A full semaphore refuses the release and keeps its count.
        if (semaphore->count >= semaphore->maximum) return false;
        ++semaphore->count;
    }
    // One release frees one place, so waking one waiter is enough.
    semaphore->available.notify_one();
    return true;
}

void WaitSemaphore(Semaphore* semaphore)
{
    if (!semaphore) return;
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    // The count is checked again after each wake-up, since another thread may have taken the place
    // first.
    semaphore->available.wait(lock, [semaphore] { return semaphore->count > 0; });
    --semaphore->count;
}

bool WaitSemaphoreFor(Semaphore* semaphore, std::uint32_t ms)
{
    if (!semaphore) return false;
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    if (!semaphore->available.wait_for(lock, std::chrono::milliseconds(ms),
                                       [semaphore] { return semaphore->count > 0; }))
        return false;
    --semaphore->count;
    return true;
}

void CloseSemaphore(Semaphore* semaphore)
{
    // No thread may still be waiting on it or use it afterwards.
    delete semaphore;
}

}  // namespace plat
