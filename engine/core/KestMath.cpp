#include "KestMath.h"

#include <cmath>
#include <cstring>

#include "KestLog.h"
#include "KestMemory.h"
#include "platform/os/PlatClock.h"

namespace {

constexpr u32 kSineEntries = 65536;
constexpr u32 kAtanEntries = 8193;
constexpr i32 kAtanScale = 8192;
// Reciprocal of the table's single-precision step: angle units per radian.
constexpr f64 kUnitsPerRadian = 10430.37806021874;

KestMathBlock* s_block = nullptr;

// The generator's state, one per thread; the standard initial state is 1.
thread_local u32 t_randomState = 1;

// The single-precision float nearest to 2 pi / 65536 (bits 0x38C90FDB).
f32 SineStep()
{
    const u32 bits = 0x38C90FDBu;
    f32 step;
    std::memcpy(&step, &bits, sizeof step);
    return step;
}

// Table entry for a ratio index. The quotient of the smaller magnitude by
// the larger lies in 0 to 8192; the clamp keeps a damaged float (NaN or an
// infinity) from reading outside the table.
inline i32 AtanEntry(i64 index)
{
    if (index < 0) index = 0;
    if (index > kAtanScale) index = kAtanScale;
    return s_block->atanTable[index];
}

inline i64 FloatIndex(f32 smaller, f32 larger)
{
    const f64 q = (f64(smaller) * 8192.0) / larger;
    if (!(q >= 0.0)) return 0;
    if (q > kAtanScale) return kAtanScale;
    return static_cast<i64>(q);
}

// The quadrant fold shared by both arctangents: t(small, large) is the
// table angle of the ratio of the smaller magnitude by the larger.
template <class Num, class Index>
i32 FoldQuadrants(Num x, Num y, Index index)
{
    if (x == 0) return y >= 0 ? 16384 : 49152;
    if (y == 0) return x > 0 ? 0 : 32768;
    const Num ax = x < 0 ? -x : x;
    const Num ay = y < 0 ? -y : y;
    const bool steep = ax < ay;
    const i32 t = steep ? AtanEntry(index(ax, ay)) : AtanEntry(index(ay, ax));
    if (x > 0 && y > 0) return steep ? 16384 - t : t;
    if (y > 0) return steep ? 16384 + t : 32768 - t;
    if (x < 0) return steep ? 49152 - t : 32768 + t;
    return steep ? 49152 + t : 65536 - t;
}

}  // namespace

bool KestMath::Initialize(KestMathBlock* block)
{
    s_block = block;
    KestLog::WriteHeading("KestMathクラスの初期化");
    KestLog::NewLine();

    block->sineTable = static_cast<f32*>(KEST_ALLOC_CLEAR(kSineEntries * sizeof(f32)));
    if (!block->sineTable) return false;
    const f64 step = SineStep();
    for (u32 i = 0; i < kSineEntries; ++i) block->sineTable[i] = static_cast<f32>(std::sin(i * step));

    block->atanTable = static_cast<i32*>(KEST_ALLOC_CLEAR(kAtanEntries * sizeof(i32)));
    if (!block->atanTable) return false;
    for (u32 i = 0; i < kAtanEntries; ++i) {
        block->atanTable[i] = static_cast<i32>(std::atan(f64(i) / kAtanScale) * kUnitsPerRadian);
    }

    SetRandomSeed(static_cast<u32>(plat::CalendarTime()));
    KestLog::NewLine();
    return true;
}

void KestMath::Finalize()
{
    KestLog::WriteHeading("KestMathクラスの解放");
    KestLog::NewLine();
    if (s_block) {
        KestMemory::Free(s_block->sineTable);
        s_block->sineTable = nullptr;
        KestMemory::Free(s_block->atanTable);
        s_block->atanTable = nullptr;
    }
    KestLog::NewLine();
}

f32 KestMath::Sin(i32 angle)
{
    return s_block->sineTable[angle & 0xFFFF];
}

f32 KestMath::Cos(i32 angle)
{
    return s_block->sineTable[(angle + 16384) & 0xFFFF];
}

void KestMath::SinCos(i32 angle, f32* sine, f32* cosine)
{
    *sine = s_block->sineTable[angle & 0xFFFF];
    *cosine = s_block->sineTable[(angle + 16384) & 0xFFFF];
}

i32 KestMath::Atan2(i32 x, i32 y)
{
    // 64-bit magnitudes: the same quotients as 32-bit arithmetic wherever
    // that does not overflow, and no overflow for any input.
    return FoldQuadrants<i64>(x, y, [](i64 smaller, i64 larger) { return (smaller * kAtanScale) / larger; });
}

i32 KestMath::Atan2Float(f32 x, f32 y)
{
    return FoldQuadrants<f32>(x, y, FloatIndex);
}

void KestMath::RotateVector2D(f32* v, i32 angle)
{
    const f64 s = Sin(angle), c = Cos(angle);
    const f64 x = v[0], y = v[1];
    v[0] = static_cast<f32>(c * x - s * y);
    v[1] = static_cast<f32>(c * y + s * x);
}

void KestMath::SetRandomSeed(u32 seed)
{
    t_randomState = seed;
}

i32 KestMath::RandomRaw()
{
    t_randomState = t_randomState * 214013u + 2531011u;
    return static_cast<i32>((t_randomState >> 16) & 0x7FFF);
}

i32 KestMath::Rand()
{
    const i32 first = RandomRaw();
    return first * RandomRaw();
}

i32 KestMath::RandomInt(i32 min, i32 max)
{
    // The range in 64 bits: a span wider than 32 bits does not overflow, and
    // an empty one (max = min - 1) gives min instead of dividing by zero.
    const i64 product = Rand();
    const i64 range = i64(max) - min + 1;
    if (range == 0) return min;
    return static_cast<i32>(product % range + min);
}

f32 KestMath::RandomUnit()
{
    return static_cast<f32>(RandomRaw()) * (1.0f / 32767.0f);
}

f32 KestMath::RandomFloat(f32 min, f32 max)
{
    return static_cast<f32>(RandomRaw()) * (1.0f / 32767.0f) * (max - min) + min;
}
