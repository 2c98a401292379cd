// Effects, shared by file name and reference-counted.
//
// Each slot holds one effect of the platform layer made from an effect file
// of the shader folder or from effect data in memory. Callers drive it with
// the pass protocol (Begin, BeginPass, CommitChanges, EndPass, End) and the
// typed setters; an effect made current overrides the handle of every such
// call until it is cleared. Objects that take an effect resolve the 23
// parameter names of KestShaderParameter once and hand their values over
// by the bits of KestShaderParameterMask.
#pragma once

#include "KestTypes.h"
#include "platform/gpu/PlatEffect.h"

struct KestShaderFxSlot {
    u8 used;
    u32 refCount;
    char name[256];
    plat::GpuEffect* effect;
};

struct KestShaderFxBlock {
    KestHandle current;  // the effect that overrides every call's handle; none by default
    KestShaderFxSlot* table;
    u32 count;
};

// A parameter handle of an effect; 0 names none.
using KestShaderParamHandle = u32;

// The index into the engine's table of effect parameter names.
enum KestShaderParameter : u32 {
    KEST_SHADER_TRANSFORM,
    KEST_SHADER_WORLD,
    KEST_SHADER_WORLD_VIEW,
    KEST_SHADER_BONE_MATRIX_ARRAY,
    KEST_SHADER_BONE_WEIGHT_COUNT,
    KEST_SHADER_LIGHT_IS_USE,
    KEST_SHADER_LIGHT_IS_DIRECTIONAL,
    KEST_SHADER_LIGHT_ATTENUATION,
    KEST_SHADER_LIGHT_COLOR,
    KEST_SHADER_LIGHT_PARAMETER,
    KEST_SHADER_MATERIAL_DIFFUSE,
    KEST_SHADER_MATERIAL_AMBIENT,
    KEST_SHADER_CAMERA_POS,
    KEST_SHADER_SLIDE_TEXTURE_U,
    KEST_SHADER_SLIDE_TEXTURE_V,
    KEST_SHADER_VERTEX_EXTRUSION,
    KEST_SHADER_MORPH_WEIGHT,
    KEST_SHADER_FOG_PARAMETER,
    KEST_SHADER_FOG_TRANSFORM,
    KEST_SHADER_TEXTURE_STAGE0,
    KEST_SHADER_TEXTURE_STAGE1,
    KEST_SHADER_TEXTURE_STAGE2,
    KEST_SHADER_TEXTURE_STAGE3,
    KEST_SHADER_PARAMETER_COUNT
};

inline constexpr const char* KestShaderParameterNames[KEST_SHADER_PARAMETER_COUNT] = {
    "mTransform",         "mWorld",           "mWorldView",    "mBoneMatrixArray", "BoneWeightCount", "LightIsUse",
    "LightIsDirectional", "LightAttenuation", "LightColor",    "LightParameter",   "MaterialDiffuse", "MaterialAmbient",
    "vCameraPos",         "SlideTextureU",    "SlideTextureV", "VertexExtrusion",  "MorphWeight",     "FogParameter",
    "FogTransform",       "TextureStage0",    "TextureStage1", "TextureStage2",    "TextureStage3",
};

// The sets of values an object hands its effect before each draw.
using KestShaderParameterMask = u32;
enum : u32 {
    KEST_SHADER_MASK_TRANSFORM = 0x001,
    KEST_SHADER_MASK_WORLD = 0x002,
    KEST_SHADER_MASK_WORLD_VIEW = 0x004,
    KEST_SHADER_MASK_BONES = 0x008,
    KEST_SHADER_MASK_LIGHTS = 0x010,
    KEST_SHADER_MASK_MATERIAL = 0x020,
    KEST_SHADER_MASK_SLIDE_TEXTURE = 0x040,
    KEST_SHADER_MASK_VERTEX_EXTRUSION = 0x080,
    KEST_SHADER_MASK_MORPH_WEIGHT = 0x100,
    KEST_SHADER_MASK_CAMERA_POS = 0x200,
    KEST_SHADER_MASK_TEXTURE_STAGES = 0x400,
    KEST_SHADER_MASK_FOG = 0x800,
};

class KestShaderFx {
public:
    static bool Initialize(KestShaderFxBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();

    static KestHandle CreateFromFile(const char* name);
    static KestHandle CreateFromMemory(const void* data, u32 size);
    static void AddRef(KestHandle h);
    static void Release(KestHandle h);
    static void SetCurrent(KestHandle h);

    static bool Begin(KestHandle h, u32* passes);
    static void BeginPass(KestHandle h, u32 pass);
    static void CommitChanges(KestHandle h);
    static void EndPass(KestHandle h);
    static void End(KestHandle h);
    static KestShaderParamHandle GetParameterByName(KestHandle h, const char* name);

    static void SetBool(KestHandle h, KestShaderParamHandle p, i32 value);
    static void SetBoolArray(KestHandle h, KestShaderParamHandle p, const i32* values, u32 count);
    static void SetInt(KestHandle h, KestShaderParamHandle p, i32 value);
    static void SetIntArray(KestHandle h, KestShaderParamHandle p, const i32* values, u32 count);
    static void SetFloat(KestHandle h, KestShaderParamHandle p, f32 value);
    static void SetFloatArray(KestHandle h, KestShaderParamHandle p, const f32* values, u32 count);
    static void SetVector(KestHandle h, KestShaderParamHandle p, const f32* xyzw);
    static void SetVectorArray(KestHandle h, KestShaderParamHandle p, const f32* xyzw, u32 count);
    static void SetMatrix(KestHandle h, KestShaderParamHandle p, const f32* m);
    static void SetMatrixArray(KestHandle h, KestShaderParamHandle p, const f32* m, u32 count);
    static void SetMatrixTranspose(KestHandle h, KestShaderParamHandle p, const f32* m);
    static void SetMatrixTransposeArray(KestHandle h, KestShaderParamHandle p, const f32* m, u32 count);
    static void SetString(KestHandle h, KestShaderParamHandle p, const char* text);
    static void SetTexture(KestHandle h, KestShaderParamHandle p, KestHandle texture);
    // The fog values of an object drawn with a world x view matrix: the
    // device fog's range as (-1 / range, end / range) and the matrix's third
    // column, so that a program gets the fog factor of a view depth.
    static void SetFog(KestHandle h, KestShaderParamHandle parameter, KestShaderParamHandle transform,
                       const f32* worldView);

    // Slot operations.
    static void ClearSlot(u32 index);
    static KestHandle FindFreeSlot();
    static KestHandle TakeFreeSlot();
    static bool ReleaseQuiet(KestHandle h);
    static KestHandle FindByName(const char* name);

    // The effect object of a handle (the current one's when set); null for none.
    static plat::GpuEffect* GetEffect(KestHandle h);
    static u32 GetRefCount(KestHandle h);

private:
    static bool CreateEffect(KestShaderFxSlot& slot, const void* data, u32 size);
};
