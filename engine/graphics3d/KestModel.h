// Models loaded as frame hierarchies.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestTypes.h"

struct KestModelSlot {
    u8 used;
    u32 refCount;
    void* controller;  // the model's animation controller
    void* root;        // root of the frame hierarchy
    f32 radius;
    f32 centre[3];
    // KestTransform transform; KestMatrix world;  -- pending KestTransform and KestMatrix
};

struct KestModelBlock {
    KestModelSlot* table;
    u32 count;
};

class KestModel {
public:
    static bool Initialize(KestModelBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();
};
