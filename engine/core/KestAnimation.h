// Key-frame curves and the stateless interpolators.
//
// Each curve is a slot of keys (time, value) linked to their neighbours,
// evaluated with one of eight interpolation modes and looped over the time
// of its last key. Keys are expected in increasing time order from time 0.
#pragma once

#include "KestSystemBlock.h"
#include "KestTypes.h"

struct KestAnimationKey {
    f32 time;
    f32 value;
    KestAnimationKey* previous;  // null for key 0
    KestAnimationKey* next;      // null for the last key
};

struct KestAnimationSlot {
    u8 used;
    f32* coefficients;  // Newton divided differences for mode 2
    f32* work;          // scratch of ComputeCoefficients
    KestAnimationKey* keys;
    u32 keyCount;
    f32 firstTime;
    f32 lastTime;  // the loop period
};

struct KestAnimationBlock {
    KestAnimationSlot* slots;
    u32 slotCount;
};

// Interpolation modes of GetParameter.
enum KestAnimationMode : u32 {
    KEST_ANIMATION_STEP = 0,
    KEST_ANIMATION_LINEAR = 1,
    KEST_ANIMATION_NEWTON = 2,
    KEST_ANIMATION_NEVILLE_OUT = 3,
    KEST_ANIMATION_NEVILLE_IN = 4,
    KEST_ANIMATION_BEZIER_OUT = 5,
    KEST_ANIMATION_BEZIER_IN = 6,
    KEST_ANIMATION_HERMITE = 7,
};

class KestAnimation {
public:
    static bool Initialize(KestAnimationBlock* block);
    static void Finalize();
    // The slot count, for use before Initialize.
    static void SetMaxCount(u32 count);
    static KestHandle GetFreeSlot();

    // A curve of keyCount keys, all at time 0 with value 0; a count of 0
    // gives a curve without keys. KEST_NONE when no slot is free or the
    // keys cannot be allocated.
    static KestHandle Create(u32 keyCount);
    static bool Delete(KestHandle handle);
    static void Release(KestHandle handle);
    // Key (index modulo the key count) gets the time and value.
    static void SetKey(KestHandle handle, u32 index, f32 time, f32 value);
    // Fills the mode-2 coefficients from the current keys.
    static void ComputeCoefficients(KestHandle handle);
    // The curve's value at the time; 0 for a bad handle, a curve without
    // keys or a mode above 7. A time before the first key gives key 0's value.
    static f32 GetParameter(KestHandle handle, f32 time, u32 mode);

    // The key that starts the interval holding the time, or null.
    static const KestAnimationKey* FindKey(const KestAnimationKey* keys, f32 time, u32 count);
    static void HermiteBasis(f32 t, f32* h00, f32* h01, f32* h10, f32* h11);
    static f32 StartTangent(const KestAnimationKey* k1, const KestAnimationKey* k2);
    static f32 EndTangent(const KestAnimationKey* k1, const KestAnimationKey* k2);

    // start + (end - start) x now / all, not clamped; all must not be 0.
    static f64 Linear(f32 start, f32 end, i32 all, i32 now);
    // Slow start (1, 2, 3 ... parts per step) and slow end; both reach end at now = all.
    static f64 Accelerate(f32 start, f32 end, i32 all, i32 now);
    static f64 Decelerate(f32 start, f32 end, i32 all, i32 now);
    // The quadratic Bezier of a, b, c, and the quadratic through
    // (0, a), (0.5, b), (1, c).
    static f32 Bezier(f32 a, f32 b, f32 c, f32 t);
    static f32 Neville(f32 a, f32 b, f32 c, f32 t);
};
