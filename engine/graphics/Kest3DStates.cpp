// Kest3D state caches, blending, the 2D settings, the frame services and
// the recovery of a lost device.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Kest3D.h"
#include "Kest3DInternal.h"
#include "Kest3DSceneHooks.h"
#include "KestSurface.h"
#include "KestSystemCore.h"
#include "KestTexture.h"
#include "platform/os/PlatClock.h"

using namespace kest3d;

namespace {

// Marks a cache entry that holds no setting; RestoreStates leaves such states at the device's
// default.
constexpr u32 kNeverSet = 0xFFFFFFFFu;

struct BlendPair {
    u32 src, dest;
};
// Indexed by the type given to SetBlendingType. The result is source times the first factor plus
// destination times the second: type 1 with alpha 0.25 takes a quarter of the source and three
// quarters of the picture, type 2 adds to the picture, type 3 multiplies it by the source colour,
// and type 4 with a white source inverts it.
const BlendPair kBlendTypes[5] = {
    {KestBlend::One, KestBlend::Zero},          {KestBlend::SrcAlpha, KestBlend::InvSrcAlpha},
    {KestBlend::SrcAlpha, KestBlend::One},      {KestBlend::Zero, KestBlend::SrcColor},
    {KestBlend::InvDestColor, KestBlend::Zero},
};

// The reset hooks run in their own order: the 2D classes before the 3D ones.
const Kest3DClient kResetOrder[KEST3D_CLIENT_COUNT] = {
    KEST3D_SURFACE, KEST3D_TEXTURE, KEST3D_PRIMITIVE, KEST3D_LINE,  KEST3D_POINT,  KEST3D_PRIMITIVE3D, KEST3D_LINE3D,
    KEST3D_POINT3D, KEST3D_MODEL,   KEST3D_MODELEX,   KEST3D_FIELD, KEST3D_SIMPLE, KEST3D_SPRITEEX,    KEST3D_SHADERFX,
};

// Packs the two numbers into one value that compares in version order, in the form the device's
// capabilities use.
u32 ShaderVersion(u16 major, u16 minor)
{
    return plat::GpuVertexShaderVersion(major, minor);
}

void SleepFrame()
{
    plat::Sleep(10);
}

// Called by ResetDevice when a refused full-screen mode ends in the window; null when nobody wants
// to know.
void (*s_windowedFallback)() = nullptr;

}  // namespace

void Kest3D::SetRenderState(u32 state, u32 value)
{
    // Numbers past the cache are not device states; they are ignored
    // rather than written past the table. Without a started device there
    // is nothing to set (the start fills the caches afresh).
    if (state >= KEST_STATE_CACHE || !GetDevice()) return;
    u32& entry = g_kest3D->renderStates[state];
    // An unchanged value makes no device call. This holds only while changes go through here: a
    // state set directly on the device would leave the cache out of step, and a later call could
    // be dropped wrongly.
    if (entry == value) return;
    // The cache is also the record from which RestoreStates rebuilds the device after a reset.
    entry = value;
    g_kest3D->device->SetRenderState(state, value);
}

namespace {

// A stage-indexed cache entry: stages outside 0-3 and types past the cache
// are ignored; an unchanged value makes no device call.
template <class Send>
void SetStageState(u32 (&cache)[KEST_STAGES][KEST_STATE_CACHE], i32 stage, u32 type, u32 value, Send send)
{
    if (stage < 0 || stage > 3 || type >= KEST_STATE_CACHE || !Kest3D::GetDevice()) return;
    u32& entry = cache[stage][type];
    if (entry == value) return;
    entry = value;
    send(u32(stage), type, value);
}

}  // namespace

void Kest3D::SetTextureStageState(i32 stage, u32 type, u32 value)
{
    SetStageState(g_kest3D->textureStageStates, stage, type, value,
                  [](u32 s, u32 t, u32 v) { g_kest3D->device->SetTextureStageState(s, t, v); });
}

void Kest3D::SetSamplerState(i32 stage, u32 type, u32 value)
{
    SetStageState(g_kest3D->samplerStates, stage, type, value,
                  [](u32 s, u32 t, u32 v) { g_kest3D->device->SetSamplerState(s, t, v); });
}

void Kest3D::EnableAlphaBlend(u8 on)
{
    if (on) {
        SetRenderState(KestRS::AlphaBlendEnable, 1);
        SetRenderState(KestRS::AlphaTestEnable, 1);
        // Pixels with an alpha of 8 or less are dropped and 9 passes, so nearly invisible ones are
        // not drawn. Switching off leaves the function and reference as they are, since they have
        // no effect without the test.
        SetRenderState(KestRS::AlphaFunc, KestCmp::Greater);
        SetRenderState(KestRS::AlphaRef, 8);
    } else {
        SetRenderState(KestRS::AlphaBlendEnable, 0);
        SetRenderState(KestRS::AlphaTestEnable, 0);
    }
}

void Kest3D::SetBlendingType(u32 type)
{
    // An unknown type keeps the previous factors. Blending itself is switched by EnableAlphaBlend,
    // not here.
    if (type >= 5) return;
    SetRenderState(KestRS::SrcBlend, kBlendTypes[type].src);
    SetRenderState(KestRS::DestBlend, kBlendTypes[type].dest);
}

void Kest3D::SetBilinearFilter(u8 on)
{
    // The texel offset changes together with the filter, 0.5 for linear and 0 for point. Before
    // the texture class has started, only the filters change.
    if (KestTexture::IsStarted()) KestTexture::SetTexelOffset(on ? 0.5f : 0.0f);
    const u32 filter = on ? KestTexFilter::Linear : KestTexFilter::Point;
    for (i32 s = 0; s < i32(KEST_STAGES); ++s) {
        SetSamplerState(s, KestSamp::MagFilter, filter);
        SetSamplerState(s, KestSamp::MinFilter, filter);
        SetSamplerState(s, KestSamp::MipFilter, filter);
    }
}

void Kest3D::SetTexture(i32 stage, KestHandle texture)
{
    if (stage < 0 || stage > 3 || !GetDevice()) return;
    plat::GpuTexture* pointer = KestTexture::GetTexturePointer(texture);
    // Textures are not cached: each call reaches the device, and RestoreStates does not bind them
    // again, so they have to be set anew after a reset.
    g_kest3D->device->SetTexture(u32(stage), pointer);
}

void Kest3D::SetSoftwareVertexProcessing(u16 major, u16 minor)
{
    const Kest3DBlock& b = *g_kest3D;
    bool software = true;
    // Vertices are processed in hardware only if no reference device is forced, the card
    // transforms and lights, and it supports the shader version. A 2.0 shader on a card that ends
    // at 1.1 therefore runs in software.
    if (!b.forceReferenceDevice && b.caps.hwTransformAndLight &&
        ShaderVersion(major, minor) <= b.caps.vertexShaderVersion) {
        software = false;
    }
    if (b.device) b.device->SetSoftwareVertexProcessing(software);
}

// Answers from the capabilities alone. Unlike SetSoftwareVertexProcessing it does not look at
// forceReferenceDevice, so the two can differ when that is set.
bool Kest3D::IsSoftwareVertexShader(u16 major, u16 minor)
{
    const Kest3DBlock& b = *g_kest3D;
    if (!b.caps.hwTransformAndLight) return true;
    return ShaderVersion(major, minor) > b.caps.vertexShaderVersion;
}

bool Kest3D::IsPixelShaderSupported(u16 major, u16 minor)
{
    return g_kest3D->caps.pixelShaderVersion >= plat::GpuPixelShaderVersion(major, minor);
}

void Kest3D::SetPerspective2D(u8 on, f32 x, f32 y, f32 factor)
{
    // Each linked class gets the same values, and empty slots are skipped. Nothing is kept here,
    // so a hook linked later does not learn of an earlier call.
    for (auto* hook : Links().setPerspective) {
        if (hook) hook(on, x, y, factor);
    }
}

void Kest3D::SetZoom2D(u8 on, f32 x, f32 y, f32 scale)
{
    for (auto* hook : Links().setZoom) {
        if (hook) hook(on, x, y, scale);
    }
}

void Kest3D::SetClipRect2D(u8 on, i32* rect)
{
    if (on && rect && g_system) {
        // Virtual-screen pixels to real ones, in the caller's rectangle.
        const f32 sx = g_system->scaleX, sy = g_system->scaleY;
        // Elements 0 and 2 are horizontal, 1 and 3 vertical. With a scale of 1.5, 101 becomes
        // 151.5 and is cut to 151. Passing the same array a second time would scale it twice.
        rect[0] = i32(std::trunc(f32(rect[0]) * sx));
        rect[2] = i32(std::trunc(f32(rect[2]) * sx));
        rect[1] = i32(std::trunc(f32(rect[1]) * sy));
        rect[3] = i32(std::trunc(f32(rect[3]) * sy));
    }
    for (auto* hook : Links().setClipRect) {
        if (hook) hook(on, rect);
    }
}

// ---------------------------------------------------------------------------
// Frame services.

// The frame services do nothing without a device (a failed start-up that
// still reaches a frame).
bool Kest3D::Clear(u32 flags, KestColor colour, f32 z, u32 stencil, const plat::GpuRect* rect)
{
    if (!GetDevice()) return false;
    // A null rectangle has to go with a count of 0, which clears the whole viewport.
    const plat::GpuResult r = g_kest3D->device->Clear(rect ? 1 : 0, rect, flags, colour, z, stencil);
    return !plat::GpuFailed(r);
}

plat::GpuResult Kest3D::ClearTarget(const plat::GpuRect* rect, KestColor colour)
{
    if (!GetDevice()) return plat::kGpuErrInvalidCall;
    // Only the colour target is flagged, so the depth and stencil values passed along have no
    // effect.
    return g_kest3D->device->Clear(rect ? 1 : 0, rect, KestClear::Target, colour, 1.0f, 0);
}

bool Kest3D::BeginScene()
{
    if (!GetDevice()) return false;
    return !plat::GpuFailed(g_kest3D->device->BeginScene());
}

void Kest3D::EndScene()
{
    if (!GetDevice()) return;
    g_kest3D->device->EndScene();
}

void Kest3D::Present(KestOsHandle window)
{
    plat::GpuDevice* device = GetDevice();
    if (!device) return;
    const plat::GpuResult r = device->Present(window);
    // An internal driver error is not treated as a lost device: the system is told to exit and no
    // reset is tried.
    if (r == plat::kGpuErrDriverInternal) {
        KestSystemCore::Exit();
        return;
    }
    if (r != plat::kGpuErrDeviceLost) return;
    // A device that is still lost cannot be reset yet, so this frame only sleeps and the next
    // Present asks again. Once it reports that it is ready for a reset, it is reset at once.
    const plat::GpuResult level = device->TestCooperativeLevel();
    if (level == plat::kGpuErrDeviceLost) {
        SleepFrame();
    } else if (level == plat::kGpuErrDeviceNotReset) {
        ResetDevice(0);
    }
}

// Takes the device through a reset: resources are let go, the device is reset, then resources and
// states are built up again. Without force, a device that reports itself healthy is left alone.
void Kest3D::ResetDevice(u8 force)
{
    Kest3DBlock& b = *g_kest3D;
    if (!b.device) return;
    if (!force && b.device->TestCooperativeLevel() == plat::kGpuOk) return;

    i32 width = 0, height = 0;
    bool windowed = false;
    KestSystemCore::GetScreenInfo(&width, &height, &windowed);
    // Both parameter sets get the current size, because the fallback further down may need the
    // windowed set even when full screen was asked for.
    for (plat::GpuPresentParameters* p : {&b.windowedParameters, &b.fullScreenParameters}) {
        p->backBufferWidth = u32(width);
        p->backBufferHeight = u32(height);
    }
    // Reset may write into the parameters it is given, so it works on a copy and the kept ones
    // stay as they were.
    plat::GpuPresentParameters copy = windowed ? b.windowedParameters : b.fullScreenParameters;

    Kest3DLinks& links = Links();
    // Direct3D refuses a reset while resources in its default pool are alive, so the classes, the
    // queries and the program's own callback all let go of theirs before Reset is called.
    for (auto* hook : links.onLostDevice) {
        if (hook) hook();
    }
    ReleaseQueries();
    if (b.lostDeviceCallback) b.lostDeviceCallback();

    plat::GpuResult r = b.device->Reset(&copy);
    if (plat::GpuFailed(r) && !windowed) {
        // Full screen refused (no such mode): back to the window, so that
        // the next frame does not ask for the same reset again. A device
        // that runs in the window is a reset that worked, and the window
        // takes the style of the mode the device now runs in.
        plat::GpuPresentParameters fallback = b.windowedParameters;
        const plat::GpuResult retry = b.device->Reset(&fallback);
        if (!plat::GpuFailed(retry)) {
            r = retry;
            // The flag is set before the hook runs, so the hook already finds the windowed mode.
            g_system->windowed = 1;
            if (s_windowedFallback) s_windowedFallback();
        }
    }
    if (plat::GpuFailed(r)) {
        // The box appears once for a run of failures, not at each retry; a successful reset arms
        // it again.
        if (!b.resetFailureShown) {
            b.resetFailureShown = 1;
            ShowBox("ERROR", "デバイスの復帰に失敗");
        }
    } else {
        b.resetFailureShown = 0;
    }

    CreateQueries();
    // The query that was begun is gone, and its replacement must not receive an end without a
    // begin.
    b.occlusionQueryBegun = 0;
    // The classes rebuild before RestoreStates runs, because it binds render targets and a depth
    // surface that belong to them.
    for (Kest3DClient c : kResetOrder) {
        if (links.onResetDevice[c]) links.onResetDevice[c]();
    }
    if (b.resetDeviceCallback) b.resetDeviceCallback();
    RestoreStates();
}

// Brings a freshly reset device back to the kept settings. It talks to the device directly:
// SetRenderState and the stage setters would find each value unchanged in the cache and send
// nothing.
void Kest3D::RestoreStates()
{
    Kest3DBlock& b = *g_kest3D;
    plat::GpuDevice* device = b.device;
    if (!device) return;
    device->SetViewport(&b.viewport);
    // The rectangle matters only while the test is on, and SetClipRect sends a new one before
    // switching it on.
    if (b.renderStates[plat::kRsScissorTestEnable] == 1) device->SetScissorRect(&b.clipRect);
    if (b.renderTargetTexture != KEST_NONE && KestTexture::IsStarted()) {
        KestTexture::SetRenderTarget(b.renderTargetTexture);
    }
    if (b.renderTargetSurface != KEST_NONE && KestSurface::IsStarted()) {
        KestSurface::SetRenderTarget(b.renderTargetSurface);
    }
    if (b.depthStencilSurface != KEST_NONE && KestSurface::IsStarted()) {
        KestSurface::SetDepthStencil(b.depthStencilSurface);
    }
    if (b.camera != KEST_NONE) Kest3DSceneHooks::SendCamera(b.camera);
    for (u32 s = 0; s < KEST_STATE_CACHE; ++s) {
        if (b.renderStates[s] != kNeverSet) device->SetRenderState(s, b.renderStates[s]);
    }
    for (u32 t = 0; t < KEST_STATE_CACHE; ++t) {
        for (u32 st = 0; st < KEST_STAGES; ++st) {
            if (b.textureStageStates[st][t] != kNeverSet)
                device->SetTextureStageState(st, t, b.textureStageStates[st][t]);
        }
    }
    for (u32 t = 0; t < KEST_STATE_CACHE; ++t) {
        for (u32 st = 0; st < KEST_STAGES; ++st) {
            if (b.samplerStates[st][t] != kNeverSet) device->SetSamplerState(st, t, b.samplerStates[st][t]);
        }
    }
    // Comes after the targets are bound, so the target in use starts from colour 0 instead of
    // whatever the reset left in it.
    device->Clear(0, nullptr, KestClear::Target, 0, 1.0f, 0);
}

void Kest3D::SetWindowedFallbackHook(void (*hook)())
{
    s_windowedFallback = hook;
}

void Kest3D::SetLostDeviceCallback(void (*callback)())
{
    // Runs in ResetDevice after the classes and queries have let go and before the reset itself;
    // null removes it.
    g_kest3D->lostDeviceCallback = callback;
}

void Kest3D::SetResetDeviceCallback(void (*callback)())
{
    // Runs after the classes have rebuilt and before RestoreStates, so states it sets enter the
    // caches and are sent once more.
    g_kest3D->resetDeviceCallback = callback;
}
