// label: graphics3d
// The ground-mesh grid: exact clipping at the cell borders, the weld and its
// tolerance, degenerate pieces, material ranges, scaling, the cell lookup
// and the limits of a build; and the weld against the plain walk that
// removes one vertex at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "KestFieldGrid.h"
#include "platform/os/PlatMemory.h"

namespace {

KestFieldWorkVertex Corner(f32 x, f32 y, f32 z)
{
    KestFieldWorkVertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[1] = 1.0f;
    v.tangent[0] = 1.0f;
    v.binormal[2] = 1.0f;
    v.a = v.r = v.g = v.b = 1.0f;
    v.u = x;
    v.v = z;
    return v;
}

KestFieldFace Face(u32 attribute, KestFieldWorkVertex a, KestFieldWorkVertex b, KestFieldWorkVertex c)
{
    return {attribute, {a, b, c}};
}

// A flat triangle on the ground with corners (x, z).
KestFieldFace Flat(u32 attribute, f32 ax, f32 az, f32 bx, f32 bz, f32 cx, f32 cz)
{
    return Face(attribute, Corner(ax, 0, az), Corner(bx, 0, bz), Corner(cx, 0, cz));
}

// Twice the signed area of a triangle seen from above (x, z).
f64 SignedArea2(const f32* a, const f32* b, const f32* c)
{
    return (static_cast<f64>(b[0]) - a[0]) * (static_cast<f64>(c[2]) - a[2]) -
           (static_cast<f64>(c[0]) - a[0]) * (static_cast<f64>(b[2]) - a[2]);
}

f64 CellArea2(const KestFieldGridCell& cell)
{
    f64 sum = 0;
    for (i32 i = 0; i < cell.indexCount; i += 3) {
        sum += SignedArea2(cell.vertices[cell.indices[i]].position, cell.vertices[cell.indices[i + 1]].position,
                           cell.vertices[cell.indices[i + 2]].position);
    }
    return sum;
}

bool SamePosition(const KestFieldWorkVertex& v, f32 x, f32 y, f32 z)
{
    return v.position[0] == x && v.position[1] == y && v.position[2] == z;
}

// The index of the cell's vertex at exactly (x, y, z), or -1.
int FindVertex(const KestFieldGridCell& cell, f32 x, f32 y, f32 z)
{
    for (i32 i = 0; i < cell.vertexCount; ++i) {
        if (SamePosition(cell.vertices[i], x, y, z)) return i;
    }
    return -1;
}

void ExpectEmpty(const KestFieldGridCell* cell)
{
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->vertexCount, 0);
    EXPECT_EQ(cell->indexCount, 0);
    EXPECT_EQ(cell->vertices, nullptr);
    EXPECT_EQ(cell->indices, nullptr);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(cell->min[a], 0.0f);
        EXPECT_EQ(cell->max[a], 0.0f);
    }
    for (i32 m = 0; m < cell->materialCount; ++m) {
        EXPECT_EQ(cell->ranges[m].first, 0u);
        EXPECT_EQ(cell->ranges[m].count, 0u);
    }
}

// Two tiny triangles at the far corners of [0, 4] x [0, 4], which set the
// bounds so that N = 2 cuts at x = 2 and z = 2.
void AddFrame(std::vector<KestFieldFace>* faces)
{
    faces->push_back(Flat(0, 0, 0, 0, 0.25f, 0.25f, 0));
    faces->push_back(Flat(0, 4, 4, 4, 3.75f, 3.75f, 4));
}

TEST(KestFieldGrid, ATriangleAcrossTheMiddleSplitsIntoATriangleAndAQuadOnTheBorder)
{
    // Corners with attributes of their own, so that the new corners show the interpolation.
    KestFieldWorkVertex a = Corner(0, 0, 0), b = Corner(3, 1, 0), c = Corner(1, 2, 1);
    b.normal[0] = 0.6f;
    b.r = 0.0f;
    b.tangent[1] = 0.4f;
    c.normal[2] = 0.8f;
    c.g = 0.5f;
    c.binormal[0] = 0.2f;
    std::vector<KestFieldFace> faces;
    AddFrame(&faces);
    faces.push_back(Face(1, a, b, c));

    KestFieldGrid grid;
    ASSERT_GE(grid.Build(faces.data(), static_cast<i32>(faces.size()), 2, -1), 0.0);
    ASSERT_EQ(grid.GetDivideCount(), 2);
    const KestFieldGridCell& left = *grid.GetCell(0, 0);
    const KestFieldGridCell& right = *grid.GetCell(1, 0);

    // Left: the frame triangle, and a quadrilateral fanned into two triangles.
    EXPECT_EQ(left.materialCount, 2);
    EXPECT_EQ(left.ranges[0].first, 0u);
    EXPECT_EQ(left.ranges[0].count, 3u);
    EXPECT_EQ(left.ranges[1].first, 3u);
    EXPECT_EQ(left.ranges[1].count, 6u);
    EXPECT_EQ(left.indexCount, 9);
    // Right: one triangle of material 1; nothing of material 0.
    EXPECT_EQ(right.ranges[0].count, 0u);
    EXPECT_EQ(right.ranges[1].first, 0u);
    EXPECT_EQ(right.ranges[1].count, 3u);
    EXPECT_EQ(right.vertexCount, 3);

    // The pieces keep the winding and add up to the whole.
    const f64 whole = SignedArea2(a.position, b.position, c.position);
    const f64 frame =
        SignedArea2(faces[0].corners[0].position, faces[0].corners[1].position, faces[0].corners[2].position);
    EXPECT_NEAR(CellArea2(left) - frame + CellArea2(right), whole, 1e-6);
    EXPECT_NEAR(CellArea2(right), whole / 6, 1e-6);  // the corner beyond x = 2: (2, 0), (3, 0), (2, 0.5)

    // The new corner on b-c lies exactly on x = 2, halfway, in both cells, with
    // every attribute interpolated; the one on a-b two thirds of the way.
    for (const KestFieldGridCell* cell : {&left, &right}) {
        const int mid = FindVertex(*cell, 2.0f, 1.5f, 0.5f);
        ASSERT_GE(mid, 0);
        const KestFieldWorkVertex& m = cell->vertices[mid];
        EXPECT_FLOAT_EQ(m.normal[0], 0.3f);
        EXPECT_FLOAT_EQ(m.normal[1], 1.0f);
        EXPECT_FLOAT_EQ(m.normal[2], 0.4f);
        EXPECT_FLOAT_EQ(m.tangent[1], 0.2f);
        EXPECT_FLOAT_EQ(m.binormal[0], 0.1f);
        EXPECT_FLOAT_EQ(m.r, 0.5f);
        EXPECT_FLOAT_EQ(m.g, 0.75f);
        EXPECT_FLOAT_EQ(m.u, 2.0f);
        EXPECT_FLOAT_EQ(m.v, 0.5f);
        int onAb = -1;
        for (i32 i = 0; i < cell->vertexCount; ++i) {
            if (cell->vertices[i].position[0] == 2.0f && cell->vertices[i].position[2] == 0.0f) onAb = i;
        }
        ASSERT_GE(onAb, 0);
        EXPECT_NEAR(cell->vertices[onAb].position[1], 2.0f / 3.0f, 1e-6);
        EXPECT_NEAR(cell->vertices[onAb].normal[0], 0.4f, 1e-6);
        EXPECT_NEAR(cell->vertices[onAb].r, 1.0f / 3.0f, 1e-6);
        EXPECT_NEAR(cell->vertices[onAb].tangent[1], 0.4f * 2.0f / 3.0f, 1e-6);
    }

    // Bounds of the right cell: its three corners.
    EXPECT_EQ(right.min[0], 2.0f);
    EXPECT_EQ(right.max[0], 3.0f);
    EXPECT_EQ(right.min[1], 2.0f / 3.0f);
    EXPECT_EQ(right.max[1], 1.5f);
    EXPECT_EQ(right.min[2], 0.0f);
    EXPECT_EQ(right.max[2], 0.5f);
    // Row 1, column 0 is reached by no triangle.
    ExpectEmpty(grid.GetCell(0, 1));
    EXPECT_EQ(grid.GetCell(1, 1)->vertexCount, 3);
}

TEST(KestFieldGrid, ATriangleStandingOnABorderEntersBothCellsWhole)
{
    std::vector<KestFieldFace> faces;
    AddFrame(&faces);
    faces.push_back(Face(1, Corner(2, 0, 0.5f), Corner(2, 1, 0.5f), Corner(2, 0, 1.5f)));
    KestFieldGrid grid;
    ASSERT_GE(grid.Build(faces.data(), static_cast<i32>(faces.size()), 2, -1), 0.0);
    for (int x = 0; x < 2; ++x) {
        const KestFieldGridCell& cell = *grid.GetCell(x, 0);
        ASSERT_EQ(cell.ranges[1].count, 3u) << x;
        const u16* t = cell.indices + cell.ranges[1].first;
        EXPECT_TRUE(SamePosition(cell.vertices[t[0]], 2, 0, 0.5f)) << x;
        EXPECT_TRUE(SamePosition(cell.vertices[t[1]], 2, 1, 0.5f)) << x;
        EXPECT_TRUE(SamePosition(cell.vertices[t[2]], 2, 0, 1.5f)) << x;
    }
    EXPECT_EQ(grid.GetCell(1, 0)->ranges[0].count, 0u);
}

// Two triangles sharing one corner; the second's copy of it is changed by
// `change`. The shared corners weld into one vertex or stay two.
struct WeldCase {
    const char* name;
    void (*change)(KestFieldWorkVertex*);
    u32 secondMaterial;
    bool welds;
};

const WeldCase kWeldCases[] = {
    {"exact copy", [](KestFieldWorkVertex*) {}, 0, true},
    {"normal 0.005 apart", [](KestFieldWorkVertex* v) { v->normal[0] += 0.005f; }, 0, true},
    {"normal 0.02 apart", [](KestFieldWorkVertex* v) { v->normal[0] += 0.02f; }, 0, false},
    {"position 0.005 apart", [](KestFieldWorkVertex* v) { v->position[1] += 0.005f; }, 0, true},
    {"position 0.02 apart", [](KestFieldWorkVertex* v) { v->position[1] += 0.02f; }, 0, false},
    {"binormal 0.02 apart", [](KestFieldWorkVertex* v) { v->binormal[1] -= 0.02f; }, 0, false},
    {"texture v 0.02 apart", [](KestFieldWorkVertex* v) { v->v += 0.02f; }, 0, false},
    {"colour differs", [](KestFieldWorkVertex* v) { v->r = 0.0f; }, 0, true},
    {"other material", [](KestFieldWorkVertex*) {}, 1, true},
};

TEST(KestFieldGrid, SharedCornersWeldWithinTheTolerance)
{
    for (const WeldCase& c : kWeldCases) {
        KestFieldWorkVertex shared = Corner(1, 0, 1);
        std::vector<KestFieldFace> faces = {Face(0, Corner(0, 0, 0), shared, Corner(0, 0, 1))};
        c.change(&shared);
        faces.push_back(Face(c.secondMaterial, Corner(2, 0, 0), shared, Corner(1, 0, 0)));
        KestFieldGrid grid;
        ASSERT_GE(grid.Build(faces.data(), 2, 1, -1), 0.0) << c.name;
        const KestFieldGridCell& cell = *grid.GetCell(0, 0);
        EXPECT_EQ(cell.vertexCount, c.welds ? 5 : 6) << c.name;
        ASSERT_EQ(cell.indexCount, 6) << c.name;
        // The weld keeps the first copy and points both triangles at it.
        EXPECT_EQ(cell.indices[1], 1) << c.name;
        EXPECT_EQ(cell.indices[4], c.welds ? 1 : 4) << c.name;
        EXPECT_EQ(cell.vertices[1].normal[0], 0.0f) << c.name;
        EXPECT_EQ(cell.vertices[1].r, 1.0f) << c.name;
    }
}

TEST(KestFieldGrid, DegeneratePiecesAreRemovedAndTheRangesMoveDown)
{
    // Material 1 holds a triangle with two equal corners before a good one;
    // a corner touching x = 2 from the left gives the right cell only
    // a point, whose pieces weld away.
    std::vector<KestFieldFace> faces;
    AddFrame(&faces);
    faces.push_back(Flat(2, 0.5f, 1, 1, 1, 1, 1.5f));
    faces.push_back(Flat(1, 0.5f, 0.5f, 1, 0.5f, 1, 0.5f));
    faces.push_back(Flat(1, 1, 0.5f, 2, 0.5f, 1, 0.25f));
    KestFieldGrid grid;
    ASSERT_GE(grid.Build(faces.data(), static_cast<i32>(faces.size()), 2, -1), 0.0);
    const KestFieldGridCell& left = *grid.GetCell(0, 0);
    EXPECT_EQ(left.indexCount, 9);
    const KestFieldMaterialRange expected[] = {{0, 3}, {3, 3}, {6, 3}};
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(left.ranges[m].first, expected[m].first) << m;
        EXPECT_EQ(left.ranges[m].count, expected[m].count) << m;
    }
    for (i32 i = 0; i < left.indexCount; i += 3) {
        EXPECT_NE(SignedArea2(left.vertices[left.indices[i]].position, left.vertices[left.indices[i + 1]].position,
                              left.vertices[left.indices[i + 2]].position),
                  0.0)
            << i;
    }
    const KestFieldGridCell& right = *grid.GetCell(1, 0);
    EXPECT_EQ(right.indexCount, 0);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(right.ranges[m].count, 0u) << m;
}

struct ScaleCase {
    f32 minX, maxX, minZ, maxZ;
    i32 size;
    f32 scale;
};

TEST(KestFieldGrid, SizeScalesEveryPositionByTheLargerExtent)
{
    const ScaleCase cases[] = {
        {-5, 15, 0, 4, 10, 0.5f},  // x is the larger extent
        {0, 2, 0, 8, 4, 0.5f},     // z is
        {0, 4, 0, 4, 8, 2.0f},     // a tie takes x: the same scale
        {-5, 15, 0, 4, -1, 1.0f},  // -1 keeps the coordinates
    };
    for (const ScaleCase& c : cases) {
        std::vector<KestFieldFace> faces = {
            Face(0, Corner(c.minX, 2, c.minZ), Corner(c.maxX, 2, c.minZ), Corner(c.minX, 4, c.maxZ)),
            Face(3, Corner(c.maxX, 4, c.maxZ), Corner(c.minX, 4, c.maxZ), Corner(c.maxX, 2, c.minZ)),
        };
        faces[1].corners[0].normal[0] = 0.5f;
        KestFieldGrid grid;
        ASSERT_GE(grid.Build(faces.data(), 2, 1, c.size), 0.0) << c.size;
        // In place: positions scaled, y included; the rest left alone.
        EXPECT_EQ(faces[1].corners[0].position[0], c.maxX * c.scale) << c.size;
        EXPECT_EQ(faces[1].corners[0].position[1], 4 * c.scale) << c.size;
        EXPECT_EQ(faces[1].corners[0].normal[0], 0.5f) << c.size;
        EXPECT_EQ(faces[1].corners[0].u, c.maxX) << c.size;
        const KestFieldGridCell& cell = *grid.GetCell(0, 0);
        EXPECT_EQ(cell.min[0], c.minX * c.scale) << c.size;
        EXPECT_EQ(cell.max[0], c.maxX * c.scale) << c.size;
        EXPECT_EQ(cell.min[1], 2 * c.scale) << c.size;
        EXPECT_EQ(cell.max[2], c.maxZ * c.scale) << c.size;
        // Materials 1 and 2 exist as empty ranges between the two used ones.
        ASSERT_EQ(cell.materialCount, 4) << c.size;
        EXPECT_EQ(cell.ranges[1].count + cell.ranges[2].count, 0u) << c.size;
        EXPECT_EQ(cell.ranges[3].first, 3u) << c.size;
        EXPECT_EQ(cell.ranges[3].count, 3u) << c.size;
    }
}

TEST(KestFieldGrid, CellsOutsideTheGridAreNull)
{
    KestFieldGrid grid;
    EXPECT_EQ(grid.GetDivideCount(), 0);
    EXPECT_EQ(grid.GetCell(0, 0), nullptr);
    std::vector<KestFieldFace> faces;
    AddFrame(&faces);
    ASSERT_GE(grid.Build(faces.data(), 2, 3, -1), 0.0);
    EXPECT_EQ(grid.GetCell(3, 0), nullptr);
    EXPECT_EQ(grid.GetCell(0, 3), nullptr);
    EXPECT_EQ(grid.GetCell(0, -1), nullptr);
    EXPECT_EQ(grid.GetCell(-1, 0), nullptr);
    EXPECT_EQ(grid.GetCell(2, 1), grid.GetCell(0, 0) + 5);
    ExpectEmpty(grid.GetCell(1, 1));
}

TEST(KestFieldGrid, AnEmptyFaceListGivesEmptyCells)
{
    KestFieldGrid grid;
    ASSERT_GE(grid.Build(nullptr, 0, 2, 10), 0.0);
    ASSERT_EQ(grid.GetDivideCount(), 2);
    for (int c = 0; c < 4; ++c) {
        const KestFieldGridCell* cell = grid.GetCell(c % 2, c / 2);
        ExpectEmpty(cell);
        EXPECT_EQ(cell->materialCount, 0);
        EXPECT_EQ(cell->ranges, nullptr);
    }
}

// `copies` faces each clipped into a pentagon (three pieces) in cell (0, 0)
// of a 2 x 2 grid, beside the frame.
std::vector<KestFieldFace> Pentagons(int copies)
{
    std::vector<KestFieldFace> faces;
    AddFrame(&faces);
    for (int i = 0; i < copies; ++i) faces.push_back(Flat(0, 0, 0, 3.5f, 0, 0, 3.5f));
    return faces;
}

// `count` copies of one triangle in a single cell.
std::vector<KestFieldFace> Copies(int count)
{
    return std::vector<KestFieldFace>(static_cast<std::size_t>(count), Flat(0, 0, 0, 0, 1, 1, 0));
}

struct LimitCase {
    const char* name;
    std::vector<KestFieldFace> faces;
    i32 count;  // -2: the list's size
    i32 divide;
    i32 size;
    bool builds;
};

TEST(KestFieldGrid, BuildsOutsideTheLimitsFailCleanly)
{
    std::vector<KestFieldFace> badMaterial = Copies(2);
    badMaterial[1].attribute = KEST_FIELD_GRID_MAX_MATERIALS;
    std::vector<KestFieldFace> lastMaterial = Copies(2);
    lastMaterial[1].attribute = KEST_FIELD_GRID_MAX_MATERIALS - 1;
    std::vector<KestFieldFace> upright = {Face(0, Corner(1, 0, 1), Corner(1, 1, 1), Corner(1, 2, 1))};
    const LimitCase cases[] = {
        {"one cell", Copies(1), -2, 1, -1, true},
        {"no cells", Copies(1), -2, 0, -1, false},
        {"negative side", Copies(1), -2, -4, -1, false},
        {"largest side", Copies(1), -2, KEST_FIELD_GRID_MAX_DIVIDE, -1, true},
        {"side past the limit", Copies(1), -2, KEST_FIELD_GRID_MAX_DIVIDE + 1, -1, false},
        {"negative face count", Copies(1), -1, 1, -1, false},
        {"last material id", lastMaterial, -2, 1, -1, true},
        {"material id past the limit", badMaterial, -2, 1, -1, false},
        {"no extent to scale", upright, -2, 1, 10, false},
        {"no extent, unscaled", upright, -2, 2, -1, true},
        {"pieces within the scratch list", Pentagons(10), -2, 2, -1, true},
        {"pieces beyond the scratch list", Pentagons(100), -2, 2, -1, false},
        {"21845 triangles in a cell", Copies(21845), -2, 1, -1, true},
        {"21846 triangles in a cell", Copies(21846), -2, 1, -1, false},
    };
    for (const LimitCase& c : cases) {
        std::vector<KestFieldFace> faces = c.faces;
        KestFieldGrid grid;
        const f64 seconds =
            grid.Build(faces.data(), c.count == -2 ? static_cast<i32>(faces.size()) : c.count, c.divide, c.size);
        if (c.builds) {
            EXPECT_GE(seconds, 0.0) << c.name;
            EXPECT_EQ(grid.GetDivideCount(), c.divide) << c.name;
            EXPECT_NE(grid.GetCell(0, 0), nullptr) << c.name;
        } else {
            EXPECT_LT(seconds, 0.0) << c.name;
            EXPECT_EQ(grid.GetDivideCount(), 0) << c.name;
            EXPECT_EQ(grid.GetCell(0, 0), nullptr) << c.name;
        }
    }
    // The largest cell holds every copy, welded to three vertices.
    std::vector<KestFieldFace> faces = Copies(21845);
    KestFieldGrid grid;
    ASSERT_GE(grid.Build(faces.data(), 21845, 1, -1), 0.0);
    EXPECT_EQ(grid.GetCell(0, 0)->vertexCount, 3);
    EXPECT_EQ(grid.GetCell(0, 0)->indexCount, 65535);
}

TEST(KestFieldGrid, AFailedAllocationFailsTheBuild)
{
    std::vector<KestFieldFace> faces = Pentagons(2);
    KestFieldGrid grid;
    plat::FailNextVirtualAllocs(1);
    EXPECT_LT(grid.Build(faces.data(), static_cast<i32>(faces.size()), 2, -1), 0.0);
    plat::FailNextVirtualAllocs(0);
    EXPECT_EQ(grid.GetDivideCount(), 0);
    EXPECT_EQ(grid.GetCell(0, 0), nullptr);
}

TEST(KestFieldGrid, ARandomGroundIsCutWithoutGapsOrOverlaps)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> coordinate(-20.0f, 30.0f);
    std::vector<KestFieldFace> faces;
    for (int f = 0; f < 200; ++f) {
        faces.push_back(Flat(static_cast<u32>(f % 3), coordinate(random), coordinate(random), coordinate(random),
                             coordinate(random), coordinate(random), coordinate(random)));
    }
    constexpr int kSide = 5;
    KestFieldGrid grid;
    ASSERT_GE(grid.Build(faces.data(), static_cast<i32>(faces.size()), kSide, 100), 0.0);

    // The faces are scaled in place: the larger extent is now 100.
    f64 whole = 0;
    f32 low[3] = {1e9f, 0, 1e9f}, high[3] = {-1e9f, 0, -1e9f};
    for (const KestFieldFace& face : faces) {
        whole += SignedArea2(face.corners[0].position, face.corners[1].position, face.corners[2].position);
        for (const KestFieldWorkVertex& v : face.corners) {
            for (int a = 0; a < 3; a += 2) {
                low[a] = std::min(low[a], v.position[a]);
                high[a] = std::max(high[a], v.position[a]);
            }
        }
    }
    EXPECT_NEAR(std::max(high[0] - low[0], high[2] - low[2]), 100.0f, 1e-4f);

    f64 sum = 0;
    for (int z = 0; z < kSide; ++z) {
        for (int x = 0; x < kSide; ++x) {
            const KestFieldGridCell& cell = *grid.GetCell(x, z);
            sum += CellArea2(cell);
            u32 covered = 0;
            for (i32 m = 0; m < cell.materialCount; ++m) {
                EXPECT_EQ(cell.ranges[m].first, covered);
                covered += cell.ranges[m].count;
            }
            EXPECT_EQ(covered, static_cast<u32>(cell.indexCount));
            // Every vertex lies inside the cell's rectangle.
            const f32 cellX = (high[0] - low[0]) / kSide, cellZ = (high[2] - low[2]) / kSide;
            for (i32 i = 0; i < cell.vertexCount; ++i) {
                EXPECT_GE(cell.vertices[i].position[0], low[0] + x * cellX - 1e-3f);
                EXPECT_LE(cell.vertices[i].position[0], low[0] + (x + 1) * cellX + 1e-3f);
                EXPECT_GE(cell.vertices[i].position[2], low[2] + z * cellZ - 1e-3f);
                EXPECT_LE(cell.vertices[i].position[2], low[2] + (z + 1) * cellZ + 1e-3f);
            }
        }
    }
    EXPECT_NEAR(sum, whole, std::fabs(whole) * 1e-5);
}

// The weld and the degenerate removal as plainly stated: for every vertex
// in order, each later vertex within the tolerance is removed at once,
// renumbering the whole index list; then every triangle with a repeated
// index is removed, moving the rest and the ranges down.
struct PlainCell {
    std::vector<KestFieldWorkVertex> vertices;
    std::vector<u16> indices;
    std::vector<KestFieldMaterialRange> ranges;
};

bool PlainWithin(const KestFieldWorkVertex& i, const KestFieldWorkVertex& j)
{
    const f32 t = 0.01f;
    const f32* a[] = {i.position, i.normal, i.tangent, i.binormal};
    const f32* b[] = {j.position, j.normal, j.tangent, j.binormal};
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 3; ++c) {
            if (!(a[k][c] - t <= b[k][c] && b[k][c] <= a[k][c] + t)) return false;
        }
    }
    return i.u - t <= j.u && j.u <= i.u + t && i.v - t <= j.v && j.v <= i.v + t;
}

PlainCell PlainBuild(const std::vector<KestFieldFace>& faces, u32 materials)
{
    PlainCell cell;
    for (u32 m = 0; m < materials; ++m) {
        cell.ranges.push_back({static_cast<u32>(cell.indices.size()), 0});
        for (const KestFieldFace& face : faces) {
            if (face.attribute != m) continue;
            for (const KestFieldWorkVertex& v : face.corners) {
                cell.indices.push_back(static_cast<u16>(cell.vertices.size()));
                cell.vertices.push_back(v);
            }
            cell.ranges.back().count += 3;
        }
    }
    for (std::size_t i = 0; i < cell.vertices.size(); ++i) {
        for (std::size_t j = i + 1; j < cell.vertices.size();) {
            if (!PlainWithin(cell.vertices[i], cell.vertices[j])) {
                ++j;
                continue;
            }
            for (u16& index : cell.indices) {
                if (index == j) {
                    index = static_cast<u16>(i);
                } else if (index > j) {
                    --index;
                }
            }
            cell.vertices.erase(cell.vertices.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    for (std::size_t t = 0; t < cell.indices.size();) {
        const u16 a = cell.indices[t], b = cell.indices[t + 1], c = cell.indices[t + 2];
        if (a != b && b != c && a != c) {
            t += 3;
            continue;
        }
        cell.indices.erase(cell.indices.begin() + static_cast<std::ptrdiff_t>(t),
                           cell.indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
        for (KestFieldMaterialRange& range : cell.ranges) {
            if (range.first > t) {
                range.first -= 3;
            } else if (t < range.first + range.count) {
                range.count -= 3;
            }
        }
    }
    return cell;
}

TEST(KestFieldGrid, TheWeldMatchesThePlainWalkOnRandomCorners)
{
    for (u32 seed = 1; seed <= 6; ++seed) {
        // Corners on a coarse lattice with jitter around the tolerance, so that
        // welds, chains of near neighbours and degenerate triangles abound.
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> lattice(0, 3), material(0, 3);
        std::uniform_real_distribution<f32> jitter(-0.012f, 0.012f);
        std::bernoulli_distribution shake(0.3);
        auto corner = [&] {
            KestFieldWorkVertex v = Corner(static_cast<f32>(lattice(random)), 0, static_cast<f32>(lattice(random)));
            f32* parts[] = {&v.position[1], &v.normal[0], &v.tangent[2], &v.binormal[1], &v.u, &v.r};
            for (f32* p : parts) {
                if (shake(random)) *p += jitter(random);
            }
            return v;
        };
        std::vector<KestFieldFace> faces;
        for (int f = 0; f < 400; ++f)
            faces.push_back(Face(static_cast<u32>(material(random)), corner(), corner(), corner()));
        // The corners of the lattice set the bounds exactly.
        faces.push_back(Flat(0, 0, 0, 3, 3, 0, 3));
        std::vector<KestFieldFace> input = faces;
        u32 materials = 0;
        for (const KestFieldFace& face : faces) materials = std::max(materials, face.attribute + 1);

        const PlainCell expected = PlainBuild(faces, materials);
        KestFieldGrid grid;
        ASSERT_GE(grid.Build(input.data(), static_cast<i32>(input.size()), 1, -1), 0.0);
        const KestFieldGridCell& cell = *grid.GetCell(0, 0);
        ASSERT_EQ(cell.vertexCount, static_cast<i32>(expected.vertices.size())) << seed;
        EXPECT_EQ(std::memcmp(cell.vertices, expected.vertices.data(),
                              expected.vertices.size() * sizeof(KestFieldWorkVertex)),
                  0)
            << seed;
        ASSERT_EQ(cell.indexCount, static_cast<i32>(expected.indices.size())) << seed;
        EXPECT_TRUE(std::equal(expected.indices.begin(), expected.indices.end(), cell.indices)) << seed;
        for (u32 m = 0; m < materials; ++m) {
            EXPECT_EQ(cell.ranges[m].first, expected.ranges[m].first) << seed << " " << m;
            EXPECT_EQ(cell.ranges[m].count, expected.ranges[m].count) << seed << " " << m;
        }
        EXPECT_LT(cell.vertexCount, 3 * 401) << seed;  // something welded
        EXPECT_LT(cell.indexCount, 3 * 401) << seed;   // something was degenerate
    }
}

}  // namespace
