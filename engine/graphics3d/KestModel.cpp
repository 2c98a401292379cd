/*
 * Loads .x data into slots that own a frame hierarchy, then poses, draws and hit-tests it. Loading
 * fills a slot, gives each animation set its own track, points bones at their frames and poses the
 * model once at time 0. After that the rotation, position and look-at setters touch only the
 * slot's transform. TransformUpdate turns that transform and an animation time into the world
 * matrix, the frames' combined matrices and the containers' world boxes. Rendering and the hit
 * tests read those results, so an update has to come between a change and its use. Slots are
 * reference counted through ReleaseQuiet.
 */
#include "KestModel.h"

#include <cmath>
#include <cstring>

#include "Kest3D.h"
#include "Kest3DManager.h"
#include "KestCamera.h"
#include "KestFile.h"
#include "KestLog.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestSystemCore.h"
#include "KestTexture.h"

namespace {

using Manager = Kest3DManager<KestModelBlock>;
// The device world matrix of skinned meshes, whose vertices are skinned
// into world space.
KestMatrix s_identity;

const Kest3DManagerTexts kTexts{
    {"KestModelクラスの初期化", "モデル用メモリ確保", "　　　最大モデル数 [ %u ]", "　　　モデル用メモリの確保に失敗"},
    "KestModelクラスの解放",
    "Model"};

// A null result means the handle names no usable model. The callers below test for it and then do
// nothing or give a neutral answer such as false or zero.
KestModelSlot* Used(KestHandle h)
{
    return Manager::Used(h);
}

// out = a x b (row vectors); out may be either factor.
void Multiply(const f32* a, const f32* b, f32* out)
{
    // The product is built in a local array because callers pass the same matrix as factor and
    // result, as DrawMeshContainer does with m. Writing straight to out would overwrite elements
    // that later sums still read.
    f32 r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[i * 4 + j] =
                a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
        }
    }
    std::memcpy(out, r, sizeof r);
}

// Whether the chunk's box, through `m` (world x view x projection), lies
// wholly beyond one plane of the clip volume (x and y within -w..w, z within
// 0..w): its faces are then clipped away whole and touch no pixel. The
// planes are pushed out a little so that rounding never drops a face that
// the device would keep.
bool ChunkOutsideView(const KestModelChunk& k, const f32* m)
{
    // One bit for each of the six planes. Every corner clears the bits of the planes it is not
    // beyond, so a bit that survives all eight corners means the whole box is beyond that one
    // plane. The loop stops early once no bit is left.
    u32 outside = 0x3F;
    for (int corner = 0; corner < 8 && outside; ++corner) {
        // The three bits of the corner number choose hi or lo for x, y and z: corner 5 (binary
        // 101) takes hi x, lo y and hi z.
        const f32 p[3] = {corner & 1 ? k.hi[0] : k.lo[0], corner & 2 ? k.hi[1] : k.lo[1],
                          corner & 4 ? k.hi[2] : k.lo[2]};
        f32 c[4];
        for (int j = 0; j < 4; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
        // The margin grows with w because the limits compared against do too: at w = 10 it is
        // about 0.01, so x must exceed 10.01 before it counts as outside.
        const f32 slack = 1e-3f * std::fabs(c[3]) + 1e-5f;
        // A corner can be beyond several planes at once: left of the view and above it gives 1 | 8
        // = 9. The lower z limit is 0 rather than -w, so only the slack appears there.
        const u32 flags = (c[0] < -c[3] - slack ? 1u : 0u) | (c[0] > c[3] + slack ? 2u : 0u) |
                          (c[1] < -c[3] - slack ? 4u : 0u) | (c[1] > c[3] + slack ? 8u : 0u) |
                          (c[2] < -slack ? 16u : 0u) | (c[2] > c[3] + slack ? 32u : 0u);
        outside &= flags;
    }
    // The test errs towards drawing: a box whose corners are outside through different planes,
    // with none shared by all eight, is reported as not outside.
    return outside != 0;
}

// The faces of one material that can be in the view, consecutive chunks
// in one draw.
void DrawChunks(const KestModelMeshContainer* c, u32 attribId, const f32* m)
{
    // The run of faces gathered so far and not yet drawn; a count of 0 means there is none.
    u32 start = 0, count = 0;
    for (u32 i = 0; i < c->chunkCount; ++i) {
        const KestModelChunk& k = c->chunks[i];
        if (k.attribId != attribId) continue;
        if (ChunkOutsideView(k, m)) continue;
        // A chunk joins the run only when its faces start right where the run ends. Chunks at
        // faces 0 and 100 of 100 faces each become one draw of 200. If the one at 200 is culled,
        // the next at 300 does not match 0 + 200, so the run is drawn and a new one starts at 300.
        if (count > 0 && start + count == k.faceStart) {
            count += k.faceCount;
            continue;
        }
        if (count > 0) c->meshData.mesh->DrawSubsetFaces(attribId, start, count);
        start = k.faceStart;
        count = k.faceCount;
    }
    // The last run has no following chunk to flush it, so it is drawn here; nothing is drawn when
    // every chunk was culled.
    if (count > 0) c->meshData.mesh->DrawSubsetFaces(attribId, start, count);
}

// Moves a point by an affine matrix in the row-vector layout, where elements 12 to 14 hold the
// translation. The fourth column is not read, so this does not suit a projection.
void Transformed(const f32* c, const KestMatrix& m, f32* out)
{
    const f32* w = m.Get();
    for (int i = 0; i < 3; ++i) out[i] = c[0] * w[i] + c[1] * w[4 + i] + c[2] * w[8 + i] + w[12 + i];
}

// Every container with skin information has each bone pointed at the
// combined matrix of its frame; false when a bone names no frame.
bool ConnectBones(KestModelFrame* root, KestModelFrame* frame)
{
    // Siblings are walked in the loop and children by recursion, while root stays the top of the
    // tree because a bone may name a frame in any branch.
    for (; frame; frame = static_cast<KestModelFrame*>(frame->frameSibling)) {
        for (auto* c = static_cast<KestModelMeshContainer*>(frame->meshContainer); c;
             c = static_cast<KestModelMeshContainer*>(c->nextMeshContainer)) {
            if (!c->skinInfo) continue;
            for (u32 b = 0; b < c->boneCount; ++b) {
                auto* bone = static_cast<KestModelFrame*>(plat::XFrameFind(root, c->skinInfo->GetBoneName(b)));
                if (!bone) return false;
                // The address is stored, not the matrix. UpdateFrameMatrices rewrites combined in
                // place, so the skinned draw sees each new pose without reconnecting, as long as
                // the frames are not moved or destroyed before the containers.
                c->boneMatrixPointers[b] = bone->combined;
            }
        }
        if (!ConnectBones(root, static_cast<KestModelFrame*>(frame->frameFirstChild))) return false;
    }
    return true;
}

}  // namespace

// The shared identity is prepared before the manager starts, since every skinned draw sends it to
// the device as the world matrix.
bool KestModel::Initialize(KestModelBlock* block)
{
    s_identity.Align();
    s_identity.Identity();
    return Manager::Start(block, kTexts, {KEST3D_MODEL, &KestModel::OnLostDevice, &KestModel::OnResetDevice});
}

void KestModel::Finalize()
{
    Manager::Stop(kTexts, [](KestModelSlot& slot, KestHandle i) {
        // Forcing the count to 1 makes the single ReleaseQuiet below destroy the model however
        // many references are still held.
        slot.refCount = 1;
        ReleaseQuiet(i);
    });
}

void KestModel::OnLostDevice()
{
    // Model meshes live in the managed pool: nothing to do.
}

void KestModel::OnResetDevice()
{
    // Model meshes live in the managed pool: nothing to do.
}

KestHandle KestModel::CreateFromFile(const char* name)
{
    KestLog::WriteBlue("KestModel::CreateFromFile");
    KestLog::Write(" : [ %s ] : ", name ? name : "");
    void* data = nullptr;
    u32 size = 0;
    // The order of the tests matters: a null name fails before the loader is called with it.
    if (!name || !KestFile::Load(KestFileKind::Model, name, &data, &size)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = LoadFromMemory(data, size);
    // The file buffer is freed whether or not the load worked, so nothing in the slot may point
    // into it.
    KestMemory::FreeQuiet(data);
    return h;
}

// The buffer remains the caller's; it is neither kept nor freed here.
KestHandle KestModel::CreateFromMemory(const void* data, u32 size)
{
    KestLog::WriteBlue("KestModel::CreateFromMemory");
    return LoadFromMemory(data, size);
}

// Builds the model in a fresh slot step by step. Whatever is made is stored in the slot as soon as
// it exists, so a failure at any later step can be undone by one ReleaseQuiet. Returns KEST_NONE
// on failure and a handle with one reference on success.
KestHandle KestModel::LoadFromMemory(const void* data, u32 size)
{
    KestModelSub allocator;
    const KestHandle h = CreateSlot();
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きモデルが見つかりませんでした。");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestModelSlot& slot = *Manager::At(h);
    KestLog::Write("[ No.%u ] : ", h);
    KestLog::Write("START LOAD X FILE {");
    KestLog::NewLine();
    // The slot still has the single reference from CreateSlot, so this release brings it to 0,
    // destroys what was loaded so far and frees the slot.
    auto fail = [h] {
        KestLog::NewLine();
        ReleaseQuiet(h);
        return KEST_NONE;
    };

    plat::XFrame* root = nullptr;
    plat::XAnimationController* loaded = nullptr;
    plat::GpuResult r = plat::XLoadMeshHierarchyFromMemory(data, size, plat::kMeshManaged, Kest3D::GetDevice(),
                                                           &allocator, nullptr, &root, &loaded);
    // Stored before the result is checked, so that a hierarchy handed back with an error is still
    // destroyed by fail. The cast holds because the allocator makes every frame as a
    // KestModelFrame.
    slot.root = static_cast<KestModelFrame*>(root);
    if (plat::GpuFailed(r)) {
        KestLog::WriteRed("ファイルの読み込みに失敗 [ %s ]", Kest3D::GetErrorText(r));
        return fail();
    }
    KestLog::Write("} MESH [ %u ] : FRAME [ %u ] : ", allocator.GetMeshCount(), allocator.GetFrameCount());

    if (loaded) {
        const u32 sets = loaded->GetMaxNumAnimationSets();
        // Each animation set gets a track of its own, so the clone needs at least as many tracks
        // as sets: a file with 3 sets and 2 tracks is cloned with 3.
        const u32 tracks = loaded->GetMaxNumTracks() > sets ? loaded->GetMaxNumTracks() : sets;
        r = loaded->CloneAnimationController(loaded->GetMaxNumAnimationOutputs(), sets, tracks,
                                             loaded->GetMaxNumEvents(), &slot.controller);
        // The clone replaces the loaded controller, which is released here even when cloning
        // failed.
        loaded->Release();
        // Track 0 keeps what the loader gave it. The result is tested before each pass, so after a
        // failed clone the loop never touches the missing controller.
        for (u32 i = 1; !plat::GpuFailed(r) && i < sets; ++i) {
            plat::XAnimationSet* set = nullptr;
            if (!plat::GpuFailed(slot.controller->GetAnimationSet(i, &set))) {
                r = slot.controller->SetTrackAnimationSet(i, set);
                // GetAnimationSet hands out a reference of its own; the track holds another, so
                // this one has to be given back.
                set->Release();
            }
            // The extra tracks start at full weight and normal speed but disabled, so only track 0
            // can shape the pose until SetTrackEnable switches others on.
            const plat::XTrackDesc desc{plat::kPriorityHigh, 1.0f, 1.0f, 0.0, false};
            if (!plat::GpuFailed(r)) r = slot.controller->SetTrackDesc(i, &desc);
        }
        if (plat::GpuFailed(r)) {
            KestLog::WriteRed("アニメーションコントローラーの生成に失敗 [ %s ]", Kest3D::GetErrorText(r));
            return fail();
        }
    }

    // A bone without a frame would leave its matrix pointer empty for the
    // skinned draw: such a file is refused.
    if (!ConnectBones(slot.root, slot.root)) {
        KestLog::WriteRed("ボーンの接続に失敗");
        return fail();
    }

    // The sphere is stored in model space; the hit tests move its centre by the world matrix when
    // they need it.
    r = plat::XFrameCalculateBoundingSphere(slot.root, slot.centre, &slot.radius);
    if (plat::GpuFailed(r)) {
        KestLog::WriteRed("バウンディングスフィアの算出に失敗 [ %s ]", Kest3D::GetErrorText(r));
        return fail();
    }
    // Resetting and posing at time 0 fills the combined matrices and world boxes, so the model can
    // be drawn before its user has called TransformUpdate.
    TransformReset(h);
    TransformUpdate(h, 0.0f);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

// The log line appears for every reference given back, not only for the one that destroys the
// model; a handle not in use logs nothing.
void KestModel::Release(KestHandle model)
{
    if (!ReleaseQuiet(model)) return;
    KestLog::WriteRed("KestModel::Release");
    KestLog::Write(" : [ No.%u ]", model);
    KestLog::NewLine();
}

// Drops one reference and destroys the model when none is left. With two holders the first call
// takes 2 to 1 and leaves the model alive, the second takes 1 to 0 and frees it. Both return true;
// false means only that the handle was not in use.
bool KestModel::ReleaseQuiet(KestHandle model)
{
    KestModelSlot* slot = Used(model);
    if (!slot) return false;
    // The guard keeps a count of 0 from wrapping round to a huge value; such a slot goes straight
    // on to be freed.
    if (slot->refCount > 0) --slot->refCount;
    if (slot->refCount > 0) return true;
    if (slot->root) {
        // Destruction uses a new allocator, not the one that loaded the model, so KestModelSub
        // must not need anything remembered from loading to free frames and containers.
        KestModelSub allocator;
        plat::XFrameDestroy(slot->root, &allocator);
    }
    if (slot->controller) slot->controller->Release();
    KestSlots_Clear(slot);
    return true;
}

// Takes a free slot and gives it one reference, a reset transform and an identity world matrix. It
// has no hierarchy or controller yet, which is why the methods here test root and controller
// before using them.
KestHandle KestModel::CreateSlot()
{
    const KestHandle h = Manager::Take();
    if (h == KEST_NONE) return KEST_NONE;
    KestModelSlot& slot = *Manager::At(h);
    slot.refCount = 1;
    slot.transform.Reset();
    slot.world.Align();
    slot.world.Identity();
    return h;
}

void KestModel::ClearSlot(KestHandle model)
{
    Manager::Clear(model);
}

void KestModel::SetSlotCount(u32 count)
{
    Manager::SetCount(count);
}

// Resets the slot's own matrices at once, but the frames' combined matrices and the world boxes
// keep the last pose until TransformUpdate.
void KestModel::TransformReset(KestHandle model)
{
    if (KestModelSlot* s = Used(model)) {
        s->transform.Reset();
        s->world.Identity();
    }
}

// Like the other setters down to LookAt, this changes only the transform. The drawn pose and the
// hit tests, which read the slot's world matrix, follow at the next TransformUpdate.
void KestModel::RotationX(KestHandle model, i32 angle)
{
    if (KestModelSlot* s = Used(model)) s->transform.RotationX(angle);
}

void KestModel::RotationY(KestHandle model, i32 angle)
{
    if (KestModelSlot* s = Used(model)) s->transform.RotationY(angle);
}

void KestModel::RotationZ(KestHandle model, i32 angle)
{
    if (KestModelSlot* s = Used(model)) s->transform.RotationZ(angle);
}

void KestModel::LocalRotationX(KestHandle model, i32 angle)
{
    if (KestModelSlot* s = Used(model)) s->transform.LocalRotationX(angle);
}

void KestModel::LocalRotationY(KestHandle model, i32 angle)
{
    if (KestModelSlot* s = Used(model)) s->transform.LocalRotationY(angle);
}

void KestModel::LocalRotationZ(KestHandle model, i32 angle)
{
    if (KestModelSlot* s = Used(model)) s->transform.LocalRotationZ(angle);
}

void KestModel::SetRotationQuaternion(KestHandle model, const f32* quaternion)
{
    if (KestModelSlot* s = Used(model)) s->transform.SetRotationQuaternion(quaternion);
}

void KestModel::SetPosition(KestHandle model, f32 x, f32 y, f32 z)
{
    if (KestModelSlot* s = Used(model)) s->transform.SetPosition(x, y, z);
}

void KestModel::LookAt(KestHandle model, const KestVector3* eye, const KestVector3* target, const KestVector3* up)
{
    if (KestModelSlot* s = Used(model)) s->transform.LookAt(eye, target, up);
}

// The time is absolute, not a step: calling with 1.5 and then 0.5 shows the pose at 0.5, and
// repeating a time repeats the pose. The order is fixed: the animation writes the frames' own
// matrices, and only then can they be combined with the new world matrix.
void KestModel::TransformUpdate(KestHandle model, f32 time)
{
    KestModelSlot* s = Used(model);
    if (!s) return;
    s->transform.Update();
    s->world.Assign(&s->transform.world);
    if (s->controller) {
        // Rewound and advanced: the pose is the animation at `time` from the start.
        for (u32 t = 0; t < s->controller->GetMaxNumTracks(); ++t) s->controller->SetTrackPosition(t, 0.0);
        s->controller->ResetTime();
        s->controller->AdvanceTime(f64(time), nullptr);
    }
    if (s->root) UpdateFrameMatrices(s->root, s->world.Get(), &s->world);
}

// Each frame's combined matrix is its own matrix times its parent's. Siblings receive the same
// parent, children receive this frame's result, so it must be computed before the descent. The
// first call passes the model's world matrix as parent, which puts every combined matrix in world
// space.
void KestModel::UpdateFrameMatrices(KestModelFrame* frame, const f32* parent, const KestMatrix* world)
{
    if (parent) {
        Multiply(frame->transformationMatrix, parent, frame->combined);
    } else {
        std::memcpy(frame->combined, frame->transformationMatrix, sizeof frame->combined);
    }
    for (auto* c = static_cast<KestModelMeshContainer*>(frame->meshContainer); c;
         c = static_cast<KestModelMeshContainer*>(c->nextMeshContainer)) {
        // A skinned container is placed by its bones, so its box follows the model's world matrix;
        // any other container follows the frame it hangs on.
        std::memcpy(c->world, c->skinInfo ? world->Get() : frame->combined, sizeof c->world);
        KestMatrix m;
        m.Set(c->world);
        const KestVector3 lo(c->boxMin[0], c->boxMin[1], c->boxMin[2]);
        const KestVector3 hi(c->boxMax[0], c->boxMax[1], c->boxMax[2]);
        // DrawMeshContainer culls with this box, so a pose that skipped this step would be tested
        // at its old place.
        KestMath::CreateBox(&c->worldBox, &lo, &hi, &m);
    }
    if (frame->frameSibling) UpdateFrameMatrices(static_cast<KestModelFrame*>(frame->frameSibling), parent, world);
    if (frame->frameFirstChild) {
        UpdateFrameMatrices(static_cast<KestModelFrame*>(frame->frameFirstChild), frame->combined, world);
    }
}

// Draws the pose left by the last TransformUpdate; it does not update anything itself.
void KestModel::Rendering(KestHandle model)
{
    KestModelSlot* s = Used(model);
    if (s && s->root) DrawFrame(s->root);
}

void KestModel::DrawFrame(const KestModelFrame* frame)
{
    for (auto* c = static_cast<KestModelMeshContainer*>(frame->meshContainer); c;
         c = static_cast<KestModelMeshContainer*>(c->nextMeshContainer)) {
        DrawMeshContainer(c);
    }
    if (frame->frameSibling) DrawFrame(static_cast<const KestModelFrame*>(frame->frameSibling));
    if (frame->frameFirstChild) DrawFrame(static_cast<const KestModelFrame*>(frame->frameFirstChild));
}

// Draws one container in one of two ways. A skinned one has its vertices computed into world space
// on the CPU and is drawn whole; any other is drawn through its world matrix, by chunks where it
// has them.
void KestModel::DrawMeshContainer(KestModelMeshContainer* c)
{
    if (!KestCamera::IsVisible(&c->worldBox)) return;
    Kest3D::SetSoftwareVertexProcessing(0, 0);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device || !c->meshData.mesh) return;
    if (c->skinInfo) {
        device->SetTransform(plat::kTsWorld, s_identity.Get());
        for (u32 b = 0; b < c->boneCount; ++b) {
            // The offset takes a vertex from the bind pose into the bone's space, and the frame's
            // combined matrix takes it on into world space.
            Multiply(c->boneOffsets + 16 * b, c->boneMatrixPointers[b], c->boneMatrices + 16 * b);
        }
        void* src = nullptr;
        void* dst = nullptr;
        // Skinning always reads the untouched bind pose and writes to the drawn mesh, so poses do
        // not pile up on one another from frame to frame. Both buffers are unlocked before the
        // draws below use them.
        c->bindPoseMesh->LockVertexBuffer(plat::kLockReadOnly, &src);
        c->meshData.mesh->LockVertexBuffer(0, &dst);
        c->skinInfo->UpdateSkinnedMesh(c->boneMatrices, nullptr, src, dst);
        c->bindPoseMesh->UnlockVertexBuffer();
        c->meshData.mesh->UnlockVertexBuffer();
        for (u32 i = 0; i < c->attributeCount; ++i) {
            const u32 id = c->attributeTable[i].attribId;
            // Ranges of a material the container does not have are not drawn.
            if (id >= c->numMaterials) continue;
            device->SetMaterial(&c->materials[id].material);
            Kest3D::SetTexture(0, c->textures[id]);
            c->meshData.mesh->DrawSubset(id);
        }
    } else {
        device->SetTransform(plat::kTsWorld, c->world);
        // The camera's view and projection are the device's (the camera
        // sends them); chunks out of their view are left out.
        KestMatrix projection, view;
        KestCamera::GetMatrices(&projection, &view, nullptr, nullptr);
        f32 m[16];
        // Builds world x view x projection, the matrix ChunkOutsideView expects; the second call
        // may write over its own factor because Multiply works in a local array.
        Multiply(c->world, view.Get(), m);
        Multiply(m, projection.Get(), m);
        for (u32 i = 0; i < c->numMaterials; ++i) {
            device->SetMaterial(&c->materials[i].material);
            Kest3D::SetTexture(0, c->textures[i]);
            if (c->chunks) {
                DrawChunks(c, i, m);
            } else {
                c->meshData.mesh->DrawSubset(i);
            }
        }
    }
    // Adds the container's full face count, even when some of its chunks were left out. A
    // container culled at the top adds nothing.
    KestSystemCore::AddPolygonCount3D(c->faceCount);
}

// Tests the ray against the bounding sphere, not the mesh. The radius is used as stored, so the
// answer relies on the world matrix not scaling the model. The direction need not have unit
// length.
bool KestModel::HitRay(KestHandle model, const KestVector3* position, const KestVector3* direction)
{
    KestModelSlot* s = Used(model);
    if (!s || !position || !direction) return false;
    f32 c[3];
    Transformed(s->centre, s->world, c);
    // The ray p + t d meets the sphere for some t >= 0.
    const f64 m[3] = {position->x - c[0], position->y - c[1], position->z - c[2]};
    const f64 d[3] = {direction->x, direction->y, direction->z};
    const f64 a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const f64 b = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    // With m the start relative to the centre, the hits solve a t² + 2 b t + k = 0. A start 5 in
    // front of a sphere of radius 1, looking at it, gives a = 1, b = -5, k = 24, and 25 - 24 = 1
    // is not negative: a hit.
    const f64 k = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] - f64(s->radius) * s->radius;
    if (k <= 0) return true;  // starts inside
    // From outside, a positive b means the ray leads away from the centre. A direction of zero
    // length can hit only from inside, which was settled above.
    if (a <= 0 || b > 0) return false;
    return b * b - a * k >= 0;
}

// Compares squared lengths, which avoids a square root. Spheres that only touch do not count:
// radii 1 and 1 at distance 2 compare 4 > 4, which is false.
bool KestModel::HitSphere(KestHandle a, KestHandle b)
{
    KestModelSlot* sa = Used(a);
    KestModelSlot* sb = Used(b);
    if (!sa || !sb) return false;
    f32 ca[3], cb[3];
    Transformed(sa->centre, sa->world, ca);
    Transformed(sb->centre, sb->world, cb);
    const f32 dx = ca[0] - cb[0], dy = ca[1] - cb[1], dz = ca[2] - cb[2];
    const f32 r = sa->radius + sb->radius;
    return r * r > dx * dx + dy * dy + dz * dz;
}

// Either output may be null. The centre is in model space, without the world matrix; a handle not
// in use gives zeros.
void KestModel::GetBoundingSphere(KestHandle model, KestVector3* centre, f32* radius)
{
    KestModelSlot* s = Used(model);
    if (centre) *centre = s ? KestVector3(s->centre[0], s->centre[1], s->centre[2]) : KestVector3(0, 0, 0);
    if (radius) *radius = s ? s->radius : 0.0f;
}

// False when there is no model, no controller, or the controller refuses the track. After loading,
// tracks from 1 up that were given a set are disabled until enabled here.
bool KestModel::SetTrackEnable(KestHandle model, u32 track, bool enable)
{
    KestModelSlot* s = Used(model);
    return s && s->controller && !plat::GpuFailed(s->controller->SetTrackEnable(track, enable));
}

// TransformUpdate rewinds positions but keeps speeds, so at speed 2 a time of 1.5 seconds shows
// the track at 3.0.
bool KestModel::SetTrackSpeed(KestHandle model, u32 track, f32 speed)
{
    KestModelSlot* s = Used(model);
    return s && s->controller && !plat::GpuFailed(s->controller->SetTrackSpeed(track, speed));
}

bool KestModel::SetTrackWeight(KestHandle model, u32 track, f32 weight)
{
    KestModelSlot* s = Used(model);
    return s && s->controller && !plat::GpuFailed(s->controller->SetTrackWeight(track, weight));
}

// The hierarchy still belongs to the slot; the pointer is good only until the last reference is
// released.
const KestModelFrame* KestModel::GetRoot(KestHandle model)
{
    KestModelSlot* s = Used(model);
    return s ? s->root : nullptr;
}
