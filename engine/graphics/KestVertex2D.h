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
