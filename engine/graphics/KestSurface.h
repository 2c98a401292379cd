// The surface manager: device surfaces that are not textures (the back
// buffer, off-screen surfaces, render targets, depth-stencil surfaces) in
// the slots of a fixed table, handed out as handles and counted by their
// holders. Every surface lives in the default pool: all are released when
// the device is lost and rebuilt from their slots when it is reset.
#pragma once

#include "KestSystemBlock.h"
#include "KestTypes.h"
#include "platform/gpu/PlatGpu.h"

struct KestWinRect;

inline constexpr u32 KEST_SURFACE_NAME_SIZE = 256;

struct KestSurfaceSlot {
    u8 used;
    u32 refCount;
    char name[KEST_SURFACE_NAME_SIZE];
    plat::GpuSurface* surface;
    plat::GpuFormat format;
    u32 pool;
    u32 formatCode;
    u32 width, height;
    KestColor colorKey;
    u8 backBuffer;
    u8 renderTarget;
    u8 depthStencil;
};

struct KestSurfaceBlock {
    KestSurfaceSlot* table;
    u32 count;
};

class KestSurface {
public:
    static bool Initialize(KestSurfaceBlock* block);
    static void Finalize();
    static void SetMaxCount(u32 count);
    static void OnLostDevice();
    static void OnResetDevice();

    static KestHandle GetBackBuffer();
    static KestHandle Create(u32 width, u32 height, u32 formatCode);
    static KestHandle CreateFromMemory(const void* data, u32 size, u32 formatCode, KestColor colorKey);
    static KestHandle CreateFromFile(const char* name, u32 formatCode, KestColor colorKey);
    static KestHandle CreateRenderTarget(u32 width, u32 height, u32 formatCode);
    static KestHandle CreateDepthStencil(u32 width, u32 height, u32 formatCode);

    static void Release(KestHandle handle);
    static bool ReleaseQuiet(KestHandle handle);
    static void AddRef(KestHandle handle);
    static void ClearSlot(KestHandle handle);
    static KestHandle GetFreeSlot();
    static KestHandle FindByName(const char* name);

    // Whether the class has started (its table exists).
    static bool IsStarted();
    static bool SetRenderTarget(KestHandle handle);
    static bool SetDepthStencil(KestHandle handle);
    static bool Copy(KestHandle destination, const KestWinRect* destinationRect, KestHandle source,
                     const KestWinRect* sourceRect);
    static bool CopyWhole(KestHandle destination, KestHandle source);
    static KestOsHandle GetDC(KestHandle handle);
    static void ReleaseDC(KestHandle handle, KestOsHandle dc);

    // The rectangles of a copy between surfaces of the given sizes: a null
    // rectangle is the whole surface; the destination is clipped to the
    // viewport and the source shrunk to match. False when nothing is left.
    static bool ClipCopy(const KestWinRect* destinationRect, u32 destinationWidth, u32 destinationHeight,
                         const KestWinRect* sourceRect, u32 sourceWidth, u32 sourceHeight,
                         plat::GpuRect* destinationOut, plat::GpuRect* sourceOut);
};
