// Micro threads: up to 32 fibers and the main thread's own fiber form a
// ring on the main thread; each hands control to the next with Switch. A
// ready-made main loop passes control round the ring once per message pump.
#pragma once

#include "KestTypes.h"

namespace plat {
struct Fiber;
}  // namespace plat

struct KestMicroThreadSlot {
    void (*procedure)();
    u32 stackSize;
    u8 run;
    u8 exists;
    u8 suspended;
    i64 runStart;
    i64 switchTime;
    f32 share;
    plat::Fiber* fiber;
    plat::Fiber* nextFiber;
};

struct KestMicroThreadBlock {
    KestMicroThreadSlot* table;
};

inline constexpr u32 KEST_MICROTHREAD_FIBERS = 32;
inline constexpr u32 KEST_MICROTHREAD_MAIN = 32;

class KestMicroThread {
public:
    static bool Initialize(KestMicroThreadBlock* block);
    static void Finalize();
    static bool StartMainThread();

    static bool Create(i32 n, void (*procedure)(), u32 stackSize);
    // Hands control to the next fiber; returns the slot's run flag when
    // control comes back.
    static bool Switch(i32 n);
    static bool Exit(i32 n);
    static void Suspend(i32 n);
    static void Resume(i32 n);
    static f32 GetCPULoad(i32 n);
    static void UpdateList();

    // Test seam: the message pump of the main loop (null: the engine's).
    static void SetPump(bool (*pump)());
};
