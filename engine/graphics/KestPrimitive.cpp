#include "KestPrimitive.h"

#include <cmath>
#include <cstring>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystem.h"
#include "KestSystemBlock.h"

namespace {

KestPrimitiveBlock* s_block = nullptr;

constexpr u32 kUsage = plat::kUsageDynamic | plat::kUsageWriteOnly;
constexpr u32 kRecordSize = sizeof(KestSortedTriangle);
constexpr u32 kBucketBytes = KEST_PRIMITIVE_BUCKETS * sizeof(KestSortedTriangle*);
// The single-precision float nearest 1 / 65535.
constexpr f32 kInv65535 = 1.0f / 65535.0f;

// The clipper's work lists, one per edge, shared by every buffer: a
// triangle cut by four edges has at most seven corners.
constexpr u32 kClipList = 16;
KestVertex2D s_clipLists[4][kClipList];
u8 s_outside[4][kClipList];

KestPrimitiveSlot* Slot(KestHandle handle)
{
    if (!s_block) return nullptr;
    return KestSlots_Get(s_block->table, s_block->count, handle);
}

// The 2D state as one push applies it, read once per push.
struct PushTransform {
    bool perspective;
    f32 px, py, factor;
    bool zoom;
    f32 zx, zy, scale;
    f32 sx, sy;
};

PushTransform CurrentTransform()
{
    const Kest2DState& s = s_block->state;
    return {s.perspectiveOn != 0, s.perspectiveX,   s.perspectiveY,  s.depthFactor, s.zoomOn != 0, s.zoomX, s.zoomY,
            s.zoomScale,          g_system->scaleX, g_system->scaleY};
}

// Perspective or plain depth, zoom, then virtual to back-buffer pixels.
inline void TransformVertex(const PushTransform& t, KestVertex2D& v)
{
    f32 x = v.x, y = v.y;
    if (t.perspective) {
        const f32 s = 1.0f / (((v.z - 32767.0f) * t.factor + 65535.0f) * kInv65535);
        x = (x - t.px) * s + t.px;
        y = (y - t.py) * s + t.py;
        v.z = (v.z * kInv65535) / s;
        v.rhw = 1.0f / v.z;
    } else {
        v.z = v.z * kInv65535;
    }
    if (t.zoom) {
        x = (x - t.zx) * t.scale + t.zx;
        y = (y - t.zy) * t.scale + t.zy;
    }
    v.x = x * t.sx;
    v.y = y * t.sy;
}

// One 8-bit channel of a crossing, truncated toward zero. Kept inside
// 0-255 before the conversion: a crossing of non-finite positions gives a
// NaN or unbounded weight, and converting that to an integer is undefined.
inline u32 Channel(u32 a, u32 b, u32 shift, f32 t)
{
    const f32 ca = static_cast<f32>((a >> shift) & 0xFF);
    const f32 cb = static_cast<f32>((b >> shift) & 0xFF);
    f32 c = ca + (cb - ca) * t;
    if (!(c > 0.0f)) c = 0.0f;
    if (c > 255.0f) c = 255.0f;
    return static_cast<u32>(c) << shift;
}

inline f32 Lerp(f32 a, f32 b, f32 t)
{
    return a + (b - a) * t;
}

void InterpolateVertex(const KestVertex2D& a, const KestVertex2D& b, f32 t, KestVertex2D& out)
{
    out.x = Lerp(a.x, b.x, t);
    out.y = Lerp(a.y, b.y, t);
    out.z = Lerp(a.z, b.z, t);
    out.rhw = Lerp(a.rhw, b.rhw, t);
    out.colour = Channel(a.colour, b.colour, 24, t) | Channel(a.colour, b.colour, 16, t) |
                 Channel(a.colour, b.colour, 8, t) | Channel(a.colour, b.colour, 0, t);
    out.u0 = Lerp(a.u0, b.u0, t);
    out.v0 = Lerp(a.v0, b.v0, t);
    out.u1 = Lerp(a.u1, b.u1, t);
    out.v1 = Lerp(a.v1, b.v1, t);
    out.u2 = Lerp(a.u2, b.u2, t);
    out.v2 = Lerp(a.v2, b.v2, t);
    out.u3 = Lerp(a.u3, b.u3, t);
    out.v3 = Lerp(a.v3, b.v3, t);
}

enum ClipEdge { kLeft, kRight, kTop, kBottom };

template <ClipEdge E>
inline f32 Coordinate(const KestVertex2D& v)
{
    return (E == kLeft || E == kRight) ? v.x : v.y;
}

template <ClipEdge E>
inline bool Outside(const KestVertex2D& v, f32 edge)
{
    return (E == kLeft || E == kTop) ? Coordinate<E>(v) < edge : Coordinate<E>(v) > edge;
}

// One pass of the polygon clipper against one edge; returns the corners
// written to out (at most m + 1).
template <ClipEdge E>
u32 ClipPass(const KestVertex2D* in, u32 m, KestVertex2D* out, f32 edge)
{
    u8* outside = s_outside[E];
    for (u32 i = 0; i < m; ++i) outside[i] = Outside<E>(in[i], edge) ? 1 : 0;
    u32 n = 0;
    for (u32 i = 0; i < m; ++i) {
        const u32 j = (i + 1 == m) ? 0 : i + 1;
        if (!outside[i]) out[n++] = in[i];
        if (outside[i] != outside[j]) {
            const f32 a = Coordinate<E>(in[i]);
            InterpolateVertex(in[i], in[j], (edge - a) / (Coordinate<E>(in[j]) - a), out[n++]);
        }
    }
    return n;
}

// Clips a transformed triangle into the clip output list as a triangle
// list; returns its vertex count (0, 3, 6 ... 15).
u32 ClipTriangle(const KestVertex2D* tri, KestVertex2D* out)
{
    const Kest2DState& s = s_block->state;
    const f32 l = s.clipLeft, r = s.clipRight, t = s.clipTop, b = s.clipBottom;
    if (tri[0].x < l && tri[1].x < l && tri[2].x < l) return 0;
    if (tri[0].x > r && tri[1].x > r && tri[2].x > r) return 0;
    if (tri[0].y < t && tri[1].y < t && tri[2].y < t) return 0;
    if (tri[0].y > b && tri[1].y > b && tri[2].y > b) return 0;
    // A corner without a finite position cannot be clipped; its crossings
    // would be NaN, which every edge test takes for inside.
    for (u32 i = 0; i < 3; ++i) {
        if (!std::isfinite(tri[i].x) || !std::isfinite(tri[i].y)) return 0;
    }

    u32 m = ClipPass<kLeft>(tri, 3, s_clipLists[0], l);
    m = ClipPass<kRight>(s_clipLists[0], m, s_clipLists[1], r);
    m = ClipPass<kTop>(s_clipLists[1], m, s_clipLists[2], t);
    m = ClipPass<kBottom>(s_clipLists[2], m, s_clipLists[3], b);
    // Finite corners give a convex polygon of at most seven corners.
    if (m < 3 || m > 7) return 0;
    const KestVertex2D* fan = s_clipLists[3];
    u32 n = 0;
    for (u32 i = 1; i + 1 < m; ++i) {
        out[n++] = fan[0];
        out[n++] = fan[i];
        out[n++] = fan[i + 1];
    }
    return n;
}

// Files a sorted triangle written into the next free record by the sum of
// its depths. The range is tested on the float: a key outside 0-8190 (or a
// NaN from a depth at the perspective's pole) drops the triangle.
inline void FileTriangle(KestPrimitiveSlot& slot, KestSortedTriangle* record, const KestVertex2D* tri)
{
    const f32 k = (tri[0].z + tri[1].z + tri[2].z) * KEST_PRIMITIVE_KEY_FACTOR;
    if (!(k > -1.0f && k < static_cast<f32>(KEST_PRIMITIVE_BUCKETS))) return;
    const i32 key = static_cast<i32>(k);
    record->next = slot.buckets[key];
    slot.buckets[key] = record;
    slot.count += 3;
    slot.writeOffset += kRecordSize;
}

// Stores one triangle's transformed (and possibly clipped) vertices; the
// vertex size is a constant of each buffer type, so the copies are fixed.
template <u32 VS>
inline void StoreTriangle(KestPrimitiveSlot& slot, const KestVertex2D* tri)
{
    if (slot.sorted) {
        auto* record = reinterpret_cast<KestSortedTriangle*>(slot.store + slot.writeOffset);
        std::memcpy(&record->vertices[0], &tri[0], VS);
        std::memcpy(&record->vertices[1], &tri[1], VS);
        std::memcpy(&record->vertices[2], &tri[2], VS);
        FileTriangle(slot, record, tri);
    } else {
        u8* dst = slot.store + slot.writeOffset;
        std::memcpy(dst, &tri[0], VS);
        std::memcpy(dst + VS, &tri[1], VS);
        std::memcpy(dst + 2 * VS, &tri[2], VS);
        slot.writeOffset += 3 * VS;
        slot.count += 3;
    }
}

template <u32 VS>
bool PushAs(KestPrimitiveSlot& slot, const KestVertex2D* triangles, u32 triangleCount)
{
    const PushTransform t = CurrentTransform();
    const bool clip = s_block->state.clipOn != 0;
    KestVertex2D* clipped = s_block->clipOutput;
    for (u32 i = 0; i < triangleCount; ++i) {
        KestVertex2D tri[3] = {triangles[3 * i], triangles[3 * i + 1], triangles[3 * i + 2]};
        TransformVertex(t, tri[0]);
        TransformVertex(t, tri[1]);
        TransformVertex(t, tri[2]);
        if (!clip) {
            slot.requested += 3;
            if (slot.count + 3 >= slot.capacity) return false;
            StoreTriangle<VS>(slot, tri);
            continue;
        }
        const u32 n = ClipTriangle(tri, clipped);
        slot.requested += n;
        if (slot.count + n >= slot.capacity) return false;
        for (u32 k = 0; k < n; k += 3) StoreTriangle<VS>(slot, clipped + k);
    }
    return true;
}

// The sorted walk: deepest bucket first, each bucket from its head.
template <u32 VS>
void CopySorted(const KestPrimitiveSlot& slot, u8* dst)
{
    for (u32 b = KEST_PRIMITIVE_BUCKETS; b-- > 0;) {
        for (const KestSortedTriangle* r = slot.buckets[b]; r; r = r->next) {
            std::memcpy(dst, &r->vertices[0], VS);
            std::memcpy(dst + VS, &r->vertices[1], VS);
            std::memcpy(dst + 2 * VS, &r->vertices[2], VS);
            dst += 3 * VS;
        }
    }
}

plat::GpuResult CreateVertexBuffer(KestPrimitiveSlot& slot)
{
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device) return plat::kGpuErrInvalidCall;
    plat::GpuVertexBuffer* buffer = nullptr;
    const plat::GpuResult r =
        device->CreateVertexBuffer(slot.bufferSize, kUsage, slot.fvf, plat::kPoolDefault, &buffer);
    if (plat::GpuFailed(r) || !buffer) {
        if (buffer) buffer->Release();
        return plat::GpuFailed(r) ? r : plat::kGpuErrInvalidCall;
    }
    slot.vertexBuffer = buffer;
    return plat::kGpuOk;
}

// Frees what a slot holds and zero-fills it.
void DeleteSlot(KestPrimitiveSlot& slot)
{
    if (slot.store) KestMemory::Free(slot.store);
    if (slot.buckets) KestMemory::Free(slot.buckets);
    if (slot.vertexBuffer) slot.vertexBuffer->Release();
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestPrimitive::Initialize(KestPrimitiveBlock* block)
{
    s_block = block;
    static const KestSlotTexts kTexts{"KestPrimitiveクラスの初期化", "プリミティブ用メモリ確保",
                                      "　　　最大プリミティブ数 [ %u ]", "　　　プリミティブ用メモリの確保に失敗"};
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    KestLog::NewLine();
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_PRIMITIVE] = &KestPrimitive::OnLostDevice;
    links.onResetDevice[KEST3D_PRIMITIVE] = &KestPrimitive::OnResetDevice;
    links.setPerspective[KEST2D_PRIMITIVE] = &KestPrimitive::SetPerspective;
    links.setZoom[KEST2D_PRIMITIVE] = &KestPrimitive::SetZoom;
    links.setClipRect[KEST2D_PRIMITIVE] = &KestPrimitive::SetClipRect;
    return true;
}

void KestPrimitive::Finalize()
{
    KestLog::WriteHeading("KestPrimitiveクラスの解放");
    KestLog::NewLine();
    if (s_block && s_block->table) {
        KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
            DeleteSlot(s_block->table[i]);
            KestLog::Write("Primitive Destroy [ No.%u ]", i);
            KestLog::NewLine();
        });
    }
    KestLog::NewLine();
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_PRIMITIVE] = nullptr;
    links.onResetDevice[KEST3D_PRIMITIVE] = nullptr;
    links.setPerspective[KEST2D_PRIMITIVE] = nullptr;
    links.setZoom[KEST2D_PRIMITIVE] = nullptr;
    links.setClipRect[KEST2D_PRIMITIVE] = nullptr;
}

void KestPrimitive::OnLostDevice()
{
    if (!s_block || !s_block->table) return;
    for (u32 i = 0; i < s_block->count; ++i) {
        KestPrimitiveSlot& slot = s_block->table[i];
        if (!slot.vertexBuffer) continue;
        slot.vertexBuffer->Release();
        slot.vertexBuffer = nullptr;
    }
}

void KestPrimitive::OnResetDevice()
{
    if (!s_block || !s_block->table) return;
    for (u32 i = 0; i < s_block->count; ++i) {
        KestPrimitiveSlot& slot = s_block->table[i];
        if (!slot.store) continue;
        if (!slot.vertexBuffer) {
            const plat::GpuResult r = CreateVertexBuffer(slot);
            if (plat::GpuFailed(r)) {
                // The slot keeps its store and is neither locked nor drawn
                // until a later reset gives it a buffer again.
                KestLog::WriteRed("頂点バッファのリストアに失敗 [ %s ]", Kest3D::GetErrorText(r));
                KestLog::NewLine();
                continue;
            }
        }
        Update(i);
    }
}

KestHandle KestPrimitive::Create(u32 vertexCount, u32 vertexType, u8 sorted)
{
    KestLog::WriteBlue("KestPrimitive::Create");
    if (!s_block) return KEST_NONE;
    if (vertexType >= KEST_PRIMITIVE_TYPE_COUNT) {
        KestLog::WriteRed("頂点タイプが不正です [ %u ]", vertexType);
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = KestSlots_Take(s_block->table, s_block->count);
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きプリミティブが見つかりませんでした。");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestPrimitiveSlot& slot = s_block->table[h];
    KestLog::Write(" : [ No.%u ] : ", h);
    KestLog::Write("描画用頂点バッファ生成 : ");

    const KestPrimitiveVertexFormat& format = KEST_PRIMITIVE_VERTEX_FORMATS[vertexType];
    const u64 bufferSize = u64(vertexCount) * format.vertexSize;
    const u64 storeSize = sorted ? u64(vertexCount / 3) * kRecordSize : bufferSize;
    slot.fvf = format.fvf;
    slot.bufferSize = static_cast<u32>(bufferSize);
    // A failure gives the slot back with everything made for it.
    const auto fail = [&slot] {
        DeleteSlot(slot);
        return KEST_NONE;
    };

    const bool tooLarge = bufferSize > 0xFFFFFFF0u || storeSize > 0xFFFFFFF0u;
    const plat::GpuResult r = tooLarge ? plat::kGpuErrOutOfVideoMemory : CreateVertexBuffer(slot);
    if (plat::GpuFailed(r)) {
        KestLog::WriteRed("頂点バッファの生成に失敗 [ %s ]", Kest3D::GetErrorText(r));
        KestLog::NewLine();
        return fail();
    }
    if (sorted) {
        KestLog::Write("頂点ソート用バッファ生成 {");
        KestLog::NewLine();
        KestLog::Write("　　");
        slot.store = static_cast<u8*>(KEST_ALLOC_CLEAR(static_cast<u32>(storeSize)));
        if (!slot.store) {
            KestLog::Write(" } ");
            KestLog::WriteRed("頂点ソート用メモリの確保に失敗");
            KestLog::NewLine();
            return fail();
        }
        KestLog::Write("頂点ソート用リストバッファ生成 {");
        KestLog::NewLine();
        KestLog::Write("　　");
        slot.buckets = static_cast<KestSortedTriangle**>(KEST_ALLOC_CLEAR(kBucketBytes));
        if (!slot.buckets) {
            KestLog::Write(" } ");
            KestLog::WriteRed("頂点ソート用リストメモリの確保に失敗");
            KestLog::NewLine();
            return fail();
        }
    } else {
        KestLog::Write("頂点保存用バッファ生成 {");
        KestLog::NewLine();
        KestLog::Write("　　");
        slot.store = static_cast<u8*>(KEST_ALLOC_CLEAR(static_cast<u32>(storeSize)));
        if (!slot.store) {
            KestLog::Write(" } ");
            KestLog::WriteRed("頂点用メモリの確保に失敗");
            KestLog::NewLine();
            return fail();
        }
    }
    KestLog::Write(" } ");
    slot.vertexType = vertexType;
    slot.vertexSize = format.vertexSize;
    slot.capacity = vertexCount;
    slot.count = 0;
    slot.writeOffset = 0;
    slot.requested = 0;
    slot.sorted = sorted;
    KestLog::Write(" VERTEX COUNT [ %u ] : VERTEX SIZE [ %uBYTE ] : ", vertexCount, format.vertexSize);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

void KestPrimitive::Release(KestHandle handle)
{
    if (handle == KEST_NONE) return;
    KestPrimitiveSlot* slot = Slot(handle);
    if (!slot) return;
    DeleteSlot(*slot);
    KestLog::WriteRed("KestPrimitive::Release");
    KestLog::Write(" : [ No.%u ]", handle);
    KestLog::NewLine();
}

bool KestPrimitive::Push(KestHandle handle, const KestVertex2D* triangles, u32 triangleCount)
{
    if (handle == KEST_NONE) return false;
    if (triangleCount == 0) return true;
    KestPrimitiveSlot* slot = Slot(handle);
    if (!slot || !slot->store || !triangles) return false;
    switch (slot->vertexSize) {
        case 20:
            return PushAs<20>(*slot, triangles, triangleCount);
        case 28:
            return PushAs<28>(*slot, triangles, triangleCount);
        case 36:
            return PushAs<36>(*slot, triangles, triangleCount);
        case 44:
            return PushAs<44>(*slot, triangles, triangleCount);
        case 52:
            return PushAs<52>(*slot, triangles, triangleCount);
        default:
            return false;
    }
}

void KestPrimitive::ResetBuffer(KestHandle handle)
{
    KestPrimitiveSlot* slot = Slot(handle);
    if (!slot) return;
    slot->count = 0;
    slot->writeOffset = 0;
    slot->requested = 0;
    if (slot->buckets) std::memset(slot->buckets, 0, kBucketBytes);
}

void KestPrimitive::Update(KestHandle handle)
{
    KestPrimitiveSlot* slot = Slot(handle);
    if (!slot || slot->count == 0 || !slot->vertexBuffer) return;
    void* data = nullptr;
    if (!slot->sorted) {
        if (plat::GpuFailed(slot->vertexBuffer->Lock(0, slot->writeOffset, &data, plat::kLockDiscard)) || !data) return;
        std::memcpy(data, slot->store, slot->writeOffset);
        slot->vertexBuffer->Unlock();
        return;
    }
    if (plat::GpuFailed(slot->vertexBuffer->Lock(0, slot->bufferSize, &data, plat::kLockDiscard)) || !data) return;
    u8* dst = static_cast<u8*>(data);
    switch (slot->vertexSize) {
        case 20:
            CopySorted<20>(*slot, dst);
            break;
        case 28:
            CopySorted<28>(*slot, dst);
            break;
        case 36:
            CopySorted<36>(*slot, dst);
            break;
        case 44:
            CopySorted<44>(*slot, dst);
            break;
        case 52:
            CopySorted<52>(*slot, dst);
            break;
        default:
            break;
    }
    slot->vertexBuffer->Unlock();
}

void KestPrimitive::Rendering(KestHandle handle)
{
    KestPrimitiveSlot* slot = Slot(handle);
    if (!slot || slot->count == 0 || !slot->vertexBuffer) return;
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device) return;
    Kest3D::SetSoftwareVertexProcessing(0, 0);
    device->SetFVF(slot->fvf);
    device->SetStreamSource(0, slot->vertexBuffer, 0, slot->vertexSize);
    device->DrawPrimitive(plat::kPtTriangleList, 0, slot->count / 3);
    KestSystem::AddPolygonCount(slot->count / 3);
}

u32 KestPrimitive::GetRequestCount(KestHandle handle)
{
    const KestPrimitiveSlot* slot = Slot(handle);
    return slot ? slot->requested : 0;
}

void KestPrimitive::SetPerspective(u8 on, f32 x, f32 y, f32 factor)
{
    if (!s_block) return;
    Kest2DState& s = s_block->state;
    s.perspectiveOn = on;
    s.perspectiveX = x;
    s.perspectiveY = y;
    s.depthFactor = factor;
}

void KestPrimitive::SetZoom(u8 on, f32 x, f32 y, f32 scale)
{
    if (!s_block) return;
    Kest2DState& s = s_block->state;
    s.zoomOn = on;
    s.zoomX = x;
    s.zoomY = y;
    s.zoomScale = scale;
}

void KestPrimitive::SetClipRect(u8 on, i32* rect)
{
    if (!s_block) return;
    Kest2DState& s = s_block->state;
    if (!on) {
        s.clipOn = 0;
        return;
    }
    if (!rect) return;
    s.clipLeft = static_cast<f32>(rect[0]);
    s.clipTop = static_cast<f32>(rect[1]);
    s.clipRight = static_cast<f32>(rect[2]);
    s.clipBottom = static_cast<f32>(rect[3]);
    s.clipOn = 1;
}

void KestPrimitive::SetMaxCount(u32 count)
{
    if (KestPrimitiveBlock* home = KestWorkAreaBlock<KestPrimitiveBlock>())
        KestSlots_SetCount(home->table, home->count, count);
}

KestHandle KestPrimitive::GetFreeSlot()
{
    return s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE;
}

void KestPrimitive::ClearSlot(KestHandle handle)
{
    if (!s_block) return;
    if (KestPrimitiveSlot* slot = KestSlots_At(s_block->table, s_block->count, handle)) KestSlots_Clear(slot);
}
