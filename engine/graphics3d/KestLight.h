// The four fixed lights of the device's lighting.
//
// Each light is kept as the device describes it, with an enable flag.
// Setters change the kept records only: the device sees a light at its next
// SetEnable, the effects at the next GetShaderLightData. Lights are not
// restored after a device reset. Light indices are 0 to 3; others are
// ignored.
#pragma once

#include "KestTypes.h"
#include "KestVector3.h"

inline constexpr u32 KEST_LIGHTS = 4;

// The kinds KestLight::SetType takes (not the device's type numbers of
// KestLightRecord::type below).
namespace KestLightKind {
enum : u32 {
    Directional = 0,
    Point = 1,
};
}  // namespace KestLightKind

// One light as the device describes it.
struct KestLightRecord {
    // The device's light type: 1 point, 2 spot, 3 directional, 0 none until
    // KestLight::SetType (whose kinds are KestLightKind: 0 gives 3, 1 gives 1).
    u32 type;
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

// The four lights packed for effects, light 0 first; every member of a
// disabled light is 0.
struct KestShaderLightData {
    u32 enabled[KEST_LIGHTS];
    u32 directional[KEST_LIGHTS];
    f32 attenuation[KEST_LIGHTS];
    f32 position[KEST_LIGHTS][4];
    f32 direction[KEST_LIGHTS][4];
    f32 diffuse[KEST_LIGHTS][4];
};

class KestLight {
public:
    static bool Initialize(KestLightBlock* block);
    static void Finalize();
    // Whether the light records exist (between Initialize and Finalize).
    static bool IsStarted();

    // KestLightKind::Directional (0) or KestLightKind::Point (1); any other
    // kind leaves the type. A light shades the fixed-function models only
    // while the device's lighting is on:
    // Kest3D::SetRenderState(KestRS::Lighting, 1) (it starts off).
    static void SetType(u32 index, u32 kind);
    static void SetAttenuation(u32 index, f32 value);
    static void SetPosition(u32 index, const KestVector3* position);
    // Stored normalised.
    static void SetDirection(u32 index, const KestVector3* direction);
    static void SetDiffuse(u32 index, f32 r, f32 g, f32 b);
    static void SetSpecular(u32 index, f32 r, f32 g, f32 b);
    // Stores the flag and hands the light to the device; the device's
    // answer to the switch. A light with no type yet is not switched on at
    // the device (the answer is the device's refusal of the light).
    static u32 SetEnable(u32 index, u8 enable);
    static void GetShaderLightData(KestShaderLightData* out);
};
