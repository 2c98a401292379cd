// label: primitive
// The batched 2D buffers on the null device: what a push stores, in which
// order a buffer draws, and how a buffer lives through a device loss.
#include "KestPrimitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestLateCalls.h"
#include "KestManagerStart.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestNullDeviceEnv.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/window/PlatMessageBox.h"

namespace {

// Pushed depths run from 0 to 65535 and are stored as 0 to 1, so the default depth 32767 is
// expected back as about 0.5.
constexpr f32 kInv65535 = 1.0f / 65535.0f;

// A vertex with rhw 1. The default depth 32767 is the neutral one, at which the perspective leaves
// x and y where they are.
KestVertex2D V(f32 x, f32 y, f32 z = 32767.0f, KestColor colour = 0xFFFFFFFF)
{
    return KestVertex2DAt(x, y, z, 1.0f, colour);
}

// Runs the primitive manager on the recording device, so a test can push, draw and then read back
// the exact bytes and calls. The log is opened before the manager starts, and the manager ends
// before the device does, while its vertex buffers can still be released.
class KestPrimitiveTest : public KestNullDeviceEnv {
protected:
    void SetLinks() override
    {
        // Boxes are answered automatically so that a failure path cannot stop the run, and the
        // record is emptied so that a later check for no boxes speaks of this test alone.
        plat::SetMessageBoxAuto(true);
        plat::ClearRecordedMessageBoxes();
    }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be tested for
        // before the manager is started.
        if (HasFatalFailure()) return;
        StartLog();
        ASSERT_TRUE(KestStartManager(KestPrimitive::Initialize));
    }
    void TearDown() override
    {
        KestPrimitive::Finalize();
        KestNullDeviceEnv::TearDown();
    }

    // Update and Rendering, then the vertices the draw read (type 4 buffers).
    static std::vector<KestVertex2D> Drawn(KestHandle h)
    {
        // Cleared first so that a buffer which issues no draw gives an empty result and not the
        // vertices of the draw before it. The buffer itself is not reset: its content stays, and a
        // later push adds to it.
        plat::NullGpu().lastVertices.clear();
        // With the old calls gone, a count of one in a test means one call from this draw.
        ClearCalls();
        KestPrimitive::Update(h);
        KestPrimitive::Rendering(h);
        return DrawnVertices();
    }
};

// ---------------------------------------------------------------------------
// Transform: perspective, zoom, virtual-screen scale.

TEST_F(KestPrimitiveTest, PerspectiveZoomAndScaleMoveVerticesAsTheStateSays)
{
    // One setting of perspective and zoom with the place where a vertex pushed at (420, 240), 100
    // right of the centre, must land.
    struct Case {
        const char* name;
        u8 perspective;
        u8 zoom;
        f32 zoomScale;
        f32 depth;
        f32 x, y;    // expected position
        f32 z, rhw;  // expected depth and rhw (NaN: not checked)
    };
    // NaN marks a value that is not checked; it has to be tested with isnan, since NaN compares
    // unequal even to itself.
    const f32 any = std::numeric_limits<f32>::quiet_NaN();
    // The expected places follow 320 + 100 / (1 + (depth - 32767) * 100 / 65535). At 33422.35 the
    // depth is 655.35 past neutral, so the divisor is 2 and x becomes 370; a zoom of 2 then brings
    // it back to 420. With perspective on, the stored rhw is one over the stored depth, 1 / 0.5 =
    // 2 at the neutral depth.
    const Case cases[] = {
        {"plain", 0, 0, 1.0f, 32767.0f, 420.0f, 240.0f, 32767.0f * kInv65535, 1.0f},
        {"perspective, neutral depth", 1, 0, 1.0f, 32767.0f, 420.0f, 240.0f, 0.5f, 2.0f},
        {"perspective halves the distance", 1, 0, 1.0f, 33422.35f, 370.0f, 240.0f, any, any},
        {"zoom doubles the distance", 0, 1, 2.0f, 32767.0f, 520.0f, 240.0f, any, 1.0f},
        {"perspective then zoom", 1, 1, 2.0f, 33422.35f, 420.0f, 240.0f, any, any},
    };
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    ASSERT_NE(h, KEST_NONE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The push applies these settings to the vertices it stores, so they are set before it;
        // changing them later does not move what is already held.
        Kest3D::SetPerspective2D(c.perspective, 320.0f, 240.0f, 100.0f);
        Kest3D::SetZoom2D(c.zoom, 320.0f, 240.0f, c.zoomScale);
        // Without the reset the new triangle would be added behind the last case's, giving six
        // vertices with the old one in front.
        KestPrimitive::ResetBuffer(h);
        const KestVertex2D tri[3] = {V(420, 240, c.depth), V(420, 300, c.depth), V(400, 240, c.depth)};
        ASSERT_TRUE(KestPrimitive::Push(h, tri, 1));
        const auto drawn = Drawn(h);
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_NEAR(drawn[0].x, c.x, 1e-3);
        EXPECT_NEAR(drawn[0].y, c.y, 1e-3);
        if (!std::isnan(c.z)) {
            EXPECT_NEAR(drawn[0].z, c.z, 1e-4);
        }
        if (!std::isnan(c.rhw)) {
            EXPECT_NEAR(drawn[0].rhw, c.rhw, 1e-4);
        }
    }

    // Below the neutral depth by more than 65535 / factor the vertex lands on
    // the far side of the centre with a negative depth.
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    // The last case left the zoom on, and it would shift the position checked here.
    Kest3D::SetZoom2D(0, 320.0f, 240.0f, 1.0f);
    KestPrimitive::ResetBuffer(h);
    // At 32000 the divisor is 1 - 767 / 655.35, about -0.17, so x lands near -267 and the stored
    // depth is negative as well.
    const KestVertex2D far[3] = {V(420, 240, 32000), V(420, 300, 32000), V(400, 240, 32000)};
    ASSERT_TRUE(KestPrimitive::Push(h, far, 1));
    const auto drawn = Drawn(h);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_LT(drawn[0].x, 320.0f);
    EXPECT_LT(drawn[0].z, 0.0f);

    // The virtual screen scales to back-buffer pixels last; the caller's
    // records stay as they were.
    Kest3D::SetPerspective2D(0, 320.0f, 240.0f, 100.0f);
    // A 640 by 480 virtual screen on 1280 by 960 pixels doubles both axes: the second corner goes
    // from (420, 300) to (840, 600).
    KestSystem::SetVirtualScreenSize(1280, 960, 640, 480);
    KestPrimitive::ResetBuffer(h);
    ASSERT_TRUE(KestPrimitive::Push(h, far, 1));
    const auto scaled = Drawn(h);
    ASSERT_EQ(scaled.size(), 3u);
    EXPECT_FLOAT_EQ(scaled[1].x, 840.0f);
    EXPECT_FLOAT_EQ(scaled[1].y, 600.0f);
    // The transform works on copies, so a caller may push the same array again, as this test does
    // with different settings.
    EXPECT_FLOAT_EQ(far[1].x, 420.0f);
    EXPECT_FLOAT_EQ(far[1].z, 32000.0f);
}

// ---------------------------------------------------------------------------
// The clipper.

TEST_F(KestPrimitiveTest, ClippingKeepsInsideTrianglesAndCutsCrossingOnes)
{
    // Left, top, right, bottom.
    i32 rect[4] = {100, 100, 300, 200};
    Kest3D::SetClipRect2D(1, rect);
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    ASSERT_NE(h, KEST_NONE);

    // A triangle and the vertices the clipper must store for it, three for each resulting
    // triangle; an empty list means that nothing is left.
    struct Case {
        const char* name;
        KestVertex2D tri[3];
        std::vector<std::pair<f32, f32>> expected;  // stored positions, in order
    };
    // With one corner left, the edge from (50, 150) to (150, 110) meets x = 100 halfway, at y =
    // 130, and the edge back from (150, 190) meets it at y = 170. In the top left case the edges
    // meet y = 100 at x = 216.67 and x = 100 at y = 120, and the rectangle's own corner (100, 100)
    // closes the pentagon. The fan keeps the order in which the corners were given.
    const Case cases[] = {
        {"wholly left", {V(10, 120), V(50, 150), V(90, 180)}, {}},
        {"wholly below", {V(150, 250), V(200, 260), V(250, 201)}, {}},
        {"inside, same order", {V(110, 110), V(200, 150), V(120, 190)}, {{110, 110}, {200, 150}, {120, 190}}},
        {"on the edges is inside", {V(100, 100), V(300, 100), V(300, 200)}, {{100, 100}, {300, 100}, {300, 200}}},
        // One corner past the left edge: a quadrilateral as two triangles
        // sharing the first emitted vertex.
        {"one corner left",
         {V(50, 150), V(150, 110), V(150, 190)},
         {{100, 130}, {150, 110}, {150, 190}, {100, 130}, {150, 190}, {100, 170}}},
        // A corner past two edges at once: a pentagon, three triangles.
        {"one corner past the top left",
         {V(50, 50), V(250, 110), V(150, 190)},
         {{216.6667f, 100},
          {250, 110},
          {150, 190},
          {216.6667f, 100},
          {150, 190},
          {100, 120},
          {216.6667f, 100},
          {100, 120},
          {100, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestPrimitive::ResetBuffer(h);
        ASSERT_TRUE(KestPrimitive::Push(h, c.tri, 1));
        // The count is in vertices and is taken after clipping, before any Update: 3 for a whole
        // triangle, 6 for a quadrilateral, 9 for a pentagon and 0 for one wholly outside.
        EXPECT_EQ(KestPrimitive::GetRequestCount(h), c.expected.size());
        const auto drawn = Drawn(h);
        ASSERT_EQ(drawn.size(), c.expected.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_NEAR(drawn[i].x, c.expected[i].first, 1e-3) << i;
            EXPECT_NEAR(drawn[i].y, c.expected[i].second, 1e-3) << i;
        }
    }

    // The crossing interpolates every field; colour channels truncate.
    KestPrimitive::ResetBuffer(h);
    // The edge from a to b runs from x = 0 to 200, so it is cut at x = 100 with a weight of one
    // half. Blue 255 becomes 127.5 and is stored as 0x7F, u0 becomes 0.5, and v3 lies midway
    // between 2 and 4. Using the first and the last texture pair shows that the fields between
    // position and end are not skipped.
    KestVertex2D a = V(0, 150, 0.0f, 0xFF000000), b = V(200, 150, 65535.0f, 0xFF0000FF), c = V(200, 160, 0.0f);
    a.u0 = 0.0f;
    b.u0 = 1.0f;
    a.v3 = 2.0f;
    b.v3 = 4.0f;
    const KestVertex2D cut[3] = {a, b, c};
    ASSERT_TRUE(KestPrimitive::Push(h, cut, 1));
    const auto drawn = Drawn(h);
    ASSERT_GE(drawn.size(), 3u);
    // The fan starts at the crossing of a -> b at x = 100.
    const KestVertex2D& crossing = drawn[0];
    EXPECT_FLOAT_EQ(crossing.x, 100.0f);
    EXPECT_EQ(crossing.colour, 0xFF00007Fu);
    EXPECT_FLOAT_EQ(crossing.u0, 0.5f);
    EXPECT_FLOAT_EQ(crossing.v3, 3.0f);
    EXPECT_NEAR(crossing.z, 0.5f, 1e-6);

    // Clip off again: a triangle far outside is kept as it is.
    Kest3D::SetClipRect2D(0, rect);
    // The reset also removes the cut triangle, so the three vertices counted below can only be the
    // unclipped ones.
    KestPrimitive::ResetBuffer(h);
    const KestVertex2D outside[3] = {V(-500, -500), V(-400, -500), V(-400, -400)};
    ASSERT_TRUE(KestPrimitive::Push(h, outside, 1));
    EXPECT_EQ(Drawn(h).size(), 3u);
}

// Infinity and NaN break the crossing arithmetic, so a triangle with such a corner must leave
// nothing behind. The push still returns true, because false is kept for a lack of room or a bad
// handle.
TEST_F(KestPrimitiveTest, ClippingDropsCornersWithoutAFinitePosition)
{
    i32 rect[4] = {0, 0, 640, 480};
    Kest3D::SetClipRect2D(1, rect);
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    const KestVertex2D bad[6] = {V(100, 100), V(inf, 100), V(100, 200), V(100, 100), V(nan, nan), V(100, 200)};
    EXPECT_TRUE(KestPrimitive::Push(h, bad, 2));
    EXPECT_EQ(KestPrimitive::GetRequestCount(h), 0u);
    EXPECT_TRUE(Drawn(h).empty());

    // The perspective's pole gives infinite positions; clipped, nothing is
    // stored, and the buffer goes on taking triangles.
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    // 32767 - 655.35 = 32111.65 is the depth at which the perspective's divisor reaches zero.
    const f32 pole = 32767.0f - 65535.0f / 100.0f;
    const KestVertex2D atPole[3] = {V(400, 100, pole), V(500, 100, pole), V(500, 200, pole)};
    EXPECT_TRUE(KestPrimitive::Push(h, atPole, 1));
    Kest3D::SetPerspective2D(0, 320.0f, 240.0f, 100.0f);
    const KestVertex2D good[3] = {V(100, 100), V(200, 100), V(200, 200)};
    EXPECT_TRUE(KestPrimitive::Push(h, good, 1));
    // Three vertices and not six: the triangle at the pole left no trace, and the one pushed after
    // it was stored as usual.
    EXPECT_EQ(Drawn(h).size(), 3u);
}

// ---------------------------------------------------------------------------
// Capacity, depth order, the frame cycle.

TEST_F(KestPrimitiveTest, AFullBufferDropsTheRestOfTheCallSilently)
{
    // A buffer is filled to one vertex below its capacity at most. Six therefore has room for
    // five, which is one triangle, and seven has room for six, which is two.
    const KestVertex2D tris[9] = {V(1, 1), V(2, 1), V(2, 2), V(3, 3), V(4, 3), V(4, 4), V(5, 5), V(6, 5), V(6, 6)};
    for (u8 sorted : {0, 1}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        // Six vertices hold one triangle, not two.
        const KestHandle six = KestPrimitive::Create(6, KEST_PRIMITIVE_TYPE_TEX4, sorted);
        ASSERT_NE(six, KEST_NONE);
        EXPECT_TRUE(KestPrimitive::Push(six, tris, 1));
        EXPECT_FALSE(KestPrimitive::Push(six, tris + 3, 1));
        // The refused triangle is counted too: this is the number of vertices asked for, so it can
        // be larger than the number drawn.
        EXPECT_EQ(KestPrimitive::GetRequestCount(six), 6u);
        EXPECT_EQ(Drawn(six).size(), 3u);

        // One call of three triangles into room for two: the first two stay.
        const KestHandle seven = KestPrimitive::Create(7, KEST_PRIMITIVE_TYPE_TEX4, sorted);
        // False means that something was dropped, not that nothing was stored; a caller that
        // repeated the whole call after it would push the first two triangles twice.
        EXPECT_FALSE(KestPrimitive::Push(seven, tris, 3));
        const auto drawn = Drawn(seven);
        ASSERT_EQ(drawn.size(), 6u);
        // Primitive type 4 is a triangle list, drawn from vertex 0 with two triangles. The sorted
        // buffer too must send its triangles in a single call.
        EXPECT_TRUE(plat::NullGpuCallsStartingWith("DrawPrimitive(4, 0, 2)").size() == 1);
        KestPrimitive::Release(six);
        KestPrimitive::Release(seven);
    }
    EXPECT_FALSE(KestPrimitive::Push(KEST_NONE, tris, 1));
    // The none handle has no buffer behind it, so the push is refused and the count is 0.
    EXPECT_EQ(KestPrimitive::GetRequestCount(KEST_NONE), 0u);
}

// A quad pushed by its corners stores what the push of its two triangles
// TL TR BR, BR BL TL stores, byte for byte and in the same order, in every
// state that moves a vertex, cuts a triangle or refuses one for room.
TEST_F(KestPrimitiveTest, AQuadByItsCornersStoresWhatItsTwoTrianglesStore)
{
    // The corners differ in position, depth and colour, and the loop below adds texture values, so
    // a corner taken in the wrong order or a field left out shows up in the byte comparison.
    KestVertex2D corners[4] = {V(100, 50, 30000, 0xFF102030), V(200, 40, 33000, 0x80FFFFFF),
                               V(210, 150, 36000, 0xFF00FF00), V(90, 160, 31000, 0x40000000)};
    for (int i = 0; i < 4; ++i) {
        corners[i].u0 = 0.125f * f32(i);
        corners[i].v3 = 1.0f - 0.25f * f32(i);
    }
    const KestVertex2D triangles[6] = {corners[0], corners[1], corners[2], corners[2], corners[3], corners[0]};
    struct Case {
        const char* name;
        u8 perspective, zoom, clip, sorted;
        u32 capacity;
    };
    // The cases pair the two ways of pushing with and without sorting, and at capacities that
    // refuse part of the quad or all of it. Clipped to 150 by 100 with no perspective, the first
    // triangle leaves one triangle and the second leaves a quadrilateral of two, nine vertices in
    // all, so the capacity of 9 is tried right at its limit.
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 64},
        {"sorted", 0, 0, 0, 1, 64},
        {"perspective and zoom", 1, 1, 0, 1, 64},
        {"clipped across two edges", 0, 0, 1, 0, 64},
        {"clipped, sorted", 1, 0, 1, 1, 64},
        {"room for one triangle", 0, 0, 0, 0, 6},
        {"clipped, room for one", 0, 0, 1, 1, 9},
        {"room for none", 0, 0, 0, 1, 3},
    };
    i32 rect[4] = {0, 0, 150, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kest3D::SetPerspective2D(c.perspective, 320.0f, 240.0f, 100.0f);
        Kest3D::SetZoom2D(c.zoom, 160.0f, 120.0f, 1.5f);
        Kest3D::SetClipRect2D(c.clip, rect);
        // Two separate buffers of the same kind get the same input under the same settings, so any
        // difference comes from the way of pushing.
        const KestHandle byTriangles = KestPrimitive::Create(c.capacity, KEST_PRIMITIVE_TYPE_TEX4, c.sorted);
        const KestHandle byCorners = KestPrimitive::Create(c.capacity, KEST_PRIMITIVE_TYPE_TEX4, c.sorted);
        ASSERT_NE(byCorners, KEST_NONE);
        const bool stored = KestPrimitive::Push(byTriangles, triangles, 2);
        // The result must agree as well as the content: a quad of which only one half fits reports
        // false just as the two triangles do.
        EXPECT_EQ(KestPrimitive::PushQuad(byCorners, corners), stored);
        EXPECT_EQ(KestPrimitive::GetRequestCount(byCorners), KestPrimitive::GetRequestCount(byTriangles));
        const std::vector<KestVertex2D> expected = Drawn(byTriangles), drawn = Drawn(byCorners);
        ASSERT_EQ(drawn.size(), expected.size());
        // Nothing is drawn when there is no room for a triangle, and an empty vector's data may be
        // null, which memcmp must not be given.
        if (!drawn.empty()) {
            EXPECT_EQ(std::memcmp(drawn.data(), expected.data(), drawn.size() * sizeof(KestVertex2D)), 0);
        }
        KestPrimitive::Release(byTriangles);
        KestPrimitive::Release(byCorners);
    }
    Kest3D::SetPerspective2D(0, 320.0f, 240.0f, 100.0f);
    Kest3D::SetZoom2D(0, 320.0f, 240.0f, 1.0f);
    Kest3D::SetClipRect2D(0, rect);
    EXPECT_FALSE(KestPrimitive::PushQuad(KEST_NONE, corners));
}

// A sorted buffer files a triangle in a bucket by its stored depth and walks the buckets from deep
// to near, so that nearer shapes cover farther ones. A new triangle goes to the front of its
// bucket, which reverses the push order among equal depths.
TEST_F(KestPrimitiveTest, SortedBuffersDrawDeepBucketsFirstAndTheLastPushFirstWithinABucket)
{
    const KestHandle sorted = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 1);
    const KestHandle unsorted = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    // Each triangle is told apart by its first x.
    const auto tri = [](f32 id, f32 depth, std::vector<KestVertex2D>& out) {
        // All three corners share x and depth. The triangle has no area, which does not matter
        // here because the null device only records, and its bucket does not depend on which
        // corner gives the depth.
        for (int i = 0; i < 3; ++i) out.push_back(V(id, f32(i), depth));
    };
    std::vector<KestVertex2D> in;
    tri(1, 0.0f, in);      // key 0: drawn last
    tri(2, 40000.0f, in);  // deep
    tri(3, 65535.0f, in);  // key 8191: dropped
    tri(4, 20000.0f, in);
    tri(5, 40000.0f, in);  // same key as 2: drawn before it
    tri(6, 65534.0f, in);  // deepest kept
    ASSERT_TRUE(KestPrimitive::Push(sorted, in.data(), 6));
    ASSERT_TRUE(KestPrimitive::Push(unsorted, in.data(), 6));
    // Six triangles of three vertices: the one dropped for its depth is counted as well, and the
    // push above still returned true.
    EXPECT_EQ(KestPrimitive::GetRequestCount(sorted), 18u);

    const auto order = [&](KestHandle h) {
        std::vector<int> ids;
        const auto drawn = Drawn(h);
        // The first vertex of each triangle carries its number in x.
        for (size_t i = 0; i < drawn.size(); i += 3) ids.push_back(int(std::lround(drawn[i].x)));
        return ids;
    };
    // Depth 65534 comes first, then the two at 40000 with the later push ahead, then 20000 and 0.
    // Number 3 is missing here but present in the unsorted buffer, which has no buckets and draws
    // everything in push order.
    EXPECT_EQ(order(sorted), (std::vector<int>{6, 5, 2, 4, 1}));
    EXPECT_EQ(order(unsorted), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // A negative key (perspective behind the pole) and a NaN depth drop too.
    KestPrimitive::ResetBuffer(sorted);
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    std::vector<KestVertex2D> odd;
    // At 32000 with factor 100 the stored depth is about -0.08, which has no bucket. Number 9 sits
    // at the neutral depth, so the perspective leaves its x at 9 and it can still be recognised.
    tri(7, 32000.0f, odd);
    tri(8, std::numeric_limits<f32>::quiet_NaN(), odd);
    tri(9, 32767.0f, odd);
    ASSERT_TRUE(KestPrimitive::Push(sorted, odd.data(), 3));
    EXPECT_EQ(order(sorted), (std::vector<int>{9}));

    // ResetBuffer empties every bucket: nothing is drawn afterwards.
    KestPrimitive::ResetBuffer(sorted);
    EXPECT_TRUE(Drawn(sorted).empty());
    // An empty buffer skips the draw call altogether; it does not ask for a draw of zero
    // triangles.
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("DrawPrimitive").empty());
}

// The smaller vertex types are leading parts of the full vertex, so a push copies just the first
// bytes of the caller's record. Type 0 ends after position, rhw and colour, 5 * 4 = 20 bytes;
// later types add texture values.
TEST_F(KestPrimitiveTest, AStoredTypeKeepsOnlyItsLeadingBytesAndDrawsWithItsFormat)
{
    KestVertex2D v[3] = {V(10, 10, 0, 0x11223344), V(20, 10, 0, 0x55667788), V(20, 20)};
    v[0].u0 = 0.25f;
    v[0].v0 = 0.75f;
    for (u32 type = 0; type < KEST_PRIMITIVE_TYPE_COUNT; ++type) {
        SCOPED_TRACE(type);
        const u32 size = KEST_PRIMITIVE_VERTEX_FORMATS[type].vertexSize;
        // Alternating the last argument takes both the sorted and the unsorted path through the
        // vertex sizes.
        const KestHandle h = KestPrimitive::Create(16, type, type % 2);
        ASSERT_NE(h, KEST_NONE);
        ASSERT_TRUE(KestPrimitive::Push(h, v, 1));
        // The returned vertices are ignored because they are read at the full vertex size, which
        // is wrong for the shorter types; the raw bytes are looked at instead.
        Drawn(h);
        const auto& bytes = plat::NullGpu().lastVertices;
        ASSERT_EQ(bytes.size(), 3u * size);
        KestVertex2D first{};
        // The rest of the zeroed record stays zero, so a short vertex can be read through the full
        // type.
        std::memcpy(&first, bytes.data(), size);
        EXPECT_FLOAT_EQ(first.x, 10.0f);
        EXPECT_EQ(first.colour, 0x11223344u);
        // Type 0 carries no texture values, so there is nothing to compare.
        if (type >= 1) {
            EXPECT_FLOAT_EQ(first.v0, 0.75f);
        }
        KestVertex2D second{};
        // Finding the second colour at this offset shows that the vertices are packed at the
        // type's own size, not at that of the full record.
        std::memcpy(&second, bytes.data() + size, size);
        EXPECT_EQ(second.colour, 0x55667788u);
        char fvf[32], stream[48];
        std::snprintf(fvf, sizeof fvf, "SetFVF(0x%X)", KEST_PRIMITIVE_VERTEX_FORMATS[type].fvf);
        std::snprintf(stream, sizeof stream, "SetStreamSource(0, buffer, 0, %u)", size);
        // The format and the stride must both fit the stored type, or the device would read the
        // bytes at the wrong places.
        EXPECT_EQ(plat::NullGpuCallsStartingWith(fvf).size(), 1u);
        EXPECT_EQ(plat::NullGpuCallsStartingWith(stream).size(), 1u);
        KestPrimitive::Release(h);
    }
}

// What was pushed is kept in a store apart from the device's vertex buffer. That is why a buffer
// can be drawn again without a new push and be filled again after the device was lost.
TEST_F(KestPrimitiveTest, ABufferNotResetDrawsItsLastContentAgainAndSurvivesADeviceReset)
{
    const KestHandle sorted = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 1);
    const KestHandle unsorted = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    const KestVertex2D tris[6] = {V(1, 1, 100), V(2, 1, 100), V(2, 2, 100), V(3, 3, 200), V(4, 3, 200), V(4, 4, 200)};
    for (KestHandle h : {sorted, unsorted}) ASSERT_TRUE(KestPrimitive::Push(h, tris, 2));
    const auto firstSorted = Drawn(sorted), firstUnsorted = Drawn(unsorted);
    ASSERT_EQ(firstSorted.size(), 6u);

    // The next frame without a reset or a push draws the same again.
    EXPECT_EQ(std::memcmp(Drawn(sorted).data(), firstSorted.data(), 6 * sizeof(KestVertex2D)), 0);

    // A lost device: the stand-in refuses the reset while any default-pool
    // buffer lives, so the reset succeeding shows every buffer was released;
    // the reset hook refills them, so Rendering alone draws the same.
    plat::GpuForceDeviceLost();
    // Present is where the loss is noticed and handled: the buffers are let go, the device is
    // reset and the buffers are made again.
    Kest3D::Present(nullptr);
    EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
    EXPECT_EQ(Kest3D::GetDevice()->TestCooperativeLevel(), plat::kGpuOk);
    for (auto [h, first] : {std::pair{sorted, &firstSorted}, std::pair{unsorted, &firstUnsorted}}) {
        // Cleared so that the size below cannot be met by vertices left from the earlier draw.
        plat::NullGpu().lastVertices.clear();
        KestPrimitive::Rendering(h);
        ASSERT_EQ(plat::NullGpu().lastVertices.size(), 6 * sizeof(KestVertex2D));
        EXPECT_EQ(std::memcmp(plat::NullGpu().lastVertices.data(), first->data(), 6 * sizeof(KestVertex2D)), 0);
    }

    // Pushes without a reset add to what is held.
    ASSERT_TRUE(KestPrimitive::Push(unsorted, tris, 1));
    // Six vertices held through the reset plus three new ones.
    EXPECT_EQ(Drawn(unsorted).size(), 9u);
}

TEST_F(KestPrimitiveTest, ABufferThatCouldNotBeRebuiltIsNeitherLockedNorDrawnUntilTheNextReset)
{
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COLOUR, 0);
    const KestVertex2D tri[3] = {V(1, 1), V(2, 1), V(2, 2)};
    ASSERT_TRUE(KestPrimitive::Push(h, tri, 1));
    // The buffer is filled once while the device is well, so the later loss takes away a working
    // buffer.
    KestPrimitive::Update(h);

    // The device itself comes back, but making the vertex buffer fails, which leaves the slot in
    // use without a buffer.
    plat::NullGpu().failCreateVertexBuffer = true;
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    EXPECT_NE(ReadLog().find("頂点バッファのリストアに失敗"), std::string::npos);
    plat::NullGpuCalls().clear();
    // Both calls must cope with the missing vertex buffer: Update has nothing to lock, and
    // Rendering must leave out the draw.
    KestPrimitive::Update(h);
    KestPrimitive::Rendering(h);
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("DrawPrimitive").empty());

    // The store was kept: the next reset brings the buffer back filled.
    plat::NullGpu().failCreateVertexBuffer = false;
    // A second loss is needed because the reset is what makes the buffer again; allowing creation
    // once more changes nothing by itself.
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    plat::NullGpu().lastVertices.clear();
    KestPrimitive::Rendering(h);
    // Three vertices of the 20-byte colour type, drawn without an Update or a new push.
    EXPECT_EQ(plat::NullGpu().lastVertices.size(), 3u * 20u);
}

// ---------------------------------------------------------------------------
// Creation and release.

TEST_F(KestPrimitiveTest, AFailedCreateGivesItsSlotBack)
{
    plat::NullGpu().failCreateVertexBuffer = true;
    EXPECT_EQ(KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COLOUR, 0), KEST_NONE);
    EXPECT_NE(ReadLog().find("頂点バッファの生成に失敗"), std::string::npos);
    plat::NullGpu().failCreateVertexBuffer = false;
    // The count is one past the last valid type, so it is refused before it can index the format
    // table.
    EXPECT_EQ(KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COUNT, 0), KEST_NONE);
    // A store that cannot be had, after the vertex buffer was made.
    EXPECT_EQ(KestPrimitive::Create(1000000, KEST_PRIMITIVE_TYPE_COLOUR, 0), KEST_NONE);
    EXPECT_NE(ReadLog().find("頂点用メモリの確保に失敗"), std::string::npos);
    // Slot 0 is still free.
    EXPECT_EQ(KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COLOUR, 0), 0u);
}

TEST_F(KestPrimitiveTest, CreateAndReleaseLogTheirLinesAndAFullTableRefuses)
{
    // The table's size is taken from the work area when the manager starts, so the running manager
    // has to end before the count is changed.
    KestPrimitive::Finalize();
    g_workArea->primitive.count = 1;
    ASSERT_TRUE(KestStartManager(KestPrimitive::Initialize));
    const KestHandle h = KestPrimitive::Create(512, KEST_PRIMITIVE_TYPE_COLOUR, 0);
    ASSERT_EQ(h, 0u);
    // The only slot is taken, so the second create fails although there is memory for it.
    EXPECT_EQ(KestPrimitive::Create(512, KEST_PRIMITIVE_TYPE_COLOUR, 1), KEST_NONE);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("　　　最大プリミティブ数 [ 1 ]"), std::string::npos);
    EXPECT_NE(log.find(" : [ No.0 ] : 描画用頂点バッファ生成 : 頂点保存用バッファ生成 {"), std::string::npos);
    EXPECT_NE(log.find(" VERTEX COUNT [ 512 ] : VERTEX SIZE [ 20BYTE ] : "), std::string::npos);
    EXPECT_NE(log.find("空きプリミティブが見つかりませんでした。"), std::string::npos);

    KestPrimitive::Release(h);
    KestPrimitive::Release(h);  // a second release finds a free slot: no line
    KestPrimitive::Release(KEST_NONE);
    const std::string after = ReadLog();
    size_t lines = 0;
    // Moving on by one character after a hit finds the next line without finding the same one
    // again.
    for (size_t at = after.find("KestPrimitive::Release"); at != std::string::npos;
         at = after.find("KestPrimitive::Release", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u);
    // The released slot is given out again, and the buffer in it is left alive on purpose for
    // Finalize to destroy and log.
    EXPECT_EQ(KestPrimitive::Create(512, KEST_PRIMITIVE_TYPE_COLOUR, 1), 0u);
    KestPrimitive::Finalize();
    EXPECT_NE(ReadLog().find("Primitive Destroy [ No.0 ]"), std::string::npos);
    // Started again so that TearDown finds a running manager to end.
    ASSERT_TRUE(KestStartManager(KestPrimitive::Initialize));
}

// ---------------------------------------------------------------------------
// The heap's memory map.

TEST_F(KestPrimitiveTest, TheMemoryMapDrawsAFrameTheBarAndOneRectanglePerRunOfUsedBlocks)
{
    // Made before the heap is measured, because creating it takes heap memory and would change the
    // runs. It is unsorted, so the frame, the bar and the runs are drawn in push order, each over
    // the one before.
    const KestHandle h = KestPrimitive::Create(1024, KEST_PRIMITIVE_TYPE_COLOUR, 0);
    // A hole in the heap splits the used blocks into two runs at least.
    void* a = KEST_ALLOC_QUIET(1000);
    // Freed while its neighbours stay in use, this block leaves an unused gap between them.
    void* hole = KEST_ALLOC_QUIET(5000);
    void* b = KEST_ALLOC_QUIET(1000);
    KestMemory::FreeQuiet(hole);

    // The expected runs, from the header chain.
    const KestMemoryBlock* heap = KestMemory::GetBlock();
    std::vector<KestRect> runs;
    const f32 x = 10, y = 400, w = 600, hgt = 8;
    const auto* base = reinterpret_cast<const u8*>(heap->first);
    // The header is not advanced here: the inner loop stops at the first unused block or at the
    // end of the chain, and the outer loop goes on from there.
    for (KestMemoryHeader* hd = heap->first; hd;) {
        if (!hd->used) {
            hd = KestMemory::NextHeader(hd);
            continue;
        }
        // Offsets count from the first header, so the start of the heap falls on the left end of
        // the bar.
        const f32 start = f32(reinterpret_cast<const u8*>(hd) - base);
        u64 bytes = 0;
        for (; hd && hd->used; hd = KestMemory::NextHeader(hd)) bytes += u64(hd->rounded) + hd->slack + 64;
        // Offset and length are scaled by the same factor, the bar's width over the heap's size: a
        // run that starts a quarter of the way into the heap begins at 10 + 150 = 160.
        runs.push_back({x + start * w / f32(heap->heapSize), y, f32(bytes) * w / f32(heap->heapSize), hgt});
    }
    ASSERT_GE(runs.size(), 2u);

    KestMemory::DrawMemoryMap(h, x, y, w, hgt, 0xFF00FF00, 0xFFFF0000);
    KestPrimitive::Update(h);
    KestPrimitive::Rendering(h);
    // The layout of the 20-byte colour vertex, which is shorter than the full record, so the bytes
    // cannot be read as KestVertex2D.
    struct Small {
        f32 x, y, z, rhw;
        u32 colour;
    };
    const auto& bytes = plat::NullGpu().lastVertices;
    std::vector<Small> drawn(bytes.size() / sizeof(Small));
    std::memcpy(drawn.data(), bytes.data(), bytes.size());
    // Six vertices for the frame, six for the bar and six for each run.
    ASSERT_EQ(drawn.size(), 6 * (2 + runs.size()));
    const auto expectSquare = [&](size_t square, const KestRect& r, u32 colour) {
        // A square is pushed as top left, top right, bottom right, bottom right, bottom left, top
        // left, so vertices 0 and 2 give opposite corners.
        const Small* v = &drawn[square * 6];
        EXPECT_FLOAT_EQ(v[0].x, r.x);
        EXPECT_FLOAT_EQ(v[0].y, r.y);
        EXPECT_FLOAT_EQ(v[2].x, r.x + r.w);
        EXPECT_FLOAT_EQ(v[2].y, r.y + r.h);
        EXPECT_FLOAT_EQ(v[0].z, 32767.0f * kInv65535);
        EXPECT_EQ(v[0].colour, colour);
    };
    // The frame reaches one pixel past the bar on each side, here from (9, 399) with a size of 602
    // by 10, and the bar covers all but that border.
    expectSquare(0, {x - 1, y - 1, w + 2, hgt + 2}, 0xFF000000);
    expectSquare(1, {x, y, w, hgt}, 0xFF00FF00);
    for (size_t i = 0; i < runs.size(); ++i) expectSquare(2 + i, runs[i], 0xFFFF0000);
    // Freed only now, since freeing them before the map is drawn would change the runs it has to
    // match.
    KestMemory::FreeQuiet(a);
    KestMemory::FreeQuiet(b);
}

// ---------------------------------------------------------------------------
// Shapes.

struct Corner {
    f32 x, y;
};

// Adds one large unsorted buffer to the primitive fixture, so that a shape's vertices come back in
// the order it pushed them. The buffer is not released here, as the base TearDown ends the
// manager.
class KestPrimitiveShapesTest : public KestPrimitiveTest {
protected:
    // Set in the constructor because the flag has to be in place before SetUp runs.
    KestPrimitiveShapesTest() { startMath_ = true; }
    void SetUp() override
    {
        KestPrimitiveTest::SetUp();
        buffer_ = KestPrimitive::Create(60000, KEST_PRIMITIVE_TYPE_TEX4, 0);
        ASSERT_NE(buffer_, KEST_NONE);
    }
    // Draws what was pushed and then empties the buffer, so the next shape starts at vertex 0.
    // Calling it twice in a row gives an empty second result.
    std::vector<KestVertex2D> Take()
    {
        auto drawn = Drawn(buffer_);
        KestPrimitive::ResetBuffer(buffer_);
        return drawn;
    }
    static void ExpectCorners(const std::vector<KestVertex2D>& drawn, const std::vector<Corner>& corners)
    {
        // Checked first because the loop reads both lists by the same index; on a mismatch the
        // ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(drawn.size(), corners.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            EXPECT_NEAR(drawn[i].x, corners[i].x, 2e-3) << "vertex " << i;
            EXPECT_NEAR(drawn[i].y, corners[i].y, 2e-3) << "vertex " << i;
        }
    }
    KestHandle buffer_ = KEST_NONE;
};

TEST_F(KestPrimitiveShapesTest, SquaresAndTrianglesPushTheirCornersInTheirOrder)
{
    const KestHandle h = buffer_;
    // The draw is a plain function pointer, so the lambdas below can capture nothing and are
    // handed the buffer as an argument.
    struct Case {
        const char* name;
        void (*draw)(KestHandle);
        std::vector<Corner> corners;
    };
    // Angles count 65536 to the turn, so 16384 is a quarter. The 20 by 10 square turns about its
    // centre (10, 5): its top left corner, at offset (-10, -5), moves to (5, -10) and lands at
    // (15, -5). A triangle's corners lie on its radius, starting straight up and a third of a turn
    // apart. With one step, a ring begins and ends at the top, so its corners fall together in
    // pairs.
    const Case cases[] = {
        {"square",
         [](KestHandle b) {
             const KestRect r{10, 20, 30, 40};
             KestPrimitive::DrawSquare(b, &r, 32767.0f, 0xC8000000);
         },
         {{10, 20}, {40, 20}, {40, 60}, {40, 60}, {10, 60}, {10, 20}}},
        {"square of negative width is mirrored",
         [](KestHandle b) {
             const KestRect r{10, 20, -30, 40};
             KestPrimitive::DrawSquare(b, &r, 32767.0f, 0xC8000000);
         },
         {{10, 20}, {-20, 20}, {-20, 60}, {-20, 60}, {10, 60}, {10, 20}}},
        {"square turned a quarter",
         [](KestHandle b) {
             const KestRect r{0, 0, 20, 10};
             KestPrimitive::DrawSquareRotate(b, &r, 32767.0f, 0xFFFFFFFF, 16384);
         },
         {{15, -5}, {15, 15}, {5, 15}, {5, 15}, {5, -5}, {15, -5}}},
        {"triangle",
         [](KestHandle b) { KestPrimitive::DrawTriangle(b, 100, 100, 32767.0f, 10, 0xFFFFFFFF); },
         {{100, 90}, {108.66025f, 105}, {91.33975f, 105}}},
        {"triangle turned a quarter",
         [](KestHandle b) { KestPrimitive::DrawTriangleRotate(b, 100, 100, 32767.0f, 10, 0xFFFFFFFF, 16384); },
         {{110, 100}, {95, 108.66025f}, {95, 91.33975f}}},
        {"circle of four steps: top, right, bottom, left",
         [](KestHandle b) { KestPrimitive::DrawCircle(b, 100, 100, 32767.0f, 10, 0xFFFFFFFF, 4); },
         {{100, 100},
          {100, 90},
          {110, 100},
          {100, 100},
          {110, 100},
          {100, 110},
          {100, 100},
          {100, 110},
          {90, 100},
          {100, 100},
          {90, 100},
          {100, 90}}},
        {"circle of no steps", [](KestHandle b) { KestPrimitive::DrawCircle(b, 100, 100, 0, 10, 0, 0); }, {}},
        {"circle of negative steps", [](KestHandle b) { KestPrimitive::DrawCircle(b, 100, 100, 0, 10, 0, -3); }, {}},
        {"ring of one step",
         [](KestHandle b) { KestPrimitive::DrawRing(b, 100, 100, 32767.0f, 5, 10, 0xFF0000FF, 0xFFFF0000, 1); },
         {{100, 95}, {100, 90}, {100, 90}, {100, 90}, {100, 95}, {100, 95}}},
        {"none handle", [](KestHandle) { KestPrimitive::DrawTriangle(KEST_NONE, 1, 1, 1, 1, 0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.draw(h);
        ExpectCorners(Take(), c.corners);
    }

    // Flat shapes: the given depth, rhw 1, the colour, texture pairs zero.
    const KestRect r{10, 20, 30, 40};
    KestPrimitive::DrawSquare(h, &r, 1000.0f, 0xC8000000);
    for (const KestVertex2D& v : Take()) {
        EXPECT_FLOAT_EQ(v.z, 1000.0f * kInv65535);
        EXPECT_FLOAT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.colour, 0xC8000000u);
        EXPECT_EQ(v.u0, 0.0f);
        EXPECT_EQ(v.v3, 0.0f);
    }
    // The XYZ form with no turn: the same corners, rhw 1 / depth.
    KestPrimitive::DrawSquareRotateXYZ(h, &r, 1000.0f, 0xC8000000, 0, 0, 0);
    const auto xyz = Take();
    ExpectCorners(xyz, {{10, 20}, {40, 20}, {40, 60}, {40, 60}, {10, 60}, {10, 20}});
    // This form takes its rhw from the depth, 1 / 1000 here, where the flat square keeps 1.
    for (const KestVertex2D& v : xyz) EXPECT_FLOAT_EQ(v.rhw, 1.0f / 1000.0f);

    // A ring's corners carry their radius' colour.
    KestPrimitive::DrawRing(h, 100, 100, 32767.0f, 0, 10, 0xFF0000FF, 0xFFFF0000, 3);
    const auto ring = Take();
    ASSERT_EQ(ring.size(), 18u);
    EXPECT_EQ(ring[0].colour, 0xFF0000FFu);
    EXPECT_EQ(ring[1].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(ring[0].x, 100.0f);

    // Gradient triangles keep each point's depth and colour.
    const KestVertex2D p0 = V(100, 90, 1000, 0xFFFF0000), p1 = V(110, 105, 2000, 0xFF00FF00),
                       p2 = V(90, 105, 4000, 0xFF0000FF);
    // The points came in with rhw 1; the shape replaces it with one over each point's own depth.
    KestPrimitive::DrawGradientTriangleRotate(h, &p0, &p1, &p2, 0);
    const auto gradient = Take();
    ExpectCorners(gradient, {{100, 90}, {110, 105}, {90, 105}});
    EXPECT_EQ(gradient[1].colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(gradient[2].z, 4000.0f * kInv65535);
    EXPECT_FLOAT_EQ(gradient[2].rhw, 1.0f / 4000.0f);
}

// A cylinder's wall joins two rims of equal radius at different depths. Seen without perspective
// the rims cover each other, so the wall's triangles collapse to lines.
TEST_F(KestPrimitiveShapesTest, CylindersWithoutPerspectiveHaveNoAreaAndManyStepsStayDefined)
{
    KestPrimitive::DrawCylinder(buffer_, 100, 100, 32767.0f, 10, 2000, 0xFFFFFFFF, 6);
    const auto wall = Take();
    ASSERT_EQ(wall.size(), 36u);
    for (size_t i = 0; i < wall.size(); i += 3) {
        // The cross product of two sides, which is twice the signed area; it is zero when the
        // corners lie on one line.
        const f32 area = (wall[i + 1].x - wall[i].x) * (wall[i + 2].y - wall[i].y) -
                         (wall[i + 2].x - wall[i].x) * (wall[i + 1].y - wall[i].y);
        EXPECT_NEAR(area, 0.0f, 1e-3) << i;
    }
    // Near and far rims: depths z -/+ depth / 2.
    EXPECT_FLOAT_EQ(wall[0].z, 31767.0f * kInv65535);
    EXPECT_FLOAT_EQ(wall[1].z, 33767.0f * kInv65535);

    // With perspective the wall opens up.
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    // The rims at 31767 and 33767 now divide by about -0.53 and 2.53, so they land far apart on
    // the screen.
    KestPrimitive::DrawCylinder(buffer_, 100, 100, 32767.0f, 10, 2000, 0xFFFFFFFF, 6);
    const auto open = Take();
    EXPECT_GT(std::fabs(open[0].x - open[1].x), 1.0f);
    Kest3D::SetPerspective2D(0, 320.0f, 240.0f, 100.0f);

    // Step counts past 32767: the step angles are taken without overflow;
    // each step is its own push, so the buffer keeps the steps that fit.
    KestPrimitive::DrawCircle(buffer_, 100, 100, 32767.0f, 10, 0xFFFFFFFF, 40000);
    EXPECT_EQ(KestPrimitive::GetRequestCount(buffer_), 120000u);
    const auto many = Take();
    // Of the 60000 places 59999 can be used, which is room for 19999 whole triangles, or 59997
    // vertices.
    ASSERT_EQ(many.size(), 59997u);
    EXPECT_NEAR(many[1].y, 90.0f, 1e-3);
}

TEST_F(KestPrimitiveShapesTest, WipesShadeTheirCellsByRingOrBySector)
{
    // The wipes need a texture, and the primitive fixture does not start that manager.
    ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
    const KestHandle texture = KestTexture::Create(64, 64, 0);
    ASSERT_NE(texture, KEST_NONE);
    const KestRect source{0, 0, 64, 64};
    // Half the diagonal of a 640 by 480 screen is 400; a fifth more makes 480, so the outer ring
    // reaches past the screen's corners.
    const f32 radius = std::sqrt(320.0f * 320.0f + 240.0f * 240.0f) * 1.2f;
    const auto alpha = [](const KestVertex2D& v) { return v.colour >> 24; };

    // Radial, level 0, four rings: opaque at the centre, clear at the rim.
    KestPrimitive::DrawWipeRadial(buffer_, texture, &source, 8, 4, 0, 1);
    auto cells = Take();
    // Two triangles for each of the 8 * 4 cells, 192 vertices in all.
    ASSERT_EQ(cells.size(), 2u * 8 * 4 * 3);
    // The first cell: O0, O1, I1, I1, I0, O0 of ring 0, sector 0 pointing right.
    EXPECT_NEAR(cells[0].x, 320.0f + radius / 4, 1e-2);
    EXPECT_NEAR(cells[0].y, 240.0f, 1e-2);
    EXPECT_EQ(alpha(cells[4]), 255u);                   // the centre
    EXPECT_EQ(alpha(cells[0]), 192u);                   // A(1, 4)
    const KestVertex2D& rim = cells[cells.size() - 6];  // O0 of the last ring's last cell
    EXPECT_EQ(alpha(rim), 0u);
    EXPECT_EQ(rim.colour & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_FLOAT_EQ(cells[0].rhw, 1.0f / 32767.0f);
    EXPECT_NEAR(cells[0].z, 32767.0f * kInv65535, 1e-6);
    // The source covers the whole 64 by 64 texture, so it is stretched over the screen: x = 440
    // gives 440 / 640 = 0.6875.
    EXPECT_NEAR(cells[0].u0, cells[0].x / 640.0f, 1e-6);
    EXPECT_NEAR(cells[0].v0, cells[0].y / 480.0f, 1e-6);

    // Smooth off: each cell is flat; the outer ring at A(3, 4) = 64.
    KestPrimitive::DrawWipeRadial(buffer_, texture, &source, 8, 4, 0, 0);
    cells = Take();
    // The last 48 vertices are the eight cells of the outer ring, which are written last.
    for (size_t i = cells.size() - 6 * 8; i < cells.size(); ++i) EXPECT_EQ(alpha(cells[i]), 64u) << i;

    // Angular: the first sector starts straight up and alpha follows the
    // sectors; levels -255 and 255 give all clear and all opaque.
    KestPrimitive::DrawWipeAngular(buffer_, texture, &source, 4, 1, 0, 1);
    cells = Take();
    ASSERT_EQ(cells.size(), 2u * 4 * 3);
    EXPECT_NEAR(cells[0].x, 320.0f, 1e-2);
    // The angular wipe uses the same radius, so this corner is at 240 - 480 = -240, above the
    // screen.
    EXPECT_NEAR(cells[0].y, 240.0f - radius, 1e-2);
    EXPECT_EQ(alpha(cells[0]), 255u);  // O0 at a0 of sector 0
    EXPECT_EQ(alpha(cells[1]), 192u);  // O1 at a1
    for (i32 level : {-255, 255}) {
        KestPrimitive::DrawWipeAngular(buffer_, texture, &source, 4, 2, level, 1);
        for (const KestVertex2D& v : Take()) EXPECT_EQ(alpha(v), level < 0 ? 0u : 255u);
    }
    // No sectors means no cells, and the count must not be divided by.
    KestPrimitive::DrawWipeRadial(buffer_, texture, &source, 0, 4, 0, 1);
    EXPECT_TRUE(Take().empty());
    // Ended here, while the device is still running, because the fixture's TearDown does not know
    // about this manager.
    KestTexture::Finalize();
}

TEST_F(KestPrimitiveTest, CallsAfterTheEndDoNothing)
{
    // Slot 0 holds a live buffer before the end, so the late calls use a handle that was valid
    // until then.
    ASSERT_EQ(KestPrimitive::Create(16, 4, 0), 0u);
    const KestEndedClass classes[] = {
        {KestPrimitive::Finalize,
         &g_workArea->primitive,
         sizeof g_workArea->primitive,
         {
             {"KestPrimitive::Release", [] { KestPrimitive::Release(0); }},
             {nullptr,
              [] {
                  // A push after the end must report failure, so the caller learns that nothing
                  // was stored.
                  const KestVertex2D triangle[3]{};
                  EXPECT_FALSE(KestPrimitive::Push(0, triangle, 1));
              }},
             {nullptr,
              [] {
                  KestPrimitive::ResetBuffer(0);
                  KestPrimitive::Update(0);
                  KestPrimitive::Rendering(0);
              }},
             {nullptr, [] { KestPrimitive::SetZoom(1, 0, 0, 2); }},
         }},
    };
    // The log is passed as a function, so it can be read again after the calls were made.
    for (const KestEndedClass& c : classes) KestExpectLateCallsDoNothing(c, [this] { return Log(); });
}

}  // namespace
