// Buffers of 3D triangles with a colour and up to four texture pairs per vertex.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestTypes.h"

struct KestPrimitive3DSlot {
    u8 used;
    void* vertexBuffer;  // the device's vertex buffer; none while the device is lost
    u8* kept;            // the vertices in engine memory, the source of every rebuild
    u32 type;
    u32 fvf;
    u32 bufferBytes;
    u32 vertexSize;
    u32 capacity;
    u32 count;
    u32 bytes;
    u32 requested;
    // KestTransform transform; KestMatrix world;  -- pending KestTransform and KestMatrix
};

struct KestPrimitive3DBlock {
    KestPrimitive3DSlot* table;
    u32 count;
};

class KestPrimitive3D {
public:
    static bool Initialize(KestPrimitive3DBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();
};
