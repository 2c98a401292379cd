// label: surface
#include "KestSurface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestLateCalls.h"
#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestWorkArea.h"
#include "platform/d3dx/PlatImage.h"
#include "platform/gdi/PlatGdiDraw.h"

namespace {

using Strings = std::vector<std::string>;

class KestSurfaceTest : public KestNullDeviceEnv {
protected:
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        WriteFile("data/texture/sky.tga", KestTestTga(8, 4, 0xFF336699));
        WriteFile("data/texture/bad.tga", KestTestTga(8, 4, 0xFF336699).substr(0, 30));
        StartLog();
        KestSurface::SetMaxCount(8);
        ASSERT_TRUE(KestStartManager(KestSurface::Initialize));
        ClearCalls();
    }
    void TearDown() override
    {
        KestSurface::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    static KestSurfaceSlot& SlotOf(KestHandle h) { return g_workArea->surface.table[h]; }
    // The first texel of a surface as 0xAARRGGBB.
    static u32 FirstTexel(KestHandle h)
    {
        plat::GpuSurface* surface = SlotOf(h).surface;
        plat::GpuLockedRect locked{};
        if (!surface || surface->LockRect(&locked, 0) != plat::kGpuOk) return 0;
        const u32 texel = plat::ReadPixel(locked.bits, SlotOf(h).format);
        surface->UnlockRect();
        return texel;
    }
};

TEST_F(KestSurfaceTest, TheDepthBufferKeepsItsHandleAndIsSetAgainAfterAReset)
{
    const KestHandle depth = KestSurface::CreateDepthStencil(640, 480, 6);
    ASSERT_NE(depth, KEST_NONE);
    EXPECT_EQ(SlotOf(depth).format, plat::kFmtD16);
    EXPECT_EQ(Calls("CreateDepthStencilSurface"), (Strings{"CreateDepthStencilSurface(640, 480, 80)"}));
    EXPECT_TRUE(Kest3D::SetDepthStencilSurface(depth));
    EXPECT_EQ(Calls("SetDepthStencilSurface"), (Strings{"SetDepthStencilSurface(surface)"}));

    // The reset only succeeds when the surface was let go; the device's
    // restore sets the rebuilt one again.
    ClearCalls();
    Kest3D::ResetDevice(1);
    EXPECT_EQ(Calls("Reset(").at(0).substr(Calls("Reset(")[0].size() - 10), "0x00000000");
    EXPECT_EQ(Calls("SetDepthStencilSurface"), (Strings{"SetDepthStencilSurface(surface)"}));
    EXPECT_NE(SlotOf(depth).surface, nullptr);
    EXPECT_EQ(SlotOf(depth).width, 640u);
    EXPECT_EQ(SlotOf(depth).refCount, 1u);
    // A depth clear now finds its buffer.
    EXPECT_TRUE(Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, 0, 1.0f, 0, nullptr));

    // None takes the depth buffer away.
    ClearCalls();
    EXPECT_TRUE(KestSurface::SetDepthStencil(KEST_NONE));
    EXPECT_EQ(Calls("SetDepthStencilSurface"), (Strings{"SetDepthStencilSurface(null)"}));
    EXPECT_FALSE(Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, 0, 1.0f, 0, nullptr));
}

TEST_F(KestSurfaceTest, EveryKindIsRebuiltFromItsSlotAfterAReset)
{
    const KestHandle back = KestSurface::GetBackBuffer();
    const KestHandle plain = KestSurface::Create(16, 16, 0);
    const KestHandle target = KestSurface::CreateRenderTarget(32, 32, 1);
    const KestHandle file = KestSurface::CreateFromFile("sky.tga", 0, 0);
    const std::string image = KestTestTga(4, 4, 0xFFFFFFFF);
    const KestHandle memory = KestSurface::CreateFromMemory(image.data(), static_cast<u32>(image.size()), 0, 0);
    for (const KestHandle h : {back, plain, target, file, memory}) ASSERT_NE(h, KEST_NONE);
    EXPECT_EQ(std::string(SlotOf(back).name), "BACK_BUFFER");
    EXPECT_EQ(SlotOf(back).width, 640u);
    EXPECT_EQ(SlotOf(back).formatCode, 4u);
    EXPECT_EQ(std::string(SlotOf(plain).name), "CREATE");
    EXPECT_EQ(SlotOf(target).renderTarget, 1);
    EXPECT_EQ(SlotOf(file).width, 8u);
    EXPECT_EQ(FirstTexel(file), 0xFF336699u);
    EXPECT_EQ(std::string(SlotOf(memory).name), "");

    ClearCalls();
    Kest3D::ResetDevice(1);
    EXPECT_EQ(Calls("Reset(").at(0).substr(Calls("Reset(")[0].size() - 10), "0x00000000");
    for (const KestHandle h : {back, plain, target, file}) EXPECT_NE(SlotOf(h).surface, nullptr) << h;
    // The file's image comes back through the file layer (it lies in the
    // data folder, not beside the program).
    EXPECT_EQ(FirstTexel(file), 0xFF336699u);
    // A surface from memory keeps its slot without a surface; operations on
    // it fail and its release still frees the slot.
    EXPECT_EQ(SlotOf(memory).surface, nullptr);
    EXPECT_EQ(SlotOf(memory).used, 1);
    EXPECT_FALSE(KestSurface::SetRenderTarget(memory));
    EXPECT_FALSE(KestSurface::CopyWhole(memory, memory));
    EXPECT_EQ(KestSurface::GetDC(memory), nullptr);
    KestSurface::Release(memory);
    EXPECT_EQ(SlotOf(memory).used, 0);
}

TEST_F(KestSurfaceTest, FilesAreSharedByExactNameAndFailuresGiveTheSlotBack)
{
    const KestHandle a = KestSurface::CreateFromFile("sky.tga", 1, 0xFF000000);
    ASSERT_NE(a, KEST_NONE);
    EXPECT_EQ(KestSurface::CreateFromFile("sky.tga", 2, 0), a);
    EXPECT_EQ(SlotOf(a).refCount, 2u);
    EXPECT_EQ(SlotOf(a).colorKey, 0xFF000000u);
    // Another spelling finds the same file, letter case not mattering, but
    // is a surface of its own.
    const KestHandle upper = KestSurface::CreateFromFile("SKY.TGA", 1, 0);
    ASSERT_NE(upper, KEST_NONE);
    EXPECT_NE(upper, a);
    EXPECT_TRUE(KestSurface::ReleaseQuiet(upper));
    const std::string longName(300, 'n');
    for (const char* name : {"missing.tga", "bad.tga", longName.c_str()}) {
        EXPECT_EQ(KestSurface::CreateFromFile(name, 1, 0), KEST_NONE) << name;
    }
    plat::NullGpu().failCreateSurface = true;
    EXPECT_EQ(KestSurface::Create(8, 8, 0), KEST_NONE);
    EXPECT_EQ(KestSurface::CreateRenderTarget(8, 8, 1), KEST_NONE);
    plat::NullGpu().failCreateSurface = false;
    plat::NullGpu().failGetBackBuffer = true;
    EXPECT_EQ(KestSurface::GetBackBuffer(), KEST_NONE);
    plat::NullGpu().failGetBackBuffer = false;
    // Every failure gave its slot back: the next surface takes slot 1.
    EXPECT_EQ(KestSurface::Create(8, 8, 0), 1u);

    KestSurface::Release(a);
    EXPECT_EQ(SlotOf(a).used, 1);
    KestSurface::Release(a);
    EXPECT_EQ(SlotOf(a).used, 0);
    KestSurface::Release(a);  // a free slot: no line
    // A full table shares what it holds and refuses the rest.
    for (u32 i = 0; i < 7; ++i) KestSurface::Create(4, 4, 0);
    EXPECT_EQ(KestSurface::Create(4, 4, 0), KEST_NONE);
    EXPECT_EQ(KestSurface::CreateFromFile("CREATE", 1, 0), 0u);

    const std::string log = Log();
    EXPECT_NE(log.find("Already Existed"), std::string::npos);
    EXPECT_NE(log.find("[ No.0 ] [Reference 1]"), std::string::npos);
    EXPECT_EQ(log.find("[Reference 0]"), log.rfind("[Reference 0]"));
    for (const char* line : {"ファイルの読み込みに失敗しました", "サーフェイスの生成に失敗 [",
                             "バックバッファの取得に失敗しました [", "空きサーフェスが見つかりませんでした"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(KestSurfaceTest, CopiesClipToTheViewportAndCopyWholeNeedsEqualSizes)
{
    const KestHandle picture = KestSurface::CreateFromFile("sky.tga", 0, 0);
    const KestHandle small = KestSurface::CreateRenderTarget(8, 4, 0x80000000u | plat::kFmtA8R8G8B8);
    const KestHandle big = KestSurface::CreateRenderTarget(800, 600, 1);
    ASSERT_NE(small, KEST_NONE);
    ClearCalls();
    EXPECT_TRUE(KestSurface::CopyWhole(small, picture));
    EXPECT_EQ(FirstTexel(small), 0xFF336699u);
    EXPECT_EQ(Calls("StretchRect"), (Strings{"StretchRect(offscreen, null, render target, null, 0)"}));

    ClearCalls();
    EXPECT_FALSE(KestSurface::CopyWhole(big, picture));
    EXPECT_FALSE(KestSurface::CopyWhole(KEST_NONE, picture));
    EXPECT_TRUE(Calls("StretchRect").empty());

    // The 800 x 600 destination is cut at the viewport; the source keeps
    // its proportion.
    EXPECT_TRUE(KestSurface::Copy(big, nullptr, picture, nullptr));
    const KestWinRect outside{640, 0, 700, 10};
    EXPECT_FALSE(KestSurface::Copy(big, &outside, picture, nullptr));
    EXPECT_EQ(Calls("StretchRect"),
              (Strings{"StretchRect(offscreen, {0, 0, 7, 4}, render target, {0, 0, 640, 480}, 0)"}));
}

TEST_F(KestSurfaceTest, RenderTargetsAreSetAndRestoredThroughTheDevice)
{
    const KestHandle target = KestSurface::CreateRenderTarget(64, 64, 1);
    const KestHandle back = KestSurface::GetBackBuffer();
    const KestHandle plain = KestSurface::Create(8, 8, 0);
    ClearCalls();
    EXPECT_TRUE(Kest3D::SetRenderTargetSurface(target));
    ClearCalls();
    Kest3D::ResetDevice(1);
    EXPECT_EQ(Calls("SetRenderTarget"), (Strings{"SetRenderTarget(0, render target)"}));
    EXPECT_TRUE(KestSurface::SetRenderTarget(back));

    EXPECT_FALSE(KestSurface::SetRenderTarget(KEST_NONE));
    EXPECT_FALSE(KestSurface::SetRenderTarget(plain));  // no target
    plat::NullGpu().failSetRenderTarget = true;
    EXPECT_FALSE(KestSurface::SetRenderTarget(target));
    plat::NullGpu().failSetRenderTarget = false;
    const std::string log = Log();
    EXPECT_NE(log.find("Invalid Surface Handle"), std::string::npos);
    EXPECT_NE(log.find("SetRenderTargetSurface Failed"), std::string::npos);
}

TEST_F(KestSurfaceTest, ASurfaceThatCannotBeRebuiltKeepsItsHandleUntilTheNextReset)
{
    const KestHandle depth = KestSurface::CreateDepthStencil(640, 480, 6);
    ASSERT_TRUE(Kest3D::SetDepthStencilSurface(depth));
    plat::NullGpu().failCreateDepthStencil = true;
    Kest3D::ResetDevice(1);
    // The slot stays with its one reference and is not handed out again;
    // the device is told there is no such surface.
    EXPECT_EQ(SlotOf(depth).used, 1);
    EXPECT_EQ(SlotOf(depth).refCount, 1u);
    EXPECT_EQ(SlotOf(depth).surface, nullptr);
    EXPECT_FALSE(KestSurface::SetDepthStencil(depth));
    EXPECT_NE(KestSurface::Create(8, 8, 0), depth);

    plat::NullGpu().failCreateDepthStencil = false;
    ClearCalls();
    Kest3D::ResetDevice(1);
    EXPECT_NE(SlotOf(depth).surface, nullptr);
    EXPECT_EQ(Calls("SetDepthStencilSurface"), (Strings{"SetDepthStencilSurface(surface)"}));
    const std::string log = Log();
    EXPECT_NE(log.find("サーフェイスのリストアに失敗 ["), std::string::npos);
    EXPECT_NE(log.find("SetDepthStecilSurface Failed"), std::string::npos);
}

TEST_F(KestSurfaceTest, FinalizeDestroysEverySurfaceWhateverItsCount)
{
    const KestHandle a = KestSurface::Create(8, 8, 0);
    KestSurface::AddRef(a);
    KestSurface::CreateDepthStencil(64, 64, 6);
    KestSurface::Finalize();
    EXPECT_EQ(g_workArea->surface.table, nullptr);
    // The device's surface services no longer reach the class: a depth
    // surface is taken as set without a device call, a target is refused.
    ClearCalls();
    EXPECT_TRUE(Kest3D::SetDepthStencilSurface(0));
    EXPECT_FALSE(Kest3D::SetRenderTargetSurface(0));
    EXPECT_TRUE(Calls("SetDepthStencilSurface").empty());
    EXPECT_TRUE(Calls("SetRenderTarget").empty());
    Kest3D::SetDepthStencilSurface(KEST_NONE);
    // Nothing of the default pool is left: the device resets.
    ClearCalls();
    Kest3D::ResetDevice(1);
    EXPECT_EQ(Calls("Reset(").at(0).substr(Calls("Reset(")[0].size() - 10), "0x00000000");
    const std::string log = Log();
    EXPECT_NE(log.find("Surface Destroy [ No.0 ]"), std::string::npos);
    EXPECT_NE(log.find("Surface Destroy [ No.1 ]"), std::string::npos);
}

TEST_F(KestSurfaceTest, CallsAfterTheEndDoNothing)
{
    ASSERT_EQ(KestSurface::CreateFromFile("sky.tga", 0, 0), 0u);
    KestExpectLateCallsDoNothing(
        {KestSurface::Finalize,
         &g_workArea->surface,
         sizeof g_workArea->surface,
         {
             {"KestSurface::Release", [] { KestSurface::Release(0); }},
             {nullptr, [] { EXPECT_FALSE(KestSurface::ReleaseQuiet(0)); }},
             {nullptr, [] { KestSurface::AddRef(0); }},
             {nullptr, [] { EXPECT_FALSE(KestSurface::SetRenderTarget(0)); }},
             {"KestSurface::Create", [] { EXPECT_EQ(KestSurface::Create(8, 8, 0), KEST_NONE); }},
             {nullptr, [] { EXPECT_EQ(KestSurface::FindByName("sky.tga"), KEST_NONE); }},
         }},
        [this] { return Log(); });
}

// Every surface the CPU can lock hands out a context; what is drawn through
// it is in the surface at ReleaseDC (an opaque text's background fills its
// cell). A depth buffer and none have no context.
TEST_F(KestSurfaceTest, ContextsDrawIntoTheSurfaces)
{
    const KestHandle kinds[] = {KestSurface::CreateFromFile("sky.tga", 0, 0), KestSurface::Create(8, 4, 0),
                                KestSurface::CreateRenderTarget(8, 4, 10), KestSurface::GetBackBuffer()};
    for (const KestHandle h : kinds) {
        ASSERT_NE(h, KEST_NONE);
        auto* dc = static_cast<plat::GdiDc*>(KestSurface::GetDC(h));
        ASSERT_NE(dc, nullptr) << SlotOf(h).name;
        plat::GdiSetBkColor(dc, 0x0000FF);  // red
        ASSERT_TRUE(plat::GdiTextOut(dc, 0, 0, " ", 1));
        KestSurface::ReleaseDC(h, dc);
        EXPECT_EQ(FirstTexel(h), 0xFFFF0000u) << SlotOf(h).name;
    }
    const KestHandle depth = KestSurface::CreateDepthStencil(8, 4, 6);
    EXPECT_EQ(KestSurface::GetDC(depth), nullptr);
    EXPECT_EQ(KestSurface::GetDC(KEST_NONE), nullptr);
    KestSurface::ReleaseDC(KEST_NONE, nullptr);
    for (const KestHandle h : kinds) KestSurface::Release(h);
    KestSurface::Release(depth);
}

}  // namespace
