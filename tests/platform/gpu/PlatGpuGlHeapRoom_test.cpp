// label: device
// The heap room the gl device keeps for the software rasteriser's frame
// blocks: blocks of its size taken after the room was made land on pages
// already touched, so a frame of play takes no page faults for them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Takes `bytes` in blocks of 64 KB, writing every page; the minor page
// faults that took.
long FaultsForBlocks(std::size_t bytes)
{
    constexpr std::size_t kBlock = std::size_t(64) << 10;
    std::vector<volatile std::uint8_t*> blocks;
    blocks.reserve(bytes / kBlock);
    const long before = MinorFaults();
    for (std::size_t n = 0; n < bytes / kBlock; ++n) {
        auto* block = static_cast<volatile std::uint8_t*>(std::malloc(kBlock));
        for (std::size_t at = 0; at < kBlock; at += 4096) block[at] = 1;
        blocks.push_back(block);
    }
    const long faults = MinorFaults() - before;
    for (auto* block : blocks) std::free(const_cast<std::uint8_t*>(block));
    return faults;
}

TEST(GlHeapRoom, BlocksTakenAfterTheRoomLandOnTouchedPages)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps no room";
#else
    constexpr std::size_t kBytes = std::size_t(16) << 20;  // 4,096 pages
    // Without the room the heap grows onto fresh pages: a fault for each,
    // unless the system backs the heap in huge pages, where there is
    // nothing to save.
    if (FaultsForBlocks(std::size_t(48) << 20) < 4096) GTEST_SKIP() << "the heap grows without a fault a page here";
    plat::gl::GlKeepHeapRoom(kBytes);
    EXPECT_LT(FaultsForBlocks(kBytes), 64);
#endif
}

}  // namespace
