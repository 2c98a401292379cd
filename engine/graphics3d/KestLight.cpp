/*
 * Keeps the settings of KEST_LIGHTS lights in a block the caller supplies and passes them on by
 * two routes. The setters change only the record; the device sees it when SetEnable copies the
 * record over, so a light changed later needs SetEnable again. GetShaderLightData reads the
 * records directly, so for an enabled light it picks up changes without that call. Before
 * Initialize and after Finalize the setters do nothing.
 */
#include "KestLight.h"

#include <cmath>
#include <cstring>

#include "Kest3D.h"
#include "Kest3DSceneHooks.h"

namespace {

constexpr f32 kStartRange = 100.0f;
constexpr u32 kKindDirectional = 0, kKindPoint = 1;

KestLightBlock* s_block = nullptr;

// Null for an index out of range or when there is no block; the setters and SetEnable rely on this
// as their only index check.
KestLightRecord* Light(u32 index)
{
    return s_block && index < KEST_LIGHTS ? &s_block->lights[index] : nullptr;
}

plat::GpuColourValue Colour(const f32* c)
{
    return {c[0], c[1], c[2], c[3]};
}

}  // namespace

// The block must not be null and has to stay alive until Finalize, since only its pointer is kept.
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
    Kest3DSceneHooks::SetLightService(SetEnable);
    return true;
}

void KestLight::Finalize()
{
    s_block = nullptr;
    Kest3DSceneHooks::SetLightService(nullptr);
}

bool KestLight::IsStarted()
{
    return s_block != nullptr;
}

// An unknown kind keeps the previous type, which is zero after Initialize.
void KestLight::SetType(u32 index, u32 kind)
{
    KestLightRecord* l = Light(index);
    if (!l) return;
    if (kind == kKindDirectional) l->type = plat::kLightDirectional;
    if (kind == kKindPoint) l->type = plat::kLightPoint;
}

void KestLight::SetAttenuation(u32 index, f32 value)
{
    // The other two attenuation terms have no setter here and start at zero.
    if (KestLightRecord* l = Light(index)) l->attenuation1 = value;
}

void KestLight::SetPosition(u32 index, const KestVector3* position)
{
    KestLightRecord* l = Light(index);
    if (!l || !position) return;
    l->position[0] = position->x;
    l->position[1] = position->y;
    l->position[2] = position->z;
}

void KestLight::SetDirection(u32 index, const KestVector3* direction)
{
    KestLightRecord* l = Light(index);
    if (!l || !direction) return;
    // The direction is stored at unit length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    const f32 len = std::sqrt(direction->x * direction->x + direction->y * direction->y + direction->z * direction->z);
    // The zero vector stays zero.
    const f32 k = len > 0 ? 1.0f / len : 0.0f;
    l->direction[0] = direction->x * k;
    l->direction[1] = direction->y * k;
    l->direction[2] = direction->z * k;
}

void KestLight::SetDiffuse(u32 index, f32 r, f32 g, f32 b)
{
    KestLightRecord* l = Light(index);
    if (!l) return;
    l->diffuse[0] = r;
    l->diffuse[1] = g;
    l->diffuse[2] = b;
    l->diffuse[3] = 1.0f;
}

void KestLight::SetSpecular(u32 index, f32 r, f32 g, f32 b)
{
    KestLightRecord* l = Light(index);
    if (!l) return;
    l->specular[0] = r;
    l->specular[1] = g;
    l->specular[2] = b;
    l->specular[3] = 1.0f;
}

u32 KestLight::SetEnable(u32 index, u8 enable)
{
    KestLightRecord* l = Light(index);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!l) return plat::kGpuErrInvalidCall;
    // The flag is stored before the device is asked, so GetShaderLightData reports the light as
    // enabled even when there is no device or it refuses the light.
    s_block->enabled[index] = enable;
    if (!device) return plat::kGpuErrInvalidCall;
    plat::GpuLight g{};
    g.type = l->type;
    g.diffuse = Colour(l->diffuse);
    g.specular = Colour(l->specular);
    g.ambient = Colour(l->ambient);
    g.position = {l->position[0], l->position[1], l->position[2]};
    g.direction = {l->direction[0], l->direction[1], l->direction[2]};
    g.range = l->range;
    g.falloff = l->falloff;
    g.attenuation0 = l->attenuation0;
    g.attenuation1 = l->attenuation1;
    g.attenuation2 = l->attenuation2;
    g.theta = l->theta;
    g.phi = l->phi;
    // A light the device refuses (no light type: SetType never had a kind
    // it knows) is not switched on there, where it would shine as the
    // device's default white light; the device keeps the light it had.
    const plat::GpuResult set = device->SetLight(index, &g);
    // A refused SetLight stops only switching on; switching off still reaches LightEnable, so a
    // light without a valid type can be turned off.
    if (set != plat::kGpuOk && enable) return set;
    return device->LightEnable(index, enable != 0);
}

void KestLight::GetShaderLightData(KestShaderLightData* out)
{
    if (!out) return;
    // Cleared first, so a disabled light, or every light when there is no block, reads as zeros.
    std::memset(out, 0, sizeof *out);
    if (!s_block) return;
    for (u32 i = 0; i < KEST_LIGHTS; ++i) {
        out->enabled[i] = s_block->enabled[i] ? 1 : 0;
        if (!s_block->enabled[i]) continue;
        const KestLightRecord& l = s_block->lights[i];
        out->directional[i] = l.type == plat::kLightDirectional ? 1 : 0;
        out->attenuation[i] = l.attenuation1;
        for (u32 c = 0; c < 3; ++c) {
            out->position[i][c] = l.position[c];
            out->direction[i][c] = l.direction[c];
        }
        out->position[i][3] = out->direction[i][3] = 1.0f;
        std::memcpy(out->diffuse[i], l.diffuse, sizeof l.diffuse);
    }
}
