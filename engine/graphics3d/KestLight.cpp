#include "KestLight.h"

#include <cstring>

namespace {

constexpr f32 kStartRange = 100.0f;

KestLightBlock* s_block = nullptr;

}  // namespace

bool KestLight::Initialize(KestLightBlock* block)
{
    s_block = block;
    for (u32 i = 0; i < KEST_LIGHTS; ++i) {
        KestLightRecord& light = block->lights[i];
        std::memset(&light, 0, sizeof light);
        light.ambient[0] = light.ambient[1] = light.ambient[2] = 1.0f;
        light.range = kStartRange;
        block->enabled[i] = 0;
    }
    return true;
}

void KestLight::Finalize() {}
