/*
 * Keeps batched 2D triangles in a table of slots, each pairing a store in engine memory with a
 * device vertex buffer. Push and PushQuad transform copies of the caller's records, clip them when
 * the rectangle is on and append them to the store through code specialised for the slot's vertex
 * size. Update copies the store to the device and Rendering draws as many triangles as the slot
 * currently counts, so Update has to follow the last push. The table, the 2D state and the clip
 * scratch list sit in one block shared by every buffer. Because the store outlives the device
 * buffer, the lost and reset hooks can drop and rebuild the device side alone.
 */
#include "KestPrimitive.h"

#include <cstring>

#include "Kest2DTransform.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystemCore.h"
#include "KestSystemBlock.h"

namespace {

// Null before Initialize and again after Finalize. The push helpers use it untested, because a
// slot found through Slot already proves that it is set.
KestPrimitiveBlock* s_block = nullptr;

constexpr u32 kUsage = plat::kUsageDynamic | plat::kUsageWriteOnly;
// The stride of a sorted store. It covers three full KestVertex2D records and the link whatever
// the buffer's vertex type, so it differs from three times the slot's vertex size.
constexpr u32 kRecordSize = sizeof(KestSortedTriangle);
constexpr u32 kBucketBytes = KEST_PRIMITIVE_BUCKETS * sizeof(KestSortedTriangle*);

// Callers treat a null result as nothing to do, which covers calls made outside the time between
// Initialize and Finalize.
KestPrimitiveSlot* Slot(KestHandle handle)
{
    if (!s_block) return nullptr;
    return KestSlots_Get(s_block->table, s_block->count, handle);
}

// Files a sorted triangle written into the next free record by the sum of
// its depths. The range is tested on the float: a key outside 0-8190 (or a
// NaN from a depth at the perspective's pole) drops the triangle.
inline void FileTriangle(KestPrimitiveSlot& slot, KestSortedTriangle* record, f32 z0, f32 z1, f32 z2)
{
    // Three depths of 0.5 sum to 1.5, which gives about 4095.5 and so bucket 4095.
    const f32 k = (z0 + z1 + z2) * KEST_PRIMITIVE_KEY_FACTOR;
    // Comparisons with NaN are false, so the negated form rejects it too, and the cast below only
    // sees values that fit. A key between -1 and 0 truncates to bucket 0. A dropped triangle
    // leaves writeOffset and count alone, so the next one overwrites its record.
    if (!(k > -1.0f && k < static_cast<f32>(KEST_PRIMITIVE_BUCKETS))) return;
    const i32 key = static_cast<i32>(k);
    // Inserting at the head needs no walk but reverses the order within a bucket: of A and then B
    // pushed with the same key, B is drawn first.
    record->next = slot.buckets[key];
    slot.buckets[key] = record;
    slot.count += 3;
    // Sorted stores advance by whole records, so writeOffset is not the number of bytes that
    // Update will write to the device.
    slot.writeOffset += kRecordSize;
}

// Stores one triangle's transformed (and possibly clipped) vertices; the
// vertex size is a constant of each buffer type, so the copies are fixed.
template <u32 VS>
inline void StoreTriangle(KestPrimitiveSlot& slot, const KestVertex2D& a, const KestVertex2D& b, const KestVertex2D& c)
{
    // Only the leading VS bytes of each vertex are copied in either layout. The sorted one keeps
    // full-size vertex places, the other packs the vertices tightly, ready for a single memcpy.
    if (slot.sorted) {
        auto* record = reinterpret_cast<KestSortedTriangle*>(slot.store + slot.writeOffset);
        std::memcpy(&record->vertices[0], &a, VS);
        std::memcpy(&record->vertices[1], &b, VS);
        std::memcpy(&record->vertices[2], &c, VS);
        FileTriangle(slot, record, a.z, b.z, c.z);
    } else {
        u8* dst = slot.store + slot.writeOffset;
        std::memcpy(dst, &a, VS);
        std::memcpy(dst + VS, &b, VS);
        std::memcpy(dst + 2 * VS, &c, VS);
        slot.writeOffset += 3 * VS;
        slot.count += 3;
    }
}

template <u32 VS>
inline void StoreTriangle(KestPrimitiveSlot& slot, const KestVertex2D* tri)
{
    StoreTriangle<VS>(slot, tri[0], tri[1], tri[2]);
}

// One transformed triangle (three records) through the clip rectangle
// into the buffer; false when it does not fit.
template <u32 VS>
inline bool StoreClipped(KestPrimitiveSlot& slot, const KestVertex2D* tri)
{
    // One scratch list serves all buffers, so its triangles must be stored before the next clip
    // overwrites them.
    KestVertex2D* clipped = s_block->clipOutput;
    const u32 n = Kest2D_ClipTriangle(s_block->state, tri, clipped);
    // Counted before the room test, so the refused triangle is included. Those after it in the
    // same push are not, since the push stops there.
    slot.requested += n;
    // All pieces of a clipped triangle go in or none do. With capacity 300 and 294 vertices held,
    // a result of 3 gives 297 and fits, while a result of 6 gives 300 and is refused.
    if (slot.count + n >= slot.capacity) return false;
    // Each piece is filed by its own depths, so the parts of one clipped triangle can land in
    // different buckets of a sorted buffer.
    for (u32 k = 0; k < n; k += 3) StoreTriangle<VS>(slot, clipped + k);
    return true;
}

// The same with the clip rectangle off: the triangle as it is.
template <u32 VS>
inline bool StoreWhole(KestPrimitiveSlot& slot, const KestVertex2D& a, const KestVertex2D& b, const KestVertex2D& c)
{
    slot.requested += 3;
    // The comparison keeps count below capacity: a buffer made for 6 vertices takes one triangle,
    // and the second is refused because 3 + 3 reaches 6.
    if (slot.count + 3 >= slot.capacity) return false;
    StoreTriangle<VS>(slot, a, b, c);
    return true;
}

// The transform and the clip switch are read once for the whole call. Triangles stored before one
// that does not fit stay in the buffer although the result is false.
template <u32 VS>
bool PushAs(KestPrimitiveSlot& slot, const KestVertex2D* triangles, u32 triangleCount)
{
    const Kest2DTransform t = Kest2D_Transform(s_block->state, true);
    const bool clip = s_block->state.clipOn != 0;
    for (u32 i = 0; i < triangleCount; ++i) {
        KestVertex2D tri[3] = {triangles[3 * i], triangles[3 * i + 1], triangles[3 * i + 2]};
        Kest2D_TransformVertex(t, tri[0]);
        Kest2D_TransformVertex(t, tri[1]);
        Kest2D_TransformVertex(t, tri[2]);
        if (!(clip ? StoreClipped<VS>(slot, tri) : StoreWhole<VS>(slot, tri[0], tri[1], tri[2]))) return false;
    }
    return true;
}

// A quad's corners go through the transform once each; the transform
// depends on nothing but the corner, so the triangles are those Push makes
// of TL TR BR, BR BL TL.
template <u32 VS>
bool PushQuadAs(KestPrimitiveSlot& slot, const KestVertex2D* corners)
{
    const Kest2DTransform t = Kest2D_Transform(s_block->state, true);
    KestVertex2D c[4] = {corners[0], corners[1], corners[2], corners[3]};
    for (KestVertex2D& v : c) Kest2D_TransformVertex(t, v);
    // When the first triangle does not fit, the second is not tried. When only the second fails,
    // the first stays stored and the quad is half drawn.
    if (s_block->state.clipOn == 0)
        return StoreWhole<VS>(slot, c[0], c[1], c[2]) && StoreWhole<VS>(slot, c[2], c[3], c[0]);
    const KestVertex2D second[3] = {c[2], c[3], c[0]};
    // Passing c hands over its first three corners, TL TR BR. The other half needs its own array
    // because BR, BL, TL are not consecutive in c.
    return StoreClipped<VS>(slot, c) && StoreClipped<VS>(slot, second);
}

// The push of a buffer's own vertex size.
template <template <u32> class Op, class... Args>
bool ForVertexSize(KestPrimitiveSlot& slot, Args... args)
{
    // These cases have to match the sizes in KEST_PRIMITIVE_VERTEX_FORMATS: a new format without a
    // case here would make each push return false, and Update has a switch of its own to extend.
    switch (slot.vertexSize) {
        case 20:
            return Op<20>::Run(slot, args...);
        case 28:
            return Op<28>::Run(slot, args...);
        case 36:
            return Op<36>::Run(slot, args...);
        case 44:
            return Op<44>::Run(slot, args...);
        case 52:
            return Op<52>::Run(slot, args...);
        default:
            return false;
    }
}

// A function template cannot be a template argument, so the push is wrapped in a class template
// that ForVertexSize can instantiate for the size it finds.
template <u32 VS>
struct PushOp {
    static bool Run(KestPrimitiveSlot& slot, const KestVertex2D* triangles, u32 count)
    {
        return PushAs<VS>(slot, triangles, count);
    }
};

template <u32 VS>
struct PushQuadOp {
    static bool Run(KestPrimitiveSlot& slot, const KestVertex2D* corners) { return PushQuadAs<VS>(slot, corners); }
};

// The sorted walk: deepest bucket first, each bucket from its head.
template <u32 VS>
void CopySorted(const KestPrimitiveSlot& slot, u8* dst)
{
    // The unsigned counter is tested before it is decremented, so the body runs from bucket 8190
    // down to 0 and stops without wrapping.
    for (u32 b = KEST_PRIMITIVE_BUCKETS; b-- > 0;) {
        for (const KestSortedTriangle* r = slot.buckets[b]; r; r = r->next) {
            std::memcpy(dst, &r->vertices[0], VS);
            std::memcpy(dst + VS, &r->vertices[1], VS);
            std::memcpy(dst + 2 * VS, &r->vertices[2], VS);
            // The output is packed without links or unused vertex tails and comes to count times
            // VS bytes, which stays inside the device buffer because count is below capacity.
            dst += 3 * VS;
        }
    }
}

// Reads bufferSize and fvf from the slot, so both must be set first. Create does so, and a device
// reset reuses the same values. On failure slot.vertexBuffer is left as it was.
plat::GpuResult CreateVertexBuffer(KestPrimitiveSlot& slot)
{
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device) return plat::kGpuErrInvalidCall;
    plat::GpuVertexBuffer* buffer = nullptr;
    const plat::GpuResult r =
        device->CreateVertexBuffer(slot.bufferSize, kUsage, slot.fvf, plat::kPoolDefault, &buffer);
    // A success code without a buffer is turned into an error, so callers can rely on the result
    // alone.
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
    // The pointers have to be released before the clear below, which would otherwise wipe the last
    // reference to them.
    if (slot.store) KestMemory::Free(slot.store);
    if (slot.buckets) KestMemory::Free(slot.buckets);
    if (slot.vertexBuffer) slot.vertexBuffer->Release();
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestPrimitive::Initialize(KestPrimitiveBlock* block)
{
    // Set first because the hooks and the slot functions reach the table through it. The 2D state
    // is not filled in here; the three setters registered below write it.
    s_block = block;
    static const KestSlotTexts kTexts{"KestPrimitiveクラスの初期化", "プリミティブ用メモリ確保",
                                      "　　　最大プリミティブ数 [ %u ]", "　　　プリミティブ用メモリの確保に失敗"};
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    KestLog::NewLine();
    // The hooks are registered only once the table exists; a failed allocation returns before
    // this.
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
        // The callback finds its slot through s_block, so the pointer may only be cleared after
        // this walk.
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
    // The block goes with the work area at the engine's end: a call after
    // it finds no primitive class and does nothing.
    s_block = nullptr;
}

void KestPrimitive::OnLostDevice()
{
    if (!s_block || !s_block->table) return;
    for (u32 i = 0; i < s_block->count; ++i) {
        KestPrimitiveSlot& slot = s_block->table[i];
        // Slots without a device buffer need no work here, whether free or still waiting for one
        // after a failed reset.
        if (!slot.vertexBuffer) continue;
        slot.vertexBuffer->Release();
        // The null makes Update and Rendering skip the slot and tells OnResetDevice to make a new
        // buffer. Pushes go on working meanwhile, as they touch only the store.
        slot.vertexBuffer = nullptr;
    }
}

void KestPrimitive::OnResetDevice()
{
    if (!s_block || !s_block->table) return;
    for (u32 i = 0; i < s_block->count; ++i) {
        KestPrimitiveSlot& slot = s_block->table[i];
        // A store marks a slot that Create finished, so free slots are passed over.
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
        // Handles are table indices, so the loop counter serves as one. This refills the new
        // buffer from the store, and does nothing for a slot that holds no vertices.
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
    // Computed in 64 bits so that the size test below sees the true value: 200,000,000 vertices of
    // 28 bytes are 5,600,000,000 bytes, which the 32-bit field would cut to 1,305,032,704.
    const u64 bufferSize = u64(vertexCount) * format.vertexSize;
    // Whole triangles only: 100 vertices give 33 records, and the push test lets count reach 99,
    // which fills exactly those 33.
    const u64 storeSize = sorted ? u64(vertexCount / 3) * kRecordSize : bufferSize;
    slot.fvf = format.fvf;
    slot.bufferSize = static_cast<u32>(bufferSize);
    // A failure gives the slot back with everything made for it.
    const auto fail = [&slot] {
        DeleteSlot(slot);
        return KEST_NONE;
    };

    const bool tooLarge = bufferSize > 0xFFFFFFF0u || storeSize > 0xFFFFFFF0u;
    // An oversized request skips the device call and takes the same failure path as a refused
    // buffer.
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
        // Each list head has to be null before the first push, because the null ends the walk of a
        // bucket.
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
    // Kept as asked for, not rounded to whole triangles, since the push tests compare against it
    // directly.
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

// The handle is a plain table index, so one kept after this call may name whichever buffer takes
// the slot next.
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
    // An empty push succeeds before the slot or the pointer is looked at; only the none handle is
    // refused earlier.
    if (triangleCount == 0) return true;
    KestPrimitiveSlot* slot = Slot(handle);
    if (!slot || !slot->store || !triangles) return false;
    return ForVertexSize<PushOp>(*slot, triangles, triangleCount);
}

bool KestPrimitive::PushQuad(KestHandle handle, const KestVertex2D* corners)
{
    if (handle == KEST_NONE) return false;
    KestPrimitiveSlot* slot = Slot(handle);
    if (!slot || !slot->store || !corners) return false;
    return ForVertexSize<PushQuadOp>(*slot, corners);
}

void KestPrimitive::ResetBuffer(KestHandle handle)
{
    KestPrimitiveSlot* slot = Slot(handle);
    if (!slot) return;
    slot->count = 0;
    slot->writeOffset = 0;
    slot->requested = 0;
    // The store is reused from its start, so old heads would lead into records that new triangles
    // overwrite. The store's bytes need no clearing, because count and the lists decide what is
    // read.
    if (slot->buckets) std::memset(slot->buckets, 0, kBucketBytes);
}

void KestPrimitive::Update(KestHandle handle)
{
    KestPrimitiveSlot* slot = Slot(handle);
    // Returning on an empty buffer also avoids a lock of zero bytes below.
    if (!slot || slot->count == 0 || !slot->vertexBuffer) return;
    void* data = nullptr;
    if (!slot->sorted) {
        // The discard lock gives up the old contents, so the whole store is copied each time, not
        // just what was pushed since the last Update.
        if (plat::GpuFailed(slot->vertexBuffer->Lock(0, slot->writeOffset, &data, plat::kLockDiscard)) || !data) return;
        std::memcpy(data, slot->store, slot->writeOffset);
        slot->vertexBuffer->Unlock();
        return;
    }
    // Locks the full buffer because writeOffset counts record strides here. CopySorted fills only
    // the front part, and Rendering draws no further than that.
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
    // Uses the count at the time of the draw: triangles pushed after the last Update would be
    // counted here without having been copied.
    device->DrawPrimitive(plat::kPtTriangleList, 0, slot->count / 3);
    KestSystemCore::AddPolygonCount(slot->count / 3);
}

// A result of at least the capacity means that a push ran out of room. On a sorted buffer it can
// also exceed the held count because of triangles dropped for their depth.
u32 KestPrimitive::GetRequestCount(KestHandle handle)
{
    const KestPrimitiveSlot* slot = Slot(handle);
    return slot ? slot->requested : 0;
}

// The setters act on later pushes only: vertices already in a store were transformed when they
// were pushed.
void KestPrimitive::SetPerspective(u8 on, f32 x, f32 y, f32 factor)
{
    if (s_block) Kest2D_SetPerspective(s_block->state, on, x, y, factor);
}

void KestPrimitive::SetZoom(u8 on, f32 x, f32 y, f32 scale)
{
    if (s_block) Kest2D_SetZoom(s_block->state, on, x, y, scale);
}

// A change in mid-frame splits a buffer's content, each triangle being cut by the rectangle in
// force at its own push.
void KestPrimitive::SetClipRect(u8 on, i32* rect)
{
    if (s_block) Kest2D_SetClipRect(s_block->state, on, rect);
}

void KestPrimitive::SetMaxCount(u32 count)
{
    // Goes through the work area instead of s_block, so the count can be set before Initialize
    // allocates the table from it.
    if (KestPrimitiveBlock* home = KestWorkAreaBlock<KestPrimitiveBlock>())
        KestSlots_SetCount(home->table, home->count, count);
}

KestHandle KestPrimitive::GetFreeSlot()
{
    return s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE;
}

// Only zero-fills the slot. Unlike Release, it frees neither the store and buckets nor the device
// buffer.
void KestPrimitive::ClearSlot(KestHandle handle)
{
    if (!s_block) return;
    if (KestPrimitiveSlot* slot = KestSlots_At(s_block->table, s_block->count, handle)) KestSlots_Clear(slot);
}
