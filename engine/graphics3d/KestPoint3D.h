// Buffers of coloured 3D points drawn in world space.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestTypes.h"

struct KestPoint3DSlot {
    u8 used;
    void* vertexBuffer;  // the device's vertex buffer; none while the device is lost
    u8* kept;            // the vertices in engine memory, the source of every rebuild
    u32 count;
    u32 fvf;
    u32 bufferBytes;
    u32 vertexSize;
    u32 capacity;
    u32 bytes;
    // KestTransform transform; KestMatrix world;  -- pending KestTransform and KestMatrix
};

struct KestPoint3DBlock {
    KestPoint3DSlot* table;
    u32 count;
};

class KestPoint3D {
public:
    static bool Initialize(KestPoint3DBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();
};
