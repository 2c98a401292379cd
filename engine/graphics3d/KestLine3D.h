// Buffers of coloured 3D lines drawn in world space.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestPoint3D.h"
#include "KestTypes.h"

struct KestLine3DBlock {
    KestPoint3DSlot* table;
    u32 count;
};

class KestLine3D {
public:
    static bool Initialize(KestLine3DBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();
};
