// Batched 2D triangle buffers and the shapes drawn into them.
//
// A buffer takes triangles of KestVertex2D records in virtual-screen pixels
// with a 2D depth, applies the class's 2D state (perspective, zoom), scales
// them to back-buffer pixels, clips them against the 2D clip rectangle and
// keeps them either in push order or filed into 8191 depth buckets that are
// drawn far to near. Each frame a buffer runs ResetBuffer, any number of
// pushes, Update (one copy into the device buffer) and Rendering (one
// triangle-list draw). A buffer that is not reset draws its last content
// again; a full buffer drops the rest of the frame's triangles silently.
#pragma once

#include "Kest2DTransform.h"
#include "Kest3D.h"
#include "KestSystemBlock.h"
#include "KestTypes.h"
#include "KestVertex2D.h"
#include "platform/gpu/PlatGpu.h"

// The vertex types (KEST_PRIMITIVE_TYPE_COLOUR ... _TEX4) are in
// KestVertex2D.h, beside the record whose leading bytes they keep.

struct KestPrimitiveVertexFormat {
    u32 vertexSize;
    u32 fvf;
};

inline constexpr u32 KEST_PRIMITIVE_TYPE_COUNT = 5;
inline constexpr KestPrimitiveVertexFormat KEST_PRIMITIVE_VERTEX_FORMATS[KEST_PRIMITIVE_TYPE_COUNT] = {
    {20, 0x44}, {28, 0x144}, {36, 0x244}, {44, 0x344}, {52, 0x444}};

// Depth buckets of a sorted buffer and the factor that files a triangle by
// the sum of its three depths (0-1 each after a push).
inline constexpr u32 KEST_PRIMITIVE_BUCKETS = 8191;
inline constexpr f32 KEST_PRIMITIVE_KEY_FACTOR = 2730.3335f;

// The clip output list: a clipped triangle gives at most five triangles.
inline constexpr u32 KEST_PRIMITIVE_CLIP_OUTPUT = KEST_2D_CLIP_OUTPUT;

// One triangle of a sorted buffer: its three vertices (the leading bytes of
// each are used) and the next triangle of the same bucket.
struct KestSortedTriangle {
    KestVertex2D vertices[3];
    KestSortedTriangle* next;
};

struct KestPrimitiveSlot {
    u8 used;
    u8 sorted;
    plat::GpuVertexBuffer* vertexBuffer;  // none while the device is lost
    u8* store;                            // the pushed vertices; kept across a device loss
    u32 vertexType;
    u32 fvf;
    u32 bufferSize;  // capacity x vertex size
    u32 vertexSize;
    u32 capacity;                  // the vertex count given to Create
    u32 count;                     // vertices held since the last ResetBuffer
    u32 writeOffset;               // bytes written into the store
    u32 requested;                 // every vertex the clipper made since the last ResetBuffer
    KestSortedTriangle** buckets;  // sorted buffers only
};

struct KestPrimitiveBlock {
    KestPrimitiveSlot* table;
    u32 count;
    Kest2DState state;
    KestVertex2D clipOutput[KEST_PRIMITIVE_CLIP_OUTPUT];
};

class KestPrimitive {
public:
    static bool Initialize(KestPrimitiveBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();

    static KestHandle Create(u32 vertexCount, u32 vertexType, u8 sorted);
    static void Release(KestHandle handle);
    // Transforms, clips and stores each triangle (three records each) in
    // order; false for the none handle and when a triangle does not fit.
    static bool Push(KestHandle handle, const KestVertex2D* triangles, u32 triangleCount);
    // One quad from its corners TL, TR, BR, BL (four records): the same as
    // Push of the triangles TL TR BR and BR BL TL, each corner transformed
    // once.
    static bool PushQuad(KestHandle handle, const KestVertex2D* corners);
    static void ResetBuffer(KestHandle handle);
    static void Update(KestHandle handle);
    static void Rendering(KestHandle handle);
    static u32 GetRequestCount(KestHandle handle);

    // The 2D state, set for every 2D renderer through Kest3D's 2D setters;
    // the clip rectangle comes in back-buffer pixels.
    static void SetPerspective(u8 on, f32 x, f32 y, f32 factor);
    static void SetZoom(u8 on, f32 x, f32 y, f32 scale);
    static void SetClipRect(u8 on, i32* rect);

    static void SetMaxCount(u32 count);
    static KestHandle GetFreeSlot();
    static void ClearSlot(KestHandle handle);

    // Shapes. Positions are virtual-screen pixels, z a 2D depth, angles
    // engine angles; every member pushes through Push and drops its result.
    static void DrawTriangle(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour);
    static void DrawTriangleRotate(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 angle);
    static void DrawTriangleRotateXYZ(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 ax,
                                      i32 ay, i32 az);
    static void DrawGradientTriangleRotate(KestHandle handle, const KestVertex2D* p0, const KestVertex2D* p1,
                                           const KestVertex2D* p2, i32 angle);
    static void DrawGradientTriangleRotateXYZ(KestHandle handle, const KestVertex2D* p0, const KestVertex2D* p1,
                                              const KestVertex2D* p2, i32 ax, i32 ay, i32 az);
    static void DrawSquare(KestHandle handle, const KestRect* rect, f32 z, KestColor colour);
    static void DrawSquareRotate(KestHandle handle, const KestRect* rect, f32 z, KestColor colour, i32 angle);
    static void DrawSquareRotateXYZ(KestHandle handle, const KestRect* rect, f32 z, KestColor colour, i32 ax, i32 ay,
                                    i32 az);
    static void DrawCircle(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 n);
    static void DrawCircleRotate(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 n,
                                 i32 angle);
    static void DrawCircleRotateXYZ(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 n,
                                    i32 ax, i32 ay, i32 az);
    static void DrawRing(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radiusA, f32 radiusB, KestColor colourA,
                         KestColor colourB, i32 n);
    static void DrawRingRotate(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radiusA, f32 radiusB, KestColor colourA,
                               KestColor colourB, i32 n, i32 angle);
    static void DrawRingRotateXYZ(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radiusA, f32 radiusB, KestColor colourA,
                                  KestColor colourB, i32 n, i32 ax, i32 ay, i32 az);
    static void DrawCylinder(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, f32 depth, KestColor colour, i32 n);
    static void DrawCylinderRotate(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, f32 depth, KestColor colour,
                                   i32 n, i32 angle);
    static void DrawCylinderRotateXYZ(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, f32 depth, KestColor colour,
                                      i32 n, i32 ax, i32 ay, i32 az);
    // Screen wipes: a texture over the whole screen through a disc of
    // sectors x rings cells whose alpha follows the level (-255 to 255).
    static void DrawWipeRadial(KestHandle handle, KestHandle texture, const KestRect* source, i32 sectors, i32 rings,
                               i32 level, u8 smooth);
    static void DrawWipeAngular(KestHandle handle, KestHandle texture, const KestRect* source, i32 sectors, i32 rings,
                                i32 level, u8 smooth);
};
