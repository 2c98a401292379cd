// Adapter 0 as both backends report it, and the object that answers from it.
//
// The adapter is described the way a display adapter of the engine's time
// reported itself: 32-bit and 16-bit display modes (a 640 x 480 16-bit mode
// among them, so the engine's full-screen choice runs as written), the
// 16-bit texture formats before the 32-bit ones, a 16-bit depth format.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/PlatGpu.h"

namespace plat {

struct GdiDc;

struct GpuAdapterDesc {
    GpuAdapterIdentifier identifier{};
    bool identifierFails = false;
    GpuDisplayMode desktop{};
    bool desktopFails = false;
    // Display modes per display format, in the order they are reported.
    std::vector<std::pair<GpuFormat, std::vector<GpuDisplayMode>>> modes;
    // Formats accepted with every display format that has modes.
    std::vector<GpuFormat> textureFormats;
    std::vector<GpuFormat> autoGenMipmapFormats;
    std::vector<GpuFormat> renderTargetFormats;
    std::vector<GpuFormat> depthFormats;
    GpuCaps halCaps{};
    GpuCaps refCaps{};
};

GpuAdapterDesc DefaultGpuAdapter(const char* description);

// The adapter queries of GpuSystem answered from a description.
class GpuSystemBase : public GpuSystem {
public:
    explicit GpuSystemBase(GpuAdapterDesc desc) : desc_(std::move(desc)) {}

    GpuResult GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                                   GpuAdapterIdentifier* identifier) override;
    GpuResult GetAdapterDisplayMode(std::uint32_t adapter, GpuDisplayMode* mode) override;
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter, GpuFormat format) override;
    GpuResult EnumAdapterModes(std::uint32_t adapter, GpuFormat format, std::uint32_t index,
                               GpuDisplayMode* mode) override;
    GpuResult CheckDeviceFormat(std::uint32_t adapter, std::uint32_t deviceType, GpuFormat adapterFormat,
                                std::uint32_t usage, std::uint32_t resourceType, GpuFormat format) override;
    GpuResult GetDeviceCaps(std::uint32_t adapter, std::uint32_t deviceType, GpuCaps* caps) override;

protected:
    const GpuAdapterDesc& Desc() const { return desc_; }
    bool HasDisplayFormat(GpuFormat format) const;

private:
    GpuAdapterDesc desc_;
};

// What a device shares with the resources it made: the number of
// default-pool resources alive (Reset fails while any is, as on the device
// the engine was written against, so a class that forgets to release its
// resources on a loss is caught) and the device's bindings, which a
// resource clears when it goes, so that the device never draws with or
// into one that is gone. Shared, so that a resource released after its
// device still finds it.
inline constexpr std::uint32_t kGpuStageCount = 4;
struct GpuDeviceShared {
    int defaultPoolAlive = 0;
    GpuSurface* renderTarget = nullptr;  // null: the back buffer
    GpuSurface* depthStencil = nullptr;
    GpuTexture* textures[kGpuStageCount] = {};
    const void* stream = nullptr;  // the vertex buffer of stream 0
    const void* indices = nullptr;
    // The programs an effect pass bound (null: the fixed-function pipeline).
    const void* shader = nullptr;
    // Set when the device is gone, so that what outlives it (an effect's
    // programs) no longer touches its context.
    bool deviceGone = false;
    // Set when the target or the depth buffer changed, so that a backend
    // attaches them again before it draws.
    bool targetChanged = true;
    // Set when the target was released while set: the back buffer takes its
    // place with a viewport of its whole size, as if it had been set.
    bool targetReleased = false;
    void Forget(const void* resource)
    {
        if (renderTarget == resource || depthStencil == resource) targetChanged = true;
        if (renderTarget == resource) targetReleased = true;
        if (renderTarget == resource) renderTarget = nullptr;
        if (depthStencil == resource) depthStencil = nullptr;
        for (GpuTexture*& t : textures) {
            if (t == resource) t = nullptr;
        }
        if (stream == resource) stream = nullptr;
        if (indices == resource) indices = nullptr;
        if (shader == resource) shader = nullptr;
    }
};
using GpuDefaultPool = std::shared_ptr<GpuDeviceShared>;
inline GpuDefaultPool MakeGpuDefaultPool()
{
    return std::make_shared<GpuDeviceShared>();
}

enum class GpuSurfaceKind { kOffscreen, kRenderTarget, kBackBuffer, kTextureLevel, kDepthStencil };

// What every surface of the backends has: its kind and description, a
// reference count, its place in the default pool, and the context for the
// window system's 2D drawing, made over a lock of the surface (so a surface
// that cannot be locked has none). Depth-stencil surfaces use it as it is.
class GpuSurfaceBase : public GpuSurface {
public:
    GpuSurfaceBase(GpuDefaultPool pool, GpuSurfaceKind kind, GpuSurfaceDesc desc);
    ~GpuSurfaceBase() override;
    void Release() override;
    virtual void AddRef() { ++references_; }
    GpuResult GetDesc(GpuSurfaceDesc* desc) override;
    GpuResult LockRect(GpuLockedRect*, std::uint32_t) override { return kGpuErrInvalidCall; }
    GpuResult UnlockRect() override { return kGpuErrInvalidCall; }
    GpuResult GetDC(void** dc) override;
    GpuResult ReleaseDC(void* dc) override;

    GpuSurfaceKind Kind() const { return kind_; }
    const GpuSurfaceDesc& Desc() const { return desc_; }
    bool IsRenderTarget() const
    {
        return kind_ == GpuSurfaceKind::kRenderTarget || kind_ == GpuSurfaceKind::kBackBuffer ||
               (kind_ == GpuSurfaceKind::kTextureLevel && (desc_.usage & kUsageRenderTarget));
    }
    // The pixels in the format's layout where the CPU keeps them; null for a
    // surface that lives on the GPU only.
    virtual std::uint8_t* Memory() { return nullptr; }

protected:
    const GpuDefaultPool& Pool() const { return pool_; }

private:
    GpuDefaultPool pool_;
    GpuSurfaceKind kind_;
    GpuSurfaceDesc desc_;
    bool counted_;
    int references_ = 1;
    // The context out and the 0xAARRGGBB copy of the pixels it draws into.
    GdiDc* dc_ = nullptr;
    GpuLockedRect dcLock_{};
    std::vector<std::uint32_t> dcPixels_;
};

// A colour surface in memory (off-screen surfaces and render targets of the
// null device, the null back buffer over its device's memory).
class GpuMemorySurface : public GpuSurfaceBase {
public:
    GpuMemorySurface(GpuDefaultPool pool, GpuSurfaceKind kind, GpuSurfaceDesc desc, bool lockable,
                     std::vector<std::uint8_t>* external = nullptr);
    GpuResult LockRect(GpuLockedRect* locked, std::uint32_t flags) override;
    GpuResult UnlockRect() override;
    std::uint8_t* Memory() override { return bytes_->data(); }

protected:
    virtual void Upload() {}

private:
    std::vector<std::uint8_t> own_;
    std::vector<std::uint8_t>* bytes_;
    bool lockable_;
    bool locked_ = false;
};

class GpuMemoryTexture;

// The surface of one level of a texture: its references are the texture's,
// its locks the texture's lock of that level.
class GpuTextureLevel : public GpuSurfaceBase {
public:
    GpuTextureLevel(GpuDefaultPool pool, GpuMemoryTexture* texture, std::uint32_t level, GpuSurfaceDesc desc);
    void Release() override;
    void AddRef() override;
    GpuResult LockRect(GpuLockedRect* locked, std::uint32_t flags) override;
    GpuResult UnlockRect() override;
    std::uint8_t* Memory() override;
    GpuMemoryTexture* Texture() const { return texture_; }
    std::uint32_t Level() const { return level_; }

private:
    GpuMemoryTexture* texture_;
    std::uint32_t level_;
};

// A texture's levels in memory, each in its format's layout and half the
// size of the one before (at least 1): as many as asked for, 0 asking for
// the whole chain down to 1 x 1 (TextureLevelCount, PlatGpu.h), and one
// for a render-target texture. A default-pool texture counts itself alive
// in its device's pool. A render-target texture cannot be locked.
// The backends derive from it to upload a level at its unlock.
class GpuMemoryTexture : public GpuTexture {
public:
    // desc.pool and desc.usage say the texture's pool and usage; desc's size
    // is level 0's.
    GpuMemoryTexture(GpuDefaultPool pool, GpuSurfaceDesc desc, std::uint32_t levels = 1);
    ~GpuMemoryTexture() override;
    void Release() override;
    void AddRef() { ++references_; }
    std::uint32_t GetLevelCount() override { return std::uint32_t(levels_.size()); }
    GpuResult GetLevelDesc(std::uint32_t level, GpuSurfaceDesc* desc) override;
    GpuResult LockRect(std::uint32_t level, GpuLockedRect* locked, std::uint32_t flags) override;
    GpuResult UnlockRect(std::uint32_t level) override;
    GpuResult GetSurfaceLevel(std::uint32_t level, GpuSurface** surface) override;
    std::uint8_t* Memory(std::uint32_t level = 0) { return levels_[level].texels.data(); }
    const GpuSurfaceDesc& Desc() const { return desc_; }

protected:
    virtual void Upload(std::uint32_t level) { (void)level; }
    const std::vector<std::uint8_t>& Texels(std::uint32_t level = 0) const { return levels_[level].texels; }
    const GpuSurfaceDesc& LevelDesc(std::uint32_t level) const { return levels_[level].desc; }

private:
    struct Level {
        GpuSurfaceDesc desc;
        std::vector<std::uint8_t> texels;
        bool locked = false;
        std::unique_ptr<GpuTextureLevel> surface;
    };
    GpuDefaultPool pool_;
    GpuSurfaceDesc desc_;
    std::vector<Level> levels_;
    int references_ = 1;
};

// A vertex or index buffer in memory; a default-pool one counts itself
// alive, and a bound one is unbound when it goes.
template <class Interface>
class GpuMemoryBuffer : public Interface {
public:
    GpuMemoryBuffer(GpuDefaultPool pool, bool defaultPool, std::uint32_t length)
        : pool_(std::move(pool)), defaultPool_(defaultPool), bytes_(length, 0)
    {
        if (defaultPool_) ++pool_->defaultPoolAlive;
    }
    ~GpuMemoryBuffer() override
    {
        if (defaultPool_) --pool_->defaultPoolAlive;
        pool_->Forget(this);
    }
    void Release() override { delete this; }
    GpuResult Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t) override
    {
        // Size 0 locks the whole buffer from the offset.
        if (!data || locked_ || offset > bytes_.size() || (size && size > bytes_.size() - offset)) {
            return kGpuErrInvalidCall;
        }
        locked_ = true;
        *data = bytes_.data() + offset;
        return kGpuOk;
    }
    GpuResult Unlock() override
    {
        if (!locked_) return kGpuErrInvalidCall;
        locked_ = false;
        return kGpuOk;
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    GpuDefaultPool pool_;
    bool defaultPool_;
    std::vector<std::uint8_t> bytes_;
    bool locked_ = false;
};

using GpuMemoryVertexBuffer = GpuMemoryBuffer<GpuVertexBuffer>;

class GpuMemoryIndexBuffer : public GpuMemoryBuffer<GpuIndexBuffer> {
public:
    GpuMemoryIndexBuffer(GpuDefaultPool pool, bool defaultPool, std::uint32_t length, GpuFormat format)
        : GpuMemoryBuffer(std::move(pool), defaultPool, length), format_(format)
    {
    }
    GpuFormat Format() const { return format_; }

private:
    GpuFormat format_;
};

// Where the parts of an FVF's vertex lie; -1 for a part it does not have.
struct GpuFvfLayout {
    std::uint32_t size = 0;  // bytes of one vertex
    bool pretransformed = false;
    int normal = -1, diffuse = -1, specular = -1;
    std::uint32_t texCount = 0;
    int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texComponents[8] = {};
};
// False for an FVF without a position.
bool GpuParseFvf(std::uint32_t fvf, GpuFvfLayout* layout);

// The smallest and largest of count indices; false for none or a format
// that is not an index format.
bool GpuIndexRange(const void* indices, GpuFormat format, std::uint32_t count, std::uint32_t* lowest,
                   std::uint32_t* highest);
std::uint32_t GpuIndexSize(GpuFormat format);

// What an indexed draw reads: its n indices with the lowest and highest of
// them, and the vertices from the one the lowest index reaches. The range is
// taken from the indices themselves, not from the caller's promise, so a
// wrong promise cannot read past the stream.
struct GpuIndexedDraw {
    const std::uint8_t* indices;
    GpuFormat format;
    std::uint32_t n, lowest, highest;
    const std::uint8_t* vertices;
};
GpuResult GpuResolveIndexedDraw(const GpuMemoryIndexBuffer* indices, const GpuMemoryVertexBuffer* stream,
                                std::uint32_t streamOffset, std::uint32_t stride, std::uint32_t type,
                                std::int32_t baseVertex, std::uint32_t startIndex, std::uint32_t count,
                                GpuIndexedDraw* out);
// The same for the caller's own arrays, whose vertices are only known to
// reach as far as minIndex and vertexCount say.
GpuResult GpuResolveIndexedDrawUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                  std::uint32_t count, const void* indices, GpuFormat format, const void* vertices,
                                  std::uint32_t stride, GpuIndexedDraw* out);

// The rules SetLight checks: a light index below kGpuMaxLights, a known
// type, a range of zero or more, a spot's cone angles in 0 <= theta <= phi <= pi.
GpuResult GpuCheckLight(std::uint32_t index, const GpuLight& light);

// The vertices a DrawPrimitive of the bound stream reads: null when they
// lie outside the buffer. vertexCount is what the primitive type needs.
const std::uint8_t* GpuStreamVertices(const GpuMemoryVertexBuffer* buffer, std::uint32_t offset, std::uint32_t stride,
                                      std::uint32_t start, std::uint32_t vertexCount);
// Vertices a primitive type needs for count primitives; 0 for a bad type.
std::uint32_t GpuVertexCount(std::uint32_t type, std::uint32_t count);

// The texture formats the backends keep (also the formats of their colour
// surfaces).
bool GpuIsTextureFormat(GpuFormat format);

// A rectangle of a surface: the whole surface for null; false when it is
// empty or reaches outside.
bool GpuSurfaceRect(const GpuSurfaceDesc& desc, const GpuRect* rect, GpuRect* out);
// The surface behind an interface pointer of the backends' own, as the
// device checks it before a call that needs a kind; null for null.
inline GpuSurfaceBase* GpuSurfaceOf(GpuSurface* surface)
{
    return static_cast<GpuSurfaceBase*>(surface);
}
// The rules StretchRect and ColorFill check before either backend copies:
// kGpuOk, or the failure, with the rectangles resolved.
GpuResult GpuCheckStretchRect(GpuSurfaceBase* source, const GpuRect* sourceRect, GpuSurfaceBase* destination,
                              const GpuRect* destinationRect, std::uint32_t filter, GpuRect* sourceOut,
                              GpuRect* destinationOut);
GpuResult GpuCheckColorFill(GpuSurfaceBase* surface, const GpuRect* rect, GpuRect* out);
// SetRenderTarget's check and binding (the back buffer binds as null).
GpuResult GpuBindRenderTarget(GpuDeviceShared& shared, std::uint32_t index, GpuSurface* surface);
// A bound surface handed out with one more reference; kGpuErrNotFound and
// null when none is bound. GetRenderTarget hands out the back buffer itself.
GpuResult GpuHandOutBound(GpuSurface* bound, GpuSurface** out);
// GetRenderTarget of either backend: the bound target, or with none bound
// the device's back buffer.
GpuResult GpuHandOutRenderTarget(GpuDevice& device, const GpuDeviceShared& shared, std::uint32_t index,
                                 GpuSurface** out);
// A colour surface in memory scaled onto another (nearest or linear texels,
// converted between the formats), and a rectangle filled with one colour.
void GpuStretchMemory(const std::uint8_t* source, const GpuSurfaceDesc& sourceDesc, const GpuRect& sourceRect,
                      std::uint8_t* destination, const GpuSurfaceDesc& destinationDesc, const GpuRect& destinationRect,
                      std::uint32_t filter);
void GpuFillMemory(std::uint8_t* bits, const GpuSurfaceDesc& desc, const GpuRect& rect, std::uint32_t colour);
// One pixel of a colour format as 0xAARRGGBB (opaque for formats without
// alpha) and back.
std::uint32_t GpuReadColour(const std::uint8_t* pixel, GpuFormat format);
void GpuWriteColour(std::uint8_t* pixel, GpuFormat format, std::uint32_t colour);

// Bytes per pixel of the colour formats the backends keep surfaces in.
std::uint32_t GpuBytesPerPixel(GpuFormat format);

// The two backends' object makers.
GpuSystem* CreateNullGpuSystem(std::uint32_t sdkVersion);
GpuSystem* CreateGlGpuSystem(std::uint32_t sdkVersion);
// Whether the null backend's set-up asks one of the library steps to fail.
bool NullGpuFailsLibraryStep(int step);

}  // namespace plat
