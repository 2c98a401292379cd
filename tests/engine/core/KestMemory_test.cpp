// label: core
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/os/PlatMemory.h"

namespace {

// The header lies directly in front of the data, so the pointer must be one that the heap handed
// out. Tests also use it on released blocks, whose headers stay in the heap until a merge.
KestMemoryHeader* HeaderOf(void* data)
{
    return reinterpret_cast<KestMemoryHeader*>(static_cast<u8*>(data) - sizeof(KestMemoryHeader));
}

// Walks the block list to its null end and counts used and free blocks alike, which makes it a
// measure of splitting and merging.
int CountHeaders()
{
    int n = 0;
    for (KestMemoryHeader* h = KestMemory::GetBlock()->first; h; h = KestMemory::NextHeader(h)) ++n;
    return n;
}

}  // namespace

// A heap of a known size, with the log open so its lines can be checked.
class KestMemoryHeap : public KestWorkAreaEnv {
protected:
    // The log is opened before the heap is set up, so messages from the set-up itself are caught.
    // Debug mode turns on the guard words and the fill patterns that several tests read.
    void Start(u32 size, bool debug = true)
    {
        StartLog();
        ASSERT_TRUE(KestMemory::SetWorkArea(size, debug));
    }
    // The capacity of the first block of a fresh heap.
    u32 FirstCapacity() const { return KestMemory::GetBlock()->first->size; }
};

TEST_F(KestMemoryHeap, RequestsAreRoundedWithRoomForTheGuard)
{
    Start(1 << 20);
    struct Case {
        // The four guard bytes are added before rounding up to a multiple of 16: 12 + 4 fits 16
        // exactly, 13 + 4 = 17 goes to 32, and 100 + 4 = 104 goes to 112. A request of 0 still
        // gets a block of 16.
        u32 size, rounded;
    } cases[] = {{0, 16}, {12, 16}, {13, 32}, {16, 32}, {100, 112}};
    for (const Case& c : cases) {
        void* p = KEST_ALLOC_QUIET(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(HeaderOf(p)->rounded, c.rounded) << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(HeaderOf(p)->size, c.size);
    }
}

// A free block of the given capacity between two used blocks.
void* MakeHole(u32 capacity)
{
    KEST_ALLOC_QUIET(16);
    // Leaving out the four guard bytes makes the rounded size equal the capacity, as in 252 + 4 =
    // 256. The capacity must be a multiple of 16 for this to hold.
    void* hole = KEST_ALLOC_QUIET(capacity - 4);
    // This block separates the hole from the free tail, so even a merge could not enlarge it.
    KEST_ALLOC_QUIET(16);
    KestMemory::FreeQuiet(hole);
    return hole;
}

TEST_F(KestMemoryHeap, SlackBelowAHeaderStaysWithTheBlock)
{
    Start(1 << 20);
    void* hole = MakeHole(256);
    ASSERT_EQ(HeaderOf(hole)->size, 256u);
    // 48 bytes over the need: too few for a header, handed out whole.
    void* p = KestMemory::SplitBlock(HeaderOf(hole), 200, 208, 0xFFFF);
    ASSERT_EQ(p, hole);
    EXPECT_EQ(HeaderOf(p)->rounded, 208u);
    // The 256 - 208 = 48 bytes are recorded as slack, because the next header is found by stepping
    // over the rounded size and the slack together. Without the record the walk would land inside
    // the block.
    EXPECT_EQ(HeaderOf(p)->slack, 48u);
    EXPECT_TRUE(KestMemory::NextHeader(HeaderOf(p))->used);
}

TEST_F(KestMemoryHeap, OddTailSlackUpTo63Bytes)
{
    // A heap whose size is not a multiple of 16 leaves an odd tail.
    StartLog();
    // Of these 143 bytes the first header takes 64, which leaves a capacity of 79. A request of 12
    // uses 16, and the other 63 are one byte short of a header, so they become slack.
    ASSERT_TRUE(KestMemory::SetWorkArea(64 + 16 + 63, true));
    EXPECT_EQ(FirstCapacity(), 79u);
    void* p = KEST_ALLOC_QUIET(12);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeaderOf(p)->slack, 63u);
    EXPECT_EQ(KestMemory::NextHeader(HeaderOf(p)), nullptr);
    KestMemory::FreeQuiet(p);
    // Releasing the block has to add the slack back to its size, or the heap would shrink by 63
    // bytes.
    EXPECT_EQ(FirstCapacity(), 79u);
}

TEST_F(KestMemoryHeap, SplitAtExactlyOneHeaderLeavesAnEmptyFreeBlock)
{
    Start(1 << 20);
    void* hole = MakeHole(256);
    // The hole has 256 - 192 = 64 bytes left, exactly one header, so the split does happen and
    // leaves a free block with no data space.
    void* p = KestMemory::SplitBlock(HeaderOf(hole), 180, 192, 0xFFFF);
    ASSERT_EQ(p, hole);
    KestMemoryHeader* after = KestMemory::NextHeader(HeaderOf(p));
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(after->used);
    EXPECT_EQ(after->size, 0u);
    EXPECT_EQ(HeaderOf(p)->slack, 0u);
}

TEST_F(KestMemoryHeap, SearchWrapsFromTheRovingPointerToTheStart)
{
    StartLog();
    ASSERT_TRUE(KestMemory::SetWorkArea(4096, true));
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(KEST_ALLOC_QUIET(200));
    // Fill the rest so that nothing is free behind the roving pointer.
    void* rest = KEST_ALLOC_QUIET(4032 - 6 * (208 + 64) - 4);
    ASSERT_NE(rest, nullptr);
    ASSERT_EQ(KestMemory::NextHeader(HeaderOf(rest)), nullptr);
    KestMemory::FreeQuiet(blocks[1]);
    KestMemory::FreeQuiet(blocks[4]);
    EXPECT_EQ(KEST_ALLOC_QUIET(200), blocks[1]);
    // The next search starts where the last one ended.
    EXPECT_EQ(KEST_ALLOC_QUIET(200), blocks[4]);
    // Both holes are taken again, so a full round of the heap finds nothing and the request fails
    // instead of searching on.
    EXPECT_EQ(KEST_ALLOC_QUIET(200), nullptr);
}

TEST_F(KestMemoryHeap, FreedNeighboursJoinOnlyAtTheMerge)
{
    Start(1 << 20);
    const u32 total = FirstCapacity();
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(KEST_ALLOC_QUIET(1000));
    for (void* p : blocks) KestMemory::FreeQuiet(p);
    // The four released blocks and the tail are still separate.
    EXPECT_EQ(CountHeaders(), 5);
    // Not merged yet: the whole heap cannot be had.
    EXPECT_EQ(KEST_ALLOC_QUIET(total - 64), nullptr);
    KestMemory::MergeFreeBlocks();
    EXPECT_EQ(CountHeaders(), 1);
    EXPECT_EQ(FirstCapacity(), total);
    // The merge also wins back the four inner headers. With its guard this request is exactly the
    // whole capacity.
    EXPECT_NE(KEST_ALLOC_QUIET(total - 4), nullptr);
}

TEST_F(KestMemoryHeap, UsedAndPeakCountReservedBytes)
{
    Start(1 << 20);
    void* a = KEST_ALLOC_QUIET(100);  // 112
    void* b = KEST_ALLOC_QUIET(12);   // 16
    // The count is of rounded sizes, 112 + 16, and leaves the headers out.
    EXPECT_EQ(KestMemory::GetBlock()->used, 128u);
    KestMemory::FreeQuiet(a);
    EXPECT_EQ(KestMemory::GetBlock()->used, 16u);
    // A release lowers the use but never the peak.
    EXPECT_EQ(KestMemory::GetBlock()->peak, 128u);
    KestMemory::FreeQuiet(b);
}

TEST_F(KestMemoryHeap, DebugFillsMarkAllocationAndRelease)
{
    Start(1 << 20);
    auto* p = static_cast<u8*>(KEST_ALLOC_QUIET(40));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], 0xBC);
    auto* z = static_cast<u8*>(KEST_ALLOC_QUIET_CLEAR(40));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(z[i], 0);
    KestMemory::FreeQuiet(p);
    // Reading a released block works here because its memory still belongs to the heap and nothing
    // has been allocated since.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], 0xCD);
}

TEST_F(KestMemoryHeap, OneByteOverrunIsReportedWithItsSourceLine)
{
    Start(1 << 20);
    void* fine = KEST_ALLOC_QUIET(8);
    auto* bad = static_cast<u8*>(KestMemory::AllocQuiet(10, 0xFFFF, "C:\\src\\engine\\Overrun.cpp", 77));
    EXPECT_TRUE(KestMemory::CheckGuard());
    // The guard starts right behind the requested 10 bytes, not at the rounded end, so an overrun
    // of a single byte hits it. Flipping all bits is sure to change the byte, and the same
    // operation further down restores it.
    bad[10] ^= 0xFF;
    EXPECT_FALSE(KestMemory::CheckGuard());
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("Memory OverAccess"), std::string::npos);
    // The log shows the bare file name, with the path cut off at the last backslash.
    EXPECT_NE(log.find("FILE [ Overrun.cpp ] : LINE [ 77 ]"), std::string::npos);
    // An allocation goes on despite the damaged guard.
    EXPECT_NE(KEST_ALLOC_QUIET(8), nullptr);
    bad[10] ^= 0xFF;
    EXPECT_TRUE(KestMemory::CheckGuard());
    KestMemory::FreeQuiet(fine);
}

TEST_F(KestMemoryHeap, NewGuardWordFailsOlderBlocks)
{
    Start(1 << 20);
    KEST_ALLOC_QUIET(8);
    // Blocks carry the word that was current when they were allocated, so changing it makes intact
    // older blocks look damaged. It has to be set before the first allocation.
    KestMemory::SetGuardValue(KestMemory::GetBlock()->guard + 1);
    EXPECT_FALSE(KestMemory::CheckGuard());
}

TEST_F(KestMemoryHeap, ReleaseModeSkipsGuardsAndFills)
{
    Start(1 << 20, false);
    auto* p = static_cast<u8*>(KEST_ALLOC_QUIET(10));
    p[10] ^= 0xFF;
    // Without debug mode the check passes although the byte behind the block was changed, and the
    // header holds -1 in place of a source line.
    EXPECT_TRUE(KestMemory::CheckGuard());
    EXPECT_EQ(HeaderOf(p)->line, -1);
}

TEST_F(KestMemoryHeap, ReallocKeepsContentsAndTag)
{
    Start(1 << 20);
    auto* p = static_cast<char*>(KestMemory::AllocQuiet(16, 7, __FILE__, __LINE__));
    std::memcpy(p, "0123456789abcdef", 16);
    auto* grown = static_cast<char*>(KestMemory::ReallocQuiet(p, 64, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    // The new block holds the old contents and inherits the tag 7, which the call itself does not
    // pass.
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
    EXPECT_EQ(HeaderOf(grown)->tag, 7);
    auto* shrunk = static_cast<char*>(KestMemory::ReallocQuiet(grown, 4, __FILE__, __LINE__));
    // Shrinking keeps as many bytes as the new size holds.
    EXPECT_EQ(std::memcmp(shrunk, "0123", 4), 0);
    // A failed reallocation leaves the old block alone.
    EXPECT_EQ(KestMemory::ReallocQuiet(shrunk, 2u << 20, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(HeaderOf(shrunk)->used, 1);
    EXPECT_EQ(KestMemory::GetLastRequestSize(), 2u << 20);
}

TEST_F(KestMemoryHeap, FreeByTagFreesOnlyThatTag)
{
    Start(1 << 20);
    void* engine = KEST_ALLOC_QUIET(100);
    KestMemory::AllocQuiet(100, 0, __FILE__, __LINE__);
    KestMemory::AllocQuiet(300, 0, __FILE__, __LINE__);
    KestMemory::FreeQuietByTag(0);
    // The untagged request of 100 keeps its 112 bytes, which shows that its default tag is not 0.
    EXPECT_EQ(KestMemory::GetBlock()->used, 112u);
    EXPECT_EQ(HeaderOf(engine)->used, 1);
    // Releasing by tag merges as well, unlike FreeQuiet: two headers remain, the used block and
    // one free block.
    EXPECT_EQ(CountHeaders(), 2);  // merged behind the engine block
}

TEST_F(KestMemoryHeap, SizesThatCannotBeRoundedFail)
{
    Start(1 << 20);
    // The first three sizes would wrap in 32 bits once the guard and the rounding are added:
    // 0xFFFFFFED + 4 = 0xFFFFFFF1, which rounds up to 0. The last one rounds properly but exceeds
    // the heap. The clearing form must see the null before it fills.
    for (u32 size : {0xFFFFFFFFu, 0xFFFFFFEDu, 0xFFFFFFF0u, 0x80000000u}) {
        EXPECT_EQ(KEST_ALLOC_QUIET_CLEAR(size), nullptr) << size;
        EXPECT_EQ(KestMemory::GetLastRequestSize(), size);
    }
    EXPECT_EQ(KEST_ALLOC(0xFFFFFFFFu), nullptr);
    EXPECT_NE(ReadLogBody().find("メモリ確保に失敗"), std::string::npos);
    EXPECT_EQ(CountHeaders(), 1);
}

TEST_F(KestMemoryHeap, TheFailHookFailsTheAllocationsItChooses)
{
    Start(1 << 20);
    // Static, so that the hook can count without capturing anything. It is set to zero apart from
    // its definition because a static keeps its value if the test runs again in the same process.
    static u32 s_calls;
    s_calls = 0;
    // The second call fails by its count and the third by its size of 77, so both a quiet and a
    // logged request meet the hook.
    KestMemory::SetFailHook([](u32 size, const char*, i32) { return ++s_calls == 2 || size == 77; });
    void* first = KEST_ALLOC_QUIET(16);
    const u32 used = KestMemory::GetBlock()->used;
    EXPECT_EQ(KEST_ALLOC_QUIET(16), nullptr);
    EXPECT_EQ(KEST_ALLOC(77), nullptr);
    EXPECT_NE(ReadLogBody().find("メモリ確保に失敗"), std::string::npos);
    EXPECT_EQ(KestMemory::GetLastRequestSize(), 77u);
    EXPECT_EQ(KestMemory::GetBlock()->used, used);
    KestMemory::SetFailHook(nullptr);
    EXPECT_NE(KEST_ALLOC_QUIET(77), nullptr);
    // The last allocation ran after the hook was removed, so it was not counted.
    EXPECT_EQ(s_calls, 3u);
    KestMemory::FreeQuiet(first);
}

// A block released twice stays a free block of its size: the second
// release is reported and changes nothing.
TEST_F(KestMemoryHeap, ASecondReleaseOfABlockIsReportedAndIgnored)
{
    Start(1 << 20);
    void* hole = MakeHole(256);
    const u32 used = KestMemory::GetBlock()->used;
    // MakeHole has released the block once already, so this is the second release and the logged
    // one below is the third. Neither may subtract the size from the use again.
    KestMemory::FreeQuiet(hole);
    KestMemory::Free(hole);
    EXPECT_EQ(HeaderOf(hole)->size, 256u);
    EXPECT_EQ(KestMemory::GetBlock()->used, used);
    EXPECT_NE(ReadLogBody().find("Memory DoubleFree"), std::string::npos);
}

TEST_F(KestMemoryHeap, LoggedAllocAndFreeWriteTheirLines)
{
    Start(1 << 20);
    void* p = KEST_ALLOC(1024);
    KestMemory::Free(p);
    const std::string log = ReadLogBody();
    // The use is the request with guard and header, 1024 + 4 + 64 = 1092 bytes or 1.066KB. The
    // release line gives the rounded block instead, 1040 bytes or 1.016KB.
    EXPECT_NE(log.find("KestMemory::Alloc</FONT></B> : [ 1.000KB ] : USE [ 1.066KB ] : "), std::string::npos) << log;
    EXPECT_NE(log.find("KestMemory::Free</FONT></B> : FREE [ 1.016KB ] : REST ["), std::string::npos);
}

TEST_F(KestMemoryHeap, LeaksAreListedAtShutdown)
{
    Start(1 << 20);
    KestMemory::AllocQuiet(64, 0xFFFF, "/home/dev/engine/core/KestLeaky.cpp", 42);
    void* freed = KEST_ALLOC_QUIET(64);
    KestMemory::FreeQuiet(freed);
    KEST_ALLOC_QUIET(32);
    // The leak report is written by Finalize, so the log is read after it.
    KestMemory::Finalize();
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("MemoryLeak"), std::string::npos);
    EXPECT_NE(log.find("SIZE [ 0.062KB ] : FILE [ KestLeaky.cpp ] : LINE [ 42 ]"), std::string::npos);
    // The 32-byte block took the freed one's place (first fit from the
    // roving pointer): two used blocks and the free tail.
    EXPECT_NE(log.find("HEADER COUNT [3]"), std::string::npos) << log;
    // Two requests of 64 round to 80 each and were held together once, which makes 160. The later
    // request of 32 takes 48, so it does not raise the peak.
    EXPECT_NE(log.find("瞬間最大使用メモリ容量 [ 160Byte (0.000MB) ]"), std::string::npos);
    // Initialize again so that the fixture's own Finalize has a heap-less block.
    KestStartManager(KestMemory::Initialize);
}

TEST_F(KestMemoryHeap, RefusedOsMemoryFailsTheSetUp)
{
    StartLog();
    // Refuses a single request, so later tests get their memory as usual.
    plat::FailNextVirtualAllocs(1);
    EXPECT_FALSE(KestMemory::SetWorkArea(1 << 20, true));
    EXPECT_NE(ReadLogBody().find("ＯＳからのメモリ確保に失敗 [ 1048576.000 ]"), std::string::npos);
    // Without a heap an allocation gives null.
    EXPECT_EQ(KEST_ALLOC_QUIET(16), nullptr);
}

TEST_F(KestMemoryHeap, LongSourceNamesAreCutToTheField)
{
    Start(1 << 20);
    const std::string name(60, 'n');
    void* p = KestMemory::AllocQuiet(8, 0xFFFF, name.c_str(), 1);
    // The header keeps 39 characters and the terminator; the rest of the 60 is dropped.
    EXPECT_EQ(std::strlen(HeaderOf(p)->file), 39u);
}

namespace {

// How many of the pages inside [p, p + size) are resident.
std::size_t ResidentPages(void* p, std::size_t size)
{
    constexpr std::uintptr_t kPage = 4096;
    // The start is rounded up and the end down, so pages shared with a neighbouring block are left
    // out. mincore also needs a start on a page boundary.
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) / kPage * kPage;
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + size) / kPage * kPage;
    std::vector<unsigned char> in((to - from) / kPage);
    // A failed query returns the largest value, so it cannot pass for a range without resident
    // pages.
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return ~std::size_t(0);
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

}  // namespace

TEST_F(KestMemoryHeap, LargeFreedBlocksGiveTheirPagesBackAndNeighboursKeepTheirBytes)
{
    Start(32 << 20);
    constexpr u32 kLarge = 6 << 20;
    void* before = KEST_ALLOC_QUIET(100);
    void* large = KEST_ALLOC_QUIET(kLarge);
    void* after = KEST_ALLOC_QUIET(100);
    ASSERT_TRUE(before && large && after);
    std::memset(before, 0x11, 100);
    std::memset(after, 0x22, 100);
    // The debug fill has written to the whole block, so its pages are resident. Of the 1536 pages'
    // worth, one can be lost to the rounding at the ends.
    ASSERT_GT(ResidentPages(large, kLarge), kLarge / 4096 - 2);

    // Small blocks coming and going, more than the due amount in all, give nothing back.
    for (int i = 0; i < 2000; ++i) KestMemory::FreeQuiet(KEST_ALLOC_QUIET(4 << 10));
    KestMemory::MergeFreeBlocks();
    EXPECT_EQ(KestMemory::ReleaseFreePagesIfDue(), 0u);

    KestMemory::FreeQuiet(large);
    KestMemory::MergeFreeBlocks();
    // The pages at both ends can hold headers or a neighbour's bytes and have to stay, so up to
    // two pages, 8192 bytes, may be missing from the total.
    EXPECT_GE(KestMemory::ReleaseFreePagesIfDue(), u64(kLarge) - 8192);
    EXPECT_EQ(ResidentPages(large, kLarge - 8192), 0u);
    EXPECT_EQ(KestMemory::ReleaseFreePagesIfDue(), 0u) << "once per release";
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(static_cast<u8*>(before)[i], 0x11);
        ASSERT_EQ(static_cast<u8*>(after)[i], 0x22);
    }
    EXPECT_TRUE(KestMemory::CheckGuard());

    // The space given back is handed out again, whole.
    void* again = KEST_ALLOC_QUIET(kLarge);
    ASSERT_NE(again, nullptr);
    // Writing to the whole block brings the pages back into use, and the guards on both sides must
    // survive it.
    std::memset(again, 0x33, kLarge);
    EXPECT_TRUE(KestMemory::CheckGuard());
    KestMemory::FreeQuiet(again);
    KestMemory::FreeQuiet(before);
    KestMemory::FreeQuiet(after);
}
