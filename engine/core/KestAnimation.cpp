/*
 * Keeps key-frame curves in a slot table and evaluates them by time, beside interpolation formulas
 * that touch no state. Create takes a slot and links its zeroed keys, SetKey fills them, and
 * GetParameter wraps the time, lets FindKey pick the interval and works from its two end keys. The
 * Newton mode uses the whole curve instead, through coefficients that ComputeCoefficients must
 * refresh after the last SetKey. The table is reached through s_block, set by Initialize and
 * dropped by Finalize; outside that span the handle calls find no slot.
 */
#include "KestAnimation.h"

#include <cmath>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystemBlock.h"

namespace {

KestAnimationBlock* s_block = nullptr;

const KestSlotTexts kTexts = {
    "KestAnimationクラスの初期化",
    "アニメーション用メモリ確保",
    "　　　最大アニメーション数 [ %u ]",
    "　　　アニメーション用メモリの確保に失敗",
};

KestAnimationSlot* UsedSlot(KestHandle handle)
{
    if (!s_block) return nullptr;
    return KestSlots_Get(s_block->slots, s_block->slotCount, handle);
}

void FreeArrays(KestAnimationSlot* slot)
{
    KestMemory::FreeQuiet(slot->keys);
    KestMemory::FreeQuiet(slot->coefficients);
    KestMemory::FreeQuiet(slot->work);
}

// A product in 32-bit integers, halved by an arithmetic shift; it wraps as
// 32-bit arithmetic does, without signed overflow.
i32 HalfProduct32(i64 a, i64 b)
{
    return static_cast<i32>(static_cast<u32>(static_cast<u64>(a) * static_cast<u64>(b))) >> 1;
}

// T(n) = ((n + 1) n) >> 1.
i32 Triangle(i32 n)
{
    // For n = 4 this is 20 >> 1 = 10. The product fits 31 bits up to n = 46340.
    return HalfProduct32(i64(n) + 1, n);
}

}  // namespace

bool KestAnimation::Initialize(KestAnimationBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->slots, block->slotCount, kTexts)) return false;
    KestLog::NewLine();
    return true;
}

void KestAnimation::Finalize()
{
    KestLog::WriteHeading("KestAnimationクラスの解放");
    KestLog::NewLine();
    if (s_block) {
        // Delete finds its slot through s_block, so the pointer must stay set until the table is
        // destroyed.
        KestSlots_Destroy(s_block->slots, s_block->slotCount, [](u32 i) { Delete(i); });
    }
    KestLog::NewLine();
    // The block goes with the work area at the engine's end: a call after
    // it finds no animation class and does nothing.
    s_block = nullptr;
}

void KestAnimation::SetMaxCount(u32 count)
{
    // The block is looked up in the work area because s_block is still null before Initialize.
    if (KestAnimationBlock* home = KestWorkAreaBlock<KestAnimationBlock>())
        KestSlots_SetCount(home->slots, home->slotCount, count);
}

KestHandle KestAnimation::GetFreeSlot()
{
    if (!s_block) return KEST_NONE;
    return KestSlots_Take(s_block->slots, s_block->slotCount);
}

KestHandle KestAnimation::Create(u32 keyCount)
{
    const KestHandle handle = GetFreeSlot();
    if (handle == KEST_NONE) return KEST_NONE;
    KestAnimationSlot* slot = &s_block->slots[handle];
    slot->keyCount = keyCount;
    if (keyCount == 0) return handle;

    const u64 keyBytes = u64(keyCount) * sizeof(KestAnimationKey);
    const u64 floatBytes = u64(keyCount) * sizeof(f32);
    // The sizes are passed on as 32 bits, so a larger request is skipped and the test below counts
    // on the slot's pointers being null. A key is bigger than an f32, so this bound covers the
    // float arrays too.
    if (keyBytes <= 0xFFFFFFFFu) {
        slot->keys = static_cast<KestAnimationKey*>(KEST_ALLOC_QUIET_CLEAR(static_cast<u32>(keyBytes)));
        slot->coefficients = static_cast<f32*>(KEST_ALLOC_QUIET_CLEAR(static_cast<u32>(floatBytes)));
        slot->work = static_cast<f32*>(KEST_ALLOC_QUIET_CLEAR(static_cast<u32>(floatBytes)));
    }
    // One missing array undoes the whole curve, and the slot is given back.
    if (!slot->keys || !slot->coefficients || !slot->work) {
        FreeArrays(slot);
        KestSlots_Clear(slot);
        return KEST_NONE;
    }
    KestAnimationKey* keys = slot->keys;
    for (u32 i = 0; i + 1 < keyCount; ++i) keys[i].next = &keys[i + 1];
    for (u32 i = keyCount - 1; i >= 1; --i) keys[i].previous = &keys[i - 1];
    return handle;
}

bool KestAnimation::Delete(KestHandle handle)
{
    KestAnimationSlot* slot = UsedSlot(handle);
    if (!slot) return false;
    FreeArrays(slot);
    KestSlots_Clear(slot);
    return true;
}

void KestAnimation::Release(KestHandle handle)
{
    Delete(handle);
}

void KestAnimation::SetKey(KestHandle handle, u32 index, f32 time, f32 value)
{
    KestAnimationSlot* slot = UsedSlot(handle);
    if (!slot || slot->keyCount == 0) return;
    // With 4 keys, index 5 writes key 1. The coefficients are not updated here.
    KestAnimationKey& key = slot->keys[index % slot->keyCount];
    key.time = time;
    key.value = value;
    // Both ends are read again because this call may have moved either one; lastTime is what
    // GetParameter loops over.
    slot->firstTime = slot->keys[0].time;
    slot->lastTime = slot->keys[slot->keyCount - 1].time;
}

void KestAnimation::ComputeCoefficients(KestHandle handle)
{
    KestAnimationSlot* slot = UsedSlot(handle);
    if (!slot || slot->keyCount == 0) return;
    const KestAnimationKey* keys = slot->keys;
    f32* work = slot->work;
    for (u32 i = 0; i < slot->keyCount; ++i) {
        work[i] = keys[i].value;
        // Runs in place from the newest key down: after pass i, work[j] is the divided difference
        // over keys j to i, so work[0] is coefficient i. Keys (0, 0), (1, 1), (2, 4) give 0, 1, 1.
        // Two keys at the same time would divide by zero.
        for (u32 j = i; j-- > 0;) work[j] = (work[j + 1] - work[j]) / (keys[i].time - keys[j].time);
        slot->coefficients[i] = work[0];
    }
}

const KestAnimationKey* KestAnimation::FindKey(const KestAnimationKey* keys, f32 time, u32 count)
{
    // Signed 64-bit bounds let hi fall to -1, for a count of 0 or a time before key 0, and end the
    // loop.
    i64 lo = 0, hi = i64(count) - 1;
    while (lo <= hi) {
        const i64 mid = lo + (hi - lo) / 2;
        if (time < keys[mid].time) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
            // Both ends of an interval count as inside, so a time exactly on a key may return that
            // key or the one before it, depending on which is probed first.
            if (!keys[mid].next || time <= keys[mid + 1].time) return &keys[mid];
        }
    }
    return nullptr;
}

f32 KestAnimation::GetParameter(KestHandle handle, f32 time, u32 mode)
{
    const KestAnimationSlot* slot = UsedSlot(handle);
    if (!slot || slot->keyCount == 0) return 0.0f;
    // With a last time of 10, 12.5 becomes 2.5 and 10 itself becomes 0, the start of the loop.
    // fmod keeps the sign, so a negative time stays negative.
    const f32 t = slot->lastTime > 0.0f ? std::fmod(time, slot->lastTime) : 0.0f;

    const KestAnimationKey* k1 = FindKey(slot->keys, t, slot->keyCount);
    // Before the first key (a negative time, or a first key after 0) the
    // curve holds its first value.
    if (!k1) return slot->keys[0].value;
    if (!k1->next) return k1->value;
    const KestAnimationKey* k2 = k1->next;
    // Equal values take s = 0, which keeps untouched keys, all at time 0, from dividing 0 by 0.
    const f32 s = k1->value == k2->value ? 0.0f : (t - k1->time) / (k2->time - k1->time);

    switch (mode) {
        case KEST_ANIMATION_STEP:
            return k1->value;
        case KEST_ANIMATION_LINEAR:
            return (k2->value - k1->value) * s + k1->value;
        case KEST_ANIMATION_NEWTON: {
            const u32 n = slot->keyCount;
            // Nested evaluation from the highest coefficient down. For coefficients 0, 1, 1 at key
            // times 0, 1, 2, t = 1.5 gives (1 * 0.5 + 1) * 1.5 + 0 = 2.25.
            f64 p = slot->coefficients[n - 1];
            for (u32 i = n - 1; i-- > 0;) p = p * (t - slot->keys[i].time) + slot->coefficients[i];
            return static_cast<f32>(p);
        }
        case KEST_ANIMATION_NEVILLE_OUT:
            // Repeating the end value as the middle point makes the curve reach it at s = 0.5 and
            // overshoot after that; from 0 to 1, s = 0.75 gives 1.125. The IN form repeats the
            // start value and dips below it first.
            return Neville(k1->value, k2->value, k2->value, s);
        case KEST_ANIMATION_NEVILLE_IN:
            return Neville(k1->value, k1->value, k2->value, s);
        case KEST_ANIMATION_BEZIER_OUT:
            // The middle point only pulls the curve, so it stays between the two values: from 0 to
            // 1, s = 0.5 gives 0.75 here and 0.25 for the IN form.
            return Bezier(k1->value, k2->value, k2->value, s);
        case KEST_ANIMATION_BEZIER_IN:
            return Bezier(k1->value, k1->value, k2->value, s);
        case KEST_ANIMATION_HERMITE: {
            f32 h00, h01, h10, h11;
            HermiteBasis(s, &h00, &h01, &h10, &h11);
            const f64 m1 = StartTangent(k1, k2), m2 = EndTangent(k1, k2);
            return static_cast<f32>(h00 * f64(k1->value) + h10 * m1 + h01 * f64(k2->value) + h11 * m2);
        }
        default:
            return 0.0f;
    }
}

void KestAnimation::HermiteBasis(f32 t, f32* h00, f32* h01, f32* h10, f32* h11)
{
    const f64 t2 = f64(t) * t, t3 = t2 * t;
    *h00 = static_cast<f32>(1.0 - (3.0 * t2 - 2.0 * t3));
    *h01 = static_cast<f32>(3.0 * t2 - 2.0 * t3);
    *h10 = static_cast<f32>(t3 - 2.0 * t2 + t);
    *h11 = static_cast<f32>(t3 - t2);
}

f32 KestAnimation::StartTangent(const KestAnimationKey* k1, const KestAnimationKey* k2)
{
    // The first interval has no earlier key, so its own rise serves as the tangent; the loop is
    // not followed back to the last key.
    if (!k1->previous) return k2->value - k1->value;
    const KestAnimationKey* k0 = k1->previous;
    // The slope from k0 to k2 is scaled to the length of k1 to k2, because s runs from 0 to 1.
    // Keys (0, 0), (1, 2), (3, 6) give 2 / 3 * 6 = 4.
    return static_cast<f32>((f64(k2->time) - k1->time) / (f64(k2->time) - k0->time) * (f64(k2->value) - k0->value));
}

f32 KestAnimation::EndTangent(const KestAnimationKey* k1, const KestAnimationKey* k2)
{
    if (!k2->next) return k2->value - k1->value;
    const KestAnimationKey* k3 = k2->next;
    return static_cast<f32>((f64(k2->time) - k1->time) / (f64(k3->time) - k1->time) * (f64(k3->value) - k1->value));
}

f64 KestAnimation::Linear(f32 start, f32 end, i32 all, i32 now)
{
    return (f64(end) - start) * now / all + start;
}

f64 KestAnimation::Accelerate(f32 start, f32 end, i32 all, i32 now)
{
    // From 0 to 100 with all = 4, now = 2 gives 100 * 3 / 10 = 30.
    return (f64(end) - start) * Triangle(now) / Triangle(all) + start;
}

f64 KestAnimation::Decelerate(f32 start, f32 end, i32 all, i32 now)
{
    // Sums the steps from the largest down: with all = 4 and now = 2, d = 7 * 2 / 2 = 7, that is 4
    // + 3, or 70 percent of the way.
    const i32 d = HalfProduct32(2 * i64(all) - now + 1, now);
    return (f64(end) - start) * d / Triangle(all) + start;
}

f32 KestAnimation::Bezier(f32 a, f32 b, f32 c, f32 t)
{
    const f64 u = 1.0 - t;
    return static_cast<f32>(u * u * a + 2.0 * u * t * b + f64(t) * t * c);
}

f32 KestAnimation::Neville(f32 a, f32 b, f32 c, f32 t)
{
    // Doubling t puts the three points at 0, 1 and 2; p01 and p12 are the lines through the first
    // and last pair, and the return blends them into the quadratic. Points 0, 1, 4 at t = 0.75
    // give 1.5 and 2.5, then 2.25.
    const f64 u = 2.0 * t;
    const f32 p01 = static_cast<f32>((f64(b) - a) * (u - 1.0) + b);
    const f64 p12 = (f64(c) - b) * (u - 2.0) + c;
    return static_cast<f32>(p12 + (p12 - p01) * (u - 2.0) * 0.5);
}
