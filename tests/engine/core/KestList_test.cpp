// label: core
#include <string>
#include <vector>

#include "KestLateCalls.h"
#include "KestList.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"

namespace {

// Exercises KestList, which hands out lists by handle and keeps caller-sized records in them. The
// fixture starts the manager and creates one list; the tests add int records at either end, walk
// them from the top, and see through this vector which records were destroyed and in what order.
// Releasing a record only drops a reference, and Collect later removes and destroys those with
// none left. Clear, Release and Finalize destroy records without waiting for that. The last test
// calls into the list and memory classes after both have ended.
std::vector<int> g_destroyed;

// Reads the record's int during the callback, so it suits only records that hold an int; tests
// with other records pass no callback.
void RecordDestroy(void* data)
{
    g_destroyed.push_back(*static_cast<int*>(data));
}

}  // namespace

class KestLists : public KestTestEnv {
protected:
    // The log is started before the manager so that the table entry written by Initialize can be
    // found in it.
    void SetUp() override
    {
        KestTestEnv::SetUp();
        StartLog();
        ASSERT_TRUE(KestStartManager(KestList::Initialize));
        // The vector is global and would otherwise carry entries over from the test before.
        g_destroyed.clear();
        list = KestList::Create();
        ASSERT_NE(list, KEST_NONE);
    }
    void TearDown() override
    {
        KestList::Finalize();
        KestTestEnv::TearDown();
    }
    // A where of 0 puts the record at the top and 1 at the end. The value is stored after the
    // record is linked in, through the returned pointer.
    int* Add(int value, i32 where)
    {
        auto* p = static_cast<int*>(KestList::AddData(list, sizeof(int), where, RecordDestroy));
        *p = value;
        return p;
    }
    std::vector<int> Walk() const
    {
        std::vector<int> out;
        for (void* p = KestList::GetTop(list); p; p = KestList::GetNext(p)) out.push_back(*static_cast<int*>(p));
        return out;
    }
    KestHandle list = KEST_NONE;
};

TEST_F(KestLists, InitializeLogsItsTable)
{
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("<B>リスト用メモリ確保</B><BR>\r\n　　　最大リスト数 [ 256 ]<BR>"), std::string::npos);
}

TEST_F(KestLists, TopAndEndInsertionOrder)
{
    Add(1, 0);
    Add(2, 0);
    Add(3, 1);
    Add(4, 1);
    // Step by step: 1, then 2 1, then 2 1 3, then 2 1 3 4.
    EXPECT_EQ(Walk(), (std::vector<int>{2, 1, 3, 4}));
    EXPECT_EQ(KestList::GetData(list, 0), KestList::GetTop(list));
    EXPECT_EQ(*static_cast<int*>(KestList::GetData(list, 3)), 4);
    // Indexes count from 0 at the top, so with four records 4 is the first one past the end.
    EXPECT_EQ(KestList::GetData(list, 4), nullptr);
    EXPECT_EQ(KestList::GetPrev(KestList::GetTop(list)), nullptr);
    EXPECT_EQ(KestList::GetNext(KestList::GetEnd(list)), nullptr);
    EXPECT_EQ(*static_cast<int*>(KestList::GetPrev(KestList::GetEnd(list))), 3);
}

TEST_F(KestLists, ReleasedRecordsStayUntilCollected)
{
    Add(1, 1);
    int* two = Add(2, 1);
    Add(3, 1);
    // The record still counts and its callback has not run until Collect, so a release cannot pull
    // a record out from under a loop over the list.
    KestList::ReleaseData(two);
    EXPECT_EQ(KestList::GetCount(list), 3);
    EXPECT_TRUE(g_destroyed.empty());
    KestList::Collect(list);
    EXPECT_EQ(KestList::GetCount(list), 2);
    EXPECT_EQ(g_destroyed, std::vector<int>{2});
    EXPECT_EQ(Walk(), (std::vector<int>{1, 3}));
}

TEST_F(KestLists, CollectingFirstLastAndOnlyRecordsFixesTheEnds)
{
    int* a = Add(1, 1);
    Add(2, 1);
    int* c = Add(3, 1);
    // Releases both ends before one Collect, so that pass must move the top and the end to the
    // single record left.
    KestList::ReleaseData(a);
    KestList::ReleaseData(c);
    KestList::Collect(list);
    EXPECT_EQ(Walk(), std::vector<int>{2});
    EXPECT_EQ(KestList::GetTop(list), KestList::GetEnd(list));
    KestList::ReleaseData(KestList::GetTop(list));
    KestList::Collect(list);
    EXPECT_EQ(KestList::GetTop(list), nullptr);
    EXPECT_EQ(KestList::GetEnd(list), nullptr);
    EXPECT_EQ(KestList::GetCount(list), 0);
    // Adding to the emptied list shows that no stale end pointer was left behind.
    Add(9, 0);
    EXPECT_EQ(Walk(), std::vector<int>{9});
}

TEST_F(KestLists, ExtraReferencesSurviveOneReleaseButNotClear)
{
    int* kept = Add(5, 1);
    // A new record has one reference. AddRef makes it 2, the release brings it to 1, and Collect
    // keeps it; Clear then destroys it whatever the count.
    KestList::AddRef(kept);
    EXPECT_EQ(KestList::GetRefCount(kept), 2);
    KestList::ReleaseData(kept);
    KestList::Collect(list);
    EXPECT_EQ(KestList::GetCount(list), 1);
    EXPECT_TRUE(KestList::Clear(list));
    EXPECT_EQ(KestList::GetCount(list), 0);
    EXPECT_EQ(g_destroyed, std::vector<int>{5});
    EXPECT_EQ(KestList::GetRefCount(nullptr), 0);
}

TEST_F(KestLists, ReleaseFreesRecordsAndTheSlot)
{
    Add(1, 1);
    Add(2, 1);
    EXPECT_TRUE(KestList::Release(list));
    // The records go from top to end, with no ReleaseData or Collect beforehand.
    EXPECT_EQ(g_destroyed, (std::vector<int>{1, 2}));
    EXPECT_FALSE(KestList::Release(list));
    EXPECT_EQ(KestList::Create(), list);  // the lowest free slot again
}

TEST_F(KestLists, BadHandlesAreIgnored)
{
    // KEST_NONE is the empty handle, 256 is the first past the table, and 7 is within the table
    // but was never created.
    for (KestHandle bad : {KEST_NONE, 256u, 9999u, 7u}) {
        EXPECT_EQ(KestList::AddData(bad, 4, 0, nullptr), nullptr);
        EXPECT_FALSE(KestList::Release(bad));
        EXPECT_FALSE(KestList::Clear(bad));
        EXPECT_EQ(KestList::GetCount(bad), 0);
        EXPECT_EQ(KestList::GetTop(bad), nullptr);
        KestList::Collect(bad);
    }
}

TEST_F(KestLists, AllSlotsUsed)
{
    // The fixture's list already holds slot 0, so 255 more handles, 1 to 255, fill the table of
    // 256.
    for (u32 i = 1; i < 256; ++i) ASSERT_EQ(KestList::Create(), i);
    EXPECT_EQ(KestList::Create(), KEST_NONE);
}

TEST_F(KestLists, FinalizeDestroysWhatIsLeftAndLeaksNothing)
{
    Add(1, 1);
    KestHandle other = KestList::Create();
    // A record without a destroy callback in a second list: Finalize must free it too, while only
    // the first list's record is recorded.
    KestList::AddDataZero(other, 16, 0, nullptr);
    KestList::Finalize();
    EXPECT_EQ(g_destroyed, std::vector<int>{1});
    EXPECT_EQ(KestMemory::GetBlock()->used, 0u);
    ASSERT_TRUE(KestStartManager(KestList::Initialize));  // for TearDown
}

TEST_F(KestLists, OutOfMemoryGivesNull)
{
    EXPECT_EQ(KestList::AddData(list, kHeapSize, 0, nullptr), nullptr);
    // Adding just 16 bytes to this size wraps to 0 in 32 bits, so a sum that wrapped would look
    // like a tiny request that fits.
    EXPECT_EQ(KestList::AddDataZero(list, 0xFFFFFFF0u, 0, nullptr), nullptr);
    EXPECT_EQ(KestList::GetCount(list), 0);
}

namespace {

// Held at file scope because the lambdas below capture nothing and cannot reach the fixture's
// members.
KestHandle s_lateList = KEST_NONE;
void* s_lateRecord = nullptr;

}  // namespace

// The lists end, then the memory class whose heap held their records.
TEST_F(KestLists, CallsAfterTheEndDoNothing)
{
    s_lateList = list;
    s_lateRecord = Add(1, 1);
    // After the end the calls answer with false, null or 0, except CheckGuard, which still reports
    // true.
    const KestEndedClass classes[] = {
        {KestList::Finalize,
         &g_workArea->list,
         sizeof g_workArea->list,
         {
             {nullptr, [] { EXPECT_FALSE(KestList::Release(s_lateList)); }},
             {nullptr, [] { EXPECT_EQ(KestList::AddData(s_lateList, 4, 1, nullptr), nullptr); }},
             {nullptr, [] { EXPECT_EQ(KestList::GetCount(s_lateList), 0); }},
         }},
        {KestMemory::Finalize,
         &g_workArea->memory,
         sizeof g_workArea->memory,
         {
             {"KestMemory::Free", [] { KestMemory::Free(s_lateRecord); }},
             {nullptr, [] { KestMemory::FreeQuiet(s_lateRecord); }},
             {nullptr, [] { EXPECT_EQ(KestMemory::ReallocQuiet(s_lateRecord, 128, __FILE__, __LINE__), nullptr); }},
             {"KestMemory::Alloc", [] { EXPECT_EQ(KEST_ALLOC(64), nullptr); }},
             {nullptr, [] { KestMemory::FreeByTag(KEST_MEMORY_TAG_ENGINE); }},
             {nullptr, [] { EXPECT_TRUE(KestMemory::CheckGuard()); }},
         }},
    };
    // The log is handed over as a function, so it is read when the helper calls it and not before.
    for (const KestEndedClass& c : classes) KestExpectLateCallsDoNothing(c, [this] { return ReadLogBody(); });
}
