// Effects of the platform layer: a text file of our own (documented in the
// README) holding GLSL 3.30 vertex and fragment sources, typed parameters,
// samplers and techniques whose passes name their programs and the render
// states they set.
//
// GpuParseEffect turns the text into a GpuEffectDesc (CPU only, no device);
// GpuCreateEffect parses and hands the description to the device's backend,
// which compiles every pass once. An effect keeps the parameter values it is
// given and hands them to the device only at BeginPass and CommitChanges, so
// a value set inside a pass without a commit does not reach the pass's
// draws. End gives back every render state the passes changed; it leaves
// the programs bound, as the caller clears them with SetVertexShader and
// SetPixelShader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/PlatGpu.h"

namespace plat {

enum class GpuParamType : std::uint8_t { kBool, kInt, kFloat, kFloat2, kFloat3, kFloat4, kMatrix, kTexture, kString };

struct GpuEffectAnnotation {
    std::string type, name, value;
};

struct GpuEffectParameter {
    GpuParamType type = GpuParamType::kFloat;
    std::string name, semantic;
    std::uint32_t count = 1;  // array elements; 1 for a plain value
    bool array = false;
    std::vector<float> defaults;  // values of number types, bools and ints as 0 / 1 and whole numbers
    std::string text;             // the value of a string parameter
    std::vector<GpuEffectAnnotation> annotations;
};

// A GLSL sampler2D: it reads the texture of a texture parameter, or the
// texture bound to one of the device's four stages.
struct GpuEffectSampler {
    std::string name;
    int parameter = -1;  // index into the parameters, or -1
    int stage = -1;      // 0..3 when it reads a device stage
    bool linear = true;  // filter of a parameter's sampler
    std::uint32_t address = kTexAddressWrap;
};

struct GpuEffectState {
    std::uint32_t state, value;
};

struct GpuEffectPass {
    std::string name;
    int vertex = -1, fragment = -1;  // indices into the programs
    std::vector<GpuEffectState> states;
};

struct GpuEffectTechnique {
    std::string name;
    std::vector<GpuEffectPass> passes;
};

struct GpuEffectProgram {
    bool vertex = true;
    std::string name, source;
    int line = 1;  // the file line its source starts on
};

struct GpuEffectDesc {
    std::vector<GpuEffectParameter> parameters;
    std::vector<GpuEffectSampler> samplers;
    std::vector<GpuEffectProgram> programs;
    std::vector<GpuEffectTechnique> techniques;
};

// False with a message ("line 3: unknown keyword 'foo'") for a damaged file.
bool GpuParseEffect(const void* data, std::size_t size, GpuEffectDesc* desc, std::string* error);

// A parameter's handle is its index + 1; 0 names none.
using GpuParamHandle = std::uint32_t;

// Begin's flag that leaves the programs as the passes set them at End.
inline constexpr std::uint32_t kEffectDontSaveShaderState = 2;

// What every backend's effect shares: the description, the parameter
// values, the pass protocol with its latching and the render states given
// back at End. A backend supplies the programs and the hand-over.
class GpuEffect {
public:
    GpuEffect(GpuDevice* device, GpuEffectDesc desc);
    virtual ~GpuEffect();
    void AddRef() { ++references_; }
    // The count left; the effect is gone at 0.
    std::uint32_t Release();

    const GpuEffectDesc& Desc() const { return desc_; }
    // The technique in use: the first one.
    const GpuEffectTechnique& Technique() const { return desc_.techniques[0]; }

    GpuResult Begin(std::uint32_t* passes, std::uint32_t flags);
    GpuResult BeginPass(std::uint32_t pass);
    GpuResult CommitChanges();
    GpuResult EndPass();
    GpuResult End();

    GpuParamHandle GetParameterByName(GpuParamHandle parent, const char* name) const;
    GpuParamHandle GetParameterBySemantic(GpuParamHandle parent, const char* semantic) const;

    GpuResult SetBool(GpuParamHandle p, std::int32_t value);
    GpuResult SetBoolArray(GpuParamHandle p, const std::int32_t* values, std::uint32_t count);
    GpuResult SetInt(GpuParamHandle p, std::int32_t value);
    GpuResult SetIntArray(GpuParamHandle p, const std::int32_t* values, std::uint32_t count);
    GpuResult SetFloat(GpuParamHandle p, float value);
    GpuResult SetFloatArray(GpuParamHandle p, const float* values, std::uint32_t count);
    GpuResult SetVector(GpuParamHandle p, const float* xyzw);
    GpuResult SetVectorArray(GpuParamHandle p, const float* xyzw, std::uint32_t count);
    // Matrices come as the device's row-major arrays of 16 floats.
    GpuResult SetMatrix(GpuParamHandle p, const float* m);
    GpuResult SetMatrixArray(GpuParamHandle p, const float* m, std::uint32_t count);
    GpuResult SetMatrixTranspose(GpuParamHandle p, const float* m);
    GpuResult SetMatrixTransposeArray(GpuParamHandle p, const float* m, std::uint32_t count);
    GpuResult SetString(GpuParamHandle p, const char* text);
    // The effect holds a reference on the texture until it is replaced.
    GpuResult SetTexture(GpuParamHandle p, GpuTexture* texture);

    // The current value of a parameter as floats (tests, the null device).
    const std::vector<float>* Values(GpuParamHandle p) const;
    GpuTexture* TextureOf(std::size_t parameter) const { return textures_[parameter]; }

    virtual GpuResult OnLostDevice() { return kGpuOk; }
    virtual GpuResult OnResetDevice() { return kGpuOk; }

protected:
    // Binds the programs of a pass; uploads the values (all of them at the
    // pass's start, those changed since at a commit).
    virtual void BindPass(const GpuEffectPass& pass) = 0;
    virtual void Upload(const GpuEffectPass& pass, bool all) = 0;
    GpuDevice* Device() const { return device_; }
    // Parameters changed since the last upload.
    std::vector<bool> dirty_;
    std::vector<std::vector<float>> values_;
    std::vector<GpuTexture*> textures_;

private:
    // The parameter of a handle, checked against a setter's kind; null when
    // the handle names none or a parameter of another kind.
    GpuEffectParameter* Param(GpuParamHandle p, bool (*accepts)(GpuParamType));
    GpuResult Store(GpuParamHandle p, bool (*accepts)(GpuParamType), const float* values, std::uint32_t count,
                    std::uint32_t width);

    GpuDevice* device_;
    GpuEffectDesc desc_;
    std::uint32_t references_ = 1;
    bool begun_ = false;
    bool dontSaveShaders_ = false;
    int pass_ = -1;
    // The states the passes changed since Begin, with their earlier values.
    std::vector<GpuEffectState> saved_;
};

// Parses the text and makes the device's effect; on failure `errors` holds
// the parser's or the shader compiler's message.
GpuResult GpuCreateEffect(GpuDevice* device, const void* data, std::uint32_t size, GpuEffect** effect,
                          std::string* errors);

// The fixed attribute location of each vertex input of an effect's vertex
// program, by name.
struct GpuEffectInput {
    const char* name;
    std::uint32_t location;
};
inline constexpr GpuEffectInput kGpuEffectInputs[] = {
    {"a_position", 0},  {"a_color", 1},     {"a_color1", 2},     {"a_normal", 3},      {"a_texcoord0", 4},
    {"a_texcoord1", 5}, {"a_texcoord2", 6}, {"a_texcoord3", 7},  {"a_blendWeight", 8}, {"a_blendIndices", 9},
    {"a_tangent", 10},  {"a_binormal", 11}, {"a_position1", 12}, {"a_normal1", 13},
};

}  // namespace plat
