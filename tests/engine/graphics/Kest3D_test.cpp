// label: device
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestCamera.h"
#include "KestLateCalls.h"
#include "KestManagerStart.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatConsole.h"
#include "platform/os/PlatText.h"
#include "platform/window/PlatMessageBox.h"

namespace {

using plat::NullGpu;
using plat::NullGpuCalls;

// A test-side copy of one recorded message box. The strings are owned here, so a list taken
// earlier stays valid after ClearBoxes.
struct Box {
    std::string caption, text;
    u32 type;
};
// The boxes shown since the last ClearBoxes, as the platform recorded them.
std::vector<Box> Boxes()
{
    std::vector<Box> boxes;
    for (const plat::MessageBoxRecord& r : plat::RecordedMessageBoxes()) boxes.push_back({r.caption, r.text, r.type});
    return boxes;
}
void ClearBoxes()
{
    plat::ClearRecordedMessageBoxes();
}
// Frame sleeps (10 ms each on the virtual clock) and program ends since
// the last ClearEnds.
u32 g_clockAtClear = 0;
// Sets the zero point for Sleeps and Exits together. The virtual clock has to be on before this
// runs, as in SetUp, or the mark would come from a different clock than the later readings.
void ClearEnds()
{
    g_clockAtClear = plat::MilliClock();
    g_system->quitRequested = 0;
}
// Turns elapsed virtual time into a number of frame sleeps: after five lost frames the clock
// stands 50 ms past the mark and the result is 5.
u32 Sleeps()
{
    return (plat::MilliClock() - g_clockAtClear) / 10;
}
u32 Exits()
{
    return g_system->quitRequested;
}
// A made-up handle with no window behind it. The tests pass it to Start and look for the same
// value in the present parameters.
void* const kWindow = reinterpret_cast<void*>(0x1000);

// Hooks write into the device's call record, so one list shows the order.
template <int N>
void LostHook()
{
    // The hooks are plain function pointers and cannot carry data, so the template number is what
    // tells one client's entry in the record from another's.
    NullGpuCalls().push_back("lost " + std::to_string(N));
}
template <int N>
void ResetHook()
{
    NullGpuCalls().push_back("reset " + std::to_string(N));
}
template <int N>
void Hooks()
{
    // Fills the lost and reset links of client N, then moves on to N + 1. The constexpr test is
    // needed to end the recursion: with an ordinary if the compiler would go on instantiating
    // Hooks past the last client.
    Kest3D::Links().onLostDevice[N] = &LostHook<N>;
    Kest3D::Links().onResetDevice[N] = &ResetHook<N>;
    if constexpr (N + 1 < KEST3D_CLIENT_COUNT) Hooks<N + 1>();
}

class Kest3DTest : public KestTestEnv {
protected:
    // Brings each test to the same start: the null back end with its default adapter, no links, no
    // recorded boxes, a virtual clock and a 640 by 480 window. The back end must be chosen before
    // Initialize, and NullGpuReset drops failures that an earlier test had planted.
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetGpuBackend("null");
        plat::NullGpuReset();
        Kest3D::Links() = {};
        plat::SetMessageBoxAuto(true);
        plat::SetVirtualClock(true);
        ClearBoxes();
        ClearEnds();
        KestSystem::SetScreenSize(640, 480, true);
    }
    // The device is ended first, while its block in the work area still exists, and the base class
    // goes last. Some tests have already called Finalize, so it runs a second time here and has to
    // accept that.
    void TearDown() override
    {
        Kest3D::Finalize();
        Kest3D::Links() = {};
        plat::SetVirtualClock(false);
        ClearBoxes();
        KestTestEnv::TearDown();
    }
    Kest3DBlock& Block() { return g_workArea->d3d; }
    // Leaves a started device and an empty call record, so a test sees just the calls it causes
    // itself. The caches then hold the start-up defaults: depth test and depth writes off, alpha
    // blending on. A failed ASSERT leaves this helper but not the test that called it.
    void Boot()
    {
        ASSERT_TRUE(Kest3D::Initialize(&Block()));
        ASSERT_TRUE(Kest3D::Start(kWindow, 1));
        NullGpuCalls().clear();
    }
    // Returns a copy, so a list taken before the record is cleared keeps its entries.
    static std::vector<std::string> Calls() { return NullGpuCalls(); }
    // Matches whole entries, arguments included: a call with one different argument is not
    // counted.
    static size_t Count(const std::string& call)
    {
        return size_t(std::count(NullGpuCalls().begin(), NullGpuCalls().end(), call));
    }
};

// ---------------------------------------------------------------------------
// Start-up.

TEST_F(Kest3DTest, EnumerationKeepsOneModePerSizeAndTheCandidateOrder)
{
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    // The slots follow the candidate list, not the adapter's list: X8R8G8B8 is slot 0 and R5G6B5
    // slot 3. A candidate the adapter has no modes for keeps its slot but stays unused and zeroed,
    // so indexes do not shift.
    const KestAdapterFormat* f = Block().formats;
    // X8R8G8B8 and R5G6B5 have modes; the other four display formats none.
    const u8 used[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i].used, used[i]) << i;
    EXPECT_EQ(f[1].displayFormat, 0u);
    EXPECT_EQ(f[1].textureFormatCount, 0u);
    ASSERT_EQ(f[0].modeCount, 4u);
    EXPECT_EQ(f[0].modes[0].refreshRate, 60u);  // the first refresh rate of a size wins
    EXPECT_EQ(f[0].modes[1].width, 800u);
    const std::vector<u32> textures(f[0].textureFormats, f[0].textureFormats + f[0].textureFormatCount);
    // The order matters, because GetFormat picks the first suitable entry of these lists.
    EXPECT_EQ(textures, (std::vector<u32>{23, 24, 25, 26, 21, 22, 30}));
    EXPECT_EQ(std::vector<u32>(f[0].depthFormats, f[0].depthFormats + f[0].depthFormatCount),
              (std::vector<u32>{80, 75, 77}));
    EXPECT_EQ(Block().fullScreen16.format, plat::kFmtR5G6B5);
    EXPECT_EQ(Block().fullScreen32.format, plat::kFmtX8R8G8B8);
    // Format 0 in a full-screen record means that no such mode was found.
    EXPECT_EQ(Block().fullScreen32Ex.format, 0u);
    // The default requirement is version 3.0, with the major number in the second lowest byte and
    // the minor in the lowest.
    EXPECT_EQ(Block().requiredVertexShaderVersion, 0xFFFE0300u);
}

TEST_F(Kest3DTest, EnumerationBoundsAndSkipsWhatTheAdapterReports)
{
    auto& modes = NullGpu().adapter.modes;
    modes.clear();
    std::vector<plat::GpuDisplayMode> many;
    // More modes than the list can hold, each with its own width so that none is dropped as a
    // repeated size. The list must stop at 256 without writing past its end.
    for (u32 i = 0; i < 300; ++i) many.push_back({100 + i, 100, 60, plat::kFmtX8R8G8B8});
    many[1].width = 0;  // unreadable: skipped
    modes.emplace_back(plat::kFmtX8R8G8B8, many);
    modes.emplace_back(plat::kFmtX1R5G5B5, std::vector<plat::GpuDisplayMode>{{640, 480, 60, plat::kFmtX1R5G5B5}});
    modes.emplace_back(plat::kFmtR5G6B5, std::vector<plat::GpuDisplayMode>{{640, 480, 60, plat::kFmtR5G6B5}});
    NullGpu().adapter.desktop.format = plat::kFmtX8R8G8B8;
    StartLog();
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    EXPECT_EQ(Block().formats[0].modeCount, 256u);
    // The entry with width 0 takes no slot, so slot 1 holds width 102, the third mode reported,
    // and not 101.
    EXPECT_EQ(Block().formats[0].modes[1].width, 102u);
    // The later display format in list order wins the 16-bit mode.
    EXPECT_EQ(Block().fullScreen16.format, plat::kFmtX1R5G5B5);
    // The 32-bit widths stop at 399, so none fits the 640 by 480 screen and the record stays
    // empty. Both 16-bit formats do have that size.
    EXPECT_EQ(Block().fullScreen32.format, 0u);
    EXPECT_NE(ReadLog().find("　　　32BitColor [ UNKNOWN ]"), std::string::npos);
}

TEST_F(Kest3DTest, AutoMipmapMarksAndIdentityLines)
{
    std::snprintf(NullGpu().adapter.identifier.description, 512, "%s", std::string(200, 'D').c_str());
    StartLog();
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    // The description has 200 characters and the name is cut to 127, which leaves room for the
    // terminator in a 128-byte buffer such as the one GetAdapterName is given further down.
    EXPECT_EQ(std::strlen(Block().adapterName), 127u);
    EXPECT_STREQ(Block().driverVersion, "6.14.10.1");
    const std::string log = ReadLog();
    EXPECT_NE(log.find("　　　○ [ R5G6B5 ]"), std::string::npos);
    EXPECT_NE(log.find("　　　× [ A1R5G5B5 ]"), std::string::npos);  // no automatic mipmaps
    EXPECT_NE(log.find("　　　Version [ 14.10.1 ]"), std::string::npos);
    EXPECT_NE(log.find("　　　認証されていない。"), std::string::npos);
}

TEST_F(Kest3DTest, AMissingLibraryEndsTheStartWithTwoBoxes)
{
    // The three steps are loading the library, finding its function and creating the object.
    // Whichever fails shows its own box first, and then the general one about the adapter follows.
    const char* const lines[3] = {"　　　エラー : DLLの読み込みに失敗", "　　　エラー : DLLからの関数呼び出しに失敗",
                                  "　　　エラー : Direct3Dオブジェクトの生成に失敗"};
    const char* const boxes[3] = {"DLLの読み込みに失敗", "DLLからの関数呼び出しに失敗",
                                  "Direct3Dオブジェクトの生成に失敗"};
    StartLog();
    for (int step = 0; step < 3; ++step) {
        // Without this reset the step that failed in the round before would fail again and hide
        // the one under test. The block is zeroed below for the same reason: each round must start
        // as a first start.
        plat::NullGpuReset();
        ClearBoxes();
        NullGpu().failLibraryStep[step] = true;
        std::memset(&Block(), 0, sizeof(Kest3DBlock));
        EXPECT_FALSE(Kest3D::Initialize(&Block())) << step;
        const std::vector<Box> shown = Boxes();
        ASSERT_EQ(shown.size(), 2u) << step;
        EXPECT_EQ(shown[0].caption, "Kest3D");
        // A search for the text at position 0 alone is a prefix test, so the box may say more
        // after the expected words.
        EXPECT_EQ(shown[0].text.rfind(boxes[step], 0), 0u) << step;
        EXPECT_EQ(shown[0].type, 0x10u);
        EXPECT_EQ(shown[1].text, "アダプターの初期化に失敗");
        EXPECT_NE(ReadLog().find(lines[step]), std::string::npos) << step;
        // A start after a failed Initialize must fail quietly, and Finalize must cope with a block
        // that was only partly set up.
        EXPECT_FALSE(Kest3D::Start(kWindow, 1));
        Kest3D::Finalize();
    }
}

// The mode is chosen from the capabilities first, and refused modes then lead to the next weaker
// one. The reference device comes last, or at once when it is forced or the adapter lacks hardware
// rasterization.
TEST_F(Kest3DTest, StartModeFollowsTheCapsAndFallsBackModeByMode)
{
    struct Case {
        u32 devCaps;
        u32 vs;
        bool forceRef;
        // Device type and behaviour bits to refuse. The bits need not be the whole value: the pair
        // with 0x50 stops the attempt with 0x54.
        std::vector<std::pair<u32, u32>> fails;
        std::vector<std::string> tried;
    };
    const u32 all = plat::kDevCapsHwRasterization | plat::kDevCapsHwTransformAndLight | plat::kDevCapsPureDevice;
    const std::string hal = "CreateDevice(0, 1, window, ", ref = "CreateDevice(0, 2, window, ";
    // With full capabilities the first try is 0x54. Taking away the pure device, or offering
    // vertex shader 2.0 where 3.0 is required, gives 0x84. Without hardware transform and lighting
    // it is 0x24. In the last row 0x84 appears twice, since two steps of the fallback end in the
    // same flags.
    const Case cases[] = {
        {all, 0xFFFE0300, false, {}, {hal + "0x54"}},
        {all & ~plat::kDevCapsPureDevice, 0xFFFE0300, false, {}, {hal + "0x84"}},
        {all, 0xFFFE0200, false, {}, {hal + "0x84"}},
        {plat::kDevCapsHwRasterization, 0xFFFE0300, false, {}, {hal + "0x24"}},
        {plat::kDevCapsHwTransformAndLight, 0xFFFE0300, false, {}, {ref + "0x24"}},
        {all, 0xFFFE0300, true, {}, {ref + "0x24"}},
        {all,
         0xFFFE0300,
         false,
         {{1, 0x50}, {1, 0x80}, {1, 0x20}},
         {hal + "0x54", hal + "0x84", hal + "0x84", hal + "0x24", ref + "0x24"}},
    };
    for (const Case& c : cases) {
        plat::NullGpuReset();
        NullGpu().adapter.halCaps.devCaps = c.devCaps;
        NullGpu().adapter.halCaps.vertexShaderVersion = c.vs;
        NullGpu().failCreateDevice = c.fails;
        std::memset(&Block(), 0, sizeof(Kest3DBlock));
        ASSERT_TRUE(Kest3D::Initialize(&Block()));
        // The reference device has to be forced between Initialize and Start, because the choice
        // is ignored once the device runs.
        if (c.forceRef) Kest3D::ForceReferenceDevice();
        ASSERT_TRUE(Kest3D::Start(kWindow, 1));
        std::vector<std::string> tried;
        // Each entry is cut after the behaviour flags, which drops the rest of the call and its
        // result. The two prefixes have the same length, so one cut fits both device types.
        for (const std::string& call : plat::NullGpuCallsStartingWith("CreateDevice("))
            tried.push_back(call.substr(0, hal.size() + 4));
        EXPECT_EQ(tried, c.tried);
        Kest3D::Finalize();
    }
}

TEST_F(Kest3DTest, EveryModeFailingIsReported)
{
    // The fourth pair refuses the reference device too, so nothing is left to fall back to. Start
    // then returns false, leaves the device null and logs the error text.
    NullGpu().failCreateDevice = {{1, 0x50}, {1, 0x80}, {1, 0x20}, {2, 0x20}};
    StartLog();
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    EXPECT_FALSE(Kest3D::Start(kWindow, 1));
    EXPECT_EQ(Kest3D::GetDevice(), nullptr);
    EXPECT_NE(ReadLog().find("　　　エラー：デバイスの作成に失敗 [ メソッドの呼び出しが無効である。"),
              std::string::npos);
}

TEST_F(Kest3DTest, PresentParametersOfWindowAndFullScreen)
{
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    ASSERT_TRUE(Kest3D::Start(kWindow, 1));
    const plat::GpuPresentParameters& w = Block().windowedParameters;
    const plat::GpuPresentParameters& f = Block().fullScreenParameters;
    // The window takes the desktop's 32-bit format, while full screen takes the 16-bit mode found
    // by the enumeration. Both sets are filled in at the start, which lets a later reset switch
    // between them.
    EXPECT_EQ(w.backBufferFormat, plat::kFmtX8R8G8B8);
    EXPECT_EQ(f.backBufferFormat, plat::kFmtR5G6B5);
    EXPECT_EQ(f.windowed, 0);
    EXPECT_EQ(w.backBufferWidth, 640u);
    EXPECT_EQ(w.autoDepthStencilFormat, plat::kFmtD16);
    EXPECT_EQ(w.presentationInterval, 0x80000000u);
    EXPECT_EQ(w.flags, plat::kPresentFlagLockableBackBuffer);
    EXPECT_EQ(w.deviceWindow, kWindow);
    // Start-up choices made after the start change nothing.
    Kest3D::SetVSync();
    Kest3D::ForceReferenceDevice();
    // The return value is the encoded form of the version asked for, even when the request is
    // ignored: 1.1 gives 0xFFFE0101 while the block keeps 3.0. A caller cannot tell from it that
    // the request was accepted.
    EXPECT_EQ(Kest3D::SetRequiredVertexShaderVersion(1, 1), 0xFFFE0101u);
    EXPECT_EQ(Block().vsync, 0);
    EXPECT_EQ(Block().forceReferenceDevice, 0);
    EXPECT_EQ(Block().requiredVertexShaderVersion, 0xFFFE0300u);
}

TEST_F(Kest3DTest, FrameServicesWithoutADeviceDoNothing)
{
    // Initialize alone makes no device, so these calls meet a null device and have to return
    // before using it.
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    EXPECT_FALSE(Kest3D::Clear(KestClear::Target, 0, 1.0f, 0, nullptr));
    EXPECT_FALSE(Kest3D::BeginScene());
    Kest3D::EndScene();
    Kest3D::Present(nullptr);
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("Present").empty());
}

// Every setter and service before the device starts: nothing happens, and
// the start afterwards goes as always.
TEST_F(Kest3DTest, StateSettersAndServicesWithoutADeviceDoNothing)
{
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    // Drops what Initialize recorded, so that the empty list expected below speaks for the setters
    // alone.
    NullGpuCalls().clear();
    Kest3D::SetRenderState(7, 1);
    Kest3D::SetTextureStageState(0, KestTSS::ColorOp, KestTOP::SelectArg1);
    Kest3D::SetSamplerState(0, KestSamp::MagFilter, KestTexFilter::Linear);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::EnableAlphaBlend(0);
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Kest3D::SetBilinearFilter(1);
    Kest3D::SetTexture(0, KEST_NONE);
    Kest3D::SetSoftwareVertexProcessing(2, 0);
    Kest3D::SetFog(1.0f, 2.0f, 0xFF808080);
    Kest3D::RestoreStates();
    Kest3D::ResetDevice(1);
    Kest3D::BeginOcclusionQuery();
    EXPECT_EQ(Kest3D::EndOcclusionQuery(), 0u);
    EXPECT_FALSE(Kest3D::IsRenderingDone());
    void* bits = nullptr;
    i32 pitch = 0;
    plat::GpuFormat format = 0;
    u32 width = 0, height = 0;
    EXPECT_FALSE(Kest3D::LockBackBuffer(&bits, &pitch, &format, &width, &height));
    Kest3D::UnlockBackBuffer();
    const KestWinRect rect{0, 0, 320, 240};
    // SetViewport answers with a result code and not a bool, so the missing device shows as
    // something other than success.
    EXPECT_NE(Kest3D::SetViewport(&rect), plat::kGpuOk);
    EXPECT_FALSE(Kest3D::SetRenderTargetTexture(1));
    EXPECT_FALSE(Kest3D::SetRenderTargetSurface(1));
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    ASSERT_TRUE(Kest3D::Start(kWindow, 1));
}

TEST_F(Kest3DTest, StartSetsTheDefaultsThenRestoresThemAll)
{
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    NullGpuCalls().clear();
    ASSERT_TRUE(Kest3D::Start(kWindow, 1));
    // The six defaults are sent twice, hence twelve calls. The first pass follows the order in
    // which the start sets them, the second the state numbers, because the restore walks the cache
    // from its beginning.
    const auto rs = plat::NullGpuCallsStartingWith("SetRenderState(");
    const std::vector<std::string> defaults = {"SetRenderState(137, 0)", "SetRenderState(7, 0)",
                                               "SetRenderState(14, 0)",  "SetRenderState(27, 1)",
                                               "SetRenderState(15, 0)",  "SetRenderState(22, 1)"};
    // Once through the caches, then once more in state order by the restore.
    ASSERT_EQ(rs.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(rs.begin(), rs.begin() + 6), defaults);
    EXPECT_EQ(std::vector<std::string>(rs.begin() + 6, rs.end()),
              (std::vector<std::string>{"SetRenderState(7, 0)", "SetRenderState(14, 0)", "SetRenderState(15, 0)",
                                        "SetRenderState(22, 1)", "SetRenderState(27, 1)", "SetRenderState(137, 0)"}));
    // Twice again: once when the default is set and once when the restore sends the cache.
    EXPECT_EQ(Count("SetTextureStageState(0, 1, 4)"), 2u);
    EXPECT_EQ(Count("SetTextureStageState(3, 4, 1)"), 2u);
    EXPECT_EQ(Count("SetSamplerState(2, 7, 2)"), 2u);
    // The clear ends the start, so it runs with the viewport and states already in place.
    EXPECT_EQ(Calls().back(), "Clear(0, null, 1, 0x00000000, 1, 0)");
    EXPECT_EQ(Count("SetViewport(0, 0, 640, 480, 0, 1)"), 1u);
    // Query type 8 is the event query behind IsRenderingDone and 9 the occlusion query.
    EXPECT_EQ(Count("CreateQuery(8)"), 1u);
    EXPECT_EQ(Count("CreateQuery(9)"), 1u);
}

TEST_F(Kest3DTest, AQueryThatCannotBeMadeStaysNull)
{
    // Queries are optional: Boot still succeeds without them. IsRenderingDone then answers false
    // each time, so a loop that waits for true would not end on such a device.
    NullGpu().failCreateQuery = true;
    StartLog();
    Boot();
    EXPECT_EQ(Block().eventQuery, nullptr);
    EXPECT_EQ(Block().occlusionQuery, nullptr);
    EXPECT_FALSE(Kest3D::IsRenderingDone());
    Kest3D::BeginOcclusionQuery();
    EXPECT_EQ(Kest3D::EndOcclusionQuery(), 0u);
    EXPECT_NE(ReadLog().find("　　　エラー：IDirect3DQuery9インターフェースの取得に失敗 [ "), std::string::npos);
}

TEST_F(Kest3DTest, FinalizeReleasesInOrder)
{
    Boot();
    StartLog();
    Kest3D::Finalize();
    // The queries belong to the device and the device to the system object, so the release goes
    // from the inside out. The library is let go as well, as the log shows.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Query.Release(8)", "Query.Release(9)", "Device.Release()",
                                                 "System.Release()"}));
    EXPECT_NE(ReadLog().find("DLLを解放"), std::string::npos);
    EXPECT_EQ(Kest3D::GetDevice(), nullptr);
}

// ---------------------------------------------------------------------------
// State caches and blending.

TEST_F(Kest3DTest, CachedSettersCallTheDeviceOnlyOnAChange)
{
    Boot();
    struct Step {
        u32 value;
        bool sent;
    };
    // The start left this state at 0, so the first 1 is a change. 0xFFFFFFFF is sent and cached
    // like other values here, although the restore takes it as the mark of a state that was never
    // set.
    const Step steps[] = {{1, true}, {1, false}, {0, true}, {0xFFFFFFFF, true}, {0xFFFFFFFF, false}, {0, true}};
    for (const Step& s : steps) {
        NullGpuCalls().clear();
        Kest3D::SetRenderState(KestRS::ZEnable, s.value);
        EXPECT_EQ(Calls().size(), s.sent ? 1u : 0u) << s.value;
    }
    NullGpuCalls().clear();
    Kest3D::SetSamplerState(1, KestSamp::MagFilter, KestTexFilter::Linear);  // the default already
    // The caches cover stages 0 to 3, and this call and the three after it lie outside the cached
    // stages or state numbers. They must be dropped before the cache is indexed, or they would
    // touch memory beyond it.
    Kest3D::SetTextureStageState(4, KestTSS::ColorOp, KestTOP::SelectArg1);
    Kest3D::SetTextureStageState(-1, KestTSS::ColorOp, KestTOP::SelectArg1);
    Kest3D::SetSamplerState(0, 255, 2);
    Kest3D::SetRenderState(255, 2);
    EXPECT_TRUE(Calls().empty());
    Kest3D::SetTextureStageState(2, KestTSS::ColorOp, KestTOP::SelectArg1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetTextureStageState(2, 1, 2)"});
}

TEST_F(Kest3DTest, BlendingTypesSendOnlyTheFactorsThatChange)
{
    Boot();
    const std::vector<std::vector<std::string>> expected = {
        {"SetRenderState(19, 5)", "SetRenderState(20, 2)"},   // 2: additive
        {"SetRenderState(20, 6)"},                            // 1: alpha, same source
        {"SetRenderState(19, 2)", "SetRenderState(20, 1)"},   // 0: opaque
        {"SetRenderState(19, 1)", "SetRenderState(20, 3)"},   // 3: multiply
        {"SetRenderState(19, 10)", "SetRenderState(20, 1)"},  // 4: invert
        {},                                                   // 5: nothing
    };
    // The order matters, since each step is compared with the factors left by the one before. Type
    // 2 leaves 5 and 2, so type 1, which wants 5 and 6, sends the destination alone. The unknown
    // type 5 changes neither.
    const u32 types[] = {2, 1, 0, 3, 4, 5};
    for (size_t i = 0; i < 6; ++i) {
        NullGpuCalls().clear();
        Kest3D::SetBlendingType(types[i]);
        EXPECT_EQ(Calls(), expected[i]) << types[i];
    }
}

TEST_F(Kest3DTest, AlphaBlendSwitchesTheAlphaTestToo)
{
    Boot();
    // Blending is on since the start, so state 27 is already 1 in the cache and no call is made
    // for it. What goes out is the alpha test with its compare function and reference.
    Kest3D::EnableAlphaBlend(1);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"SetRenderState(15, 1)", "SetRenderState(25, 5)", "SetRenderState(24, 8)"}));
    NullGpuCalls().clear();
    Kest3D::EnableAlphaBlend(0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(27, 0)", "SetRenderState(15, 0)"}));
    // Switching off leaves the compare function in the cache, so switching on again has only the
    // two enable states to send.
    EXPECT_EQ(Block().renderStates[KestRS::AlphaFunc], KestCmp::Greater);
}

TEST_F(Kest3DTest, VertexProcessingFollowsCapsAndVersion)
{
    NullGpu().adapter.halCaps.vertexShaderVersion = 0xFFFE0101;
    Boot();
    // Version 0.0 stands for drawing without a vertex shader and stays in hardware. The adapter
    // offers 1.1, so 1.1 fits and 2.0 has to run in software.
    const std::pair<u16, u16> versions[] = {{0, 0}, {1, 1}, {2, 0}};
    const char* const expected[] = {"SetSoftwareVertexProcessing(0)", "SetSoftwareVertexProcessing(0)",
                                    "SetSoftwareVertexProcessing(1)"};
    for (int i = 0; i < 3; ++i) {
        NullGpuCalls().clear();
        Kest3D::SetSoftwareVertexProcessing(versions[i].first, versions[i].second);
        EXPECT_EQ(Calls(), std::vector<std::string>{expected[i]});
    }
    EXPECT_TRUE(Kest3D::IsSoftwareVertexShader(2, 0));
    EXPECT_FALSE(Kest3D::IsSoftwareVertexShader(1, 1));
    EXPECT_TRUE(Kest3D::IsPixelShaderSupported(3, 0));
    // The minor number counts too: the adapter offers 3.0, and 3.1 is refused.
    EXPECT_FALSE(Kest3D::IsPixelShaderSupported(3, 1));
    // Written straight into the block, because ForceReferenceDevice has no effect on a running
    // device. With it set, even version 0.0 goes to software.
    Block().forceReferenceDevice = 1;
    NullGpuCalls().clear();
    Kest3D::SetSoftwareVertexProcessing(0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetSoftwareVertexProcessing(1)"});
}

TEST_F(Kest3DTest, TextureStagesOutsideTheFourAreIgnored)
{
    Boot();
    Kest3D::SetTexture(4, 3);
    Kest3D::SetTexture(-1, 3);
    EXPECT_TRUE(Calls().empty());
    // KEST_NONE unbinds the stage by sending null. Textures bypass the caches, so a repeated call
    // reaches the device again.
    Kest3D::SetTexture(0, KEST_NONE);
    Kest3D::SetTexture(0, KEST_NONE);  // not cached
    EXPECT_EQ(Count("SetTexture(0, null)"), 2u);
}

Kest2DState g_states[KEST2D_RENDERER_COUNT];
std::vector<int> g_order;
template <int N>
void ClipHook(u8 on, i32* r)
{
    // Each hook notes its number for the order check and keeps what it received in its own slot,
    // as a renderer would. The slots are shared by the clip and the perspective hooks.
    g_order.push_back(N);
    g_states[N].clipOn = on;
    g_states[N].clipLeft = f32(r[0]), g_states[N].clipTop = f32(r[1]);
    g_states[N].clipRight = f32(r[2]), g_states[N].clipBottom = f32(r[3]);
}
template <int N>
void PerspectiveHook(u8 on, f32 x, f32, f32 factor)
{
    g_order.push_back(N);
    g_states[N].perspectiveOn = on, g_states[N].perspectiveX = x, g_states[N].depthFactor = factor;
}

TEST_F(Kest3DTest, TwoDSettingsReachEveryRendererInOrder)
{
    Boot();
    Kest3DLinks& l = Kest3D::Links();
    l.setClipRect[0] = &ClipHook<0>, l.setClipRect[1] = &ClipHook<1>;
    l.setClipRect[2] = &ClipHook<2>, l.setClipRect[3] = &ClipHook<3>;
    // Renderers 1 and 2 get no perspective link, so SetPerspective2D must pass over empty links
    // and still reach renderer 3.
    l.setPerspective[0] = &PerspectiveHook<0>, l.setPerspective[3] = &PerspectiveHook<3>;
    g_order.clear();
    g_system->scaleX = g_system->scaleY = 1.5f;
    // The rectangle is scaled by 1.5 in the caller's own array, and fractions are cut off: 41
    // becomes 61.5 and then 61. Passing the same array again would scale it a second time.
    i32 rect[4] = {10, 20, 30, 41};
    Kest3D::SetClipRect2D(1, rect);
    EXPECT_EQ(std::vector<i32>(rect, rect + 4), (std::vector<i32>{15, 30, 45, 61}));
    EXPECT_EQ(g_order, (std::vector<int>{0, 1, 2, 3}));
    for (const Kest2DState& s : g_states) {
        EXPECT_EQ(s.clipOn, 1);
        EXPECT_EQ(s.clipBottom, 61.0f);
    }
    // With clipping off the array is left unscaled.
    i32 off[4] = {10, 20, 30, 41};
    Kest3D::SetClipRect2D(0, off);
    EXPECT_EQ(off[3], 41);
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    EXPECT_EQ(g_states[3].depthFactor, 100.0f);
    // These settings live in the renderers, so the device hears nothing of them.
    EXPECT_TRUE(Calls().empty());
}

// ---------------------------------------------------------------------------
// Frame services and the reset.

TEST_F(Kest3DTest, PresentOutcomes)
{
    Boot();
    struct Case {
        std::vector<plat::GpuResult> present, cooperative;
        u32 sleeps, exits, resets;
    };
    // A refused call is passed over, while an internal driver error asks the program to end. A
    // device still lost costs one sleep, and one that is ready for it is reset without sleeping.
    // The last row queues its answer twice, so that a second question in the same frame gets the
    // same reply.
    const Case cases[] = {
        {{plat::kGpuOk}, {}, 0, 0, 0},
        {{plat::kGpuErrInvalidCall}, {}, 0, 0, 0},
        {{plat::kGpuErrDriverInternal}, {}, 0, 1, 0},
        {{plat::kGpuErrDeviceLost}, {plat::kGpuErrDeviceLost}, 1, 0, 0},
        {{plat::kGpuErrDeviceLost}, {plat::kGpuErrDeviceNotReset, plat::kGpuErrDeviceNotReset}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        NullGpuCalls().clear();
        ClearEnds();
        // Assigning replaces the whole queue, so answers left over from one case cannot leak into
        // the next.
        NullGpu().presentResults.assign(c.present.begin(), c.present.end());
        NullGpu().cooperativeResults.assign(c.cooperative.begin(), c.cooperative.end());
        Kest3D::Present(nullptr);
        EXPECT_EQ(Sleeps(), c.sleeps);
        EXPECT_EQ(Exits(), c.exits);
        EXPECT_EQ(plat::NullGpuCallsStartingWith("Reset(").size(), c.resets);
    }
}

TEST_F(Kest3DTest, ALostDeviceSleepsEachFrameUntilItCanBeReset)
{
    Boot();
    // While the device cannot be reset, each frame sleeps once and does nothing more. This keeps a
    // lost program from spinning at full speed.
    for (int frame = 0; frame < 5; ++frame) {
        NullGpu().presentResults.push_back(plat::kGpuErrDeviceLost);
        NullGpu().cooperativeResults.push_back(plat::kGpuErrDeviceLost);
        Kest3D::Present(nullptr);
    }
    EXPECT_EQ(Sleeps(), 5u);
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("Reset(").empty());
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);  // lost; the null device can be reset at once
    EXPECT_EQ(plat::NullGpuCallsStartingWith("Reset(").size(), 1u);
    EXPECT_EQ(Sleeps(), 5u);
}

void LostCallback()
{
    NullGpuCalls().push_back("lost callback");
}
void ResetCallback()
{
    NullGpuCalls().push_back("reset callback");
}

// Direct3D refuses a reset while default-pool resources are alive. The clients, the queries and
// the callback therefore let go before it, and the queries, clients and callback come back after
// it. The restored state follows last, because a reset puts the device back to its own defaults.
TEST_F(Kest3DTest, ForcedResetRunsTheWholeSequenceInOrder)
{
    Boot();
    Hooks<0>();
    ASSERT_TRUE(KestStartManager(KestCamera::Initialize));
    for (int i = 0; i < 3; ++i) KestCamera::Create();
    KestCamera::CreateProjection(2, 1.0f, 1.0f, 100.0f, 1.0f);
    KestCamera::Update(2);
    Kest3D::SetLostDeviceCallback(&LostCallback);
    Kest3D::SetResetDeviceCallback(&ResetCallback);
    Kest3D::SetCamera(2);
    Kest3D::SetCamera(KEST_NONE);  // keeps camera 2
    Kest3D::SetRenderState(KestRS::FogColor, 5);
    Kest3D::SetRenderState(KestRS::ZWriteEnable, 1);
    Kest3D::SetRenderState(KestRS::AlphaRef, 8);
    Kest3D::SetRenderState(KestRS::AlphaRef, 0xFFFFFFFF);  // never set again: not restored
    // A query is left open on purpose. The reset releases its object, so the begun flag must be
    // cleared with it, or a later end would ask a query that was not begun.
    Kest3D::BeginOcclusionQuery();
    NullGpuCalls().clear();
    Kest3D::ResetDevice(1);
    std::vector<std::string> expected;
    // The lost hooks run in plain index order, before the queries are released and before the
    // caller's callback.
    for (int i = 0; i < 14; ++i) expected.push_back("lost " + std::to_string(i));
    expected.insert(expected.end(), {"Query.Release(8)", "Query.Release(9)", "lost callback",
                                     "Reset(640, 480, 22, 1) = 0x00000000", "CreateQuery(8)", "CreateQuery(9)"});
    // The reset hooks do not run in index order: 4 and 6 come before 3 and 5. Clients that need
    // another one restored first depend on this sequence.
    for (int i : {0, 1, 2, 4, 6, 3, 5, 7, 8, 9, 10, 11, 12, 13}) expected.push_back("reset " + std::to_string(i));
    expected.insert(expected.end(),
                    {"reset callback", "SetViewport(0, 0, 640, 480, 0, 1)", "SetTransform(2)", "SetTransform(3)",
                     "SetRenderState(7, 0)", "SetRenderState(14, 1)", "SetRenderState(15, 0)", "SetRenderState(22, 1)",
                     "SetRenderState(27, 1)", "SetRenderState(34, 5)", "SetRenderState(137, 0)"});
    std::vector<std::string> calls = Calls();
    // The matrix values are cut away, so the test fixes which transforms are sent and when, but
    // not their contents.
    for (std::string& c : calls) {
        if (c.rfind("SetTransform(", 0) == 0) c = c.substr(0, 14) + ")";
    }
    // The range taken below starts at the beginning and is as long as the expected list, so a
    // shorter record has to stop the test here.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected);
    // Texture-stage states run type by type, each over the four stages.
    const auto tss = plat::NullGpuCallsStartingWith("SetTextureStageState(");
    // Six state types over four stages make 24 calls, and five sampler states over four stages
    // make the 20 below. The second entry being stage 1 with the same type shows that the stages
    // are the inner loop.
    ASSERT_EQ(tss.size(), 24u);
    EXPECT_EQ(tss[0], "SetTextureStageState(0, 1, 4)");
    EXPECT_EQ(tss[1], "SetTextureStageState(1, 1, 1)");
    EXPECT_EQ(plat::NullGpuCallsStartingWith("SetSamplerState(").size(), 20u);
    EXPECT_EQ(calls.back(), "Clear(0, null, 1, 0x00000000, 1, 0)");
    EXPECT_EQ(Block().occlusionQueryBegun, 0);
    KestCamera::Finalize();
    // The caches came through: the old value costs nothing.
    NullGpuCalls().clear();
    Kest3D::SetRenderState(KestRS::ZWriteEnable, 1);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Kest3DTest, UnforcedResetOfAWorkingDeviceDoesNothing)
{
    Boot();
    Hooks<0>();
    // An unforced reset asks the device first and stops when it answers that it works. No hook
    // runs, so no client drops its resources for nothing.
    Kest3D::ResetDevice(0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"TestCooperativeLevel() = 0x00000000"});
}

TEST_F(Kest3DTest, AFailedResetShowsItsBoxOnceAndTheHooksStillRun)
{
    Boot();
    Hooks<0>();
    // The queued results are used up in order: the first two resets fail, and the third finds the
    // queue empty and succeeds.
    NullGpu().resetResults = {plat::kGpuErrInvalidCall, plat::kGpuErrInvalidCall};
    Kest3D::ResetDevice(1);
    Kest3D::ResetDevice(1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "ERROR");
    EXPECT_EQ(Boxes()[0].text, "デバイスの復帰に失敗");
    // The last reset hook runs after a failed reset too, so clients cannot take its call as proof
    // that the device is back.
    EXPECT_EQ(Count("reset 13"), 2u);
    // Box calls switch the device into dialog-box mode around them.
    EXPECT_EQ(Count("SetDialogBoxMode(1)"), 1u);
    // A success clears the memory of the box. Without that, a failure much later in the run would
    // go unreported.
    Kest3D::ResetDevice(1);  // succeeds: a later failure is shown again
    NullGpu().resetResults = {plat::kGpuErrInvalidCall};
    Kest3D::ResetDevice(1);
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(Kest3DTest, AFullScreenResetThatFailsFallsBackToTheWindow)
{
    Boot();
    g_system->windowed = 0;
    NullGpu().resetResults = {plat::kGpuErrInvalidCall};
    Kest3D::ResetDevice(1);
    // The first try uses the full-screen parameters with format 23. When it is refused, the
    // windowed ones follow with format 22, and the windowed flag is left at 1 to match the device.
    EXPECT_EQ(plat::NullGpuCallsStartingWith("Reset("),
              (std::vector<std::string>{"Reset(640, 480, 23, 0) = 0x8876086C", "Reset(640, 480, 22, 1) = 0x00000000"}));
    EXPECT_EQ(g_system->windowed, 1);
    // The device runs: the reset worked, and no failure box is shown.
    EXPECT_TRUE(Boxes().empty());
    // When the window too is refused, the box says so.
    g_system->windowed = 0;
    NullGpu().resetResults = {plat::kGpuErrInvalidCall, plat::kGpuErrInvalidCall};
    Kest3D::ResetDevice(1);
    // With both refused, the flag goes back to full screen, so the next reset starts again with
    // the mode that was asked for.
    EXPECT_EQ(g_system->windowed, 0);
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(Kest3DTest, ClearPassesItsRectangle)
{
    Boot();
    const plat::GpuRect r = {1, 2, 30, 40};
    // A depth clear without a depth buffer fails, as the game's first
    // frames would see it if its depth surface could not be made.
    EXPECT_FALSE(Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, 0xFF000000, 1.0f, 0, nullptr));
    plat::GpuSurface* depth = nullptr;
    // The surface is in the default pool and owned by the test, which must release it itself at
    // the end, before TearDown finalizes the device.
    ASSERT_EQ(Kest3D::GetDevice()->CreateDepthStencilSurface(640, 480, plat::kFmtD16, 0, 0, true, &depth),
              plat::kGpuOk);
    Kest3D::GetDevice()->SetDepthStencilSurface(depth);
    NullGpuCalls().clear();
    EXPECT_TRUE(Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, 0xFF000000, 1.0f, 0, nullptr));
    EXPECT_TRUE(Kest3D::Clear(KestClear::Target, 0xFF00FF00, 1.0f, 0, &r));
    // Without a rectangle the device gets a count of 0 and null, which means the whole target.
    // With one it gets a count of 1.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Clear(0, null, 3, 0xFF000000, 1, 0)",
                                                 "Clear(1, {1, 2, 30, 40}, 1, 0xFF00FF00, 1, 0)"}));
    EXPECT_TRUE(Kest3D::BeginScene());
    // A live default-pool surface makes the reset fail: the box says so.
    Kest3D::ResetDevice(1);
    EXPECT_EQ(Boxes().size(), 1u);
    depth->Release();
}

// ---------------------------------------------------------------------------
// Formats and texts.

TEST_F(Kest3DTest, FormatCodesResolveAgainstTheDisplayFormatsLists)
{
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    struct Case {
        u32 code;
        u32 windowed;
        u32 expected;
    };
    // With the top bit set, the rest of the code is the format itself: 0x80000015 gives 21. Code 4
    // is the display's own format, so it changes from 22 in the window to 23 in full screen. Code
    // 13 is unknown and falls back to 21, as does 0.
    const Case cases[] = {
        {0x80000015, 1, 21}, {0x80000000, 1, 0}, {0, 1, 21},  {13, 1, 21}, {1, 1, 25},  {2, 1, 26},
        {3, 1, 21},          {4, 1, 22},         {4, 0, 23},  {5, 0, 22},  {6, 1, 80},  {7, 1, 75},
        {8, 1, 75},          {9, 1, 23},         {10, 1, 21}, {11, 1, 25}, {12, 1, 26}, {1, 0, 25},
    };
    for (const Case& c : cases) {
        g_system->windowed = u8(c.windowed);
        EXPECT_EQ(Kest3D::GetFormat(c.code), c.expected) << c.code << " windowed " << c.windowed;
    }
    // Full screen without a 16-bit mode: the list codes find no record.
    Block().fullScreen16.format = 0;
    g_system->windowed = 0;
    for (u32 code : {1u, 2u, 6u, 9u, 12u}) EXPECT_EQ(Kest3D::GetFormat(code), 21u) << code;
    // Code 4 reads the format from the record and not from a list, so an empty record gives 0 and
    // not the fallback 21.
    EXPECT_EQ(Kest3D::GetFormat(4), 0u);
}

TEST_F(Kest3DTest, CompressedCodePrefersTheFirstListedDxt)
{
    NullGpu().adapter.textureFormats = {plat::kFmtA8R8G8B8, plat::kFmtDXT1, plat::kFmtDXT5};
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    EXPECT_EQ(Kest3D::GetFormat(12), plat::kFmtDXT5);  // DXT5 comes first in the candidate order
    // Code 1 gives 25 when the adapter offers it, as in the test above. It is not in this
    // adapter's list, so the result is A8R8G8B8.
    EXPECT_EQ(Kest3D::GetFormat(1), plat::kFmtA8R8G8B8);
}

TEST_F(Kest3DTest, FormatNamesAndErrorTexts)
{
    // Fourteen bytes hold D32F_LOCKABLE exactly, thirteen characters and the terminator.
    char buffer[14];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(Kest3D::GetFormatName(21, buffer), "A8R8G8B8");
    EXPECT_STREQ(buffer, "A8R8G8B8");
    EXPECT_STREQ(Kest3D::GetFormatName(plat::kFmtG8R8_G8B8, nullptr), "G8R8_G8B8");
    EXPECT_STREQ(Kest3D::GetFormatName(plat::kFmtD32FLockable, nullptr), "D32F_LOCKABLE");
    // An unknown format changes nothing, so the name from the call before comes back, even though
    // that call had no buffer. The result therefore lives in storage that calls share, and a
    // caller who wants to keep a name must copy it.
    EXPECT_STREQ(Kest3D::GetFormatName(99, buffer), "D32F_LOCKABLE");  // unnamed: the text before
    EXPECT_STREQ(buffer, "D32F_LOCKABLE");
    EXPECT_STREQ(Kest3D::GetErrorText(0x88760868),
                 "デバイスが失われていて、現時点では復元できないため、レンダリングは不可能である。");
    EXPECT_STREQ(Kest3D::GetErrorText(1), "未知のエラー。");
    EXPECT_STREQ(Kest3D::GetErrorText(0x88760B58), "指定された影響が多すぎる。 ");
    EXPECT_STREQ(Kest3D::GetErrorText(0), "エラーは発生していない。");
    EXPECT_STREQ(
        Kest3D::GetErrorText(0x88760826),
        "現在のテクスチャは同時に使用できない。一般にマルチテクスチャ "
        "デバイスにおいて、同時に有効にされたパレット化テクスチャで同じパレットを共有する必要がある場合に発生する。");
}

// ---------------------------------------------------------------------------
// Viewport, targets, clipping.

TEST_F(Kest3DTest, ViewportIsKeptAndReadBack)
{
    Boot();
    const KestWinRect r = {0, 0, 640, 480};
    EXPECT_EQ(Kest3D::SetViewport(&r), plat::kGpuOk);
    KestWinRect back{};
    Kest3D::GetViewport(&back);
    EXPECT_EQ(back.right, 640);
    EXPECT_EQ(back.bottom, 480);
    EXPECT_EQ(Block().viewport.maxZ, 1.0f);
    // KEST_NONE is refused as a target, and the remembered target texture stays KEST_NONE.
    EXPECT_FALSE(Kest3D::SetRenderTargetTexture(KEST_NONE));
    EXPECT_FALSE(Kest3D::SetRenderTargetSurface(KEST_NONE));
    EXPECT_EQ(Block().renderTargetTexture, KEST_NONE);
}

TEST_F(Kest3DTest, ClipRectShrinksTheSourceByTheSameRatio)
{
    Boot();
    struct Case {
        KestWinRect dst, src;
        bool result;
        KestWinRect dstOut, srcOut;
    };
    // In the first row 10 of 100 columns are cut, a tenth, so the source loses 20 of its 200. In
    // the second the target lies right of the screen: 160 columns go from a width of 100 and the
    // source edge ends at -60. The rectangles are written even when the result is false, so a
    // caller must not draw with them then.
    const Case cases[] = {
        {{-10, 0, 90, 100}, {0, 0, 200, 200}, true, {0, 0, 90, 100}, {20, 0, 200, 200}},
        {{700, 0, 800, 100}, {0, 0, 100, 100}, false, {700, 0, 640, 100}, {0, 0, -60, 100}},
        {{600, 470, 700, 490}, {0, 0, 50, 20}, true, {600, 470, 640, 480}, {0, 0, 20, 10}},
        {{5, 5, 5, 50}, {0, 0, 10, 10}, false, {5, 5, 5, 50}, {0, 0, 10, 10}},  // empty: untouched
    };
    for (const Case& c : cases) {
        KestWinRect dst = c.dst, src = c.src;
        EXPECT_EQ(Kest3D::ClipRect(&dst, &src), c.result);
        EXPECT_EQ(std::vector<i32>({dst.left, dst.top, dst.right, dst.bottom}),
                  std::vector<i32>({c.dstOut.left, c.dstOut.top, c.dstOut.right, c.dstOut.bottom}));
        EXPECT_EQ(std::vector<i32>({src.left, src.top, src.right, src.bottom}),
                  std::vector<i32>({c.srcOut.left, c.srcOut.top, c.srcOut.right, c.srcOut.bottom}));
    }
}

// ---------------------------------------------------------------------------
// Back buffer, queries, fog, lists.

TEST_F(Kest3DTest, ASecondLockReturnsTheFirstLocksMemory)
{
    Boot();
    void* bits = nullptr;
    i32 pitch = 0;
    plat::GpuFormat format = 0;
    u32 w = 0, h = 0;
    Kest3D::UnlockBackBuffer();  // without a lock: nothing
    EXPECT_TRUE(Calls().empty());
    ASSERT_TRUE(Kest3D::LockBackBuffer(&bits, &pitch, &format, &w, &h));
    EXPECT_EQ(pitch, 640 * 4);
    EXPECT_EQ(format, plat::kFmtX8R8G8B8);
    void* again = nullptr;
    i32 pitch2 = 0;
    // A repeated lock hands back the stored pointer and pitch without asking the device again.
    // Locks are not counted: the single unlock below ends both, and the memory must not be used
    // after it.
    ASSERT_TRUE(Kest3D::LockBackBuffer(&again, &pitch2, &format, &w, &h));
    EXPECT_EQ(again, bits);
    EXPECT_EQ(pitch2, pitch);
    Kest3D::UnlockBackBuffer();
    EXPECT_EQ(Block().backBufferLocked, 0);
    EXPECT_EQ(plat::NullGpuCallsStartingWith("GetBackBuffer").size(), 1u);
    EXPECT_EQ(Count("Surface.UnlockRect()"), 1u);
    NullGpu().failGetBackBuffer = true;
    EXPECT_FALSE(Kest3D::LockBackBuffer(&bits, &pitch, &format, &w, &h));
}

TEST_F(Kest3DTest, OcclusionQueryAnswers)
{
    Boot();
    EXPECT_EQ(Kest3D::EndOcclusionQuery(), 0u);  // not begun
    NullGpu().occlusionCount = 77;
    Kest3D::BeginOcclusionQuery();
    // A second begin while one is open is ignored, so the device gets a single begin.
    Kest3D::BeginOcclusionQuery();
    EXPECT_EQ(Count("Query.Issue(9, 2)"), 1u);
    EXPECT_EQ(Kest3D::EndOcclusionQuery(), 77u);
    NullGpu().queryDataResults = {plat::kGpuFalse};
    Kest3D::BeginOcclusionQuery();
    // An unfinished query answers 0, the same as one that was not begun or saw no pixels. Only the
    // error answer 0xFFFFFFFF, below, stands apart.
    EXPECT_EQ(Kest3D::EndOcclusionQuery(), 0u);  // not finished yet
    std::string said;
    // The capture writes into a local string, so it has to be switched off before that string goes
    // out of scope.
    plat::CaptureDebugOutput(&said);
    NullGpu().queryDataResults = {plat::kGpuErrDeviceLost};
    Kest3D::BeginOcclusionQuery();
    EXPECT_EQ(Kest3D::EndOcclusionQuery(), 0xFFFFFFFFu);
    plat::CaptureDebugOutput(nullptr);
    // The debugger output is captured in UTF-8.
    EXPECT_EQ(said, plat::Cp932ToUtf8(Kest3D::GetErrorText(plat::kGpuErrDeviceLost)));
    EXPECT_TRUE(Kest3D::IsRenderingDone());
    NullGpu().queryDataResults = {plat::kGpuFalse};
    EXPECT_FALSE(Kest3D::IsRenderingDone());
}

TEST_F(Kest3DTest, FogSendsTheUnitRangeAndKeepsTheAskedValues)
{
    Boot();
    Kest3D::SetFog(10.0f, 100.0f, 0x80FF0000);
    // Render states are whole numbers, so the fog range travels as the bits of a float: 1065353216
    // is 0x3F800000, which is 1.0. The colour loses its alpha byte on the way, 0x80FF0000 becoming
    // 0xFF0000 or 16711680, while GetFog returns it complete.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(140, 3)", "SetRenderState(34, 16711680)",
                                                 "SetRenderState(36, 0)", "SetRenderState(37, 1065353216)"}));
    f32 start = 0, end = 0;
    KestColor colour = 0;
    // Values that are not wanted may be null, and the two calls together cover each of the three.
    Kest3D::GetFog(&start, nullptr, nullptr);
    Kest3D::GetFog(nullptr, &end, &colour);
    EXPECT_EQ(start, 10.0f);
    EXPECT_EQ(end, 100.0f);
    EXPECT_EQ(colour, 0x80FF0000u);
}

TEST_F(Kest3DTest, TextureSizesAndDisplayModes)
{
    Boot();
    struct Case {
        u32 w, h, count;
        i32 index;
        u32 size;
    };
    // The sizes are powers of two from 32 up to the smaller of the two limits. For 4096 by 2048
    // that makes seven, 32 to 2048, with 2048 at index 6. An index outside the list, negative ones
    // included, gives size 0.
    const Case cases[] = {
        {4096, 2048, 7, 6, 2048}, {4096, 2048, 7, 7, 0}, {16, 16, 0, 0, 0}, {32, 64, 1, 0, 32}, {4096, 4096, 8, -1, 0}};
    for (const Case& c : cases) {
        Block().caps.maxTextureWidth = c.w;
        Block().caps.maxTextureHeight = c.h;
        EXPECT_EQ(Kest3D::GetTextureSizeCount(), c.count);
        // Starting from 1 shows that a bad index really writes 0 and does not leave the variables
        // alone.
        u32 w = 1, h = 1;
        Kest3D::GetTextureSize(c.index, &w, &h);
        EXPECT_EQ(w, c.size);
        EXPECT_EQ(h, c.size);
    }
    EXPECT_EQ(Kest3D::GetDisplayModeCount(0), 4u);
    u32 w = 0, h = 0;
    // The first argument picks the 32-bit list when it is 1 and the 16-bit one when it is 0. The
    // second is the position in it.
    Kest3D::GetDisplayMode(1, 3, &w, &h);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 960u);
    Block().fullScreen16.format = 0;
    EXPECT_EQ(Kest3D::GetDisplayModeCount(0), 0u);
    char name[128];
    Kest3D::GetAdapterName(name);
    EXPECT_STREQ(name, "Kest Null Device");
}

TEST_F(Kest3DTest, DialogBoxModeNeedsADevice)
{
    // Message boxes can appear while the start is failing, long before there is a device, so this
    // call has to be harmless both before Initialize and between Initialize and Start.
    Kest3D::SetDialogBoxMode(1);
    EXPECT_TRUE(Calls().empty());
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    Kest3D::SetDialogBoxMode(1);
    EXPECT_EQ(Count("SetDialogBoxMode(1)"), 0u);
}

// ---------------------------------------------------------------------------
// Capabilities.

TEST_F(Kest3DTest, EveryCapsFlagIsZeroOrOne)
{
    plat::GpuCaps full{};
    // With each bit set, a flag copied from a masked value would show up as a larger number or be
    // cut to 0 in its byte. The test asks for exactly 1.
    std::memset(&full, 0xFF, sizeof full);
    KestCaps caps{};
    Kest3D::FillCaps(&full, &caps);
    const u8* flags[] = {&caps.pureDevice, &caps.zNotEqual,   &caps.srcBlend[0],     &caps.destBlend[13],
                         &caps.squareOnly, &caps.addressWrap, &caps.stencilTwoSided, &caps.canAutoGenMipmap};
    for (const u8* f : flags) EXPECT_EQ(*f, 1);
    plat::GpuCaps one{};
    one.srcBlendCaps = plat::kBlendCapsZero;
    one.textureCaps = plat::kTexCapsPow2;
    Kest3D::FillCaps(&one, &caps);
    // The blend flags are not in the order of the capability bits: the zero factor has slot 13,
    // and slot 0 belongs to another factor.
    EXPECT_EQ(caps.srcBlend[13], 1);
    EXPECT_EQ(caps.srcBlend[0], 0);
    EXPECT_EQ(caps.pow2, 1);
    EXPECT_EQ(caps.squareOnly, 0);
}

TEST_F(Kest3DTest, CapsReportLines)
{
    NullGpu().adapter.halCaps.textureCaps |= plat::kTexCapsPow2;
    NullGpu().adapter.halCaps.vertexShaderVersion = 0xFFFE0101;
    KestCaps before;
    // The struct is not initialised here, so GetCaps must fill it with zeros itself when nothing
    // has been read from the adapter yet.
    Kest3D::GetCaps(&before);  // no block yet: zeros
    EXPECT_EQ(before.maxTextureWidth, 0u);
    StartLog();
    ASSERT_TRUE(Kest3D::Initialize(&Block()));
    const std::string log = ReadLog();
    // The capability bit states a restriction and the report states an ability, so the mark is
    // turned round: with the power-of-two bit set, other sizes get a cross.
    EXPECT_NE(log.find("　　　[ × ] ２のべき乗以外のテクスチャ"), std::string::npos);
    EXPECT_NE(log.find("　　　[ ○ ] 正方形以外のテクスチャ"), std::string::npos);
    EXPECT_NE(log.find("　　　頂点シェーダーバージョン [ 1.1 ]"), std::string::npos);
    EXPECT_NE(log.find("　　　[ ○ ] デストブレンド SRC ALPHA SAT"), std::string::npos);
    EXPECT_NE(log.find("　　　ガードバンド　左 [ -8192.000 ]"), std::string::npos);
    KestCaps after;
    Kest3D::GetCaps(&after);
    EXPECT_EQ(after.maxTextureWidth, 4096u);
}

TEST_F(Kest3DTest, CallsAfterTheEndDoNothing)
{
    Boot();
    StartLog();
    // After Finalize the calls must give the same answers as before the start: a null device,
    // false and no effect. Only the log reader captures the fixture, because ReadLog is called on
    // it.
    KestExpectLateCallsDoNothing({Kest3D::Finalize,
                                  &Block(),
                                  sizeof(Kest3DBlock),
                                  {
                                      {nullptr, [] { EXPECT_EQ(Kest3D::GetDevice(), nullptr); }},
                                      {nullptr, [] { EXPECT_FALSE(Kest3D::BeginScene()); }},
                                      {nullptr, [] { EXPECT_FALSE(Kest3D::IsRenderingDone()); }},
                                      {nullptr, [] { Kest3D::SetTexture(0, KEST_NONE); }},
                                  }},
                                 [this] { return ReadLog(); });
}

}  // namespace
