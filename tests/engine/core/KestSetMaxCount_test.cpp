// label: core
// SetMaxCount of the slot managers: before the start it sizes the table;
// once the table exists the count stays, so a table never hands out a
// handle past its end.
#include <string>

#include "KestAnimation.h"
#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestMusic.h"
#include "KestPrimitive.h"
#include "KestSound.h"
#include "KestSurface.h"
#include "KestTestEnv.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/sound/PlatSound.h"

namespace {

// Checks when a new slot count takes effect: before a manager starts and again after it has ended,
// but not while its table exists. The rows of kManagers put five classes behind the same function
// pointers, so one test body can set the count, start, take handles until KEST_NONE, and end.
// Music is tested apart, through the count kept in the work area and the line it logs.
struct Manager {
    const char* name;
    void (*setMax)(u32);
    bool (*start)();
    void (*end)();
    KestHandle (*take)();
};

// The lambdas bind each Initialize to KestStartManager, which gives every row a plain function
// pointer without arguments.
const Manager kManagers[] = {
    {"texture", KestTexture::SetMaxCount, [] { return KestStartManager(KestTexture::Initialize); },
     KestTexture::Finalize, KestTexture::GetFreeSlot},
    {"surface", KestSurface::SetMaxCount, [] { return KestStartManager(KestSurface::Initialize); },
     KestSurface::Finalize, KestSurface::GetFreeSlot},
    {"primitive", KestPrimitive::SetMaxCount, [] { return KestStartManager(KestPrimitive::Initialize); },
     KestPrimitive::Finalize, KestPrimitive::GetFreeSlot},
    {"animation", KestAnimation::SetMaxCount, [] { return KestStartManager(KestAnimation::Initialize); },
     KestAnimation::Finalize, KestAnimation::GetFreeSlot},
    {"sound", KestSound::SetMaxSound, [] { return KestStartManager(KestSound::Initialize); }, KestSound::Finalize,
     KestSound::GetFreeSlot},
};

class KestSetMaxCountTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetManualSink(true);
        StartLog();
    }
};

TEST_F(KestSetMaxCountTest, TheCountSizesTheTableOnlyBeforeTheStart)
{
    for (const Manager& m : kManagers) {
        m.setMax(4);
        ASSERT_TRUE(m.start()) << m.name;
        // Comes too late, as the table already has 4 slots. If the 6 were taken over, the fifth
        // take would return handle 4, one past the end.
        m.setMax(6);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m.take(), i) << m.name;
        EXPECT_EQ(m.take(), KEST_NONE) << m.name;
        m.end();
        // Ended, the class takes a new count for its next start.
        m.setMax(2);
        // The 2 set after the end now holds, so handles 0 and 1 come out and the third take fails.
        ASSERT_TRUE(m.start()) << m.name;
        EXPECT_EQ(m.take(), 0u) << m.name;
        EXPECT_EQ(m.take(), 1u) << m.name;
        EXPECT_EQ(m.take(), KEST_NONE) << m.name;
        m.end();
    }
}

TEST_F(KestSetMaxCountTest, MusicKeepsItsCountOnceStarted)
{
    KestMusic::SetMaxMusic(4);
    ASSERT_TRUE(KestStartManager(KestMusic::Initialize));
    KestMusic::SetMaxMusic(6);
    EXPECT_EQ(g_workArea->music.slotCount, 4u);
    KestMusic::Finalize();
    // The log must name the count the table was made with, 4, and not the later 6.
    EXPECT_NE(ReadLogBody().find("最大ミュージック数 [ 4 ]"), std::string::npos);
}

}  // namespace
