/*
 * Stands between the game and its graphics device, passes the calls on, and notes successful draws
 * as entries a test can compare. The wrapper remembers the state that gives a draw its meaning
 * (render states, the texture of stage 0, the vertex format, stream 0) and decodes the vertices
 * when the draw call arrives. Vertex buffers are wrapped too, since a draw from a stream carries
 * no vertex data. The draw list, the current stream and the screenshot are file-wide, so wrapped
 * devices would share them. The device has to be wrapped before its vertex buffers are created,
 * because SetStreamSource takes what it is given for a wrapped buffer.
 */
#include "GameDrawRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KestTexture.h"
#include "platform/gpu/PlatGpu.h"
#include "platform/gpu/PlatGpuAdapter.h"
#include "platform/gpu/PlatGpuShot.h"

namespace game_test {
namespace {

std::vector<GameDraw> g_draws;
// A request for one screenshot: set by ShootNextPresent, and cleared by the next Present before it
// tries to read the picture.
bool g_shootNext = false;
class TapVertexBuffer;
TapVertexBuffer* g_stream = nullptr;  // the buffer on stream 0
// Stays false until Shoot has copied a whole picture, so a failed attempt looks the same to
// TakeShot as one not yet made.
bool g_shotTaken = false;
GameShot g_shot;

// A vertex buffer that keeps a copy of what is written into it, so that a
// draw from the stream can be read back on either backend.
class TapVertexBuffer : public plat::GpuVertexBuffer {
public:
    // The copy has the buffer's full length from the start, filled with zeros, so offsets into the
    // device buffer are valid in the copy as well.
    TapVertexBuffer(plat::GpuVertexBuffer* inner, std::uint32_t length) : inner_(inner), copy_(length) {}
    void Release() override
    {
        // g_stream is a bare pointer. Without this a draw after the release would read the copy of
        // a deleted buffer.
        if (g_stream == this) g_stream = nullptr;
        inner_->Release();
        delete this;
    }
    plat::GpuResult Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override
    {
        const plat::GpuResult r = inner_->Lock(offset, size, data, flags);
        // After a failed lock the pointer is null, which makes the following Unlock leave the copy
        // as it was.
        locked_ = plat::GpuFailed(r) ? nullptr : static_cast<const std::uint8_t*>(*data);
        lockOffset_ = offset;
        // Size 0 means the rest of the buffer. With 100 bytes, offset 40 gives 60; offset 120 is
        // first cut to 100 and gives 0 instead of wrapping round below zero.
        lockSize_ = size == 0 ? std::uint32_t(copy_.size()) - std::min<std::uint32_t>(offset, copy_.size()) : size;
        return r;
    }
    plat::GpuResult Unlock() override
    {
        // The bytes are taken before the inner Unlock, since the mapped pointer need not be valid
        // after it. The length is cut to the copy: with 100 bytes, a lock of 40 at offset 80
        // copies 20. Bytes outside the locked range keep what earlier locks wrote.
        if (locked_ && lockOffset_ < copy_.size()) {
            const std::uint32_t n = std::min<std::uint32_t>(lockSize_, std::uint32_t(copy_.size()) - lockOffset_);
            std::memcpy(copy_.data() + lockOffset_, locked_, n);
        }
        locked_ = nullptr;
        return inner_->Unlock();
    }
    plat::GpuVertexBuffer* Inner() const { return inner_; }
    const std::vector<std::uint8_t>& Copy() const { return copy_; }

private:
    plat::GpuVertexBuffer* inner_;
    std::vector<std::uint8_t> copy_;
    const std::uint8_t* locked_ = nullptr;
    std::uint32_t lockOffset_ = 0, lockSize_ = 0;
};

// The engine texture that holds a device texture.
const KestTextureSlot* TextureSlotOf(plat::GpuTexture* texture, KestHandle* handle)
{
    *handle = KEST_NONE;
    if (!texture) return nullptr;
    for (u32 i = 0; i < KestTexture::GetSlotCount(); ++i) {
        const KestTextureSlot* slot = KestTexture::GetSlot(i);
        if (slot && slot->texture == texture) {
            *handle = i;
            return slot;
        }
    }
    return nullptr;
}

// Turns a pair of blend factors into the number of its row in the table, so the order of the rows
// is part of the result: source alpha with one gives 2. A pair that is not listed gives -1. The
// loop's bound has to follow the number of rows.
i32 BlendType(std::uint32_t source, std::uint32_t destination)
{
    struct Pair {
        std::uint32_t source, destination;
    };
    static const Pair kTypes[] = {{plat::kBlendOne, plat::kBlendZero},
                                  {plat::kBlendSrcAlpha, plat::kBlendInvSrcAlpha},
                                  {plat::kBlendSrcAlpha, plat::kBlendOne},
                                  {plat::kBlendZero, plat::kBlendSrcColor},
                                  {plat::kBlendInvDestColor, plat::kBlendZero}};
    for (i32 t = 0; t < 5; ++t) {
        if (kTypes[t].source == source && kTypes[t].destination == destination) return t;
    }
    return -1;
}

// Where the parts of a vertex of `fvf` lie.
struct Layout {
    bool screen = false;
    std::uint32_t colour = 0;  // offset of the diffuse colour, 0 without one
    bool hasColour = false;
    std::uint32_t uv = 0;  // offset of the first coordinate pair
    bool hasUv = false;
};

// Walks the optional parts in the order they lie in memory, moving the offset past each one
// present. With diffuse, specular and a coordinate pair, the colour is at 16 and the pair at 24;
// with the pair alone it is at 16. A format without screen positions returns early, with no
// offsets worked out.
Layout LayoutOf(std::uint32_t fvf)
{
    Layout l;
    l.screen = (fvf & plat::kFvfPositionMask) == plat::kFvfXyzRhw;
    if (!l.screen) return l;
    // A transformed position is four floats, x, y, z and the reciprocal of w, so the next part
    // starts at byte 16.
    std::uint32_t at = 16;
    if (fvf & plat::kFvfDiffuse) {
        l.hasColour = true;
        l.colour = at;
        at += 4;
    }
    // The specular colour is not recorded, but its four bytes still push the coordinates back.
    if (fvf & plat::kFvfSpecular) at += 4;
    l.hasUv = ((fvf & plat::kFvfTexCountMask) >> plat::kFvfTexCountShift) > 0;
    l.uv = at;
    return l;
}

struct Point {
    float x, y, u, v;
    std::uint32_t colour;
};

// Copies byte by byte because the vertex data need not be aligned for floats. Parts the layout
// lacks stay zero. The layout must be one for screen positions, as x and y are read from the first
// eight bytes.
Point PointAt(const std::uint8_t* vertex, const Layout& l)
{
    Point p{};
    std::memcpy(&p.x, vertex, 4);
    std::memcpy(&p.y, vertex + 4, 4);
    if (l.hasColour) std::memcpy(&p.colour, vertex + l.colour, 4);
    if (l.hasUv) {
        std::memcpy(&p.u, vertex + l.uv, 4);
        std::memcpy(&p.v, vertex + l.uv + 4, 4);
    }
    return p;
}

// Compares the floats exactly and looks at the position alone: corners with different colours or
// texture coordinates still count as one place.
bool SamePlace(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

// How many corners two triangles share.
int Shared(const Point* a, const Point* b)
{
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (SamePlace(a[i], b[j])) {
                ++n;
                // Stops at the first match, so a corner of the first triangle counts once at most
                // and the result lies between 0 and 3.
                break;
            }
        }
    }
    return n;
}

// The recorder in front of the device.
class RecordingDevice final : public plat::GpuDevice {
public:
    explicit RecordingDevice(plat::GpuDevice* inner) : inner_(inner) {}

    void Release() override
    {
        // The wrapper owns the device it was given and goes with it at the first Release, so its
        // owner may call this once.
        inner_->Release();
        delete this;
    }
    plat::GpuResult TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
    plat::GpuResult Reset(const plat::GpuPresentParameters* p) override { return inner_->Reset(p); }
    plat::GpuResult Present(void* window) override
    {
        // The picture is read before the inner Present, as the back buffer's contents may be lost
        // once it has been shown. Clearing the request first makes it good for one attempt, even
        // if that fails.
        if (g_shootNext) {
            g_shootNext = false;
            Shoot();
        }
        return inner_->Present(window);
    }
    plat::GpuResult BeginScene() override { return inner_->BeginScene(); }
    plat::GpuResult EndScene() override { return inner_->EndScene(); }
    plat::GpuResult Clear(std::uint32_t count, const plat::GpuRect* rects, std::uint32_t flags, std::uint32_t colour,
                          float z, std::uint32_t stencil) override
    {
        return inner_->Clear(count, rects, flags, colour, z, stencil);
    }
    plat::GpuResult SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        // Keeps a shadow of the value for Base to read at the next draw. A state beyond the array
        // is not kept but still reaches the device.
        if (state < plat::kGpuStateCount) states_[state] = value;
        return inner_->SetRenderState(state, value);
    }
    plat::GpuResult SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        return inner_->SetSamplerState(stage, type, value);
    }
    plat::GpuResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        return inner_->SetTextureStageState(stage, type, value);
    }
    plat::GpuResult SetTexture(std::uint32_t stage, plat::GpuTexture* texture) override
    {
        // The other stages are not recorded. The pointer is compared with the slots' textures and
        // not followed, so no reference is held for it.
        if (stage == 0) texture0_ = texture;
        return inner_->SetTexture(stage, texture);
    }
    plat::GpuResult SetSoftwareVertexProcessing(bool on) override { return inner_->SetSoftwareVertexProcessing(on); }
    plat::GpuResult SetViewport(const plat::GpuViewport* v) override { return inner_->SetViewport(v); }
    plat::GpuResult SetScissorRect(const plat::GpuRect* r) override { return inner_->SetScissorRect(r); }
    plat::GpuResult SetTransform(std::uint32_t type, const float* m) override { return inner_->SetTransform(type, m); }
    plat::GpuResult SetDialogBoxMode(bool on) override { return inner_->SetDialogBoxMode(on); }
    plat::GpuResult GetDeviceCaps(plat::GpuCaps* caps) override { return inner_->GetDeviceCaps(caps); }
    plat::GpuResult CreateQuery(std::uint32_t type, plat::GpuQuery** q) override
    {
        return inner_->CreateQuery(type, q);
    }
    plat::GpuResult GetBackBuffer(std::uint32_t chain, std::uint32_t index, plat::GpuSurface** s) override
    {
        return inner_->GetBackBuffer(chain, index, s);
    }
    plat::GpuResult CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage,
                                  plat::GpuFormat format, std::uint32_t pool, plat::GpuTexture** t) override
    {
        return inner_->CreateTexture(w, h, levels, usage, format, pool, t);
    }
    plat::GpuResult CreateDepthStencilSurface(std::uint32_t w, std::uint32_t h, plat::GpuFormat format,
                                              std::uint32_t multiSample, std::uint32_t quality, bool discard,
                                              plat::GpuSurface** s) override
    {
        return inner_->CreateDepthStencilSurface(w, h, format, multiSample, quality, discard, s);
    }
    plat::GpuResult SetDepthStencilSurface(plat::GpuSurface* s) override { return inner_->SetDepthStencilSurface(s); }
    plat::GpuResult CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, std::uint32_t pool,
                                       plat::GpuVertexBuffer** buffer) override
    {
        const plat::GpuResult r = inner_->CreateVertexBuffer(length, usage, fvf, pool, buffer);
        // The caller gets the wrapper in place of the device's buffer, and from then on its locks
        // and its release go through the copy. On failure the output is left as the device set it.
        if (!plat::GpuFailed(r) && buffer && *buffer) *buffer = new TapVertexBuffer(*buffer, length);
        return r;
    }
    plat::GpuResult SetStreamSource(std::uint32_t stream, plat::GpuVertexBuffer* buffer, std::uint32_t offset,
                                    std::uint32_t stride) override
    {
        // The cast is unchecked: the buffer must come from this wrapper's CreateVertexBuffer, or
        // be null. The device has to be given its own buffer back, since it does not know the
        // wrapper.
        auto* tap = static_cast<TapVertexBuffer*>(buffer);
        if (stream == 0) {
            g_stream = tap;
            streamOffset_ = offset;
            streamStride_ = stride;
        }
        return inner_->SetStreamSource(stream, tap ? tap->Inner() : nullptr, offset, stride);
    }
    plat::GpuResult DrawPrimitive(std::uint32_t type, std::uint32_t start, std::uint32_t count) override
    {
        // The device draws first, so that a draw it refuses leaves no entry.
        const plat::GpuResult r = inner_->DrawPrimitive(type, start, count);
        if (!plat::GpuFailed(r) && g_stream) {
            const std::vector<std::uint8_t>& bytes = g_stream->Copy();
            const std::uint32_t n = plat::GpuVertexCount(type, count);
            // Widened to size_t so a large start times the stride does not overflow. With offset
            // 0, stride 28 and start 4 the first vertex is at byte 112, and six vertices need 280
            // bytes.
            const std::size_t first = streamOffset_ + std::size_t(start) * streamStride_;
            // A draw with stride 0, or one that reaches past the end of the copy, gets no entry.
            if (streamStride_ && first + std::size_t(n) * streamStride_ <= bytes.size())
                Record(type, n, bytes.data() + first, streamStride_);
        }
        return r;
    }
    plat::GpuResult SetFVF(std::uint32_t fvf) override
    {
        // Record decodes the vertices by this format, so it must be the one in force at the time
        // of the draw.
        fvf_ = fvf;
        return inner_->SetFVF(fvf);
    }
    plat::GpuResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices,
                                    std::uint32_t stride) override
    {
        const plat::GpuResult r = inner_->DrawPrimitiveUP(type, count, vertices, stride);
        // The vertices are read from the caller's own memory within this call; no buffer and no
        // stream state are involved.
        if (!plat::GpuFailed(r) && vertices)
            Record(type, plat::GpuVertexCount(type, count), static_cast<const std::uint8_t*>(vertices), stride);
        return r;
    }
    plat::GpuResult CreateRenderTarget(std::uint32_t w, std::uint32_t h, plat::GpuFormat format,
                                       std::uint32_t multiSample, std::uint32_t quality, bool lockable,
                                       plat::GpuSurface** s) override
    {
        return inner_->CreateRenderTarget(w, h, format, multiSample, quality, lockable, s);
    }
    plat::GpuResult CreateOffscreenPlainSurface(std::uint32_t w, std::uint32_t h, plat::GpuFormat format,
                                                std::uint32_t pool, plat::GpuSurface** s) override
    {
        return inner_->CreateOffscreenPlainSurface(w, h, format, pool, s);
    }
    plat::GpuResult SetRenderTarget(std::uint32_t index, plat::GpuSurface* s) override
    {
        return inner_->SetRenderTarget(index, s);
    }
    plat::GpuResult GetRenderTarget(std::uint32_t index, plat::GpuSurface** s) override
    {
        return inner_->GetRenderTarget(index, s);
    }
    plat::GpuResult GetDepthStencilSurface(plat::GpuSurface** s) override { return inner_->GetDepthStencilSurface(s); }
    plat::GpuResult StretchRect(plat::GpuSurface* source, const plat::GpuRect* sourceRect, plat::GpuSurface* target,
                                const plat::GpuRect* targetRect, std::uint32_t filter) override
    {
        return inner_->StretchRect(source, sourceRect, target, targetRect, filter);
    }
    plat::GpuResult ColorFill(plat::GpuSurface* s, const plat::GpuRect* rect, std::uint32_t colour) override
    {
        return inner_->ColorFill(s, rect, colour);
    }
    plat::GpuResult SetLight(std::uint32_t index, const plat::GpuLight* light) override
    {
        return inner_->SetLight(index, light);
    }
    plat::GpuResult LightEnable(std::uint32_t index, bool enable) override
    {
        return inner_->LightEnable(index, enable);
    }
    plat::GpuResult SetMaterial(const plat::GpuMaterial* m) override { return inner_->SetMaterial(m); }
    plat::GpuResult CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, plat::GpuFormat format,
                                      std::uint32_t pool, plat::GpuIndexBuffer** buffer) override
    {
        return inner_->CreateIndexBuffer(length, usage, format, pool, buffer);
    }
    plat::GpuResult SetIndices(plat::GpuIndexBuffer* buffer) override { return inner_->SetIndices(buffer); }
    plat::GpuResult DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                         std::uint32_t vertexCount, std::uint32_t startIndex,
                                         std::uint32_t count) override
    {
        const plat::GpuResult r =
            inner_->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, count);
        // Indexed draws are noted but not decoded: the entry carries the number of vertices and
        // the state of the draw, without a place on the screen.
        if (!plat::GpuFailed(r)) RecordUnread(vertexCount);
        return r;
    }
    plat::GpuResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                           std::uint32_t count, const void* indices, plat::GpuFormat indexFormat,
                                           const void* vertices, std::uint32_t stride) override
    {
        const plat::GpuResult r =
            inner_->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, count, indices, indexFormat, vertices, stride);
        if (!plat::GpuFailed(r)) RecordUnread(vertexCount);
        return r;
    }

private:
    // What every entry of a draw shares: the texture and the blend states.
    GameDraw Base() const
    {
        GameDraw d;
        // The handle is written even when no slot is found, as KEST_NONE; the name is then left at
        // its default.
        if (const KestTextureSlot* slot = TextureSlotOf(texture0_, &d.handle)) d.texture = slot->name;
        d.alphaBlend = states_[plat::kRsAlphaBlendEnable] != 0;
        // Worked out whether or not blending is on, so a test has to read it together with
        // alphaBlend.
        d.blend = BlendType(states_[plat::kRsSrcBlend], states_[plat::kRsDestBlend]);
        return d;
    }

    void RecordUnread(std::uint32_t vertices)
    {
        GameDraw d = Base();
        d.corners = vertices;
        g_draws.push_back(d);
    }

    // One entry for the points given: their bounding box, their texels.
    void RecordShape(const Point* points, std::uint32_t count, const GameDraw& base)
    {
        GameDraw d = base;
        d.screen = true;
        d.corners = count;
        float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        float u0 = points[0].u, v0 = points[0].v, u1 = u0, v1 = v0;
        for (std::uint32_t i = 1; i < count; ++i) {
            x0 = std::min(x0, points[i].x), x1 = std::max(x1, points[i].x);
            y0 = std::min(y0, points[i].y), y1 = std::max(y1, points[i].y);
            u0 = std::min(u0, points[i].u), u1 = std::max(u1, points[i].u);
            v0 = std::min(v0, points[i].v), v1 = std::max(v1, points[i].v);
        }
        d.position = {x0, y0, x1 - x0, y1 - y0};
        // The first corner speaks for the whole shape; a gradient across the corners does not show
        // in the entry.
        d.colour = points[0].colour;
        KestHandle h = KEST_NONE;
        if (const KestTextureSlot* slot = TextureSlotOf(texture0_, &h)) {
            // Coordinates run from 0 to 1 over the image, so the image's size turns them into
            // texels: u from 0.25 to 0.5 on a width of 128 gives a start of 32 and a width of 32.
            // As the smaller value comes first, a mirrored picture gives the same source as an
            // unmirrored one. Without a slot the source keeps its default.
            const float w = float(slot->imageWidth), ht = float(slot->imageHeight);
            d.source = {u0 * w, v0 * ht, (u1 - u0) * w, (v1 - v0) * ht};
        }
        g_draws.push_back(d);
    }

    // Splits one draw call into shapes. A list of 12 vertices that forms two quads gives two
    // entries, while a fan or strip gives one. Vertices not in screen space, lines, points and
    // calls with fewer than three vertices give a single entry with just the count.
    void Record(std::uint32_t type, std::uint32_t n, const std::uint8_t* vertices, std::uint32_t stride)
    {
        const GameDraw base = Base();
        const Layout layout = LayoutOf(fvf_);
        const bool triangles =
            type == plat::kPtTriangleList || type == plat::kPtTriangleFan || type == plat::kPtTriangleStrip;
        if (!layout.screen || !triangles || n < 3) {
            GameDraw d = base;
            d.corners = n;
            g_draws.push_back(d);
            return;
        }
        std::vector<Point> points(n);
        for (std::uint32_t i = 0; i < n; ++i) points[i] = PointAt(vertices + std::size_t(i) * stride, layout);
        if (type != plat::kPtTriangleList) {
            // The immediate drawer's fans and strips are one shape each.
            RecordShape(points.data(), n, base);
            return;
        }
        // A list: two triangles that share an edge are one quad.
        for (std::uint32_t t = 0; t + 3 <= n;) {
            const Point* a = &points[t];
            // Exactly two shared corners make an edge; three would be the same triangle drawn
            // twice, which stays two entries. The step depends on the outcome: with 9 vertices, a
            // lone triangle moves on by 3 and the pair behind it is still found as a quad.
            if (t + 6 <= n && Shared(a, a + 3) == 2) {
                RecordShape(a, 6, base);
                // RecordShape has just counted six vertices, two of them repeats; the entry it
                // appended is still the last one, and a quad has four corners.
                g_draws.back().corners = 4;
                t += 6;
            } else {
                RecordShape(a, 3, base);
                t += 3;
            }
        }
    }

    // Copies the back buffer into g_shot. Any failure leaves g_shotTaken false, and the surface,
    // once obtained, is released on either path.
    void Shoot()
    {
        plat::GpuSurface* back = nullptr;
        if (plat::GpuFailed(inner_->GetBackBuffer(0, 0, &back)) || !back) return;
        plat::GpuSurfaceDesc desc{};
        plat::GpuLockedRect locked{};
        // The lock is tried after the description has been read, so the unlock below is reached
        // just when the lock succeeded.
        if (!plat::GpuFailed(back->GetDesc(&desc)) && !plat::GpuFailed(back->LockRect(&locked, 0))) {
            g_shot.width = desc.width;
            g_shot.height = desc.height;
            g_shot.pixels.resize(std::size_t(desc.width) * desc.height);
            for (std::uint32_t y = 0; y < desc.height; ++y) {
                // Rows are the pitch apart in bytes, which may be more than the width times four;
                // the copy is packed without gaps. Pixels are read as 32 bits, so the back buffer
                // must have such a format.
                const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.bits) +
                                                                         std::size_t(y) * std::uint32_t(locked.pitch));
                for (std::uint32_t x = 0; x < desc.width; ++x)
                    g_shot.pixels[std::size_t(y) * desc.width + x] = row[x] & 0x00FFFFFF;
            }
            g_shotTaken = true;
            back->UnlockRect();
        }
        back->Release();
    }

    plat::GpuDevice* inner_;
    // Starts at zero, so Base reads zero for a state that has not been set through this wrapper.
    std::uint32_t states_[plat::kGpuStateCount] = {};
    plat::GpuTexture* texture0_ = nullptr;
    std::uint32_t fvf_ = 0;
    std::uint32_t streamOffset_ = 0, streamStride_ = 0;
};

}  // namespace

// The result takes over the device given: releasing it releases both. Calls made on the inner
// device directly are not recorded.
plat::GpuDevice* TapDevice(plat::GpuDevice* device)
{
    return new RecordingDevice(device);
}

// Returns the live list, not a copy: later draws add to it and ClearDraws empties it, so a
// reference to one entry does not outlast the next draw.
const std::vector<GameDraw>& RecordedDraws()
{
    return g_draws;
}

// Forgets the entries but not the state the device wrapper keeps, so the next draw is still
// recorded with its texture and blending.
void ClearDraws()
{
    g_draws.clear();
}

// Has to be called before the Present whose picture is wanted. The previous shot is dropped at
// once, so TakeShot cannot hand out an old picture for the new request.
void ShootNextPresent()
{
    g_shootNext = true;
    g_shotTaken = false;
    g_shot = {};
}

// Does not use the shot up: further calls give the same picture until the next request. When there
// is none, the caller's shot is emptied and the result is false.
bool TakeShot(GameShot* shot)
{
    *shot = g_shotTaken ? g_shot : GameShot{};
    return g_shotTaken;
}

}  // namespace game_test

// Needs width times height pixels, as Shoot stores them. An empty shot returns false before any
// file is written.
bool GameShot::SavePng(const std::string& path) const
{
    if (pixels.empty()) return false;
    std::vector<u32> argb(pixels.size());
    // Shoot cleared the top byte, which as alpha would make the picture fully transparent;
    // 0x00123456 becomes the opaque 0xFF123456.
    for (size_t i = 0; i < pixels.size(); ++i) argb[i] = pixels[i] | 0xFF000000u;
    return plat::GpuWritePng(path, argb.data(), width, height);
}
