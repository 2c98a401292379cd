// label: graphics3d
#include <cstring>
#include <string>
#include <vector>

#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"

#include "KestLine3D.h"
#include "KestPoint3D.h"
#include "KestPrimitive3D.h"
#include "KestSprite3D.h"
#include "KestSystemBlock.h"
#include "KestTexture.h"
#include "KestWorkArea.h"

namespace {

// The 3D point, line and triangle buffers and the 3D sprites on the null
// device.
class KestBuffer3DTest : public KestNullDeviceEnv {
protected:
    // The flag is set in the constructor because gtest runs SetUp afterwards, so it is already in
    // place when the base class starts the environment.
    KestBuffer3DTest() { startMath_ = true; }
    void SetUp() override
    {
        // The device environment comes first because the managers create their resources on it.
        // The 3D sprites come last, since each one draws through a triangle buffer and uses
        // textures.
        KestNullDeviceEnv::SetUp();
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestPoint3D::Initialize));
        ASSERT_TRUE(KestStartManager(KestLine3D::Initialize));
        ASSERT_TRUE(KestStartManager(KestPrimitive3D::Initialize));
        ASSERT_TRUE(KestStartManager(KestSprite3D::Initialize));
    }
    void TearDown() override
    {
        // The managers end in the reverse order, so the sprites go while the triangle buffers and
        // textures they refer to still have their managers.
        KestSprite3D::Finalize();
        KestPrimitive3D::Finalize();
        KestLine3D::Finalize();
        KestPoint3D::Finalize();
        KestTexture::Finalize();
        KestNullDeviceEnv::TearDown();
    }

    // Records whose every float tells its index: x = i, u0 = 100 + i ...
    static std::vector<KestVertex3D> Records(u32 n)
    {
        std::vector<KestVertex3D> v(n);
        for (u32 i = 0; i < n; ++i) {
            f32* f = &v[i].x;
            // Float k of record i is i + 100k over the 12 floats of the 48-byte record. The pair
            // u0, v0 are floats 4 and 5, so record 2 has u0 = 402 and v0 = 502.
            for (u32 k = 0; k < 12; ++k) f[k] = f32(i) + 100.0f * k;
            // The colour shares the place of float 3, so it must be written after the loop or the
            // pattern would overwrite it.
            v[i].colour = 0xFF000000u | i;
        }
        return v;
    }
    // The kept vertices of a triangle buffer, widened to whole records.
    static std::vector<KestVertex3D> Kept(KestHandle buffer)
    {
        const KestPrimitive3DSlot* s = KestPrimitive3D::GetSlot(buffer);
        // A missing slot gives an empty list. The records start out zeroed, so the fields a buffer
        // type does not keep read as 0.
        std::vector<KestVertex3D> out(s ? s->count : 0);
        // The kept bytes are packed at the buffer's own vertex size, which can be smaller than a
        // whole record, so they are copied one vertex at a time.
        for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], s->kept + i * s->vertexSize, s->vertexSize);
        return out;
    }
};

TEST_F(KestBuffer3DTest, RoomTestsLeaveOneVertexOfPointsAndLinesAndFillTrianglesExactly)
{
    const std::vector<KestVertex3D> v = Records(12);
    // Points and lines are accepted only while the new total stays below the room, triangles also
    // when it equals the room. Lines of 4 take one line (2 < 4) and refuse the second (4 is not
    // below 4); lines of 5 take two (4 < 5). Triangles of 6 take two, since 6 fits 6 exactly.
    const struct {
        const char* what;
        KestHandle h;
        bool (*push)(KestHandle, const KestVertex3D*, u32);
        u32 (*count)(KestHandle);
        u32 accepted;  // units, pushed one at a time
    } cases[] = {
        {"points of 4", KestPoint3D::Create(4), KestPoint3D::Push,
         [](KestHandle h) { return KestPoint3D::GetSlot(h)->count; }, 3},
        {"lines of 4", KestLine3D::Create(4), KestLine3D::Push,
         [](KestHandle h) { return KestLine3D::GetSlot(h)->count; }, 1},
        {"lines of 5", KestLine3D::Create(5), KestLine3D::Push,
         [](KestHandle h) { return KestLine3D::GetSlot(h)->count; }, 2},
        {"triangles of 6", KestPrimitive3D::Create(6, 0), KestPrimitive3D::Push,
         [](KestHandle h) { return KestPrimitive3D::GetSlot(h)->count; }, 2},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.h, KEST_NONE) << c.what;
        // The limit of 10 ends the loop even if a push never refuses.
        u32 units = 0;
        while (units < 10 && c.push(c.h, v.data(), 1)) ++units;
        EXPECT_EQ(units, c.accepted) << c.what;
        // The buffer is at its limit by now, yet a push of no units succeeds, because nothing has
        // to fit.
        EXPECT_TRUE(c.push(c.h, v.data(), 0)) << c.what;
        EXPECT_FALSE(c.push(KEST_NONE, v.data(), 1)) << c.what;
    }
    // The count is in vertices, so the one accepted line shows as 2.
    EXPECT_EQ(KestLine3D::GetSlot(cases[1].h)->count, 2u);
    // Each triangle looked at counts, the refused ones too.
    EXPECT_EQ(KestPrimitive3D::GetRequestedCount(cases[3].h), 9u);
}

TEST_F(KestBuffer3DTest, APushKeepsTheLeadingBytesOfEachRecordInOrder)
{
    const std::vector<KestVertex3D> v = Records(6);
    const KestHandle points = KestPoint3D::Create(10);
    ASSERT_TRUE(KestPoint3D::Push(points, v.data(), 3));
    const KestPoint3DSlot* p = KestPoint3D::GetSlot(points);
    // A point keeps 16 bytes, its position and colour, so three points fill 48.
    ASSERT_EQ(p->bytes, 48u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(p->kept + 16 * i, &v[i], 16), 0) << i;
    // The byte just after the third point is still zero, so the push wrote no further than it had
    // to.
    EXPECT_EQ(p->kept[48], 0);

    // Type 1 keeps position, colour and the first pair; two triangles into
    // room for one keep the first and count six requested.
    const KestHandle tris = KestPrimitive3D::Create(3, 1);
    // A false result does not mean that nothing was stored: the triangles that fitted stay in the
    // buffer.
    EXPECT_FALSE(KestPrimitive3D::Push(tris, v.data(), 2));
    const std::vector<KestVertex3D> kept = Kept(tris);
    ASSERT_EQ(kept.size(), 3u);
    // Twelve bytes of position, four of colour and eight for one texture pair make 24.
    EXPECT_EQ(KestPrimitive3D::GetSlot(tris)->vertexSize, 24u);
    // In Direct3D's vertex format flags this is position (0x002), diffuse colour (0x040) and one
    // texture pair (0x100).
    EXPECT_EQ(KestPrimitive3D::GetSlot(tris)->fvf, 0x142u);
    EXPECT_EQ(kept[2].x, 2.0f);
    EXPECT_EQ(kept[2].u0, 402.0f);
    EXPECT_EQ(kept[2].v0, 502.0f);
    // The second pair is not part of type 1, so the zero comes from the cleared record in Kept,
    // not from the buffer.
    EXPECT_EQ(kept[2].u1, 0.0f);
    EXPECT_EQ(KestPrimitive3D::GetRequestedCount(tris), 6u);
    // The reset clears the requested total along with the stored bytes, so both start again from
    // zero.
    KestPrimitive3D::ResetCount(tris);
    EXPECT_EQ(KestPrimitive3D::GetSlot(tris)->bytes, 0u);
    EXPECT_EQ(KestPrimitive3D::GetRequestedCount(tris), 0u);

    // Type 5 is refused before any buffer exists; type 4, with four texture pairs, is created in
    // the next test.
    EXPECT_EQ(KestPrimitive3D::Create(3, 5), KEST_NONE);
}

TEST_F(KestBuffer3DTest, CreationMakesADynamicDefaultPoolBufferAndAFailureGivesTheSlotBack)
{
    StartLog();
    // Clearing the recorded calls leaves only the creation below in the list.
    ClearCalls();
    const KestHandle h = KestPrimitive3D::Create(6, 4);
    // The size is 6 vertices of 48 bytes, 288. Usage 0x208 is dynamic (0x200) plus write-only
    // (0x008), format 0x442 has four texture pairs, and the final 0 is the default pool.
    EXPECT_EQ(Calls("CreateVertexBuffer"), std::vector<std::string>{"CreateVertexBuffer(288, 0x208, 0x442, 0)"});
    // The device keeps refusing until the flag is cleared, so both kinds of buffer meet the
    // failure.
    plat::NullGpu().failCreateVertexBuffer = true;
    EXPECT_EQ(KestPoint3D::Create(4), KEST_NONE);
    EXPECT_EQ(KestPrimitive3D::Create(4, 0), KEST_NONE);
    plat::NullGpu().failCreateVertexBuffer = false;
    // Getting slot 0 for the point and h + 1 for the triangles shows that the failed creates did
    // not keep the slots they had taken.
    EXPECT_EQ(KestPoint3D::Create(4), 0u);
    EXPECT_EQ(KestPrimitive3D::Create(4, 0), h + 1);
    const std::string log = Log();
    EXPECT_NE(log.find("頂点バッファの生成に失敗"), std::string::npos);
    EXPECT_NE(log.find(" VERTEX COUNT [ 6 ] : VERTEX SIZE [ 48BYTE ] : "), std::string::npos);
}

TEST_F(KestBuffer3DTest, DrawsWithItsWorldAndCountsItsPrimitives)
{
    const std::vector<KestVertex3D> v = Records(6);
    const KestHandle lines = KestLine3D::Create(8);
    const KestHandle tris = KestPrimitive3D::Create(6, 2);
    ClearCalls();
    // An empty buffer must issue no draw call at all, not a draw of zero primitives.
    KestLine3D::Rendering(lines);
    KestPrimitive3D::Rendering(tris);
    EXPECT_TRUE(Calls("Draw").empty());  // nothing pushed

    KestLine3D::Push(lines, v.data(), 2);
    KestLine3D::Update(lines);
    // This gives the line buffer a world matrix with the position 1, 2, 3, which is looked for in
    // the recorded calls below.
    KestLine3D::TransformReset(lines);
    KestLine3D::SetPosition(lines, 1, 2, 3);
    KestLine3D::TransformUpdate(lines);
    KestPrimitive3D::Push(tris, v.data(), 2);
    KestPrimitive3D::Update(tris);
    // The counter adds up over draws, so it is zeroed to count only the two below.
    g_system->polygons3DThisSecond = 0;
    ClearCalls();
    KestLine3D::Rendering(lines);
    // The calls are copied before the triangles are drawn, so a world matrix found in them can
    // only come from the line buffer.
    const std::vector<std::string> lineCalls = Calls("");
    KestPrimitive3D::Rendering(tris);
    // The first argument is the Direct3D primitive type, 2 for a line list and 4 for a triangle
    // list. The last counts primitives, not vertices: 4 line vertices make 2 lines and 6 triangle
    // vertices make 2 triangles.
    EXPECT_EQ(Calls("DrawPrimitive"), (std::vector<std::string>{"DrawPrimitive(2, 0, 2)", "DrawPrimitive(4, 0, 2)"}));
    // Lines carry no texture pair, while a type 2 triangle buffer carries two.
    EXPECT_EQ(Calls("SetFVF"), (std::vector<std::string>{"SetFVF(0x42)", "SetFVF(0x242)"}));
    // Two lines and two triangles: lines are added to the polygon counter as well.
    EXPECT_EQ(g_system->polygons3DThisSecond, 4u);
    bool worldMoved = false;
    // State 256 is Direct3D's world matrix, and its last row holds the translation, hence the
    // search for 1 2 3 1.
    for (const std::string& c : lineCalls)
        worldMoved |= c.find("SetTransform(256") == 0 && c.find("/ 1 2 3 1)") != c.npos;
    EXPECT_TRUE(worldMoved);
    // Only the bytes in use are locked for triangles; points and lines lock all.
    EXPECT_EQ(plat::NullGpu().lastVertices.size(), 6u * 32u);
    EXPECT_EQ(std::memcmp(plat::NullGpu().lastVertices.data() + 32 * 5, &v[5], 32), 0);
}

TEST_F(KestBuffer3DTest, ALostAndResetDeviceDrawsTheSameVerticesWithoutANewPush)
{
    const std::vector<KestVertex3D> v = Records(6);
    const KestHandle points = KestPoint3D::Create(8);
    const KestHandle tris = KestPrimitive3D::Create(6, 3);
    // Five points in room for eight leave the buffer partly filled, so the restore must bring back
    // the count as well as the bytes.
    KestPoint3D::Push(points, v.data(), 5);
    KestPoint3D::Update(points);
    KestPrimitive3D::Push(tris, v.data(), 2);
    KestPrimitive3D::Update(tris);
    KestPoint3D::Rendering(points);
    // This is a copy of the bytes the device received, kept to compare with the draw after the
    // reset.
    const std::vector<u8> pointBytes = plat::NullGpu().lastVertices;
    KestPrimitive3D::Rendering(tris);
    const std::vector<u8> triBytes = plat::NullGpu().lastVertices;

    // The device refuses its reset while a default-pool buffer is alive, so
    // a clean reset shows that every buffer was given back first.
    plat::GpuForceDeviceLost();
    Kest3D::ResetDevice(1);
    // No message box means the reset went through without an error being shown to the user.
    EXPECT_TRUE(Calls("MessageBox").empty());
    EXPECT_EQ(KestPoint3D::GetSlot(points)->count, 5u);
    // Without this the comparison could pass on bytes left from before the reset, if the draw did
    // nothing.
    plat::NullGpu().lastVertices.clear();
    KestPoint3D::Rendering(points);
    EXPECT_EQ(plat::NullGpu().lastVertices, pointBytes);
    KestPrimitive3D::Rendering(tris);
    EXPECT_EQ(plat::NullGpu().lastVertices, triBytes);
    EXPECT_EQ(Log().find("頂点バッファのリストアに失敗"), std::string::npos);
}

TEST_F(KestBuffer3DTest, ReleaseFreesTheSlotAndFinalizeEveryUsedOne)
{
    StartLog();
    const KestHandle a = KestPoint3D::Create(4);
    const KestHandle b = KestLine3D::Create(4);
    // An invalid handle is answered with false, just like the handle already released further
    // down.
    EXPECT_FALSE(KestPoint3D::ReleaseQuiet(KEST_NONE));
    KestPoint3D::Release(a);
    EXPECT_FALSE(KestPoint3D::ReleaseQuiet(a));
    // The freed slot is the first one free, so the next create returns the same handle.
    EXPECT_EQ(KestPoint3D::Create(4), a);
    // The line buffer was never released by hand, so Finalize has to find it and log its destroy
    // line.
    KestLine3D::Finalize();
    const std::string log = Log();
    EXPECT_NE(log.find("KestPoint3D::Release"), std::string::npos);
    EXPECT_NE(log.find("Line3D Destroy [ No." + std::to_string(b) + " ]"), std::string::npos);
    // The line manager is started again so that TearDown finds it as SetUp left it.
    ASSERT_TRUE(KestStartManager(KestLine3D::Initialize));
}

// The 3D sprites' shapes on a 64 x 32 texture with no texel offset: u = x /
// 64, v = y / 32.
class KestSprite3DTest : public KestBuffer3DTest {
protected:
    void SetUp() override
    {
        KestBuffer3DTest::SetUp();
        // A zero offset makes the texture coordinates plain quotients of the texture size, which
        // the exact values below depend on.
        KestTexture::SetTexelOffset(0.0f);
        texture_ = KestTexture::Create(64, 32, 1);
        // The 600 is room in vertices, enough for several shapes in one test, and type 1 keeps a
        // single texture pair to check.
        sprite_ = KestSprite3D::Create(600, 1);
        ASSERT_NE(sprite_, KEST_NONE);
        KestSprite3D::AttachTexture(sprite_, 0, texture_);
        identity_.Reset();
        identity_.Update();
    }
    // The shapes are read from the kept vertices of the sprite's triangle buffer, so no Update or
    // draw is needed first.
    std::vector<KestVertex3D> Shape() const { return Kept(KestSprite3D::GetPrimitive(sprite_)); }

    KestHandle texture_ = KEST_NONE;
    KestHandle sprite_ = KEST_NONE;
    KestTransform identity_;
    // The last two numbers are width and height: u runs from 16 / 64 to (16 + 32) / 64, and v from
    // 8 / 32 to (8 + 16) / 32.
    const KestRect rect_{16, 8, 32, 16};  // u 0.25-0.75, v 0.25-0.75
};

// The label names the corner, since a failure reported from this shared helper would not show
// which vertex was wrong.
void ExpectVertex(const KestVertex3D& v, f32 x, f32 y, f32 z, f32 u, f32 vv, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.u0, u, 1e-6f) << what;
    EXPECT_NEAR(v.v0, vv, 1e-6f) << what;
}

TEST_F(KestSprite3DTest, ASquareHasItsLeftTexelsOnPlusXAndMovesWithItsTransform)
{
    // Width 2 and height 4 about the origin put the corners at x = 1 or -1 and y = 2 or -2.
    KestSprite3D::DrawSquare(sprite_, &identity_, 0, 0, 0, 2, 4, &rect_, 0xFF112233, 1);
    std::vector<KestVertex3D> v = Shape();
    ASSERT_EQ(v.size(), 6u);
    ExpectVertex(v[0], 1, 2, 0, 0.25f, 0.25f, "A");
    ExpectVertex(v[1], -1, 2, 0, 0.75f, 0.25f, "B");
    ExpectVertex(v[2], -1, -2, 0, 0.75f, 0.75f, "C");
    ExpectVertex(v[4], 1, -2, 0, 0.25f, 0.75f, "D");
    // The second triangle ends on corner A again, closing the square with six vertices and no
    // index buffer.
    EXPECT_EQ(v[5].x, v[0].x);
    EXPECT_EQ(v[0].colour, 0xFF112233u);

    // The transform's position moves the square but not the ring or the cylinder.
    KestTransform moved;
    moved.Reset();
    moved.SetPosition(5, 0, 0);
    moved.Update();
    // Emptying the buffer makes the new square start at index 0; the shapes drawn after it are
    // appended in order.
    KestSprite3D::ResetBuffer(sprite_);
    KestSprite3D::DrawSquare(sprite_, &moved, 0, 0, 1, 2, 4, &rect_, 0xFFFFFFFF, 1);
    KestSprite3D::DrawRing(sprite_, &moved, 0, 0, 1, &rect_, 1, 2, 0xFF0000FF, 0xFFFF0000, 4, 1.0f, 1);
    KestSprite3D::DrawCylinder(sprite_, &moved, 0, 0, 1, &rect_, 1, 2, 0xFFFFFFFF, 4, 1.0f, 1);
    v = Shape();
    // With 4 segments of two triangles each, the ring takes vertices 6 to 29 and the cylinder 30
    // to 53.
    ASSERT_EQ(v.size(), 6u + 24u + 24u);
    // The transform's 5 plus half the width of 2 gives 6.
    EXPECT_NEAR(v[0].x, 6.0f, 1e-5f);
    EXPECT_NEAR(v[0].z, 1.0f, 1e-5f);
    // Ring segment 0 runs from -16384 to 0: P at (0, -r2), Q at (r2, 0), S at (0, -r1).
    ExpectVertex(v[6], 0, -2, 1, 0.25f, 0.75f, "ring P");
    // A full turn is 65536, so each of the 4 segments covers 16384, a quarter turn. The step from
    // P to Q moves along the outer circle of radius 2.
    ExpectVertex(v[7], 2, 0, 1, 0.25f, 0.25f, "ring Q");
    ExpectVertex(v[8], 0, -1, 1, 0.75f, 0.75f, "ring S");
    // The first colour passed belongs to the inner edge and the second to the outer, so P on the
    // outer edge has the second.
    EXPECT_EQ(v[6].colour, 0xFFFF0000u);
    EXPECT_EQ(v[8].colour, 0xFF0000FFu);
    // Cylinder segment 0: P at angle -16384 on the -h end, Q on the +h end.
    ExpectVertex(v[30], 0, -1, 0, 0.75f, 0.25f, "cylinder P");
    // The length of 2 is split evenly about z = 1, which puts the ends at z = 0 and z = 2. Along
    // it u falls from 0.75 to 0.25, while v runs around the side.
    ExpectVertex(v[31], 0, -1, 2, 0.25f, 0.25f, "cylinder Q");
    ExpectVertex(v[32], 1, 0, 2, 0.25f, 0.75f, "cylinder S");
}

TEST_F(KestSprite3DTest, RibbonsWidenAcrossTheirPlaneAndRunVDownTheirLength)
{
    // Two points 4 apart on the x axis make one segment. The width of 1 is applied to each side of
    // the centre line, so the ribbon is 2 across.
    const f32 x[2] = {0, 4}, y[2] = {0, 0}, z[2] = {3, 3}, w[2] = {1, 1};
    const u32 angle[2] = {0, 0};
    const KestColor colour[2] = {0xFF000001, 0xFF000002};
    KestSprite3D::DrawRibbonXY(sprite_, x, y, z, w, angle, colour, 2, &rect_);
    KestSprite3D::DrawRibbonXZ(sprite_, x, y, z, w, angle, colour, 2, &rect_);
    KestSprite3D::DrawRibbonYZ(sprite_, x, y, z, w, angle, colour, 1, &rect_);  // one point: nothing
    const std::vector<KestVertex3D> v = Shape();
    // Each of the first two ribbons adds one segment of six vertices, and the single-point ribbon
    // adds none.
    ASSERT_EQ(v.size(), 12u);
    ExpectVertex(v[0], 0, -1, 3, 0.25f, 0.25f, "XY A");
    ExpectVertex(v[1], 0, 1, 3, 0.75f, 0.25f, "XY B");
    ExpectVertex(v[2], 4, -1, 3, 0.25f, 0.75f, "XY C");
    ExpectVertex(v[4], 4, 1, 3, 0.75f, 0.75f, "XY D");
    // The second triangle ends on B, the corner it shares with the first.
    EXPECT_EQ(v[5].y, v[1].y);
    // Colours belong to points, so C, at the second point, takes the second one.
    EXPECT_EQ(v[2].colour, 0xFF000002u);
    // In the XZ plane the width goes along z, so corner A lies at 3 - 1 = 2 and y stays 0.
    ExpectVertex(v[6], 0, 0, 2, 0.25f, 0.25f, "XZ A");
}

TEST_F(KestSprite3DTest, RenderingBindsTheFourStagesAndAFullBufferDropsTheRest)
{
    // Stages run from 0 to 3, so 4 and -1 lie just outside at either end and must be ignored.
    KestSprite3D::AttachTexture(sprite_, 4, texture_);
    KestSprite3D::AttachTexture(sprite_, -1, texture_);
    const KestHandle small = KestSprite3D::Create(9, 1);
    KestSprite3D::DrawSquare(small, &identity_, 0, 0, 0, 1, 1, &rect_, 0xFFFFFFFF, 1);
    const KestRect four[4] = {rect_, rect_, rect_, rect_};
    KestSprite3D::DrawSquare(small, &identity_, 0, 0, 0, 1, 1, four, 0xFFFFFFFF, 9);  // keeps one triangle
    // The first square fills 6 of the 9 vertices. One triangle of the second still fits, and its
    // other one is dropped.
    EXPECT_EQ(KestPrimitive3D::GetSlot(KestSprite3D::GetPrimitive(small))->count, 9u);
    KestSprite3D::Update(small);
    KestSprite3D::AttachTexture(small, 2, texture_);
    ClearCalls();
    KestSprite3D::Rendering(small);
    const std::vector<std::string> textures = Calls("SetTexture(");
    // Only stage 2 has a texture, yet all four stages are set, so a texture from an earlier draw
    // cannot stay bound.
    EXPECT_EQ(textures.size(), 4u);
    // The half square is drawn as well: 9 vertices make 3 triangles.
    EXPECT_EQ(Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4, 0, 3)"});
    KestSprite3D::Release(small);
    EXPECT_EQ(KestSprite3D::GetPrimitive(small), KEST_NONE);
    // The slot was already given up by Release, so Delete has nothing to do and says so.
    EXPECT_FALSE(KestSprite3D::Delete(small));

    // With no triangle buffer left the create fails and takes no slot.
    g_workArea->primitive3D.count = 1;
    // Taking a slot and giving it straight back shows which index is next, to compare with after
    // the failed create.
    const KestHandle before = KestSprite3D::AllocSlot();
    KestSprite3D::Delete(before);
    KestSprite3D::ClearSlot(before);
    EXPECT_EQ(KestSprite3D::Create(6, 1), KEST_NONE);
    // Getting the same index again shows that the failed create left its sprite slot free.
    EXPECT_EQ(KestSprite3D::AllocSlot(), before);
}

}  // namespace
