// The heap room of the gl device (see PlatGpuGlHeapRoom.h).
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"

#include <malloc.h>
#include <unistd.h>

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
// below kGlMappedFrom come from the heap and its freed memory is reused,
// larger ones are mapped, and the top is trimmed only beyond 64 MB, so
// that the room stays. The heap grows by what is asked and a small pad:
// a pad the size of the room, taken when a load's small block needed the
// top, was where the load's next pictures were cut from instead of being
// mapped.
void SetLimits()
{
#ifdef __GLIBC__
    constexpr int kTrimBeyond = 64 << 20;
    constexpr int kTopPad = 128 << 10;
    mallopt(M_MMAP_THRESHOLD, int(kGlMappedFrom));
    mallopt(M_TRIM_THRESHOLD, kTrimBeyond);
    mallopt(M_TOP_PAD, kTopPad);
#endif
}

}  // namespace

void GlKeepHeapRoom(std::size_t room)
{
    if (kSanitizerHeap || room == 0) return;
    static const bool limits = (SetLimits(), true);
    (void)limits;
    // Taken in blocks of the rasteriser's own size, so that they come from
    // where its blocks will: the free memory the allocator picks first for
    // that size (the holes a released scene left, whose pages a trim may
    // have given back), then the top, which grows by what is lacking.
    // Every page is touched, then everything is given back.
    constexpr std::size_t kBlock = std::size_t(64) << 10;
    const std::size_t count = (room + kBlock - 1) / kBlock;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    std::vector<void*> blocks;
    blocks.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        auto* block = static_cast<volatile std::uint8_t*>(std::malloc(kBlock));
        if (!block) break;
        for (std::uintptr_t at = 0; at < kBlock; at += page) block[at] = 0;
        blocks.push_back(const_cast<std::uint8_t*>(block));
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

}  // namespace plat::gl
