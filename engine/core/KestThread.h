// Cooperative threads: up to 32 workers and the main thread pass one baton
// round a ring, so exactly one of them runs at a time; and one background
// load thread beside the ring.
#pragma once

#include "KestTypes.h"

namespace plat {
struct Thread;
struct Semaphore;
}  // namespace plat

struct KestThreadSlot {
    void (*procedure)(void* argument);
    void (*exitCallback)(u32 code);
    u32 stackSize;
    u32 next;
    u32 previous;
    u32 threadId;
    plat::Thread* thread;  // set while the slot is live in the ring
    plat::Semaphore* semaphore;
    i64 runStart;
    i64 switchTime;
    f32 share;
    u8 alive;
};

struct KestThreadBlock {
    KestThreadSlot* table;
    bool (*loadProcedure)(void* argument);
    u32 loadThreadId;
    plat::Thread* loadThread;
    u8 loadResult;
};

inline constexpr u32 KEST_THREAD_WORKERS = 32;
inline constexpr u32 KEST_THREAD_MAIN = 32;

class KestThread {
public:
    static bool Initialize(KestThreadBlock* block);
    static void Finalize();
    static void StartMainThread();

    static bool Create(i32 n, void (*procedure)(void*), void (*exitCallback)(u32), void* argument, u32 stackSize);
    // Hands the baton to the next thread of the ring and returns when it
    // comes back; a worker asked to end ends in here. n = -1: the main thread.
    static void Switch(i32 n);
    static void Exit(i32 n);
    static void ExitAll();
    static void Terminate(i32 n);
    static void UpdateList();
    static f32 GetCPULoad(i32 n);

    static bool StartLoadThread(bool (*procedure)(void*), void* argument, u32 stackSize);
    static bool IsLoadEnd();
    static bool GetLoadResult();
};
