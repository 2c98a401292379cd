// label: texture
#include "KestSimple.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestManagers.h"
#include "KestMath.h"
#include "KestMatrix.h"
#include "KestNullDeviceEnv.h"
#include "KestTexture.h"
#include "KestThread.h"
#include "KestVector2.h"
#include "KestVector3.h"
#include "KestWorkArea.h"

namespace {

using Strings = std::vector<std::string>;

// Starts the math, texture and immediate-drawing managers on the null device, which records its
// calls as text. Tests draw, then compare that record and the vertices last handed over, so no
// pixels are needed.
class KestSimpleTest : public KestNullDeviceEnv {
protected:
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        StartLog();
        ASSERT_TRUE(KestStartManager(KestMath::Initialize));  // the turns' sine table
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestSimple::Initialize));
        // Width and height differ on purpose for the checks below: u is a texel column divided by
        // 64 and v a row divided by 32, so swapped divisors show up.
        picture_ = KestTexture::Create(64, 32, 0);
        ASSERT_NE(picture_, KEST_NONE);
        // Drops what the start-up itself recorded, so that a test sees just its own calls.
        ClearCalls();
    }
    // Stops the managers in the reverse of their start. A test may already have finalized
    // KestSimple, so that call has to bear being repeated.
    void TearDown() override
    {
        KestSimple::Finalize();
        KestTexture::Finalize();
        KestMath::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    // A running count that earlier draws have already raised; tests take the value before and
    // compare the difference.
    static u32 Polygons() { return g_system->polygonsThisSecond; }
    static void ExpectCorner(const KestVertex2D& v, f32 x, f32 y, f32 u, f32 w)
    {
        EXPECT_FLOAT_EQ(v.x, x);
        EXPECT_FLOAT_EQ(v.y, y);
        EXPECT_FLOAT_EQ(v.u0, u);
        EXPECT_FLOAT_EQ(v.v0, w);
    }
    KestHandle picture_ = KEST_NONE;
};

TEST_F(KestSimpleTest, BltDrawsOneFanWithTheHalfPixelShiftAndTexelsAsUV)
{
    // A model draw left depth on and culling by winding.
    Kest3D::SetRenderState(KestRS::ZEnable, KestZB::True);
    Kest3D::SetRenderState(KestRS::CullMode, KestCull::CCW);
    ClearCalls();
    const KestRect dst{100, 100, 64, 32}, src{0, 0, 64, 32};
    const u32 before = Polygons();
    KestTexture::Blt(picture_, &dst, &src, 0x80FF4020);

    const std::vector<KestVertex2D> v = DrawnVertices();
    ASSERT_EQ(v.size(), 4u);
    // The corners go clockwise from the top left. Corner 2 is 100 + 64 - 0.5 = 163.5 across and
    // 100 + 32 - 0.5 = 131.5 down.
    ExpectCorner(v[0], 99.5f, 99.5f, 0, 0);
    ExpectCorner(v[1], 163.5f, 99.5f, 1, 0);
    ExpectCorner(v[2], 163.5f, 131.5f, 1, 1);
    ExpectCorner(v[3], 99.5f, 131.5f, 0, 1);
    for (const KestVertex2D& c : v) {
        EXPECT_EQ(c.z, 0.0f);
        EXPECT_EQ(c.rhw, 1.0f);
        EXPECT_EQ(c.colour, 0x80FF4020u);
        EXPECT_EQ(c.u1, 0.0f);
    }
    EXPECT_EQ(Polygons() - before, 2u);
    // The unused stages are set to null as well, so a texture bound by an earlier draw can't leak
    // into this one.
    EXPECT_EQ(Calls("SetTexture"),
              (Strings{"SetTexture(0, texture)", "SetTexture(1, null)", "SetTexture(2, null)", "SetTexture(3, null)"}));
    EXPECT_EQ(Calls("DrawPrimitive"), (Strings{"DrawPrimitive(6, 0, 2)"}));
    // 52 bytes is one vertex: four floats of position, a 4-byte colour and four UV pairs of 8
    // bytes. The format 0x444 in the next check names the same parts, and the two must change
    // together.
    EXPECT_EQ(Calls("SetStreamSource"), (Strings{"SetStreamSource(0, buffer, 0, 52)"}));
    EXPECT_EQ(Calls("SetFVF"), (Strings{"SetFVF(0x444)"}));
    // Depth off and no culling, once: the second draw finds them cached.
    EXPECT_EQ(Calls("SetRenderState"), (Strings{"SetRenderState(7, 0)", "SetRenderState(22, 1)"}));
    KestTexture::Blt(picture_, &dst, &src, 0xFFFFFFFF);
    // The record was not cleared after the first draw, so a count still at 2 means the second draw
    // added no state call.
    EXPECT_EQ(Calls("SetRenderState").size(), 2u);
    // None, a free slot and a missing rectangle draw nothing.
    ClearCalls();
    KestTexture::Blt(KEST_NONE, &dst, &src, 0xFFFFFFFF);
    KestTexture::Blt(picture_ + 1, &dst, &src, 0xFFFFFFFF);
    KestTexture::Blt(picture_, &dst, nullptr, 0xFFFFFFFF);
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
}

TEST_F(KestSimpleTest, TurnsAboutTheCentreAndScalesToTheScreen)
{
    struct Case {
        i32 angle;
        f32 scale;
        f32 x0, y0, x2, y2;  // corners 0 and 2 as drawn
    };
    // {0, 0, 100, 50}: a quarter turn puts the top-left corner at (75, -25)
    // before the shift; a half turn swaps the corners.
    const Case cases[] = {
        {0, 1.0f, -0.5f, -0.5f, 99.5f, 49.5f},
        {16384, 1.0f, 74.5f, -25.5f, 24.5f, 74.5f},
        {32768, 1.0f, 99.5f, 49.5f, -0.5f, -0.5f},
        {0, 2.0f, -1.0f, -1.0f, 199.0f, 99.0f},
    };
    for (const Case& c : cases) {
        // The half-pixel shift comes before the scaling: at scale 2 the left edge is (0 - 0.5) * 2
        // = -1 and the right one (100 - 0.5) * 2 = 199. Shifting afterwards would give -0.5 and
        // 199.5.
        KestSystem::SetVirtualScreenSize(static_cast<i32>(640 * c.scale), static_cast<i32>(480 * c.scale), 640, 480);
        const KestRect dst{0, 0, 100, 50}, src{0, 0, 64, 32};
        // The turn is about the centre (50, 25). Corner 0 lies at (-50, -25) from it, a quarter
        // turn makes that (25, -50), and the sum is (75, -25).
        KestTexture::BltRotate(picture_, &dst, &src, 0xFFFFFFFF, c.angle);
        const std::vector<KestVertex2D> v = DrawnVertices();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_NEAR(v[0].x, c.x0, 1e-3) << c.angle << " " << c.scale;
        EXPECT_NEAR(v[0].y, c.y0, 1e-3) << c.angle << " " << c.scale;
        EXPECT_NEAR(v[2].x, c.x2, 1e-3) << c.angle << " " << c.scale;
        EXPECT_NEAR(v[2].y, c.y2, 1e-3) << c.angle << " " << c.scale;
        // The texels turn with the corners.
        EXPECT_FLOAT_EQ(v[0].u0, 0.0f);
        EXPECT_FLOAT_EQ(v[2].u0, 1.0f);
    }
}

TEST_F(KestSimpleTest, MultiTextureBindsOneStagePerTextureAndKeepsNoneAtZero)
{
    const KestHandle second = KestTexture::Create(16, 16, 0);
    const KestRect dst{10, 10, 16, 16};
    // Vertex 2 takes the far corner of each source: (32, 16) of the 64 x 32 picture gives 0.5 and
    // 0.5, and (16, 16) of the 16 x 16 second texture gives 1 and 1.
    const KestRect src[5] = {{0, 0, 32, 16}, {8, 8, 8, 8}, {4, 4, 4, 4}, {2, 2, 2, 2}, {1, 1, 1, 1}};
    struct Case {
        std::vector<KestHandle> handles;
        u32 count;
        Strings stages;
        f32 u1;  // vertex 2, second pair
    };
    const Case cases[] = {
        {{}, 0, {"SetTexture(0, null)", "SetTexture(1, null)", "SetTexture(2, null)", "SetTexture(3, null)"}, 0.0f},
        {{picture_, second},
         2,
         {"SetTexture(0, texture)", "SetTexture(1, texture)", "SetTexture(2, null)", "SetTexture(3, null)"},
         1.0f},
        {{picture_, KEST_NONE},
         2,
         {"SetTexture(0, texture)", "SetTexture(1, null)", "SetTexture(2, null)", "SetTexture(3, null)"},
         0.0f},
        // The record holds four pairs: a fifth texture is not drawn.
        {{picture_, second, second, second, second},
         5,
         {"SetTexture(0, texture)", "SetTexture(1, texture)", "SetTexture(2, texture)", "SetTexture(3, texture)"},
         1.0f},
    };
    for (const Case& c : cases) {
        ClearCalls();
        // With count 0 the handle array is empty and its pointer may be null, so the count has to
        // decide whether it is read. The fan is still drawn, untextured.
        KestTexture::BltMultiTexture(c.handles.data(), &dst, src, 0xFFFFFFFF, c.count);
        EXPECT_EQ(Calls("SetTexture"), c.stages) << c.count;
        const std::vector<KestVertex2D> v = DrawnVertices();
        ASSERT_EQ(v.size(), 4u);
        // A stage with KEST_NONE keeps its pair at 0 even though a source rectangle was passed for
        // it, since there is no texture size to divide by.
        EXPECT_FLOAT_EQ(v[2].u1, c.u1) << c.count;
        EXPECT_FLOAT_EQ(v[2].v1, c.u1) << c.count;
        if (c.count > 0) {
            EXPECT_FLOAT_EQ(v[2].u0, 0.5f);
            EXPECT_FLOAT_EQ(v[2].v0, 0.5f);
        } else {
            EXPECT_EQ(v[2].u0, 0.0f);
        }
    }
}

TEST_F(KestSimpleTest, PolygonsOutsideTheBufferAreRefusedAndTheArrayIsConvertedInPlace)
{
    std::vector<KestVertex2D> fan(257);
    for (KestVertex2D& v : fan) {
        v = {};
        v.x = 10.5f;
        v.u0 = 32.0f;
        v.rhw = 1.0f;
    }
    // A fan needs at least three points, and 257 is one more than the buffer takes.
    for (const u32 n : {0u, 2u, 257u}) KestSimple::DrawPolygon(fan.data(), n, &picture_, 1);
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
    EXPECT_EQ(fan[0].x, 10.5f);  // a refused call leaves the array alone

    KestSimple::DrawPolygon(fan.data(), 256, &picture_, 1);
    // A fan of n points makes n - 2 triangles, so the full 256 give 254.
    EXPECT_EQ(Calls("DrawPrimitive"), (Strings{"DrawPrimitive(6, 0, 254)"}));
    EXPECT_FLOAT_EQ(fan[0].x, 10.0f);
    EXPECT_FLOAT_EQ(fan[0].u0, 0.5f);
    // A second draw of the same array converts it again.
    KestSimple::DrawPolygon(fan.data(), 3, &picture_, 1);
    // The shift and the division are applied on top of the first result: 10.0 - 0.5 = 9.5, and 0.5
    // / 64. A caller that wants the same picture twice must fill the array again.
    EXPECT_FLOAT_EQ(fan[0].x, 9.5f);
    EXPECT_FLOAT_EQ(fan[0].u0, 0.5f / 64);

    // Lock checks the vertex count itself and answers null outside the range. Only the lock that
    // succeeded is paired with Unlock.
    EXPECT_EQ(KestSimple::Lock(257, 52), nullptr);
    EXPECT_EQ(KestSimple::Lock(0, 52), nullptr);
    EXPECT_NE(KestSimple::Lock(256, 52), nullptr);
    KestSimple::Unlock();
}

TEST_F(KestSimpleTest, ShapesAndOutlinesDrawTheirPointCounts)
{
    const KestVector2 centre{100, 100};
    const KestRect rect{0, 0, 10, 10}, src{0, 0, 64, 32};
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can't capture; the centre, rectangles and
        // texture all come in as arguments, whether a shape uses them or not.
        void (*draw)(const KestVector2& c, const KestRect& r, const KestRect& s, KestHandle t);
        const char* call;
        u32 added;
    };
    const Case cases[] = {
        {"triangle",
         [](const KestVector2& c, const KestRect&, const KestRect&, KestHandle t) {
             // Three u, v pairs in texels, one for each corner.
             const f32 texels[6] = {32, 0, 0, 32, 64, 32};
             KestSimple::DrawTriangle(c, 10, 0, texels, 0xFFFFFFFF, &t, 1);
         },
         "DrawPrimitive(6, 0, 1)", 1},
        {"circle",
         [](const KestVector2& c, const KestRect&, const KestRect& s, KestHandle t) {
             KestSimple::DrawCircle(c, 20, 10, 0, &s, 0xFFFFFFFF, &t, 1);
         },
         "DrawPrimitive(6, 0, 128)", 128},
        {"triangle frame",
         [](const KestVector2& c, const KestRect&, const KestRect&, KestHandle) {
             KestSimple::DrawTriangleFrame(c, 10, 0, 0xFFFFFFFF);
         },
         "DrawPrimitive(3, 0, 3)", 3},
        {"rect frame",
         [](const KestVector2&, const KestRect& r, const KestRect&, KestHandle) {
             // An outline is a line strip that returns to its start, so four sides take five
             // points. Each segment counts as one polygon in the statistics.
             KestSimple::DrawRectRotateFrame(r, 0, 0xFFFFFFFF);
         },
         "DrawPrimitive(3, 0, 4)", 4},
        {"circle frame",
         [](const KestVector2& c, const KestRect&, const KestRect&, KestHandle) {
             KestSimple::DrawCircleFrame(c, 20, 10, 0xFFFFFFFF);
         },
         "DrawPrimitive(3, 0, 128)", 128},
    };
    for (const Case& c : cases) {
        ClearCalls();
        const u32 before = Polygons();
        c.draw(centre, rect, src, picture_);
        EXPECT_EQ(Calls("DrawPrimitive"), Strings{c.call}) << c.what;
        EXPECT_EQ(Polygons() - before, c.added) << c.what;
    }

    // The triangle's first corner is straight up; the circle's centre takes
    // the middle of the source and its first rim point lies to the right.
    const KestVertex2D up = [] {
        KestSimple::DrawTriangle({100, 100}, 10, 0, nullptr, 0, nullptr, 0);
        // Also covers a draw with neither texels nor textures. at() throws if nothing was drawn,
        // where an index would read past the end.
        return DrawnVertices().at(0);
    }();
    EXPECT_NEAR(up.x, 99.5f, 1e-3);
    EXPECT_NEAR(up.y, 89.5f, 1e-3);
    KestSimple::DrawCircle(centre, 20, 10, 0, &src, 0xFFFFFFFF, &picture_, 1);
    const std::vector<KestVertex2D> disc = DrawnVertices();
    // The centre plus 129 rim points: 128 slices need the first rim point again at the end to
    // close the disc.
    ASSERT_EQ(disc.size(), 130u);
    EXPECT_FLOAT_EQ(disc[0].u0, 0.5f);
    EXPECT_FLOAT_EQ(disc[0].v0, 0.5f);
    // 100 + 20 - 0.5: the outer measure of 20 is the horizontal one. Its texel is the source's
    // right edge, 64 / 64 = 1.
    EXPECT_NEAR(disc[1].x, 119.5f, 1e-3);
    EXPECT_FLOAT_EQ(disc[1].u0, 1.0f);
    EXPECT_NEAR(disc[129].x, disc[1].x, 1e-3);

    // Outlines draw untextured; a strip needs two points.
    ClearCalls();
    KestVertex2D line[2] = {};
    KestSimple::DrawLineStrip(line, 1);
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
    KestSimple::DrawLineStrip(line, 2);
    EXPECT_EQ(Calls("DrawPrimitive"), (Strings{"DrawPrimitive(3, 0, 1)"}));
    EXPECT_EQ(Calls("SetTexture(0"), (Strings{"SetTexture(0, null)"}));
}

TEST_F(KestSimpleTest, TheBoxOutlineIsALineListInTheWorld)
{
    KestMatrix world;
    world.Identity();
    const u32 before = Polygons();
    KestSimple::DrawBox3D({0, 0, 0}, {1, 2, 3}, world, 0xFF00FF00);
    // Twelve lines of 16-byte vertices, passed straight from memory instead of through the shared
    // vertex buffer. These points are in world space, so they carry no rhw.
    EXPECT_EQ(Calls("DrawPrimitiveUP"), (Strings{"DrawPrimitiveUP(2, 12, 16)"}));
    EXPECT_EQ(Calls("SetFVF"), (Strings{"SetFVF(0x42)"}));
    EXPECT_EQ(Calls("SetSoftwareVertexProcessing"), (Strings{"SetSoftwareVertexProcessing(1)"}));
    // Lighting off and no culling are the device's start-up states, cached.
    EXPECT_EQ(Calls("SetRenderState"), (Strings{"SetRenderState(7, 1)"}));
    EXPECT_EQ(Polygons() - before, 12u);
    // Mirrors the 16-byte layout of the drawn vertices. The size check must pass before the bytes
    // are read through this type.
    struct BoxVertex {
        f32 x, y, z;
        u32 colour;
    };
    const std::vector<std::uint8_t>& bytes = plat::NullGpu().lastVertices;
    ASSERT_EQ(bytes.size(), 24 * sizeof(BoxVertex));
    const auto* v = reinterpret_cast<const BoxVertex*>(bytes.data());
    // Every edge runs along one axis from the a side to the b side.
    for (u32 e = 0; e < 12; ++e) {
        const BoxVertex &p = v[2 * e], &q = v[2 * e + 1];
        // The two corners differ on all three axes, so an edge that joins the wrong corners
        // changes two or three coordinates, and one of no length changes none.
        const int changed = (p.x != q.x) + (p.y != q.y) + (p.z != q.z);
        EXPECT_EQ(changed, 1) << e;
        EXPECT_EQ(p.colour, 0xFF00FF00u);
    }
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[1].x, 1.0f);
    EXPECT_EQ(v[23].z, 3.0f);
}

TEST_F(KestSimpleTest, TheBufferFollowsTheDeviceThroughLossAndReset)
{
    const KestRect dst{0, 0, 8, 8}, src{0, 0, 8, 8};
    // The device's own reset runs the hooks; a buffer left alive would make
    // the reset fail.
    Kest3D::ResetDevice(1);
    EXPECT_EQ(Calls("Reset(").size(), 1u);
    // The last ten characters of the record are the result code; all zeros is success.
    EXPECT_EQ(Calls("Reset(")[0].substr(Calls("Reset(")[0].size() - 10), "0x00000000");
    KestTexture::Blt(picture_, &dst, &src, 0xFFFFFFFF);
    EXPECT_EQ(Calls("DrawPrimitive").size(), 1u);

    // A buffer that cannot be made again turns drawing off, silently, until
    // a later reset brings it back.
    ClearCalls();
    // The hooks are called by hand in the order of a real loss, giving up the buffer first, so
    // that the failure can be set between the two.
    KestSimple::OnLostDevice();
    plat::NullGpu().failCreateVertexBuffer = true;
    KestSimple::OnResetDevice();
    KestTexture::Blt(picture_, &dst, &src, 0xFFFFFFFF);
    KestSimple::DrawRectRotateFrame(dst, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
    // The missing buffer is noticed before any texture is bound, so a skipped draw leaves the
    // device state as it was.
    EXPECT_TRUE(Calls("SetTexture").empty());
    plat::NullGpu().failCreateVertexBuffer = false;
    // No second loss call comes before this one: the failed attempt left nothing to release, and
    // the hook can simply be tried again.
    KestSimple::OnResetDevice();
    KestTexture::Blt(picture_, &dst, &src, 0xFFFFFFFF);
    EXPECT_EQ(Calls("DrawPrimitive").size(), 1u);
    // The log is closed before it is read back. The search stops at the bracket, so the text after
    // it is not compared.
    KestLog::Close();
    EXPECT_NE(ReadLog().find("頂点バッファの生成に失敗 ["), std::string::npos);
}

TEST_F(KestSimpleTest, AFailedBufferFailsTheStartAndFinalizeIsQuietWithoutIt)
{
    // The fixture has already started the class, so its buffer goes first and the failing start
    // begins from nothing.
    KestSimple::Finalize();
    plat::NullGpu().failCreateVertexBuffer = true;
    EXPECT_FALSE(KestStartManager(KestSimple::Initialize));
    // A failed start must leave the pointer null, as the Finalize below runs without a buffer to
    // release.
    EXPECT_EQ(g_workArea->simple.buffer, nullptr);
    plat::NullGpu().failCreateVertexBuffer = false;
    KestSimple::Finalize();
    KestLog::Close();
    const std::string log = ReadLog();
    EXPECT_NE(log.find("頂点バッファの生成に失敗 ["), std::string::npos);
    EXPECT_NE(log.find("KestSimpleクラスの解放"), std::string::npos);
}

// The second boot phase starts the immediate drawer after the device and
// sets the 2D defaults.
class KestSimpleBootTest : public KestNullDeviceEnv {
protected:
    // Set in the constructor because the test framework runs it before SetUp. The device is left
    // for KestSystem::Start to make.
    KestSimpleBootTest() { startDevice_ = false; }
};

TEST_F(KestSimpleBootTest, StartSetsTheTwoDDefaults)
{
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
    ASSERT_TRUE(KestStartManager(KestThread::Initialize));
    ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
    struct Seen {
        // Starts at 1 because the expected value is 0: a hook that was never called then fails the
        // check.
        u8 on = 1;
        f32 x = 0, y = 0, value = 0;
    };
    // Static so that the lambdas below can write to them without capturing, which a plain function
    // pointer requires.
    static Seen zoom, perspective;
    zoom = perspective = {};
    Kest3D::Links().setZoom[KEST2D_POINT] = [](u8 on, f32 x, f32 y, f32 s) { zoom = {on, x, y, s}; };
    Kest3D::Links().setPerspective[KEST2D_POINT] = [](u8 on, f32 x, f32 y, f32 f) { perspective = {on, x, y, f}; };
    // Both offsets are moved away from their defaults first; otherwise the checks after the start
    // could pass without it having set them.
    KestTexture::SetTexelOffset(0.0f);
    KestTexture::SetPositionOffset(0.0f);

    ASSERT_TRUE(KestSystem::Start());
    EXPECT_EQ(KestTexture::GetPositionOffset(), -0.5f);
    EXPECT_EQ(KestTexture::GetTexelOffset(), 0.5f);
    EXPECT_EQ(zoom.on, 0);
    // 320 and 240 are the middle of a 640 x 480 screen. Zoom and perspective share this centre and
    // are both off.
    EXPECT_EQ(zoom.x, 320.0f);
    EXPECT_EQ(zoom.y, 240.0f);
    EXPECT_EQ(zoom.value, 1.0f);
    EXPECT_EQ(perspective.on, 0);
    EXPECT_EQ(perspective.x, 320.0f);
    EXPECT_EQ(perspective.y, 240.0f);
    EXPECT_EQ(perspective.value, 100.0f);
    EXPECT_NE(g_workArea->simple.buffer, nullptr);

    // Everything the start made is stopped again, in the program's order.
    KestThread::ExitAll();
    KestManagers_Stop();
    // Comes last: the threads are ended before the managers stop, and the thread manager itself,
    // started first by this test, outlives them.
    KestThread::Finalize();
}

}  // namespace
