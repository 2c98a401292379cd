/*
 * Offers a Direct3D 9 style graphics interface without the system library: a caller loads a
 * library handle, asks it for the create function, and gets a GL or a null backend system from it.
 * A device tap can be slipped in between, which is why it must be set before the create function
 * is fetched. Below that sit the parts independent of how a backend draws: answers about adapter
 * 0, surfaces and textures kept in system memory, and the checks and pixel loops behind copies,
 * fills and draws. Writes to a surface go through lock, change and unlock, and the unlock triggers
 * the upload. Default-pool resources share one pool object that counts those still alive.
 */
#include "platform/gpu/PlatGpu.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/gdi/PlatGdiDraw.h"
#include "platform/gpu/PlatGpuAdapter.h"
#include "platform/window/PlatWindow.h"

namespace plat {

namespace {

// Empty means no choice has been made yet; GpuBackendName then fills it from the environment and
// keeps the answer.
std::string g_backend;
// Atomic so that one thread may raise it while another takes it.
std::atomic<bool> g_forcedLoss{false};
GpuDeviceTap g_tap = nullptr;
// GpuCreateFunction is a plain function pointer and can carry no state, so GpuGetProcAddress parks
// the real create function here for CreateTappedSystem to call.
GpuCreateFunction g_tappedCreate = nullptr;

// The backend's object with every device it makes handed to the tap.
class TappedSystem : public GpuSystem {
public:
    // Takes over the caller's reference to inner: Release passes it on and then deletes the
    // wrapper, so the wrapper must come from new and is gone after a single Release.
    explicit TappedSystem(GpuSystem* inner) : inner_(inner) {}
    void Release() override
    {
        inner_->Release();
        delete this;
    }
    GpuResult GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags, GpuAdapterIdentifier* id) override
    {
        return inner_->GetAdapterIdentifier(adapter, flags, id);
    }
    GpuResult GetAdapterDisplayMode(std::uint32_t adapter, GpuDisplayMode* mode) override
    {
        return inner_->GetAdapterDisplayMode(adapter, mode);
    }
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter, GpuFormat format) override
    {
        return inner_->GetAdapterModeCount(adapter, format);
    }
    GpuResult EnumAdapterModes(std::uint32_t adapter, GpuFormat format, std::uint32_t index,
                               GpuDisplayMode* mode) override
    {
        return inner_->EnumAdapterModes(adapter, format, index, mode);
    }
    GpuResult CheckDeviceFormat(std::uint32_t adapter, std::uint32_t deviceType, GpuFormat adapterFormat,
                                std::uint32_t usage, std::uint32_t resourceType, GpuFormat format) override
    {
        return inner_->CheckDeviceFormat(adapter, deviceType, adapterFormat, usage, resourceType, format);
    }
    GpuResult GetDeviceCaps(std::uint32_t adapter, std::uint32_t deviceType, GpuCaps* caps) override
    {
        return inner_->GetDeviceCaps(adapter, deviceType, caps);
    }
    // The tap sees a device only after a successful creation, and whatever it returns replaces the
    // pointer the caller receives. g_tap is read again here, so clearing it after the system was
    // made turns this into a plain pass-through.
    GpuResult CreateDevice(std::uint32_t adapter, std::uint32_t deviceType, void* window, std::uint32_t flags,
                           GpuPresentParameters* parameters, GpuDevice** device) override
    {
        const GpuResult r = inner_->CreateDevice(adapter, deviceType, window, flags, parameters, device);
        if (!GpuFailed(r) && device && *device && g_tap) *device = g_tap(*device);
        return r;
    }

private:
    GpuSystem* inner_;
};

GpuSystem* CreateTappedSystem(std::uint32_t sdkVersion)
{
    GpuSystem* inner = g_tappedCreate ? g_tappedCreate(sdkVersion) : nullptr;
    // With no inner system there is nothing to wrap, and the caller gets the same null as from an
    // untapped create.
    return inner ? new TappedSystem(inner) : nullptr;
}

}  // namespace

// Remembers which backend was chosen when the library was loaded, so a later SetGpuBackend does
// not alter a handle already given out.
struct GpuLibrary {
    bool null;
};

// Passing null or an empty name undoes the choice, and the next GpuBackendName call reads the
// environment again.
void SetGpuBackend(const char* name)
{
    g_backend = name ? name : "";
}

// The pointer returned looks into g_backend and may dangle once SetGpuBackend changes the string.
// A KEST_GPU value other than "null", or none at all, selects "gl".
const char* GpuBackendName()
{
    if (g_backend.empty()) {
        const char* env = std::getenv("KEST_GPU");
        g_backend = (env && std::strcmp(env, "null") == 0) ? "null" : "gl";
    }
    return g_backend.c_str();
}

// Only the exact name "d3d9.dll" is accepted. A backend name other than "null" ends up as GL,
// since the handle keeps nothing but that one distinction.
GpuLibrary* GpuLoadLibrary(const char* name)
{
    if (!name || std::strcmp(name, "d3d9.dll") != 0) return nullptr;
    const bool null = std::strcmp(GpuBackendName(), "null") == 0;
    // The null backend can be told to fail at chosen steps: step 0 is this load, step 1 the lookup
    // in GpuGetProcAddress.
    if (null && NullGpuFailsLibraryStep(0)) return nullptr;
    return new GpuLibrary{null};
}

GpuCreateFunction GpuGetProcAddress(GpuLibrary* library, const char* name)
{
    if (!library || !name || std::strcmp(name, "Direct3DCreate9") != 0) return nullptr;
    GpuCreateFunction create = &CreateGlGpuSystem;
    if (library->null) {
        if (NullGpuFailsLibraryStep(1)) return nullptr;
        create = &CreateNullGpuSystem;
    }
    // Whether the wrapper is used is settled at this point: a tap set after this call does not
    // reach systems made through the pointer already returned.
    if (!g_tap) return create;
    g_tappedCreate = create;
    return &CreateTappedSystem;
}

void SetGpuDeviceTap(GpuDeviceTap tap)
{
    g_tap = tap;
}

void GpuFreeLibrary(GpuLibrary* library)
{
    delete library;
}

// A handle of the window part resolves to its system window, and any other
// handle is taken for an SDL window itself.
void* GpuResolveWindow(void* window)
{
    if (!window) return nullptr;
    if (void* system = GetSystemWindow(window)) return system;
    // A window of the window part that has no system window yet gives null; passing its handle on
    // would make the backend treat it as an SDL window.
    return IsWindow(window) ? nullptr : window;
}

void GpuForceDeviceLost()
{
    g_forcedLoss = true;
}

bool GpuTakeForcedLoss()
{
    // Reading and clearing in one step means a forced loss is reported once. Several calls to
    // GpuForceDeviceLost before this one merge into a single loss.
    return g_forcedLoss.exchange(false);
}

// ---------------------------------------------------------------------------
// Adapter 0.

GpuAdapterDesc DefaultGpuAdapter(const char* description)
{
    GpuAdapterDesc d;
    // snprintf cuts a description too long for the field and still ends it with a zero.
    std::snprintf(d.identifier.description, sizeof d.identifier.description, "%s", description);
    std::snprintf(d.identifier.driver, sizeof d.identifier.driver, "kestgpu.so");
    // Each word packs two 16-bit parts, high part first, so the pair reads as version 6.14.10.1.
    d.identifier.driverVersionHigh = (6u << 16) | 14u;
    d.identifier.driverVersionLow = (10u << 16) | 1u;
    d.desktop = {640, 480, 60, kFmtX8R8G8B8};

    const std::uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}};
    // Each display format gets eight modes, ordered by size and then by refresh rate: index 0 is
    // 640x480 at 60 and index 3 is 800x600 at 75. The desktop format must be one of these, or
    // HasDisplayFormat would refuse it in CheckDeviceFormat.
    for (GpuFormat f : {kFmtX8R8G8B8, kFmtR5G6B5}) {
        std::vector<GpuDisplayMode> list;
        for (const auto& s : sizes) {
            list.push_back({s[0], s[1], 60, f});
            list.push_back({s[0], s[1], 75, f});
        }
        d.modes.emplace_back(f, std::move(list));
    }
    d.textureFormats = {kFmtR5G6B5, kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtA4R4G4B4, kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtX4R4G4B4};
    // A subset of the texture formats. For a texture format missing here, such as kFmtA4R4G4B4,
    // CheckDeviceFormat still allows the texture but answers kGpuOkNoAutoGen.
    d.autoGenMipmapFormats = {kFmtR5G6B5, kFmtA8R8G8B8, kFmtX8R8G8B8};
    d.renderTargetFormats = {kFmtR5G6B5, kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtA8R8G8B8, kFmtX8R8G8B8};
    d.depthFormats = {kFmtD16, kFmtD24S8, kFmtD24X8};

    GpuCaps& c = d.halCaps;
    c.deviceType = kDevTypeHal;
    c.caps2 = kCaps2CanAutoGenMipmap;
    c.devCaps = kDevCapsHwTransformAndLight | kDevCapsHwRasterization | kDevCapsPureDevice;
    c.rasterCaps = kRasterDither | kRasterDepthBias;
    c.zCmpCaps = 0xFF;
    c.srcBlendCaps = 0x1FFF;
    c.destBlendCaps = 0x1FFF;
    c.textureCaps = kTexCapsPerspective | kTexCapsMipMap | kTexCapsCubeMap;
    c.textureAddressCaps = kAddrCapsWrap | kAddrCapsMirror | kAddrCapsClamp | kAddrCapsBorder | kAddrCapsIndependentUV |
                           kAddrCapsMirrorOnce;
    c.maxTextureWidth = c.maxTextureHeight = 4096;
    c.maxTextureRepeat = 8192;
    c.maxTextureAspectRatio = 4096;
    c.stencilCaps = 0x1FF;
    c.maxVertexW = 1e10f;
    c.guardBandLeft = c.guardBandTop = -8192.0f;
    c.guardBandRight = c.guardBandBottom = 8192.0f;
    c.maxPointSize = 64.0f;
    c.maxPrimitiveCount = 0xFFFFF;
    c.maxVertexIndex = 0xFFFFFF;
    c.maxTextureBlendStages = 8;
    c.maxSimultaneousTextures = 8;
    c.maxActiveLights = 8;
    c.maxVertexBlendMatrices = 4;
    c.maxVertexBlendMatrixIndex = 0;
    c.vertexShaderVersion = GpuVertexShaderVersion(3, 0);
    c.pixelShaderVersion = GpuPixelShaderVersion(3, 0);
    c.maxVertexShaderConst = 256;
    c.dynamicFlowControlDepth = 24;
    c.staticFlowControlDepth = 4;

    // The copy has to come after the last change to c, since the reference device shares all the
    // limits and differs only in its type and in lacking the pure-device bit.
    d.refCaps = c;
    d.refCaps.deviceType = kDevTypeRef;
    d.refCaps.devCaps = kDevCapsHwTransformAndLight | kDevCapsHwRasterization;
    return d;
}

GpuResult GpuSystemBase::GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t, GpuAdapterIdentifier* identifier)
{
    // The flags parameter is ignored. identifierFails lets a description play an adapter that
    // cannot be identified, and the caller's structure is then left untouched.
    if (adapter != 0 || !identifier || desc_.identifierFails) return kGpuErrInvalidCall;
    *identifier = desc_.identifier;
    return kGpuOk;
}

GpuResult GpuSystemBase::GetAdapterDisplayMode(std::uint32_t adapter, GpuDisplayMode* mode)
{
    if (adapter != 0 || !mode || desc_.desktopFails) return kGpuErrInvalidCall;
    *mode = desc_.desktop;
    return kGpuOk;
}

// An unknown format or adapter counts as having no modes, so a loop running up to this count
// simply does nothing.
std::uint32_t GpuSystemBase::GetAdapterModeCount(std::uint32_t adapter, GpuFormat format)
{
    if (adapter != 0) return 0;
    for (const auto& [f, list] : desc_.modes) {
        if (f == format) return static_cast<std::uint32_t>(list.size());
    }
    return 0;
}

GpuResult GpuSystemBase::EnumAdapterModes(std::uint32_t adapter, GpuFormat format, std::uint32_t index,
                                          GpuDisplayMode* mode)
{
    if (adapter != 0 || !mode) return kGpuErrInvalidCall;
    for (const auto& [f, list] : desc_.modes) {
        if (f != format) continue;
        // An index at or past the count is an invalid call, which a caller can tell apart from the
        // unreadable mode reported below.
        if (index >= list.size()) return kGpuErrInvalidCall;
        // A mode of width 0 stands for one the adapter cannot read back.
        if (list[index].width == 0) return kGpuErrNotAvailable;
        *mode = list[index];
        return kGpuOk;
    }
    return kGpuErrInvalidCall;
}

// A format listed with an empty mode list does not count as a display format.
bool GpuSystemBase::HasDisplayFormat(GpuFormat format) const
{
    for (const auto& entry : desc_.modes) {
        if (entry.first == format && !entry.second.empty()) return true;
    }
    return false;
}

// The usage bits are tried in a fixed order: depth-stencil decides alone, then render target, and
// only what remains is looked up as a texture. A request with both of the first two bits is
// therefore judged as a depth format. The device type plays no part.
GpuResult GpuSystemBase::CheckDeviceFormat(std::uint32_t adapter, std::uint32_t, GpuFormat adapterFormat,
                                           std::uint32_t usage, std::uint32_t resourceType, GpuFormat format)
{
    if (adapter != 0 || !HasDisplayFormat(adapterFormat)) return kGpuErrNotAvailable;
    auto has = [format](const std::vector<GpuFormat>& list) {
        return std::find(list.begin(), list.end(), format) != list.end();
    };
    if (usage & kUsageDepthStencil) {
        // Depth formats are offered as plain surfaces only, so asking for a depth texture fails
        // even for a listed format.
        return (resourceType == kRtypeSurface && has(desc_.depthFormats)) ? kGpuOk : kGpuErrNotAvailable;
    }
    if (usage & kUsageRenderTarget) return has(desc_.renderTargetFormats) ? kGpuOk : kGpuErrNotAvailable;
    if (!has(desc_.textureFormats)) return kGpuErrNotAvailable;
    if (usage & kUsageAutoGenMipmap) return has(desc_.autoGenMipmapFormats) ? kGpuOk : kGpuOkNoAutoGen;
    return kGpuOk;
}

GpuResult GpuSystemBase::GetDeviceCaps(std::uint32_t adapter, std::uint32_t deviceType, GpuCaps* caps)
{
    if (adapter != 0 || !caps) return kGpuErrInvalidCall;
    *caps = deviceType == kDevTypeRef ? desc_.refCaps : desc_.halCaps;
    return kGpuOk;
}

// Whether the surface counts towards the pool is fixed here, so the destructor takes back exactly
// what was added. Texture levels stay out because their texture counts itself once: a default-pool
// texture with five levels adds 1, not 6.
GpuSurfaceBase::GpuSurfaceBase(GpuDefaultPool pool, GpuSurfaceKind kind, GpuSurfaceDesc desc)
    : pool_(std::move(pool)),
      kind_(kind),
      desc_(desc),
      counted_(desc.pool == kPoolDefault && kind != GpuSurfaceKind::kBackBuffer &&
               kind != GpuSurfaceKind::kTextureLevel)
{
    if (counted_) ++pool_->defaultPoolAlive;
}

GpuSurfaceBase::~GpuSurfaceBase()
{
    // A context still out when the surface goes draws into nothing more.
    GdiDeleteDc(dc_);
    if (counted_) --pool_->defaultPoolAlive;
    // The derived part is already destroyed at this point, so Forget can use the pointer to
    // recognise the surface but can no longer reach an override through it.
    pool_->Forget(this);
}

void GpuSurfaceBase::Release()
{
    if (--references_ == 0) delete this;
}

GpuResult GpuSurfaceBase::GetDesc(GpuSurfaceDesc* desc)
{
    if (!desc) return kGpuErrInvalidCall;
    *desc = desc_;
    return kGpuOk;
}

// Hands out a drawing context over a 32-bit copy of the surface. The surface stays locked from
// here until ReleaseDC, and only one context can be out at a time. The caller's pointer is cleared
// first, so a failure leaves null in it.
GpuResult GpuSurfaceBase::GetDC(void** dc)
{
    if (!dc) return kGpuErrInvalidCall;
    *dc = nullptr;
    // Restricted to the formats that GpuReadColour and GpuWriteColour know how to convert.
    if (dc_ || kind_ == GpuSurfaceKind::kDepthStencil || !GpuIsTextureFormat(desc_.format)) return kGpuErrInvalidCall;
    GpuLockedRect locked{};
    if (GpuFailed(LockRect(&locked, 0))) return kGpuErrInvalidCall;
    // The context draws in 0xAARRGGBB words; the surface's own format is
    // read into them here and written back at ReleaseDC.
    const std::uint32_t bpp = GpuBytesPerPixel(desc_.format);
    // The copy is packed without gaps, one word per pixel. It must not be resized while the
    // context lives, because the context works on this memory directly.
    dcPixels_.resize(std::size_t(desc_.width) * desc_.height);
    for (std::uint32_t y = 0; y < desc_.height; ++y) {
        // Rows are stepped by the pitch the lock reported and not by the width, since a LockRect
        // override is free to pad its rows.
        const auto* row = static_cast<const std::uint8_t*>(locked.bits) + std::size_t(y) * std::size_t(locked.pitch);
        for (std::uint32_t x = 0; x < desc_.width; ++x) {
            dcPixels_[std::size_t(y) * desc_.width + x] = GpuReadColour(row + std::size_t(x) * bpp, desc_.format);
        }
    }
    dc_ = GdiCreateBitmapDc(dcPixels_.data(), desc_.width, desc_.height, desc_.width);
    if (!dc_) {
        // Without this the surface would stay locked after the failure and refuse later locks.
        UnlockRect();
        return kGpuErrInvalidCall;
    }
    dcLock_ = locked;
    *dc = dc_;
    return kGpuOk;
}

// Accepts only the context that GetDC handed out. The pixels must be converted back before
// UnlockRect, because the locked memory may be used until then and the unlock is what uploads it.
GpuResult GpuSurfaceBase::ReleaseDC(void* dc)
{
    if (!dc_ || dc != dc_) return kGpuErrInvalidCall;
    const std::uint32_t bpp = GpuBytesPerPixel(desc_.format);
    for (std::uint32_t y = 0; y < desc_.height; ++y) {
        auto* row = static_cast<std::uint8_t*>(dcLock_.bits) + std::size_t(y) * std::size_t(dcLock_.pitch);
        for (std::uint32_t x = 0; x < desc_.width; ++x) {
            GpuWriteColour(row + std::size_t(x) * bpp, desc_.format, dcPixels_[std::size_t(y) * desc_.width + x]);
        }
    }
    // The context goes before the pixel buffer it draws into.
    GdiDeleteDc(dc_);
    dc_ = nullptr;
    dcPixels_.clear();
    dcPixels_.shrink_to_fit();
    return UnlockRect();
}

// With external given, the surface works on the caller's vector, which must outlive it and already
// hold width * height * bytes per pixel; it is not resized here. Otherwise the surface owns a
// zeroed buffer of that size.
GpuMemorySurface::GpuMemorySurface(GpuDefaultPool pool, GpuSurfaceKind kind, GpuSurfaceDesc desc, bool lockable,
                                   std::vector<std::uint8_t>* external)
    : GpuSurfaceBase(std::move(pool), kind, desc), bytes_(external ? external : &own_), lockable_(lockable)
{
    if (!external) own_.assign(std::size_t(desc.width) * desc.height * GpuBytesPerPixel(desc.format), 0);
}

GpuResult GpuMemorySurface::LockRect(GpuLockedRect* locked, std::uint32_t)
{
    // Locks do not nest: a second one fails until UnlockRect. This also keeps GetDC off a surface
    // that is already locked.
    if (!locked || !lockable_ || locked_) return kGpuErrInvalidCall;
    locked_ = true;
    // Rows have no padding, so a 640 pixel wide surface at 2 bytes a pixel has a pitch of 1280.
    // GpuStretchMemory and GpuFillMemory rely on the same packing.
    locked->pitch = std::int32_t(Desc().width * GpuBytesPerPixel(Desc().format));
    locked->bits = bytes_->data();
    return kGpuOk;
}

GpuResult GpuMemorySurface::UnlockRect()
{
    if (!locked_) return kGpuErrInvalidCall;
    locked_ = false;
    // Runs on each successful unlock, whether or not anything was written.
    Upload();
    return kGpuOk;
}

// The texture owns its level surfaces, so the pointer back to it is a plain one; a counted
// reference would keep both alive for ever.
GpuTextureLevel::GpuTextureLevel(GpuDefaultPool pool, GpuMemoryTexture* texture, std::uint32_t level,
                                 GpuSurfaceDesc desc)
    : GpuSurfaceBase(std::move(pool), GpuSurfaceKind::kTextureLevel, desc), texture_(texture), level_(level)
{
}

// A level has no lifetime of its own: its references are the texture's. Releasing a surface from
// GetSurfaceLevel gives back the reference taken there and may delete the texture together with
// this object, so nothing may touch members afterwards.
void GpuTextureLevel::Release()
{
    texture_->Release();
}

void GpuTextureLevel::AddRef()
{
    texture_->AddRef();
}

GpuResult GpuTextureLevel::LockRect(GpuLockedRect* locked, std::uint32_t flags)
{
    // Going through the texture means both ways of locking share one flag per level, and a level
    // locked through its surface cannot be locked again through the texture.
    return texture_->LockRect(level_, locked, flags);
}

GpuResult GpuTextureLevel::UnlockRect()
{
    return texture_->UnlockRect(level_);
}

std::uint8_t* GpuTextureLevel::Memory()
{
    return texture_->Memory(level_);
}

// The full chain halves the longer side down to 1. For 640x480 the sides run 640, 320, 160, 80,
// 40, 20, 10, 5, 2, 1, which makes 10 levels. Asking for 0 levels gives the full chain, and asking
// for more than 10 is cut to 10.
std::uint32_t TextureLevelCount(std::uint32_t width, std::uint32_t height, std::uint32_t levels)
{
    std::uint32_t chain = 1;
    for (std::uint32_t side = std::max(width, height); side > 1; side >>= 1) ++chain;
    return levels == 0 ? chain : std::min(levels, chain);
}

GpuMemoryTexture::GpuMemoryTexture(GpuDefaultPool pool, GpuSurfaceDesc desc, std::uint32_t levels)
    : pool_(pool), desc_(desc)
{
    if (desc_.pool == kPoolDefault) ++pool_->defaultPoolAlive;
    // A render target gets a single level whatever number was asked for.
    const std::uint32_t count =
        (desc.usage & kUsageRenderTarget) ? 1 : TextureLevelCount(desc.width, desc.height, levels);
    levels_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Level& l = levels_[i];
        l.desc = desc;
        // The shorter side reaches 1 first and must stay there: level 7 of a 256x64 texture is
        // 2x1, where the bare shift would give a height of 0.
        l.desc.width = std::max(desc.width >> i, 1u);
        l.desc.height = std::max(desc.height >> i, 1u);
        // New textures read back as transparent black.
        l.texels.assign(std::size_t(l.desc.width) * l.desc.height * GpuBytesPerPixel(desc.format), 0);
        l.surface = std::make_unique<GpuTextureLevel>(pool, this, i, l.desc);
    }
}

GpuMemoryTexture::~GpuMemoryTexture()
{
    if (desc_.pool == kPoolDefault) --pool_->defaultPoolAlive;
    // The level surfaces are destroyed after this body, and each calls Forget for itself through
    // its own copy of the pool handle.
    pool_->Forget(this);
}

void GpuMemoryTexture::Release()
{
    if (--references_ == 0) delete this;
}

GpuResult GpuMemoryTexture::GetLevelDesc(std::uint32_t level, GpuSurfaceDesc* desc)
{
    if (level >= levels_.size() || !desc) return kGpuErrInvalidCall;
    *desc = levels_[level].desc;
    return kGpuOk;
}

GpuResult GpuMemoryTexture::LockRect(std::uint32_t level, GpuLockedRect* locked, std::uint32_t)
{
    // Render target textures cannot be locked. Other textures lock level by level, so two
    // different levels may be locked at once.
    if (level >= levels_.size() || !locked || (desc_.usage & kUsageRenderTarget)) return kGpuErrInvalidCall;
    Level& l = levels_[level];
    if (l.locked) return kGpuErrInvalidCall;
    l.locked = true;
    locked->pitch = std::int32_t(l.desc.width * GpuBytesPerPixel(desc_.format));
    locked->bits = l.texels.data();
    return kGpuOk;
}

GpuResult GpuMemoryTexture::UnlockRect(std::uint32_t level)
{
    if (level >= levels_.size() || !levels_[level].locked) return kGpuErrInvalidCall;
    levels_[level].locked = false;
    // Only the level just unlocked is uploaded.
    Upload(level);
    return kGpuOk;
}

GpuResult GpuMemoryTexture::GetSurfaceLevel(std::uint32_t level, GpuSurface** surface)
{
    if (!surface) return kGpuErrInvalidCall;
    *surface = nullptr;
    if (level >= levels_.size()) return kGpuErrInvalidCall;
    // The reference goes to the texture because the level surface is part of it. It is taken after
    // the checks, so a failed call leaves the count unchanged.
    AddRef();
    *surface = levels_[level].surface.get();
    return kGpuOk;
}

// A null rectangle means the whole surface. The right and bottom edges are exclusive, so x2 of 640
// fits a 640 wide surface. The result is false for an empty, reversed or overhanging rectangle,
// but out is written all the same and must not be used then.
bool GpuSurfaceRect(const GpuSurfaceDesc& desc, const GpuRect* rect, GpuRect* out)
{
    if (!rect) {
        *out = {0, 0, std::int32_t(desc.width), std::int32_t(desc.height)};
        return desc.width && desc.height;
    }
    *out = *rect;
    // The tests for negative values come first, so x2 and y2 are known to be positive when they
    // are cast to unsigned.
    return rect->x1 >= 0 && rect->y1 >= 0 && rect->x1 < rect->x2 && rect->y1 < rect->y2 &&
           std::uint32_t(rect->x2) <= desc.width && std::uint32_t(rect->y2) <= desc.height;
}

// Success guarantees that both output rectangles are non-empty and inside their surfaces, which
// GpuStretchMemory needs since it divides by the destination size and checks no bounds. The two
// sizes may differ.
GpuResult GpuCheckStretchRect(GpuSurfaceBase* source, const GpuRect* sourceRect, GpuSurfaceBase* destination,
                              const GpuRect* destinationRect, std::uint32_t filter, GpuRect* sourceOut,
                              GpuRect* destinationOut)
{
    if (!source || !destination || source == destination) return kGpuErrInvalidCall;
    if (filter > kTexFilterLinear || !destination->IsRenderTarget()) return kGpuErrInvalidCall;
    const GpuSurfaceKind kind = source->Kind();
    if (kind == GpuSurfaceKind::kDepthStencil || destination->Kind() == GpuSurfaceKind::kDepthStencil) {
        return kGpuErrInvalidCall;
    }
    // A managed texture is no copy source; a default-pool one is.
    if (kind == GpuSurfaceKind::kTextureLevel && source->Desc().pool != kPoolDefault) return kGpuErrInvalidCall;
    // Copies read and write a texture's level 0 only.
    for (GpuSurfaceBase* s : {source, destination}) {
        // The cast is valid because GpuTextureLevel gives its base the kind kTextureLevel.
        if (s->Kind() == GpuSurfaceKind::kTextureLevel && static_cast<GpuTextureLevel*>(s)->Level() != 0) {
            return kGpuErrInvalidCall;
        }
    }
    if (kind == GpuSurfaceKind::kOffscreen && source->Desc().pool != kPoolDefault) return kGpuErrInvalidCall;
    if (!GpuSurfaceRect(source->Desc(), sourceRect, sourceOut)) return kGpuErrInvalidCall;
    if (!GpuSurfaceRect(destination->Desc(), destinationRect, destinationOut)) return kGpuErrInvalidCall;
    return kGpuOk;
}

GpuResult GpuCheckColorFill(GpuSurfaceBase* surface, const GpuRect* rect, GpuRect* out)
{
    if (!surface) return kGpuErrInvalidCall;
    // An offscreen surface qualifies only in the default pool; otherwise the surface has to be a
    // render target.
    const bool plain = surface->Kind() == GpuSurfaceKind::kOffscreen && surface->Desc().pool == kPoolDefault;
    if (!plain && !surface->IsRenderTarget()) return kGpuErrInvalidCall;
    return GpuSurfaceRect(surface->Desc(), rect, out) ? kGpuOk : kGpuErrInvalidCall;
}

GpuResult GpuBindRenderTarget(GpuDeviceShared& shared, std::uint32_t index, GpuSurface* surface)
{
    if (index != 0 || !surface || !GpuSurfaceOf(surface)->IsRenderTarget()) return kGpuErrInvalidCall;
    // Null in shared.renderTarget stands for the back buffer, and GpuHandOutRenderTarget turns it
    // back into a surface by asking the device.
    shared.renderTarget = GpuSurfaceOf(surface)->Kind() == GpuSurfaceKind::kBackBuffer ? nullptr : surface;
    shared.targetChanged = true;
    shared.targetReleased = false;
    return kGpuOk;
}

// With nothing bound the caller gets null and kGpuErrNotFound. Otherwise a reference is added,
// which the caller has to release.
GpuResult GpuHandOutBound(GpuSurface* bound, GpuSurface** out)
{
    if (!out) return kGpuErrInvalidCall;
    *out = bound;
    if (!bound) return kGpuErrNotFound;
    GpuSurfaceOf(bound)->AddRef();
    return kGpuOk;
}

GpuResult GpuHandOutRenderTarget(GpuDevice& device, const GpuDeviceShared& shared, std::uint32_t index,
                                 GpuSurface** out)
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    if (index != 0) return kGpuErrNotFound;
    return shared.renderTarget ? GpuHandOutBound(shared.renderTarget, out) : device.GetBackBuffer(0, 0, out);
}

std::uint32_t GpuReadColour(const std::uint8_t* p, GpuFormat format)
{
    // Scales a value of a few bits to 0..255, rounded to nearest, so that full stays full. With 5
    // bits, 16 becomes (16 * 255 + 15) / 31 = 132 and 31 becomes 255.
    auto expand = [](std::uint32_t v, int bits) { return (v * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); };
    if (GpuBytesPerPixel(format) == 4) {
        std::uint32_t c;
        // Copied byte by byte since p need not be aligned for a 32-bit read.
        std::memcpy(&c, p, 4);
        // Formats without alpha read as opaque, whatever their unused bits hold.
        return format == kFmtA8R8G8B8 ? c : (c | 0xFF000000u);
    }
    std::uint16_t w;
    std::memcpy(&w, p, 2);
    std::uint32_t a = 255, r, g, b;
    switch (format) {
        case kFmtR5G6B5:
            r = expand(w >> 11, 5), g = expand((w >> 5) & 0x3F, 6), b = expand(w & 0x1F, 5);
            break;
        case kFmtA1R5G5B5:
        case kFmtX1R5G5B5:
            if (format == kFmtA1R5G5B5) a = (w & 0x8000) ? 255 : 0;
            r = expand((w >> 10) & 0x1F, 5), g = expand((w >> 5) & 0x1F, 5), b = expand(w & 0x1F, 5);
            break;
        default:  // 4-4-4-4
            if (format == kFmtA4R4G4B4) a = expand(w >> 12, 4);
            r = expand((w >> 8) & 0xF, 4), g = expand((w >> 4) & 0xF, 4), b = expand(w & 0xF, 4);
            break;
    }
    return a << 24 | r << 16 | g << 8 | b;
}

// Narrows by dropping low bits. Colour channels read by GpuReadColour come back unchanged, so a
// GetDC and ReleaseDC pair with no drawing keeps them: 5-bit 16 expands to 132, and 132 >> 3 is 16
// again. The unused bits of an X format may change.
void GpuWriteColour(std::uint8_t* p, GpuFormat format, std::uint32_t c)
{
    if (GpuBytesPerPixel(format) == 4) {
        std::memcpy(p, &c, 4);
        return;
    }
    const std::uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    std::uint16_t w;
    switch (format) {
        case kFmtR5G6B5:
            w = std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            break;
        case kFmtA1R5G5B5:
        case kFmtX1R5G5B5:
            // The single alpha bit is set from 128 upwards, the middle of the range.
            w = std::uint16_t((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
            break;
        default:
            w = std::uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
            break;
    }
    std::memcpy(p, &w, 2);
}

// Both images must have tightly packed rows, and both rectangles must be non-empty and in range.
// Pixels pass through 0xAARRGGBB words, so the two formats may differ.
void GpuStretchMemory(const std::uint8_t* source, const GpuSurfaceDesc& sd, const GpuRect& sr,
                      std::uint8_t* destination, const GpuSurfaceDesc& dd, const GpuRect& dr, std::uint32_t filter)
{
    const std::uint32_t sbpp = GpuBytesPerPixel(sd.format), dbpp = GpuBytesPerPixel(dd.format);
    // Source texels per destination pixel. Shrinking 100 texels to 50 pixels gives 2, so pixel 0
    // has its centre at 1.0: point sampling takes texel 1, and linear filtering mixes texels 0 and
    // 1 equally.
    const float sx = float(sr.x2 - sr.x1) / float(dr.x2 - dr.x1), sy = float(sr.y2 - sr.y1) / float(dr.y2 - dr.y1);
    auto texel = [&](int x, int y) {
        // Clamping to the source rectangle and not to the whole surface keeps linear filtering
        // from drawing in colours beside the copied area.
        x = std::clamp(x, sr.x1, sr.x2 - 1);
        y = std::clamp(y, sr.y1, sr.y2 - 1);
        return GpuReadColour(source + (std::size_t(y) * sd.width + std::size_t(x)) * sbpp, sd.format);
    };
    for (int y = dr.y1; y < dr.y2; ++y) {
        for (int x = dr.x1; x < dr.x2; ++x) {
            // The centre of the destination pixel in source texels.
            const float u = sr.x1 + (float(x - dr.x1) + 0.5f) * sx, v = sr.y1 + (float(y - dr.y1) + 0.5f) * sy;
            std::uint32_t c;
            if (filter == kTexFilterLinear) {
                const float fu = u - 0.5f, fv = v - 0.5f;
                // floor is needed because fu can be negative. Enlarging to twice the size puts
                // pixel 0 at u = 0.25 and fu = -0.25, giving x0 = -1 and a weight of 0.75; a plain
                // cast would give x0 = 0 and a negative weight.
                const int x0 = int(std::floor(fu)), y0 = int(std::floor(fv));
                const float ax = fu - float(x0), ay = fv - float(y0);
                const std::uint32_t t[4] = {texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1)};
                c = 0;
                // Each 8-bit channel is mixed alone, alpha included. The mix stays between the
                // four inputs, so the rounded value fits its byte and does not spill into the next
                // channel.
                for (int shift = 0; shift < 32; shift += 8) {
                    auto ch = [&](int i) { return float((t[i] >> shift) & 0xFF); };
                    const float top = ch(0) + (ch(1) - ch(0)) * ax, bottom = ch(2) + (ch(3) - ch(2)) * ax;
                    c |= std::uint32_t(std::lround(top + (bottom - top) * ay)) << shift;
                }
            } else {
                c = texel(int(std::floor(u)), int(std::floor(v)));
            }
            GpuWriteColour(destination + (std::size_t(y) * dd.width + std::size_t(x)) * dbpp, dd.format, c);
        }
    }
}

// Does no bounds check; the rectangle GpuCheckColorFill puts out is fit for it. The colour is
// 0xAARRGGBB and is converted to the surface format.
void GpuFillMemory(std::uint8_t* bits, const GpuSurfaceDesc& desc, const GpuRect& rect, std::uint32_t colour)
{
    const std::uint32_t bpp = GpuBytesPerPixel(desc.format);
    for (int y = rect.y1; y < rect.y2; ++y) {
        for (int x = rect.x1; x < rect.x2; ++x) {
            GpuWriteColour(bits + (std::size_t(y) * desc.width + std::size_t(x)) * bpp, desc.format, colour);
        }
    }
}

bool GpuParseFvf(std::uint32_t fvf, GpuFvfLayout* l)
{
    *l = GpuFvfLayout{};
    // Running byte offset of the next element. The order of the tests below is the order of the
    // elements within a vertex, so they cannot be swapped.
    std::uint32_t at = 0;
    switch (fvf & kFvfPositionMask) {
        case kFvfXyz:
            at = 12;
            break;
        case kFvfXyzRhw:
            at = 16;
            l->pretransformed = true;
            break;
        case kFvfXyzW:
            at = 16;
            break;
        case 0x6:
        case 0x8:
        case 0xA:
        case 0xC:
        case kFvfXyzB5:
            // Blend weights follow the position; this layer does not blend.
            at = 12 + 4 * (((fvf & kFvfPositionMask) - kFvfXyz) / 2);
            break;
        default:
            return false;
    }
    // Position, normal, diffuse and one two-component texture set give offsets 0, 12, 24 and 28,
    // and a vertex size of 36.
    if (fvf & kFvfNormal) l->normal = int(at), at += 12;
    // Point size takes up room but its offset is not recorded.
    if (fvf & kFvfPSize) at += 4;
    if (fvf & kFvfDiffuse) l->diffuse = int(at), at += 4;
    if (fvf & kFvfSpecular) l->specular = int(at), at += 4;
    l->texCount = std::min<std::uint32_t>((fvf & kFvfTexCountMask) >> kFvfTexCountShift, 8);
    for (std::uint32_t i = 0; i < l->texCount; ++i) {
        // Two bits per texture set, starting at bit 16, select the component count. The code 0
        // means two components, so sets with no size bits get the usual pair.
        static const int kComponents[4] = {2, 3, 4, 1};
        l->texComponents[i] = kComponents[(fvf >> (16 + 2 * i)) & 3];
        l->tex[i] = int(at);
        at += 4 * std::uint32_t(l->texComponents[i]);
    }
    l->size = at;
    return true;
}

GpuResult GpuCheckLight(std::uint32_t index, const GpuLight& l)
{
    if (index >= kGpuMaxLights) return kGpuErrInvalidCall;
    if (l.type != kLightPoint && l.type != kLightSpot && l.type != kLightDirectional) return kGpuErrInvalidCall;
    // Written as a negated comparison so that a NaN range fails too; the cone angles below are
    // tested the same way. Directional lights have no range to check.
    if (l.type != kLightDirectional && !(l.range >= 0.0f)) return kGpuErrInvalidCall;
    if (l.type == kLightSpot && !(l.theta >= 0.0f && l.theta <= l.phi && l.phi <= 3.14159275f)) {
        return kGpuErrInvalidCall;
    }
    return kGpuOk;
}

// Turns a draw from bound buffers into direct pointers. out->vertices points at the lowest vertex
// used, not at vertex 0, so an index must have out->lowest subtracted before it addresses that
// memory.
GpuResult GpuResolveIndexedDraw(const GpuMemoryIndexBuffer* ib, const GpuMemoryVertexBuffer* stream,
                                std::uint32_t streamOffset, std::uint32_t stride, std::uint32_t type,
                                std::int32_t baseVertex, std::uint32_t startIndex, std::uint32_t count,
                                GpuIndexedDraw* out)
{
    const std::uint32_t n = GpuVertexCount(type, count);
    if (!ib || n == 0) return kGpuErrInvalidCall;
    const std::uint32_t size = GpuIndexSize(ib->Format());
    // Widened to 64 bits so that a huge startIndex cannot wrap past the test. Starting at index 6
    // with three 16-bit indices needs at least 18 bytes.
    if ((std::uint64_t(startIndex) + n) * size > ib->Bytes().size()) return kGpuErrInvalidCall;
    out->indices = ib->Bytes().data() + std::size_t(startIndex) * size;
    out->format = ib->Format();
    out->n = n;
    GpuIndexRange(out->indices, out->format, n, &out->lowest, &out->highest);
    // baseVertex may be negative as long as the lowest vertex is not: a base of -4 with lowest
    // index 10 starts at vertex 6.
    const std::int64_t first = std::int64_t(baseVertex) + out->lowest;
    if (first < 0) return kGpuErrInvalidCall;
    out->vertices =
        GpuStreamVertices(stream, streamOffset, stride, std::uint32_t(first), out->highest - out->lowest + 1);
    return out->vertices ? kGpuOk : kGpuErrInvalidCall;
}

// The variant for vertices and indices in the caller's own memory. No buffer size is known here,
// so the indices are held to the range the caller declared, minIndex up to but not including
// minIndex + vertexCount.
GpuResult GpuResolveIndexedDrawUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                  std::uint32_t count, const void* indices, GpuFormat format, const void* vertices,
                                  std::uint32_t stride, GpuIndexedDraw* out)
{
    const std::uint32_t n = GpuVertexCount(type, count);
    if (!vertices || n == 0 || !GpuIndexRange(indices, format, n, &out->lowest, &out->highest)) {
        return kGpuErrInvalidCall;
    }
    if (out->lowest < minIndex || out->highest >= std::uint64_t(minIndex) + vertexCount) return kGpuErrInvalidCall;
    out->indices = static_cast<const std::uint8_t*>(indices);
    out->format = format;
    out->n = n;
    // Moved on to the lowest vertex used, so both resolve functions leave the same meaning in
    // out->vertices.
    out->vertices = static_cast<const std::uint8_t*>(vertices) + std::size_t(out->lowest) * stride;
    return kGpuOk;
}

std::uint32_t GpuIndexSize(GpuFormat format)
{
    // A size of 0 marks a format that is not an index format, which GpuIndexRange refuses.
    return format == kFmtIndex16 ? 2 : format == kFmtIndex32 ? 4 : 0;
}

bool GpuIndexRange(const void* indices, GpuFormat format, std::uint32_t count, std::uint32_t* lowest,
                   std::uint32_t* highest)
{
    if (!indices || count == 0 || GpuIndexSize(format) == 0) return false;
    // One loop per index size, so that the compiler can take many indices
    // a step (every indexed draw of every model walks its indices here).
    const auto range = [&](auto type) {
        using Index = decltype(type);
        // lo starts at the largest value of the index type and hi at 0, so the first index
        // replaces both or equals them. The cast is needed because ~ widens a 16-bit value to int.
        Index lo = static_cast<Index>(~Index{0}), hi = 0;
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(indices);
        for (std::uint32_t i = 0; i < count; ++i) {
            Index v;
            // Copied because indices from the caller's memory may be unaligned.
            std::memcpy(&v, bytes + sizeof(Index) * std::size_t(i), sizeof(Index));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        *lowest = lo;
        *highest = hi;
    };
    if (format == kFmtIndex16) {
        range(std::uint16_t{});
    } else {
        range(std::uint32_t{});
    }
    return true;
}

// The last vertex must have its full stride inside the buffer. With offset 0, stride 32, start 10
// and four vertices, bytes 320 up to 448 are needed. The pointer returned is to vertex start.
const std::uint8_t* GpuStreamVertices(const GpuMemoryVertexBuffer* buffer, std::uint32_t offset, std::uint32_t stride,
                                      std::uint32_t start, std::uint32_t vertexCount)
{
    if (!buffer || stride == 0 || vertexCount == 0) return nullptr;
    const std::uint64_t begin = std::uint64_t(offset) + std::uint64_t(start) * stride;
    const std::uint64_t end = begin + std::uint64_t(vertexCount) * stride;
    if (end > buffer->Bytes().size()) return nullptr;
    return buffer->Bytes().data() + begin;
}

// Strips and fans share vertices between neighbours: four triangles take 12 vertices as a list but
// 6 as a strip. The result 0 covers both an empty draw and an unknown type, and callers treat it
// as an error.
std::uint32_t GpuVertexCount(std::uint32_t type, std::uint32_t count)
{
    if (count == 0) return 0;
    switch (type) {
        case kPtPointList:
            return count;
        case kPtLineList:
            return count * 2;
        case kPtLineStrip:
            return count + 1;
        case kPtTriangleList:
            return count * 3;
        case kPtTriangleStrip:
        case kPtTriangleFan:
            return count + 2;
        default:
            return 0;
    }
}

// These are the formats the colour conversion handles, so a new one also needs a case in
// GpuReadColour, GpuWriteColour and, if it is not 4 bytes wide, GpuBytesPerPixel.
bool GpuIsTextureFormat(GpuFormat format)
{
    switch (format) {
        case kFmtA8R8G8B8:
        case kFmtX8R8G8B8:
        case kFmtR5G6B5:
        case kFmtX1R5G5B5:
        case kFmtA1R5G5B5:
        case kFmtA4R4G4B4:
        case kFmtX4R4G4B4:
            return true;
        default:
            return false;
    }
}

std::uint32_t GpuBytesPerPixel(GpuFormat format)
{
    switch (format) {
        case kFmtR5G6B5:
        case kFmtX1R5G5B5:
        case kFmtA1R5G5B5:
        case kFmtA4R4G4B4:
        case kFmtX4R4G4B4:
            return 2;
        // An unlisted format counts as 4 bytes without an error.
        default:
            return 4;
    }
}

}  // namespace plat
