// Textured 2D batches: a KestPrimitive buffer with four stage textures.
//
// The drawing operations build textured triangles in virtual-screen pixels
// and push them into the sprite's buffer, which applies the 2D state,
// scaling, clipping and depth sorting. Rendering binds the four stage
// textures (unbinding stages without one) and draws the buffer in one call;
// it sets no blending or stage operation, the caller does that through
// Kest3D. Each frame a sprite runs ResetBuffer, its drawing operations,
// Update (which hands the pushes to the device) and Rendering: without the
// Update, Rendering draws what the last one handed over (nothing before
// the first). The textures belong to the caller; the buffer to the sprite.
#pragma once

#include "KestTypes.h"
#include "KestVertex2D.h"

inline constexpr u32 KEST_SPRITE_STAGES = 4;

struct KestSpriteSlot {
    u8 used;
    KestHandle textures[KEST_SPRITE_STAGES];  // KEST_NONE where no texture is attached
    KestHandle primitive;                     // the sprite's buffer
    u32 vertexType;
    u32 vertexCount;
};

struct KestSpriteBlock {
    KestSpriteSlot* table;
    u32 count;
};

class KestSprite {
public:
    static bool Initialize(KestSpriteBlock* block);
    static void Finalize();

    // vertexType is a KestPrimitiveVertexType (KEST_PRIMITIVE_TYPE_TEX1 for
    // one texture), sort KEST_PRIMITIVE_SORTED or KEST_PRIMITIVE_UNSORTED
    // (KestVertex2D.h).
    static KestHandle Create(u32 vertexCount, u32 vertexType, u8 sort);
    static void Release(KestHandle sprite);
    static void AttachTexture(KestHandle sprite, i32 stage, KestHandle texture);
    static KestHandle GetPrimitive(KestHandle sprite);
    static void ResetBuffer(KestHandle sprite);
    static void Update(KestHandle sprite);
    static void Rendering(KestHandle sprite);

    static void SetSlotCount(KestSpriteBlock* block, u32 count);
    static KestHandle FindFreeSlot();
    static void ClearSlot(KestHandle sprite);
    // The slot of a handle, used or not (null for KEST_NONE or out of range).
    static const KestSpriteSlot* GetSlot(KestHandle sprite);

    // Drawing. Source rectangles are texels of the stage textures, one per
    // stage for the first stages stages (0-4); the rest get coordinates 0.
    static void DrawSquare(KestHandle sprite, const KestRect* destination, f32 z, const KestRect* sources,
                           KestColor colour, u32 stages);
    static void DrawSquareRotate(KestHandle sprite, const KestRect* destination, f32 z, const KestRect* sources,
                                 KestColor colour, i32 angle, u32 stages);
    static void DrawSquareRotateXYZ(KestHandle sprite, const KestRect* destination, f32 z, const KestRect* sources,
                                    KestColor colour, i32 ax, i32 ay, i32 az, u32 stages);
    static void DrawRing(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA, f32 radiusB,
                         KestColor colourA, KestColor colourB, i32 steps, f32 vScale, u32 stages);
    static void DrawRingRotate(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA,
                               f32 radiusB, KestColor colourA, KestColor colourB, i32 steps, i32 angle, f32 vScale,
                               u32 stages);
    static void DrawRingRotateXYZ(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA,
                                  f32 radiusB, KestColor colourA, KestColor colourB, i32 steps, i32 ax, i32 ay, i32 az,
                                  f32 vScale, u32 stages);
    static void DrawCylinder(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth,
                             KestColor colour, i32 steps, f32 vScale, u32 stages);
    static void DrawCylinderRotate(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius,
                                   f32 depth, KestColor colour, i32 steps, i32 angle, f32 vScale, u32 stages);
    static void DrawCylinderRotateXYZ(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius,
                                      f32 depth, KestColor colour, i32 steps, i32 ax, i32 ay, i32 az, f32 vScale,
                                      u32 stages);
    // Points give x, y, z, colour and stage-0 texels (u0, v0).
    static void DrawTriangleRotate(KestHandle sprite, const KestVertex2D* p0, const KestVertex2D* p1,
                                   const KestVertex2D* p2, i32 angle);
    static void DrawTriangleRotateXYZ(KestHandle sprite, const KestVertex2D* p0, const KestVertex2D* p1,
                                      const KestVertex2D* p2, i32 ax, i32 ay, i32 az);
    static void DrawRibbon(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* halfWidth,
                           const i32* angle, const KestColor* colour, i32 count, const KestRect* source);
};
