// The heap room of the gl device (see PlatGpuGlHeapRoom.h).
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"

#include <malloc.h>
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

// How many trims ran (GlTrimHeapBesideRoom).
unsigned s_trims = 0;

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
        size_ = reached_ = std::clamp(inUse / 5 * kGlHeapRoomFifths, least_, room_);
        ahead_ = inUse >= aheadFrom_;
        // What the loading left above the room is the heap's top now.
        touched_ = GlKeepHeapRoom(room_, reached_);
    } else if (reached_ < size_) {
        reached_ = std::min(size_, reached_ + step_);
        touched_ = std::max(touched_, GlKeepHeapRoom(room_, reached_));
    } else if (ahead_) {
        GlTouchAhead(headroom_, step_, &touched_);
    }
}

void GlTrimHeapBesideRoom(std::size_t room)
{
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
