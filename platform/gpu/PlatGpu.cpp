#include "platform/gpu/PlatGpu.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/gpu/PlatGpuAdapter.h"
#include "platform/window/PlatWindow.h"

namespace plat {

namespace {

std::string g_backend;
GpuWindowResolver g_resolver = nullptr;
std::atomic<bool> g_forcedLoss{false};

}  // namespace

struct GpuLibrary {
    bool null;
};

void SetGpuBackend(const char* name)
{
    g_backend = name ? name : "";
}

const char* GpuBackendName()
{
    if (g_backend.empty()) {
        const char* env = std::getenv("KEST_GPU");
        g_backend = (env && std::strcmp(env, "null") == 0) ? "null" : "gl";
    }
    return g_backend.c_str();
}

GpuLibrary* GpuLoadLibrary(const char* name)
{
    if (!name || std::strcmp(name, "d3d9.dll") != 0) return nullptr;
    const bool null = std::strcmp(GpuBackendName(), "null") == 0;
    if (null && NullGpuFailsLibraryStep(0)) return nullptr;
    return new GpuLibrary{null};
}

GpuCreateFunction GpuGetProcAddress(GpuLibrary* library, const char* name)
{
    if (!library || !name || std::strcmp(name, "Direct3DCreate9") != 0) return nullptr;
    if (library->null) return NullGpuFailsLibraryStep(1) ? nullptr : &CreateNullGpuSystem;
    return &CreateGlGpuSystem;
}

void GpuFreeLibrary(GpuLibrary* library)
{
    delete library;
}

void SetGpuWindowResolver(GpuWindowResolver resolver)
{
    g_resolver = resolver;
}

// Without a resolver set, a handle of the window part resolves to its
// system window, and any other handle is taken for an SDL window itself.
void* GpuResolveWindow(void* window)
{
    if (g_resolver) return g_resolver(window);
    if (!window) return nullptr;
    if (void* system = GetSystemWindow(window)) return system;
    return IsWindow(window) ? nullptr : window;
}

void GpuForceDeviceLost()
{
    g_forcedLoss = true;
}

bool GpuTakeForcedLoss()
{
    return g_forcedLoss.exchange(false);
}

// ---------------------------------------------------------------------------
// Adapter 0.

GpuAdapterDesc DefaultGpuAdapter(const char* description)
{
    GpuAdapterDesc d;
    std::snprintf(d.identifier.description, sizeof d.identifier.description, "%s", description);
    std::snprintf(d.identifier.driver, sizeof d.identifier.driver, "kestgpu.so");
    d.identifier.driverVersionHigh = (6u << 16) | 14u;
    d.identifier.driverVersionLow = (10u << 16) | 1u;
    d.desktop = {640, 480, 60, kFmtX8R8G8B8};

    const std::uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}};
    for (GpuFormat f : {kFmtX8R8G8B8, kFmtR5G6B5}) {
        std::vector<GpuDisplayMode> list;
        for (const auto& s : sizes) {
            list.push_back({s[0], s[1], 60, f});
            list.push_back({s[0], s[1], 75, f});
        }
        d.modes.emplace_back(f, std::move(list));
    }
    d.textureFormats = {kFmtR5G6B5, kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtA4R4G4B4, kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtX4R4G4B4};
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

    d.refCaps = c;
    d.refCaps.deviceType = kDevTypeRef;
    d.refCaps.devCaps = kDevCapsHwTransformAndLight | kDevCapsHwRasterization;
    return d;
}

GpuResult GpuSystemBase::GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t, GpuAdapterIdentifier* identifier)
{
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
        if (index >= list.size()) return kGpuErrInvalidCall;
        // A mode of width 0 stands for one the adapter cannot read back.
        if (list[index].width == 0) return kGpuErrNotAvailable;
        *mode = list[index];
        return kGpuOk;
    }
    return kGpuErrInvalidCall;
}

bool GpuSystemBase::HasDisplayFormat(GpuFormat format) const
{
    for (const auto& entry : desc_.modes) {
        if (entry.first == format && !entry.second.empty()) return true;
    }
    return false;
}

GpuResult GpuSystemBase::CheckDeviceFormat(std::uint32_t adapter, std::uint32_t, GpuFormat adapterFormat,
                                           std::uint32_t usage, std::uint32_t resourceType, GpuFormat format)
{
    if (adapter != 0 || !HasDisplayFormat(adapterFormat)) return kGpuErrNotAvailable;
    auto has = [format](const std::vector<GpuFormat>& list) {
        return std::find(list.begin(), list.end(), format) != list.end();
    };
    if (usage & kUsageDepthStencil) {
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

GpuMemoryTexture::GpuMemoryTexture(GpuDefaultPool pool, bool defaultPool, GpuSurfaceDesc desc)
    : pool_(std::move(pool)), defaultPool_(defaultPool), desc_(desc)
{
    if (defaultPool_) ++*pool_;
    // New textures read back as transparent black.
    texels_.assign(std::size_t(desc.width) * desc.height * GpuBytesPerPixel(desc.format), 0);
}

GpuMemoryTexture::~GpuMemoryTexture()
{
    if (defaultPool_) --*pool_;
}

GpuResult GpuMemoryTexture::GetLevelDesc(std::uint32_t level, GpuSurfaceDesc* desc)
{
    if (level != 0 || !desc) return kGpuErrInvalidCall;
    *desc = desc_;
    return kGpuOk;
}

GpuResult GpuMemoryTexture::LockRect(std::uint32_t level, GpuLockedRect* locked, std::uint32_t)
{
    if (level != 0 || !locked || locked_) return kGpuErrInvalidCall;
    locked_ = true;
    locked->pitch = std::int32_t(desc_.width * GpuBytesPerPixel(desc_.format));
    locked->bits = texels_.data();
    return kGpuOk;
}

GpuResult GpuMemoryTexture::UnlockRect(std::uint32_t level)
{
    if (level != 0 || !locked_) return kGpuErrInvalidCall;
    locked_ = false;
    Upload();
    return kGpuOk;
}

GpuMemoryVertexBuffer::GpuMemoryVertexBuffer(GpuDefaultPool pool, bool defaultPool, std::uint32_t length)
    : pool_(std::move(pool)), defaultPool_(defaultPool), bytes_(length, 0)
{
    if (defaultPool_) ++*pool_;
}

GpuMemoryVertexBuffer::~GpuMemoryVertexBuffer()
{
    if (defaultPool_) --*pool_;
}

GpuResult GpuMemoryVertexBuffer::Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t)
{
    // Size 0 locks the whole buffer from the offset.
    if (!data || locked_ || offset > bytes_.size() || (size && size > bytes_.size() - offset)) {
        return kGpuErrInvalidCall;
    }
    locked_ = true;
    *data = bytes_.data() + offset;
    return kGpuOk;
}

GpuResult GpuMemoryVertexBuffer::Unlock()
{
    if (!locked_) return kGpuErrInvalidCall;
    locked_ = false;
    return kGpuOk;
}

const std::uint8_t* GpuStreamVertices(const GpuMemoryVertexBuffer* buffer, std::uint32_t offset, std::uint32_t stride,
                                      std::uint32_t start, std::uint32_t vertexCount)
{
    if (!buffer || stride == 0 || vertexCount == 0) return nullptr;
    const std::uint64_t begin = std::uint64_t(offset) + std::uint64_t(start) * stride;
    const std::uint64_t end = begin + std::uint64_t(vertexCount) * stride;
    if (end > buffer->Bytes().size()) return nullptr;
    return buffer->Bytes().data() + begin;
}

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
        default:
            return 4;
    }
}

}  // namespace plat
