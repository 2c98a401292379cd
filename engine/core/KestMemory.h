// The engine heap: first fit with a roving pointer over a chain of 64-byte
// block headers, with debug fills, guard words and a leak report.
#pragma once

#include "KestTypes.h"
#include "platform/os/PlatLock.h"

struct KestPrimitiveSlot;

// The header in front of every block, used or free. `next` is kept as a
// byte offset from the heap start (0 = none) so that the header stays 64
// bytes with 64-bit pointers; the first header is never anyone's next.
struct KestMemoryHeader {
    u16 used;
    u16 tag;
    u32 size;     // used: requested size; free: capacity after the header
    u32 rounded;  // requested size + 4, rounded up to 16
    u32 slack;    // left-over bytes too few for a header of their own
    u32 next;
    i32 line;
    char file[40];
};
static_assert(sizeof(KestMemoryHeader) == 64, "the heap relies on 64-byte headers");

struct KestMemoryBlock {
    plat::CriticalSection lock;
    u8* osBlock;  // what the OS gave (the area is this rounded up to 16)
    u8* area;
    KestMemoryHeader* first;
    KestMemoryHeader* roving;
    u32 heapSize;
    u32 used;
    u32 peak;
    u32 guard;
    u32 lastRequest;
    u32 freedSinceRelease;  // capacity freed since the free pages last went back
    u8 debug;
};

inline constexpr u16 KEST_MEMORY_TAG_ENGINE = 0xFFFF;

class KestMemory {
public:
    static bool Initialize(KestMemoryBlock* block);
    static bool SetWorkArea(u32 size, bool debug);
    static void Finalize();

    static void* AllocQuiet(u32 size, u16 tag, const char* file, i32 line);
    static void* Alloc(u32 size, u16 tag, const char* file, i32 line);
    static void* AllocQuietClear(u32 size, u16 tag, const char* file, i32 line);
    static void* AllocClear(u32 size, u16 tag, const char* file, i32 line);
    static void* ReallocQuiet(void* block, u32 size, const char* file, i32 line);
    static void* Realloc(void* block, u32 size, const char* file, i32 line);
    static void FreeQuiet(void* block);
    static void Free(void* block);
    static void FreeQuietByTag(u16 tag);
    static void FreeByTag(u16 tag);

    static u32 GetLastRequestSize();
    static void SetGuardValue(u32 value);
    static KestMemoryHeader* FindFreeBlock(u32 need);
    static void* SplitBlock(KestMemoryHeader* header, u32 size, u32 need, u16 tag);
    static void MergeFreeBlocks();
    // Gives the whole pages inside every free block back to the system once
    // at least kReleaseDue bytes in blocks of kReleaseBlock or more were
    // freed since the last time (a scene's release), so that a scene's freed memory stops being resident; a page
    // given back is zero and faults in again when a block is handed out on
    // it. Call it after MergeFreeBlocks. Returns the bytes given back.
    static u64 ReleaseFreePagesIfDue();
    static constexpr u32 kReleaseDue = 4u << 20;
    static constexpr u32 kReleaseBlock = 64u << 10;
    static bool CheckGuard();

    // Draws the heap as a bar into a KestPrimitive buffer; it is built with
    // the 2D shapes it draws with.
    static void DrawMemoryMap(KestHandle primitive, f32 x, f32 y, f32 w, f32 h, KestColor freeColor,
                              KestColor usedColor);
    // Calls visit for every run of adjacent used blocks with the run's offset
    // in the heap and the bytes it takes, headers included, under the heap's
    // lock; false (and no call) without a heap.
    static bool ForEachUsedRun(void (*visit)(u32 start, u64 bytes, void* context), void* context);

    // Read access for reports and tests.
    static const KestMemoryBlock* GetBlock();
    static KestMemoryHeader* NextHeader(const KestMemoryHeader* header);

    // Test seam: a fail hook, when set, is asked before every allocation
    // (under the heap lock, from whichever thread allocates) and makes it
    // fail as a full heap would when it answers true. Null: none.
    using FailHook = bool (*)(u32 size, const char* file, i32 line);
    static void SetFailHook(FailHook hook);
};

// Engine allocations with the engine tag and the caller's source line.
#define KEST_ALLOC_QUIET(size) KestMemory::AllocQuiet((size), KEST_MEMORY_TAG_ENGINE, __FILE__, __LINE__)
#define KEST_ALLOC_QUIET_CLEAR(size) KestMemory::AllocQuietClear((size), KEST_MEMORY_TAG_ENGINE, __FILE__, __LINE__)
#define KEST_ALLOC(size) KestMemory::Alloc((size), KEST_MEMORY_TAG_ENGINE, __FILE__, __LINE__)
#define KEST_ALLOC_CLEAR(size) KestMemory::AllocClear((size), KEST_MEMORY_TAG_ENGINE, __FILE__, __LINE__)
