// The engine heap.
//
// Blocks lie in address order, each behind a 64-byte header; the data
// space of a used block is its size + 4 rounded up to 16 (the 4 bytes
// hold the guard word in debug mode) plus a slack of 0-63 bytes too few
// for a header of their own. Allocation is first fit from a roving
// pointer; free never merges; merging runs once per frame.
#include "KestMemory.h"

#include <cstring>

#include "KestLog.h"
#include "KestMath.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatMemory.h"

namespace {

KestMemoryBlock* s_block = nullptr;
KestMemory::FailHook s_failHook = nullptr;

constexpr u32 kHeaderSize = sizeof(KestMemoryHeader);
constexpr u8 kFillAlloc = 0xBC;
constexpr u8 kFillFree = 0xCD;

f64 Kilobytes(u64 bytes)
{
    return static_cast<f64>(bytes) / 1024.0;
}

u8* DataOf(KestMemoryHeader* header)
{
    return reinterpret_cast<u8*>(header) + kHeaderSize;
}

KestMemoryHeader* HeaderOf(void* data)
{
    return reinterpret_cast<KestMemoryHeader*>(static_cast<u8*>(data) - kHeaderSize);
}

KestMemoryHeader* Next(const KestMemoryHeader* header)
{
    if (header->next == 0) return nullptr;
    return reinterpret_cast<KestMemoryHeader*>(s_block->area + header->next);
}

u32 OffsetOf(const KestMemoryHeader* header)
{
    return static_cast<u32>(reinterpret_cast<const u8*>(header) - s_block->area);
}

void MakeFree(KestMemoryHeader* header, u32 capacity)
{
    header->used = 0;
    header->tag = 0xFFFF;
    header->size = capacity;
    header->rounded = 0;
    header->slack = 0;
    header->line = -1;
    std::memset(header->file, 0, sizeof header->file);
}

// The reserved size of a request, or 0 when it cannot be rounded.
u32 NeedOf(u32 size)
{
    if (size > 0xFFFFFFFFu - (4 + 15)) return 0;
    return (size + 4 + 15) & ~15u;
}

u32 ReadGuard(KestMemoryHeader* header)
{
    u32 word;
    std::memcpy(&word, DataOf(header) + header->size, sizeof word);
    return word;
}

// The base name of a source path: the text after its last slash or backslash.
const char* BaseName(const char* file)
{
    const char* base = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '\\' || *p == '/') base = p + 1;
    }
    return base;
}

// Allocation under the lock; the caller holds it.
void* AllocLocked(u32 size, u16 tag, const char* file, i32 line)
{
    s_block->lastRequest = size;
    if (!s_block->first) return nullptr;
    if (s_block->debug) KestMemory::CheckGuard();
    const u32 need = NeedOf(size);
    if (need == 0) return nullptr;
    if (s_failHook && s_failHook(size, file, line)) return nullptr;
    KestMemoryHeader* header = KestMemory::FindFreeBlock(need);
    if (!header) return nullptr;
    u8* data = static_cast<u8*>(KestMemory::SplitBlock(header, size, need, tag));
    if (s_block->debug) {
        std::memset(data, kFillAlloc, size);
        const char* base = BaseName(file ? file : "");
        std::strncpy(header->file, base, sizeof header->file - 1);
        header->file[sizeof header->file - 1] = 0;
        header->line = line;
        std::memcpy(data + size, &s_block->guard, sizeof s_block->guard);
    }
    s_block->used += header->rounded + header->slack;
    if (s_block->used > s_block->peak) s_block->peak = s_block->used;
    return data;
}

// Release under the lock; returns the freed capacity. A block that is not
// in use (freed twice, or no block of this heap) is left alone: releasing
// it again would set its capacity to zero and lose the space for good.
u32 FreeLocked(void* block)
{
    KestMemoryHeader* header = HeaderOf(block);
    if (header->used != 1) {
        KestLog::WriteRed("Memory DoubleFree");
        KestLog::Write(" : ADDRESS [ 0x%08X ]", KestAddress32(block));
        KestLog::NewLine();
        return 0;
    }
    const u32 capacity = header->rounded + header->slack;
    s_block->used -= capacity;
    // Only large blocks count towards giving pages back: a scene's release
    // frees them, while the small blocks of play come and go every frame.
    if (capacity >= KestMemory::kReleaseBlock) s_block->freedSinceRelease += capacity;
    if (s_block->debug) std::memset(block, kFillFree, header->size);
    MakeFree(header, capacity);
    return capacity;
}

void LogFree(u32 capacity)
{
    KestLog::WriteBlue("KestMemory::Free");
    KestLog::Write(" : FREE [ %.3lfKB ]", Kilobytes(capacity));
    KestLog::Write(" : REST [ %.3lfKB ]", Kilobytes(s_block->heapSize - s_block->used));
    KestLog::NewLine();
}

}  // namespace

bool KestMemory::Initialize(KestMemoryBlock* block)
{
    KestLog::WriteHeading("KestMemoryクラスの初期化");
    KestLog::NewLine();
    s_block = block;
    s_block->debug = 1;
    plat::InitCriticalSection(&s_block->lock);
    return true;
}

bool KestMemory::SetWorkArea(u32 size, bool debug)
{
    KestLog::WriteBlue("KestMemory::SetWorkArea");
    s_block->debug = debug ? 1 : 0;
    u8* os = static_cast<u8*>(plat::AllocVirtual(size));
    // The heap needs room for its first header after the 16-byte rounding.
    if (!os || size < kHeaderSize + 16) {
        plat::FreeVirtual(os);
        KestLog::WriteRed("ＯＳからのメモリ確保に失敗 [ %.03lf ]", static_cast<f64>(size));
        KestLog::NewLine();
        return false;
    }
    u8* area = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(os) + 15) & ~std::uintptr_t(15));

    KestMath::SeedRandom(static_cast<u32>(plat::CalendarTime()) * plat::MilliClock());
    s_block->guard = static_cast<u32>(KestMath::RandomRaw()) * static_cast<u32>(KestMath::RandomRaw());

    s_block->osBlock = os;
    s_block->area = area;
    s_block->first = reinterpret_cast<KestMemoryHeader*>(area);
    s_block->roving = s_block->first;
    s_block->heapSize = size;
    s_block->used = 0;
    s_block->peak = 0;
    s_block->freedSinceRelease = 0;
    const u32 capacity = size - static_cast<u32>(area - os) - kHeaderSize;
    MakeFree(s_block->first, capacity);
    s_block->first->next = 0;

    KestLog::Write(
        " : ALL [ %.3lfKB ] : ADDRESS [ 0x%08X ] : ALIGNED ADDRESS [ 0x%08X ] : MODE [ %s ] : GUID [ 0x%08X ] : ",
        Kilobytes(u64(capacity) + kHeaderSize), KestAddress32(os), KestAddress32(area),
        s_block->debug ? "DEBUG" : "RELEASE", s_block->guard);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return true;
}

void KestMemory::Finalize()
{
    KestLog::WriteHeading("KestMemoryクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    if (s_block->area) {
        KestLog::Write("瞬間最大使用メモリ容量 [ %dByte (%.3lfMB) ]", static_cast<i32>(s_block->peak),
                       static_cast<f64>(s_block->peak) / 1048576.0);
        KestLog::NewLine();
        CheckGuard();
        MergeFreeBlocks();
        plat::CriticalSectionGuard guard(&s_block->lock);
        if (s_block->debug) {
            i32 headers = 0;
            for (KestMemoryHeader* h = s_block->first; h; h = Next(h)) {
                ++headers;
                if (!h->used) continue;
                KestLog::WriteRed("MemoryLeak");
                KestLog::Write(" : ADDRESS [ 0x%08X ] : SIZE [ %.3lfKB ] : FILE [ %s ] : LINE [ %d ]",
                               KestAddress32(DataOf(h)), Kilobytes(h->size), h->file, h->line);
                KestLog::NewLine();
            }
            KestLog::Write("HEADER COUNT [%d]", headers);
            KestLog::NewLine();
        }
        plat::FreeVirtual(s_block->osBlock);
        s_block->osBlock = nullptr;
        s_block->area = nullptr;
        s_block->first = nullptr;
        s_block->roving = nullptr;
    }
    plat::DeleteCriticalSection(&s_block->lock);
    // The block goes with the work area at the engine's end, and every
    // block of the heap went with the heap: a free or a reallocation after
    // it (a holder releasing late) finds no heap and does nothing.
    s_block = nullptr;
}

void* KestMemory::AllocQuiet(u32 size, u16 tag, const char* file, i32 line)
{
    if (!s_block) return nullptr;
    plat::CriticalSectionGuard guard(&s_block->lock);
    return AllocLocked(size, tag, file, line);
}

void* KestMemory::Alloc(u32 size, u16 tag, const char* file, i32 line)
{
    if (!s_block) return nullptr;
    plat::CriticalSectionGuard guard(&s_block->lock);
    KestLog::WriteBlue("KestMemory::Alloc");
    KestLog::Write(" : [ %.3lfKB ] : ", Kilobytes(size));
    void* data = AllocLocked(size, tag, file, line);
    if (!data) {
        KestLog::WriteRed("メモリ確保に失敗");
        KestLog::NewLine();
        return nullptr;
    }
    KestLog::Write("USE [ %.3lfKB ] : ", Kilobytes(u64(size) + 68));
    KestLog::Write("FREE [ %.3lfKB ] : ", Kilobytes(s_block->heapSize - s_block->used));
    KestLog::Write("ADDRESS [ 0x%08X ] : ", KestAddress32(data));
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return data;
}

void* KestMemory::AllocQuietClear(u32 size, u16 tag, const char* file, i32 line)
{
    void* data = AllocQuiet(size, tag, file, line);
    if (data) std::memset(data, 0, size);
    return data;
}

void* KestMemory::AllocClear(u32 size, u16 tag, const char* file, i32 line)
{
    void* data = Alloc(size, tag, file, line);
    if (data) std::memset(data, 0, size);
    return data;
}

namespace {

// Reallocation through the given allocator and release; a null block is a
// plain allocation with the engine tag.
template <class AllocFn, class FreeFn>
void* Reallocate(void* block, u32 size, const char* file, i32 line, AllocFn alloc, FreeFn release)
{
    if (!s_block) return nullptr;
    if (!block) return alloc(size, KEST_MEMORY_TAG_ENGINE, file, line);
    KestMemoryHeader* old = HeaderOf(block);
    const u16 tag = old->tag;
    const u32 oldSize = old->size;
    void* fresh = alloc(size, tag, file, line);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, size < oldSize ? size : oldSize);
    release(block);
    KestMemory::MergeFreeBlocks();
    return fresh;
}

}  // namespace

void* KestMemory::ReallocQuiet(void* block, u32 size, const char* file, i32 line)
{
    return Reallocate(block, size, file, line, AllocQuiet, FreeQuiet);
}

void* KestMemory::Realloc(void* block, u32 size, const char* file, i32 line)
{
    return Reallocate(block, size, file, line, Alloc, Free);
}

void KestMemory::FreeQuiet(void* block)
{
    if (!block || !s_block) return;
    plat::CriticalSectionGuard guard(&s_block->lock);
    FreeLocked(block);
}

void KestMemory::Free(void* block)
{
    if (!block || !s_block) return;
    plat::CriticalSectionGuard guard(&s_block->lock);
    LogFree(FreeLocked(block));
}

namespace {

// Frees every used block with the tag. The heap lock is recursive, so the
// walk stays under it and no other thread can change a header meanwhile.
void FreeByTagWith(u16 tag, void (*release)(void*))
{
    if (!s_block || !s_block->first) return;
    {
        plat::CriticalSectionGuard guard(&s_block->lock);
        for (KestMemoryHeader* h = s_block->first; h; h = Next(h)) {
            if (h->used && h->tag == tag) release(DataOf(h));
        }
    }
    KestMemory::MergeFreeBlocks();
}

}  // namespace

void KestMemory::FreeQuietByTag(u16 tag)
{
    FreeByTagWith(tag, FreeQuiet);
}

void KestMemory::FreeByTag(u16 tag)
{
    FreeByTagWith(tag, Free);
}

u32 KestMemory::GetLastRequestSize()
{
    return s_block ? s_block->lastRequest : 0;
}

void KestMemory::SetGuardValue(u32 value)
{
    if (s_block) s_block->guard = value;
}

KestMemoryHeader* KestMemory::FindFreeBlock(u32 need)
{
    if (!s_block || !s_block->first) return nullptr;
    for (KestMemoryHeader* h = s_block->roving; h; h = Next(h)) {
        if (!h->used && h->size >= need) return s_block->roving = h;
    }
    for (KestMemoryHeader* h = s_block->first; h && h != s_block->roving; h = Next(h)) {
        if (!h->used && h->size >= need) return s_block->roving = h;
    }
    return nullptr;
}

void* KestMemory::SplitBlock(KestMemoryHeader* header, u32 size, u32 need, u16 tag)
{
    const u32 rest = header->size - need;
    if (rest >= kHeaderSize) {
        auto* split = reinterpret_cast<KestMemoryHeader*>(DataOf(header) + need);
        MakeFree(split, rest - kHeaderSize);
        split->next = header->next;
        header->next = OffsetOf(split);
        header->slack = 0;
    } else {
        header->slack = rest;
    }
    header->used = 1;
    header->tag = tag;
    header->size = size;
    header->rounded = need;
    return DataOf(header);
}

void KestMemory::MergeFreeBlocks()
{
    if (!s_block || !s_block->first) return;
    plat::CriticalSectionGuard guard(&s_block->lock);
    s_block->roving = s_block->first;
    for (KestMemoryHeader* h = s_block->first; h; h = Next(h)) {
        if (h->used) continue;
        s_block->roving = h;
        for (KestMemoryHeader* follower = Next(h); follower && !follower->used; follower = Next(h)) {
            h->size += follower->size + kHeaderSize;
            h->next = follower->next;
        }
    }
}

u64 KestMemory::ReleaseFreePagesIfDue()
{
    if (!s_block || !s_block->first) return 0;
    plat::CriticalSectionGuard guard(&s_block->lock);
    if (s_block->freedSinceRelease < kReleaseDue) return 0;
    s_block->freedSinceRelease = 0;
    u64 released = 0;
    for (KestMemoryHeader* h = s_block->first; h; h = Next(h)) {
        if (!h->used) released += plat::ReleaseVirtualPages(DataOf(h), h->size);
    }
    return released;
}

bool KestMemory::CheckGuard()
{
    if (!s_block || !s_block->debug) return true;
    plat::CriticalSectionGuard guard(&s_block->lock);
    for (KestMemoryHeader* h = s_block->first; h; h = Next(h)) {
        if (!h->used) continue;
        const u32 word = ReadGuard(h);
        if (word == s_block->guard) continue;
        KestLog::WriteRed("Memory OverAccess");
        KestLog::Write(" : ADDRESS [ 0x%08X ] : SIZE [ %.3lfKB ] : FILE [ %s ] : LINE [ %d ] : GUID [ 0x%08X ]",
                       KestAddress32(DataOf(h)), Kilobytes(h->size), h->file, h->line, word);
        KestLog::NewLine();
        return false;
    }
    return true;
}

bool KestMemory::ForEachUsedRun(void (*visit)(u32 start, u64 bytes, void* context), void* context)
{
    if (!s_block || !s_block->first || s_block->heapSize == 0) return false;
    plat::CriticalSectionGuard guard(&s_block->lock);
    for (KestMemoryHeader* hd = s_block->first; hd;) {
        if (!hd->used) {
            hd = Next(hd);
            continue;
        }
        const u32 start = OffsetOf(hd);
        u64 bytes = 0;
        for (; hd && hd->used; hd = Next(hd)) bytes += u64(hd->rounded) + hd->slack + kHeaderSize;
        visit(start, bytes, context);
    }
    return true;
}

void KestMemory::SetFailHook(FailHook hook)
{
    s_failHook = hook;
}

const KestMemoryBlock* KestMemory::GetBlock()
{
    return s_block;
}

KestMemoryHeader* KestMemory::NextHeader(const KestMemoryHeader* header)
{
    return Next(header);
}
