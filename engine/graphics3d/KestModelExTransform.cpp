// KestModelEx placement: the model's transform and scale, the frame-tree
// update at a time (with the animations evaluated per frame), the
// precomputed animation and its playback, and a mesh's place on screen.
#include <cmath>
#include <cstring>

#include "Kest3D.h"
#include "KestAnimation.h"
#include "KestCamera.h"
#include "KestLog.h"
#include "KestMath.h"
#include "KestModelEx.h"
#include "KestModelExInternal.h"

using namespace kest_modelex;

namespace {

// The row-vector rotation of a quaternion (x, y, z, w) as the animations
// give it; the engine's own builder takes the conjugate.
void RotationOf(const f32* q, KestMatrix* out)
{
    const f32 conjugate[4] = {-q[0], -q[1], -q[2], q[3]};
    out->RotationQuaternion(conjugate);
}

// out = scaling(s) x rotation(q) x translation(t), multiplied onto out.
void ComposeOnto(KestMatrix* out, const f32* s, const f32* q, const f32* t)
{
    // Each product goes on the right, so whatever out already holds is applied to a point first,
    // then the scale, the rotation and the translation. A translation already in out is therefore
    // scaled and rotated as well.
    KestMatrix m;
    m.Scaling(s[0], s[1], s[2]);
    out->MultiplyBy(&m);
    RotationOf(q, &m);
    out->MultiplyBy(&m);
    m.Translation(t[0], t[1], t[2]);
    out->MultiplyBy(&m);
}

}  // namespace

// Loops along siblings and recurses only into children. A frame's combined matrix has to be
// finished before its children are visited, because it is their parent matrix.
void KestModelEx::UpdateFrames(KestModelExSlot* slot, KestModelExFrame* frame, const KestMatrix* parent, f32 time,
                               u8 animate)
{
    for (; frame; frame = frame->sibling) {
        // Slot 0 alone decides: a frame without a track in the first animation takes the still
        // path, even with animate set.
        if (animate && frame->trackCount > 0 && frame->tracks[0]) {
            AnimateFrame(frame, slot->firstAnimation, time, &frame->combined);
        } else {
            // With row vectors the user matrix acts first, in the frame's own space, and the file
            // matrix then places the result in the parent.
            frame->combined.Multiply(&frame->user, &frame->file);
        }
        frame->combined.MultiplyBy(parent);
        UpdateMeshMatrices(frame->firstMesh, &frame->combined);
        if (frame->child) UpdateFrames(slot, frame->child, &frame->combined, time, animate);
    }
}

// Finds the frame's local matrix; UpdateFrames multiplies the parent on afterwards. Animations
// with wholeMatrix set compete, and the heaviest supplies the matrix. The others are summed into
// s, q and t and composed at the end, but one enabled whole-matrix animation is enough to discard
// that sum.
void KestModelEx::AnimateFrame(KestModelExFrame* frame, KestModelExAnimation* animation, f32 time, KestMatrix* out)
{
    KestMatrix& result = *out;
    result.Identity();
    f32 best = -1.0f;
    bool blend = true;
    f32 s[3] = {0, 0, 0}, t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1};
    // Elements 12 to 14 are the translation row of a row-vector matrix.
    const f32* fileRow = &frame->file.Get()[12];
    const f32* userRow = &frame->user.Get()[12];
    // tracks[i] belongs to the i-th animation of the list, so both advance together. A disabled
    // animation still uses up its index.
    for (u32 i = 0; i < frame->trackCount && animation; ++i, animation = animation->next) {
        if (!animation->enabled) continue;
        KestModelExTrack* track = frame->tracks[i];
        const f32 w = animation->weight;
        if (animation->wholeMatrix) {
            blend = false;
            // The strict comparison lets the earlier animation win a tie: weights 0.4, 0.7, 0.7
            // pick the second. Since best starts at -1, a first animation of weight 0 is still
            // taken.
            if (!(best < w)) continue;
            best = w;
            if (!track) {
                // The heaviest animation does not move this frame, so it rests at its file matrix,
                // shifted by the user translation.
                result.Assign(&frame->file);
                for (int k = 0; k < 3; ++k) result.Get()[12 + k] = fileRow[k] + userRow[k];
            } else if (track->matrixKeyCount) {
                GetTrackMatrix(track, time, &track->matrix);
                result.Assign(&track->matrix);
            } else {
                f32 scale[3] = {1, 1, 1};
                if (track->scaleKeyCount) {
                    GetTrackScale(track, time, &track->scale[0], &track->scale[1], &track->scale[2]);
                    for (int k = 0; k < 3; ++k) scale[k] = track->scale[k];
                }
                if (track->rotationKeyCount) {
                    GetTrackRotation(track, time, track->rotation);
                    for (int k = 0; k < 4; ++k) q[k] = track->rotation[k];
                }
                if (track->positionKeyCount) {
                    GetTrackPosition(track, time, &track->position[0], &track->position[1], &track->position[2]);
                    for (int k = 0; k < 3; ++k) t[k] = track->position[k];
                } else {
                    for (int k = 0; k < 3; ++k) result.Get()[12 + k] = fileRow[k] + userRow[k];
                }
                ComposeOnto(&result, scale, q, t);
            }
            continue;
        }
        // A blended animation without a track for this frame adds nothing.
        if (!track) continue;
        if (track->scaleKeyCount) {
            GetTrackScale(track, time, &track->scale[0], &track->scale[1], &track->scale[2]);
            for (int k = 0; k < 3; ++k) s[k] += w * track->scale[k];
        } else {
            // A track without scale keys counts as scale 1, so it adds just its weight. Weights
            // are not normalised: 0.5 and 0.5 give full size, 0.5 and 0.25 give 0.75.
            for (f32& v : s) v += w;
        }
        if (track->rotationKeyCount) {
            GetTrackRotation(track, time, track->rotation);
            f32 blended[4];
            // Turns the rotation gathered so far towards this track's by the weight, starting from
            // no rotation. The result depends on the order of the animations in the list.
            Slerp(q, track->rotation, w, blended);
            for (int k = 0; k < 4; ++k) q[k] = blended[k];
        }
        if (track->positionKeyCount) {
            GetTrackPosition(track, time, &track->position[0], &track->position[1], &track->position[2]);
            for (int k = 0; k < 3; ++k) t[k] += w * track->position[k];
        } else {
            for (int k = 0; k < 3; ++k) t[k] += fileRow[k];
        }
    }
    if (blend) {
        result.Identity();
        ComposeOnto(&result, s, q, t);
    }
}

// Gives each mesh of the list its frame's matrix and rebuilds the world box from the local
// corners. Starting from the local box each time keeps it from growing from one update to the
// next.
void KestModelEx::UpdateMeshMatrices(KestModelExMeshContainer* c, const KestMatrix* matrix)
{
    for (; c; c = c->next) {
        c->world.Assign(matrix);
        const KestVector3 lo(c->boxMin[0], c->boxMin[1], c->boxMin[2]);
        const KestVector3 hi(c->boxMax[0], c->boxMax[1], c->boxMax[2]);
        KestMath::CreateBox(&c->worldBox, &lo, &hi, &c->world);
    }
}

// Clears what updates and callers have set but leaves the file matrices, so the next update
// without animation puts the frames back where the file had them.
void KestModelEx::ResetFrameMatrices(KestModelExFrame* frame)
{
    for (; frame; frame = frame->sibling) {
        frame->combined.Identity();
        frame->user.Identity();
        ResetMeshMatrices(frame->firstMesh);
        ResetFrameMatrices(frame->child);
    }
}

void KestModelEx::ResetMeshMatrices(KestModelExMeshContainer* c)
{
    for (; c; c = c->next) c->world.Identity();
}

// Returns the next free index, so a call with a null table counts and a second call with a table
// fills it in the same order. A frame is followed by its siblings with their subtrees, and only
// then by its own children: a root with sibling B and child C gives root 0, B 1, C 2.
u32 KestModelEx::ListFrames(KestModelExFrame* frame, u32 index, KestModelExFrame** table)
{
    if (!frame) return index;
    if (table) table[index] = frame;
    index = ListFrames(frame->sibling, index + 1, table);
    return ListFrames(frame->child, index, table);
}

// Counts or fills like ListFrames and in the same frame order, with the meshes of one frame side
// by side. This order defines the mesh index that GetMeshScreenPosition takes.
u32 KestModelEx::ListMeshContainers(KestModelExFrame* frame, u32 index, KestModelExMeshContainer** table)
{
    if (!frame) return index;
    for (KestModelExMeshContainer* c = frame->firstMesh; c; c = c->next) {
        if (table) table[index] = c;
        ++index;
    }
    index = ListMeshContainers(frame->sibling, index, table);
    return ListMeshContainers(frame->child, index, table);
}

void KestModelEx::TransformReset(KestHandle model)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return;
    slot->transform.Reset();
    slot->world.Identity();
    slot->scale[0] = slot->scale[1] = slot->scale[2] = 1.0f;
    ResetFrameMatrices(slot->root);
}

void KestModelEx::TransformUpdate(KestHandle model, f32 time, u8 animate)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return;
    KestMatrix scaling;
    scaling.Scaling(slot->scale[0], slot->scale[1], slot->scale[2]);
    slot->transform.Update();
    // The scale comes first, so it stretches the model along its own axes and does not scale its
    // position. Update has to run before transform.world is read.
    slot->world.Multiply(&scaling, &slot->transform.world);
    UpdateFrames(slot, slot->root, &slot->world, time, animate);
}

// The given matrix replaces both the model's transform and its scale, so a caller who wants
// scaling must put it into the matrix.
void KestModelEx::TransformUpdateByMatrix(KestHandle model, const KestMatrix* world, f32 time, u8 animate)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !world) return;
    slot->world.Assign(world);
    UpdateFrames(slot, slot->root, &slot->world, time, animate);
}

// Runs the animation once per step and keeps every frame's combined matrix: 60 steps of a 40-frame
// model take 2400 matrices. The frames are left in the pose of the last step without the model's
// world, so an update is needed before they are used for placement.
void KestModelEx::TransformPreComputeAnimation(KestHandle model, i32 steps, f32 timeStep)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return;
    // A negative count acts as zero, which drops the old buffers and makes
    // TransformUpdatePreComputed stop before playing anything.
    if (steps < 0) steps = 0;
    slot->precomputedSteps = steps;
    slot->precomputeStep = timeStep;
    u64 bytes = 0;
    for (i32 f = 0; f < slot->frameCount; ++f) {
        KestModelExFrame* frame = slot->frameTable[f];
        // A new precomputation replaces the buffer of the last one.
        FreeRecord(frame->precompute);
        frame->precompute = steps ? NewArray<KestMatrix>(u32(steps)) : nullptr;
        if (frame->precompute) bytes += u64(steps) * sizeof(KestMatrix);
    }
    KestLog::WriteBlue("KestModelEx::TransformPreComputeAnimation");
    KestLog::Write(" : Matrix Buffer [%.5lfKB]", f64(bytes) / 1024.0);
    KestLog::NewLine();
    KestMatrix identity;
    // An identity parent keeps the stored matrices relative to the model, so playback can place
    // them with whatever world is current.
    identity.Identity();
    f32 t = 0;
    for (i32 s = 0; s < steps; ++s) {
        UpdateFrames(slot, slot->root, &identity, t, 1);
        for (i32 f = 0; f < slot->frameCount; ++f) {
            KestModelExFrame* frame = slot->frameTable[f];
            if (frame->precompute) frame->precompute[s].Assign(&frame->combined);
        }
        t += timeStep;
    }
}

// Plays the stored steps in a loop, choosing one whole step without blending between neighbours.
// No track is evaluated here, so changes to animation weights or enables show only after a new
// precomputation.
void KestModelEx::TransformUpdatePreComputed(KestHandle model, f32 time)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return;
    slot->transform.Update();
    slot->world.Assign(&slot->transform.world);
    // Nothing precomputed, or a step that is no time: nothing to play.
    if (slot->precomputedSteps <= 0 || !(slot->precomputeStep != 0)) return;
    const f64 steps = f64(time) / f64(slot->precomputeStep);
    if (!std::isfinite(steps)) return;
    // The fmod keeps the value within the range of i64, since casting a larger double would be
    // undefined. The fraction is dropped towards zero, so 2.5 steps play step 2.
    i64 s = i64(std::trunc(std::fmod(steps, 4.0e18)));
    s %= slot->precomputedSteps;
    // The remainder of a negative number is negative in C++, so it is moved back into the buffer:
    // with 10 steps, -3 becomes 7.
    if (s < 0) s += slot->precomputedSteps;
    for (i32 f = 0; f < slot->frameCount; ++f) {
        KestModelExFrame* frame = slot->frameTable[f];
        // A frame whose buffer could not be made keeps its last matrices.
        if (!frame->precompute) continue;
        frame->combined.Multiply(&frame->precompute[s], &slot->world);
        UpdateMeshMatrices(frame->firstMesh, &frame->combined);
    }
}

// Projects the centre of the mesh's sphere using the world matrix of the last update, so the model
// should be updated first. True means that the arguments were valid, not that the point lies
// inside the viewport.
bool KestModelEx::GetMeshScreenPosition(KestHandle model, KestVector3* out, i32 mesh)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !out || mesh < 0 || mesh >= slot->meshCount) return false;
    const KestModelExMeshContainer* c = slot->meshTable[mesh];
    KestMatrix viewProjection, m;
    KestCamera::GetMatrices(nullptr, nullptr, &viewProjection, nullptr);
    m.Multiply(&c->world, &viewProjection);
    KestVector3 p(c->sphereCentre[0], c->sphereCentre[1], c->sphereCentre[2]);
    p.TransformCoord(&m);
    KestWinRect viewport;
    Kest3D::GetViewport(&viewport);
    const i32 hw = (viewport.right - viewport.left) / 2;
    const i32 hh = (viewport.bottom - viewport.top) / 2;
    out->x = p.x * f32(hw) + f32(hw + viewport.left);
    // The sign flips because screen y grows downwards. In a 640 by 480 viewport at the origin, p
    // of (0.5, 0.5) lands at x = 160 + 320 = 480 and y = -120 + 240 = 120.
    out->y = -f32(hh) * p.y + f32(hh + viewport.top);
    out->z = p.z;
    return true;
}

// This and the setters below change only the stored transform. Frames and meshes follow at the
// next TransformUpdate or TransformUpdatePreComputed.
void KestModelEx::RotationX(KestHandle model, i32 angle)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.RotationX(angle);
}

void KestModelEx::RotationY(KestHandle model, i32 angle)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.RotationY(angle);
}

void KestModelEx::RotationZ(KestHandle model, i32 angle)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.RotationZ(angle);
}

void KestModelEx::LocalRotationX(KestHandle model, i32 angle)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.LocalRotationX(angle);
}

void KestModelEx::LocalRotationY(KestHandle model, i32 angle)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.LocalRotationY(angle);
}

void KestModelEx::LocalRotationZ(KestHandle model, i32 angle)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.LocalRotationZ(angle);
}

void KestModelEx::SetRotationQuaternion(KestHandle model, const f32* quaternion)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.SetRotationQuaternion(quaternion);
}

void KestModelEx::SetPosition(KestHandle model, f32 x, f32 y, f32 z)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.SetPosition(x, y, z);
}

void KestModelEx::LookAt(KestHandle model, const KestVector3* eye, const KestVector3* target, const KestVector3* up)
{
    if (KestModelExSlot* slot = LoadedSlot(model)) slot->transform.LookAt(eye, target, up);
}

// Replaces the previous scale rather than multiplying it; TransformUpdate brings it into the world
// matrix.
void KestModelEx::SetScale(KestHandle model, f32 x, f32 y, f32 z)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return;
    slot->scale[0] = x;
    slot->scale[1] = y;
    slot->scale[2] = z;
}

// The index is the position in the animation list, as the length, enable and weight calls expect
// it. Of two animations with the same name the first is found.
i32 KestModelEx::GetAnimationIndex(KestHandle model, const char* name)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !name) return -1;
    i32 i = 0;
    for (const KestModelExAnimation* a = slot->firstAnimation; a; a = a->next, ++i) {
        if (std::strcmp(a->name, name) == 0) return i;
    }
    return -1;
}

namespace {

// Gives null for a negative n or one past the end, so the -1 of a failed GetAnimationIndex can be
// passed on and the setters do nothing.
KestModelExAnimation* NthAnimation(KestHandle model, i32 n)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || n < 0) return nullptr;
    KestModelExAnimation* a = slot->firstAnimation;
    for (; a && n > 0; --n) a = a->next;
    return a;
}

}  // namespace

// An empty handle gives KEST_NONE, while a model that is not loaded or an animation that does not
// exist gives 0.
u32 KestModelEx::GetAnimationLength(KestHandle model, i32 n)
{
    if (model == KEST_NONE) return KEST_NONE;
    const KestModelExAnimation* a = NthAnimation(model, n);
    return a ? a->length : 0;
}

void KestModelEx::SetAnimationEnable(KestHandle model, i32 n, u8 enabled)
{
    if (KestModelExAnimation* a = NthAnimation(model, n)) a->enabled = enabled;
}

// The weight is stored unclamped. It is a share for blended animations but a rank for whole-matrix
// ones, where only the order of the weights counts.
void KestModelEx::SetAnimationWeight(KestHandle model, i32 n, f32 weight)
{
    if (KestModelExAnimation* a = NthAnimation(model, n)) a->weight = weight;
}
