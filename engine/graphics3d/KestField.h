// Fields: large ground meshes cut into a grid of blocks.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestTypes.h"

struct KestFieldSlot {
    u8 used;
    u32 refCount;
    i32 divideCount;
    void* blocks;
    u8* drawList;
    u8 useTangent;
    void* root;
    void* materials;
    i32 materialCount;
    u16 shaderMajor;
    u16 shaderMinor;
    void* parameters[23];
    KestHandle effect;
    u32 parameterMask;
};

struct KestFieldBlock {
    KestFieldSlot* table;
    u32 count;
};

class KestField {
public:
    static bool Initialize(KestFieldBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();
};
