/*
 * Turns sprite draws into a queue of transformed, clipped triangles and replays that queue on the
 * device in runs of like state. A draw sets up a Draw, whose batch hands the shape's triangles to
 * PushToQueue; PushTriangles then applies the 2D state and Enqueue copies the result. Everything
 * works on the block given to Initialize, which the caller owns and must keep alive until
 * Finalize; without a block nothing is queued or drawn. Perspective, zoom and clip take effect at
 * queueing time, so they must be set before the draws they are meant for.
 */
#include "KestSpriteEx.h"

#include <cstring>

#include "Kest2DTransform.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSpriteGeometry.h"
#include "KestSystemCore.h"

namespace {

// Null before Initialize and after Finalize, which is what the public functions test. The buffer
// and queue helpers below dereference it unchecked, so their callers must test first.
KestSpriteExBlock* s_block = nullptr;

constexpr u32 kUsage = plat::kUsageDynamic | plat::kUsageWriteOnly;
constexpr u32 kTriangleBytes = 3 * sizeof(KestVertex2D);
// Used when a draw passes no texture list, so that four handles can be copied and compared without
// a null test.
const KestHandle kNoTextures[KEST_SPRITEEX_STAGES] = {KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE};

// The staging array a batch is gathered in, and the clip output (main
// thread only, shared by every draw).
KestVertex2D s_staging[KEST_SPRITEEX_BATCH * 3];
// Overwritten by each clipped triangle, so its contents must be queued before the next clip.
KestVertex2D s_clipOutput[KEST_2D_CLIP_OUTPUT];

// Stores the buffer in the block only on full success. It overwrites the old pointer without
// releasing it, so the block must hold no buffer when this is called.
plat::GpuResult MakeVertexBuffer()
{
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device) return plat::kGpuErrInvalidCall;
    plat::GpuVertexBuffer* buffer = nullptr;
    const plat::GpuResult r =
        device->CreateVertexBuffer(KEST_SPRITEEX_BUFFER_SIZE, kUsage, 0, plat::kPoolDefault, &buffer);
    // A success code without a buffer also counts as failure, because callers look only at the
    // returned code.
    if (plat::GpuFailed(r) || !buffer) {
        if (buffer) buffer->Release();
        return plat::GpuFailed(r) ? r : plat::kGpuErrInvalidCall;
    }
    s_block->vertexBuffer = buffer;
    return plat::kGpuOk;
}

// Clearing the pointer makes a second call harmless and gives Rendering and OnResetDevice their
// test for a missing buffer.
void ReleaseVertexBuffer()
{
    if (s_block->vertexBuffer) s_block->vertexBuffer->Release();
    s_block->vertexBuffer = nullptr;
}

// Capacity goes back to 0 together with the pointer, so a later Enqueue would allocate afresh
// instead of writing through a freed queue.
void FreeQueue()
{
    KestMemory::FreeQuiet(s_block->queue);
    s_block->queue = nullptr;
    s_block->queueCount = 0;
    s_block->queueCapacity = 0;
}

// Appends one transformed triangle; the queue doubles when full. A queue
// that cannot grow drops the triangle.
void Enqueue(const KestVertex2D* tri, const KestHandle* textures, u32 blending)
{
    KestSpriteExBlock& b = *s_block;
    if (b.queueCount == b.queueCapacity) {
        // Capacity runs 0, 256, 512 and so on: the 257th triangle causes the second allocation.
        // The 64-bit product lets the size limit be tested before the value is narrowed to 32
        // bits.
        const u64 wanted = b.queueCapacity ? u64(b.queueCapacity) * 2 : 256;
        if (wanted * sizeof(KestSpriteExNode) > 0x7FFFFFFFu) return;
        // The result goes to a separate variable so that a failed reallocation leaves the old
        // queue and its triangles in place. A successful one may move the queue, so no node
        // pointer may be held across a call.
        void* grown = KestMemory::ReallocQuiet(b.queue, u32(wanted * sizeof(KestSpriteExNode)), __FILE__, __LINE__);
        if (!grown) return;
        b.queue = static_cast<KestSpriteExNode*>(grown);
        b.queueCapacity = u32(wanted);
    }
    KestSpriteExNode& node = b.queue[b.queueCount++];
    std::memcpy(node.vertices, tri, kTriangleBytes);
    std::memcpy(node.textures, textures, sizeof node.textures);
    node.blending = blending;
}

// Stages are compared position by position, so the same two textures in swapped stages count as
// different state.
bool SameState(const KestSpriteExNode& a, const KestSpriteExNode& b)
{
    return a.blending == b.blending && std::memcmp(a.textures, b.textures, sizeof a.textures) == 0;
}

// The sink of a draw: the textures and blending it queues its triangles with.
struct Target {
    const KestHandle* textures;
    u32 blending;
};

// Matches the signature the batch expects of a sink; count is in triangles, not vertices.
void PushToQueue(void* context, const KestVertex2D* triangles, u32 count)
{
    const Target& t = *static_cast<const Target*>(context);
    KestSpriteEx::PushTriangles(triangles, count, t.textures, t.blending);
}

// A draw's batch: all four stages take their source rectangles (a stage
// without a texture gets coordinates 0), the three-angle draws take rhw 1 /
// depth.
struct Draw {
    // Must be declared before batch, whose construction reads target.textures and keeps the
    // address of target. For the same reason a Draw is used where it was built: a copy's batch
    // would still point at the first one's target.
    Target target;
    KestSpriteBatch batch;
    Draw(const KestRect* sources, const KestHandle* textures, u32 blending, f32 vScale = 1.0f)
        : target{textures ? textures : kNoTextures, blending},
          batch(target.textures, sources, KEST_SPRITEEX_STAGES, vScale, PushToQueue, &target, true)
    {
    }
};

}  // namespace

// Only queueCount is cleared here. The queue pointer, its capacity and the 2D state are used as
// the block brings them, so a fresh block needs a null queue with capacity 0. On failure s_block
// stays set, and Finalize can still be called.
bool KestSpriteEx::Initialize(KestSpriteExBlock* block)
{
    KestLog::WriteHeading("KestSpriteExクラスの初期化");
    KestLog::NewLine();
    s_block = block;
    block->queueCount = 0;
    const plat::GpuResult r = MakeVertexBuffer();
    if (plat::GpuFailed(r)) {
        KestLog::WriteRed("頂点バッファの生成に失敗 [%s]", Kest3D::GetErrorText(r));
        KestLog::NewLine();
        return false;
    }
    // The device and 2D state callbacks are entered only once the buffer exists.
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_SPRITEEX] = &OnLostDevice;
    links.onResetDevice[KEST3D_SPRITEEX] = &OnResetDevice;
    links.setPerspective[KEST2D_SPRITEEX] = &SetPerspective;
    links.setZoom[KEST2D_SPRITEEX] = &SetZoom;
    links.setClipRect[KEST2D_SPRITEEX] = &SetClipRect;
    return true;
}

void KestSpriteEx::Finalize()
{
    if (!s_block) return;
    KestLog::WriteHeading("KestSpriteExクラスの解放");
    KestLog::NewLine();
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_SPRITEEX] = nullptr;
    links.onResetDevice[KEST3D_SPRITEEX] = nullptr;
    links.setPerspective[KEST2D_SPRITEEX] = nullptr;
    links.setZoom[KEST2D_SPRITEEX] = nullptr;
    links.setClipRect[KEST2D_SPRITEEX] = nullptr;
    ReleaseVertexBuffer();
    FreeQueue();
    KestLog::NewLine();
    // Comes last because the two release helpers above still reach the block through s_block. A
    // second Finalize then returns at once.
    s_block = nullptr;
}

void KestSpriteEx::OnLostDevice()
{
    if (s_block) ReleaseVertexBuffer();
}

// The queue survives the reset; a buffer that cannot be made again leaves
// Rendering drawing nothing until a later reset makes it.
void KestSpriteEx::OnResetDevice()
{
    // A buffer that is still held is kept, since making another would lose the only pointer to it.
    if (!s_block || s_block->vertexBuffer) return;
    const plat::GpuResult r = MakeVertexBuffer();
    if (plat::GpuFailed(r)) {
        KestLog::WriteRed("頂点バッファの生成に失敗 [%s]", Kest3D::GetErrorText(r));
        KestLog::NewLine();
    }
}

// Only the count is cleared; the memory stays, so the next frame fills it without growing the
// queue again.
bool KestSpriteEx::ResetBuffer()
{
    if (s_block) s_block->queueCount = 0;
    return true;
}

u32 KestSpriteEx::GetQueueCount()
{
    return s_block ? s_block->queueCount : 0;
}

bool KestSpriteEx::PushTriangles(const KestVertex2D* triangles, u32 count, const KestHandle* textures, u32 blending)
{
    if (!s_block || !triangles) return true;
    if (!textures) textures = kNoTextures;
    // Taken once per call, so all triangles of one call share the same transform.
    const Kest2DTransform t = Kest2D_Transform(s_block->state, false);
    const bool clip = s_block->state.clipOn != 0;
    for (u32 i = 0; i < count; ++i) {
        // Works on a copy, because the caller's records are const and stay untransformed.
        KestVertex2D tri[3] = {triangles[3 * i], triangles[3 * i + 1], triangles[3 * i + 2]};
        for (KestVertex2D& v : tri) Kest2D_TransformVertex(t, v);
        if (!clip) {
            Enqueue(tri, textures, blending);
            continue;
        }
        // Clipping follows the transform, so the rectangle is compared with final positions. The
        // result counts vertices: 0 queues nothing, and 6 queues two triangles, starting at
        // s_clipOutput + 0 and + 3.
        const u32 n = Kest2D_ClipTriangle(s_block->state, tri, s_clipOutput);
        for (u32 k = 0; k < n; k += 3) Enqueue(s_clipOutput + k, textures, blending);
    }
    return true;
}

// Keeps queue order, so only neighbours can share a draw call: states A A B A take three calls,
// and 150 like triangles take three of 64, 64 and 22.
void KestSpriteEx::Rendering()
{
    if (!s_block || s_block->queueCount == 0 || !s_block->vertexBuffer) return;
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device) return;
    Kest3D::SetSoftwareVertexProcessing(0, 0);
    device->SetFVF(KEST_FVF_VERTEX2D);
    const KestSpriteExNode* queue = s_block->queue;
    const u32 count = s_block->queueCount;
    for (u32 first = 0; first < count;) {
        // A run of like triangles, at most one buffer full.
        u32 n = 0;
        // The first triangle matches itself, so n is at least 1 and the outer loop moves forward.
        while (first + n < count && n < KEST_SPRITEEX_BATCH && SameState(queue[first], queue[first + n])) {
            // Vertices are gathered one triangle at a time because textures and blending lie
            // between them in the queue.
            std::memcpy(&s_staging[3 * n], queue[first + n].vertices, kTriangleBytes);
            ++n;
        }
        const KestSpriteExNode& head = queue[first];
        // Advanced before the lock, so a failed lock skips this run instead of retrying it
        // forever. The reference to head is taken first because it needs the old index.
        first += n;
        void* data = nullptr;
        // Discard lets the buffer be refilled from offset 0 for each run, even while the device
        // may still be reading the previous contents.
        const plat::GpuResult r = s_block->vertexBuffer->Lock(0, n * kTriangleBytes, &data, plat::kLockDiscard);
        if (plat::GpuFailed(r) || !data) continue;
        std::memcpy(data, s_staging, n * kTriangleBytes);
        s_block->vertexBuffer->Unlock();
        Kest3D::SetBlendingType(head.blending);
        // All four stages are set, including those with KEST_NONE, so no texture from the previous
        // run stays bound.
        for (u32 s = 0; s < KEST_SPRITEEX_STAGES; ++s) Kest3D::SetTexture(i32(s), head.textures[s]);
        device->SetStreamSource(0, s_block->vertexBuffer, 0, sizeof(KestVertex2D));
        device->DrawPrimitive(plat::kPtTriangleList, 0, n);
        KestSystemCore::AddPolygonCount(n);
    }
}

void KestSpriteEx::DrawSquare(const KestRect* d, f32 z, const KestRect* sources, KestColor colour,
                              const KestHandle* textures, u32 blending)
{
    if (!d) return;
    // The batch refers to the caller's handles until the shape is pushed. Each queued node has its
    // own copy, so the array may go away after the draw returns.
    const Draw draw(sources, textures, blending);
    KestSpriteGeometry_Square(draw.batch, *d, z, colour);
}

bool KestSpriteEx::DrawSquareRotate(const KestRect* d, f32 z, const KestRect* sources, KestColor colour, i32 angle,
                                    const KestHandle* textures, u32 blending)
{
    if (!d) return true;
    const Draw draw(sources, textures, blending);
    KestSpriteGeometry_SquareRotate(draw.batch, *d, z, colour, angle);
    return true;
}

bool KestSpriteEx::DrawSquareRotateXYZ(const KestRect* d, f32 z, const KestRect* sources, KestColor colour, i32 ax,
                                       i32 ay, i32 az, const KestHandle* textures, u32 blending)
{
    if (!d) return true;
    const Draw draw(sources, textures, blending);
    KestSpriteGeometry_SquareRotateXYZ(draw.batch, *d, z, colour, ax, ay, az);
    return true;
}

bool KestSpriteEx::DrawRing(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius1, f32 radius2, KestColor colour1,
                            KestColor colour2, i32 segments, f32 vScale, const KestHandle* textures, u32 blending)
{
    return DrawRingRotate(cx, cy, z, sources, radius1, radius2, colour1, colour2, segments, 0, vScale, textures,
                          blending);
}

bool KestSpriteEx::DrawRingRotate(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius1, f32 radius2,
                                  KestColor colour1, KestColor colour2, i32 segments, i32 angle, f32 vScale,
                                  const KestHandle* textures, u32 blending)
{
    // The scale stretches the v range inside each segment, since every segment shows the whole
    // source rectangle. Zero or negative segments draw nothing.
    const Draw draw(sources, textures, blending, vScale);
    KestSpriteGeometry_Ring(draw.batch, cx, cy, z, radius1, radius2, colour1, colour2, segments, angle);
    return true;
}

bool KestSpriteEx::DrawRingRotateXYZ(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius1, f32 radius2,
                                     KestColor colour1, KestColor colour2, i32 segments, i32 ax, i32 ay, i32 az,
                                     f32 vScale, const KestHandle* textures, u32 blending)
{
    const Draw draw(sources, textures, blending, vScale);
    KestSpriteGeometry_RingXYZ(draw.batch, cx, cy, z, radius1, radius2, colour1, colour2, segments, ax, ay, az);
    return true;
}

bool KestSpriteEx::DrawCylinder(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth, KestColor colour,
                                i32 segments, f32 vScale, const KestHandle* textures, u32 blending)
{
    return DrawCylinderRotate(cx, cy, z, sources, radius, depth, colour, segments, 0, vScale, textures, blending);
}

bool KestSpriteEx::DrawCylinderRotate(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth,
                                      KestColor colour, i32 segments, i32 angle, f32 vScale, const KestHandle* textures,
                                      u32 blending)
{
    const Draw draw(sources, textures, blending, vScale);
    KestSpriteGeometry_Cylinder(draw.batch, cx, cy, z, radius, depth, colour, segments, angle);
    return true;
}

bool KestSpriteEx::DrawCylinderRotateXYZ(f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth,
                                         KestColor colour, i32 segments, i32 ax, i32 ay, i32 az, f32 vScale,
                                         const KestHandle* textures, u32 blending)
{
    const Draw draw(sources, textures, blending, vScale);
    KestSpriteGeometry_CylinderXYZ(draw.batch, cx, cy, z, radius, depth, colour, segments, ax, ay, az);
    return true;
}

bool KestSpriteEx::DrawRibbon(const f32* x, const f32* y, const f32* z, const f32* width, const i32* angle,
                              const KestColor* colour, i32 count, const KestRect* source, KestHandle texture,
                              u32 blending)
{
    // Only stage 0 is textured. The batch is told of one stage because source points to a single
    // rectangle; a larger count would read past it.
    const KestHandle textures[KEST_SPRITEEX_STAGES] = {texture, KEST_NONE, KEST_NONE, KEST_NONE};
    Target target{textures, blending};
    const KestSpriteBatch batch(textures, source, 1, 1.0f, PushToQueue, &target, true);
    // The geometry takes width as the distance from the centre line to each edge, so a width of 10
    // gives a band 20 pixels across.
    KestSpriteGeometry_Ribbon(batch, x, y, z, width, angle, colour, count);
    return true;
}

// Changes later draws only; triangles already queued were transformed with the earlier state.
void KestSpriteEx::SetPerspective(u8 on, f32 x, f32 y, f32 factor)
{
    if (s_block) Kest2D_SetPerspective(s_block->state, on, x, y, factor);
}

void KestSpriteEx::SetZoom(u8 on, f32 x, f32 y, f32 scale)
{
    if (s_block) Kest2D_SetZoom(s_block->state, on, x, y, scale);
}

void KestSpriteEx::SetClipRect(u8 on, i32* rect)
{
    if (s_block) Kest2D_SetClipRect(s_block->state, on, rect);
}
