#include "KestMath.h"

namespace {

u32 g_randomState = 1;

}  // namespace

void KestMath::SeedRandom(u32 seed)
{
    g_randomState = seed;
}

i32 KestMath::RandomRaw()
{
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<i32>((g_randomState >> 16) & 0x7FFF);
}
