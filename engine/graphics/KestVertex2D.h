// The input record of every batched and immediate 2D draw. Its layout is
// the flexible vertex format XYZRHW | DIFFUSE | TEX4, so the offsets are
// fixed: buffers that keep fewer texture pairs store the leading bytes only.
#pragma once

#include "KestTypes.h"

#include <cstddef>

struct KestVertex2D {
    f32 x, y;    // virtual-screen pixels on input; back-buffer pixels after a push
    f32 z;       // 2D depth 0-65535 (32767 neutral) on input; 0-1 after a push
    f32 rhw;     // the shapes and sprites pass 1.0
    u32 colour;  // 0xAARRGGBB
    f32 u0, v0;
    f32 u1, v1;
    f32 u2, v2;
    f32 u3, v3;
};

static_assert(sizeof(KestVertex2D) == 52, "KestVertex2D is the 52-byte XYZRHW|DIFFUSE|TEX4 record");
static_assert(offsetof(KestVertex2D, colour) == 16 && offsetof(KestVertex2D, u0) == 20 &&
                  offsetof(KestVertex2D, u3) == 44,
              "KestVertex2D field offsets are those of the vertex format");

// How much of each KestVertex2D a buffer keeps: position, rhw and colour
// plus 0-4 texture pairs (the leading bytes of the record). The vertex type
// of KestPrimitive::Create and KestSprite::Create: a sprite that draws one
// texture takes KEST_PRIMITIVE_TYPE_TEX1, e.g.
//   KestSprite::Create(1024, KEST_PRIMITIVE_TYPE_TEX1, KEST_PRIMITIVE_SORTED);
enum KestPrimitiveVertexType : u32 {
    KEST_PRIMITIVE_TYPE_COLOUR = 0,  // 20 bytes: no texture
    KEST_PRIMITIVE_TYPE_TEX1 = 1,    // 28 bytes: stage 0
    KEST_PRIMITIVE_TYPE_TEX2 = 2,    // 36 bytes: stages 0-1
    KEST_PRIMITIVE_TYPE_TEX3 = 3,    // 44 bytes: stages 0-2
    KEST_PRIMITIVE_TYPE_TEX4 = 4,    // 52 bytes: stages 0-3
};

// The sort argument of the same Creates: a sorted buffer draws its
// triangles by their 2D depth, deepest first; an unsorted one in the order
// they were pushed.
inline constexpr u8 KEST_PRIMITIVE_UNSORTED = 0;
inline constexpr u8 KEST_PRIMITIVE_SORTED = 1;

// A vertex at (x, y, z) with its rhw and colour, every texture pair 0.
inline KestVertex2D KestVertex2DAt(f32 x, f32 y, f32 z, f32 rhw, KestColor colour)
{
    KestVertex2D v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.rhw = rhw;
    v.colour = colour;
    return v;
}

// The vertex format of the whole record.
constexpr u32 KEST_FVF_VERTEX2D = 0x444;
