// The input vertex of the 3D buffers: position, colour and four texture
// coordinate pairs. A buffer keeps the leading bytes of each record its
// vertex type holds (16 bytes: position and colour; each pair adds 8).
#pragma once

#include "KestTypes.h"

struct KestVertex3D {
    f32 x, y, z;
    KestColor colour;
    f32 u0, v0, u1, v1, u2, v2, u3, v3;
};
static_assert(sizeof(KestVertex3D) == 48, "a 3D input vertex is 48 bytes");
