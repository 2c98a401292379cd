// label: device
// The heap room the gl device keeps for the software rasteriser's frame
// blocks: blocks of its size taken after the room was made land on pages
// already touched, so a frame of play takes no page faults for them; and
// blocks of a picture's size go back to the system when they are freed.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

long ResidentKb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

TEST(GlHeapRoom, ReleasedPicturesGoBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps its own limits";
#else
    plat::gl::GlKeepHeapRoom(std::size_t(1) << 20);
    // As at a scene switch: the released scene's free pages given back
    // before the next scene's pictures are made.
    malloc_trim(0);
    // A scene's pictures of several sizes, each followed by a small block
    // that outlives it (as the loads leave them), then the pictures
    // released: in the heap their pages would stay as holes between the
    // small blocks.
    constexpr std::size_t kSizes[] = {std::size_t(256) << 10, std::size_t(512) << 10, std::size_t(1) << 20,
                                      std::size_t(4) << 20};
    std::vector<void*> pictures, small;
    std::size_t total = 0;
    for (int round = 0; round < 6; ++round) {
        for (std::size_t size : kSizes) {
            auto* picture = static_cast<volatile std::uint8_t*>(std::malloc(size));
            ASSERT_NE(picture, nullptr);
            for (std::size_t at = 0; at < size; at += 4096) picture[at] = 1;
            pictures.push_back(const_cast<std::uint8_t*>(picture));
            small.push_back(std::malloc(512));
            total += size;
        }
    }
    const long before = ResidentKb();
    for (void* p : pictures) std::free(p);
    const long after = ResidentKb();
    for (void* p : small) std::free(p);
    ASSERT_GT(before, 0);
    EXPECT_GE(before - after, long(total / 1024) * 9 / 10)
        << "of " << total / 1024 << " kB of pictures freed, " << before - after << " kB left the process";
#endif
}

}  // namespace
