// label: spine
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kest3DManager.h"
#include "KestCamera.h"
#include "KestField.h"
#include "KestFontSprite3D.h"
#include "KestLight.h"
#include "KestLine3D.h"
#include "KestManagerStart.h"
#include "KestModel.h"
#include "KestModelEx.h"
#include "KestPoint3D.h"
#include "KestPrimitive3D.h"
#include "KestShaderFx.h"
#include "KestSpineEnv.h"
#include "KestSprite3D.h"
#include "KestWorkArea.h"

namespace {

using Kest3DManagers = KestSpineEnv;

// Each manager's start and end texts, and what a missing table does.
TEST_F(Kest3DManagers, StartAndEndInTheirOwnWords)
{
    // The log has to be started first, since the table's start and fail texts are checked through
    // ReadLogBody.
    StartLog();
    // Lambdas without captures turn into plain function pointers, so managers with unrelated
    // classes share one loop. Each case also points at its own slot count in the work area, which
    // the loop changes to force the failure.
    const struct {
        bool (*start)();
        void (*end)();
        u32* count;
        const char* lines;
        const char* fail;
    } cases[] = {
        {[] { return KestStartManager(KestCamera::Initialize); }, KestCamera::Finalize, &g_workArea->camera.count,
         "カメラ用メモリ確保</B><BR>\r\n　　　最大カメラ数 [ 256 ]", "　　　カメラ用メモリの確保に失敗"},
        {[] { return KestStartManager(KestModel::Initialize); }, KestModel::Finalize, &g_workArea->model.count,
         "モデル用メモリ確保</B><BR>\r\n　　　最大モデル数 [ 256 ]", "　　　モデル用メモリの確保に失敗"},
        {[] { return KestStartManager(KestPoint3D::Initialize); }, KestPoint3D::Finalize, &g_workArea->point3D.count,
         "　　　最大ポイント数 [ 256 ]", "　　　ポイント用メモリの確保に失敗"},
        {[] { return KestStartManager(KestLine3D::Initialize); }, KestLine3D::Finalize, &g_workArea->line3D.count,
         "　　　最大ライン数 [ 256 ]", "　　　ライン用メモリの確保に失敗"},
        {[] { return KestStartManager(KestShaderFx::Initialize); }, KestShaderFx::Finalize, &g_workArea->shaderFx.count,
         "　　　最大エフェクト数 [ 256 ]", "　　　エフェクト用メモリの確保に失敗"},
        {[] { return KestStartManager(KestFontSprite3D::Initialize); }, KestFontSprite3D::Finalize,
         &g_workArea->fontSprite3D.count, "　　　最大フォントスプライト数 [ 256 ]",
         "　　　フォントスプライト用メモリの確保に失敗"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.start());
        c.end();
        EXPECT_NE(ReadLogBody().find(c.lines), std::string::npos) << c.lines;
        // The count lives in the shared work area, so it is kept here and put back at the end of
        // the pass. Otherwise the next start of this manager would fail too.
        const u32 count = *c.count;
        *c.count = 1u << 28;  // more than the heap holds
        // Even at one byte a slot, 1u << 28 slots would ask for 256 MiB, so the allocation cannot
        // succeed and Initialize has to report it.
        EXPECT_FALSE(c.start());
        EXPECT_NE(ReadLogBody().find(c.fail), std::string::npos) << c.fail;
        c.end();  // harmless without a table
        *c.count = count;
    }
    // These hold after an end that followed a failed start, the last calls made for both managers.
    EXPECT_EQ(g_workArea->shaderFx.current, KEST_NONE);
    EXPECT_EQ(g_workArea->fontSprite3D.table, nullptr);
}

TEST_F(Kest3DManagers, FinalizeReleasesTheSlotsStillUsed)
{
    StartLog();
    ASSERT_TRUE(KestStartManager(KestPoint3D::Initialize));
    // This reference points into the manager's table. Finalize leaves the table null, so the slot
    // must not be read after it.
    KestPoint3DSlot& slot = g_workArea->point3D.table[3];
    slot.used = 1;
    // Marking the slot used by hand and giving it kept memory stands in for Create, so no vertex
    // buffer is needed here.
    slot.kept = static_cast<u8*>(KEST_ALLOC_CLEAR(64));
    KestPoint3D::Finalize();
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("KestPoint3Dクラスの解放"), std::string::npos);
    EXPECT_NE(log.find("Point Destroy [ No.3 ]"), std::string::npos);
    EXPECT_EQ(g_workArea->point3D.table, nullptr);
}

// The slot type for the skeleton test: used marks a taken slot, and held is what the release
// callback reports on.
struct FakeSlot {
    u8 used;
    u32 held;
};

// The count must be filled in before Start, which makes the table from it.
struct FakeBlock {
    FakeSlot* table;
    u32 count;
};

using FakeManager = Kest3DManager<FakeBlock>;

// The hook lambdas capture nothing, so they count their calls in variables at namespace level.
int s_lost = 0, s_reset = 0;

// The %u takes the slot count, giving "FakeCount [ 3 ]" below, and the last text is the prefix of
// the destroy lines, as in "Fake Destroy [ No.2 ]".
const Kest3DManagerTexts kFakeTexts{{"FakeStart", "FakeAlloc", "FakeCount [ %u ]", "FakeFail"}, "FakeEnd", "Fake"};

// The shared skeleton: the hooks land at the class's place in the device's
// order, the table hands out exactly its slots, and the end logs a destroy
// line only for the slots whose release says they held something.
TEST_F(Kest3DManagers, SkeletonWiresHooksBoundsSlotsAndLogsHeldSlots)
{
    StartLog();
    Kest3DLinks& links = Kest3D::Links();
    // Start overwrites the hooks at this index, so the ones already there are kept and put back
    // once the fakes have been called.
    const auto lost = links.onLostDevice[KEST3D_SPRITEEX], reset = links.onResetDevice[KEST3D_SPRITEEX];
    FakeBlock block{nullptr, 3};
    ASSERT_TRUE(FakeManager::Start(&block, kFakeTexts, {KEST3D_SPRITEEX, [] { ++s_lost; }, [] { ++s_reset; }}));
    // Calling through the device's own table shows that Start stored each hook at the right index
    // and in the right list.
    links.onLostDevice[KEST3D_SPRITEEX]();
    links.onResetDevice[KEST3D_SPRITEEX]();
    EXPECT_EQ(s_lost, 1);
    EXPECT_EQ(s_reset, 1);
    links.onLostDevice[KEST3D_SPRITEEX] = lost;
    links.onResetDevice[KEST3D_SPRITEEX] = reset;

    // Slots are handed out from the lowest index up, and a full table answers KEST_NONE.
    EXPECT_EQ(FakeManager::Take(), 0u);
    EXPECT_EQ(FakeManager::Take(), 1u);
    EXPECT_EQ(FakeManager::Take(), 2u);
    EXPECT_EQ(FakeManager::Take(), KEST_NONE);
    EXPECT_EQ(FakeManager::At(3), nullptr);
    EXPECT_EQ(FakeManager::Used(KEST_NONE), nullptr);
    // Clearing separates the two lookups: Used needs a slot that is taken, while At only needs an
    // index within the table, so it still finds slot 1.
    FakeManager::Clear(1);
    EXPECT_EQ(FakeManager::Used(1), nullptr);
    ASSERT_NE(FakeManager::At(1), nullptr);
    // Slot 2 now holds something while slot 0 is merely taken, which gives the callback one answer
    // of each kind.
    FakeManager::Used(2)->held = 1;

    std::vector<KestHandle> released;
    // Stop calls back for taken slots only, in index order, so the cleared slot 1 is skipped. Slot
    // 0 is released as well, but its false result keeps it out of the log.
    FakeManager::Stop(kFakeTexts, [&released](FakeSlot& slot, KestHandle i) {
        released.push_back(i);
        return slot.held != 0;
    });
    EXPECT_EQ(released, (std::vector<KestHandle>{0, 2}));
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("FakeCount [ 3 ]"), std::string::npos);
    EXPECT_NE(log.find("FakeEnd"), std::string::npos);
    EXPECT_EQ(log.find("Fake Destroy [ No.0 ]"), std::string::npos);
    EXPECT_NE(log.find("Fake Destroy [ No.2 ]"), std::string::npos);
    EXPECT_EQ(block.table, nullptr);
    // With the table gone, Take must refuse instead of handing out an index into nothing.
    EXPECT_EQ(FakeManager::Take(), KEST_NONE);
}

// The slot count is set before start and kept once the table exists, so a
// 4-slot table hands out exactly 4 slots.
TEST_F(Kest3DManagers, SlotCountBeforeStartOnly)
{
    StartLog();
    const u32 count = g_workArea->model.count;
    KestModel::SetSlotCount(4);
    ASSERT_TRUE(KestStartManager(KestModel::Initialize));
    // The table already has 4 slots. Accepting 6 here would let later calls run past its end.
    KestModel::SetSlotCount(6);
    EXPECT_EQ(g_workArea->model.count, 4u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(KestModel::CreateSlot(), i);
    EXPECT_EQ(KestModel::CreateSlot(), KEST_NONE);
    KestModel::Finalize();
    // Slot 3 was only reserved by CreateSlot and never loaded, yet it gets a destroy line.
    EXPECT_NE(ReadLogBody().find("Model Destroy [ No.3 ]"), std::string::npos);
    g_workArea->model.count = count;
}

TEST_F(Kest3DManagers, LightsStartWithWhiteAmbientRange100AndOff)
{
    // A flag left on beforehand shows that Initialize really writes the off state and does not
    // rely on cleared memory.
    g_workArea->light.enabled[2] = 1;
    ASSERT_TRUE(KestStartManager(KestLight::Initialize));
    for (const KestLightRecord& light : g_workArea->light.lights) {
        EXPECT_EQ(light.type, 0u);
        EXPECT_EQ(light.ambient[0], 1.0f);
        // White covers the colour only; the fourth ambient component stays 0.
        EXPECT_EQ(light.ambient[3], 0.0f);
        EXPECT_EQ(light.diffuse[0], 0.0f);
        EXPECT_EQ(light.range, 100.0f);
    }
    EXPECT_EQ(g_workArea->light.enabled[2], 0);
}

}  // namespace
