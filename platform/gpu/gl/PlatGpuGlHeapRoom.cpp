// The heap room of the gl device (see PlatGpuGlHeapRoom.h).
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace plat::gl {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif
#else
constexpr bool kSanitizerHeap = false;
#endif

// The allocator's limits, set once. Any of them fixes the others, which
// the allocator otherwise moves itself, so all three are set: blocks
// below 32 MB come from the heap and its freed memory is reused (where
// the allocator's own moving limit ends up), and the top is trimmed only
// beyond twice that, down to the room.
void SetLimits(std::size_t room)
{
#ifdef __GLIBC__
    constexpr int kMapped = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapped);
    mallopt(M_TRIM_THRESHOLD, 2 * kMapped);
    mallopt(M_TOP_PAD, int(room));
#else
    (void)room;
#endif
}

constexpr std::size_t kBlock = std::size_t(64) << 10;

// How many trims ran (GlTrimHeapBesideRoom), and how many of them followed
// a scene's release.
unsigned s_trims = 0, s_releases = 0;

std::uintptr_t PageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? std::uintptr_t(size) : 4096;
}

// Takes `room` bytes in blocks of the rasteriser's own size, so that they
// come from where its blocks will: the free memory the allocator picks
// first for that size (the holes a released scene left), then the top,
// which grows by what is lacking. With `touch`, every page is written.
std::vector<void*> TakeRoom(std::size_t room, bool touch)
{
    const std::size_t count = (room + kBlock - 1) / kBlock;
    const std::uintptr_t page = PageSize();
    std::vector<void*> blocks;
    blocks.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        auto* block = static_cast<volatile std::uint8_t*>(std::malloc(kBlock));
        if (!block) break;
        if (touch) {
            for (std::uintptr_t at = 0; at < kBlock; at += page) block[at] = 0;
        }
        blocks.push_back(const_cast<std::uint8_t*>(block));
    }
    return blocks;
}

void GiveBack(const std::vector<void*>& blocks)
{
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

// Whether every page of the block is resident (touched and not given back).
bool Resident(const void* block, std::uintptr_t page)
{
    const auto from = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(block) + kBlock;
    unsigned char in[(kBlock >> 12) + 2] = {};
    if ((to - from + page - 1) / page > sizeof in) return false;
    if (mincore(reinterpret_cast<void*>(from), to - from, in) != 0) return false;
    for (std::uintptr_t at = from, n = 0; at < to; at += page, ++n)
        if (!(in[n] & 1)) return false;
    return true;
}

}  // namespace

std::uintptr_t GlKeepHeapRoom(std::size_t room, std::size_t touched)
{
    if (kSanitizerHeap || room == 0) return 0;
    static const bool limits = (SetLimits(room), true);
    (void)limits;
    const std::vector<void*> blocks = TakeRoom(std::min(room, touched), true);
    std::uintptr_t end = 0;
    for (void* block : blocks) end = std::max(end, reinterpret_cast<std::uintptr_t>(block) + kBlock);
    GiveBack(blocks);
    return end;
}

bool GlMendHeapRoom(std::size_t room, std::size_t fresh, std::uintptr_t* touched)
{
    if (kSanitizerHeap || room == 0) return true;
    const std::uintptr_t page = PageSize();
    std::vector<void*> blocks;
    blocks.reserve((room + kBlock - 1) / kBlock);
    std::size_t spent = 0;
    bool whole = true;
    for (std::size_t taken = 0; taken < room; taken += kBlock) {
        auto* block = static_cast<volatile std::uint8_t*>(std::malloc(kBlock));
        if (!block) break;
        blocks.push_back(const_cast<std::uint8_t*>(block));
        if (Resident(blocks.back(), page)) continue;
        // Taking a block from untouched memory wrote its header already;
        // the next would write another, so the taking stops at the budget.
        for (std::uintptr_t at = 0; at < kBlock; at += page) block[at] = 0;
        *touched = std::max(*touched, reinterpret_cast<std::uintptr_t>(block) + kBlock);
        spent += kBlock;
        if (spent + kBlock > fresh) {
            whole = false;
            break;
        }
    }
    GiveBack(blocks);
    return whole;
}

void GlTouchAhead(std::size_t bytes, std::size_t step, std::uintptr_t* touched)
{
    if (kSanitizerHeap || bytes == 0) return;
    auto* block = static_cast<volatile std::uint8_t*>(std::malloc(bytes));
    if (!block) return;
    const std::uintptr_t page = PageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (std::max(start, *touched) + page - 1) & ~(page - 1);
    const std::uintptr_t to = std::min(start + bytes, from + step);
    for (std::uintptr_t at = from; at < to; at += page) block[at - start] = 0;
    if (to > *touched) *touched = to;
    std::free(const_cast<std::uint8_t*>(block));
}

std::size_t GlHeapInUse()
{
#ifdef __GLIBC__
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

void GlHeapRoomGrowth::AfterFrame(bool loaded, std::size_t inUse)
{
    // A trim gave back free pages, the touched ones beyond the top too.
    if (trims_ != s_trims) {
        touched_ = 0;
        trims_ = s_trims;
    }
    if (loaded) {
        const bool first = reached_ == 0, released = releases_ != s_releases;
        releases_ = s_releases;
        size_ = std::clamp(inUse / 5 * kGlHeapRoomFifths, least_, room_);
        ahead_ = inUse >= aheadFrom_;
        if (first || released) {
            // What the loading left above the room is the heap's top now.
            reached_ = size_;
            mending_ = false;
            touched_ = GlKeepHeapRoom(room_, reached_);
            return;
        }
        // A picture made in play took its bytes from the room: what they
        // took, and what the room grew by, is touched in the frames after,
        // a block each (a growth a step a frame would touch at once all
        // that the picture took).
        reached_ = size_;
        mending_ = true;
    }
    if (reached_ < size_) {
        reached_ = std::min(size_, reached_ + step_);
        touched_ = std::max(touched_, GlKeepHeapRoom(room_, reached_));
    } else if (mending_) {
        mending_ = !GlMendHeapRoom(size_, kGlHeapRoomMend, &touched_);
    } else if (ahead_) {
        GlTouchAhead(headroom_, step_, &touched_);
    }
    if (trimDue_ && !mending_ && reached_ >= size_) {
        trimDue_ = false;
        GlTrimHeapBesideRoom(size_, false);
    }
}

void GlHeapRoomGrowth::TrimWhenWhole()
{
    // Held for the trim, the blocks of a room short of its touched pages
    // would be taken from untouched memory, a page fault for each block.
    if (mending_ || reached_ < size_) {
        trimDue_ = true;
        return;
    }
    GlTrimHeapBesideRoom(size_, false);
}

void GlTrimHeapBesideRoom(std::size_t room, bool released)
{
    if (released) ++s_releases;
    if (kSanitizerHeap || room == 0) {
        ++s_trims;
        malloc_trim(0);
        return;
    }
    // Held while the trim runs, the room's blocks keep their pages; the
    // free memory beside them goes back to the system.
    ++s_trims;
    const std::vector<void*> held = TakeRoom(room, false);
    malloc_trim(0);
    GiveBack(held);
}

}  // namespace plat::gl
