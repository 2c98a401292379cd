// The four fixed lights of the device's lighting.
#pragma once

#include "KestTypes.h"

inline constexpr u32 KEST_LIGHTS = 4;

// One light as the device describes it.
struct KestLightRecord {
    u32 type;  // 1 point, 2 spot, 3 directional; 0 none until set
    f32 diffuse[4];
    f32 specular[4];
    f32 ambient[4];
    f32 position[3];
    f32 direction[3];
    f32 range;
    f32 falloff;
    f32 attenuation0;
    f32 attenuation1;
    f32 attenuation2;
    f32 theta;
    f32 phi;
};

struct KestLightBlock {
    KestLightRecord lights[KEST_LIGHTS];
    u8 enabled[KEST_LIGHTS];
};

class KestLight {
public:
    static bool Initialize(KestLightBlock* block);
    static void Finalize();
};
