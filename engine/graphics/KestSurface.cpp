/*
 * Turns a table of slots into handles for device surfaces and carries those handles across a
 * device reset. A creator takes a slot, has the device make the surface into it, then records the
 * size, format code, kind and name; a failure on the way gives the slot back. That record is what
 * the reset handler works from: the lost handler releases the surfaces but leaves the slots alone,
 * and the reset handler makes new ones under the same handles. The drawing and copying calls look
 * the handle up afresh and fail when its slot has no surface. The table hangs from one shared
 * block pointer, so Initialize has to run before a handle can be had.
 */
#include "KestSurface.h"

#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "KestCountedSlots.h"
#include "KestFile.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystemCore.h"
#include "KestSystemBlock.h"
#include "platform/d3dx/PlatImage.h"

namespace {

// Null until Initialize sets it. A set pointer does not mean a table exists, so the creators and
// the device handlers test both the block and its table.
KestSurfaceBlock* s_block = nullptr;

// Triangle filter with dithering.
constexpr u32 kLoadFilter = plat::kFilterTriangle | plat::kFilterDither;
// The display format's code.
constexpr u32 kDisplayFormatCode = 4;

// These go into slot.name in place of a file name. They also keep the slot from being nameless,
// since OnResetDevice passes over slots with an empty name.
const char* const kBackBufferName = "BACK_BUFFER";
// Rebuild compares against this one to tell a blank off-screen surface from one whose pixels must
// be loaded again from a file.
const char* const kCreateName = "CREATE";
const char* const kRenderTargetName = "RENDER_TARGET";
const char* const kDepthStencilName = "DEPTH_STENCIL";

KestSurfaceSlot* Slot(KestHandle handle)
{
    if (!s_block) return nullptr;
    return KestSlots_Get(s_block->table, s_block->count, handle);
}

// The surface of a used slot; null for none, a free slot or a slot whose
// surface is gone (made from memory, or not rebuilt after a reset).
plat::GpuSurface* SurfaceOf(KestHandle handle)
{
    KestSurfaceSlot* slot = Slot(handle);
    return slot ? slot->surface : nullptr;
}

// Gives back the surface and nothing else, so the name, size and reference count outlive a lost
// device. Setting the pointer to null makes a second call harmless and marks the slot for
// OnResetDevice, which skips slots that still have a surface.
void ReleaseSurface(KestSurfaceSlot& slot)
{
    if (slot.surface) {
        slot.surface->Release();
        slot.surface = nullptr;
    }
}

using Slots = KestCountedSlots<KestSurfaceSlot, ReleaseSurface>;

u32 Drop(KestSurfaceSlot& slot)
{
    return Slots::Drop(slot);
}

const char* const kTableFull = "空きサーフェスが見つかりませんでした";

// Reads s_block without a test, so callers check the block and its table first. A full table gives
// KEST_NONE and no number in the log.
KestHandle TakeSlot()
{
    const KestHandle h = Slots::Take(s_block->table, s_block->count, kTableFull);
    if (h != KEST_NONE) KestLog::Write(" : [ No.%u ] : ", h);
    return h;
}

// The creators' failure: the red line with the device's text, the slot
// given back.
KestHandle Fail(KestSurfaceSlot& slot, const char* line, plat::GpuResult r)
{
    // The line must hold exactly one %s, which takes the device's error text.
    KestLog::WriteRed(line, Kest3D::GetErrorText(r));
    Drop(slot);
    return KEST_NONE;
}

// Records what Rebuild will need. A null name leaves slot.name untouched, which is how
// CreateFromImage avoids naming a surface itself; a name longer than 255 bytes is cut. The colour
// key and the back buffer, render target and depth-stencil marks are left to the caller.
void Fill(KestSurfaceSlot& slot, const char* name, u32 formatCode, plat::GpuFormat format, u32 width, u32 height)
{
    if (name) std::snprintf(slot.name, sizeof slot.name, "%s", name);
    slot.formatCode = formatCode;
    slot.format = format;
    slot.width = width;
    slot.height = height;
    slot.pool = plat::kPoolDefault;
}

void LogSize(u32 width, u32 height, plat::GpuFormat format)
{
    char formatName[64];
    KestLog::Write("[ %u x %u ] : [ %s ] : ", width, height, Kest3D::GetFormatName(format, formatName));
}

// Reads the other way round from its name: kGpuOk means there is a device, and the error code
// means there is none. Callers can so treat a missing device like any failed device call.
plat::GpuResult NoDevice(plat::GpuDevice* device)
{
    return device ? plat::kGpuOk : plat::kGpuErrInvalidCall;
}

// The three kinds a device makes from a size and a format.
enum class Kind { kPlain, kRenderTarget, kDepthStencil };

// On kGpuOk the surface in *out is not null, so callers need not test it again. The pool matters
// for the plain kind alone, as the two target calls take no pool.
plat::GpuResult MakeSurface(Kind kind, u32 width, u32 height, plat::GpuFormat format, u32 pool, plat::GpuSurface** out)
{
    *out = nullptr;
    plat::GpuDevice* device = Kest3D::GetDevice();
    plat::GpuResult r = NoDevice(device);
    if (r != plat::kGpuOk) return r;
    switch (kind) {
        case Kind::kPlain:
            r = device->CreateOffscreenPlainSurface(width, height, format, pool, out);
            break;
        case Kind::kRenderTarget:
            r = device->CreateRenderTarget(width, height, format, plat::kMultiSampleNone, 0, true, out);
            break;
        case Kind::kDepthStencil:
            r = device->CreateDepthStencilSurface(width, height, format, plat::kMultiSampleNone, 0, true, out);
            break;
    }
    // A device call that reports success without handing over a surface is turned into a failure
    // here; otherwise LoadImage would go through a null pointer.
    if (r == plat::kGpuOk && !*out) r = plat::kGpuErrInvalidCall;
    return r;
}

// Loads an image file in memory into the whole of an off-screen surface.
plat::GpuResult LoadImage(plat::GpuSurface* surface, u32 width, u32 height, plat::GpuFormat format, const void* data,
                          u32 size, KestColor colorKey)
{
    // Locks the full surface for writing. The decoder then writes straight into the locked memory,
    // using the pitch to step from row to row since a row may be wider than its pixels.
    plat::GpuLockedRect locked{};
    plat::GpuResult r = surface->LockRect(&locked, 0);
    if (r != plat::kGpuOk) return r;
    const plat::ImageRect whole{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    r = plat::LoadSurfaceFromFileInMemory(locked.bits, static_cast<u32>(locked.pitch), format, width, height, &whole,
                                          data, size, nullptr, kLoadFilter, colorKey, nullptr);
    // Runs whether or not the decoding worked, because a surface left locked could not be used by
    // later device calls. The decoder's result is what gets returned.
    surface->UnlockRect();
    return r;
}

// The common step of the creators from an image file in memory.
KestHandle CreateFromImage(const void* data, u32 size, u32 formatCode, KestColor colorKey)
{
    KestHandle h = TakeSlot();
    if (h == KEST_NONE) return KEST_NONE;
    // From here on the slot is taken, so each failure has to leave through Fail; a plain return
    // would keep the slot occupied with no handle for anyone to release.
    KestSurfaceSlot& slot = s_block->table[h];
    plat::ImageInfo info{};
    plat::GpuResult r = plat::GetImageInfoFromFileInMemory(data, size, &info);
    if (r != plat::kOk) return Fail(slot, "ファイルの読み込みに失敗しました [ %s ]", r);
    // Format code 0 means the format found in the image's own header; any other code is looked up
    // through Kest3D.
    const plat::GpuFormat format = formatCode ? Kest3D::GetFormat(formatCode) : info.format;
    LogSize(info.width, info.height, format);
    r = MakeSurface(Kind::kPlain, info.width, info.height, format, plat::kPoolDefault, &slot.surface);
    if (r != plat::kGpuOk) return Fail(slot, "サーフェイスの生成に失敗 [ %s ]", r);
    r = LoadImage(slot.surface, info.width, info.height, format, data, size, colorKey);
    if (r != plat::kGpuOk) return Fail(slot, "ファイルの読み込みに失敗 [ %s ]", r);
    Fill(slot, nullptr, formatCode, format, info.width, info.height);
    // Kept so that Rebuild can apply the same key when it loads the file again.
    slot.colorKey = colorKey;
    KestLog::WriteGreen("Success");
    return h;
}

// Create, CreateRenderTarget and CreateDepthStencil: a surface of a size.
KestHandle CreateSized(Kind kind, const char* name, u32 width, u32 height, u32 formatCode, plat::GpuFormat format)
{
    KestHandle h = TakeSlot();
    if (h == KEST_NONE) return KEST_NONE;
    KestSurfaceSlot& slot = s_block->table[h];
    LogSize(width, height, format);
    const plat::GpuResult r = MakeSurface(kind, width, height, format, plat::kPoolDefault, &slot.surface);
    if (r != plat::kGpuOk) return Fail(slot, "サーフェイスの生成に失敗 [ %s ]", r);
    Fill(slot, name, formatCode, format, width, height);
    // These two marks choose the branch in Rebuild. With both clear the slot counts as a plain
    // surface.
    slot.renderTarget = kind == Kind::kRenderTarget;
    slot.depthStencil = kind == Kind::kDepthStencil;
    KestLog::WriteGreen("Success");
    return h;
}

// CreateRenderTarget and CreateDepthStencil: a surface of a size in the
// format of `formatCode`, logged under the call's name.
KestHandle CreateTarget(const char* call, Kind kind, const char* name, u32 width, u32 height, u32 formatCode)
{
    // Must come before CreateSized, whose TakeSlot goes through s_block unchecked.
    if (!s_block || !s_block->table) return KEST_NONE;
    KestSystemCore::ResetCurrentDirectory();
    KestLog::WriteBlue("%s", call);
    return CreateSized(kind, name, width, height, formatCode, Kest3D::GetFormat(formatCode));
}

// After a reset: a new surface for a slot from what it keeps. A slot whose
// surface cannot be had again keeps its handle and its references without a
// surface (operations on it fail) and is tried again at the next reset, so
// a holder such as the device class never sets or frees a reused slot.
void Rebuild(KestSurfaceSlot& slot)
{
    plat::GpuResult r = plat::kGpuOk;
    // The back buffer belongs to the device, so it is fetched again and not created. This branch
    // returns early, as there is nothing to size or load.
    if (slot.backBuffer) {
        slot.format = Kest3D::GetFormat(slot.formatCode);
        plat::GpuDevice* device = Kest3D::GetDevice();
        r = NoDevice(device);
        if (r == plat::kGpuOk) r = device->GetBackBuffer(0, 0, &slot.surface);
        if (r != plat::kGpuOk) {
            slot.surface = nullptr;
            KestLog::WriteRed("バックバッファのリストアに失敗しました [ %s ]", Kest3D::GetErrorText(r));
        }
        return;
    }
    Kind kind = Kind::kPlain;
    if (slot.renderTarget) {
        kind = Kind::kRenderTarget;
        slot.format = Kest3D::GetFormat(slot.formatCode);
    } else if (slot.depthStencil) {
        // The stored format is used as it stands here, while the other kinds look theirs up again
        // from the format code.
        kind = Kind::kDepthStencil;
    } else {
        slot.format = Kest3D::GetFormat(slot.formatCode);
    }
    r = MakeSurface(kind, slot.width, slot.height, slot.format, slot.pool, &slot.surface);
    if (r != plat::kGpuOk) {
        KestLog::WriteRed("サーフェイスのリストアに失敗 [ %s ]", Kest3D::GetErrorText(r));
        return;
    }
    // Render targets, depth-stencil surfaces and blank surfaces are finished at this point: they
    // come back with their size but not their former pixels. Only a plain surface with another
    // name goes on to the file.
    if (kind != Kind::kPlain || std::strcmp(slot.name, kCreateName) == 0) return;
    // A surface made from a file is loaded again through the file layer, in
    // the same lookup order as at its creation.
    void* data = nullptr;
    u32 size = 0;
    r = KestFile::Load(KestFileKind::Texture, slot.name, &data, &size)
            ? LoadImage(slot.surface, slot.width, slot.height, slot.format, data, size, slot.colorKey)
            : plat::kGpuErrNotFound;
    // Reached after a failed load as well, which is why data starts out as null.
    KestMemory::FreeQuiet(data);
    if (r != plat::kGpuOk) {
        // Without this the slot would hold a surface with no picture in it, and the next reset
        // would pass it over because its pointer is set.
        ReleaseSurface(slot);
        KestLog::WriteRed("ファイルの読み込みに失敗 [ %s ]", Kest3D::GetErrorText(r));
    }
}

plat::GpuRect ToGpuRect(const KestWinRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

bool KestSurface::IsStarted()
{
    return s_block && s_block->table;
}

// The block must not be null, since its members are read at once. It is stored before the table is
// set up, so after a failed start s_block is set and IsStarted goes by the table.
bool KestSurface::Initialize(KestSurfaceBlock* block)
{
    s_block = block;
    static const KestSlotTexts kTexts{"KestSurfaceクラスの初期化", "サーフェイス用メモリ確保",
                                      "　　　最大サーフェイス数 [ %u ]", "　　　サーフェイス用メモリの確保に失敗"};
    // Hands over the two device handlers under the id KEST3D_SURFACE, the same id Finalize gives
    // to Slots::Stop.
    return Slots::Start(block->table, block->count, kTexts, KEST3D_SURFACE, &OnLostDevice, &OnResetDevice);
}

void KestSurface::Finalize()
{
    KestLog::WriteHeading("KestSurfaceクラスの解放");
    Slots::Stop(s_block, "Surface", KEST3D_SURFACE);
}

void KestSurface::SetMaxCount(u32 count)
{
    // Works on the block in the work area and not on s_block, so the count can be set before
    // Initialize has run.
    if (KestSurfaceBlock* home = KestWorkAreaBlock<KestSurfaceBlock>())
        KestSlots_SetCount(home->table, home->count, count);
}

// Direct3D refuses to reset a device while default-pool surfaces are still held, so this walks the
// whole table. Handles and reference counts stay as they are.
void KestSurface::OnLostDevice()
{
    if (!s_block || !s_block->table) return;
    for (u32 i = 0; i < s_block->count; ++i) ReleaseSurface(s_block->table[i]);
}

void KestSurface::OnResetDevice()
{
    KestSystemCore::ResetCurrentDirectory();
    if (!s_block || !s_block->table) return;
    for (u32 i = 0; i < s_block->count; ++i) {
        KestSurfaceSlot& slot = s_block->table[i];
        // Skips free slots, slots that still have their surface, and nameless ones: a surface made
        // from memory has no source left to load it from, so its handle stays without a surface.
        if (!slot.used || !slot.name[0] || slot.surface) continue;
        Rebuild(slot);
    }
}

// Takes a new slot on each call, even if the back buffer already has one, so each handle returned
// needs its own release.
KestHandle KestSurface::GetBackBuffer()
{
    if (!s_block || !s_block->table) return KEST_NONE;
    KestLog::WriteBlue("KestSurface::GetBackBuffer");
    KestHandle h = TakeSlot();
    if (h == KEST_NONE) return KEST_NONE;
    KestSurfaceSlot& slot = s_block->table[h];
    const plat::GpuFormat format = Kest3D::GetFormat(kDisplayFormatCode);
    plat::GpuDevice* device = Kest3D::GetDevice();
    plat::GpuResult r = NoDevice(device);
    if (r == plat::kGpuOk) r = device->GetBackBuffer(0, 0, &slot.surface);
    if (r != plat::kGpuOk) {
        slot.surface = nullptr;
        return Fail(slot, "バックバッファの取得に失敗しました [ %s ]", r);
    }
    plat::GpuSurfaceDesc desc{};
    r = slot.surface->GetDesc(&desc);
    if (r != plat::kGpuOk) return Fail(slot, "サーフェイス情報の取得に失敗しました [ %s ]", r);
    char formatName[64];
    KestLog::Write(" : [ %u x %u ] : [ %s ] : ", desc.width, desc.height,
                   Kest3D::GetFormatName(desc.format, formatName));
    Fill(slot, kBackBufferName, kDisplayFormatCode, format, desc.width, desc.height);
    // Has to follow Fill, which sets the default pool; the device's own answer replaces it.
    slot.pool = desc.pool;
    slot.backBuffer = 1;
    KestLog::WriteGreen("Success");
    return h;
}

KestHandle KestSurface::Create(u32 width, u32 height, u32 formatCode)
{
    if (!s_block || !s_block->table) return KEST_NONE;
    KestLog::WriteBlue("KestSurface::Create");
    // Code 0 falls back to the display format: Create(640, 480, 0) looks up code 4. The code as
    // given, here 0, is what goes into the slot.
    return CreateSized(Kind::kPlain, kCreateName, width, height, formatCode,
                       Kest3D::GetFormat(formatCode ? formatCode : kDisplayFormatCode));
}

KestHandle KestSurface::CreateFromMemory(const void* data, u32 size, u32 formatCode, KestColor colorKey)
{
    if (!s_block || !s_block->table) return KEST_NONE;
    KestLog::WriteBlue("KestSurface::CreateFromMemory");
    // No name is given to the slot, so this surface does not come back after a device reset and
    // its holder must create it again.
    return CreateFromImage(data, size, formatCode, colorKey);
}

KestHandle KestSurface::CreateFromFile(const char* name, u32 formatCode, KestColor colorKey)
{
    if (!s_block || !s_block->table || !name) return KEST_NONE;
    KestLog::WriteBlue("KestSurface::CreateFromFile");
    KestLog::Write(" : [%s] : ", name);
    // The lambda turns the loaded bytes into a filled slot. It leaves the name alone, yet Rebuild
    // depends on finding the file's name in slot.name.
    return Slots::CreateFromNamedFile(s_block->table, s_block->count, name, [=](const void* data, u32 size) {
        return CreateFromImage(data, size, formatCode, colorKey);
    });
}

KestHandle KestSurface::CreateRenderTarget(u32 width, u32 height, u32 formatCode)
{
    return CreateTarget("KestSurface::CreateRenderTarget", Kind::kRenderTarget, kRenderTargetName, width, height,
                        formatCode);
}

KestHandle KestSurface::CreateDepthStencil(u32 width, u32 height, u32 formatCode)
{
    return CreateTarget("KestSurface::CreateDepthStencil", Kind::kDepthStencil, kDepthStencilName, width, height,
                        formatCode);
}

void KestSurface::Release(KestHandle handle)
{
    if (s_block) Slots::Release(s_block->table, s_block->count, handle, "KestSurface::Release");
}

bool KestSurface::ReleaseQuiet(KestHandle handle)
{
    return s_block && Slots::ReleaseQuiet(s_block->table, s_block->count, handle);
}

void KestSurface::AddRef(KestHandle handle)
{
    if (s_block) Slots::AddRef(s_block->table, s_block->count, handle);
}

void KestSurface::ClearSlot(KestHandle handle)
{
    if (s_block) Slots::ClearSlot(s_block->table, s_block->count, handle);
}

KestHandle KestSurface::GetFreeSlot()
{
    if (!s_block || !s_block->table) return KEST_NONE;
    // Takes the slot just as the creators do, only without logging its number. It has no surface
    // yet.
    return Slots::Take(s_block->table, s_block->count, kTableFull);
}

KestHandle KestSurface::FindByName(const char* name)
{
    return s_block ? Slots::FindByName(s_block->table, s_block->count, name) : KEST_NONE;
}

bool KestSurface::SetRenderTarget(KestHandle handle)
{
    KestSurfaceSlot* slot = Slot(handle);
    plat::GpuDevice* device = Kest3D::GetDevice();
    // A handle without a used slot and a missing device share this message; a slot that lost its
    // surface, or a refusal by the device, gets the one below.
    if (!slot || !device) {
        KestLog::WriteRed("Invalid Surface Handle");
        return false;
    }
    if (!slot->surface || device->SetRenderTarget(0, slot->surface) != plat::kGpuOk) {
        KestLog::WriteRed("SetRenderTargetSurface Failed");
        return false;
    }
    return true;
}

bool KestSurface::SetDepthStencil(KestHandle handle)
{
    plat::GpuDevice* device = Kest3D::GetDevice();
    // None (or a handle past the table) takes the depth buffer away.
    const bool none = !s_block || handle >= s_block->count;
    // A free slot inside the table is an error, not a request for no depth buffer. With a count of
    // 64, handle 70 passes null to the device and removes the depth buffer, while handle 5 on a
    // free slot returns false and leaves the current one bound.
    plat::GpuSurface* surface = none ? nullptr : SurfaceOf(handle);
    if (!device || (!none && !surface) || device->SetDepthStencilSurface(surface) != plat::kGpuOk) {
        KestLog::WriteRed("SetDepthStecilSurface Failed");
        return false;
    }
    return true;
}

bool KestSurface::ClipCopy(const KestWinRect* destinationRect, u32 destinationWidth, u32 destinationHeight,
                           const KestWinRect* sourceRect, u32 sourceWidth, u32 sourceHeight,
                           plat::GpuRect* destinationOut, plat::GpuRect* sourceOut)
{
    KestWinRect dst = destinationRect
                          ? *destinationRect
                          : KestWinRect{0, 0, static_cast<i32>(destinationWidth), static_cast<i32>(destinationHeight)};
    KestWinRect src =
        sourceRect ? *sourceRect : KestWinRect{0, 0, static_cast<i32>(sourceWidth), static_cast<i32>(sourceHeight)};
    // Clipping changes both rectangles, so it is done on local copies; the caller's rectangles
    // stay as they were, and the two outputs are written only on success.
    if (!Kest3D::ClipRect(&dst, &src)) return false;
    *destinationOut = ToGpuRect(dst);
    *sourceOut = ToGpuRect(src);
    return true;
}

bool KestSurface::Copy(KestHandle destination, const KestWinRect* destinationRect, KestHandle source,
                       const KestWinRect* sourceRect)
{
    KestSurfaceSlot* d = Slot(destination);
    KestSurfaceSlot* s = Slot(source);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!d || !s || !d->surface || !s->surface || !device) return false;
    plat::GpuRect dr{}, sr{};
    // The cut to the viewport applies even when the destination is an off-screen surface larger
    // than it. CopyWhole does not go through this step.
    if (!ClipCopy(destinationRect, d->width, d->height, sourceRect, s->width, s->height, &dr, &sr)) return false;
    return device->StretchRect(s->surface, &sr, d->surface, &dr, KestTexFilter::None) == plat::kGpuOk;
}

bool KestSurface::CopyWhole(KestHandle destination, KestHandle source)
{
    KestSurfaceSlot* d = Slot(destination);
    KestSurfaceSlot* s = Slot(source);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!d || !s || !d->surface || !s->surface || !device) return false;
    // Null rectangles below mean the full surfaces, so unequal sizes would stretch the picture.
    // Copying 640 x 480 onto 640 x 360 returns false instead.
    if (d->width != s->width || d->height != s->height) return false;
    return device->StretchRect(s->surface, nullptr, d->surface, nullptr, KestTexFilter::None) == plat::kGpuOk;
}

// A device context obtained here must go back through ReleaseDC with the same handle; until then
// Direct3D keeps the surface locked.
KestOsHandle KestSurface::GetDC(KestHandle handle)
{
    plat::GpuSurface* surface = SurfaceOf(handle);
    void* dc = nullptr;
    if (!surface || surface->GetDC(&dc) != plat::kGpuOk) return nullptr;
    return dc;
}

void KestSurface::ReleaseDC(KestHandle handle, KestOsHandle dc)
{
    // The surface is looked up again from the handle, so the handle must still be held at this
    // point. If the surface has gone in the meantime, nothing is done.
    plat::GpuSurface* surface = SurfaceOf(handle);
    if (surface && dc) surface->ReleaseDC(dc);
}
