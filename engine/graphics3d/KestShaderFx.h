// Effects, shared by file name and reference-counted.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestTypes.h"

struct KestShaderFxSlot {
    u8 used;
    u32 refCount;
    char name[256];
    void* effect;  // the effect object
};

struct KestShaderFxBlock {
    KestHandle current;  // the effect that overrides every call's handle; none by default
    KestShaderFxSlot* table;
    u32 count;
};

class KestShaderFx {
public:
    static bool Initialize(KestShaderFxBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();
};
