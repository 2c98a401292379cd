/*
 * Answers graphics calls without drawing to a screen: calls are written as text lines into one
 * log, and results come from a setup that the caller fills beforehand. A NullSystem makes a
 * NullDevice, which in turn makes queries, effects, surfaces, textures and buffers held in plain
 * memory. A forced loss met in Present marks the device lost, creation in the default pool then
 * fails, and a successful Reset ends the loss. Surface copies and fills work on real bytes, and
 * with recording on, successful draws keep the vertices and indices they read. Setup and log are
 * shared by the whole process and have no lock, so use them from one thread at a time.
 */
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/gpu/PlatVertexDeclaration.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/gpu/PlatEffect.h"

namespace plat {

namespace {

// A local static is built at its first use, so this can be called even while other source files
// are still initialising their own statics.
NullGpuSetup& Setup()
{
    static NullGpuSetup setup;
    return setup;
}

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The attribute has the compiler check the arguments against the format as it does for printf. It
// sits on a declaration of its own because GCC does not accept it in this place on a definition.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...)
{
    // The arguments are already evaluated by now, so texts that callers build for a line, such as
    // RectText, cost their time even with recording off.
    if (!Setup().record) return;
    // vsnprintf cuts a longer line at 255 characters and still ends it with a zero.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::vector<std::string>& calls = Calls();
    const std::size_t kept = Setup().keptCalls;
    // A limit of 0 keeps the whole log. Otherwise a full log is cut to its newest half before the
    // new line goes in, so the erase is paid for once in many calls: with a limit of 1000, the
    // line that finds 1000 there drops 500 and becomes number 501. Positions in the log therefore
    // shift, and references to its lines do not survive a later call.
    if (kept != 0 && calls.size() >= kept) {
        const std::size_t drop = calls.size() - kept / 2;
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    calls.emplace_back(line);
}

// Hands out the scripted results in order, one a call, and success once the queue has run dry. The
// queues are used up whether or not recording is on.
GpuResult Take(std::deque<GpuResult>& queue)
{
    if (queue.empty()) return kGpuOk;
    const GpuResult r = queue.front();
    queue.pop_front();
    return r;
}

class NullQuery : public GpuQuery {
public:
    explicit NullQuery(std::uint32_t type) : type_(type) {}
    void Release() override
    {
        Record("Query.Release(%u)", type_);
        // There is no reference count: one Release ends the query, and the pointer must not be
        // used after it.
        delete this;
    }
    GpuResult Issue(std::uint32_t flags) override
    {
        Record("Query.Issue(%u, %u)", type_, flags);
        return kGpuOk;
    }
    GpuResult GetData(void* data, std::uint32_t size, std::uint32_t flags) override
    {
        Record("Query.GetData(%u, %u, %u)", type_, size, flags);
        const GpuResult r = Take(Setup().queryDataResults);
        // A null `data` or fewer than 4 bytes is no error: nothing is written and the result is
        // still success. On a scripted failure the caller's memory is left as it was.
        if (r == kGpuOk && data && size >= 4) {
            // An occlusion query gives the pixel count from the setup; other types give 1.
            const std::uint32_t value = type_ == kQueryOcclusion ? Setup().occlusionCount : 1;
            std::memcpy(data, &value, 4);
        }
        return r;
    }

private:
    std::uint32_t type_;
};

// The back buffer over its device's memory, and the other colour surfaces
// and depth-stencil surfaces, each recording its release.
class NullBackBuffer : public GpuMemorySurface {
public:
    // Takes the address of the device's vector, not of its bytes, because Reset resizes that
    // vector and its storage may move. The pixels belong to the device, so the surface must not be
    // used once the device is gone.
    NullBackBuffer(GpuDefaultPool pool, std::vector<std::uint8_t>* pixels, GpuSurfaceDesc desc)
        : GpuMemorySurface(std::move(pool), GpuSurfaceKind::kBackBuffer, desc, true, pixels)
    {
    }
    // Recorded in the destructor, so the line marks the moment the surface is really destroyed.
    ~NullBackBuffer() override { Record("Surface.Release()"); }
    GpuResult LockRect(GpuLockedRect* locked, std::uint32_t flags) override
    {
        Record("Surface.LockRect(%u)", flags);
        // The refusal comes before the base class is reached, so no lock is left open by it.
        if (Setup().failLockBackBuffer) return kGpuErrInvalidCall;
        return GpuMemorySurface::LockRect(locked, flags);
    }
    GpuResult UnlockRect() override
    {
        Record("Surface.UnlockRect()");
        return GpuMemorySurface::UnlockRect();
    }
};

class NullColourSurface : public GpuMemorySurface {
public:
    using GpuMemorySurface::GpuMemorySurface;
    ~NullColourSurface() override
    {
        // Kind() can still be asked here because the base part of the object is destroyed after
        // this body. Both texts serve as the format itself and so must hold no percent sign.
        Record(Kind() == GpuSurfaceKind::kRenderTarget ? "RenderTarget.Release()" : "OffscreenSurface.Release()");
    }
};

class NullDepthSurface : public GpuSurfaceBase {
public:
    NullDepthSurface(GpuDefaultPool pool, GpuSurfaceDesc desc)
        : GpuSurfaceBase(std::move(pool), GpuSurfaceKind::kDepthStencil, desc)
    {
    }
    ~NullDepthSurface() override { Record("DepthSurface.Release()"); }
};

// Gives the log a name for the kind of surface rather than its address, so that lines are the same
// from run to run.
const char* SurfaceName(GpuSurface* surface)
{
    if (!surface) return "null";
    switch (GpuSurfaceOf(surface)->Kind()) {
        case GpuSurfaceKind::kBackBuffer:
            return "back buffer";
        case GpuSurfaceKind::kRenderTarget:
            return "render target";
        case GpuSurfaceKind::kTextureLevel:
            return "texture level";
        case GpuSurfaceKind::kDepthStencil:
            return "depth stencil";
        default:
            return "offscreen";
    }
}

// The null device's effect: parsed, never compiled; it records the passes
// it binds and every value it hands over, "Effect.Upload(name = 1 0 0 1)".
class NullEffect : public GpuEffect, public GpuShader {
public:
    using GpuEffect::GpuEffect;
    ~NullEffect() override { Record("Effect.Release()"); }
    GpuResult OnLostDevice() override
    {
        Record("Effect.OnLostDevice()");
        return kGpuOk;
    }
    GpuResult OnResetDevice() override
    {
        Record("Effect.OnResetDevice()");
        return kGpuOk;
    }

protected:
    // The effect is its own vertex and pixel shader, so binding a pass leaves three lines in the
    // log: this one, then SetVertexShader(shader) and SetPixelShader(shader) from the device.
    void BindPass(const GpuEffectPass& pass) override
    {
        Record("Effect.BindPass(%s)", pass.name.c_str());
        Device()->SetVertexShader(this);
        Device()->SetPixelShader(this);
    }
    // Writes one line for each parameter handed over: the whole list when `all` is set, otherwise
    // those marked dirty. The marks are read here but not cleared.
    void Upload(const GpuEffectPass&, bool all) override
    {
        for (std::size_t i = 0; i < Desc().parameters.size(); ++i) {
            if (!all && !dirty_[i]) continue;
            const GpuEffectParameter& p = Desc().parameters[i];
            std::string line = "Effect.Upload(" + p.name + " =";
            if (p.type == GpuParamType::kTexture) {
                line += TextureOf(i) ? " texture" : " null";
            } else if (p.type == GpuParamType::kString) {
                line += " \"" + p.text + "\"";
            }
            for (float f : values_[i]) {
                char number[32];
                // Bool and int parameters keep their integer bits in the float array, so the bits
                // are copied out rather than converted. An integer 1 read as a float would print
                // as 1.4013e-45.
                if (p.type == GpuParamType::kBool || p.type == GpuParamType::kInt) {
                    std::int32_t v;
                    std::memcpy(&v, &f, sizeof v);
                    std::snprintf(number, sizeof number, " %d", v);
                } else {
                    std::snprintf(number, sizeof number, " %g", double(f));
                }
                line += number;
            }
            // With the closing bracket a cut line is 241 characters, within the 255 that Record
            // keeps, so the bracket is not lost however many values there are.
            if (line.size() > 240) line.resize(240);
            Record("%s)", line.c_str());
        }
    }
};

class NullDevice : public GpuDevice {
public:
    // The back buffer is sized in the body, after the members exist, through the same helper that
    // Reset uses.
    NullDevice(const GpuCaps& caps, const GpuPresentParameters& pp) : caps_(caps) { SizeBackBuffer(pp); }

    void Release() override
    {
        Record("Device.Release()");
        delete this;
    }
    GpuResult TestCooperativeLevel() override
    {
        // A scripted result goes first. With none queued, a lost device reports that it is ready
        // for Reset, so a caller that should first see it still lost needs kGpuErrDeviceLost
        // queued in the setup.
        GpuResult r = Take(Setup().cooperativeResults);
        if (r == kGpuOk && lost_) r = kGpuErrDeviceNotReset;
        Record("TestCooperativeLevel() = 0x%08X", r);
        return r;
    }
    GpuResult Reset(const GpuPresentParameters* pp) override
    {
        GpuResult r = Take(Setup().resetResults);
        // Default-pool objects must be released before a reset. If one is still alive the call
        // fails and the device stays lost, so the caller can release it and try again. A scripted
        // failure keeps its own code.
        if (r == kGpuOk && pool_->defaultPoolAlive != 0) r = kGpuErrInvalidCall;
        Record("Reset(%u, %u, %u, %d) = 0x%08X", pp->backBufferWidth, pp->backBufferHeight, pp->backBufferFormat,
               pp->windowed, r);
        // These bindings go even when the reset fails, so the caller must set them again in either
        // case.
        pool_->depthStencil = nullptr;
        pool_->renderTarget = nullptr;
        pool_->stream = nullptr;
        if (r == kGpuOk) {
            // A success alone ends the loss. The back buffer then takes its new size and starts
            // out zeroed.
            lost_ = false;
            SizeBackBuffer(*pp);
        }
        return r;
    }
    GpuResult Present(void* window) override
    {
        // Scripted results and losses are separate: a queued failure is returned as it is and does
        // not mark the device lost, while a forced loss does, and lasts through later calls until
        // Reset succeeds. When both meet in one call the queued failure is what the caller gets.
        GpuResult r = Take(Setup().presentResults);
        if (GpuTakeForcedLoss()) lost_ = true;
        if (lost_ && r == kGpuOk) r = kGpuErrDeviceLost;
        Record("Present(%s) = 0x%08X", window ? "window" : "null", r);
        return r;
    }
    GpuResult BeginScene() override
    {
        Record("BeginScene()");
        return kGpuOk;
    }
    GpuResult EndScene() override
    {
        Record("EndScene()");
        return kGpuOk;
    }
    GpuResult Clear(std::uint32_t count, const GpuRect* rects, std::uint32_t flags, std::uint32_t colour, float z,
                    std::uint32_t stencil) override
    {
        // Without a depth buffer a depth clear fails whole.
        const GpuResult r =
            (flags & (kClearZBuffer | kClearStencil)) && !pool_->depthStencil ? kGpuErrInvalidCall : kGpuOk;
        // Just the first rectangle is written out; the count tells how many there were. The back
        // buffer's bytes are not changed by a clear.
        if (count && rects) {
            Record("Clear(%u, {%d, %d, %d, %d}, %u, 0x%08X, %g, %u)", count, rects[0].x1, rects[0].y1, rects[0].x2,
                   rects[0].y2, flags, colour, z, stencil);
        } else {
            Record("Clear(%u, null, %u, 0x%08X, %g, %u)", count, flags, colour, z, stencil);
        }
        return r;
    }
    GpuResult SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        Record("SetRenderState(%u, %u)", state, value);
        // A state number past the table is recorded and still answered with success, but not kept;
        // GetRenderState refuses the same number.
        if (state < kGpuStateCount) rs_[state] = value;
        return kGpuOk;
    }
    GpuResult GetRenderState(std::uint32_t state, std::uint32_t* value) override
    {
        // Not recorded, since reading a state changes nothing. A state that was not set reads as
        // 0.
        if (state >= kGpuStateCount || !value) return kGpuErrInvalidCall;
        *value = rs_[state];
        return kGpuOk;
    }
    GpuResult CreateEffect(const GpuEffectDesc& desc, GpuEffect** effect, std::string*) override
    {
        // The effect is given this device and calls back into it when it binds a pass, so it must
        // not bind one after the device is released.
        Record("CreateEffect()");
        *effect = new NullEffect(this, desc);
        return kGpuOk;
    }
    GpuResult SetVertexShader(GpuShader* shader) override
    {
        Record("SetVertexShader(%s)", shader ? "shader" : "null");
        return kGpuOk;
    }
    GpuResult SetPixelShader(GpuShader* shader) override
    {
        Record("SetPixelShader(%s)", shader ? "shader" : "null");
        return kGpuOk;
    }
    GpuResult SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        Record("SetSamplerState(%u, %u, %u)", stage, type, value);
        return kGpuOk;
    }
    GpuResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        Record("SetTextureStageState(%u, %u, %u)", stage, type, value);
        return kGpuOk;
    }
    GpuResult SetTexture(std::uint32_t stage, GpuTexture* texture) override
    {
        Record("SetTexture(%u, %s)", stage, texture ? "texture" : "null");
        return kGpuOk;
    }
    GpuResult SetSoftwareVertexProcessing(bool on) override
    {
        Record("SetSoftwareVertexProcessing(%d)", on ? 1 : 0);
        return kGpuOk;
    }
    GpuResult SetViewport(const GpuViewport* v) override
    {
        Record("SetViewport(%u, %u, %u, %u, %g, %g)", v->x, v->y, v->width, v->height, v->minZ, v->maxZ);
        return kGpuOk;
    }
    GpuResult SetScissorRect(const GpuRect* r) override
    {
        // Checked before recording, because the line is made from the rectangle's fields.
        if (!r) return kGpuErrInvalidCall;
        Record("SetScissorRect(%d, %d, %d, %d)", r->x1, r->y1, r->x2, r->y2);
        return kGpuOk;
    }
    GpuResult SetTransform(std::uint32_t type, const float* m) override
    {
        // Reads 16 floats, four to a group in the order they lie in memory, so `m` must point to a
        // whole matrix.
        Record("SetTransform(%u, %g %g %g %g / %g %g %g %g / %g %g %g %g / %g %g %g %g)", type, m[0], m[1], m[2], m[3],
               m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
        return kGpuOk;
    }
    GpuResult SetDialogBoxMode(bool on) override
    {
        Record("SetDialogBoxMode(%d)", on ? 1 : 0);
        return kGpuOk;
    }
    GpuResult GetDeviceCaps(GpuCaps* caps) override
    {
        *caps = caps_;
        return kGpuOk;
    }
    GpuResult CreateQuery(std::uint32_t type, GpuQuery** query) override
    {
        Record("CreateQuery(%u)", type);
        // The out pointer is set to null on failure, so a caller that tests the pointer instead of
        // the result is not misled.
        if (Setup().failCreateQuery) {
            *query = nullptr;
            return kGpuErrNotAvailable;
        }
        *query = new NullQuery(type);
        return kGpuOk;
    }
    GpuResult GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, GpuSurface** surface) override
    {
        // A new surface object is made at each successful call, over the same bytes, so what one
        // writes the next one sees. The swap chain and index are recorded but do not choose
        // between buffers.
        Record("GetBackBuffer(%u, %u)", swapChain, index);
        if (Setup().failGetBackBuffer) {
            *surface = nullptr;
            return kGpuErrInvalidCall;
        }
        *surface = new NullBackBuffer(pool_, &backBuffer_, backDesc_);
        return kGpuOk;
    }
    GpuResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                            GpuFormat format, std::uint32_t pool, GpuTexture** texture) override
    {
        Record("CreateTexture(%u, %u, %u, 0x%X, %u, %u)", width, height, levels, usage, format, pool);
        *texture = nullptr;
        // While the device is lost just the default pool is closed; textures in the other pools
        // can still be made, as their contents do not depend on the device.
        if (lost_ && pool == kPoolDefault) return kGpuErrInvalidCall;
        if (width == 0 || height == 0 || !GpuIsTextureFormat(format)) return kGpuErrInvalidCall;
        // Render-target textures live in the default pool only.
        if ((usage & kUsageRenderTarget) && pool != kPoolDefault) return kGpuErrInvalidCall;
        *texture = new GpuMemoryTexture(pool_, {format, width, height, usage & kUsageRenderTarget, pool}, levels);
        // Of the usage bits just the render-target one reaches the texture's description; the
        // others show up in the log alone.
        return kGpuOk;
    }
    GpuResult CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, GpuFormat format, std::uint32_t,
                                        std::uint32_t, bool, GpuSurface** surface) override
    {
        Record("CreateDepthStencilSurface(%u, %u, %u)", width, height, format);
        *surface = nullptr;
        // Depth surfaces are made in the default pool, so a lost device refuses them whatever the
        // arguments.
        if (Setup().failCreateDepthStencil || lost_) return kGpuErrInvalidCall;
        *surface = new NullDepthSurface(pool_, {format, width, height, kUsageDepthStencil, kPoolDefault});
        return kGpuOk;
    }
    GpuResult SetDepthStencilSurface(GpuSurface* surface) override
    {
        Record("SetDepthStencilSurface(%s)", surface ? "surface" : "null");
        // A surface of another kind is refused with the old binding left in place. Null is allowed
        // and unbinds, after which a Clear of depth or stencil fails.
        if (surface && GpuSurfaceOf(surface)->Kind() != GpuSurfaceKind::kDepthStencil) return kGpuErrInvalidCall;
        pool_->depthStencil = surface;
        return kGpuOk;
    }
    GpuResult CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, std::uint32_t pool,
                                 GpuVertexBuffer** buffer) override
    {
        Record("CreateVertexBuffer(%u, 0x%X, 0x%X, %u)", length, usage, fvf, pool);
        *buffer = nullptr;
        // An empty buffer is refused, and so is one in the default pool of a lost device. Usage
        // and fvf are recorded but do not affect the result.
        if (Setup().failCreateVertexBuffer || (lost_ && pool == kPoolDefault) || length == 0) {
            return kGpuErrInvalidCall;
        }
        *buffer = new GpuMemoryVertexBuffer(pool_, pool == kPoolDefault, length);
        return kGpuOk;
    }
    GpuResult SetStreamSource(std::uint32_t stream, GpuVertexBuffer* buffer, std::uint32_t offset,
                              std::uint32_t stride) override
    {
        Record("SetStreamSource(%u, %s, %u, %u)", stream, buffer ? "buffer" : "null", offset, stride);
        // The cast holds for buffers made by CreateVertexBuffer here. Offset and stride are not
        // checked until a draw reads through them.
        pool_->stream = static_cast<GpuMemoryVertexBuffer*>(buffer);
        streamOffset_ = offset;
        streamStride_ = stride;
        return kGpuOk;
    }
    GpuResult DrawPrimitive(std::uint32_t type, std::uint32_t start, std::uint32_t count) override
    {
        Record("DrawPrimitive(%u, %u, %u)", type, start, count);
        const std::uint32_t n = GpuVertexCount(type, count);
        const std::uint8_t* v = GpuStreamVertices(Stream(), streamOffset_, streamStride_, start, n);
        // Null means that the vertices cannot be had from the bound stream. The draw then fails,
        // and the vertices kept from an earlier draw stay as they were.
        if (!v) return kGpuErrInvalidCall;
        // A copy is taken, so the caller may rewrite the buffer afterwards. For 6 vertices with a
        // stride of 24 it holds 144 bytes.
        if (Setup().record) Setup().lastVertices.assign(v, v + std::size_t(n) * streamStride_);
        return kGpuOk;
    }
    GpuResult SetFVF(std::uint32_t fvf) override
    {
        Record("SetFVF(0x%X)", fvf);
        return kGpuOk;
    }
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) override
    {
        // The declaration is told apart in the log by the byte size of its stream 0 vertex; 0
        // stands for null.
        Record("SetVertexDeclaration(%u)", declaration ? declaration->GetStreamSize(0) : 0u);
        return kGpuOk;
    }
    GpuResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices,
                              std::uint32_t stride) override
    {
        Record("DrawPrimitiveUP(%u, %u, %u)", type, count, stride);
        const std::uint32_t n = GpuVertexCount(type, count);
        // A type and count that come to no vertices fail like a null pointer. The bound stream
        // plays no part here and stays bound.
        if (!vertices || n == 0) return kGpuErrInvalidCall;
        const auto* v = static_cast<const std::uint8_t*>(vertices);
        if (Setup().record) Setup().lastVertices.assign(v, v + std::size_t(n) * stride);
        return kGpuOk;
    }

    GpuResult CreateRenderTarget(std::uint32_t width, std::uint32_t height, GpuFormat format, std::uint32_t multiSample,
                                 std::uint32_t, bool lockable, GpuSurface** surface) override
    {
        Record("CreateRenderTarget(%u, %u, %u, %u, %d)", width, height, format, multiSample, lockable ? 1 : 0);
        return MakeColourSurface(GpuSurfaceKind::kRenderTarget, width, height, format, kPoolDefault, lockable, surface);
    }
    GpuResult CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, GpuFormat format,
                                          std::uint32_t pool, GpuSurface** surface) override
    {
        Record("CreateOffscreenPlainSurface(%u, %u, %u, %u)", width, height, format, pool);
        // Plain surfaces cannot be in the managed pool. The out pointer is tested before it is
        // cleared, because MakeColourSurface, which does that otherwise, is not reached.
        if (pool == kPoolManaged) {
            if (surface) *surface = nullptr;
            return kGpuErrInvalidCall;
        }
        return MakeColourSurface(GpuSurfaceKind::kOffscreen, width, height, format, pool, true, surface);
    }
    GpuResult SetRenderTarget(std::uint32_t index, GpuSurface* surface) override
    {
        Record("SetRenderTarget(%u, %s)", index, SurfaceName(surface));
        // The scripted refusal comes before the binding is touched, so the earlier target stays
        // bound.
        if (Setup().failSetRenderTarget) return kGpuErrInvalidCall;
        return GpuBindRenderTarget(*pool_, index, surface);
    }
    GpuResult GetRenderTarget(std::uint32_t index, GpuSurface** surface) override
    {
        Record("GetRenderTarget(%u)", index);
        return GpuHandOutRenderTarget(*this, *pool_, index, surface);
    }
    GpuResult GetDepthStencilSurface(GpuSurface** surface) override
    {
        return GpuHandOutBound(pool_->depthStencil, surface);
    }
    GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                          const GpuRect* destinationRect, std::uint32_t filter) override
    {
        // The strings from RectText live until the end of this whole statement, which is what lets
        // their c_str() be passed on.
        Record("StretchRect(%s, %s, %s, %s, %u)", SurfaceName(source), RectText(sourceRect).c_str(),
               SurfaceName(destination), RectText(destinationRect).c_str(), filter);
        GpuSurfaceBase* s = GpuSurfaceOf(source);
        GpuSurfaceBase* d = GpuSurfaceOf(destination);
        GpuRect sr, dr;
        // The check fills `sr` and `dr`, the rectangles the copy works with, so they may be read
        // only after it has succeeded. The scripted failure comes after it and replaces a success
        // alone.
        GpuResult r = GpuCheckStretchRect(s, sourceRect, d, destinationRect, filter, &sr, &dr);
        if (r == kGpuOk && Setup().failStretchRect) r = kGpuErrInvalidCall;
        if (r != kGpuOk) return r;
        GpuStretchMemory(s->Memory(), s->Desc(), sr, d->Memory(), d->Desc(), dr, filter);
        return kGpuOk;
    }
    GpuResult ColorFill(GpuSurface* surface, const GpuRect* rect, std::uint32_t colour) override
    {
        Record("ColorFill(%s, %s, 0x%08X)", SurfaceName(surface), RectText(rect).c_str(), colour);
        GpuSurfaceBase* s = GpuSurfaceOf(surface);
        GpuRect r;
        const GpuResult result = GpuCheckColorFill(s, rect, &r);
        // `r` is set by the check and used only when that passed; a refused fill changes no byte.
        if (result == kGpuOk) GpuFillMemory(s->Memory(), s->Desc(), r, colour);
        return result;
    }

    GpuResult SetLight(std::uint32_t index, const GpuLight* l) override
    {
        if (!l) return kGpuErrInvalidCall;
        // Recorded before the light is checked, so a light that is refused still shows in the log,
        // unlike a null one.
        Record("SetLight(%u, %u, %g %g %g %g, %g %g %g, %g %g %g, %g, %g %g %g)", index, l->type, l->diffuse.r,
               l->diffuse.g, l->diffuse.b, l->diffuse.a, l->position.x, l->position.y, l->position.z, l->direction.x,
               l->direction.y, l->direction.z, l->range, l->attenuation0, l->attenuation1, l->attenuation2);
        return GpuCheckLight(index, *l);
    }
    GpuResult LightEnable(std::uint32_t index, bool enable) override
    {
        Record("LightEnable(%u, %d)", index, enable ? 1 : 0);
        // Which lights are on is not kept; the index alone decides the result, from 0 to
        // kGpuMaxLights - 1.
        return index < kGpuMaxLights ? kGpuOk : kGpuErrInvalidCall;
    }
    GpuResult SetMaterial(const GpuMaterial* m) override
    {
        if (!m) return kGpuErrInvalidCall;
        Record("SetMaterial(%g %g %g %g, %g %g %g %g, %g %g %g %g, %g %g %g %g, %g)", m->diffuse.r, m->diffuse.g,
               m->diffuse.b, m->diffuse.a, m->ambient.r, m->ambient.g, m->ambient.b, m->ambient.a, m->specular.r,
               m->specular.g, m->specular.b, m->specular.a, m->emissive.r, m->emissive.g, m->emissive.b, m->emissive.a,
               m->power);
        return kGpuOk;
    }
    GpuResult CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, GpuFormat format, std::uint32_t pool,
                                GpuIndexBuffer** buffer) override
    {
        Record("CreateIndexBuffer(%u, 0x%X, %u, %u)", length, usage, format, pool);
        // The pointer to fill is tested first, as the next step writes through it.
        if (!buffer) return kGpuErrInvalidCall;
        *buffer = nullptr;
        // An index size of 0 marks a format that is not an index format, and is refused along with
        // an empty length.
        if (Setup().failCreateIndexBuffer || (lost_ && pool == kPoolDefault) || length == 0 ||
            GpuIndexSize(format) == 0) {
            return kGpuErrInvalidCall;
        }
        *buffer = new GpuMemoryIndexBuffer(pool_, pool == kPoolDefault, length, format);
        return kGpuOk;
    }
    GpuResult SetIndices(GpuIndexBuffer* buffer) override
    {
        Record("SetIndices(%s)", buffer ? "buffer" : "null");
        pool_->indices = static_cast<GpuMemoryIndexBuffer*>(buffer);
        return kGpuOk;
    }
    GpuResult DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                   std::uint32_t vertexCount, std::uint32_t startIndex, std::uint32_t count) override
    {
        // `minIndex` and `vertexCount` go into the log alone; the vertex range kept below is the
        // one worked out by GpuResolveIndexedDraw.
        Record("DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertex, minIndex, vertexCount, startIndex,
               count);
        GpuIndexedDraw d;
        const GpuResult r =
            GpuResolveIndexedDraw(static_cast<const GpuMemoryIndexBuffer*>(pool_->indices), Stream(), streamOffset_,
                                  streamStride_, type, baseVertex, startIndex, count, &d);
        if (r == kGpuOk) Keep(d, streamStride_);
        return r;
    }
    GpuResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                     std::uint32_t count, const void* indices, GpuFormat indexFormat,
                                     const void* vertices, std::uint32_t stride) override
    {
        Record("DrawIndexedPrimitiveUP(%u, %u, %u, %u, %u, %u)", type, minIndex, vertexCount, count, indexFormat,
               stride);
        GpuIndexedDraw d;
        const GpuResult r =
            GpuResolveIndexedDrawUP(type, minIndex, vertexCount, count, indices, indexFormat, vertices, stride, &d);
        // The stride is the one passed with the call, not the stream's, because the vertices come
        // from the caller's own memory.
        if (r == kGpuOk) Keep(d, stride);
        return r;
    }

private:
    const GpuMemoryVertexBuffer* Stream() const { return static_cast<const GpuMemoryVertexBuffer*>(pool_->stream); }
    // The bytes an indexed draw read, for the tests.
    static void Keep(const GpuIndexedDraw& d, std::uint32_t stride)
    {
        // `highest` and `lowest` are both part of the range, hence the + 1: vertices 4 to 7 with a
        // stride of 24 make 4 * 24 = 96 bytes. The indices are copied in their own format, so 6 of
        // 2 bytes make 12.
        if (Setup().record) {
            Setup().lastVertices.assign(d.vertices, d.vertices + std::size_t(d.highest - d.lowest + 1) * stride);
            Setup().lastIndices.assign(d.indices, d.indices + std::size_t(d.n) * GpuIndexSize(d.format));
        }
    }
    static std::string RectText(const GpuRect* r)
    {
        if (!r) return "null";
        // Four ints of up to 11 characters, three separators of two and two braces make 52
        // characters, so 64 is enough for whatever the rectangle holds.
        char text[64];
        std::snprintf(text, sizeof text, "{%d, %d, %d, %d}", r->x1, r->y1, r->x2, r->y2);
        return text;
    }
    // The shared end of CreateRenderTarget and CreateOffscreenPlainSurface, which record their own
    // lines first. Once the out pointer is known to be there it is set to null, so each later
    // refusal leaves null behind.
    GpuResult MakeColourSurface(GpuSurfaceKind kind, std::uint32_t width, std::uint32_t height, GpuFormat format,
                                std::uint32_t pool, bool lockable, GpuSurface** surface)
    {
        if (!surface) return kGpuErrInvalidCall;
        *surface = nullptr;
        if (Setup().failCreateSurface || (lost_ && pool == kPoolDefault)) return kGpuErrInvalidCall;
        if (width == 0 || height == 0 || !GpuIsTextureFormat(format)) return kGpuErrInvalidCall;
        const std::uint32_t usage = kind == GpuSurfaceKind::kRenderTarget ? std::uint32_t{kUsageRenderTarget} : 0u;
        *surface = new NullColourSurface(pool_, kind, {format, width, height, usage, pool}, lockable);
        return kGpuOk;
    }
    void SizeBackBuffer(const GpuPresentParameters& pp)
    {
        backDesc_ = {pp.backBufferFormat, pp.backBufferWidth, pp.backBufferHeight, kUsageRenderTarget, kPoolDefault};
        // The width is widened before multiplying, so the product is not cut to 32 bits: 640 x 480
        // at 4 bytes gives 1228800. The bytes may move here, so a pointer got from an earlier lock
        // must not be used afterwards.
        backBuffer_.assign(
            std::size_t(pp.backBufferWidth) * pp.backBufferHeight * GpuBytesPerPixel(pp.backBufferFormat), 0);
    }

    GpuCaps caps_;
    std::uint32_t rs_[kGpuStateCount] = {};
    // Shared with the surfaces, textures and buffers made here. It holds the current bindings and
    // the count of live default-pool objects that Reset looks at.
    GpuDefaultPool pool_ = MakeGpuDefaultPool();
    std::uint32_t streamOffset_ = 0, streamStride_ = 0;
    bool lost_ = false;
    GpuSurfaceDesc backDesc_{};
    std::vector<std::uint8_t> backBuffer_;
};

class NullSystem : public GpuSystemBase {
public:
    explicit NullSystem(const GpuAdapterDesc& desc) : GpuSystemBase(desc) {}
    void Release() override
    {
        Record("System.Release()");
        delete this;
    }
    GpuResult CreateDevice(std::uint32_t adapter, std::uint32_t type, void* window, std::uint32_t flags,
                           GpuPresentParameters* pp, GpuDevice** device) override
    {
        *device = nullptr;
        // The multithreaded flag is taken out before the lookup, so one listed pair of type and
        // flags refuses the device with or without it. An entry in the setup must itself leave
        // that flag out, or it will not match.
        const auto key = std::make_pair(type, flags & ~kCreateMultithreaded);
        const auto& fails = Setup().failCreateDevice;
        const bool fail = adapter != 0 || std::find(fails.begin(), fails.end(), key) != fails.end();
        Record("CreateDevice(%u, %u, %s, 0x%X, %u, %u, %u, %d) = %s", adapter, type, window ? "window" : "null", flags,
               pp->backBufferWidth, pp->backBufferHeight, pp->backBufferFormat, pp->windowed, fail ? "fail" : "ok");
        if (fail) return kGpuErrInvalidCall;
        // A full-screen device needs a back-buffer format the adapter shows.
        if (!pp->windowed && !HasDisplayFormat(pp->backBufferFormat)) return kGpuErrInvalidCall;
        GpuCaps caps;
        GetDeviceCaps(0, type, &caps);
        *device = new NullDevice(caps, *pp);
        return kGpuOk;
    }
};

}  // namespace

NullGpuSetup& NullGpu()
{
    return Setup();
}

// Puts back the default setup, scripted queues included, and empties the log. Both objects stay
// where they are, so references from NullGpu() and NullGpuCalls() remain good. Devices already
// made keep their own state, such as being lost.
void NullGpuReset()
{
    Setup() = NullGpuSetup{};
    Calls().clear();
}

// This is the live log, not a copy: it grows with later calls, and the caller may clear it between
// steps.
std::vector<std::string>& NullGpuCalls()
{
    return Calls();
}

std::vector<std::string> NullGpuCallsStartingWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& c : Calls()) {
        // The bracket matters in a prefix: "SetTexture(" leaves out the SetTextureStageState
        // lines, which "SetTexture" would take in. An empty prefix matches the whole log.
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    }
    return out;
}

bool NullGpuFailsLibraryStep(int step)
{
    // Steps outside 0 to 2 do not fail; the range is tested first so that the array is not read
    // beyond it.
    return step >= 0 && step < 3 && Setup().failLibraryStep[step];
}

GpuSystem* CreateNullGpuSystem(std::uint32_t sdkVersion)
{
    Record("Create(%u)", sdkVersion);
    // Step 2 is the making of the system itself. The attempt is already in the log by then, so a
    // refused one can be seen there too. On success the caller owns the system and ends it with
    // Release.
    if (Setup().failLibraryStep[2]) return nullptr;
    return new NullSystem(Setup().adapter);
}

}  // namespace plat
