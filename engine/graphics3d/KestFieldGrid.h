// The ground-mesh grid: cuts a triangle soup into an N x N grid of cells
// on x and z, each cell a small welded mesh with one index range per
// material and its own bounds. Pure CPU; a field makes one per load,
// copies the cells out and deletes it.
#pragma once

#include "KestTypes.h"

// One corner as the grid works on it: every attribute a float, the colour
// split into its four channels (0 to 1).
struct KestFieldWorkVertex {
    f32 position[3];
    f32 normal[3];
    f32 tangent[3];
    f32 binormal[3];
    f32 a, r, g, b;
    f32 u, v;
};
static_assert(sizeof(KestFieldWorkVertex) == 72, "a work vertex is 18 floats");

// One input triangle: its material index (from 0) and its corners in winding order.
struct KestFieldFace {
    u32 attribute;
    KestFieldWorkVertex corners[3];
};
static_assert(sizeof(KestFieldFace) == 220, "a face is the attribute id and three work vertices");

// One material's triangles inside a cell's index list; count 0 when the
// cell holds nothing of that material.
struct KestFieldMaterialRange {
    u32 first;
    u32 count;
};
static_assert(sizeof(KestFieldMaterialRange) == 8, "a range is two words");

// One cell of the grid. An empty cell has zero bounds, no vertices, no
// indices and every range zero.
struct KestFieldGridCell {
    f32 min[3];
    f32 max[3];
    i32 materialCount;               // highest attribute id of the input + 1
    KestFieldMaterialRange* ranges;  // one per material id, in id order (null when materialCount is 0)
    i32 vertexCount;
    KestFieldWorkVertex* vertices;
    i32 indexCount;
    u16* indices;  // triangle list, each material's triangles together, materials in id order
};

// Limits of a build. The face count and the side count come from ground
// files, so both are checked; so is the highest material id, which sizes
// every cell's range table.
inline constexpr i32 KEST_FIELD_GRID_MAX_DIVIDE = 64;            // cells per side
inline constexpr u32 KEST_FIELD_GRID_MAX_MATERIALS = 1024;       // attribute ids 0 to 1023
inline constexpr i32 KEST_FIELD_GRID_MAX_CELL_VERTICES = 65536;  // 16-bit indices

class KestFieldGrid {
public:
    KestFieldGrid();
    virtual ~KestFieldGrid();

    // Cuts `count` faces into `divideCount` x `divideCount` cells. When
    // `size` is not -1, every corner's position is first scaled (in place,
    // about the origin) so that the larger of the x and z extents becomes
    // `size`. Returns the seconds taken.
    //
    // A failed build returns a negative time and leaves the grid without
    // cells (GetDivideCount() 0, GetCell() null everywhere). It fails when
    // the side count is below 1 or above KEST_FIELD_GRID_MAX_DIVIDE, the
    // face count is negative, an attribute id is beyond the material limit,
    // the faces have no x/z extent to scale to `size`, a cell's clipped
    // triangles do not fit the cell's scratch list (two per input face,
    // rounded up to whole pages), a cell needs more than 65536 vertices
    // before welding (more than 21845 triangles), or memory runs out.
    // An empty face list succeeds with every cell empty.
    virtual f64 Build(KestFieldFace* faces, i32 count, i32 divideCount, i32 size);
    virtual i32 GetDivideCount();
    // The cell at column x and row z; null outside the grid.
    virtual KestFieldGridCell* GetCell(i32 x, i32 z);

    // Frees every cell's arrays and the cell array.
    void Destroy();

private:
    i32 divideCount;
    f32 weldTolerance;
    KestFieldGridCell* cells;
};
