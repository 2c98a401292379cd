// Kest3D viewport, targets and camera, copy clipping, back-buffer access,
// debug text, queries, fog and the adapter's lists.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "Kest3DInternal.h"
#include "Kest3DSceneHooks.h"
#include "KestDebug.h"
#include "KestSurface.h"
#include "KestTexture.h"
#include "platform/gdi/PlatGdiDraw.h"

using namespace kest3d;

namespace {

// The room for one formatted debug text line, terminator included.
constexpr size_t kDebugTextSize = 1024;

}  // namespace

// The rectangle's edges become an origin and a size: 10, 20, 650, 500 is kept as x 10, y 20, width
// 640, height 480, with the full depth range 0 to 1. It is stored before the device is looked at,
// because ClipRect and the screen projection read the kept viewport and RestoreStates sends it
// again after a reset.
plat::GpuResult Kest3D::SetViewport(const KestWinRect* rect)
{
    Kest3DBlock& b = *g_kest3D;
    b.viewport = {
        u32(rect->left), u32(rect->top), u32(rect->right - rect->left), u32(rect->bottom - rect->top), 0.0f, 1.0f};
    return b.device ? b.device->SetViewport(&b.viewport) : plat::kGpuErrInvalidCall;
}

void Kest3D::GetViewport(KestWinRect* rect)
{
    const plat::GpuViewport& v = g_kest3D->viewport;
    rect->left = i32(v.x);
    rect->top = i32(v.y);
    rect->right = i32(v.x + v.width);
    rect->bottom = i32(v.y + v.height);
}

// The rectangle goes to the device before the test is switched on, so the test does not start with
// the previous one. A null rectangle only switches the test off and leaves the kept rectangle
// alone.
void Kest3D::SetClipRect(const KestWinRect* rect)
{
    Kest3DBlock& b = *g_kest3D;
    if (rect && b.device) {
        b.clipRect = {rect->left, rect->top, rect->right, rect->bottom};
        b.device->SetScissorRect(&b.clipRect);
    }
    SetRenderState(plat::kRsScissorTestEnable, rect ? 1 : 0);
}

bool Kest3D::SetDepthStencilSurface(KestHandle surface)
{
    // The handle is kept whatever the surface class answers, since SetRenderTarget and
    // RestoreStates bind it again from here.
    g_kest3D->depthStencilSurface = surface;
    // The surface class's answer is passed on: a refused surface is not
    // reported as set.
    return KestSurface::IsStarted() ? KestSurface::SetDepthStencil(surface) : true;
}

namespace {

// Keeps the one render target (a surface or a texture), sets it through its
// class (false while that class has not started) and sets the kept
// depth-stencil surface with it again.
bool SetRenderTarget(KestHandle target, KestHandle keptSurface, KestHandle keptTexture, bool (*set)(KestHandle))
{
    Kest3DBlock& b = *g_kest3D;
    if (target == KEST_NONE) return false;
    // One of the two handles is KEST_NONE, so choosing a surface forgets the texture and the other
    // way round, and RestoreStates finds a single target to bind. Both are written before the call
    // below and stay written when it fails.
    b.renderTargetSurface = keptSurface;
    b.renderTargetTexture = keptTexture;
    if (!set(target)) return false;
    if (b.depthStencilSurface != KEST_NONE && KestSurface::IsStarted()) {
        // The result is not looked at: the return value speaks for the colour target alone.
        KestSurface::SetDepthStencil(b.depthStencilSurface);
    }
    return true;
}

}  // namespace

bool Kest3D::SetRenderTargetSurface(KestHandle surface)
{
    return SetRenderTarget(surface, surface, KEST_NONE,
                           [](KestHandle h) { return KestSurface::IsStarted() && KestSurface::SetRenderTarget(h); });
}

bool Kest3D::SetRenderTargetTexture(KestHandle texture)
{
    return SetRenderTarget(texture, KEST_NONE, texture,
                           [](KestHandle h) { return KestTexture::IsStarted() && KestTexture::SetRenderTarget(h); });
}

void Kest3D::SetCamera(KestHandle camera)
{
    if (camera == KEST_NONE) return;
    // Kept so that RestoreStates can hand the same camera to the device after a reset. KEST_NONE
    // leaves the current camera in place.
    g_kest3D->camera = camera;
    Kest3DSceneHooks::SendCamera(camera);
}

u32 Kest3D::SetLightEnable(u32 index, u8 enable)
{
    // Without the light class there is nothing to switch, and that is no error.
    return Kest3DSceneHooks::EnableLight(index, enable);
}

// Cuts the destination to the viewport and takes the matching share off the source, so the copy
// keeps its scale. With the viewport starting at 0, a destination from -20 to 80 and a source from
// 0 to 200 have the ratio 2: the destination then starts at 0 and the source at 40. Both
// rectangles are changed in place, even when the answer turns out false.
bool Kest3D::ClipRect(KestWinRect* dst, KestWinRect* src)
{
    const plat::GpuViewport& v = g_kest3D->viewport;
    // An empty destination has nothing to copy; its ratios would divide by zero.
    if (dst->right <= dst->left || dst->bottom <= dst->top) return false;
    const i32 x = i32(v.x), y = i32(v.y);
    const i32 right = i32(v.x + v.width), bottom = i32(v.y + v.height);
    // The ratios are taken before an edge moves. Taken after the left cut, they would compare the
    // full source with a shortened destination and scale the right cut wrongly.
    const f64 rx = f64(src->right - src->left) / f64(dst->right - dst->left);
    const f32 ry = f32(src->bottom - src->top) / f32(dst->bottom - dst->top);
    if (dst->left < x) {
        src->left += i32(std::trunc(f64(x - dst->left) * rx));
        dst->left = x;
    }
    if (dst->top < y) {
        src->top += i32(std::trunc(f32(y - dst->top) * ry));
        dst->top = y;
    }
    if (dst->right > right) {
        src->right -= i32(std::trunc(f64(dst->right - right) * rx));
        dst->right = right;
    }
    if (dst->bottom > bottom) {
        src->bottom -= i32(std::trunc(f32(dst->bottom - bottom) * ry));
        dst->bottom = bottom;
    }
    // A destination wholly outside ends up crossed over: 700 to 800 against a right edge of 640
    // becomes 700 to 640, which counts as nothing to copy.
    return dst->left < dst->right && dst->top < dst->bottom;
}

// ---------------------------------------------------------------------------
// Back buffer.

bool Kest3D::LockBackBuffer(void** bits, i32* pitch, plat::GpuFormat* format, u32* width, u32* height)
{
    Kest3DBlock& b = *g_kest3D;
    // A second lock hands out the first lock's memory again, so that the
    // caller never writes through stale outputs.
    if (b.backBufferLocked) {
        *bits = b.lockedBits;
        *pitch = b.lockedPitch;
        *format = b.lockedDesc.format;
        *width = b.lockedDesc.width;
        *height = b.lockedDesc.height;
        // Locks are not counted: a single UnlockBackBuffer ends them, however often this path was
        // taken.
        return true;
    }
    plat::GpuSurface* surface = nullptr;
    if (!b.device || plat::GpuFailed(b.device->GetBackBuffer(0, 0, &surface)) || !surface) return false;
    // The description goes into the block, because a repeated lock answers format and size from
    // there without asking the surface.
    surface->GetDesc(&b.lockedDesc);
    *format = b.lockedDesc.format;
    *width = b.lockedDesc.width;
    *height = b.lockedDesc.height;
    // Zeroed first, so a failing lock that writes nothing hands out null bits and a zero pitch.
    plat::GpuLockedRect locked{};
    const bool ok = !plat::GpuFailed(surface->LockRect(&locked, 0));
    *pitch = locked.pitch;
    *bits = locked.bits;
    // On success the surface reference passes to the block and UnlockBackBuffer releases it; on
    // failure it is released here, so neither path leaves one behind.
    b.backBufferLocked = ok ? 1 : 0;
    if (ok) {
        b.lockedBits = locked.bits;
        b.lockedPitch = locked.pitch;
        b.lockedSurface = surface;
    } else {
        surface->Release();
    }
    return ok;
}

void Kest3D::UnlockBackBuffer()
{
    Kest3DBlock& b = *g_kest3D;
    // An unlock without a lock, or a second one, does nothing.
    if (!b.backBufferLocked) return;
    // The unlock goes through the surface kept from the lock, so it cannot
    // fail to find the back buffer and leave the lock standing.
    if (b.lockedSurface) {
        // The unlock has to come before the release, which may give up the last reference held on
        // the surface.
        b.lockedSurface->UnlockRect();
        b.lockedSurface->Release();
    }
    b.lockedSurface = nullptr;
    b.lockedBits = nullptr;
    b.backBufferLocked = 0;
}

// Text drawn with the system's fonts straight onto the back buffer: the
// bracket holds the back buffer and a context over its pixels with a fixed
// pitch gothic selected; what is drawn lands in the back buffer when the
// bracket closes.
bool Kest3D::BeginDebugText(const char* face, i32 height)
{
    Kest3DBlock& b = *g_kest3D;
    // Brackets do not nest: a second begin returns false and leaves the open one as it is. The
    // context pointer doubles as the mark of an open bracket, which DebugText and EndDebugText
    // test as well.
    if (b.debugContext || !b.device) return false;
    plat::GpuSurface* backBuffer = nullptr;
    if (plat::GpuFailed(b.device->GetBackBuffer(0, 0, &backBuffer)) || !backBuffer) return false;
    void* context = nullptr;
    if (plat::GpuFailed(backBuffer->GetDC(&context)) || !context) {
        // Nothing has been stored in the block yet, so giving the surface back undoes everything.
        backBuffer->Release();
        return false;
    }
    b.debugBackBuffer = backBuffer;
    b.debugContext = context;
    plat::GdiFont* font = plat::GdiCreateFont({height, 0, false, face ? face : ""});
    b.debugFont = font;
    // The font that was selected before is remembered, because EndDebugText must put it back
    // before it can delete this one.
    b.previousFont = plat::GdiSelectFont(static_cast<plat::GdiDc*>(context), font);
    return true;
}

// Returns 1 when the text was drawn, and 0 when drawing failed, no bracket is open or the format
// is null.
i32 Kest3D::DebugText(i32 x, i32 y, u32 textColour, u32 backColour, const char* format, ...)
{
    Kest3DBlock& b = *g_kest3D;
    if (!b.debugContext || !format) return 0;
    char text[kDebugTextSize];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 1023 characters and still terminated, so the length measured below
    // stays within the buffer.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    auto* dc = static_cast<plat::GdiDc*>(b.debugContext);
    plat::GdiSetBkColor(dc, backColour);
    // In opaque mode GDI fills the cells behind the characters with the background colour; in
    // transparent mode that colour would have no effect.
    plat::GdiSetBkMode(dc, plat::kGdiOpaque);
    plat::GdiSetTextColor(dc, textColour);
    return plat::GdiTextOut(dc, x, y, text, static_cast<i32>(std::strlen(text))) ? 1 : 0;
}

void Kest3D::EndDebugText()
{
    Kest3DBlock& b = *g_kest3D;
    if (!b.debugContext) return;
    // The steps undo BeginDebugText in reverse. GDI does not properly delete a font that is still
    // selected, so the earlier font returns first, and the context goes back to its surface before
    // the surface is released.
    plat::GdiSelectFont(static_cast<plat::GdiDc*>(b.debugContext), static_cast<plat::GdiFont*>(b.previousFont));
    plat::GdiDeleteFont(static_cast<plat::GdiFont*>(b.debugFont));
    b.debugBackBuffer->ReleaseDC(b.debugContext);
    b.debugBackBuffer->Release();
    // Clearing the context closes the bracket, and a new BeginDebugText is accepted again.
    b.debugFont = b.previousFont = b.debugContext = nullptr;
    b.debugBackBuffer = nullptr;
}

// ---------------------------------------------------------------------------
// Queries.

void Kest3D::BeginOcclusionQuery()
{
    Kest3DBlock& b = *g_kest3D;
    // A begin inside an open query is ignored, so the count runs from the first begin.
    if (!b.occlusionQuery || b.occlusionQueryBegun) return;
    b.occlusionQueryBegun = 1;
    b.occlusionQuery->Issue(plat::kIssueBegin);
}

// Ends the query and reads its count. 0xFFFFFFFF means that reading failed; 0 can mean that
// nothing was visible, that no query was begun or that the result was not ready.
u32 Kest3D::EndOcclusionQuery()
{
    Kest3DBlock& b = *g_kest3D;
    if (!b.occlusionQuery || !b.occlusionQueryBegun) return 0;
    b.occlusionQueryBegun = 0;
    b.occlusionQuery->Issue(plat::kIssueEnd);
    u32 count = 0;
    // The result is asked for once, with no waiting loop. A pending answer is neither a failure
    // nor kGpuOk, which is why the return below tests for kGpuOk before it uses the count.
    const plat::GpuResult r = b.occlusionQuery->GetData(&count, 4, plat::kGetDataFlush);
    if (plat::GpuFailed(r)) {
        KestDebug::OutputString("%s", GetErrorText(r));
        return 0xFFFFFFFFu;
    }
    return r == plat::kGpuOk ? count : 0;
}

// Each call issues the event anew and asks once whether the GPU has reached it. The answer
// therefore covers the commands issued up to this call, not up to an earlier one. Without an event
// query it is false.
bool Kest3D::IsRenderingDone()
{
    Kest3DBlock& b = *g_kest3D;
    if (!b.eventQuery) return false;
    b.eventQuery->Issue(plat::kIssueEnd);
    u32 data = 0;
    return b.eventQuery->GetData(&data, 4, plat::kGetDataFlush) == plat::kGpuOk;
}

// ---------------------------------------------------------------------------
// Fog.

void Kest3D::SetFog(f32 start, f32 end, KestColor colour)
{
    // Render states travel as u32, so a float is passed by its bit pattern: 1.0f goes out as
    // 0x3F800000, where a plain conversion would send 1.
    auto bits = [](f32 f) {
        u32 u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    SetRenderState(KestRS::FogVertexMode, KestFog::Linear);
    // The top byte is dropped for the device, so 0xFF204060 is sent as 0x00204060, while the block
    // keeps the full value for GetFog.
    SetRenderState(KestRS::FogColor, colour & 0x00FFFFFFu);
    // The device gets the fixed range 0 to 1. The caller's start and end are not sent from here;
    // they are only stored in the block.
    SetRenderState(KestRS::FogStart, bits(0.0f));
    SetRenderState(KestRS::FogEnd, bits(1.0f));
    g_kest3D->fogStart = start;
    g_kest3D->fogEnd = end;
    g_kest3D->fogColour = colour;
}

void Kest3D::GetFog(f32* start, f32* end, KestColor* colour)
{
    if (start) *start = g_kest3D->fogStart;
    if (end) *end = g_kest3D->fogEnd;
    if (colour) *colour = g_kest3D->fogColour;
}

// ---------------------------------------------------------------------------
// The adapter's lists.

namespace {

// Finds the adapter's record for the display format of the 32-bit or 16-bit full-screen mode. The
// first match wins, unused slots are passed over whatever format they hold, and null tells the
// callers to report no modes.
const KestAdapterFormat* FullScreenRecord(u8 bits32)
{
    const Kest3DBlock& b = *g_kest3D;
    const plat::GpuFormat format = bits32 ? b.fullScreen32.format : b.fullScreen16.format;
    for (const KestAdapterFormat& rec : b.formats) {
        if (rec.used && rec.displayFormat == format) return &rec;
    }
    return nullptr;
}

// The sizes listed below are square, so a side has to fit both limits.
u32 SmallestMaxTextureSide()
{
    const KestCaps& c = g_kest3D->caps;
    return c.maxTextureWidth < c.maxTextureHeight ? c.maxTextureWidth : c.maxTextureHeight;
}

}  // namespace

u32 Kest3D::GetDisplayModeCount(u8 bits32)
{
    const KestAdapterFormat* rec = FullScreenRecord(bits32);
    return rec ? rec->modeCount : 0;
}

void Kest3D::GetDisplayMode(u8 bits32, u32 index, u32* width, u32* height)
{
    const KestAdapterFormat* rec = FullScreenRecord(bits32);
    // An index past the kept modes reads as no mode.
    if (!rec || index >= rec->modeCount) {
        *width = *height = 0;
        return;
    }
    *width = rec->modes[index].width;
    *height = rec->modes[index].height;
}

u32 Kest3D::GetTextureSizeCount()
{
    const u32 s = SmallestMaxTextureSide();
    u32 count = 0;
    // Counts the powers of two from 32 up to the limit: a limit of 256 gives 32, 64, 128 and 256,
    // so 4. The size is 64 bits wide because a 32-bit one would wrap to 0 after 0x80000000 and,
    // with a limit that high, the loop would not end.
    for (u64 size = 32; size <= s; size <<= 1) ++count;
    return count;
}

void Kest3D::GetTextureSize(i32 index, u32* width, u32* height)
{
    const u32 s = SmallestMaxTextureSide();
    u64 size = 0;
    // Index 3 gives 32 << 3 = 256. The bound of 32 keeps the shift inside 64 bits, and an index
    // past the device's limit reads as 0 by 0, in step with GetTextureSizeCount.
    if (index >= 0 && index < 32 && s >= 32) {
        size = u64(32) << index;
        if (size > s) size = 0;
    }
    *width = *height = u32(size);
}

void Kest3D::GetAdapterName(char* out)
{
    // The full KEST_NAME_TEXT bytes are copied however short the name is, so the caller's buffer
    // needs that much room. The driver name and version below work the same way.
    std::memcpy(out, g_kest3D->adapterName, KEST_NAME_TEXT);
}

void Kest3D::GetDriverName(char* out)
{
    std::memcpy(out, g_kest3D->driverName, KEST_NAME_TEXT);
}

void Kest3D::GetDriverVersion(char* out)
{
    std::memcpy(out, g_kest3D->driverVersion, KEST_NAME_TEXT);
}

plat::GpuResult Kest3D::SetDialogBoxMode(u8 on)
{
    // A missing block or device counts as success, so this can be called before either exists.
    if (!g_kest3D || !g_kest3D->device) return plat::kGpuOk;
    return g_kest3D->device->SetDialogBoxMode(on != 0);
}
