// The ground-mesh grid.
//
// Every triangle is clipped exactly against every cell's rectangle (the
// new corners lie on the border, their attributes interpolated), so that
// no triangle crosses a border; each cell's pieces are then sorted by
// material, welded and rid of degenerate triangles. The cells and all
// their arrays are whole zero-filled pages of virtual memory.
#include "KestFieldGrid.h"

#include <cstddef>
#include <cstring>

#include "platform/os/PlatClock.h"
#include "platform/os/PlatMemory.h"

namespace {

constexpr f32 kWeldTolerance = 0.01f;
constexpr f64 kBuildFailed = -1.0;
constexpr std::size_t kPageSize = 4096;
constexpr int kPolygonCorners = 16;  // a triangle clipped by four borders has at most 7
constexpr int kVertexFloats = sizeof(KestFieldWorkVertex) / sizeof(f32);
constexpr int kWeldFloats = 14;  // position, normal, tangent, binormal (laid out first), then u and v
constexpr int kUvFloat = 16;     // where u and v start

struct Polygon {
    int count;
    KestFieldWorkVertex corners[kPolygonCorners];
};

// `count` items of T in whole zero-filled pages; null for none or on failure.
template <typename T>
T* AllocPages(std::size_t count)
{
    if (count == 0 || count > SIZE_MAX / 2 / sizeof(T)) return nullptr;
    return static_cast<T*>(plat::AllocVirtual(count * sizeof(T)));
}

// How many items of `itemSize` bytes the pages holding `count` of them have room for.
std::size_t PageRoom(std::size_t count, std::size_t itemSize)
{
    const std::size_t bytes = count * itemSize;
    return (bytes + kPageSize - 1) / kPageSize * kPageSize / itemSize;
}

// Every one of the 18 floats of the result is a + t (b - a); normals are not renormalised.
void LerpVertex(const KestFieldWorkVertex& a, const KestFieldWorkVertex& b, KestFieldWorkVertex* out, f32 t)
{
    f32 fa[kVertexFloats], fb[kVertexFloats], fo[kVertexFloats];
    std::memcpy(fa, &a, sizeof(fa));
    std::memcpy(fb, &b, sizeof(fb));
    for (int i = 0; i < kVertexFloats; ++i) fo[i] = fa[i] + t * (fb[i] - fa[i]);
    std::memcpy(out, fo, sizeof(fo));
}

// Keeps the part of `in` on the inside of one border: position[axis] >= limit
// when `keepAbove`, else <= limit (corners on the border are inside). A new
// corner between an inside and an outside corner is set exactly onto the
// border. False when the result would not fit the polygon buffer.
bool ClipPolygon(const Polygon& in, Polygon* out, int axis, f32 limit, bool keepAbove)
{
    bool outside[kPolygonCorners];
    for (int k = 0; k < in.count; ++k) {
        const f32 c = in.corners[k].position[axis];
        outside[k] = keepAbove ? c < limit : c > limit;
    }
    out->count = 0;
    for (int k = 0; k < in.count; ++k) {
        const int next = k + 1 < in.count ? k + 1 : 0;
        if (!outside[k]) {
            if (out->count == kPolygonCorners) return false;
            out->corners[out->count++] = in.corners[k];
        }
        if (outside[k] != outside[next]) {
            if (out->count == kPolygonCorners) return false;
            const f32 c = in.corners[k].position[axis];
            const f32 cNext = in.corners[next].position[axis];
            KestFieldWorkVertex* corner = &out->corners[out->count++];
            LerpVertex(in.corners[k], in.corners[next], corner, (limit - c) / (cNext - c));
            corner->position[axis] = limit;
        }
    }
    return true;
}

bool ClipMinX(const Polygon& in, Polygon* out, f32 x0)
{
    return ClipPolygon(in, out, 0, x0, true);
}
bool ClipMaxX(const Polygon& in, Polygon* out, f32 x1)
{
    return ClipPolygon(in, out, 0, x1, false);
}
bool ClipMinZ(const Polygon& in, Polygon* out, f32 z0)
{
    return ClipPolygon(in, out, 2, z0, true);
}
bool ClipMaxZ(const Polygon& in, Polygon* out, f32 z1)
{
    return ClipPolygon(in, out, 2, z1, false);
}

// True when the face lies wholly beyond one side of the rectangle (a corner
// exactly on a border is not beyond it).
bool FaceOutside(const KestFieldFace& face, f32 x0, f32 z0, f32 x1, f32 z1)
{
    const f32* p[3] = {face.corners[0].position, face.corners[1].position, face.corners[2].position};
    if (p[0][0] < x0 && p[1][0] < x0 && p[2][0] < x0) return true;
    if (p[0][2] < z0 && p[1][2] < z0 && p[2][2] < z0) return true;
    if (p[0][0] > x1 && p[1][0] > x1 && p[2][0] > x1) return true;
    return p[0][2] > z1 && p[1][2] > z1 && p[2][2] > z1;
}

// The position, normal, tangent, binormal and texture coordinates of `v`
// each lie within `tolerance` of those of `kept` (the colour is not compared).
bool WithinWeld(const KestFieldWorkVertex& kept, const KestFieldWorkVertex& v, f32 tolerance)
{
    f32 a[kVertexFloats], b[kVertexFloats];
    std::memcpy(a, &kept, sizeof(a));
    std::memcpy(b, &v, sizeof(b));
    for (int i = 0; i < kWeldFloats; ++i) {
        const int f = i < 12 ? i : kUvFloat + (i - 12);
        if (!(a[f] - tolerance <= b[f] && b[f] <= a[f] + tolerance)) return false;
    }
    return true;
}

// Welds the cell's vertices. Each vertex, in order, joins the first vertex
// before it that is kept and within the tolerance, or else is kept itself;
// kept vertices stay in order. This is the walk that, for every vertex in
// order, removes each later vertex within its tolerance and renumbers the
// indices: a vertex that is kept when its turn comes is never removed, and
// a later vertex goes to the first kept one that reaches it. It runs over
// a list whose index k is still vertex k.
void WeldVertices(KestFieldGridCell* cell, f32 tolerance)
{
    i32 kept = 0;
    for (i32 j = 0; j < cell->vertexCount; ++j) {
        const KestFieldWorkVertex v = cell->vertices[j];
        i32 match = -1;
        for (i32 i = 0; i < kept; ++i) {
            if (WithinWeld(cell->vertices[i], v, tolerance)) {
                match = i;
                break;
            }
        }
        if (match < 0) {
            cell->vertices[kept] = v;
            match = kept++;
        }
        cell->indices[j] = static_cast<u16>(match);
    }
    cell->vertexCount = kept;
}

// Drops every triangle whose three indices are not all different, keeping
// the order of the rest; each material's range shrinks by its dropped
// triangles and moves down by those dropped before it.
void RemoveDegenerates(KestFieldGridCell* cell)
{
    u32 write = 0;
    for (i32 m = 0; m < cell->materialCount; ++m) {
        KestFieldMaterialRange& range = cell->ranges[m];
        const u32 first = write;
        for (u32 t = range.first; t < range.first + range.count; t += 3) {
            const u16 a = cell->indices[t], b = cell->indices[t + 1], c = cell->indices[t + 2];
            if (a == b || b == c || a == c) continue;
            cell->indices[write++] = a;
            cell->indices[write++] = b;
            cell->indices[write++] = c;
        }
        range = {first, write - first};
    }
    cell->indexCount = static_cast<i32>(write);
}

// Builds the cell's mesh from its clipped triangles: the corners of every
// triangle as new vertices, material by material (in list order within
// one), then the weld, the degenerate removal and the bounds.
bool BuildCellMesh(KestFieldGridCell* cell, const KestFieldFace* faces, i32 count, f32 tolerance)
{
    const std::size_t corners = static_cast<std::size_t>(count) * 3;
    cell->vertices = AllocPages<KestFieldWorkVertex>(corners);
    cell->indices = AllocPages<u16>(corners);
    if (!cell->vertices || !cell->indices) return false;

    KestFieldMaterialRange* ranges = cell->ranges;
    for (i32 f = 0; f < count; ++f) ranges[faces[f].attribute].count += 3;
    u32 at = 0;
    for (i32 m = 0; m < cell->materialCount; ++m) {
        ranges[m].first = at;
        at += ranges[m].count;
        ranges[m].count = 0;
    }
    for (i32 f = 0; f < count; ++f) {
        KestFieldMaterialRange& range = ranges[faces[f].attribute];
        const u32 base = range.first + range.count;
        for (u32 c = 0; c < 3; ++c) {
            cell->vertices[base + c] = faces[f].corners[c];
            cell->indices[base + c] = static_cast<u16>(base + c);
        }
        range.count += 3;
    }
    cell->vertexCount = static_cast<i32>(corners);
    cell->indexCount = static_cast<i32>(corners);

    WeldVertices(cell, tolerance);
    RemoveDegenerates(cell);

    for (int a = 0; a < 3; ++a) cell->min[a] = cell->max[a] = cell->vertices[0].position[a];
    for (i32 i = 1; i < cell->vertexCount; ++i) {
        for (int a = 0; a < 3; ++a) {
            const f32 p = cell->vertices[i].position[a];
            if (p < cell->min[a]) cell->min[a] = p;
            if (p > cell->max[a]) cell->max[a] = p;
        }
    }
    return true;
}

// Clips every face against the rectangle x0..x1, z0..z1 and builds the
// cell's mesh from the pieces. False when the pieces exceed the scratch
// list (two faces per input face, in whole pages) or the 16-bit indices,
// or memory runs out.
bool BuildCell(KestFieldGridCell* cell, const KestFieldFace* faces, i32 count, f32 x0, f32 z0, f32 x1, f32 z1,
               f32 tolerance)
{
    const std::size_t room = PageRoom(static_cast<std::size_t>(count) * 2, sizeof(KestFieldFace));
    KestFieldFace* scratch = AllocPages<KestFieldFace>(static_cast<std::size_t>(count) * 2);
    if (!scratch) return false;

    constexpr std::size_t kMaxTriangles = KEST_FIELD_GRID_MAX_CELL_VERTICES / 3;
    std::size_t pieces = 0;
    bool fits = true;
    Polygon a, b;
    for (i32 f = 0; f < count && fits; ++f) {
        const KestFieldFace& face = faces[f];
        if (FaceOutside(face, x0, z0, x1, z1)) continue;
        a.count = 3;
        for (int c = 0; c < 3; ++c) a.corners[c] = face.corners[c];
        if (!ClipMinX(a, &b, x0) || !ClipMaxX(b, &a, x1) || !ClipMinZ(a, &b, z0) || !ClipMaxZ(b, &a, z1)) {
            fits = false;
            break;
        }
        if (a.count < 3) continue;
        const std::size_t triangles = static_cast<std::size_t>(a.count - 2);
        if (pieces + triangles > room || pieces + triangles > kMaxTriangles) {
            fits = false;
            break;
        }
        for (int k = 0; k + 2 < a.count; ++k) {
            KestFieldFace& piece = scratch[pieces++];
            piece.attribute = face.attribute;
            piece.corners[0] = a.corners[0];
            piece.corners[1] = a.corners[k + 1];
            piece.corners[2] = a.corners[k + 2];
        }
    }
    if (fits && pieces > 0) fits = BuildCellMesh(cell, scratch, static_cast<i32>(pieces), tolerance);
    plat::FreeVirtual(scratch);
    return fits;
}

void Bounds(const KestFieldFace* faces, i32 count, f32* minX, f32* maxX, f32* minZ, f32* maxZ)
{
    *minX = *maxX = faces[0].corners[0].position[0];
    *minZ = *maxZ = faces[0].corners[0].position[2];
    for (i32 f = 0; f < count; ++f) {
        for (const KestFieldWorkVertex& v : faces[f].corners) {
            if (v.position[0] < *minX) *minX = v.position[0];
            if (v.position[0] > *maxX) *maxX = v.position[0];
            if (v.position[2] < *minZ) *minZ = v.position[2];
            if (v.position[2] > *maxZ) *maxZ = v.position[2];
        }
    }
}

}  // namespace

KestFieldGrid::KestFieldGrid() : divideCount(0), weldTolerance(kWeldTolerance), cells(nullptr) {}

KestFieldGrid::~KestFieldGrid()
{
    Destroy();
}

f64 KestFieldGrid::Build(KestFieldFace* faces, i32 count, i32 n, i32 size)
{
    const u32 start = plat::MilliClock();
    Destroy();
    if (n < 1 || n > KEST_FIELD_GRID_MAX_DIVIDE || count < 0 || (count > 0 && !faces)) return kBuildFailed;

    u32 highest = 0;
    for (i32 f = 0; f < count; ++f) {
        if (faces[f].attribute >= KEST_FIELD_GRID_MAX_MATERIALS) return kBuildFailed;
        if (faces[f].attribute > highest) highest = faces[f].attribute;
    }
    const i32 materialCount = count > 0 ? static_cast<i32>(highest) + 1 : 0;

    f32 minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    if (count > 0) {
        Bounds(faces, count, &minX, &maxX, &minZ, &maxZ);
        if (size != -1) {
            // The larger horizontal extent becomes `size`; a tie takes x.
            const f32 extX = maxX - minX, extZ = maxZ - minZ;
            const f32 extent = extX >= extZ ? extX : extZ;
            if (!(extent > 0.0f)) return kBuildFailed;
            const f32 scale = static_cast<f32>(size) / extent;
            for (i32 f = 0; f < count; ++f) {
                for (KestFieldWorkVertex& v : faces[f].corners) {
                    for (f32& p : v.position) p *= scale;
                }
            }
            Bounds(faces, count, &minX, &maxX, &minZ, &maxZ);
        }
    }
    const f32 cellX = (maxX - minX) / static_cast<f32>(n);
    const f32 cellZ = (maxZ - minZ) / static_cast<f32>(n);

    cells = AllocPages<KestFieldGridCell>(static_cast<std::size_t>(n) * n);
    if (!cells) return kBuildFailed;
    divideCount = n;
    for (i32 c = 0; c < n * n; ++c) {
        cells[c].materialCount = materialCount;
        if (materialCount == 0) continue;
        cells[c].ranges = AllocPages<KestFieldMaterialRange>(static_cast<std::size_t>(materialCount));
        if (!cells[c].ranges) {
            Destroy();
            return kBuildFailed;
        }
    }

    // Neighbouring cells share one border value, and the last row and
    // column end exactly on the bounds, so the cut leaves neither gaps
    // nor overlaps between cells.
    for (i32 z = 0; z < n && count > 0; ++z) {
        const f32 z0 = minZ + static_cast<f32>(z) * cellZ;
        const f32 z1 = z + 1 < n ? minZ + static_cast<f32>(z + 1) * cellZ : maxZ;
        for (i32 x = 0; x < n; ++x) {
            const f32 x0 = minX + static_cast<f32>(x) * cellX;
            const f32 x1 = x + 1 < n ? minX + static_cast<f32>(x + 1) * cellX : maxX;
            if (!BuildCell(&cells[z * n + x], faces, count, x0, z0, x1, z1, weldTolerance)) {
                Destroy();
                return kBuildFailed;
            }
        }
    }
    return static_cast<f64>(plat::MilliClock() - start) * 0.001f;
}

i32 KestFieldGrid::GetDivideCount()
{
    return divideCount;
}

KestFieldGridCell* KestFieldGrid::GetCell(i32 x, i32 z)
{
    if (!cells || x < 0 || z < 0 || x >= divideCount || z >= divideCount) return nullptr;
    return &cells[z * divideCount + x];
}

void KestFieldGrid::Destroy()
{
    if (cells) {
        for (i32 c = 0; c < divideCount * divideCount; ++c) {
            plat::FreeVirtual(cells[c].ranges);
            plat::FreeVirtual(cells[c].vertices);
            plat::FreeVirtual(cells[c].indices);
        }
        plat::FreeVirtual(cells);
    }
    cells = nullptr;
    divideCount = 0;
}
