// KestModelEx animations: the file's animation sets read into tracks of
// keys, linked to the frames, turned into curves and evaluated at a time.
#include <cmath>
#include <cstring>

#include "KestAnimation.h"
#include "KestLog.h"
#include "KestModelEx.h"
#include "KestModelExInternal.h"
#include "platform/d3dx/PlatXFile.h"

using namespace kest_modelex;

namespace {

// These numbers are compared with the first word of an AnimationKey's data, so they follow the
// file format and can't be renumbered. A kind not listed, 3 for instance, gets 0 values from
// ValuesOf and its whole key block is dropped by KeysFit.
enum : u32 { kKeyRotation = 0, kKeyScale = 1, kKeyPosition = 2, kKeyMatrix = 4 };

// Values one key of a kind holds; 0 for kinds the model does not use.
u32 ValuesOf(u32 type)
{
    switch (type) {
        case kKeyRotation:
            return 4;
        case kKeyScale:
        case kKeyPosition:
            return 3;
        case kKeyMatrix:
            return 16;
        default:
            return 0;
    }
}

// Checks an AnimationKey's data before anything is kept: every key must
// carry as many values as its kind has and lie inside the data.
bool KeysFit(const plat::XFileData* key, u32* type, u32* count)
{
    plat::XCursor c(key);
    *type = c.U32();
    *count = c.U32();
    const u32 want = ValuesOf(*type);
    // One key is a time word, a value-count word and the values: 8 + 16 = 24 bytes for a rotation,
    // 8 + 64 = 72 for a matrix. The size is computed in 64 bits, and the count from the file is
    // tested here before the loop or an allocation relies on it.
    if (!c.ok || want == 0 || !c.Has(*count, 8 + 4 * u64(want))) return false;
    for (u32 k = 0; k < *count; ++k) {
        c.U32();
        // The second word of each key is its own value count; a single key that disagrees with its
        // kind rejects the whole block.
        if (c.U32() != want) return false;
        for (u32 v = 0; v < want; ++v) c.F32();
    }
    return c.ok;
}

// Reads one AnimationKey into the track. A key of the same kind read
// before is replaced (its array given back first).
void ReadKeys(const plat::XFileData* key, KestModelExTrack* track)
{
    u32 type = 0, count = 0;
    // A rejected block leaves the track as it was. Once KeysFit has walked the same bytes, the
    // reads below need no further checks.
    if (!KeysFit(key, &type, &count)) return;
    plat::XCursor c(key);
    c.U32();
    c.U32();
    switch (type) {
        case kKeyRotation: {
            auto* keys = NewArray<KestModelExRotationKey>(count);
            if (!keys) return;
            for (u32 k = 0; k < count; ++k) {
                keys[k].time = c.U32();
                c.U32();
                // The file stores w first, while the record and Slerp use x, y, z, w.
                keys[k].w = c.F32();
                keys[k].x = c.F32();
                keys[k].y = c.F32();
                keys[k].z = c.F32();
            }
            // The old array is freed only after the new one has been allocated and filled, so a
            // failed allocation keeps the earlier keys. Pointer and count change together.
            FreeRecord(track->rotationKeys);
            track->rotationKeys = keys;
            track->rotationKeyCount = count;
            break;
        }
        case kKeyScale:
        case kKeyPosition: {
            auto* keys = NewArray<KestModelExVectorKey>(count);
            if (!keys) return;
            for (u32 k = 0; k < count; ++k) {
                keys[k].time = c.U32();
                c.U32();
                keys[k].x = c.F32();
                keys[k].y = c.F32();
                keys[k].z = c.F32();
            }
            // Scale and position keys have the same layout, so one branch reads both and only the
            // destination depends on the kind.
            KestModelExVectorKey*& kept = type == kKeyScale ? track->scaleKeys : track->positionKeys;
            FreeRecord(kept);
            kept = keys;
            (type == kKeyScale ? track->scaleKeyCount : track->positionKeyCount) = count;
            break;
        }
        case kKeyMatrix: {
            auto* keys = NewArray<KestModelExMatrixKey>(count);
            if (!keys) return;
            for (u32 k = 0; k < count; ++k) {
                keys[k].time = c.U32();
                c.U32();
                f32 m[16];
                for (f32& f : m) f = c.F32();
                keys[k].matrix.Set(m);
            }
            FreeRecord(track->matrixKeys);
            track->matrixKeys = keys;
            track->matrixKeyCount = count;
            break;
        }
        default:
            break;
    }
}

// A key-index curve: key i at key i's time with the value i.
template <class Key>
KestHandle IndexCurve(const Key* keys, u32 count, u32* length)
{
    const KestHandle h = KestAnimation::Create(count);
    for (u32 i = 0; i < count; ++i) {
        KestAnimation::SetKey(h, i, f32(i32(keys[i].time)), f32(i));
        // Times are compared as signed numbers, matching the conversion used for the curve, so a
        // time with the top bit set counts as negative and doesn't lengthen the animation.
        if (i32(keys[i].time) > i32(*length)) *length = keys[i].time;
    }
    return h;
}

// Three curves of a vector key array, x, y and z.
void VectorCurves(const KestModelExVectorKey* keys, u32 count, KestHandle* curves, u32* length)
{
    for (int axis = 0; axis < 3; ++axis) {
        curves[axis] = KestAnimation::Create(count);
        for (u32 i = 0; i < count; ++i) {
            const f32 value = axis == 0 ? keys[i].x : axis == 1 ? keys[i].y : keys[i].z;
            KestAnimation::SetKey(curves[axis], i, f32(i32(keys[i].time)), value);
            if (i32(keys[i].time) > i32(*length)) *length = keys[i].time;
        }
    }
}

}  // namespace

// The shorter-arc spherical blend of two unit quaternions (x, y, z, w).
void kest_modelex::Slerp(const f32* a, const f32* b, f32 t, f32* out)
{
    // The second quaternion is copied because it may be negated; this also lets the output share
    // storage with either input.
    f32 bb[4] = {b[0], b[1], b[2], b[3]};
    f32 dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation, so flipping one of them when the dot product is negative
    // picks the shorter way round.
    if (dot < 0) {
        dot = -dot;
        for (f32& f : bb) f = -f;
    }
    f32 wa = 1 - t, wb = t;
    // Nearly equal rotations keep the linear weights, since the sine of their angle approaches
    // zero and would be divided by. Otherwise, at dot 0 and t 0.5, both weights are about 0.707.
    if (dot < 0.9999f) {
        const f32 angle = std::acos(dot);
        const f32 s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * bb[i];
}

namespace {

// For a unit quaternion this is the inverse rotation. The stored keys stay as the file has them;
// the turn is reversed only when they are evaluated.
void Conjugate(const KestModelExRotationKey& k, f32* q)
{
    q[0] = -k.x;
    q[1] = -k.y;
    q[2] = -k.z;
    q[3] = k.w;
}

// The index a key-index curve gives, kept inside the keys.
u32 KeyIndex(f32 value, u32 count)
{
    // Written as a negated comparison so that NaN gives 0 as well as negative values. The count
    // must not be 0, or count - 1 would wrap; both callers return early for a track without keys.
    if (!(value > 0)) return 0;
    const u32 i = u32(value);
    return i < count ? i : count - 1;
}

}  // namespace

bool KestModelEx::ReadAnimationSet(const plat::XFileData* data, KestModelExAnimation* animation)
{
    if (data->GetName().size() + 1 > 1) CopyName(animation->name, data->GetName().c_str());
    for (std::size_t i = 0; i < data->GetChildren(); ++i) {
        const plat::XFileData* d = data->GetChild(i)->Resolve();
        if (!d->IsKnown() || d->GetType() != "Animation") continue;
        KestModelExTrack* t = AddTrack(animation);
        if (!t) {
            KestLog::WriteRed("メモリの確保に失敗");
            KestLog::NewLine();
            return false;
        }
        // The track is already in the animation's list, and it stays there even if none of its
        // keys could be used.
        ReadAnimation(d, t);
    }
    return true;
}

bool KestModelEx::ReadAnimation(const plat::XFileData* data, KestModelExTrack* track)
{
    for (std::size_t i = 0; i < data->GetChildren(); ++i) {
        const plat::XFileData* child = data->GetChild(i);
        // Any named child stands for the animated frame.
        if (child->GetName().size() + 1 > 1) {
            CopyName(track->name, child->GetName().c_str());
            continue;
        }
        if (child->IsKnown() && child->GetType() == "AnimationKey") ReadKeys(child, track);
    }
    return true;
}

bool KestModelEx::AttachTrack(KestModelExFrame* frame, KestModelExTrack* track)
{
    // A null track is stored too: entry i must belong to animation i, so a frame that an animation
    // doesn't move still takes up its place.
    if (frame->trackCount < KEST_MODELEX_MAX_ANIMATIONS) frame->tracks[frame->trackCount++] = track;
    return track == nullptr;
}

KestModelExTrack* KestModelEx::FindTrack(KestModelExTrack* t, const char* name)
{
    for (; t; t = t->next) {
        if (std::strcmp(t->name, name) == 0) return t;
    }
    return nullptr;
}

bool KestModelEx::LinkTracks(KestModelExFrame* frame, KestModelExTrack* first)
{
    bool missing = false;
    for (; frame; frame = frame->sibling) {
        // The |= always evaluates its right side. A short-circuit || would stop attaching after
        // the first missing track and shift the later entries of the skipped frames.
        missing |= AttachTrack(frame, FindTrack(first, frame->name));
        missing |= LinkTracks(frame->child, first);
    }
    return missing;
}

void KestModelEx::LinkAnimationList(KestModelExAnimation* animation, KestModelExFrame* root)
{
    // The order of this list sets the track index in every frame. One frame without a track is
    // enough to mark the animation as whole. This assigns the flag, so it has to run before
    // BuildAnimationCurves, which only raises it for matrix keys.
    for (; animation; animation = animation->next) animation->wholeMatrix = u8(LinkTracks(root, animation->firstTrack));
}

void KestModelEx::BuildAnimationCurves(KestModelExAnimation* animation)
{
    for (; animation; animation = animation->next) {
        KestLog::Write("　%s", animation->name);
        KestLog::NewLine();
        u32 length = 0;
        for (KestModelExTrack* t = animation->firstTrack; t; t = t->next) {
            VectorCurves(t->positionKeys, t->positionKeyCount, t->positionCurves, &length);
            VectorCurves(t->scaleKeys, t->scaleKeyCount, t->scaleCurves, &length);
            t->rotationStepCurve = IndexCurve(t->rotationKeys, t->rotationKeyCount, &length);
            t->rotationLinearCurve = IndexCurve(t->rotationKeys, t->rotationKeyCount, &length);
            if (t->matrixKeyCount) animation->wholeMatrix = 1;
            t->matrixCurve = IndexCurve(t->matrixKeys, t->matrixKeyCount, &length);
        }
        animation->length = length;
    }
}

void KestModelEx::GetTrackScale(const KestModelExTrack* t, f32 time, f32* x, f32* y, f32* z)
{
    *x = KestAnimation::GetParameter(t->scaleCurves[0], time, KEST_ANIMATION_LINEAR);
    *y = KestAnimation::GetParameter(t->scaleCurves[1], time, KEST_ANIMATION_LINEAR);
    *z = KestAnimation::GetParameter(t->scaleCurves[2], time, KEST_ANIMATION_LINEAR);
}

void KestModelEx::GetTrackPosition(const KestModelExTrack* t, f32 time, f32* x, f32* y, f32* z)
{
    *x = KestAnimation::GetParameter(t->positionCurves[0], time, KEST_ANIMATION_LINEAR);
    *y = KestAnimation::GetParameter(t->positionCurves[1], time, KEST_ANIMATION_LINEAR);
    *z = KestAnimation::GetParameter(t->positionCurves[2], time, KEST_ANIMATION_LINEAR);
}

void KestModelEx::GetTrackRotation(const KestModelExTrack* t, f32 time, f32* q)
{
    // A track without rotation keys turns nothing.
    if (t->rotationKeyCount == 0) {
        q[0] = q[1] = q[2] = 0;
        q[3] = 1;
        return;
    }
    // The stepped read gives the current key and the linear read adds the fraction towards the
    // next, so b - a is the blend factor. With keys at 0, 10 and 20, time 15 gives a = 1 and b =
    // 1.5: halfway between keys 1 and 2.
    const f32 a = KestAnimation::GetParameter(t->rotationStepCurve, time, KEST_ANIMATION_STEP);
    const f32 b = KestAnimation::GetParameter(t->rotationLinearCurve, time, KEST_ANIMATION_LINEAR);
    const u32 i = KeyIndex(a, t->rotationKeyCount);
    f32 q0[4], q1[4];
    Conjugate(t->rotationKeys[i], q0);
    // The modulo keeps the next index inside the array: the last key pairs with key 0, and a
    // single key with itself.
    Conjugate(t->rotationKeys[(i + 1) % t->rotationKeyCount], q1);
    Slerp(q0, q1, b - a, q);
}

void KestModelEx::GetTrackMatrix(const KestModelExTrack* t, f32 time, KestMatrix* out)
{
    if (t->matrixKeyCount == 0) {
        out->Identity();
        return;
    }
    // Matrices are not blended: a key's matrix holds until the time of the next key.
    const f32 k = KestAnimation::GetParameter(t->matrixCurve, time, KEST_ANIMATION_STEP);
    out->Assign(&t->matrixKeys[KeyIndex(k, t->matrixKeyCount)].matrix);
}
