// The gl backend's fixed-function state: the device's render, sampler and
// texture-stage states, transforms, lights and material, packed into the
// uniform block of PlatGpuGlProgram.h and applied as GL state before each
// draw, and the programs made from the states' keys.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/gpu/PlatVertexDeclaration.h"
#include "platform/gpu/gl/PlatGpuGlDevice.h"

namespace plat::gl {

namespace {

// Factors with no case of their own, zero included, blend as GL_ONE, so a bad state value still
// gives a valid GL enum.
GLenum BlendFactor(std::uint32_t b)
{
    switch (b) {
        case kBlendZero:
            return GL_ZERO;
        case kBlendOne:
            return GL_ONE;
        case kBlendSrcColor:
            return GL_SRC_COLOR;
        case kBlendInvSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case kBlendSrcAlpha:
            return GL_SRC_ALPHA;
        case kBlendInvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case kBlendDestAlpha:
            return GL_DST_ALPHA;
        case kBlendInvDestAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case kBlendDestColor:
            return GL_DST_COLOR;
        case kBlendInvDestColor:
            return GL_ONE_MINUS_DST_COLOR;
        case kBlendSrcAlphaSat:
            return GL_SRC_ALPHA_SATURATE;
        default:
            return GL_ONE;
    }
}

// Render states are stored as 32-bit words, and the float ones keep their bit pattern. Copying the
// bytes keeps that pattern, where a cast would convert the number: 0x3F800000 comes back as 1.0.
float BitsToFloat(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The reverse of BitsToFloat, for writing float defaults into the word array.
std::uint32_t FloatToBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The states a device has after its creation and after every Reset.
void DefaultRenderStates(std::uint32_t* rs)
{
    // The array must hold kGpuStateCount words. States not named below stay zero, which leaves the
    // enables for blending, the alpha test and fog off.
    std::memset(rs, 0, sizeof(std::uint32_t) * kGpuStateCount);
    rs[kRsZEnable] = kZbFalse;
    rs[kRsFillMode] = 3;
    rs[kRsShadeMode] = 2;
    rs[kRsZWriteEnable] = 1;
    rs[kRsLastPixel] = 1;
    // One and zero replace the target's colour with the source's, so turning blending on alone
    // changes nothing until the factors are set too.
    rs[kRsSrcBlend] = kBlendOne;
    rs[kRsDestBlend] = kBlendZero;
    rs[kRsCullMode] = kCullCCW;
    rs[kRsZFunc] = kCmpLessEqual;
    rs[kRsAlphaFunc] = kCmpAlways;
    rs[kRsClipping] = 1;
    rs[kRsLighting] = 1;
    // Stored as float bits, since ApplyRaster reads it back through BitsToFloat; a plain 1 here
    // would give a point size close to zero.
    rs[kRsPointSize] = FloatToBits(1.0f);
    rs[kRsColorWriteEnable] = 0xF;
    rs[kRsBlendOp] = 1;
    rs[kRsFogEnd] = FloatToBits(1.0f);
    rs[kRsFogDensity] = FloatToBits(1.0f);
    rs[kRsTextureFactor] = 0xFFFFFFFF;
    rs[kRsColorVertex] = 1;
    rs[kRsLocalViewer] = 1;
    rs[kRsDiffuseMaterialSource] = kMcsColor1;
    rs[kRsSpecularMaterialSource] = kMcsColor2;
    rs[kRsAmbientMaterialSource] = kMcsMaterial;
    rs[kRsEmissiveMaterialSource] = kMcsMaterial;
}

// Splits a packed colour with alpha in the top byte into r, g, b, a within 0..1: 0x80FF0000 gives
// 1, 0, 0 and 128/255, about 0.502.
void ColourToFloats(std::uint32_t c, float* out)
{
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// The values are copied without clamping, so a material or light colour above one reaches the
// block as it was set.
void CopyColour(const GpuColourValue& c, float* out)
{
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// 4 x 4 matrices as the device's row-major arrays.
void Identity(float* m)
{
    // The diagonal of a 4 x 4 array is at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Row-major product a times b, which applies a first to a row vector. The result is written while
// both inputs are still read, so out must not be a or b.
void Multiply(float* out, const float* a, const float* b)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
}

// The inverse by cofactors; the identity for a singular matrix.
void Inverse(float* out, const float* m)
{
    // The cofactors are gathered in a local array, so out may be the same matrix as m.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // The determinant is expanded along the first row of m, from cofactors already worked out
    // above.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero counts as singular; a nearly singular matrix is still divided through and
    // gives very large values.
    if (det == 0.0f) {
        Identity(out);
        return;
    }
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
}

// Elements are written while others are still to be read, so out must not be m.
void Transpose(float* out, const float* m)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
    }
}

// Whether a stage argument reads the stage's texture.
bool ReadsTexture(std::uint32_t argument)
{
    // The mask drops modifier bits such as the complement, so a complemented texture argument
    // still counts as reading the texture.
    return (argument & kTaSelectMask) == kTaTexture;
}

// The arguments an operation reads: 1, 2 and 0 (for the three-argument ones).
bool OperationReads(std::uint32_t op, int argument)
{
    // A disabled operation reads nothing, so its leftover arguments can't make PackStates demand a
    // texture.
    if (op == kTopDisable) return false;
    if (op == kTopSelectArg1) return argument == 1;
    if (op == kTopSelectArg2) return argument == 2;
    if (op == kTopMultiplyAdd || op == kTopLerp) return true;
    // The remaining operations take arguments 1 and 2. Argument 0 belongs to multiply-add and lerp
    // alone, so a texture left in it elsewhere is ignored.
    return argument != 0;
}

// A failed compile is logged and the shader name is returned all the same. Linking with it then
// fails, and GlBuildProgram turns that into a 0 for its caller.
GLuint Compile(GLenum type, const char* source)
{
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        SDL_Log("gl backend: shader: %s", log);
    }
    return s;
}

// The default covers the always compare and any value without a case, so an unknown function lets
// fragments through instead of hiding them.
GLenum DepthFunc(std::uint32_t f)
{
    switch (f) {
        case kCmpNever:
            return GL_NEVER;
        case kCmpLess:
            return GL_LESS;
        case kCmpEqual:
            return GL_EQUAL;
        case kCmpLessEqual:
            return GL_LEQUAL;
        case kCmpGreater:
            return GL_GREATER;
        case kCmpNotEqual:
            return GL_NOTEQUAL;
        case kCmpGreaterEqual:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

// Mirror-once has no GL 3.3 core mode; it mirrors like mirror, which
// agrees with it between -1 and 2.
GLint AddressMode(std::uint32_t a)
{
    // A value without a case, the zero of a cleared state included, repeats the texture.
    switch (a) {
        case kTexAddressMirror:
        case kTexAddressMirrorOnce:
            return GL_MIRRORED_REPEAT;
        case kTexAddressClamp:
            return GL_CLAMP_TO_EDGE;
        case kTexAddressBorder:
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_REPEAT;
    }
}

// The minifying filter of a stage: no mip filter samples level 0 alone; a
// point or linear mip filter picks the nearest level or blends the two
// nearest ones (a texture of one level samples its level 0 either way).
GLint MinFilter(std::uint32_t minFilter, std::uint32_t mipFilter)
{
    // Filter values are ordered, and everything from kTexFilterLinear up is treated as linear.
    // ApplySampler uses the same rule for magnification.
    const bool linear = minFilter >= kTexFilterLinear;
    if (mipFilter == kTexFilterNone) return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == kTexFilterPoint) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    // Reached for any mip filter other than none and point, so higher filter values blend two
    // levels as the linear one does.
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

}  // namespace

// Answers from the device's own copy of the states, so GL is not queried.
GpuResult GlDevice::GetRenderState(std::uint32_t state, std::uint32_t* value)
{
    if (state >= kGpuStateCount || !value) return kGpuErrInvalidCall;
    *value = rs_[state];
    return kGpuOk;
}

GpuResult GlDevice::CreateEffect(const GpuEffectDesc& desc, GpuEffect** effect, std::string* errors)
{
    *effect = nullptr;
    // Construction and building are separate steps so that a failed build can be reported by the
    // return value, with its messages in errors.
    auto* e = new GlEffect(this, pool_, desc);
    if (!e->Build(errors)) {
        // The half-built effect is let go through Release, and the caller's pointer stays null as
        // set at the start.
        e->Release();
        return kGpuErrFail;
    }
    *effect = e;
    return kGpuOk;
}

GpuResult GlDevice::SetVertexShader(GpuShader* shader)
{
    // Only the pointer is recorded, in the pool record beside the bound textures and stream;
    // ResetStates clears it with them.
    pool_->shader = shader;
    return kGpuOk;
}

// Recording a state makes no GL call. It marks the block for repacking at the next ApplyStates,
// even for an unchanged value; the comparison with the uploaded block there keeps an unchanged
// block from being sent again.
GpuResult GlDevice::SetRenderState(std::uint32_t state, std::uint32_t value)
{
    if (state >= kGpuStateCount) return kGpuErrInvalidCall;
    rs_[state] = value;
    changed_ = true;
    return kGpuOk;
}

GpuResult GlDevice::SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value)
{
    if (stage >= kGlStages || type >= kGpuStateCount) return kGpuErrInvalidCall;
    // Sampler states are not part of the uniform block, so they have a flag for each stage instead
    // of changed_. It is raised only for a real change, because ApplySampler sets up two GL
    // samplers each time.
    if (sampler_[stage][type] != value) samplerChanged_[stage] = true;
    sampler_[stage][type] = value;
    return kGpuOk;
}

GpuResult GlDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value)
{
    if (stage >= kGlStages || type >= kGpuStateCount) return kGpuErrInvalidCall;
    // Operations and arguments go into the block and from there into the program's key, so this
    // can lead to another program at the next draw.
    tss_[stage][type] = value;
    changed_ = true;
    return kGpuOk;
}

GpuResult GlDevice::SetTexture(std::uint32_t stage, GpuTexture* texture)
{
    if (stage >= kGlStages) return kGpuErrInvalidCall;
    // The raw pointer is kept without taking a reference here. Null unbinds the stage, and the
    // draw must cope with a pointer that became null since the states were packed, as ApplyStates
    // does.
    pool_->textures[stage] = texture;
    changed_ = true;
    return kGpuOk;
}

GpuResult GlDevice::SetTransform(std::uint32_t type, const float* m)
{
    // View, projection and one world matrix are the transforms kept; any other type is refused
    // before anything is written.
    float* dst = type == kTsView ? view_ : type == kTsProjection ? projection_ : type == kTsWorld ? world_ : nullptr;
    if (!dst || !m) return kGpuErrInvalidCall;
    std::memcpy(dst, m, sizeof(float) * 16);
    // A flag apart from changed_, so that PackTransforms with its two matrix inversions runs only
    // when a matrix was set and not for every state change.
    transformsChanged_ = true;
    return kGpuOk;
}

GpuResult GlDevice::SetFVF(std::uint32_t fvf)
{
    // A vertex format replaces the declaration in use. Its reference is dropped and the pointer
    // cleared at once, so that the next call does not release it again.
    if (declaration_) declaration_->Release();
    declaration_ = nullptr;
    fvf_ = fvf;
    changed_ = true;
    return kGpuOk;
}

GpuResult GlDevice::SetLight(std::uint32_t index, const GpuLight* light)
{
    if (!light) return kGpuErrInvalidCall;
    // The check comes before the arrays are indexed, and a refused light leaves the stored one and
    // its flags as they were.
    const GpuResult r = GpuCheckLight(index, *light);
    if (r != kGpuOk) return r;
    lights_[index] = *light;
    lightSet_[index] = true;
    changed_ = true;
    return kGpuOk;
}

GpuResult GlDevice::LightEnable(std::uint32_t index, bool enable)
{
    if (index >= kGpuMaxLights) return kGpuErrInvalidCall;
    // Only enabling needs a stored light. Switching off one that was never set just clears its
    // flag and leaves it unset, so a later enable still fills in the default.
    if (enable && !lightSet_[index]) {
        // A light never set is a white directional light along +z.
        lights_[index] = GpuLight{};
        lights_[index].type = kLightDirectional;
        lights_[index].diffuse = {1, 1, 1, 0};
        lights_[index].direction = {0, 0, 1};
        // Marked as set so that switching the light off and on again keeps these values instead of
        // writing them anew.
        lightSet_[index] = true;
    }
    lightOn_[index] = enable;
    changed_ = true;
    return kGpuOk;
}

GpuResult GlDevice::SetMaterial(const GpuMaterial* material)
{
    if (!material) return kGpuErrInvalidCall;
    material_ = *material;
    changed_ = true;
    return kGpuOk;
}

// Puts the recorded states back to their defaults without a GL call; the flags raised on the way
// make the next draws pack, upload and apply them. Programs already built stay in their map, since
// their keys do not depend on a reset.
void GlDevice::ResetStates()
{
    DefaultRenderStates(rs_);
    std::memset(sampler_, 0, sizeof sampler_);
    std::memset(tss_, 0, sizeof tss_);
    for (std::uint32_t s = 0; s < kGlStages; ++s) {
        sampler_[s][kSampAddressU] = sampler_[s][kSampAddressV] = kTexAddressWrap;
        sampler_[s][kSampMagFilter] = sampler_[s][kSampMinFilter] = kTexFilterPoint;
        // Only stage 0 starts active, multiplying its texture with the current colour. With no
        // texture bound, PackStates ends the cascade right there and counts zero stages.
        tss_[s][kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
        tss_[s][kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
        tss_[s][kTssColorArg1] = tss_[s][kTssAlphaArg1] = kTaTexture;
        tss_[s][kTssColorArg2] = tss_[s][kTssAlphaArg2] = kTaCurrent;
        tss_[s][kTssColorArg0] = tss_[s][kTssAlphaArg0] = tss_[s][kTssResultArg] = kTaCurrent;
        // Each stage starts out reading the coordinate set of its own number.
        tss_[s][kTssTexCoordIndex] = s;
        // The arrays were overwritten directly, past SetSamplerState and its comparison, so each
        // stage's GL samplers must be marked stale by hand.
        samplerChanged_[s] = true;
    }
    fvf_ = 0;
    // The bindings are forgotten, not released: the pool holds plain pointers to these objects.
    for (GpuTexture*& t : pool_->textures) t = nullptr;
    pool_->stream = nullptr;
    pool_->indices = nullptr;
    pool_->shader = nullptr;
    for (float* m : {world_, view_, projection_}) Identity(m);
    material_ = GpuMaterial{};
    for (std::uint32_t i = 0; i < kGpuMaxLights; ++i) lightSet_[i] = lightOn_[i] = false;
    changed_ = transformsChanged_ = true;
}

// Works out what follows from the three matrices and writes it into the block. ApplyStates calls
// it only after a SetTransform or a reset, so nothing that depends on another state belongs here.
void GlDevice::PackTransforms()
{
    GlFixedBlock& b = block_;
    std::memcpy(b.world, world_, sizeof world_);
    std::memcpy(b.view, view_, sizeof view_);
    // View comes first because the matrices act on row vectors, with the translation in elements
    // 12 to 14.
    Multiply(b.viewProjection, view_, projection_);
    float inverse[16];
    Inverse(inverse, world_);
    // Normals need the transposed inverse of the world matrix to stay perpendicular to a surface
    // scaled unevenly: a world that doubles x has to halve the normal's x. A singular world matrix
    // gives the identity through Inverse.
    Transpose(b.normalMatrix, inverse);
    // The camera: where the inverse view puts the origin, and its +z axis.
    Inverse(inverse, view_);
    // Row 3 of the inverse view is the camera's position and row 2 its forward axis, both in world
    // space.
    for (int i = 0; i < 3; ++i) b.eye[i] = inverse[12 + i], b.viewAxis[i] = inverse[8 + i];
    b.eye[3] = 1.0f, b.viewAxis[3] = 0.0f;
    const float length =
        std::sqrt(b.viewAxis[0] * b.viewAxis[0] + b.viewAxis[1] * b.viewAxis[1] + b.viewAxis[2] * b.viewAxis[2]);
    // The axis is scaled to length one, since a view matrix with scaling would leave it longer or
    // shorter. A zero axis stays zero instead of being divided by zero.
    if (length > 0.0f) {
        for (int i = 0; i < 3; ++i) b.viewAxis[i] /= length;
    }
}

// Fills the rest of the block from the states, the vertex layout and the target's size. Several
// slots carry unrelated values to save room, so a change of a slot's meaning here must be matched
// by the shaders, GlProgramKey and DrawIsOpaque, which reads the block back.
void GlDevice::PackStates(bool pretransformed, const GpuFvfLayout& layout, std::uint32_t targetWidth,
                          std::uint32_t targetHeight)
{
    GlFixedBlock& b = block_;
    const GlGuardBand guard = GuardBand(targetWidth, targetHeight);
    // The centre of the guard-band square in pixels and the scale from pixels to clip units. For a
    // 1280 x 720 target with a square of 4096 this gives 640, 360 and 2/4096. ApplyRaster sets its
    // viewport from the same GuardBand call, so both must see the same target size.
    b.guard[0] = float(guard.x + guard.side / 2), b.guard[1] = float(guard.y + guard.side / 2);
    b.guard[2] = b.guard[3] = 2.0f / float(guard.side);
    const bool fog = rs_[kRsFogEnable] != 0;
    // With fog switched off both modes read as none, whatever they still hold, so the tests below
    // need not look at the enable again.
    const std::uint32_t table = fog ? rs_[kRsFogTableMode] : kFogNone;
    const std::uint32_t vertexFog = fog ? rs_[kRsFogVertexMode] : kFogNone;
    b.fog[0] = BitsToFloat(rs_[kRsFogStart]), b.fog[1] = BitsToFloat(rs_[kRsFogEnd]);
    b.fog[2] = BitsToFloat(rs_[kRsFogDensity]), b.fog[3] = 0.0f;
    ColourToFloats(rs_[kRsFogColor], b.fogColour);
    ColourToFloats(rs_[kRsAmbient], b.ambient);
    ColourToFloats(rs_[kRsTextureFactor], b.textureFactor);
    CopyColour(material_.diffuse, b.materialDiffuse);
    CopyColour(material_.ambient, b.materialAmbient);
    CopyColour(material_.specular, b.materialSpecular);
    CopyColour(material_.emissive, b.materialEmissive);
    b.materialPower[0] = material_.power;
    // Pre-transformed vertices are not lit, even with the lighting state on; the light list below
    // then stays empty too.
    const bool lighting = !pretransformed && rs_[kRsLighting] != 0;
    b.flags[0] = pretransformed ? 1 : 0;
    b.flags[1] = lighting ? 1 : 0;
    b.flags[2] = rs_[kRsSpecularEnable] ? 1 : 0;
    b.flags[3] = rs_[kRsNormalizeNormals] ? 1 : 0;
    b.sources[0] = rs_[kRsColorVertex] ? 1 : 0;
    b.sources[1] = std::int32_t(rs_[kRsDiffuseMaterialSource]);
    b.sources[2] = std::int32_t(rs_[kRsAmbientMaterialSource]);
    b.sources[3] = std::int32_t(rs_[kRsSpecularMaterialSource]);
    // The emissive source sits among the fog modes because the four places of sources are taken.
    b.fogModes[0] = std::int32_t(rs_[kRsEmissiveMaterialSource]);
    // Per-pixel fog wins over per-vertex fog.
    b.fogModes[1] = table != kFogNone ? 2 : vertexFog != kFogNone ? 1 : 0;
    // The mode of whichever fog won: table linear with vertex fog set as well passes on the
    // table's mode, and no fog at all passes on none.
    b.fogModes[2] = std::int32_t(table != kFogNone ? table : vertexFog);
    b.fogModes[3] = rs_[kRsRangeFogEnable] ? 1 : 0;
    // A negative offset in the layout means that the vertex has no such element.
    b.vertex[0] = layout.normal >= 0 ? 1 : 0;
    b.vertex[1] = layout.diffuse >= 0 ? 1 : 0;
    b.vertex[2] = layout.specular >= 0 ? 1 : 0;
    b.vertex[3] = rs_[kRsLocalViewer] ? 1 : 0;
    // Zero stands for no alpha test, so this one number holds both the enable and the compare
    // function. DrawIsOpaque and the program's key rely on that.
    b.counts[0] = rs_[kRsAlphaTestEnable] ? std::int32_t(rs_[kRsAlphaFunc]) : 0;
    // The reference is compared with an alpha of 0 to 255, so only its low byte counts.
    b.counts[1] = std::int32_t(rs_[kRsAlphaRef] & 0xFF);
    // The cascade ends at the first disabled stage, or at one that reads
    // its texture without a texture it can sample.
    int stages = 0;
    for (std::uint32_t s = 0; s < std::uint32_t(kGlStages); ++s) {
        const std::uint32_t* t = tss_[s];
        if (t[kTssColorOp] == kTopDisable) break;
        // The low 16 bits number the coordinate set and the bits above are flags: 0x00010002 means
        // set 2.
        const std::uint32_t set = t[kTssTexCoordIndex] & 0xFFFF;
        // A texture can be sampled only if the vertices also bring the coordinate set the stage
        // asks for.
        const bool bound = pool_->textures[s] && set < layout.texCount;
        // The texture-alpha blends use the texel's alpha as their weight without naming the
        // texture in an argument, so they are tested by operation, after the arguments.
        const bool reads = (OperationReads(t[kTssColorOp], 1) && ReadsTexture(t[kTssColorArg1])) ||
                           (OperationReads(t[kTssColorOp], 2) && ReadsTexture(t[kTssColorArg2])) ||
                           (OperationReads(t[kTssColorOp], 0) && ReadsTexture(t[kTssColorArg0])) ||
                           (OperationReads(t[kTssAlphaOp], 1) && ReadsTexture(t[kTssAlphaArg1])) ||
                           (OperationReads(t[kTssAlphaOp], 2) && ReadsTexture(t[kTssAlphaArg2])) ||
                           (OperationReads(t[kTssAlphaOp], 0) && ReadsTexture(t[kTssAlphaArg0])) ||
                           t[kTssColorOp] == kTopBlendTextureAlpha || t[kTssColorOp] == kTopBlendTextureAlphaPm ||
                           t[kTssAlphaOp] == kTopBlendTextureAlpha || t[kTssAlphaOp] == kTopBlendTextureAlphaPm;
        // The cascade stops before anything of this stage is written, so later stages are left out
        // as well, even ones that have a texture.
        if (reads && !bound) break;
        b.colourOp[s][0] = std::int32_t(t[kTssColorOp]);
        b.colourOp[s][1] = std::int32_t(t[kTssColorArg1]);
        b.colourOp[s][2] = std::int32_t(t[kTssColorArg2]);
        b.colourOp[s][3] = std::int32_t(t[kTssColorArg0]);
        b.alphaOp[s][0] = std::int32_t(t[kTssAlphaOp]);
        b.alphaOp[s][1] = std::int32_t(t[kTssAlphaArg1]);
        b.alphaOp[s][2] = std::int32_t(t[kTssAlphaArg2]);
        b.alphaOp[s][3] = std::int32_t(t[kTssAlphaArg0]);
        b.stage[s][0] = std::int32_t(set);
        b.stage[s][1] = t[kTssResultArg] == kTaTemp ? 1 : 0;
        // A stage that does not read its texture gets here without one. The zero tells ApplyStates
        // to bind nothing for it and DrawIsOpaque not to look at the texture pointer.
        b.stage[s][2] = bound ? 1 : 0;
        b.stage[s][3] = 0;
        ++stages;
    }
    // What a longer cascade left behind is cleared, so that equal states give an equal block, and
    // the comparison before the upload is not upset by stages no longer in use.
    for (int s = stages; s < kGlStages; ++s) {
        std::memset(b.colourOp[s], 0, sizeof b.colourOp[s]);
        std::memset(b.alphaOp[s], 0, sizeof b.alphaOp[s]);
        std::memset(b.stage[s], 0, sizeof b.stage[s]);
    }
    b.counts[2] = stages;
    int lights = 0;
    if (lighting) {
        for (std::uint32_t i = 0; i < kGpuMaxLights; ++i) {
            // Enabled lights are packed together at the front: with lights 0 and 3 on they land in
            // places 0 and 1, and the count is 2.
            if (!lightOn_[i]) continue;
            const GpuLight& l = lights_[i];
            GlLightBlock& g = b.lights[lights++];
            CopyColour(l.diffuse, g.diffuse);
            CopyColour(l.specular, g.specular);
            CopyColour(l.ambient, g.ambient);
            g.position[0] = l.position.x, g.position[1] = l.position.y, g.position[2] = l.position.z;
            // The spare fourth places hold single numbers: the light's type here, its range behind
            // the direction and its falloff behind the attenuation.
            g.position[3] = float(l.type);
            float d[3] = {l.direction.x, l.direction.y, l.direction.z};
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A direction of length zero stays zero, where the division would put NaN into the
            // block.
            for (float& c : d) c = length > 0.0f ? c / length : 0.0f;
            g.direction[0] = d[0], g.direction[1] = d[1], g.direction[2] = d[2], g.direction[3] = l.range;
            g.attenuation[0] = l.attenuation0, g.attenuation[1] = l.attenuation1;
            g.attenuation[2] = l.attenuation2, g.attenuation[3] = l.falloff;
            // The angles span the whole cone, so half of each is measured from the axis. Its
            // cosine is stored for comparison with a dot product: a theta of 90 degrees gives cos
            // 45, about 0.707.
            g.spot[0] = std::cos(l.theta * 0.5f), g.spot[1] = std::cos(l.phi * 0.5f);
            g.spot[2] = g.spot[3] = 0.0f;
        }
    }
    // Unused places are cleared for the same reason as unused stages: lights switched off must not
    // make the block look changed.
    for (int i = lights; i < kGlMaxLights; ++i) b.lights[i] = GlLightBlock{};
    b.counts[3] = lights;
}

// Brings a stage's two GL samplers in line with its recorded states and keeps the chosen modes in
// samplerModes_. ApplyStates reads the modes from there to decide between the two, so this must
// have run before they are looked at.
void GlDevice::ApplySampler(std::uint32_t s)
{
    const GLuint sampler = samplers_[s];
    const std::uint32_t* st = sampler_[s];
    GLint* modes = samplerModes_[s];
    modes[0] = AddressMode(st[kSampAddressU]);
    modes[1] = AddressMode(st[kSampAddressV]);
    // Magnification has no mip levels to choose from, so only linear or nearest is left.
    modes[2] = st[kSampMagFilter] >= kTexFilterLinear ? GL_LINEAR : GL_NEAREST;
    modes[3] = MinFilter(st[kSampMinFilter], st[kSampMipFilter]);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, modes[0]);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, modes[1]);
    float border[4];
    ColourToFloats(st[kSampBorderColor], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, modes[2]);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, modes[3]);
    // The same sampler filtering by nearest texels, for draws that put
    // texel centres on pixel centres (MapsTexelsOneToOne).
    if (!nearestSamplers_[s]) glGenSamplers(1, &nearestSamplers_[s]);
    const GLuint nearest = nearestSamplers_[s];
    // Wrapping and border must match the first sampler, or switching between the two would change
    // what is drawn outside the texture's edges.
    glSamplerParameteri(nearest, GL_TEXTURE_WRAP_S, modes[0]);
    glSamplerParameteri(nearest, GL_TEXTURE_WRAP_T, modes[1]);
    glSamplerParameterfv(nearest, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameteri(nearest, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(nearest, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Cleared only once both samplers are up to date, since one flag stands for the two.
    samplerChanged_[s] = false;
}

namespace {

// Whether an alpha operation's result is one when its arguments' alphas
// are one where `one` says so (the arguments are all within 0..1).
bool OperationGivesOne(std::uint32_t op, bool a1, bool a2, bool a0)
{
    switch (op) {
        case kTopSelectArg1:
            return a1;
        case kTopSelectArg2:
            return a2;
        case kTopModulate:
        case kTopModulate + 1:  // 2x
        case kTopModulate + 2:  // 4x
        case kTopBlendDiffuseAlpha:
        case kTopBlendTextureAlpha:
        case kTopBlendFactorAlpha:
        case kTopBlendCurrentAlpha:
        case kTopLerp:
            // A mix of two ones is one whatever its weight, so the weight's own alpha is not asked
            // for. The 2x and 4x products go past one and are clamped back to it.
            return a1 && a2;
        case kTopAdd:
        case kTopAddSmooth:
            // One argument at one is enough: the sum is clamped at one, and the smooth sum a + b -
            // ab gives 1 + b - b = 1.
            return a1 || a2;
        case kTopMultiplyAdd:
            // The result is argument 0 plus the product of the other two, clamped at one, so
            // either part alone can reach it.
            return a0 || (a1 && a2);
        default:
            return false;
    }
}

// The alpha compare passes for alpha 255.
bool ComparePassesOpaque(std::uint32_t func, std::uint32_t ref)
{
    switch (func) {
        case kCmpNever:
        case kCmpLess:
            return false;
        case kCmpEqual:
        case kCmpLessEqual:
            // 255 is at most the reference only where the reference is 255 itself.
            return ref == 255;
        case kCmpGreater:
            // A reference of 254 lets 255 through, one of 255 does not.
            return ref < 255;
        case kCmpNotEqual:
            return ref != 255;
        default:
            // Always, and greater-or-equal, which 255 meets for any reference in range.
            return true;
    }
}

}  // namespace

// Tells whether blending and the alpha test can be dropped for this draw. It follows alpha through
// the packed cascade as a yes or no for being exactly one, and reads block_, so PackStates must
// have run for the current states. Anything it can't settle counts as not opaque.
bool GlDevice::DrawIsOpaque(const GpuFvfLayout& layout, const std::uint8_t* vertices, std::uint32_t vertexCount,
                            std::uint32_t stride) const
{
    const GlFixedBlock& b = block_;
    // Only blending that gives the source itself for alpha one, and an
    // alpha test that alpha one passes, can be left out.
    const bool blend = rs_[kRsAlphaBlendEnable] != 0;
    const bool sourceOver = rs_[kRsSrcBlend] == kBlendSrcAlpha && rs_[kRsDestBlend] == kBlendInvSrcAlpha;
    // One and zero write the source unchanged, so such blending can be dropped as well.
    const bool plain = rs_[kRsSrcBlend] == kBlendOne && rs_[kRsDestBlend] == kBlendZero;
    if (blend && !sourceOver && !plain) return false;
    if (b.counts[0] != 0 && !ComparePassesOpaque(std::uint32_t(b.counts[0]), std::uint32_t(b.counts[1]))) return false;
    // With neither blending nor an alpha test there is nothing to leave out. False here spares the
    // walk over the vertices and does not mean that the draw is translucent.
    if (!blend && b.counts[0] == 0) return false;

    // The alpha the cascade starts from.
    bool vertexDiffuse = b.vertex[1] != 0;
    bool diffuseOne = true;
    // With lighting the diffuse alpha comes from the material or from a vertex colour, as the
    // source state says; without it, from the vertex's diffuse colour, or one if it has none.
    if (b.flags[1]) {
        const bool fromVertex = b.sources[0] && b.sources[1] == std::int32_t(kMcsColor1) && b.vertex[1];
        // Alpha taken from the vertices' specular colour is not examined, so the draw keeps its
        // blending.
        if (b.sources[0] && b.sources[1] == std::int32_t(kMcsColor2) && b.vertex[2]) return false;
        vertexDiffuse = fromVertex;
        // A material's alpha can be above one, as it is copied unclamped, so the test is not for
        // equality.
        diffuseOne = fromVertex || b.materialDiffuse[3] >= 1.0f;
    }
    if (!diffuseOne) return false;
    // The stages first, on the vertices' alpha being one: a translucent
    // texture settles it without a pass over the vertices.
    bool current = true, temp = false;
    // Both registers are followed through the stages in the order the draw uses them. The
    // temporary one starts as not one, since nothing has been written to it yet.
    for (int s = 0; s < b.counts[2]; ++s) {
        // Without a bound texture the value doesn't matter: PackStates lets such a stage through
        // only if it reads no texel.
        bool texel = true;
        if (b.stage[s][2]) {
            const auto* t = static_cast<const GlTexture*>(pool_->textures[s]);
            const std::uint32_t* st = sampler_[s];
            const bool border = st[kSampAddressU] == kTexAddressBorder || st[kSampAddressV] == kTexAddressBorder;
            // With border addressing the border colour can be sampled beside the texels, so its
            // alpha has to be 255 too.
            texel = t->Opaque() && (!border || (st[kSampBorderColor] >> 24) == 0xFF);
        }
        const auto one = [&](std::int32_t a) {
            // The complement of one is zero, and that of an alpha merely not known to be one is
            // not known either.
            if (a & kTaComplement) return false;
            switch (a & kTaSelectMask) {
                case kTaDiffuse:
                    return true;
                case kTaCurrent:
                    return current;
                case kTaTexture:
                    return texel;
                case kTaTFactor:
                    return (rs_[kRsTextureFactor] >> 24) == 0xFF;
                case kTaSpecular:
                    return false;
                default:
                    return temp;
            }
        };
        const std::int32_t* a = b.alphaOp[s];
        // A disabled alpha operation passes the current alpha on, although the stage's colour
        // operation still runs.
        const bool result = a[0] == std::int32_t(kTopDisable)
                                ? current
                                : OperationGivesOne(std::uint32_t(a[0]), one(a[1]), one(a[2]), one(a[3]));
        // A result sent to the temporary register leaves the current alpha alone until a later
        // stage reads it back.
        if (b.stage[s][1]) {
            temp = result;
        } else {
            current = result;
        }
    }
    // If the stages failed the answer is no already; if the diffuse alpha does not come from the
    // vertices, there is nothing left to check and the answer is yes.
    if (!current || !vertexDiffuse) return current;
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        // Alpha is the fourth byte of the packed colour in memory. One vertex below 255 is enough
        // for a no, even if the stages happen not to use the diffuse alpha; that only keeps
        // blending that wasn't needed.
        if (vertices[std::size_t(i) * stride + std::size_t(layout.diffuse) + 3] != 0xFF) return false;
    }
    return true;
}

namespace {

bool IsPowerOfTwo(std::uint32_t n)
{
    // Taking one away flips the lowest set bit and all below it: 64 & 63 is 0, but 96 & 95 is 64.
    // Zero would pass that test and is excluded first.
    return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

// Expects pre-transformed vertices, whose position in pixels comes first, and an rhw of one at
// each, so that coordinates run linearly across the screen. The caller checks that before. False
// only means that the linear filter stays.
bool GlDevice::MapsTexelsOneToOne(const GpuFvfLayout& layout, std::uint32_t set, const GpuSurfaceDesc& texture,
                                  const std::uint8_t* vertices, std::uint32_t vertexCount, std::uint32_t stride)
{
    // Sides of powers of two keep the coordinates (whole texels over the
    // side) and their interpolation exact.
    if (!IsPowerOfTwo(texture.width) || !IsPowerOfTwo(texture.height) || layout.texComponents[set] != 2) return false;
    float offset[2] = {};
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        const std::uint8_t* v = vertices + std::size_t(i) * stride;
        float position[2], uv[2];
        std::memcpy(position, v, sizeof position);
        std::memcpy(uv, v + layout.tex[set], sizeof uv);
        // Where the vertex is in texels, less where it is in pixels: the
        // same at every vertex for an unscaled, unturned texture.
        const float at[2] = {uv[0] * float(texture.width) - position[0], uv[1] * float(texture.height) - position[1]};
        if (i == 0) {
            // The first vertex sets the shift the others must repeat exactly. On a texture 64
            // wide, u = 0 at x = 9.5 gives -9.5 and u = 1 at x = 73.5 gives 64 - 73.5 = -9.5, the
            // same. Its distance from the whole number below, -10, is 0.5, so texel centres meet
            // pixel centres.
            offset[0] = at[0], offset[1] = at[1];
            // Pixel centres lie on whole coordinates, texel centres half
            // way between whole texels.
            if (at[0] - std::floor(at[0]) != 0.5f || at[1] - std::floor(at[1]) != 0.5f) return false;
        } else if (at[0] != offset[0] || at[1] != offset[1]) {
            // A differing shift means that the texture is scaled, turned or mirrored, so texels
            // between centres would be sampled.
            return false;
        }
    }
    return true;
}

bool GlDevice::EveryRhwIsOne(const std::uint8_t* vertices, std::uint32_t vertexCount, std::uint32_t stride)
{
    // The rhw follows x, y and z in every pre-transformed vertex.
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        float rhw;
        // Three floats of 4 bytes come before it, hence 12. The copy allows for a stride that
        // leaves the float unaligned.
        std::memcpy(&rhw, vertices + std::size_t(i) * stride + 12, sizeof rhw);
        if (rhw != 1.0f) return false;
    }
    return true;
}

// Readies GL for a fixed-function draw: target, uniform block, program, textures with their
// samplers, then the raster state. The vertices must be readable in memory, because the choice of
// program and sampler depends on them as well as on the states.
void GlDevice::ApplyStates(bool pretransformed, const GpuFvfLayout& layout, const std::uint8_t* vertices,
                           std::uint32_t vertexCount, std::uint32_t stride)
{
    BindTarget(DrawDepthUse());
    std::uint32_t targetWidth, targetHeight;
    TargetSize(&targetWidth, &targetHeight);
    // A texture released while bound has left its stage.
    for (int s = 0; s < kGlStages; ++s) {
        // The block still says a texture is there, and the binding loop below trusts it and would
        // call Name() through a null pointer. Repacking ends the cascade at that stage, or marks
        // it as having no texture.
        if (block_.stage[s][2] && !pool_->textures[s]) changed_ = true;
    }
    // The packed values record what the block was last built from. Vertex format, target size and
    // pre-transformed vertices can differ from one draw to the next without a state being set, so
    // they are compared here.
    const bool changed = changed_ || transformsChanged_ || pretransformed != packedPretransformed_ ||
                         fvf_ != packedFvf_ || targetWidth != packedWidth_ || targetHeight != packedHeight_;
    if (changed) {
        if (transformsChanged_) PackTransforms();
        PackStates(pretransformed, layout, targetWidth, targetHeight);
        changed_ = transformsChanged_ = false;
        packedPretransformed_ = pretransformed;
        packedFvf_ = fvf_;
        packedWidth_ = targetWidth, packedHeight_ = targetHeight;
        // Many changes cancel out before a draw, such as a state set and set back. Comparing whole
        // blocks turns those into no upload at all; uploaded_ must stay equal to what the GL
        // buffer holds for this to work.
        if (std::memcmp(&block_, &uploaded_, sizeof block_) != 0) {
            glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
            glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block_, &block_);
            uploaded_ = block_;
        }
    }
    // A draw whose every fragment has alpha one looks the same without
    // blending and the alpha test, and the rasteriser fills it far faster
    // so: its program has no alpha test.
    const bool opaque = DrawIsOpaque(layout, vertices, vertexCount, stride);
    // Looked at for each draw, since new vertices can change the answer while no state does.
    const bool rhwOne = pretransformed && EveryRhwIsOne(vertices, vertexCount, stride);
    if (changed || opaque != opaque_ || rhwOne != rhwOne_) {
        opaque_ = opaque;
        rhwOne_ = rhwOne;
        std::int32_t key[kGlKeyInts];
        GlProgramKey(block_, key);
        // The block keeps the real alpha test, and only the key drops it, so a following draw that
        // is not opaque finds it again without repacking.
        if (opaque) key[kGlKeyAlphaTest] = 0;
        key[kGlKeyRhwOne] = rhwOne;
        // Comparing with the key of the program in use saves the map lookup in Program when a
        // repack didn't touch what the key holds.
        if (!program_ || std::memcmp(key, key_, sizeof key) != 0) {
            std::memcpy(key_, key, sizeof key);
            program_ = Program(key);
        }
    }
    glUseProgram(program_);
    for (int s = 0; s < block_.counts[2]; ++s) {
        if (!block_.stage[s][2]) continue;
        // Samplers are brought up to date only when a stage really samples, so changes to stages
        // outside the cascade wait and cost nothing.
        if (samplerChanged_[s]) ApplySampler(std::uint32_t(s));
        auto* texture = static_cast<GlTexture*>(pool_->textures[s]);
        glActiveTexture(GLenum(GL_TEXTURE0 + s));
        glBindTexture(GL_TEXTURE_2D, texture->Name());
        // A linear filter that samples every fragment at a texel's centre
        // gives that texel alone, as a nearest filter does at a quarter of
        // the rasteriser's work. A texture of one level has level 0 alone
        // to sample, whatever the mip filter.
        const GLint* modes = samplerModes_[s];
        const bool linearMin =
            modes[3] == GL_LINEAR || modes[3] == GL_LINEAR_MIPMAP_NEAREST || modes[3] == GL_LINEAR_MIPMAP_LINEAR;
        // The cheap tests stand first and the walk over the vertices last. If either filter is
        // already nearest, the stage's own sampler stays.
        const bool nearest = rhwOne && modes[2] == GL_LINEAR && linearMin && texture->GetLevelCount() == 1 &&
                             MapsTexelsOneToOne(layout, std::uint32_t(block_.stage[s][0]), texture->Desc(), vertices,
                                                vertexCount, stride);
        const GLint nearestModes[4] = {modes[0], modes[1], GL_NEAREST, GL_NEAREST};
        glBindSampler(GLuint(s), nearest ? nearestSamplers_[s] : samplers_[s]);
        // Recorded with the filter modes actually bound, which differ from the stage's own when
        // the nearest sampler was put in.
        units_[s] = GlWarmUnitOf(texture->Desc(), texture->GetLevelCount(), nearest ? nearestModes : modes);
    }
    ApplyRaster(pretransformed, targetWidth, targetHeight, opaque);
}

// The counterpart of ApplyStates for an effect's own program. Texture units follow the order of
// the program's list, not the device's stages, and the uniform block is not repacked here.
void GlDevice::ApplyEffect(const GlEffectProgram& p)
{
    BindTarget(DrawDepthUse());
    std::uint32_t targetWidth, targetHeight;
    TargetSize(&targetWidth, &targetHeight);
    glUseProgram(p.program);
    for (std::size_t u = 0; u < p.units.size(); ++u) {
        const GlEffectUnit& unit = p.units[u];
        // White stands in wherever no texture is found, whether the unit follows a device stage
        // that is empty or names no texture itself.
        GLuint name = p.white, sampler = unit.sampler;
        if (unit.stage >= 0) {
            const std::uint32_t s = std::uint32_t(unit.stage);
            if (pool_->textures[s]) name = static_cast<GlTexture*>(pool_->textures[s])->Name();
            if (samplerChanged_[s]) ApplySampler(s);
            // A unit tied to a stage takes that stage's sampler states as well as its texture; the
            // others keep the sampler the effect brought.
            sampler = samplers_[s];
        } else if (unit.texture) {
            name = static_cast<GlTexture*>(unit.texture)->Name();
        }
        glActiveTexture(GLenum(GL_TEXTURE0 + u));
        glBindTexture(GL_TEXTURE_2D, name);
        glBindSampler(GLuint(u), sampler);
    }
    // The fixed program's stage bindings are made again at its next draw.
    changed_ = true;
    // An effect's alpha isn't analysed, so blending stays as the states ask, and its vertices go
    // through the viewport and not the guard band.
    ApplyRaster(false, targetWidth, targetHeight, false);
}

// Shared by fixed-function and effect draws. The opaque flag must come from DrawIsOpaque, because
// it switches blending off whatever the render state says.
void GlDevice::ApplyRaster(bool pretransformed, std::uint32_t targetWidth, std::uint32_t targetHeight, bool opaque)
{
    // The GL state that decides the driver's code for the draw, kept as
    // its combination records it and applied from there.
    GlWarmRaster& r = raster_;
    // Starts from the record's defaults, so whatever the conditions below skip does not carry over
    // from the draw before.
    r = GlWarmRaster{};
    if (rs_[kRsAlphaBlendEnable] && !opaque) {
        r.blendSource = BlendFactor(rs_[kRsSrcBlend]);
        r.blendDestination = BlendFactor(rs_[kRsDestBlend]);
    }
    // The frame's rows run top first, so a triangle clockwise on the
    // screen is counter-clockwise to GL.
    if (rs_[kRsCullMode] == kCullCW || rs_[kRsCullMode] == kCullCCW) {
        // Culling the device's counter-clockwise triangles thus means GL's clockwise ones, the
        // back faces under GL's default winding.
        r.cullFace = rs_[kRsCullMode] == kCullCCW ? GL_BACK : GL_FRONT;
    }
    r.colourMask = rs_[kRsColorWriteEnable] & 0xF;
    // Depth is tested only with a surface set and the test enabled. Depth writes depend on both
    // too, so turning the test off also stops writing.
    if (pool_->depthStencil && rs_[kRsZEnable]) {
        r.depthFunc = DepthFunc(rs_[kRsZFunc]);
        r.depthWrite = rs_[kRsZWriteEnable] ? 1 : 0;
    }
    // Recorded apart from the test, since a depth buffer can be attached to the frame while this
    // draw does not use it.
    r.depthAttached = attachedDepth_ != 0 ? 1 : 0;
    // Screen depth is used as it comes, outside 0..1 clamped rather than clipped.
    r.depthClamp = pretransformed ? 1 : 0;
    GlApplyRaster(r);
    // The scissor is needed for every draw: the guard-band viewport reaches far past the target,
    // so the viewport alone would not hold a draw inside the area it may touch.
    glEnable(GL_SCISSOR_TEST);
    GpuRect clip;
    // With no area to draw in, an empty rectangle discards every fragment.
    if (!ClipRect(&clip)) clip = {0, 0, 0, 0};
    glScissor(clip.x1, clip.y1, clip.x2 - clip.x1, clip.y2 - clip.y1);
    if (pretransformed) {
        const GlGuardBand guard = GuardBand(targetWidth, targetHeight);
        // Pre-transformed positions are already in target pixels, so the device's viewport and its
        // depth range do not apply to them; the clip rectangle above still does.
        glViewport(guard.x, guard.y, guard.side, guard.side);
        glDepthRange(0.0, 1.0);
    } else {
        // The y needs no turning over, because the target's rows are kept top first.
        glViewport(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
        glDepthRange(viewport_.minZ, viewport_.maxZ);
    }
    glPointSize(BitsToFloat(rs_[kRsPointSize]));
}

// A square viewport around the target's middle, about twice its larger side or more, so that
// triangles reaching past the edges are cut by the scissor and seldom clipped. A side that is a
// power of two keeps the scale 2/side exact.
GlGuardBand GlDevice::GuardBand(std::uint32_t targetWidth, std::uint32_t targetHeight) const
{
    const std::uint32_t larger = std::max(targetWidth, targetHeight);
    GLsizei side = 1;
    while (std::uint32_t(side) < 2 * larger && side < maxViewport_) side *= 2;
    // If the viewport limit stopped the doubling too early, the square still has to cover the
    // target, at the price of the exact scale.
    if (std::uint32_t(side) < larger) side = GLsizei(larger);
    // For 1280 x 720 and a limit of at least 4096 the side doubles past 2560 to 4096, and the
    // corner lies at 640 - 2048 = -1408 and 360 - 2048 = -1688.
    return {GLint(targetWidth / 2) - side / 2, GLint(targetHeight / 2) - side / 2, side};
}

// Compiles and links the two sources and returns a program the caller owns, or 0 after logging the
// reason under the name in what.
GLuint GlBuildProgram(const char* vertex, const char* fragment, const char* what)
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024];
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        SDL_Log("gl backend: %s: %s", what, log);
        glDeleteProgram(program);
    }
    // The shaders are deleted on both paths. While they are attached to a linked program GL only
    // marks them, and they go when the program does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return linked ? program : 0;
}

// Turns off what could hide, mix or cut pixels. Nothing is saved: the scissor comes back with the
// next ApplyRaster, and the depth write mask is not touched here.
void GlPlainRaster()
{
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_CLAMP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

GLuint GlDevice::Program(const std::int32_t* key)
{
    // The key's raw bytes serve as the map's key. The length is given because the integers contain
    // zero bytes, which would end a plain C string early.
    const std::string name(reinterpret_cast<const char*>(key), sizeof(std::int32_t) * kGlKeyInts);
    const auto found = programs_.find(name);
    if (found != programs_.end()) return found->second;
    const GLuint program = GlMakeFixedProgram(key);
    // A program that failed to build is kept as 0 too, so the same key is not compiled and logged
    // again at every draw.
    programs_.emplace(name, program);
    return program;
}

// Builds the program for one key. The prefix made from the key goes in front of both shader
// sources, so one pair of sources serves all keys.
GLuint GlMakeFixedProgram(const std::int32_t* key)
{
    const std::string prefix = GlProgramPrefix(key);
    const GLuint program =
        GlBuildProgram((prefix + kGlVertexShader).c_str(), (prefix + kGlFragmentShader).c_str(), "program");
    if (!program) return 0;
    // glUniform1i acts on the program in use, so it has to be current before the samplers are set.
    // It stays current afterwards; ApplyStates chooses its program again in any case.
    glUseProgram(program);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Fixed"), 0);
    const char* const samplers[kGlStages] = {"u_texture0", "u_texture1", "u_texture2", "u_texture3"};
    // Sampler i reads texture unit i, the unit ApplyStates binds stage i to. This is fixed for the
    // program's life, so draws need not set it again.
    for (int i = 0; i < kGlStages; ++i) glUniform1i(glGetUniformLocation(program, samplers[i]), i);
    return program;
}

}  // namespace plat::gl
