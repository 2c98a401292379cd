/*
 * Builds squares, rings, cylinders and ribbons on the CPU and pushes them as triangles into a
 * KestPrimitive3D buffer. Each sprite slot owns one such buffer and remembers a texture handle per
 * stage. The draw calls turn texel rectangles into coordinates with the textures attached at that
 * moment, so AttachTexture has to come before them. Shapes gather in the buffer until Rendering
 * binds the textures and draws them all together; ResetBuffer and Update are passed straight to
 * the buffer.
 */
#include "KestSprite3D.h"

#include "Kest3D.h"
#include "Kest3DManager.h"
#include "KestLog.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestPrimitive3D.h"
#include "KestSlotTable.h"
#include "KestTexture.h"

namespace {

using Manager = Kest3DManager<KestSprite3DBlock>;

const Kest3DManagerTexts kTexts{{"KestSprite3Dクラスの初期化", "スプライト用メモリ確保",
                                 "　　　最大スプライト数 [ %u ]", "　　　スプライト用メモリの確保に失敗"},
                                "KestSprite3Dクラスの解放",
                                "Sprite3D"};

KestSprite3DSlot* Used(KestHandle h)
{
    return Manager::Used(h);
}

void ResetSlot(KestSprite3DSlot& slot)
{
    // The clear has to come first, or it would wipe the KEST_NONE values that mark the buffer and
    // textures as absent.
    KestSlots_Clear(&slot);
    slot.buffer = KEST_NONE;
    for (KestHandle& t : slot.textures) t = KEST_NONE;
}

// The texture coordinates of one stage: u left and right, v top and bottom.
struct StageUV {
    f32 uL, uR, vT, vB;
};

// The coordinates of each stage's rectangle on its own texture; the v of
// rings and cylinders are scaled in texels first.
void StageCoordinates(const KestSprite3DSlot& slot, const KestRect* rects, u32 stages, f32 vScale, StageUV* out)
{
    const f32 o = KestTexture::GetTexelOffset();
    // With 0 stages nothing is read, which lets callers pass null rects. Each edge is moved
    // inwards by the offset: if it were 0.5, a rectangle at x 16 with width 32 would run from 16.5
    // to 47.5.
    for (u32 s = 0; s < stages; ++s) {
        const KestHandle t = slot.textures[s];
        const KestRect& r = rects[s];
        out[s].uL = KestTexture::PixelToU(t, r.x + o);
        out[s].uR = KestTexture::PixelToU(t, r.x + r.w - o);
        // The scale multiplies the whole position, y included: for y 0, height 64, offset 0.5 and
        // vScale 2 the rows run from 1 to 127.
        out[s].vT = KestTexture::PixelToV(t, (r.y + o) * vScale);
        out[s].vB = KestTexture::PixelToV(t, (r.y + r.h - o) * vScale);
    }
}

// Keeps the loops within the callers' StageUV arrays, which have KEST_SPRITE3D_STAGES entries.
u32 ClampStages(u32 stages)
{
    return stages > KEST_SPRITE3D_STAGES ? KEST_SPRITE3D_STAGES : stages;
}

// A vertex at p with a colour; stage s gets (u, v) chosen by the corner.
enum Corner { kLT, kRT, kRB, kLB };

KestVertex3D Vertex(const KestVector3& p, KestColor colour, const StageUV* uv, u32 stages, Corner corner)
{
    KestVertex3D v{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.colour = colour;
    // Relies on the vertex holding its pairs as consecutive floats from u0 on: stage 2 is written
    // at 4 and 5. Pairs past stages keep the zeros of the initialiser.
    f32* pairs = &v.u0;
    for (u32 s = 0; s < stages; ++s) {
        const bool left = corner == kLT || corner == kLB;
        const bool top = corner == kLT || corner == kRT;
        pairs[2 * s] = left ? uv[s].uL : uv[s].uR;
        pairs[2 * s + 1] = top ? uv[s].vT : uv[s].vB;
    }
    return v;
}

// Four corners a, b, c, d pushed as the triangles (a, b, c) and (c, d, a).
void PushQuad(KestHandle buffer, const KestVertex3D& a, const KestVertex3D& b, const KestVertex3D& c,
              const KestVertex3D& d)
{
    const KestVertex3D v[6] = {a, b, c, c, d, a};
    // The count is in triangles, so 2 stands for the six vertices.
    KestPrimitive3D::Push(buffer, v, 2);
}

// A corner moved by the upper 3x3 of the transform's world (and its
// translation when asked), then by (x, y, z).
KestVector3 Place(f32 px, f32 py, f32 pz, const KestTransform* t, bool translate, f32 x, f32 y, f32 z)
{
    KestVector3 p(px, py, pz);
    if (t) {
        // Squares ask for the translation; rings and cylinders do not, and are positioned by (x,
        // y, z) alone. With a transform that only moves by 5 along x, and x 10, a square is
        // centred at 15 but a ring at 10.
        if (translate) {
            p.Transform(&t->world);
        } else {
            p.TransformNormal(&t->world);
        }
    }
    return KestVector3(p.x + x, p.y + y, p.z + z);
}

// Segment i of n: its angles, starting a quarter turn back from 0.
void SegmentAngles(i32 i, i32 n, i32* a0, i32* a1)
{
    *a0 = static_cast<i32>((i64(i) * 65536) / n) - 16384;
    *a1 = static_cast<i32>((i64(i + 1) * 65536) / n) - 16384;
}

enum class RibbonPlane { XY, YZ, XZ };

void DrawRibbon(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* width, const u32* angle,
                const KestColor* colour, u32 n, const KestRect* rect, RibbonPlane plane)
{
    const KestSprite3DSlot* slot = Used(sprite);
    // At least two points are needed: one gives no segment, and the v step below divides by n - 1.
    if (!slot || n < 2 || !x || !y || !z || !width || !angle || !colour || !rect) return;
    StageUV uv;
    StageCoordinates(*slot, rect, 1, 1.0f, &uv);
    // The two edges of the ribbon at point i, and its v there.
    auto edges = [&](u32 i, KestVertex3D* a, KestVertex3D* b) {
        // width is measured from the centre line to an edge, as w is both subtracted and added:
        // width 3 gives a ribbon 6 across. At angle 0 the edge runs along y in the XY and YZ
        // planes and along z in XZ.
        f32 w[2] = {0.0f, width[i]};
        KestMath::RotateVector2D(w, static_cast<i32>(angle[i]));
        KestVector3 pa(0, 0, 0), pb(0, 0, 0);
        switch (plane) {
            case RibbonPlane::XY:
                pa.Set(x[i] - w[0], y[i] - w[1], z[i]);
                pb.Set(x[i] + w[0], y[i] + w[1], z[i]);
                break;
            case RibbonPlane::YZ:
                pa.Set(x[i], y[i] - w[1], z[i] - w[0]);
                pb.Set(x[i], y[i] + w[1], z[i] + w[0]);
                break;
            case RibbonPlane::XZ:
                pa.Set(x[i] - w[0], y[i], z[i] - w[1]);
                pb.Set(x[i] + w[0], y[i], z[i] + w[1]);
                break;
        }
        // v is spread by point index, not by distance: five points get 0, 1/4, 1/2, 3/4 and 1 of
        // the way from vT to vB. It replaces the vT that Vertex gives both edges.
        const f32 v = uv.vT + static_cast<f32>(i) * (uv.vB - uv.vT) / static_cast<f32>(n - 1);
        *a = Vertex(pa, colour[i], &uv, 1, kLT);
        *b = Vertex(pb, colour[i], &uv, 1, kRT);
        a->v0 = v;
        b->v0 = v;
    };
    KestVertex3D a, b, c, d;
    edges(0, &a, &b);
    // Each step reuses the previous edge pair as its start, so neighbouring segments meet exactly.
    // Five points make four segments, or 24 vertices.
    for (u32 i = 0; i + 1 < n; ++i) {
        edges(i + 1, &c, &d);
        const KestVertex3D v[6] = {a, b, c, c, d, b};
        KestPrimitive3D::Push(slot->buffer, v, 2);
        a = c;
        b = d;
    }
}

}  // namespace

bool KestSprite3D::Initialize(KestSprite3DBlock* block)
{
    if (!Manager::Start(block, kTexts)) return false;
    // The slots must hold KEST_NONE handles before any is taken; this runs only once Start has
    // succeeded.
    for (u32 i = 0; i < block->count; ++i) ResetSlot(block->table[i]);
    return true;
}

void KestSprite3D::Finalize()
{
    // Going through Delete hands each sprite's buffer back too, instead of only dropping its
    // handle.
    Manager::Stop(kTexts, [](KestSprite3DSlot&, KestHandle h) { Delete(h); });
}

void KestSprite3D::SetMaxCount(u32 count)
{
    Manager::SetCount(count);
}

KestHandle KestSprite3D::Create(u32 vertexCount, u32 vertexType)
{
    KestLog::WriteBlue("KestSprite3D::Create");
    const KestHandle h = AllocSlot();
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きスプライトが見つかりませんでした。");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestSprite3DSlot& slot = *Manager::At(h);
    KestLog::Write("[ No.%u ] : ", h);
    KestLog::Write("スプライト用プリミティブ取得 { ");
    KestLog::NewLine();
    KestLog::Write("　　");
    // vertexCount is the buffer's capacity in vertices: a square takes six, so 600 hold 100
    // squares. vertexType is the number of texture pairs kept, so stages drawn beyond it are lost;
    // a type above 4 is refused there and ends in the failure branch below.
    slot.buffer = KestPrimitive3D::Create(vertexCount, vertexType);
    if (slot.buffer == KEST_NONE) {
        // The caller gets no handle, so the slot is given back at once.
        KestLog::WriteRed("空きプリミティブが見つかりませんでした。");
        KestLog::NewLine();
        ResetSlot(slot);
        return KEST_NONE;
    }
    KestLog::Write(" } : ");
    slot.vertexType = vertexType;
    slot.vertexCount = vertexCount;
    for (KestHandle& t : slot.textures) t = KEST_NONE;
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

void KestSprite3D::Release(KestHandle sprite)
{
    if (!Delete(sprite)) return;
    KestLog::WriteRed("KestSprite3D::Release");
    KestLog::Write(" : [ No.%u ]", sprite);
    KestLog::NewLine();
}

bool KestSprite3D::Delete(KestHandle sprite)
{
    KestSprite3DSlot* slot = Used(sprite);
    if (!slot) return false;
    // The buffer is released before the reset overwrites its handle. The textures are merely
    // forgotten, as the sprite does not own them.
    KestPrimitive3D::Release(slot->buffer);
    ResetSlot(*slot);
    return true;
}

KestHandle KestSprite3D::AllocSlot()
{
    return Manager::Take();
}

// Forgets the buffer handle without releasing the buffer; Delete does both.
void KestSprite3D::ClearSlot(KestHandle sprite)
{
    if (KestSprite3DSlot* slot = Used(sprite)) ResetSlot(*slot);
}

KestHandle KestSprite3D::GetPrimitive(KestHandle sprite)
{
    const KestSprite3DSlot* slot = Used(sprite);
    return slot ? slot->buffer : KEST_NONE;
}

void KestSprite3D::AttachTexture(KestHandle sprite, i32 stage, KestHandle texture)
{
    KestSprite3DSlot* slot = Used(sprite);
    // Only the handle is stored, with no reference taken here. A stage out of range is ignored.
    if (slot && stage >= 0 && stage < static_cast<i32>(KEST_SPRITE3D_STAGES)) slot->textures[stage] = texture;
}

void KestSprite3D::ResetBuffer(KestHandle sprite)
{
    if (const KestSprite3DSlot* slot = Used(sprite)) KestPrimitive3D::ResetCount(slot->buffer);
}

void KestSprite3D::Update(KestHandle sprite)
{
    if (const KestSprite3DSlot* slot = Used(sprite)) KestPrimitive3D::Update(slot->buffer);
}

void KestSprite3D::Rendering(KestHandle sprite)
{
    const KestSprite3DSlot* slot = Used(sprite);
    if (!slot) return;
    // Every stage is set, passing KEST_NONE for those without a texture. The whole buffer is drawn
    // with the textures attached now, even shapes pushed while others were attached.
    for (u32 s = 0; s < KEST_SPRITE3D_STAGES; ++s) Kest3D::SetTexture(static_cast<i32>(s), slot->textures[s]);
    KestPrimitive3D::Rendering(slot->buffer);
}

void KestSprite3D::DrawSquare(KestHandle sprite, const KestTransform* transform, f32 x, f32 y, f32 z, f32 width,
                              f32 height, const KestRect* rects, KestColor colour, u32 stages)
{
    const KestSprite3DSlot* slot = Used(sprite);
    if (!slot) return;
    // Null rects turn into 0 stages, so neither rects nor the unfilled uv array is read and the
    // vertices keep zero coordinates.
    stages = rects ? ClampStages(stages) : 0;
    StageUV uv[KEST_SPRITE3D_STAGES];
    StageCoordinates(*slot, rects, stages, 1.0f, uv);
    const f32 hw = width * 0.5f, hh = height * 0.5f;
    // The rectangle's left texel column lies on the +x side.
    const KestVertex3D a = Vertex(Place(+hw, +hh, 0, transform, true, x, y, z), colour, uv, stages, kLT);
    const KestVertex3D b = Vertex(Place(-hw, +hh, 0, transform, true, x, y, z), colour, uv, stages, kRT);
    const KestVertex3D c = Vertex(Place(-hw, -hh, 0, transform, true, x, y, z), colour, uv, stages, kRB);
    const KestVertex3D d = Vertex(Place(+hw, -hh, 0, transform, true, x, y, z), colour, uv, stages, kLB);
    PushQuad(slot->buffer, a, b, c, d);
}

void KestSprite3D::DrawRing(KestHandle sprite, const KestTransform* transform, f32 x, f32 y, f32 z,
                            const KestRect* rects, f32 r1, f32 r2, KestColor c1, KestColor c2, i32 segments, f32 vScale,
                            u32 stages)
{
    const KestSprite3DSlot* slot = Used(sprite);
    // A count of 0 would divide by zero in SegmentAngles.
    if (!slot || segments <= 0) return;
    stages = rects ? ClampStages(stages) : 0;
    StageUV uv[KEST_SPRITE3D_STAGES];
    StageCoordinates(*slot, rects, stages, vScale, uv);
    for (i32 i = 0; i < segments; ++i) {
        i32 a0, a1;
        // A full turn is 65536. Four segments run from -16384 to 0, then to 16384, 32768 and
        // 49152; each end is computed like the next start, so no rounding gap opens between
        // neighbours. The product is 64-bit because i * 65536 leaves 32 bits at i 32768.
        SegmentAngles(i, segments, &a0, &a1);
        const f32 c0 = KestMath::Cos(a0), s0 = KestMath::Sin(a0), c1a = KestMath::Cos(a1), s1 = KestMath::Sin(a1);
        // u across the ring (uL at the r2 edge), v along the segment.
        const KestVertex3D p = Vertex(Place(c0 * r2, s0 * r2, 0, transform, false, x, y, z), c2, uv, stages, kLB);
        // Every segment spans the full v range, so the rectangle repeats once per segment. The r2
        // edge takes c2 and the r1 edge c1.
        const KestVertex3D q = Vertex(Place(c1a * r2, s1 * r2, 0, transform, false, x, y, z), c2, uv, stages, kLT);
        const KestVertex3D s = Vertex(Place(c0 * r1, s0 * r1, 0, transform, false, x, y, z), c1, uv, stages, kRB);
        const KestVertex3D t = Vertex(Place(c1a * r1, s1 * r1, 0, transform, false, x, y, z), c1, uv, stages, kRT);
        const KestVertex3D v[6] = {p, q, s, s, t, p};
        KestPrimitive3D::Push(slot->buffer, v, 2);
    }
}

void KestSprite3D::DrawCylinder(KestHandle sprite, const KestTransform* transform, f32 x, f32 y, f32 z,
                                const KestRect* rects, f32 radius, f32 height, KestColor colour, i32 segments,
                                f32 vScale, u32 stages)
{
    const KestSprite3DSlot* slot = Used(sprite);
    if (!slot || segments <= 0) return;
    stages = rects ? ClampStages(stages) : 0;
    StageUV uv[KEST_SPRITE3D_STAGES];
    StageCoordinates(*slot, rects, stages, vScale, uv);
    // The tube's axis is the local z axis, centred on the origin: height 10 runs from -5 to +5. No
    // end caps are pushed, just six vertices per segment.
    const f32 h = height * 0.5f;
    for (i32 i = 0; i < segments; ++i) {
        i32 a0, a1;
        SegmentAngles(i, segments, &a0, &a1);
        const f32 x0 = KestMath::Cos(a0) * radius, y0 = KestMath::Sin(a0) * radius;
        const f32 x1 = KestMath::Cos(a1) * radius, y1 = KestMath::Sin(a1) * radius;
        // u along the height (uL at +h), v along the segment.
        const KestVertex3D p = Vertex(Place(x0, y0, -h, transform, false, x, y, z), colour, uv, stages, kRT);
        const KestVertex3D q = Vertex(Place(x0, y0, +h, transform, false, x, y, z), colour, uv, stages, kLT);
        const KestVertex3D s = Vertex(Place(x1, y1, +h, transform, false, x, y, z), colour, uv, stages, kLB);
        const KestVertex3D t = Vertex(Place(x1, y1, -h, transform, false, x, y, z), colour, uv, stages, kRB);
        // p, q, s, t go round the segment's outline, so the two triangles share the diagonal from
        // p to s.
        const KestVertex3D v[6] = {p, q, s, s, t, p};
        KestPrimitive3D::Push(slot->buffer, v, 2);
    }
}

// Both edges of a point keep its z. The arrays need n entries each, and rect is a single
// rectangle, for stage 0.
void KestSprite3D::DrawRibbonXY(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* width,
                                const u32* angle, const KestColor* colour, u32 n, const KestRect* rect)
{
    DrawRibbon(sprite, x, y, z, width, angle, colour, n, rect, RibbonPlane::XY);
}

// Both edges of a point keep its x, so the width turns in the YZ plane.
void KestSprite3D::DrawRibbonYZ(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* width,
                                const u32* angle, const KestColor* colour, u32 n, const KestRect* rect)
{
    DrawRibbon(sprite, x, y, z, width, angle, colour, n, rect, RibbonPlane::YZ);
}

// Both edges of a point keep its y, so the ribbon lies flat when the points share one height.
void KestSprite3D::DrawRibbonXZ(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* width,
                                const u32* angle, const KestColor* colour, u32 n, const KestRect* rect)
{
    DrawRibbon(sprite, x, y, z, width, angle, colour, n, rect, RibbonPlane::XZ);
}
