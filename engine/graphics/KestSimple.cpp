/*
 * Draws 2D shapes at once through one small dynamic vertex buffer: a shape is built in
 * virtual-screen pixels and texels, converted in place, copied into the buffer and drawn without
 * depth test or culling. Filled fans go through DrawPolygon to DrawFan, outlines through DrawStrip
 * to DrawLineStripUntextured, while the 3D box sends its lines straight from memory. The buffer
 * hangs on the block given to Initialize, which must come first, and is dropped and remade around
 * a device reset through two Kest3D hooks. Without a buffer the 2D draws do nothing.
 */
#include "KestSimple.h"

#include <algorithm>
#include <cstring>

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMath.h"
#include "KestMatrix.h"
#include "KestSystemCore.h"
#include "KestTexture.h"
#include "KestVector2.h"
#include "KestVector3.h"

namespace {

KestSimpleBlock* s_block = nullptr;

constexpr u32 kStride = sizeof(KestVertex2D);
constexpr u32 kBufferBytes = KEST_SIMPLE_VERTICES * kStride;  // 13312
constexpr u32 kBufferUsage = plat::kUsageDynamic | plat::kUsageWriteOnly;

// The ellipse: 129 rim points 512 angle units apart, the last on the first.
constexpr u32 kRimPoints = 129;
// A full turn is 65536 units, so 128 steps of 512 come back to the start and the 129th point
// closes the rim.
constexpr i32 kRimStep = 512;
KestVertex2D s_circleFrame[kRimPoints];
// The fan's centre followed by the rim, 130 vertices, which fits the buffer's 256. Both arrays are
// shared scratch space that a draw converts in place, so they are refilled on each call and must
// not serve two calls at once.
KestVertex2D s_circle[kRimPoints + 1];

// The box outline's vertex: position and colour.
struct BoxVertex {
    f32 x, y, z;
    u32 colour;
};
constexpr u32 kBoxFvf = plat::kFvfXyz | plat::kFvfDiffuse;
constexpr u32 kBoxEdges = 12;

// A fan needs three vertices, a strip two; the buffer holds no more than
// its 256, and the vertex record no more than four textures.
constexpr u32 kMinFan = 3;
constexpr u32 kMinStrip = 2;

u32 TextureCount(const KestHandle* textures, u32 count)
{
    return textures ? std::min(count, KEST_SIMPLE_TEXTURES) : 0;
}

bool FitsBuffer(u32 count, u32 minimum)
{
    return count >= minimum && count <= KEST_SIMPLE_VERTICES;
}

// Stores the new buffer without looking at the old one, so a caller holding one must release it
// first. s_block has to be set already, and on failure the block is left as it was.
plat::GpuResult CreateBuffer()
{
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device) return plat::kGpuErrInvalidCall;
    plat::GpuVertexBuffer* buffer = nullptr;
    const plat::GpuResult r =
        device->CreateVertexBuffer(kBufferBytes, kBufferUsage, KEST_FVF_VERTEX2D, plat::kPoolDefault, &buffer);
    if (r != plat::kGpuOk) return r;
    if (!buffer) return plat::kGpuErrInvalidCall;
    s_block->buffer = buffer;
    return plat::kGpuOk;
}

void ReleaseBuffer()
{
    if (s_block && s_block->buffer) {
        s_block->buffer->Release();
        s_block->buffer = nullptr;
    }
}

KestVertex2D Point(f32 x, f32 y, KestColor colour)
{
    return KestVertex2DAt(x, y, 0.0f, 1.0f, colour);
}

// Treats the four u/v pairs as eight floats in a row from u0: pair 2 starts at float 4. The vertex
// record must keep them adjacent and in that order.
f32* Pair(KestVertex2D& v, u32 k)
{
    return &v.u0 + 2 * k;
}

// Half a pixel back, then the virtual-screen scale, in place.
void ToScreen(KestVertex2D& v)
{
    // The shift is taken before the scale, so it is half a virtual pixel: x 100 goes to ScaleX as
    // 99.5. Running this twice on one vertex would shift and scale it twice.
    v.x = KestSystemCore::ScaleX(v.x - 0.5f);
    v.y = KestSystemCore::ScaleY(v.y - 0.5f);
}

// The four corners of rect turned by angle about its centre, in the order
// top left, top right, bottom right, bottom left (for angle 0).
void RectCorners(const KestRect& rect, i32 angle, KestColor colour, KestVertex2D* out)
{
    const f32 hw = rect.w * 0.5f, hh = rect.h * 0.5f;
    const f32 corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (u32 k = 0; k < 4; ++k) {
        f32 v[2] = {corners[k][0], corners[k][1]};
        KestMath::RotateVector2D(v, angle);
        // The corner is turned around the origin and then moved back to the centre. At angle 0 a
        // rect at (10, 20) sized 100 x 40 has its first corner at 10 + 50 - 50 = 10 and 20 - 20 +
        // 20 = 20.
        out[k] = Point((rect.x + hw) + v[0], (rect.y + v[1]) + hh, colour);
    }
}

// The three corners of the triangle: straight up, lower left, lower right.
void TriangleCorners(const KestVector2& centre, f32 radius, i32 angle, KestColor colour, KestVertex2D* out)
{
    // In units of 65536 a turn these are 270, about 150 and about 30 degrees. With y downwards,
    // the sine of -1 at 270 degrees puts the first corner above the centre.
    const i32 angles[3] = {angle + 49152, angle + 27306, angle + 5461};
    for (u32 k = 0; k < 3; ++k) {
        out[k] =
            Point(centre.x + KestMath::Cos(angles[k]) * radius, centre.y + KestMath::Sin(angles[k]) * radius, colour);
    }
}

void RimPoints(const KestVector2& centre, f32 radiusX, f32 radiusY, KestColor colour, KestVertex2D* out)
{
    for (u32 i = 0; i < kRimPoints; ++i) {
        const i32 a = static_cast<i32>(i) * kRimStep;
        out[i] = Point(centre.x + KestMath::Cos(a) * radiusX, centre.y + KestMath::Sin(a) * radiusY, colour);
    }
}

// The states every immediate 2D draw sets, then the stream.
void SetDrawStates()
{
    Kest3D::SetRenderState(KestRS::ZEnable, KestZB::False);
    Kest3D::SetRenderState(KestRS::CullMode, KestCull::None);
    Kest3D::SetSoftwareVertexProcessing(0, 0);
    plat::GpuDevice* device = Kest3D::GetDevice();
    device->SetStreamSource(0, s_block->buffer, 0, kStride);
    device->SetFVF(KEST_FVF_VERTEX2D);
}

void UnbindStages()
{
    for (i32 stage = 0; stage < static_cast<i32>(KEST_SIMPLE_TEXTURES); ++stage) Kest3D::SetTexture(stage, KEST_NONE);
}

void BindStages(const KestHandle* textures, u32 textureCount)
{
    textureCount = TextureCount(textures, textureCount);
    // All four stages are written, the unused ones with KEST_NONE, so a texture from an earlier
    // draw cannot show up in this one.
    for (u32 k = 0; k < KEST_SIMPLE_TEXTURES; ++k) {
        Kest3D::SetTexture(static_cast<i32>(k), k < textureCount ? textures[k] : KEST_NONE);
    }
}

// Texels to UV and the screen step (in place), then the vertices into the
// buffer.
bool FillBuffer(KestVertex2D* vertices, u32 count, const KestHandle* textures, u32 textureCount)
{
    // The lock comes first, so a failure leaves the caller's vertices unconverted.
    void* out = KestSimple::Lock(count, kStride);
    if (!out) return false;
    // Both conversions work on the caller's array, which therefore holds UVs and screen positions
    // afterwards; drawing the same array again without refilling it would convert it twice.
    KestSimple::ConvertTexelsToUV(vertices, count, textures, textureCount);
    for (u32 i = 0; i < count; ++i) ToScreen(vertices[i]);
    std::memcpy(out, vertices, static_cast<size_t>(count) * kStride);
    KestSimple::Unlock();
    return true;
}

// Copies the points into the buffer after the screen step (in place) and
// draws them as a strip of n - 1 lines.
void DrawStrip(KestVertex2D* points, u32 count)
{
    if (!FitsBuffer(count, kMinStrip)) return;
    void* out = KestSimple::Lock(count, kStride);
    if (!out) return;
    for (u32 i = 0; i < count; ++i) ToScreen(points[i]);
    std::memcpy(out, points, static_cast<size_t>(count) * kStride);
    KestSimple::Unlock();
    KestSimple::DrawLineStripUntextured(count);
}

}  // namespace

bool KestSimple::Initialize(KestSimpleBlock* block)
{
    KestLog::WriteHeading("KestSimpleクラスの初期化");
    s_block = block;
    const plat::GpuResult r = CreateBuffer();
    if (r != plat::kGpuOk) {
        KestLog::WriteRed("頂点バッファの生成に失敗 [%s]", Kest3D::GetErrorText(r));
        return false;
    }
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_SIMPLE] = &KestSimple::OnLostDevice;
    links.onResetDevice[KEST3D_SIMPLE] = &KestSimple::OnResetDevice;
    return true;
}

void KestSimple::Finalize()
{
    if (!s_block) return;
    KestLog::WriteHeading("KestSimpleクラスの解放");
    ReleaseBuffer();
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_SIMPLE] = nullptr;
    links.onResetDevice[KEST3D_SIMPLE] = nullptr;
    s_block = nullptr;
}

void KestSimple::OnLostDevice()
{
    // A default-pool buffer has to be gone before the device can be reset; until OnResetDevice
    // makes a new one, Lock returns null and the 2D draws drop out.
    ReleaseBuffer();
}

void KestSimple::OnResetDevice()
{
    if (!s_block) return;
    ReleaseBuffer();
    const plat::GpuResult r = CreateBuffer();
    if (r != plat::kGpuOk) KestLog::WriteRed("頂点バッファの生成に失敗 [%s]", Kest3D::GetErrorText(r));
}

void* KestSimple::Lock(u32 count, u32 stride)
{
    if (!s_block || !s_block->buffer) return nullptr;
    // Multiplied in 64 bits, so that a huge count cannot wrap to a small size: 0x10000000 x 16
    // would be 0 in 32 bits. 256 vertices of 52 bytes give 13312 and just fit.
    const u64 bytes = u64{count} * stride;
    if (bytes == 0 || bytes > kBufferBytes) return nullptr;
    void* data = nullptr;
    // Discarding gives up the earlier contents, so a caller must write every vertex it is going to
    // draw. A successful lock needs an Unlock before the draw.
    if (s_block->buffer->Lock(0, static_cast<u32>(bytes), &data, plat::kLockDiscard) != plat::kGpuOk) return nullptr;
    return data;
}

void KestSimple::Unlock()
{
    if (s_block && s_block->buffer) s_block->buffer->Unlock();
}

void KestSimple::ConvertTexelsToUV(KestVertex2D* vertices, u32 count, const KestHandle* textures, u32 textureCount)
{
    if (!vertices) return;
    textureCount = TextureCount(textures, textureCount);
    for (u32 i = 0; i < count; ++i) {
        for (u32 k = 0; k < textureCount; ++k) {
            f32* uv = Pair(vertices[i], k);
            uv[0] = KestTexture::PixelToU(textures[k], uv[0]);
            uv[1] = KestTexture::PixelToV(textures[k], uv[1]);
        }
    }
}

void KestSimple::DrawPolygon(KestVertex2D* vertices, u32 count, const KestHandle* textures, u32 textureCount)
{
    if (!vertices || !FitsBuffer(count, kMinFan) || !FillBuffer(vertices, count, textures, textureCount)) return;
    DrawFan(count, textures, textureCount);
}

void KestSimple::DrawTriangleList(KestVertex2D* vertices, u32 count, const KestHandle* textures, u32 textureCount)
{
    // Left-over vertices are dropped before the size check: 8 become 6, 2 become 0 and are
    // refused, and 257 become 255, which still fits as 85 triangles.
    count -= count % 3;
    if (!vertices || !FitsBuffer(count, kMinFan) || !FillBuffer(vertices, count, textures, textureCount)) return;
    BindStages(textures, textureCount);
    SetDrawStates();
    Kest3D::GetDevice()->DrawPrimitive(plat::kPtTriangleList, 0, count / 3);
    KestSystemCore::AddPolygonCount(count / 3);
}

void KestSimple::DrawFan(u32 count, const KestHandle* textures, u32 textureCount)
{
    // Relies on the buffer having been filled with count vertices since the last discard; 4
    // vertices make 2 triangles around the first.
    if (!s_block || !s_block->buffer || !FitsBuffer(count, kMinFan)) return;
    BindStages(textures, textureCount);
    SetDrawStates();
    Kest3D::GetDevice()->DrawPrimitive(plat::kPtTriangleFan, 0, count - 2);
    KestSystemCore::AddPolygonCount(count - 2);
}

void KestSimple::DrawRectRotate(const KestRect& rect, i32 angle, const KestRect* sources, KestColor colour,
                                const KestHandle* textures, u32 textureCount)
{
    KestVertex2D quad[4];
    RectCorners(rect, angle, colour, quad);
    // Without source rects the quad is drawn in plain colour, even if textures were passed.
    textureCount = sources ? TextureCount(textures, textureCount) : 0;
    for (u32 k = 0; k < textureCount; ++k) {
        const KestRect& s = sources[k];
        const f32 texels[4][2] = {{s.x, s.y}, {s.x + s.w, s.y}, {s.x + s.w, s.y + s.h}, {s.x, s.y + s.h}};
        for (u32 i = 0; i < 4; ++i) {
            Pair(quad[i], k)[0] = texels[i][0];
            Pair(quad[i], k)[1] = texels[i][1];
        }
    }
    DrawPolygon(quad, 4, textures, textureCount);
}

void KestSimple::DrawTriangle(const KestVector2& centre, f32 radius, i32 angle, const f32* texels, KestColor colour,
                              const KestHandle* textures, u32 textureCount)
{
    KestVertex2D triangle[3];
    TriangleCorners(centre, radius, angle, colour, triangle);
    textureCount = texels ? TextureCount(textures, textureCount) : 0;
    for (u32 k = 0; k < textureCount; ++k) {
        for (u32 i = 0; i < 3; ++i) {
            // Six floats per texture, two per corner: texture 1, corner 2 reads texels 10 and 11.
            Pair(triangle[i], k)[0] = texels[k * 6 + i * 2];
            Pair(triangle[i], k)[1] = texels[k * 6 + i * 2 + 1];
        }
    }
    DrawPolygon(triangle, 3, textures, textureCount);
}

void KestSimple::DrawCircle(const KestVector2& centre, f32 radiusX, f32 radiusY, i32 angle, const KestRect* sources,
                            KestColor colour, const KestHandle* textures, u32 textureCount)
{
    s_circle[0] = Point(centre.x, centre.y, colour);
    RimPoints(centre, radiusX, radiusY, colour, s_circle + 1);
    textureCount = sources ? TextureCount(textures, textureCount) : 0;
    for (u32 k = 0; k < textureCount; ++k) {
        const KestRect& s = sources[k];
        Pair(s_circle[0], k)[0] = s.x + s.w * 0.5f;
        Pair(s_circle[0], k)[1] = s.y + s.h * 0.5f;
        for (u32 i = 0; i < kRimPoints; ++i) {
            // The rim stays put and the angle is taken off the texture lookup, so the picture
            // turns inside the ellipse. With a 64 x 64 source at (0, 0) and angle 16384, the
            // rightmost rim point looks up -16384 and gets texel (32, 0), the top of the picture:
            // a quarter turn clockwise.
            const i32 a = static_cast<i32>(i) * kRimStep - angle;
            Pair(s_circle[i + 1], k)[0] = (KestMath::Cos(a) * 0.5f + 0.5f) * s.w + s.x;
            Pair(s_circle[i + 1], k)[1] = (KestMath::Sin(a) * 0.5f + 0.5f) * s.h + s.y;
        }
    }
    DrawPolygon(s_circle, kRimPoints + 1, textures, textureCount);
}

void KestSimple::DrawLineStrip(KestVertex2D* vertices, u32 count)
{
    if (vertices) DrawStrip(vertices, count);
}

void KestSimple::DrawTriangleFrame(const KestVector2& centre, f32 radius, i32 angle, KestColor colour)
{
    KestVertex2D points[4];
    TriangleCorners(centre, radius, angle, colour, points);
    // Closed before DrawStrip, whose in-place conversion then touches both copies once and keeps
    // them equal.
    points[3] = points[0];
    DrawStrip(points, 4);
}

void KestSimple::DrawRectRotateFrame(const KestRect& rect, i32 angle, KestColor colour)
{
    KestVertex2D points[5];
    RectCorners(rect, angle, colour, points);
    points[4] = points[0];
    DrawStrip(points, 5);
}

void KestSimple::DrawCircleFrame(const KestVector2& centre, f32 radiusX, f32 radiusY, KestColor colour)
{
    RimPoints(centre, radiusX, radiusY, colour, s_circleFrame);
    DrawStrip(s_circleFrame, kRimPoints);
}

void KestSimple::DrawLineStripUntextured(u32 count)
{
    if (!s_block || !s_block->buffer || !FitsBuffer(count, kMinStrip)) return;
    UnbindStages();
    SetDrawStates();
    Kest3D::GetDevice()->DrawPrimitive(plat::kPtLineStrip, 0, count - 1);
    KestSystemCore::AddPolygonCount(count - 1);
}

void KestSimple::DrawBox3D(const KestVector3& a, const KestVector3& b, const KestMatrix& world, KestColor colour)
{
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!s_block || !device) return;
    BoxVertex edges[kBoxEdges * 2];
    u32 n = 0;
    auto edge = [&](f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
        edges[n++] = {x0, y0, z0, colour};
        edges[n++] = {x1, y1, z1, colour};
    };
    for (const f32 z : {a.z, b.z}) {
        for (const f32 y : {a.y, b.y}) edge(a.x, y, z, b.x, y, z);
    }
    for (const f32 z : {a.z, b.z}) {
        for (const f32 x : {a.x, b.x}) edge(x, a.y, z, x, b.y, z);
    }
    for (const f32 y : {a.y, b.y}) {
        for (const f32 x : {a.x, b.x}) edge(x, y, a.z, x, y, b.z);
    }
    // These are untransformed positions, unlike the 2D vertices, so the device's current view and
    // projection apply as well as this world matrix, which stays set afterwards.
    device->SetTransform(plat::kTsWorld, world.Get());
    Kest3D::SetRenderState(KestRS::Lighting, 0);
    Kest3D::SetRenderState(KestRS::ZEnable, KestZB::True);
    Kest3D::SetRenderState(KestRS::CullMode, KestCull::None);
    device->SetSoftwareVertexProcessing(true);
    device->SetFVF(kBoxFvf);
    UnbindStages();
    device->DrawPrimitiveUP(plat::kPtLineList, kBoxEdges, edges, sizeof(BoxVertex));
    KestSystemCore::AddPolygonCount(kBoxEdges);
}
