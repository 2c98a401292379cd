#include "KestEffect.h"

#include <cmath>

#include "KestMemory.h"
#include "KestPrimitive.h"
#include "KestSystemCore.h"
#include "KestVector3.h"

namespace {

// The pull of the four side neighbours and of the four corners.
constexpr f32 kSideWeight = 1.0f;
constexpr f32 kCornerWeight = 4.9497476f;
// Force to speed in one update.
constexpr f32 kForceFactor = 0.001f;
// The height of the seed vertex of a new grid.
constexpr f32 kSeedHeight = 0.1f;
// The eye lies this far above the grid for the mirrored texture coordinates.
constexpr f32 kEyeHeight = 10.0f;
constexpr f32 kTexScale = 5.0f;
// The light direction and the offset of the shading term.
constexpr f32 kLightX = 1.0f, kLightY = 1.0f, kLightZ = 3.0f;
constexpr f32 kShadeOffset = 0.07f;
// The grid's depth in the 2D depth range: height x 100 about the neutral depth.
constexpr f32 kDepthScale = 100.0f;
constexpr f32 kNeutralDepth = 32767.0f;

void FreeArrays(KestEffectGrid* grid)
{
    KestMemory::FreeQuiet(grid->force);
    KestMemory::FreeQuiet(grid->speed);
    KestMemory::FreeQuiet(grid->vertices);
    KestMemory::FreeQuiet(grid->indices);
    grid->force = nullptr;
    grid->speed = nullptr;
    grid->vertices = nullptr;
    grid->indices = nullptr;
}

f32 Height(const KestEffectGrid* g, i32 column, i32 row)
{
    return g->vertices[row * g->columns + column].z;
}

}  // namespace

// A grid of fewer than two columns or rows has no cell (and its positions
// would divide by zero); one of more than 65536 vertices cannot be indexed
// by 16 bits. Both are refused; a seed outside the grid raises nothing.
KestEffectGrid* KestEffect::Create(i32 columns, i32 rows, i32 seedColumn, i32 seedRow)
{
    if (columns < 2 || rows < 2 || i64(columns) * rows > KEST_EFFECT_MAX_VERTICES) return nullptr;
    auto* grid = static_cast<KestEffectGrid*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestEffectGrid)));
    if (!grid) return nullptr;
    const i32 count = columns * rows;
    const i32 indexCount = 6 * (columns - 1) * (rows - 1);
    grid->columns = columns;
    grid->rows = rows;
    grid->vertexCount = count;
    grid->indexCount = indexCount;
    grid->vertices = static_cast<KestEffectVertex*>(KEST_ALLOC_QUIET_CLEAR(u32(count) * sizeof(KestEffectVertex)));
    grid->indices = static_cast<u16*>(KEST_ALLOC_QUIET_CLEAR(u32(indexCount) * sizeof(u16)));
    grid->force = static_cast<f32*>(KEST_ALLOC_QUIET_CLEAR(u32(count) * sizeof(f32)));
    grid->speed = static_cast<f32*>(KEST_ALLOC_QUIET_CLEAR(u32(count) * sizeof(f32)));
    if (!grid->vertices || !grid->indices || !grid->force || !grid->speed) {
        FreeArrays(grid);
        KestMemory::FreeQuiet(grid);
        return nullptr;
    }

    for (i32 r = 0; r < rows; ++r) {
        for (i32 c = 0; c < columns; ++c) {
            KestEffectVertex& v = grid->vertices[r * columns + c];
            v.x = f32(c) * 2.0f / f32(columns - 1) - 1.0f;
            v.y = f32(r) * 2.0f / f32(rows - 1) - 1.0f;
            v.nz = -1.0f;
        }
    }
    if (seedColumn >= 0 && seedColumn < columns && seedRow >= 0 && seedRow < rows) {
        grid->vertices[seedRow * columns + seedColumn].z = kSeedHeight;
    }
    u16* index = grid->indices;
    for (i32 r = 0; r + 1 < rows; ++r) {
        for (i32 c = 0; c + 1 < columns; ++c) {
            const u16 i = u16(r * columns + c), j = u16(i + columns);
            *index++ = j;
            *index++ = u16(i + 1);
            *index++ = i;
            *index++ = u16(j + 1);
            *index++ = u16(i + 1);
            *index++ = j;
        }
    }
    ComputeNormals(grid);
    return grid;
}

void KestEffect::Update(KestEffectGrid* grid, u32 alpha, u8 lit)
{
    if (!grid) return;
    const i32 w = grid->columns, n = grid->vertexCount;
    for (i32 k = 0; k < n; ++k) grid->force[k] = 0.0f;
    // The neighbours in their order: left, above, right, below, below-right,
    // above-left, below-left, above-right.
    const i32 offsets[8] = {-1, -w, 1, w, w + 1, -w - 1, w - 1, -w + 1};
    const f32 weights[8] = {kSideWeight,   kSideWeight,   kSideWeight,   kSideWeight,
                            kCornerWeight, kCornerWeight, kCornerWeight, kCornerWeight};
    for (i32 r = 2; r < grid->rows - 2; ++r) {
        for (i32 c = 2; c < w - 2; ++c) {
            const i32 k = r * w + c;
            for (i32 i = 0; i < 8; ++i) {
                const i32 m = k + offsets[i];
                const f32 d = (grid->vertices[k].z - grid->vertices[m].z) * weights[i];
                grid->force[k] -= d;
                grid->force[m] += d;
            }
        }
    }
    for (i32 k = 0; k < n; ++k) {
        grid->speed[k] += grid->force[k] * kForceFactor;
        grid->vertices[k].z += grid->speed[k];
    }
    ComputeNormals(grid);
    ComputeTexCoords(grid);
    SetColors(grid, alpha, lit);
}

// The slope of each vertex from its 3 x 3 neighbourhood (right minus left,
// below minus above, the middle row and column counting twice). At the
// border a missing column is the vertex's own, a missing row its own
// height three times.
void KestEffect::ComputeNormals(KestEffectGrid* grid)
{
    if (!grid) return;
    const i32 w = grid->columns, h = grid->rows;
    for (i32 r = 0; r < h; ++r) {
        for (i32 c = 0; c < w; ++c) {
            const i32 cl = c > 0 ? c - 1 : c, cr = c + 1 < w ? c + 1 : c;
            const f32 self = Height(grid, c, r);
            const f32 zl = Height(grid, cl, r), zr = Height(grid, cr, r);
            f32 zul = self, zu = self, zur = self, zdl = self, zd = self, zdr = self;
            if (r > 0) {
                zul = Height(grid, cl, r - 1);
                zu = Height(grid, c, r - 1);
                zur = Height(grid, cr, r - 1);
            }
            if (r + 1 < h) {
                zdl = Height(grid, cl, r + 1);
                zd = Height(grid, c, r + 1);
                zdr = Height(grid, cr, r + 1);
            }
            const f32 gx = (zur + 2.0f * zr + zdr) - (zul + 2.0f * zl + zdl);
            const f32 gy = (zdl + 2.0f * zd + zdr) - (zul + 2.0f * zu + zur);
            KestEffectVertex& v = grid->vertices[r * w + c];
            const KestVector3 slope(gy, gx, -1.0f);
            KestVector3 normal;
            normal.NormalizeFrom(&slope);
            v.nx = normal.x;
            v.ny = normal.y;
            v.nz = normal.z;
        }
    }
}

// Each vertex's normal mirrored at the plane facing the eye above the grid
// gives where the texture is seen.
void KestEffect::ComputeTexCoords(KestEffectGrid* grid)
{
    if (!grid) return;
    for (i32 k = 0; k < grid->vertexCount; ++k) {
        KestEffectVertex& v = grid->vertices[k];
        const KestVector3 toEye(v.x, v.y, v.z - kEyeHeight);
        KestVector3 e;
        e.NormalizeFrom(&toEye);
        const KestVector3 normal(v.nx, v.ny, v.nz);
        e.ReflectWith(&normal);
        v.u = e.x * kTexScale * -0.5f + 0.5f;
        v.v = e.y * kTexScale * -0.5f + 0.5f;
    }
}

void KestEffect::SetColors(KestEffectGrid* grid, u32 alpha, u8 lit)
{
    if (!grid) return;
    const KestColor a = alpha << 24;
    if (!lit) {
        for (i32 k = 0; k < grid->vertexCount; ++k) grid->vertices[k].colour = a + 0xFFFFFF;
        return;
    }
    const KestVector3 light(kLightX, kLightY, kLightZ);
    KestVector3 l;
    l.NormalizeFrom(&light);
    for (i32 k = 0; k < grid->vertexCount; ++k) {
        KestEffectVertex& v = grid->vertices[k];
        const KestVector3 normal(v.nx, v.ny, v.nz);
        f32 s = kShadeOffset - normal.Dot(&l);
        s *= s;
        s *= s;
        s *= s;
        if (!(s > 0.0f)) s = 0.0f;
        if (s > 1.0f) s = 1.0f;
        v.colour = a + u32(s * 255.0f) * 0x010101u;
    }
}

// One push per triangle, the grid stretched over the whole screen. The rhw
// is taken from the final depth, as the other 2D shapes do: the reciprocal
// of the raw height would be infinite wherever the grid is flat.
void KestEffect::Draw(KestEffectGrid* grid, KestHandle primitive)
{
    if (!grid || grid->indexCount < 1) return;
    i32 width = 0, height = 0;
    bool windowed = false;
    KestSystemCore::GetScreenInfo(&width, &height, &windowed);
    const f32 hx = f32(width / 2), hy = f32(height / 2);
    for (i32 i = 0; i + 2 < grid->indexCount; i += 3) {
        KestVertex2D tri[3];
        for (i32 k = 0; k < 3; ++k) {
            const KestEffectVertex& v = grid->vertices[grid->indices[i + k]];
            const f32 depth = v.z * kDepthScale + kNeutralDepth;
            tri[k] = KestVertex2DAt(hx * v.x + hx, hy * v.y + hy, depth, 1.0f / depth, v.colour);
            tri[k].u0 = v.u;
            tri[k].v0 = v.v;
        }
        KestPrimitive::Push(primitive, tri, 1);
    }
}

void KestEffect::Release(KestEffectGrid* grid)
{
    // The grid lives in the engine heap: after the memory class's end (the
    // engine's) it went with the heap, and there is nothing to give back.
    if (!grid || !KestMemory::GetBlock()) return;
    FreeArrays(grid);
    KestMemory::FreeQuiet(grid);
}
