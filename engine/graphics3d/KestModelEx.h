// Skinned and animated models read by the engine's own reader.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestMatrix.h"
#include "KestTransform.h"
#include "KestTypes.h"

struct KestModelExSlot {
    u8 used;
    void* root;            // the frame tree
    void* firstAnimation;  // the animation list
    void** frameTable;
    void** meshTable;
    i32 frameCount;
    i32 meshCount;
    i32 precomputedSteps;
    f32 precomputeStep;
    f32 boxMin[3];
    f32 boxMax[3];
    f32 scale[3];
    KestTransform transform;
    KestMatrix world;
};

struct KestModelExBlock {
    KestModelExSlot* table;
    u32 count;
    u32 textureFormat;
    u32 vertexShaderVersion;
    // the ray-test results  -- pending KestModelEx collision
};

class KestModelEx {
public:
    static bool Initialize(KestModelExBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();
};
