// The texture manager: every device texture of the engine lives in a slot
// of a fixed table, handed out as a handle and counted by its holders.
// Textures loaded by name are shared; render targets live in the default
// pool and are rebuilt after a device reset.
#pragma once

#include "KestSystemBlock.h"
#include "KestTypes.h"
#include "platform/gpu/PlatGpu.h"

struct KestWinRect;

inline constexpr u32 KEST_TEXTURE_NAME_SIZE = 256;

struct KestTextureSlot {
    u8 used;
    u32 refCount;
    char name[KEST_TEXTURE_NAME_SIZE];
    plat::GpuTexture* texture;
    plat::GpuFormat format;
    u32 pool;
    u32 formatCode;
    u32 width, height;
    u32 imageWidth, imageHeight;
    f32 inverseWidth, inverseHeight;
    KestColor colorKey;
    u8 defaultPool;
    u8 locked;
};

struct KestTextureBlock {
    KestTextureSlot* table;
    u32 count;
    f32 positionOffset;
    f32 texelOffset;
};

// A rectangle of a texture cut into a grid of tiles, each marked lit when a
// texel that a linear filter can reach from inside it is not black. Drawn
// additively, the tiles left dark add nothing to any pixel, so they need
// not be drawn at all. Each tile also keeps the least red, green and blue
// that those texels add (each times the texel's alpha): what it adds at the
// least to every pixel it covers.
inline constexpr u32 KEST_TILE_MASK_SIDE = 64;
struct KestTileMask {
    KestRect source;
    u32 columns, rows;
    u64 lit[KEST_TILE_MASK_SIDE];  // bit c of lit[r]: tile (c, r)
    u8 least[KEST_TILE_MASK_SIDE][KEST_TILE_MASK_SIDE][3];
};

// A quad drawn additively from a tile mask just before: where it lay, its
// mask and its colour.
struct KestTileLayer {
    KestRect destination;
    const KestTileMask* mask;
    KestColor colour;
};

class KestTexture {
public:
    static bool Initialize(KestTextureBlock* block);
    static void Finalize();
    static void SetMaxCount(u32 count);
    static void OnLostDevice();
    static void OnResetDevice();

    static KestHandle CreateFromFile(const char* name, u32 formatCode, KestColor colorKey);
    // Reads the image file `name` now and decodes it into texels on a
    // thread of its own, for a CreateFromFile with the same arguments a
    // frame or more later, which then only uploads them (a few at a time;
    // nothing for a name already loaded, pending or that cannot be read:
    // the CreateFromFile says why). Texels never asked for are dropped at
    // Finalize.
    static void Prefetch(const char* name, u32 formatCode, KestColor colorKey);
    static KestHandle CreateFromPack(const void* data, u32 size, u32 formatCode, KestColor colorKey);
    static KestHandle CreateFromKAG(const char* archive, const char* entry, u32 formatCode);
    static KestHandle Create(u32 width, u32 height, u32 formatCode);
    static KestHandle CreateRenderTarget(u32 width, u32 height, u32 formatCode);

    static void Release(KestHandle handle);
    static bool ReleaseQuiet(KestHandle handle);
    static void AddRef(KestHandle handle);
    static KestHandle FindByName(const char* name);
    static u32 GetRefCount(KestHandle handle);

    // One quad through the immediate 2D drawer: the source rect (texels of
    // the image) onto the destination rect (virtual-screen pixels), with the
    // blending the device holds now.
    static void Blt(KestHandle handle, const KestRect* destination, const KestRect* source, KestColor colour);
    static void BltRotate(KestHandle handle, const KestRect* destination, const KestRect* source, KestColor colour,
                          i32 angle);
    static void BltMultiTexture(const KestHandle* handles, const KestRect* destination, const KestRect* sources,
                                KestColor colour, u32 count);
    // The lit tiles of source cut into columns x rows (each 1 to 64), read
    // from the texture's texels; a format it cannot read leaves every tile
    // lit. False (the mask untouched) for no texture or a bad grid. For a
    // quad drawn with alpha blending (alphaBlended), a tile is lit where a
    // texel it reaches is not wholly transparent: the others leave every
    // pixel as it was. Such a mask adds nothing at the least.
    static bool FindLitTiles(KestHandle handle, const KestRect* source, u32 columns, u32 rows, KestTileMask* mask,
                             bool alphaBlended = false);
    // What Blt of the mask's source onto destination shows under additive
    // blending (or alpha blending, for a mask made for it), drawn as the lit
    // tiles that reach the virtual screen only:
    // a quad far larger than the screen, or mostly black, costs the pixels
    // it can change and no more. The layers drawn additively just before it
    // (none, or `count` of them) leave out the tiles where together they
    // add at the least a full white: additive blending stops at white.
    static void BltLitTiles(KestHandle handle, const KestRect* destination, const KestTileMask* mask, KestColor colour,
                            const KestTileLayer* under = nullptr, u32 count = 0);

    static f32 PixelToU(KestHandle handle, f32 x);
    static f32 PixelToV(KestHandle handle, f32 y);
    static void SetPositionOffset(f32 offset);
    static f32 GetPositionOffset();
    // Whether the class has started (its table exists).
    static bool IsStarted();
    static void SetTexelOffset(f32 offset);
    static f32 GetTexelOffset();

    static plat::GpuTexture* GetTexturePointer(KestHandle handle);
    static u32 GetD3DFormat(KestHandle handle);
    static u32 GetWidth(KestHandle handle);
    static u32 GetHeight(KestHandle handle);
    static u32 GetImageWidth(KestHandle handle);
    static u32 GetImageHeight(KestHandle handle);
    static bool Lock(KestHandle handle, void** bits, i32* pitch, u32* format, u32* width, u32* height);
    static void Unlock(KestHandle handle);
    static void Fill(KestHandle handle, KestColor colour);
    // A copy between textures' level 0 (null rectangles: the whole level),
    // clipped to the viewport; the destination must be a render target.
    static bool Copy(KestHandle destination, const KestWinRect* destinationRect, KestHandle source,
                     const KestWinRect* sourceRect);
    static bool SetRenderTarget(KestHandle handle);
    static KestOsHandle GetDC(KestHandle handle);
    static void ReleaseDC(KestHandle handle, KestOsHandle dc);
    static void ClearSlot(KestHandle handle);
    static KestHandle GetFreeSlot();
    // The record of a used slot (null for a free slot or a bad handle), and
    // the number of slots in the table (0 before the class starts).
    static const KestTextureSlot* GetSlot(KestHandle handle);
    static u32 GetSlotCount();
};
