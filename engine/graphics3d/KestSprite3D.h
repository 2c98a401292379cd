// Textured 3D sprites built on triangle buffers.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestTypes.h"

struct KestSprite3DSlot {
    u8 used;
    KestHandle textures[4];  // stages 0 to 3, not referenced by the sprite
    KestHandle buffer;       // its KestPrimitive3D buffer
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
};
