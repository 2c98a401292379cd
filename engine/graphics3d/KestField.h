// Fields: large static ground meshes read from .x files and drawn through
// an effect.
//
// At load the ground is cut along a square N x N grid of blocks on x and z
// (N a power of two); each block keeps its own indexed mesh, its index
// ranges per material, its face normals and bounds, and device buffers
// made from its system-memory copies (so a device reset rebuilds them
// without the file). A quadtree over the blocks lets the draw skip every
// block outside the view and lets the hit tests find the block under a
// point. A field's own coordinates are world coordinates.
#pragma once

#include "KestHitShapes.h"
#include "KestShaderFx.h"
#include "KestTypes.h"

namespace plat {
class GpuVertexDeclaration;
class GpuVertexBuffer;
class GpuIndexBuffer;
}  // namespace plat

struct KestFieldMaterialRange;  // KestFieldGrid.h

// The vertex kept in memory; the device form is this one (useTangent) or
// the 36-byte position, normal, colour, u, v.
struct KestFieldVertex {
    f32 position[3];
    f32 normal[3];
    f32 tangent[3];
    f32 binormal[3];
    KestColor colour;  // 0xAARRGGBB
    f32 u, v;
};
static_assert(sizeof(KestFieldVertex) == 60, "the field vertex is 60 bytes");

inline constexpr u32 KEST_FIELD_STAGES = 4;

// The stage textures of one material of the .x file (its colours are not kept).
struct KestFieldMaterial {
    KestHandle textures[KEST_FIELD_STAGES];
};

// One block of the grid: index z * N + x.
struct KestFieldBlock {
    f32 min[3];
    f32 max[3];
    plat::GpuVertexDeclaration* declaration;
    plat::GpuVertexBuffer* vertexBuffer;
    plat::GpuIndexBuffer* indexBuffer;
    KestFieldVertex* vertices;
    u16* indices;  // a triangle list
    i32 vertexCount;
    i32 indexCount;
    f32 (*faceNormals)[3];           // one per triangle, in index-list order
    KestFieldMaterialRange* ranges;  // one per material of the field
};

// Block index of a quadtree node that is not a leaf, and of a leaf whose
// block has no vertices.
inline constexpr i32 KEST_FIELD_NODE_INNER = -2;
inline constexpr i32 KEST_FIELD_NODE_EMPTY = -1;

struct KestFieldNode {
    KestFieldNode* children[4];  // null in leaves
    i32 blockIndex;
    f32 min[3];
    f32 max[3];
    KestBox box;  // min and max through the identity, for the frustum test
};

struct KestFieldSlot {
    u8 used;
    u32 refCount;
    i32 divideCount;
    KestFieldBlock* blocks;
    u8* drawList;
    u8 useTangent;
    KestFieldNode* root;
    KestFieldMaterial* materials;
    i32 materialCount;
    u16 shaderMajor, shaderMinor;
    KestShaderParamHandle parameters[KEST_SHADER_PARAMETER_COUNT];
    KestHandle effect;
    u32 parameterMask;
};

struct KestFieldManagerBlock {
    KestFieldSlot* table;
    u32 count;
};

class KestField {
public:
    static bool Initialize(KestFieldManagerBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();

    // levels gives N = 2 to the (levels - 1); size (unless -1) scales the
    // ground so that its larger horizontal extent is size units.
    static KestHandle CreateFromFile(const char* name, i32 levels, i32 size, u32 formatCode, u8 useTangent);
    static KestHandle CreateFromMemory(const void* data, u32 bytes, i32 levels, i32 size, u32 formatCode,
                                       u8 useTangent);
    static void Release(KestHandle field);
    static bool ReleaseQuiet(KestHandle field);
    static bool RestoreBuffers(u32 slot);
    static void SetSlotCount(u32 count);
    static void ClearSlot(KestHandle field);
    static KestHandle FindFreeSlot();

    // Effect, values and stage textures.
    static void SetShader(KestHandle field, KestHandle effect);
    static void SetParameterMask(KestHandle field, u32 mask);
    static void SetTexture(KestHandle field, u32 stage, KestHandle texture, i32 material);

    // Per frame, once the camera is active: flag the visible blocks, then
    // draw them inside the scene. Rendering gives the triangles drawn.
    static void UpdateDrawList(KestHandle field);
    static u32 Rendering(KestHandle field);
    static f64 RenderingTime(KestHandle field);
    static u32 GetDivideCount(KestHandle field);
    static bool IsBlockDrawn(KestHandle field, i32 x, i32 z);

    // Geometry: the block under a point (x and z), and where a segment, the
    // vertical through a point or a line meets the ground.
    static i32 GetBlockIndex(KestHandle field, const f32* point);
    static bool HitSegment(KestHandle field, const f32* start, const f32* end, f32* out);
    static bool HitGround(KestHandle field, const f32* point, f32* position, f32* normal, f32* distance);
    static bool HitRay(KestHandle field, const f32* point, const f32* vector, f32* position, f32* normal,
                       f32* distance);

private:
    static KestHandle Create(const void* data, u32 bytes, i32 levels, i32 size, u32 formatCode, u8 useTangent);
};
