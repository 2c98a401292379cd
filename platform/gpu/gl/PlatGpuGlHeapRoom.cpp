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

// Takes `room` bytes in blocks of the rasteriser's own size, so that they
// come from where its blocks will: the free memory the allocator picks
// first for that size (the holes a released scene left), then the top,
// which grows by what is lacking. With `touch`, every page is written.
std::vector<void*> TakeRoom(std::size_t room, bool touch)
{
    constexpr std::size_t kBlock = std::size_t(64) << 10;
    const std::size_t count = (room + kBlock - 1) / kBlock;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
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

void GlKeepHeapRoom(std::size_t room, std::size_t touched)
{
    if (kSanitizerHeap || room == 0) return;
    static const bool limits = (SetLimits(room), true);
    (void)limits;
    GiveBack(TakeRoom(std::min(room, touched), true));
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
    if (loaded) {
        const std::size_t wanted = std::clamp(inUse / 5 * kGlHeapRoomFifths, least_, room_);
        if (wanted > size_ && wanted > least_) reached_ = wanted;
        size_ = wanted;
        // The scene's play is measured from its loading on.
        peak_ = covered_ = 0;
    }
    peak_ = std::max(peak_, inUse);
    if (reached_ < size_ || loaded) {
        reached_ = std::min(size_, reached_ + step_);
        GlKeepHeapRoom(room_, reached_);
        covered_ = std::max(covered_, inUse + reached_);
        return;
    }
    // A light scene's play, a room ahead enough, or a heap so far below the
    // room's end that the whole room beyond it would not reach further.
    if (size_ <= least_ || peak_ + headroom_ <= covered_ || inUse + room_ <= covered_) return;
    const std::size_t ahead = std::min(room_, covered_ - std::min(covered_, inUse) + step_);
    GlKeepHeapRoom(room_, ahead);
    covered_ = std::max(covered_, inUse + ahead);
}

void GlTrimHeapBesideRoom(std::size_t room)
{
    if (kSanitizerHeap || room == 0) {
        malloc_trim(0);
        return;
    }
    // Held while the trim runs, the room's blocks keep their pages; the
    // free memory beside them goes back to the system.
    const std::vector<void*> held = TakeRoom(room, false);
    malloc_trim(0);
    GiveBack(held);
}

}  // namespace plat::gl
