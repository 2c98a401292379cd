// Sheets: one large image shown as a grid of 256 x 256 textures.
//
// A sheet is made from an image file, an image file in memory or a KAG
// archive entry, is shared and counted by name like a texture, and is drawn
// in one call: plain, scaled about its centre, or turned (and scaled) about
// a pivot. Each cell is an ordinary managed texture holding the image's
// pixels from the cell's corner, drawn as one fan of four vertices kept in
// the cell. Positions are real back-buffer pixels (no virtual-screen
// scaling); blending, depth, culling and stages 1-3 stay as the device
// holds them.
#pragma once

#include "KestSystemBlock.h"
#include "KestTypes.h"

inline constexpr u32 KEST_SHEET_NAME_SIZE = 256;
inline constexpr i32 KEST_SHEET_CELL = 256;
inline constexpr u32 KEST_SHEET_FVF = 0x144;

// A screen vertex of a cell: XYZRHW | DIFFUSE | TEX1, 28 bytes.
struct KestSheetVertex {
    f32 x, y, z, rhw;
    KestColor colour;
    f32 u, v;
};
static_assert(sizeof(KestSheetVertex) == 28, "a sheet vertex is the 28-byte XYZRHW|DIFFUSE|TEX1 record");

struct KestSheetCell {
    i32 x, y;           // the cell's corner in the image
    i32 width, height;  // the image's part in the cell (0 past a multiple of 256)
    KestHandle texture;
    KestSheetVertex vertices[4];  // top left, top right, bottom right, bottom left
};

struct KestSheetSlot {
    u8 used;
    u32 refCount;
    char name[KEST_SHEET_NAME_SIZE];  // file name, "archive:entry", or empty from memory
    KestSheetCell** cells;            // one row array per 256 pixels of height
    i32 columns, rows;                // image side / 256 + 1
    i32 imageWidth, imageHeight;
};

struct KestSheetBlock {
    KestSheetSlot* table;
    u32 count;
};

class KestSheet {
public:
    static bool Initialize(KestSheetBlock* block);
    static void Finalize();

    static KestHandle CreateFromFile(const char* name, u32 formatCode, KestColor colorKey);
    static KestHandle CreateFromMemory(const void* data, u32 size, u32 formatCode, KestColor colorKey);
    static KestHandle CreateFromKAG(const char* archive, const char* entry, u32 formatCode);
    static void Release(KestHandle handle);
    static bool ReleaseQuiet(KestHandle handle);
    static void AddRef(KestHandle handle);
    static void ClearSlot(KestHandle handle);
    static KestHandle GetFreeSlot();
    static KestHandle FindByName(const char* name);
    static void SetMaxCount(u32 count);

    static u32 GetWidth(KestHandle handle);
    static u32 GetHeight(KestHandle handle);
    // The slot of a handle naming a used slot (null otherwise).
    static const KestSheetSlot* GetSlot(KestHandle handle);

    // Positions and pivots in back-buffer pixels, angles engine angles.
    static void Draw(KestHandle handle, f32 x, f32 y, KestColor colour);
    static void DrawScale(KestHandle handle, f32 x, f32 y, f32 scale, KestColor colour);
    static void DrawRotate(KestHandle handle, f32 x, f32 y, i32 angle, f32 pivotX, f32 pivotY, KestColor colour);
    static void DrawRotateScale(KestHandle handle, f32 x, f32 y, i32 angle, f32 scale, f32 pivotX, f32 pivotY,
                                KestColor colour);
    // The two steps of every draw: the cells' vertices at (x, y), and the
    // cells drawn.
    static void SetVertices(KestHandle handle, f32 x, f32 y, KestColor colour);
    static void Render(KestHandle handle);
};
