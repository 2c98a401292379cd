// The heap room of the gl device (see PlatGpuGlHeapRoom.h).
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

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

}  // namespace

void GlKeepHeapRoom(std::size_t room)
{
    if (kSanitizerHeap || room == 0) return;
    static const bool limits = (SetLimits(room), true);
    (void)limits;
    // One piece, under the limit for mapped blocks, so that it comes from
    // the heap: from free memory that holds it, or from the top, which
    // then grows by what it lacked.
    auto* piece = static_cast<volatile std::uint8_t*>(std::malloc(room));
    if (!piece) return;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(piece);
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1), last = (start + room) & ~(kHuge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    for (std::uintptr_t at = 0; at < room; at += page) piece[at] = 0;
    std::free(const_cast<std::uint8_t*>(piece));
}

}  // namespace plat::gl
