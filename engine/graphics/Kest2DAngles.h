// Engine angles (65536 to a full turn) as the 2D shapes and sprites step
// round a circle.
#pragma once

#include "KestTypes.h"

// Engine angles wrap; only the low 16 bits count, so a sum is taken modulo
// 2^32 instead of overflowing.
inline i32 KestAddAngle(i32 a, i32 b)
{
    return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b));
}

// Corner k of n equal steps (0 <= k <= n), the first straight up, clockwise
// on the screen. The product is taken in 64 bits: k x 65536 overflows 32
// bits from k = 32768 on.
inline i32 KestStepAngle(i32 k, i32 n)
{
    return static_cast<i32>((static_cast<i64>(k) * 65536) / n) - 16384;
}
