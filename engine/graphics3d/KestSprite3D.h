// Textured 3D sprites: a KestPrimitive3D triangle buffer with four stage
// textures.
//
// Between ResetBuffer and Update a program pushes shapes built on the CPU:
// a quad, a flat ring, the open side of a cylinder (axis z) and ribbons
// through a list of points widened in the x-y, y-z or x-z plane. Rendering
// binds the four textures and draws the buffer with its own world matrix.
// The sprite holds no reference on its textures. A shape that does not fit
// keeps the triangles that did (a quad may keep only its first).
#pragma once

#include "KestTransform.h"
#include "KestTypes.h"
#include "KestVertex3D.h"

inline constexpr u32 KEST_SPRITE3D_STAGES = 4;

struct KestSprite3DSlot {
    u8 used;
    KestHandle textures[KEST_SPRITE3D_STAGES];  // stages 0 to 3, not referenced by the sprite
    KestHandle buffer;                          // its KestPrimitive3D buffer
    u32 vertexType;
    u32 vertexCount;
};

struct KestSprite3DBlock {
    KestSprite3DSlot* table;
    u32 count;
};

class KestSprite3D {
public:
    static bool Initialize(KestSprite3DBlock* block);
    static void Finalize();
    static void SetMaxCount(u32 count);

    static KestHandle Create(u32 vertexCount, u32 vertexType);
    static void Release(KestHandle sprite);
    static bool Delete(KestHandle sprite);
    static KestHandle AllocSlot();
    static void ClearSlot(KestHandle sprite);
    static KestHandle GetPrimitive(KestHandle sprite);
    static void AttachTexture(KestHandle sprite, i32 stage, KestHandle texture);

    static void ResetBuffer(KestHandle sprite);
    static void Update(KestHandle sprite);
    static void Rendering(KestHandle sprite);

    // Shapes; stages (1-4) is how many stages get texture coordinates from
    // rects[]. A stage count above 4 is taken as 4.
    static void DrawSquare(KestHandle sprite, const KestTransform* transform, f32 x, f32 y, f32 z, f32 width,
                           f32 height, const KestRect* rects, KestColor colour, u32 stages);
    static void DrawRing(KestHandle sprite, const KestTransform* transform, f32 x, f32 y, f32 z, const KestRect* rects,
                         f32 r1, f32 r2, KestColor c1, KestColor c2, i32 segments, f32 vScale, u32 stages);
    static void DrawCylinder(KestHandle sprite, const KestTransform* transform, f32 x, f32 y, f32 z,
                             const KestRect* rects, f32 radius, f32 height, KestColor colour, i32 segments, f32 vScale,
                             u32 stages);
    static void DrawRibbonXY(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* width,
                             const u32* angle, const KestColor* colour, u32 n, const KestRect* rect);
    static void DrawRibbonYZ(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* width,
                             const u32* angle, const KestColor* colour, u32 n, const KestRect* rect);
    static void DrawRibbonXZ(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* width,
                             const u32* angle, const KestColor* colour, u32 n, const KestRect* rect);
};
