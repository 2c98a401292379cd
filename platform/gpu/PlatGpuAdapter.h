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

// Default-pool resources alive on a device, shared with the resources
// so that one released after its device still finds the count. Reset fails
// while any is alive, as on the device the engine was written against, so
// a class that forgets to release its resources on a loss is caught.
using GpuDefaultPool = std::shared_ptr<int>;

// A surface of the default pool without memory the CPU can reach (a
// depth-stencil surface); it counts itself alive in its device's pool.
class GpuPoolSurface : public GpuSurface {
public:
    GpuPoolSurface(GpuDefaultPool pool, GpuSurfaceDesc desc) : pool_(std::move(pool)), desc_(desc) { ++*pool_; }
    ~GpuPoolSurface() override { --*pool_; }
    void Release() override { delete this; }
    GpuResult GetDesc(GpuSurfaceDesc* desc) override
    {
        *desc = desc_;
        return kGpuOk;
    }
    GpuResult LockRect(GpuLockedRect*, std::uint32_t) override { return kGpuErrInvalidCall; }
    GpuResult UnlockRect() override { return kGpuErrInvalidCall; }

private:
    GpuDefaultPool pool_;
    GpuSurfaceDesc desc_;
};

// A texture's one level in memory, in its format's layout; a default-pool
// texture counts itself alive in its device's pool. The backends derive
// from it to upload at the unlock.
class GpuMemoryTexture : public GpuTexture {
public:
    GpuMemoryTexture(GpuDefaultPool pool, bool defaultPool, GpuSurfaceDesc desc);
    ~GpuMemoryTexture() override;
    void Release() override { delete this; }
    std::uint32_t GetLevelCount() override { return 1; }
    GpuResult GetLevelDesc(std::uint32_t level, GpuSurfaceDesc* desc) override;
    GpuResult LockRect(std::uint32_t level, GpuLockedRect* locked, std::uint32_t flags) override;
    GpuResult UnlockRect(std::uint32_t level) override;

protected:
    virtual void Upload() {}
    const GpuSurfaceDesc& Desc() const { return desc_; }
    const std::vector<std::uint8_t>& Texels() const { return texels_; }

private:
    GpuDefaultPool pool_;
    bool defaultPool_;
    GpuSurfaceDesc desc_;
    std::vector<std::uint8_t> texels_;
    bool locked_ = false;
};

// A vertex buffer in memory; a default-pool one counts itself alive.
class GpuMemoryVertexBuffer : public GpuVertexBuffer {
public:
    GpuMemoryVertexBuffer(GpuDefaultPool pool, bool defaultPool, std::uint32_t length);
    ~GpuMemoryVertexBuffer() override;
    void Release() override { delete this; }
    GpuResult Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override;
    GpuResult Unlock() override;
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    GpuDefaultPool pool_;
    bool defaultPool_;
    std::vector<std::uint8_t> bytes_;
    bool locked_ = false;
};

// The vertices a DrawPrimitive of the bound stream reads: null when they
// lie outside the buffer. vertexCount is what the primitive type needs.
const std::uint8_t* GpuStreamVertices(const GpuMemoryVertexBuffer* buffer, std::uint32_t offset, std::uint32_t stride,
                                      std::uint32_t start, std::uint32_t vertexCount);
// Vertices a primitive type needs for count primitives; 0 for a bad type.
std::uint32_t GpuVertexCount(std::uint32_t type, std::uint32_t count);

// The texture formats the backends keep.
bool GpuIsTextureFormat(GpuFormat format);

// Bytes per pixel of the colour formats the backends keep surfaces in.
std::uint32_t GpuBytesPerPixel(GpuFormat format);

// The two backends' object makers.
GpuSystem* CreateNullGpuSystem(std::uint32_t sdkVersion);
GpuSystem* CreateGlGpuSystem(std::uint32_t sdkVersion);
// Whether the null backend's set-up asks one of the library steps to fail.
bool NullGpuFailsLibraryStep(int step);

}  // namespace plat
