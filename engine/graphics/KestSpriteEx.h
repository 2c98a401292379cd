// Extended 2D sprites: textured 2D geometry with textures and blending
// chosen per draw.
//
// Each draw builds triangles of KestVertex2D records in virtual-screen
// pixels with a 2D depth (the shared sprite shapes), puts them through the
// class's own 2D state and clip rectangle, and appends every resulting
// triangle with its four stage textures and its blending type to one queue
// for the whole program. Rendering walks the queue in order through one
// dynamic vertex buffer of 192 vertices: one draw call for each run of at
// most 64 consecutive triangles that share textures and blending. Per frame
// the caller draws, calls Rendering inside the scene and empties the queue
// with ResetBuffer; a queue not emptied is drawn again. Depth, culling and
// the stage operations stay as the device holds them.
#pragma once

#include "Kest3D.h"
#include "KestTypes.h"
#include "KestVertex2D.h"
#include "platform/gpu/PlatGpu.h"

inline constexpr u32 KEST_SPRITEEX_STAGES = 4;
// Triangles locked and drawn at once, and the vertex buffer that holds them.
inline constexpr u32 KEST_SPRITEEX_BATCH = 64;
inline constexpr u32 KEST_SPRITEEX_BUFFER_SIZE = KEST_SPRITEEX_BATCH * 3 * sizeof(KestVertex2D);

// One queued triangle: its vertices after the transform, its stage
// textures (KEST_NONE: none) and its blending type.
struct KestSpriteExNode {
    KestVertex2D vertices[3];
    KestHandle textures[KEST_SPRITEEX_STAGES];
    u32 blending;
};

struct KestSpriteExBlock {
    KestSpriteExNode* queue;  // in draw order, from the engine heap
    u32 queueCount;
    u32 queueCapacity;
    plat::GpuVertexBuffer* vertexBuffer;  // none while the device is lost
    Kest2DState state;
};

class KestSpriteEx {
public:
    static bool Initialize(KestSpriteExBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();

    static bool ResetBuffer();
    static void Rendering();
    // Transforms, clips and queues each triangle (three records each) with
    // the four textures (null: none) and the blending type; always true.
    static bool PushTriangles(const KestVertex2D* triangles, u32 count, const KestHandle* textures, u32 blending);
    // The triangles queued since the last ResetBuffer.
    static u32 GetQueueCount();

    // Draws: destinations in virtual-screen pixels, z a 2D depth, sources
    // one texel rectangle per stage, textures one handle per stage, angles
    // engine angles.
    static void DrawSquare(const KestRect* destination, f32 z, const KestRect* sources, KestColor colour,
                           const KestHandle* textures, u32 blending);
    static bool DrawSquareRotate(const KestRect* destination, f32 z, const KestRect* sources, KestColor colour,
                                 i32 angle, const KestHandle* textures, u32 blending);
    static bool DrawSquareRotateXYZ(const KestRect* destination, f32 z, const KestRect* sources, KestColor colour,
                                    i32 ax, i32 ay, i32 az, const KestHandle* textures, u32 blending);
    static bool DrawRing(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius1, f32 radius2, KestColor colour1,
                         KestColor colour2, i32 segments, f32 vScale, const KestHandle* textures, u32 blending);
    static bool DrawRingRotate(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius1, f32 radius2,
                               KestColor colour1, KestColor colour2, i32 segments, i32 angle, f32 vScale,
                               const KestHandle* textures, u32 blending);
    static bool DrawRingRotateXYZ(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius1, f32 radius2,
                                  KestColor colour1, KestColor colour2, i32 segments, i32 ax, i32 ay, i32 az,
                                  f32 vScale, const KestHandle* textures, u32 blending);
    static bool DrawCylinder(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth, KestColor colour,
                             i32 segments, f32 vScale, const KestHandle* textures, u32 blending);
    static bool DrawCylinderRotate(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth,
                                   KestColor colour, i32 segments, i32 angle, f32 vScale, const KestHandle* textures,
                                   u32 blending);
    static bool DrawCylinderRotateXYZ(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth,
                                      KestColor colour, i32 segments, i32 ax, i32 ay, i32 az, f32 vScale,
                                      const KestHandle* textures, u32 blending);
    static bool DrawRibbon(const f32* x, const f32* y, const f32* z, const f32* width, const i32* angle,
                           const KestColor* colour, i32 count, const KestRect* source, KestHandle texture,
                           u32 blending);

    // The 2D state, set for every 2D renderer through Kest3D's 2D setters.
    static void SetPerspective(u8 on, f32 x, f32 y, f32 factor);
    static void SetZoom(u8 on, f32 x, f32 y, f32 scale);
    static void SetClipRect(u8 on, i32* rect);
};
