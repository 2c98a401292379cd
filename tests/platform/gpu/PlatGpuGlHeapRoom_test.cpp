// label: device
// The heap room the gl device keeps for the software rasteriser's frame
// blocks: blocks of its size taken after the room was made land on pages
// already touched, so a frame of play takes no page faults for them; and a
// trim of the heap gives back the free memory beside the room, not the room.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KestResidentMemory.h"
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A block of `bytes` with every page written.
void* TouchedBlock(std::size_t bytes)
{
    auto* block = static_cast<volatile std::uint8_t*>(std::malloc(bytes));
    if (block) {
        for (std::size_t at = 0; at < bytes; at += 4096) block[at] = 1;
    }
    return const_cast<std::uint8_t*>(block);
}

// Takes `bytes` in blocks of 64 KB, writing every page; the minor page
// faults that took. (Unused under AddressSanitizer, whose allocator the
// fault counts do not describe.)
[[maybe_unused]] long FaultsForBlocks(std::size_t bytes)
{
    constexpr std::size_t kBlock = std::size_t(64) << 10;
    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlock);
    const long before = MinorFaults();
    for (std::size_t n = 0; n < bytes / kBlock; ++n) blocks.push_back(TouchedBlock(kBlock));
    const long faults = MinorFaults() - before;
    for (void* block : blocks) std::free(block);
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

// The device's first frame pays for a step of the room, not all of it;
// the frames after grow it until blocks of its whole size land on touched
// pages.
TEST(GlHeapRoom, TheRoomGrowsAStepAFrameUntilWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps no room";
#else
    constexpr std::size_t kRoom = std::size_t(16) << 20, kStep = std::size_t(4) << 20;
    constexpr long kRoomPages = long(kRoom >> 12);
    if (FaultsForBlocks(std::size_t(48) << 20) < 4096) GTEST_SKIP() << "the heap grows without a fault a page here";
    malloc_trim(0);
    plat::gl::GlHeapRoomGrowth growth(kRoom, kStep);
    const long before = MinorFaults();
    growth.AfterFrame(false);
    EXPECT_LT(MinorFaults() - before, kRoomPages / 2) << "the first frame touched the whole room";
    EXPECT_EQ(growth.Reached(), kStep);
    for (int frame = 0; frame < 8; ++frame) growth.AfterFrame(frame == 5);
    EXPECT_EQ(growth.Reached(), kRoom);
    EXPECT_LT(FaultsForBlocks(kRoom), 64);
#endif
}

// A light scene keeps the least room; a scene that loaded more after the
// release of the one before gets its share of the heap in use at once, in
// its loading frame, and a light one after it the least again. A loading
// in play, with no release before it, sizes the room too (the frames after
// it touch what is short).
TEST(GlHeapRoom, TheRoomFollowsTheHeapInUseAfterALoad)
{
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    const struct {
        bool released, loaded;
        std::size_t inUse, room, reached;
    } frames[] = {
        {false, false, 0, 8 * kMiB, 4 * kMiB},         {false, false, 0, 8 * kMiB, 8 * kMiB},
        {false, true, 10 * kMiB, 8 * kMiB, 8 * kMiB},  {true, true, 40 * kMiB, 24 * kMiB, 24 * kMiB},
        {false, false, 0, 24 * kMiB, 24 * kMiB},       {true, true, 100 * kMiB, 32 * kMiB, 32 * kMiB},
        {true, true, 5 * kMiB, 8 * kMiB, 8 * kMiB},    {false, true, 40 * kMiB, 24 * kMiB, 24 * kMiB},
    };
    plat::gl::GlHeapRoomGrowth growth(32 * kMiB, 4 * kMiB, 8 * kMiB);
    int frame = 0;
    for (const auto& f : frames) {
        if (f.released) plat::gl::GlTrimHeapBesideRoom(growth.Room());
        growth.AfterFrame(f.loaded, f.inUse);
        EXPECT_EQ(growth.Room(), f.room) << "frame " << frame;
        EXPECT_EQ(growth.Reached(), f.reached) << "frame " << frame;
        ++frame;
    }
}

// No frame pays for the room's growth outside a loading with more than the
// 50 page faults that make a burst: the default step touches no more.
TEST(GlHeapRoom, AStepOfGrowthTakesFewerFaultsThanABurst)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps no room";
#else
    if (FaultsForBlocks(std::size_t(48) << 20) < 4096) GTEST_SKIP() << "the heap grows without a fault a page here";
    malloc_trim(0);
    plat::gl::GlHeapRoomGrowth growth(std::size_t(4) << 20);
    long most = 0;
    for (int frame = 0; frame < 8; ++frame) {
        const long before = MinorFaults();
        growth.AfterFrame(false, plat::gl::GlHeapInUse());
        most = std::max(most, MinorFaults() - before);
    }
    EXPECT_EQ(growth.Reached(), 8 * plat::gl::kGlHeapRoomStep);
    EXPECT_LE(most, 50);
#endif
}

// A picture made in play (one the title shows a few frames on) takes its
// memory from the touched room; the room is whole again a few frames
// later, and none of those frames, the picture's own among them, pays a
// burst of page faults for it, nor for a trim asked for meanwhile (the
// warm-up's end), whose held blocks would land on untouched pages.
TEST(GlHeapRoom, APictureMadeInPlayIsMadeGoodAStepAFrame)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps no room";
#else
    constexpr std::size_t kMiB = std::size_t(1) << 20, kRoom = 16 * kMiB;
    if (FaultsForBlocks(std::size_t(48) << 20) < 4096) GTEST_SKIP() << "the heap grows without a fault a page here";
    // The room keeps its size after the picture, or grows by 2 MB with it.
    for (const std::size_t largest : {kRoom, kRoom + 2 * kMiB}) {
        malloc_trim(0);
        plat::gl::GlHeapRoomGrowth growth(largest, plat::gl::kGlHeapRoomStep, kRoom);
        growth.AfterFrame(true, plat::gl::GlHeapInUse());
        // The picture's texels, 4 MB, land on the room's touched pages.
        void* picture = TouchedBlock(4 * kMiB);
        ASSERT_NE(picture, nullptr);
        long most = 0;
        for (int frame = 0; frame < 120; ++frame) {
            const long before = MinorFaults();
            if (frame == 1) growth.TrimWhenWhole();
            growth.AfterFrame(frame == 0, frame == 0 ? largest / 3 * 5 : 0);
            most = std::max(most, MinorFaults() - before);
        }
        EXPECT_EQ(growth.Room(), largest);
        EXPECT_LE(most, 50) << "page faults of a frame's mending, room of " << (largest >> 20) << " MB";
        EXPECT_LT(FaultsForBlocks(largest), 64) << "the room is not whole again, room of " << (largest >> 20) << " MB";
        std::free(picture);
    }
#endif
}

// A stage's play that holds more and more of the heap, well beyond what
// its loading's room reached, lands on pages the room touched ahead of it,
// a step a frame.
TEST(GlHeapRoom, AStagesPlayFindsThePagesAheadOfTheHeapTouched)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps no room";
#else
    constexpr std::size_t kMiB = std::size_t(1) << 20, kStep = kMiB / 2;
    if (FaultsForBlocks(std::size_t(48) << 20) < 4096) GTEST_SKIP() << "the heap grows without a fault a page here";
    malloc_trim(0);
    // A stage's loading (40 MB in use): a room of 8 MB, touched at once.
    plat::gl::GlHeapRoomGrowth growth(8 * kMiB, kStep, 2 * kMiB, 8 * kMiB, 32 * kMiB);
    growth.AfterFrame(true, 40 * kMiB);
    ASSERT_EQ(growth.Reached(), 8 * kMiB);
    // Its play: half a MB more held every frame, 16 MB in all.
    std::vector<void*> held;
    long play = 0, most = 0;
    for (int frame = 0; frame < 40; ++frame) {
        long before = MinorFaults();
        if (held.size() < 32) held.push_back(TouchedBlock(kStep));
        play += MinorFaults() - before;
        before = MinorFaults();
        growth.AfterFrame(false);
        most = std::max(most, MinorFaults() - before);
    }
    for (void* block : held) std::free(block);
    EXPECT_LT(play, 64) << "page faults of the play's 16 MB";
    EXPECT_LE(most, long(kStep >> 12) + 8) << "page faults of a frame's step";
#endif
}

TEST(GlHeapRoom, ATrimGivesBackWhatIsFreeBesideTheRoom)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps no room";
#else
    constexpr std::size_t kRoom = std::size_t(16) << 20;
    constexpr long kRoomKb = long(kRoom >> 10);
    if (FaultsForBlocks(std::size_t(48) << 20) < 4096) GTEST_SKIP() << "the heap grows without a fault a page here";
    malloc_trim(0);
    plat::gl::GlKeepHeapRoom(kRoom);
    // A released scene's pictures: 24 MB of holes between small blocks
    // that outlive them, every page resident (the room's pages among them).
    constexpr std::size_t kPicture = std::size_t(512) << 10;
    constexpr int kPictures = 48;
    std::vector<void*> pictures, small;
    for (int n = 0; n < kPictures; ++n) {
        pictures.push_back(TouchedBlock(kPicture));
        ASSERT_NE(pictures.back(), nullptr);
        small.push_back(std::malloc(512));
    }
    for (void* p : pictures) std::free(p);
    const long before = long(KestResidentKb());
    plat::gl::GlTrimHeapBesideRoom(kRoom);
    const long given = before - long(KestResidentKb());
    for (void* p : small) std::free(p);
    ASSERT_GT(before, 0);
    // The room's 16 MB of the holes stay, the other 8 go (a plain trim
    // gives back all 24).
    const long freeKb = long(kPictures * (kPicture >> 10));
    EXPECT_GT(given, (freeKb - kRoomKb) / 2) << "kB given back";
    EXPECT_LT(given, freeKb - kRoomKb / 2) << "kB given back: the room went too";
#endif
}

}  // namespace
