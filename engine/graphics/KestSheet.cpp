/*
 * Cuts an image into a grid of 256 x 256 textures and draws them together as one picture. The
 * creators bring the image data from a file, memory or an archive to MakeCells, which fills a slot
 * of the shared table with the cells. The Draw methods then set the cells' vertices from a
 * position, move them in place and have Render send them to the device. The table hangs on the
 * block given to Initialize, so that has to come first; until then the handle lookups find
 * nothing.
 */
#include "KestSheet.h"

#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "KestCountedSlots.h"
#include "KestLog.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystemCore.h"
#include "KestTexture.h"
#include "platform/d3dx/PlatImage.h"

namespace {

// Set by Initialize and tested before use by the methods that work on slots. The block belongs to
// whoever passed it in.
KestSheetBlock* s_block = nullptr;

// Triangle filter with dithering.
constexpr u32 kLoadFilter = plat::kFilterTriangle | plat::kFilterDither;

// Handed to KestCountedSlots as the clean-up of a slot. It copes with a half-built sheet: rows
// never allocated are null and skipped. Textures go before their row, because the row holds their
// handles, and the cleared pointer makes a second call harmless.
void FreeCells(KestSheetSlot& slot)
{
    if (!slot.cells) return;
    for (i32 r = 0; r < slot.rows; ++r) {
        KestSheetCell* row = slot.cells[r];
        if (!row) continue;
        for (i32 c = 0; c < slot.columns; ++c) KestTexture::Release(row[c].texture);
        KestMemory::FreeQuiet(row);
    }
    KestMemory::FreeQuiet(slot.cells);
    slot.cells = nullptr;
}

using Slots = KestCountedSlots<KestSheetSlot, FreeCells>;

KestSheetSlot* Used(KestHandle handle)
{
    return s_block ? KestSlots_Get(s_block->table, s_block->count, handle) : nullptr;
}

// The cell's texture gets the image's pixels from the cell's corner.
void LoadCell(const KestSheetCell& cell, const void* data, u32 size, KestColor colorKey)
{
    // Cells of no width or height are normal: an image whose size is an exact multiple of 256 has
    // a last column or row with nothing in it.
    if (cell.texture == KEST_NONE || cell.width <= 0 || cell.height <= 0) return;
    void* bits = nullptr;
    i32 pitch = 0;
    u32 format = 0, width = 0, height = 0;
    if (!KestTexture::Lock(cell.texture, &bits, &pitch, &format, &width, &height)) return;
    // Both rectangles hold left, top, right, bottom and have the same size, so the pixels are
    // copied unscaled. In an edge cell the rest of the texture lies outside the destination, and
    // SetVertices keeps the texture coordinates within the filled part.
    const plat::ImageRect destination{0, 0, cell.width, cell.height};
    const plat::ImageRect source{cell.x, cell.y, cell.x + cell.width, cell.y + cell.height};
    // The whole encoded image is passed for each cell and the source rectangle picks the part, so
    // loading time grows with the number of cells.
    plat::LoadSurfaceFromFileInMemory(bits, static_cast<u32>(pitch), format, width, height, &destination, data, size,
                                      &source, kLoadFilter, colorKey, nullptr);
    KestTexture::Unlock(cell.texture);
}

// The common step of the creators: the slot, the image's size, the row
// table and the cells, each cell a 256 x 256 texture holding its part. A
// table or row that cannot be had fails the sheet and gives the slot back.
KestHandle MakeCells(const void* data, u32 size, u32 formatCode, KestColor colorKey)
{
    char formatName[64];
    const KestHandle h = Slots::Take(s_block->table, s_block->count, "空きシートが見つかりませんでした。");
    if (h == KEST_NONE) return KEST_NONE;
    KestSheetSlot& slot = s_block->table[h];
    KestLog::Write("[ No.%u ] : ", h);
    plat::ImageInfo info{};
    const plat::Result r = plat::GetImageInfoFromFileInMemory(data, size, &info);
    if (r != plat::kOk) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました [ %s ]", Kest3D::GetErrorText(r));
        // The slot is already taken, so each failure from here on has to drop it before returning.
        Slots::Drop(slot);
        return KEST_NONE;
    }
    const plat::GpuFormat format = Kest3D::GetFormat(formatCode);
    KestLog::Write("[ %u x %u ] : [ %s ] : {", info.width, info.height, Kest3D::GetFormatName(format, formatName));
    slot.imageWidth = static_cast<i32>(info.width);
    slot.imageHeight = static_cast<i32>(info.height);
    // Whole cells plus one for the remainder. An image of 600 x 256 gets 3 columns, the last 88
    // pixels wide, and 2 rows, the second of height 0.
    slot.columns = slot.imageWidth / KEST_SHEET_CELL + 1;
    slot.rows = slot.imageHeight / KEST_SHEET_CELL + 1;
    // Has to be cleared: if a later row cannot be allocated, FreeCells tells the missing rows by
    // their null pointers.
    slot.cells = static_cast<KestSheetCell**>(KEST_ALLOC_QUIET_CLEAR(u32(slot.rows) * sizeof(KestSheetCell*)));
    bool made = slot.cells != nullptr;
    for (i32 row = 0; made && row < slot.rows; ++row) {
        slot.cells[row] =
            static_cast<KestSheetCell*>(KEST_ALLOC_QUIET_CLEAR(u32(slot.columns) * sizeof(KestSheetCell)));
        made = slot.cells[row] != nullptr;
        // Cells not yet made hold no texture.
        for (i32 c = 0; made && c < slot.columns; ++c) slot.cells[row][c].texture = KEST_NONE;
    }
    // All memory is obtained before the first texture is created, so a failure here has no
    // textures to undo.
    if (!made) {
        KestLog::WriteRed("シート用メモリの確保に失敗");
        Slots::Drop(slot);
        return KEST_NONE;
    }
    i32 number = 0;
    for (i32 row = 0; row < slot.rows; ++row) {
        for (i32 c = 0; c < slot.columns; ++c) {
            KestSheetCell& cell = slot.cells[row][c];
            KestLog::Write("　");
            // Full size even at the edges; cell.width and cell.height record how much of it the
            // image fills.
            cell.texture = KestTexture::Create(KEST_SHEET_CELL, KEST_SHEET_CELL, formatCode);
            cell.x = c * KEST_SHEET_CELL;
            cell.y = row * KEST_SHEET_CELL;
            // Pixels left from this corner to the image's edge, capped at one cell. For a width of
            // 600 the columns get 256, 256 and 88.
            const i32 w = slot.imageWidth - cell.x, hgt = slot.imageHeight - cell.y;
            cell.width = w < KEST_SHEET_CELL ? w : KEST_SHEET_CELL;
            cell.height = hgt < KEST_SHEET_CELL ? hgt : KEST_SHEET_CELL;
            LoadCell(cell, data, size, colorKey);
            KestLog::Write("　SheetNo.%02d : (%d, %d) - (%d, %d) {", number++, cell.x, cell.y, cell.width, cell.height);
        }
    }
    KestLog::Write("} : ");
    KestLog::WriteGreen("Success");
    return h;
}

// Every vertex of every cell through f(x, y) -> (x, y).
template <class Move>
void MoveVertices(KestSheetSlot& slot, Move move)
{
    for (i32 r = 0; r < slot.rows; ++r) {
        for (i32 c = 0; c < slot.columns; ++c) {
            // The move gets references and changes positions in place, leaving colours and texture
            // coordinates alone. As all cells go through the same function, touching edges stay
            // together.
            for (KestSheetVertex& v : slot.cells[r][c].vertices) move(v.x, v.y);
        }
    }
}

}  // namespace

// The block must not be null, and its count sets the size of the table. It is stored before the
// table is made, so it stays set if that fails; the creators therefore test the table as well as
// the block.
bool KestSheet::Initialize(KestSheetBlock* block)
{
    s_block = block;
    static const KestSlotTexts kTexts{"KestSheetクラスの初期化", "シート用メモリ確保", "　　　最大シート数 [ %u ]",
                                      "　　　シート用メモリの確保に失敗"};
    return KestSlots_Create(block->table, block->count, kTexts);
}

void KestSheet::Finalize()
{
    KestLog::WriteHeading("KestSheetクラスの解放");
    KestLog::NewLine();
    Slots::End(s_block, "Sheet");
}

KestHandle KestSheet::CreateFromFile(const char* name, u32 formatCode, KestColor colorKey)
{
    if (!s_block || !s_block->table || !name) return KEST_NONE;
    KestLog::WriteBlue("KestSheet::CreateFromFile");
    KestLog::Write(" : [%s] : ", name);
    return Slots::CreateFromNamedFile(s_block->table, s_block->count, name, [=](const void* data, u32 size) {
        return MakeCells(data, size, formatCode, colorKey);
    });
}

// The data is needed just for the duration of the call, since the sheet keeps textures and no
// pointer to it.
KestHandle KestSheet::CreateFromMemory(const void* data, u32 size, u32 formatCode, KestColor colorKey)
{
    if (!s_block || !s_block->table) return KEST_NONE;
    KestLog::WriteBlue("KestSheet::CreateFromMemory");
    return MakeCells(data, size, formatCode, colorKey);
}

KestHandle KestSheet::CreateFromKAG(const char* archive, const char* entry, u32 formatCode)
{
    if (!s_block || !s_block->table || !archive || !entry) return KEST_NONE;
    KestLog::WriteBlue("KestSheet::CreateFromKAG");
    KestLog::Write(": [ %s / %s ] : ", archive, entry);
    // The colour key is fixed at 0 here, as this creator has no parameter for it.
    return Slots::CreateFromKagEntry(
        s_block->table, s_block->count, archive, entry,
        [=](const void* data, u32 size) { return MakeCells(data, size, formatCode, 0); },
        [](const char* error) {
            KestLog::WriteRed("ファイルの読み込みに失敗しました [%s]", error);
            KestLog::WriteRed("ファイルの読み込みに失敗しました [ %s ]", error);
        });
}

void KestSheet::Release(KestHandle handle)
{
    KestSheetSlot* slot = Used(handle);
    // An unknown handle returns before the log, so a release line stands for a slot that was
    // found.
    if (!slot) return;
    Slots::Drop(*slot);
    KestLog::WriteRed("KestSheet::Release");
    KestLog::Write(" : [ No.%u ]", handle);
    KestLog::NewLine();
}

bool KestSheet::ReleaseQuiet(KestHandle handle)
{
    return s_block && Slots::ReleaseQuiet(s_block->table, s_block->count, handle);
}

void KestSheet::AddRef(KestHandle handle)
{
    if (s_block) Slots::AddRef(s_block->table, s_block->count, handle);
}

void KestSheet::ClearSlot(KestHandle handle)
{
    if (s_block) Slots::ClearSlot(s_block->table, s_block->count, handle);
}

KestHandle KestSheet::GetFreeSlot()
{
    return s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE;
}

KestHandle KestSheet::FindByName(const char* name)
{
    return s_block ? Slots::FindByName(s_block->table, s_block->count, name) : KEST_NONE;
}

// Takes the block from the work area and not from s_block, so it does not depend on Initialize
// having run. Without a block it does nothing.
void KestSheet::SetMaxCount(u32 count)
{
    if (KestSheetBlock* home = KestWorkAreaBlock<KestSheetBlock>()) KestSlots_SetCount(home->table, home->count, count);
}

// The width of the image, not of the grid: 600 for a sheet of three 256-pixel columns. A handle
// without a slot gives 0xFFFFFFFF, so test for that before calculating with it.
u32 KestSheet::GetWidth(KestHandle handle)
{
    const KestSheetSlot* slot = Used(handle);
    return slot ? static_cast<u32>(slot->imageWidth) : 0xFFFFFFFFu;
}

u32 KestSheet::GetHeight(KestHandle handle)
{
    const KestSheetSlot* slot = Used(handle);
    return slot ? static_cast<u32>(slot->imageHeight) : 0xFFFFFFFFu;
}

const KestSheetSlot* KestSheet::GetSlot(KestHandle handle)
{
    return Used(handle);
}

// Lays the cells out in screen pixels from x and y at their original size. The vertices stay in
// the cells until the next call, and the position offset is left to the Draw methods.
void KestSheet::SetVertices(KestHandle handle, f32 x, f32 y, KestColor colour)
{
    KestSheetSlot* slot = Used(handle);
    if (!slot || !slot->cells) return;
    const f32 t = KestTexture::GetTexelOffset();
    for (i32 r = 0; r < slot->rows; ++r) {
        for (i32 c = 0; c < slot->columns; ++c) {
            KestSheetCell& cell = slot->cells[r][c];
            // The cell's corner in the image is also its offset on the screen: with x = 10 the
            // second column starts at 266.
            const f32 left = f32(cell.x) + x, top = f32(cell.y) + y;
            const f32 right = left + f32(cell.width), bottom = top + f32(cell.height);
            // The coordinates are pulled in by t at all four edges, and the far edges follow the
            // cell's filled size, so an 88-pixel cell ends at 88 - t and not at 256.
            const f32 uL = KestTexture::PixelToU(cell.texture, t), vT = KestTexture::PixelToV(cell.texture, t);
            const f32 uR = KestTexture::PixelToU(cell.texture, f32(cell.width) - t);
            const f32 vB = KestTexture::PixelToV(cell.texture, f32(cell.height) - t);
            // Clockwise from the top left, the order Render's triangle fan relies on.
            cell.vertices[0] = {left, top, 0.0f, 1.0f, colour, uL, vT};
            cell.vertices[1] = {right, top, 0.0f, 1.0f, colour, uR, vT};
            cell.vertices[2] = {right, bottom, 0.0f, 1.0f, colour, uR, vB};
            cell.vertices[3] = {left, bottom, 0.0f, 1.0f, colour, uL, vB};
        }
    }
}

// Draws the vertices as they were last left in the cells, so SetVertices must have run before.
// Each cell is a separate draw call because each has its own texture.
void KestSheet::Render(KestHandle handle)
{
    KestSheetSlot* slot = Used(handle);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!slot || !slot->cells || !device) return;
    device->SetFVF(KEST_SHEET_FVF);
    for (i32 r = 0; r < slot->rows; ++r) {
        for (i32 c = 0; c < slot->columns; ++c) {
            KestSheetCell& cell = slot->cells[r][c];
            Kest3D::SetTexture(0, cell.texture);
            // A fan of 4 vertices makes the 2 triangles that are also added to the polygon count.
            device->DrawPrimitiveUP(plat::kPtTriangleFan, 2, cell.vertices, sizeof(KestSheetVertex));
            KestSystemCore::AddPolygonCount(2);
        }
    }
}

void KestSheet::Draw(KestHandle handle, f32 x, f32 y, KestColor colour)
{
    KestSheetSlot* slot = Used(handle);
    if (!slot || !slot->cells) return;
    // Starts again from unmoved positions, so moves from earlier draws do not add up.
    SetVertices(handle, x, y, colour);
    const f32 p = KestTexture::GetPositionOffset();
    MoveVertices(*slot, [p](f32& vx, f32& vy) {
        vx += p;
        vy += p;
    });
    Render(handle);
}

void KestSheet::DrawScale(KestHandle handle, f32 x, f32 y, f32 scale, KestColor colour)
{
    KestSheetSlot* slot = Used(handle);
    if (!slot || !slot->cells) return;
    SetVertices(handle, x, y, colour);
    const f32 p = KestTexture::GetPositionOffset();
    // Scaling is around the middle of the image, with halves in whole pixels. A sheet 600 wide at
    // x = 0 and scale 2 has its centre at 300 and reaches from -300 to 900. The offset p is added
    // after scaling so that it is not scaled too.
    const f32 cx = x + f32(slot->imageWidth / 2), cy = y + f32(slot->imageHeight / 2);
    MoveVertices(*slot, [=](f32& vx, f32& vy) {
        vx = cx + (vx - cx) * scale + p;
        vy = cy + (vy - cy) * scale + p;
    });
    Render(handle);
}

void KestSheet::DrawRotate(KestHandle handle, f32 x, f32 y, i32 angle, f32 pivotX, f32 pivotY, KestColor colour)
{
    DrawRotateScale(handle, x, y, angle, 1.0f, pivotX, pivotY, colour);
}

// Turns and scales around a pivot measured from the sheet's top left corner, so x = 100 and pivotX
// = 300 hold the screen point 400 in place, apart from the position offset.
void KestSheet::DrawRotateScale(KestHandle handle, f32 x, f32 y, i32 angle, f32 scale, f32 pivotX, f32 pivotY,
                                KestColor colour)
{
    KestSheetSlot* slot = Used(handle);
    if (!slot || !slot->cells) return;
    SetVertices(handle, x, y, colour);
    const f32 p = KestTexture::GetPositionOffset();
    const f32 px = x + pivotX, py = y + pivotY;
    MoveVertices(*slot, [=](f32& vx, f32& vy) {
        // The vertex is made relative to the pivot because RotateVector2D turns around the origin.
        // The pivot and the offset are added back last, so neither is turned or scaled.
        f32 v[2] = {vx - px, vy - py};
        KestMath::RotateVector2D(v, angle);
        vx = v[0] * scale + px + p;
        vy = v[1] * scale + py + p;
    });
    Render(handle);
}
