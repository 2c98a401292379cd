// The wave-grid effect: a height field laid over the whole screen.
//
// A grid of W x H vertices whose heights carry waves from a disturbance:
// every update gathers the pull of each vertex's eight neighbours, turns it
// into vertical speed and moves the heights (without damping). The normals
// shade the grid by a fixed light and bend its texture coordinates as a
// mirror would. Draw pushes its triangles into a KestPrimitive buffer; the
// texture, blending and states are the caller's. The grid is a plain object
// from the engine heap, not a slot of a manager, and writes no log lines.
#pragma once

#include "KestTypes.h"

struct KestEffectVertex {
    f32 x, y;  // -1 to 1 across the grid
    f32 z;     // height
    f32 nx, ny, nz;
    f32 u, v;
    KestColor colour;
};

struct KestEffectGrid {
    i32 columns, rows;
    f32* force;  // gathered in one update
    f32* speed;  // vertical speed of each vertex
    i32 vertexCount;
    i32 indexCount;  // 6 x (columns - 1) x (rows - 1)
    KestEffectVertex* vertices;
    u16* indices;  // three per triangle
};

// The indices are 16 bits wide: a grid holds at most 65536 vertices.
inline constexpr i32 KEST_EFFECT_MAX_VERTICES = 65536;

class KestEffect {
public:
    // A flat grid with the vertex at (seed column, seed row) raised to 0.1;
    // null when the grid is smaller than 2 x 2, larger than the indices
    // reach, or the memory cannot be had.
    static KestEffectGrid* Create(i32 columns, i32 rows, i32 seedColumn, i32 seedRow);
    static void Update(KestEffectGrid* grid, u32 alpha, u8 lit);
    static void Draw(KestEffectGrid* grid, KestHandle primitive);
    static void Release(KestEffectGrid* grid);

    // The steps of Update.
    static void ComputeNormals(KestEffectGrid* grid);
    static void ComputeTexCoords(KestEffectGrid* grid);
    static void SetColors(KestEffectGrid* grid, u32 alpha, u8 lit);
};
