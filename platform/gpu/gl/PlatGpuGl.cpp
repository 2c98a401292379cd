// The gl backend: OpenGL 3.3 core through SDL2.
//
// The device draws into an off-screen framebuffer whose row 0 is the top
// row of its target (the back buffer, a render target or a render-target
// texture; every colour surface is a GL texture stored top row first), so
// that screen coordinates of pre-transformed vertices are window coordinates
// as they are and textures drawn into are sampled the right way up; Present
// copies the back buffer into the window, scaled to fit with its aspect
// kept. The device's rules are reproduced in the program of
// PlatGpuGlProgram.h (pixel centres on integer coordinates, depth 0..1, rhw,
// BGRA vertex colours, row-vector transforms, lights, texture stages, fog,
// the alpha test); blending, culling by screen winding and the viewport's
// scissor are fixed GL state.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gpu/PlatGpuAdapter.h"
#include "platform/gpu/PlatGpuShot.h"
#include "platform/gpu/gl/PlatGpuGlProgram.h"

namespace plat {

namespace {

// A value that is not listed becomes GL_ONE, so GL is never handed an invalid factor. With the
// reset states, kBlendOne and kBlendZero, the source simply replaces what the target holds.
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

// Render states are 32-bit words, and some of them carry the bit pattern of a float. memcpy moves
// the bits unchanged where a cast would convert the number: FloatToBits(1.0f) is 0x3F800000, and
// this function turns that back into 1.0.
float BitsToFloat(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

std::uint32_t FloatToBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The states a device has after its creation and after every Reset.
void DefaultRenderStates(std::uint32_t* rs)
{
    // States not set below stay zero, which leaves fog, blending, the alpha test and specular off.
    // The array must hold kGpuStateCount words.
    std::memset(rs, 0, sizeof(std::uint32_t) * kGpuStateCount);
    rs[kRsZEnable] = kZbFalse;
    rs[kRsFillMode] = 3;
    rs[kRsShadeMode] = 2;
    rs[kRsZWriteEnable] = 1;
    rs[kRsLastPixel] = 1;
    rs[kRsSrcBlend] = kBlendOne;
    rs[kRsDestBlend] = kBlendZero;
    rs[kRsCullMode] = kCullCCW;
    rs[kRsZFunc] = kCmpLessEqual;
    rs[kRsAlphaFunc] = kCmpAlways;
    rs[kRsClipping] = 1;
    rs[kRsLighting] = 1;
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

// Splits 0xAARRGGBB into red, green, blue, alpha order: 0x80FF4000 gives 1.0, 0.251, 0.0 and
// 0.502.
void ColourToFloats(std::uint32_t c, float* out)
{
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

void CopyColour(const GpuColourValue& c, float* out)
{
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// 4 x 4 matrices as the device's row-major arrays.
void Identity(float* m)
{
    // Every fifth element of the array lies on the diagonal: 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// With row vectors, v * out applies a first and b second, which is why the view comes before the
// projection in PackTransforms. out must be neither a nor b, because it is written while both are
// still being read.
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
    // The cofactors are collected here in transposed order, so that dividing by the determinant is
    // all that remains. Because out is not written until m has been read for the last time, out
    // and m may be the same array.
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
    // The determinant is the first row of m times the first column of the cofactor table, which
    // reuses the products above instead of computing them again.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Just an exact zero counts as singular; a tiny determinant still divides and gives very large
    // elements.
    if (det == 0.0f) {
        Identity(out);
        return;
    }
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
}

// out must not be m: writing an element would overwrite its mirror image before that one is read.
void Transpose(float* out, const float* m)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
    }
}

// Whether a stage argument reads the stage's texture.
bool ReadsTexture(std::uint32_t argument)
{
    // Bits outside the select mask are ignored, so an argument with modifier bits still counts as
    // reading the texture.
    return (argument & kTaSelectMask) == kTaTexture;
}

// The arguments an operation reads: 1, 2 and 0 (for the three-argument ones).
bool OperationReads(std::uint32_t op, int argument)
{
    // Lets PackStates tell whether an argument matters. A stage set to kTopSelectArg2 may keep
    // kTaTexture as its first argument without needing a texture. Operations not named here are
    // taken to read arguments 1 and 2.
    if (op == kTopDisable) return false;
    if (op == kTopSelectArg1) return argument == 1;
    if (op == kTopSelectArg2) return argument == 2;
    if (op == kTopMultiplyAdd || op == kTopLerp) return true;
    return argument != 0;
}

GLuint Compile(GLenum type, const char* source)
{
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    // A failed compile is logged and the shader name is returned all the same; the link in Program
    // then fails as well and logs its own message.
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        SDL_Log("gl backend: shader: %s", log);
    }
    return s;
}

class GlDevice;

// One class serves both query types. An occlusion query owns a GL query object that counts
// samples, an event query owns a fence made anew at each end, and type_ decides which of the two
// handles is in use; the other stays zero. Making, using and destroying one needs the device's
// context to be current.
class GlQuery : public GpuQuery {
public:
    explicit GlQuery(std::uint32_t type) : type_(type)
    {
        if (type_ == kQueryOcclusion) glGenQueries(1, &query_);
    }
    ~GlQuery() override
    {
        if (query_) glDeleteQueries(1, &query_);
        if (fence_) glDeleteSync(fence_);
    }
    void Release() override { delete this; }
    GpuResult Issue(std::uint32_t flags) override
    {
        if (type_ == kQueryOcclusion) {
            if (flags & kIssueBegin) {
                // GL lets one samples-passed query be active at a time, so two occlusion queries
                // must not overlap. begun_ remembers the begin so that an end without one is
                // ignored instead of becoming a GL error.
                glBeginQuery(GL_SAMPLES_PASSED, query_);
                begun_ = true;
            } else if ((flags & kIssueEnd) && begun_) {
                glEndQuery(GL_SAMPLES_PASSED);
                begun_ = false;
            }
        } else if (flags & kIssueEnd) {
            // Issuing an event again drops the older fence, so GetData reports on the latest end.
            if (fence_) glDeleteSync(fence_);
            fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        }
        return kGpuOk;
    }
    // Polls and does not wait for a result: kGpuFalse means not ready yet, and the caller asks
    // again. A buffer that is null or shorter than four bytes is left alone, while the return
    // value still tells the state.
    GpuResult GetData(void* data, std::uint32_t size, std::uint32_t flags) override
    {
        // Without a flush the commands can sit in the client's queue, and a caller that polls in a
        // loop could wait for work that was not yet sent.
        if (flags & kGetDataFlush) glFlush();
        if (type_ == kQueryOcclusion) {
            GLuint available = 0;
            glGetQueryObjectuiv(query_, GL_QUERY_RESULT_AVAILABLE, &available);
            if (!available) return kGpuFalse;
            GLuint count = 0;
            glGetQueryObjectuiv(query_, GL_QUERY_RESULT, &count);
            if (data && size >= 4) std::memcpy(data, &count, 4);
            return kGpuOk;
        }
        // An event that was never issued has nothing to wait for: it reports done and leaves data
        // as it was.
        if (!fence_) return kGpuOk;
        // A timeout of zero turns the wait into a test of the fence.
        const GLenum r = glClientWaitSync(fence_, 0, 0);
        const bool done = r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
        if (data && size >= 4) {
            const std::uint32_t one = done ? 1 : 0;
            std::memcpy(data, &one, 4);
        }
        return done ? kGpuOk : kGpuFalse;
    }

private:
    std::uint32_t type_;
    GLuint query_ = 0;
    GLsync fence_ = nullptr;
    bool begun_ = false;
};

// How a colour format is kept in GL and moved to and from its memory
// layout; formats without alpha read their alpha as one.
struct GlFormat {
    GLenum internal, format, type;
    bool opaque;
};

// The type names with REV describe a whole little-endian word with alpha in its top bits, so
// together with GL_BGRA they match the memory layout directly and neither uploads nor locks have
// to swap channels. Formats missing from the list are handled as 32-bit with alpha.
GlFormat GlFormatOf(GpuFormat f)
{
    switch (f) {
        case kFmtX8R8G8B8:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true};
        case kFmtA1R5G5B5:
        case kFmtX1R5G5B5:
            return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, f == kFmtX1R5G5B5};
        case kFmtA4R4G4B4:
        case kFmtX4R4G4B4:
            return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, f == kFmtX4R4G4B4};
        case kFmtR5G6B5:
            // Not marked opaque although the format has no alpha: GL_RGB8 has no alpha channel
            // either, and GL already reads a missing alpha as one.
            return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
        default:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
    }
}

// A GL texture of one level in a colour format, its rows top first.
GLuint MakeColourTexture(const GpuSurfaceDesc& d, const void* texels)
{
    const GlFormat g = GlFormatOf(d.format);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are tightly packed, and a 16-bit row need not be a multiple of GL's default four bytes.
    // A row of 3 pixels takes 6 bytes; with alignment 4 GL would step 8 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // Null texels leave the contents undefined, so such a caller has to clear the texture itself,
    // as MakeTarget does.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(g.internal), GLsizei(d.width), GLsizei(d.height), 0, g.format, g.type, texels);
    // Declares level 0 the last one. Otherwise GL expects a full mipmap chain under a mipmapping
    // filter, and the texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The stored bits of an X format may hold anything in their unused part, so sampling is told
    // to return one for alpha. The swizzle affects sampling and not the stored pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, g.opaque ? GL_ONE : GL_ALPHA);
    return name;
}

// A colour surface whose pixels live in a GL texture: the back buffer,
// render targets and off-screen surfaces. A lock reads the texture into
// memory in the surface's format; the unlock writes it back.
class GlColourSurface : public GpuSurfaceBase {
public:
    // A surface with a texture of its own, cleared to zeros.
    GlColourSurface(GpuDefaultPool pool, GpuSurfaceKind kind, GpuSurfaceDesc desc, bool lockable)
        : GpuSurfaceBase(std::move(pool), kind, desc), lockable_(lockable)
    {
        const std::vector<std::uint8_t> zeros(std::size_t(desc.width) * desc.height * GpuBytesPerPixel(desc.format));
        texture_ = MakeColourTexture(desc, zeros.data());
        // Marks the texture for deletion with the surface. The other constructor leaves this
        // false, because the back buffer's texture belongs to the device and each GetBackBuffer
        // call makes another surface over it.
        own_ = true;
    }
    // The back buffer, over its device's texture.
    GlColourSurface(GpuDefaultPool pool, GLuint texture, GpuSurfaceDesc desc)
        : GpuSurfaceBase(std::move(pool), GpuSurfaceKind::kBackBuffer, desc), texture_(texture), lockable_(true)
    {
    }
    ~GlColourSurface() override
    {
        if (own_) glDeleteTextures(1, &texture_);
    }
    GLuint Name() const { return texture_; }
    GpuResult LockRect(GpuLockedRect* locked, std::uint32_t) override
    {
        // A back buffer kept past a reset has no texture left to read.
        if (!locked || !lockable_ || locked_ || !glIsTexture(texture_)) return kGpuErrInvalidCall;
        const GpuSurfaceDesc& d = Desc();
        const GlFormat g = GlFormatOf(d.format);
        glBindTexture(GL_TEXTURE_2D, texture_);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        // GL can hand a deleted name out again, so a kept back buffer may now name a different
        // texture. One of another size is refused before its pixels could overrun bytes_.
        if (GLuint(w) != d.width || GLuint(h) != d.height) return kGpuErrInvalidCall;
        bytes_.resize(std::size_t(d.width) * d.height * GpuBytesPerPixel(d.format));
        // The same two-byte alignment as for uploads, so that the rows GL writes match the pitch
        // returned below.
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        // GL converts from its own storage to the surface's format here. The back buffer is stored
        // with 8 bits a channel, so a 16-bit back buffer format gets its pixels narrowed for the
        // caller.
        glGetTexImage(GL_TEXTURE_2D, 0, g.format, g.type, bytes_.data());
        locked_ = true;
        locked->pitch = std::int32_t(d.width * GpuBytesPerPixel(d.format));
        locked->bits = bytes_.data();
        return kGpuOk;
    }
    GpuResult UnlockRect() override
    {
        if (!locked_) return kGpuErrInvalidCall;
        // Cleared before the texture is checked, so that a surface whose texture has gone does not
        // stay locked for good.
        locked_ = false;
        if (!glIsTexture(texture_)) return kGpuErrInvalidCall;
        const GpuSurfaceDesc& d = Desc();
        const GlFormat g = GlFormatOf(d.format);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(d.width), GLsizei(d.height), g.format, g.type, bytes_.data());
        // The copy is needed just between lock and unlock, and clear alone would keep its memory
        // allocated.
        bytes_.clear();
        bytes_.shrink_to_fit();
        return kGpuOk;
    }

private:
    GLuint texture_ = 0;
    bool own_ = false;
    bool lockable_;
    bool locked_ = false;
    std::vector<std::uint8_t> bytes_;
};

// kCmpAlways and values that are not listed share the default, so an unknown comparison passes
// every pixel.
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

// A depth-stencil surface: a renderbuffer attached to the frame while set.
class GlDepthSurface : public GpuSurfaceBase {
public:
    GlDepthSurface(GpuDefaultPool pool, GpuSurfaceDesc desc)
        : GpuSurfaceBase(std::move(pool), GpuSurfaceKind::kDepthStencil, desc)
    {
        glGenRenderbuffers(1, &renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        // The storage is 24-bit depth with 8-bit stencil for each accepted depth format, D16
        // included. BindTarget attaches it at the combined depth and stencil point, which needs
        // both parts.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(desc.width), GLsizei(desc.height));
    }
    ~GlDepthSurface() override { glDeleteRenderbuffers(1, &renderbuffer_); }
    GLuint Renderbuffer() const { return renderbuffer_; }

private:
    GLuint renderbuffer_ = 0;
};

// A texture kept in memory at its format's precision and uploaded to GL
// at every unlock.
class GlTexture : public GpuMemoryTexture {
public:
    GlTexture(GpuDefaultPool pool, GpuSurfaceDesc desc) : GpuMemoryTexture(std::move(pool), desc)
    {
        // The base class has laid out level 0 by now, so its texels can serve as the first
        // contents.
        texture_ = MakeColourTexture(desc, Texels().data());
    }
    ~GlTexture() override { glDeleteTextures(1, &texture_); }
    GLuint Name() const { return texture_; }

protected:
    void Upload() override
    {
        const GpuSurfaceDesc& d = Desc();
        const GlFormat g = GlFormatOf(d.format);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(d.width), GLsizei(d.height), g.format, g.type, Texels().data());
    }

private:
    GLuint texture_ = 0;
};

// Mirror-once has no GL 3.3 core mode; it mirrors like mirror, which
// agrees with it between -1 and 2.
GLint AddressMode(std::uint32_t a)
{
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

// A GL buffer the draws' vertices or indices stream through: each draw
// writes behind the last without waiting for the draws before it, and only
// a full buffer is given fresh storage, so a run of small draws costs no
// flush of the work already queued.
class GlStream {
public:
    void Create(GLenum target)
    {
        target_ = target;
        glGenBuffers(1, &buffer_);
    }
    void Destroy() { glDeleteBuffers(1, &buffer_); }
    // Binds the buffer and returns the offset the bytes were written at.
    GLintptr Put(const void* data, std::size_t bytes)
    {
        // Left bound on return: Draw sets its attribute pointers, or issues its indexed draw,
        // against the buffer bound here.
        glBindBuffer(target_, buffer_);
        // Rounds up to a multiple of 16, so a write that ended at byte 100 is followed by one at
        // 112. This keeps every block aligned for floats and for both index sizes.
        const std::size_t at = (offset_ + 15) & ~std::size_t(15);
        if (at + bytes > capacity_) {
            // Grows to fit a single large block and is at least 4 MiB. Capacity does not shrink,
            // so after the refill below the second call starts at offset 0, always fits and goes
            // no deeper.
            capacity_ = std::max(capacity_, std::max(bytes, std::size_t(4) << 20));
            // Passing null gives the buffer new storage, while draws already queued keep reading
            // the old one.
            glBufferData(target_, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
            offset_ = 0;
            return Put(data, bytes);
        }
        // Unsynchronised mapping tells the driver not to wait for the GPU. That holds as long as
        // no byte is written twice in the same storage, which is why offset_ moves forward until
        // the storage is replaced.
        void* p =
            glMapBufferRange(target_, GLintptr(at), GLsizeiptr(bytes), GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (p) {
            std::memcpy(p, data, bytes);
            glUnmapBuffer(target_);
        } else {
            // Used when the mapping fails; slower, since the driver orders this write itself, but
            // the data arrives at the same offset.
            glBufferSubData(target_, GLintptr(at), GLsizeiptr(bytes), data);
        }
        offset_ = at + bytes;
        return GLintptr(at);
    }

private:
    GLenum target_ = GL_ARRAY_BUFFER;
    GLuint buffer_ = 0;
    std::size_t capacity_ = 0, offset_ = 0;
};

class GlDevice : public GpuDevice {
public:
    // The context has to be current already, as CreateDevice makes it. The order matters: the
    // framebuffers must exist before MakeTarget attaches to one, and ResetStates comes last to
    // give the first draw a full set of states.
    GlDevice(SDL_Window* window, SDL_Window* ownWindow, SDL_GLContext context, const GpuCaps& caps,
             const GpuPresentParameters& pp)
        : window_(window), ownWindow_(ownWindow), context_(context), caps_(caps)
    {
        glGenBuffers(1, &ubo_);
        glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(GlFixedBlock), nullptr, GL_DYNAMIC_DRAW);
        // Binding point 0 is where Program connects the block of every program it links, so this
        // one buffer serves them all and is not bound again when the program changes.
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
        glGenSamplers(kGlStages, samplers_);
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        vertices_.Create(GL_ARRAY_BUFFER);
        indices_.Create(GL_ELEMENT_ARRAY_BUFFER);
        glGenFramebuffers(1, &framebuffer_);
        glGenFramebuffers(1, &readFramebuffer_);
        glGenFramebuffers(1, &copyFramebuffer_);
        MakeTarget(pp);
        ResetStates();
    }
    ~GlDevice() override
    {
        // Another context may have become current in the meantime, and the deletions below act on
        // whichever one is.
        SDL_GL_MakeCurrent(window_, context_);
        DropTarget();
        for (GLuint f : {framebuffer_, readFramebuffer_, copyFramebuffer_}) glDeleteFramebuffers(1, &f);
        vertices_.Destroy();
        indices_.Destroy();
        glDeleteBuffers(1, &ubo_);
        glDeleteSamplers(kGlStages, samplers_);
        glDeleteVertexArrays(1, &vao_);
        for (const auto& entry : programs_) glDeleteProgram(entry.second);
        // The context goes after the objects in it and before the window it was made for. Just the
        // hidden window made by CreateDevice is destroyed; a window of the caller's stays open.
        SDL_GL_DeleteContext(context_);
        if (ownWindow_) SDL_DestroyWindow(ownWindow_);
    }
    void Release() override { delete this; }

    // A loss is noticed in Present and remembered in lost_. From then on this asks for a Reset,
    // and a successful Reset is what clears it.
    GpuResult TestCooperativeLevel() override { return lost_ ? kGpuErrDeviceNotReset : kGpuOk; }
    GpuResult Reset(const GpuPresentParameters* pp) override
    {
        if (!pp || pp->backBufferWidth == 0 || pp->backBufferHeight == 0) return kGpuErrInvalidCall;
        // Checked before anything is changed, so a refused Reset leaves window, target and states
        // as they were. The caller releases its default-pool resources and tries again.
        if (pool_->defaultPoolAlive != 0) return kGpuErrInvalidCall;
        if (!pp->windowed) {
            if (pp->backBufferFormat == kFmtUnknown) return kGpuErrInvalidCall;
            // Takes over the desktop at its own resolution rather than switching the display mode;
            // Present scales the back buffer to whatever size the window then has.
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(window_, 0);
            SDL_SetWindowSize(window_, int(pp->backBufferWidth), int(pp->backBufferHeight));
        }
        // The old texture is detached and deleted before the new one is made, as the size or
        // format may have changed. States are reset afterwards, so the caller has to set up its
        // bindings, transforms and lights again.
        DropTarget();
        MakeTarget(*pp);
        ResetStates();
        lost_ = false;
        return kGpuOk;
    }
    GpuResult Present(void*) override
    {
        // A loss forced from outside is taken up here, so this same call already reports it and
        // the frame is not shown.
        if (GpuTakeForcedLoss()) lost_ = true;
        if (lost_) return kGpuErrDeviceLost;
        std::string shot;
        // Asked once for each frame that is really presented; a lost device returns above and does
        // not advance the capture count.
        if (GpuShotDue(&shot)) {
            std::vector<std::uint32_t> frame(std::size_t(width_) * height_);
            glBindTexture(GL_TEXTURE_2D, colour_);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            // Row 0 of the texture is the top of the picture, which is the order GpuWritePng
            // wants, so nothing is turned over here.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, frame.data());
            GpuWritePng(shot, frame.data(), width_, height_);
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        // Scaled to fit with the aspect kept, bars in black; the rows are
        // turned over because the frame keeps the top row first.
        std::int64_t dw = w, dh = std::int64_t(w) * height_ / width_;
        // The full width is tried first and the height takes over when the picture would be too
        // tall. For 640 x 480 in 1920 x 1080, dh comes to 1440, which exceeds 1080; so dh is 1080,
        // dw is 1440, and bars of 240 pixels remain on either side.
        if (dh > h) {
            dh = h;
            dw = std::int64_t(h) * width_ / height_;
        }
        const GLint x0 = GLint((w - dw) / 2), y0 = GLint((h - dh) / 2);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The last draw's scissor and colour mask would also limit this clear and the copy,
        // leaving old pixels in the bars.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        AttachRead(colour_);
        // The destination's y runs from y0 + dh down to y0, which is what turns the rows over.
        // Nearest sampling is used when the size does not change, to keep the pixels exact.
        glBlitFramebuffer(0, 0, width_, height_, x0, GLint(y0 + dh), GLint(x0 + dw), y0, GL_COLOR_BUFFER_BIT,
                          dw == width_ ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(window_);
        // Drawing was pointed at the window; without this, later GL work would go there instead of
        // into the frame.
        BindTarget();
        return kGpuOk;
    }
    GpuResult BeginScene() override
    {
        // The flag does nothing but catch unpaired calls; draws and clears do not look at it.
        if (inScene_) return kGpuErrInvalidCall;
        inScene_ = true;
        return kGpuOk;
    }
    GpuResult EndScene() override
    {
        if (!inScene_) return kGpuErrInvalidCall;
        inScene_ = false;
        return kGpuOk;
    }
    GpuResult Clear(std::uint32_t count, const GpuRect* rects, std::uint32_t flags, std::uint32_t colour, float z,
                    std::uint32_t stencil) override
    {
        // Without a depth buffer a depth clear fails the whole call.
        if ((flags & (kClearZBuffer | kClearStencil)) && !pool_->depthStencil) return kGpuErrInvalidCall;
        GLbitfield mask = 0;
        // Comes first because it may replace the viewport after a released target, and the
        // viewport bounds the clear below.
        BindTarget();
        if (flags & kClearTarget) {
            mask |= GL_COLOR_BUFFER_BIT;
            // GL applies its write masks to clears too. A draw that had colour or depth writing
            // off would otherwise make this clear do nothing; ApplyStates sets the masks again for
            // the next draw.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                         (colour >> 24) / 255.0f);
        }
        if (flags & kClearZBuffer) {
            mask |= GL_DEPTH_BUFFER_BIT;
            glDepthMask(GL_TRUE);
            glClearDepth(z);
        }
        if (flags & kClearStencil) {
            mask |= GL_STENCIL_BUFFER_BIT;
            glStencilMask(0xFF);
            glClearStencil(GLint(stencil));
        }
        if (!mask) return kGpuOk;
        // The scissor is the one thing that limits a GL clear to an area, as the GL viewport has
        // no effect on it.
        glEnable(GL_SCISSOR_TEST);
        // Without rectangles the clear covers the current viewport and not the whole target: a
        // viewport of 320 x 240 leaves the rest untouched.
        if (count == 0 || !rects) {
            glScissor(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
            glClear(mask);
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                const GpuRect& r = rects[i];
                // An empty or reversed rectangle is skipped, since a negative scissor size is a GL
                // error and would leave the previous rectangle in force.
                if (r.x2 <= r.x1 || r.y2 <= r.y1) continue;
                glScissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
                glClear(mask);
            }
        }
        return kGpuOk;
    }
    GpuResult SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        if (state >= kGpuStateCount) return kGpuErrInvalidCall;
        // Recorded and not sent to GL; ApplyStates turns the states into GL calls at the next
        // draw. An unchanged value still sets changed_, but the comparison of the packed blocks
        // there avoids a needless upload.
        rs_[state] = value;
        changed_ = true;
        return kGpuOk;
    }
    GpuResult SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        if (stage >= kGlStages || type >= kGpuStateCount) return kGpuErrInvalidCall;
        // Sampler states live in GL sampler objects and not in the uniform block, so they have a
        // flag for each stage and leave changed_ alone.
        if (sampler_[stage][type] != value) samplerChanged_[stage] = true;
        sampler_[stage][type] = value;
        return kGpuOk;
    }
    GpuResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        if (stage >= kGlStages || type >= kGpuStateCount) return kGpuErrInvalidCall;
        tss_[stage][type] = value;
        changed_ = true;
        return kGpuOk;
    }
    GpuResult SetTexture(std::uint32_t stage, GpuTexture* texture) override
    {
        if (stage >= kGlStages) return kGpuErrInvalidCall;
        // The pointer is kept without taking a reference. A texture that goes while bound is
        // removed from here through Forget, and ApplyStates notices the gap.
        pool_->textures[stage] = texture;
        changed_ = true;
        return kGpuOk;
    }
    GpuResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t, std::uint32_t usage,
                            GpuFormat format, std::uint32_t pool, GpuTexture** texture) override
    {
        *texture = nullptr;
        // Between a loss and the Reset nothing may enter the default pool, or the count would keep
        // that Reset from succeeding. Other pools stay usable.
        if (lost_ && pool == kPoolDefault) return kGpuErrInvalidCall;
        if (width == 0 || height == 0 || !GpuIsTextureFormat(format)) return kGpuErrInvalidCall;
        // A render-target texture has to be in the default pool, so it takes part in the count
        // that Reset checks.
        if ((usage & kUsageRenderTarget) && pool != kPoolDefault) return kGpuErrInvalidCall;
        *texture = new GlTexture(pool_, {format, width, height, usage & kUsageRenderTarget, pool});
        return kGpuOk;
    }
    GpuResult SetSoftwareVertexProcessing(bool) override { return kGpuOk; }
    GpuResult SetViewport(const GpuViewport* v) override
    {
        std::uint32_t w, h;
        TargetSize(&w, &h);
        // The viewport has to lie inside the current target: on a 640 x 480 target, x 320 with
        // width 321 reaches 641 and is refused. The viewport therefore belongs to the target, and
        // SetRenderTarget replaces it.
        if (!v || v->x + v->width > w || v->y + v->height > h) return kGpuErrInvalidCall;
        viewport_ = *v;
        changed_ = true;
        return kGpuOk;
    }
    GpuResult SetTransform(std::uint32_t type, const float* m) override
    {
        // One world, one view and one projection matrix are kept; any other type ends as null and
        // is refused below.
        float* dst = type == kTsView         ? view_
                     : type == kTsProjection ? projection_
                     : type == kTsWorld      ? world_
                                             : nullptr;
        if (!dst || !m) return kGpuErrInvalidCall;
        std::memcpy(dst, m, sizeof(float) * 16);
        // Separate from changed_, because matrix changes need the inverses in PackTransforms,
        // which a plain state change can skip.
        transformsChanged_ = true;
        return kGpuOk;
    }
    GpuResult SetDialogBoxMode(bool) override { return kGpuOk; }
    GpuResult GetDeviceCaps(GpuCaps* caps) override
    {
        *caps = caps_;
        return kGpuOk;
    }
    GpuResult CreateQuery(std::uint32_t type, GpuQuery** query) override
    {
        *query = nullptr;
        if (type != kQueryEvent && type != kQueryOcclusion) return kGpuErrNotAvailable;
        *query = new GlQuery(type);
        return kGpuOk;
    }
    GpuResult GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, GpuSurface** surface) override
    {
        *surface = nullptr;
        // There is one swap chain with one back buffer. Each call returns a new surface over the
        // same texture, which the caller releases; its description carries the display format even
        // though the texture keeps 8 bits a channel.
        if (swapChain != 0 || index != 0) return kGpuErrInvalidCall;
        *surface = new GlColourSurface(pool_, colour_, {format_, width_, height_, kUsageRenderTarget, kPoolDefault});
        return kGpuOk;
    }
    GpuResult CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, GpuFormat format, std::uint32_t,
                                        std::uint32_t, bool, GpuSurface** surface) override
    {
        *surface = nullptr;
        if (lost_ || width == 0 || height == 0) return kGpuErrInvalidCall;
        if (format != kFmtD16 && format != kFmtD24S8 && format != kFmtD24X8) return kGpuErrInvalidCall;
        *surface = new GlDepthSurface(pool_, {format, width, height, kUsageDepthStencil, kPoolDefault});
        return kGpuOk;
    }
    GpuResult SetDepthStencilSurface(GpuSurface* surface) override
    {
        if (surface && GpuSurfaceOf(surface)->Kind() != GpuSurfaceKind::kDepthStencil) return kGpuErrInvalidCall;
        // Bound without a reference, like a texture. The attachment itself waits for the next
        // BindTarget, so setting a target and a depth buffer one after the other costs a single
        // change of the frame.
        pool_->depthStencil = surface;
        pool_->targetChanged = true;
        return kGpuOk;
    }
    GpuResult CreateVertexBuffer(std::uint32_t length, std::uint32_t, std::uint32_t, std::uint32_t pool,
                                 GpuVertexBuffer** buffer) override
    {
        *buffer = nullptr;
        if (length == 0 || (lost_ && pool == kPoolDefault)) return kGpuErrInvalidCall;
        *buffer = new GpuMemoryVertexBuffer(pool_, pool == kPoolDefault, length);
        return kGpuOk;
    }
    GpuResult SetStreamSource(std::uint32_t stream, GpuVertexBuffer* buffer, std::uint32_t offset,
                              std::uint32_t stride) override
    {
        if (stream != 0) return kGpuErrInvalidCall;
        // Stored as the concrete type before it becomes a void pointer, since Stream casts it back
        // to exactly that type.
        pool_->stream = static_cast<GpuMemoryVertexBuffer*>(buffer);
        streamOffset_ = offset;
        streamStride_ = stride;
        return kGpuOk;
    }
    // The buffer's memory is drawn as the caller's vertices would be.
    GpuResult DrawPrimitive(std::uint32_t type, std::uint32_t start, std::uint32_t count) override
    {
        // A bad primitive type gives 0 vertices here, which Draw refuses if the lookup has not
        // already done so.
        const std::uint32_t n = GpuVertexCount(type, count);
        const std::uint8_t* v = GpuStreamVertices(Stream(), streamOffset_, streamStride_, start, n);
        if (!v) return kGpuErrInvalidCall;
        return Draw(type, n, v, n, streamStride_, nullptr, 0, 0);
    }
    GpuResult SetFVF(std::uint32_t fvf) override
    {
        fvf_ = fvf;
        changed_ = true;
        return kGpuOk;
    }
    GpuResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices,
                              std::uint32_t stride) override
    {
        const std::uint32_t n = GpuVertexCount(type, count);
        // This covers both a count of zero and an unknown type, as GpuVertexCount returns 0 for
        // either.
        if (!vertices || n == 0) return kGpuErrInvalidCall;
        return Draw(type, n, static_cast<const std::uint8_t*>(vertices), n, stride, nullptr, 0, 0);
    }
    GpuResult CreateIndexBuffer(std::uint32_t length, std::uint32_t, GpuFormat format, std::uint32_t pool,
                                GpuIndexBuffer** buffer) override
    {
        if (!buffer) return kGpuErrInvalidCall;
        *buffer = nullptr;
        if (length == 0 || (lost_ && pool == kPoolDefault) || GpuIndexSize(format) == 0) return kGpuErrInvalidCall;
        *buffer = new GpuMemoryIndexBuffer(pool_, pool == kPoolDefault, length, format);
        return kGpuOk;
    }
    GpuResult SetIndices(GpuIndexBuffer* buffer) override
    {
        pool_->indices = static_cast<GpuMemoryIndexBuffer*>(buffer);
        return kGpuOk;
    }
    GpuResult DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t, std::uint32_t,
                                   std::uint32_t startIndex, std::uint32_t count) override
    {
        GpuIndexedDraw d;
        // On success d holds the vertices starting with the one the lowest index reaches, so base
        // vertex and stream offset are already worked in and the draw needs just the stride.
        const GpuResult r =
            GpuResolveIndexedDraw(static_cast<const GpuMemoryIndexBuffer*>(pool_->indices), Stream(), streamOffset_,
                                  streamStride_, type, baseVertex, startIndex, count, &d);
        return r != kGpuOk ? r : Draw(type, d, streamStride_);
    }
    GpuResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                     std::uint32_t count, const void* indices, GpuFormat indexFormat,
                                     const void* vertices, std::uint32_t stride) override
    {
        GpuIndexedDraw d;
        const GpuResult r =
            GpuResolveIndexedDrawUP(type, minIndex, vertexCount, count, indices, indexFormat, vertices, stride, &d);
        return r != kGpuOk ? r : Draw(type, d, stride);
    }
    GpuResult SetLight(std::uint32_t index, const GpuLight* light) override
    {
        if (!light) return kGpuErrInvalidCall;
        const GpuResult r = GpuCheckLight(index, *light);
        if (r != kGpuOk) return r;
        // Stored after the check has passed, so a refused light leaves the previous one in place
        // and index stays within the arrays.
        lights_[index] = *light;
        lightSet_[index] = true;
        changed_ = true;
        return kGpuOk;
    }
    GpuResult LightEnable(std::uint32_t index, bool enable) override
    {
        if (index >= kGpuMaxLights) return kGpuErrInvalidCall;
        // The default is written on the first enable of a light that has not been set. A later
        // SetLight replaces it, and disabling an unset light does not create one.
        if (enable && !lightSet_[index]) {
            // A light never set is a white directional light along +z.
            lights_[index] = GpuLight{};
            lights_[index].type = kLightDirectional;
            lights_[index].diffuse = {1, 1, 1, 0};
            lights_[index].direction = {0, 0, 1};
            lightSet_[index] = true;
        }
        lightOn_[index] = enable;
        changed_ = true;
        return kGpuOk;
    }
    GpuResult SetMaterial(const GpuMaterial* material) override
    {
        if (!material) return kGpuErrInvalidCall;
        material_ = *material;
        changed_ = true;
        return kGpuOk;
    }
    GpuResult CreateRenderTarget(std::uint32_t width, std::uint32_t height, GpuFormat format, std::uint32_t,
                                 std::uint32_t, bool lockable, GpuSurface** surface) override
    {
        return MakeColourSurface(GpuSurfaceKind::kRenderTarget, width, height, format, kPoolDefault, lockable, surface);
    }
    GpuResult CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, GpuFormat format,
                                          std::uint32_t pool, GpuSurface** surface) override
    {
        // The managed pool is refused for plain surfaces. The output is cleared here because the
        // shared maker, which would do it, is not reached.
        if (pool == kPoolManaged) {
            if (surface) *surface = nullptr;
            return kGpuErrInvalidCall;
        }
        return MakeColourSurface(GpuSurfaceKind::kOffscreen, width, height, format, pool, true, surface);
    }
    GpuResult SetRenderTarget(std::uint32_t index, GpuSurface* surface) override
    {
        const GpuResult r = GpuBindRenderTarget(*pool_, index, surface);
        if (r != kGpuOk) return r;
        changed_ = true;
        // A new target takes a viewport of its whole size.
        std::uint32_t w, h;
        // Measured after the binding, so it gives the new target's size. A viewport left over from
        // a larger target would reach outside the new one.
        TargetSize(&w, &h);
        viewport_ = {0, 0, w, h, 0.0f, 1.0f};
        return kGpuOk;
    }
    GpuResult GetRenderTarget(std::uint32_t index, GpuSurface** surface) override
    {
        return GpuHandOutRenderTarget(*this, *pool_, index, surface);
    }
    GpuResult GetDepthStencilSurface(GpuSurface** surface) override
    {
        return GpuHandOutBound(pool_->depthStencil, surface);
    }
    GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                          const GpuRect* destinationRect, std::uint32_t filter) override
    {
        GpuRect sr, dr;
        const GpuResult r = GpuCheckStretchRect(GpuSurfaceOf(source), sourceRect, GpuSurfaceOf(destination),
                                                destinationRect, filter, &sr, &dr);
        if (r != kGpuOk) return r;
        // Source and destination go on two framebuffers of their own, which leaves the attachments
        // of the drawing frame as they are. No rows are turned over, since both textures keep the
        // top row first.
        AttachRead(ColourName(GpuSurfaceOf(source)));
        AttachCopy(ColourName(GpuSurfaceOf(destination)));
        // A blit obeys the scissor test, and the last draw's rectangle would cut the copy off.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBlitFramebuffer(sr.x1, sr.y1, sr.x2, sr.y2, dr.x1, dr.y1, dr.x2, dr.y2, GL_COLOR_BUFFER_BIT,
                          filter == kTexFilterLinear ? GL_LINEAR : GL_NEAREST);
        // Puts the drawing frame back in place of the two copy framebuffers.
        BindTarget();
        return kGpuOk;
    }
    GpuResult ColorFill(GpuSurface* surface, const GpuRect* rect, std::uint32_t colour) override
    {
        GpuRect r;
        const GpuResult result = GpuCheckColorFill(GpuSurfaceOf(surface), rect, &r);
        if (result != kGpuOk) return result;
        AttachCopy(ColourName(GpuSurfaceOf(surface)));
        // AttachCopy has set the draw side already; binding both sides makes the fill independent
        // of what was last read from. The scissor then confines the clear to the resolved
        // rectangle.
        glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer_);
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                     (colour >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        BindTarget();
        return kGpuOk;
    }

private:
    // Shared by render targets and plain surfaces. The output is null on each failure after the
    // pointer check, and just a render target gets the usage flag.
    GpuResult MakeColourSurface(GpuSurfaceKind kind, std::uint32_t width, std::uint32_t height, GpuFormat format,
                                std::uint32_t pool, bool lockable, GpuSurface** surface)
    {
        if (!surface) return kGpuErrInvalidCall;
        *surface = nullptr;
        if ((lost_ && pool == kPoolDefault) || width == 0 || height == 0 || !GpuIsTextureFormat(format)) {
            return kGpuErrInvalidCall;
        }
        const std::uint32_t usage = kind == GpuSurfaceKind::kRenderTarget ? std::uint32_t{kUsageRenderTarget} : 0u;
        *surface = new GlColourSurface(pool_, kind, {format, width, height, usage, pool}, lockable);
        return kGpuOk;
    }
    // The GL texture behind a colour surface.
    GLuint ColourName(GpuSurfaceBase* s) const
    {
        // The kind stands in for a type check, so the casts are right as long as each class
        // carries its own kind. A depth surface must not be passed in, as the default would treat
        // it as a colour surface.
        switch (s->Kind()) {
            case GpuSurfaceKind::kBackBuffer:
                // The device's present texture and not the surface's own name, so a back buffer
                // surface kept across a Reset still means the new back buffer.
                return colour_;
            case GpuSurfaceKind::kTextureLevel:
                return static_cast<GlTexture*>(static_cast<GpuTextureLevel*>(s)->Texture())->Name();
            default:
                return static_cast<GlColourSurface*>(s)->Name();
        }
    }
    void TargetSize(std::uint32_t* w, std::uint32_t* h) const
    {
        // No bound target means the back buffer, whose size the device keeps itself.
        if (pool_->renderTarget) {
            const GpuSurfaceDesc& d = GpuSurfaceOf(pool_->renderTarget)->Desc();
            *w = d.width, *h = d.height;
        } else {
            *w = width_, *h = height_;
        }
    }
    // Draws and clears go into the current target with the current depth
    // buffer; they are attached again only after either changed.
    void BindTarget()
    {
        // Binding the frame again, even the same one, makes the driver
        // finish the work queued for it; only a change is bound.
        GLint drawn = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        if (GLuint(drawn) != framebuffer_ || GLuint(read) != framebuffer_)
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        if (!pool_->targetChanged) return;
        pool_->targetChanged = false;
        // A target that went while bound hands over to the back buffer, and its viewport might not
        // fit there. Forget raises both flags together, so this is not missed by the early return
        // above.
        if (pool_->targetReleased) viewport_ = {0, 0, width_, height_, 0.0f, 1.0f};
        pool_->targetReleased = false;
        const GLuint colour = pool_->renderTarget ? ColourName(GpuSurfaceOf(pool_->renderTarget)) : colour_;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        auto* depth = static_cast<GlDepthSurface*>(pool_->depthStencil);
        // Renderbuffer 0 detaches, so a depth buffer from an earlier binding does not stay in use.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth ? depth->Renderbuffer() : 0);
    }
    // Leaves the read side on another framebuffer, so whoever calls this or AttachCopy finishes
    // with BindTarget.
    void AttachRead(GLuint texture)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    void AttachCopy(GLuint texture)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFramebuffer_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }

    void MakeTarget(const GpuPresentParameters& pp)
    {
        // Set before BindTarget runs below, which uses the size when a released target has to be
        // replaced.
        width_ = pp.backBufferWidth;
        height_ = pp.backBufferHeight;
        format_ = pp.backBufferFormat;
        // Kept at 8 bits a channel whatever the display format.
        colour_ = MakeColourTexture({kFmtA8R8G8B8, width_, height_, 0, 0}, nullptr);
        pool_->renderTarget = nullptr;
        pool_->depthStencil = nullptr;
        pool_->targetChanged = true;
        // Attaches the new texture, which was made without contents. It is then cleared to black
        // with scissor and mask lifted, so every pixel is defined before the first draw.
        BindTarget();
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        viewport_ = {0, 0, width_, height_, 0.0f, 1.0f};
    }
    void DropTarget()
    {
        // The bindings are dropped without releasing anything, as they never held a reference.
        pool_->renderTarget = nullptr;
        pool_->depthStencil = nullptr;
        pool_->targetChanged = true;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        // Detached first, so that the frame does not refer to the texture when its name is
        // deleted.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (colour_) glDeleteTextures(1, &colour_);
        colour_ = 0;
    }
    void ResetStates()
    {
        DefaultRenderStates(rs_);
        std::memset(sampler_, 0, sizeof sampler_);
        std::memset(tss_, 0, sizeof tss_);
        for (std::uint32_t s = 0; s < kGlStages; ++s) {
            sampler_[s][kSampAddressU] = sampler_[s][kSampAddressV] = kTexAddressWrap;
            sampler_[s][kSampMagFilter] = sampler_[s][kSampMinFilter] = kTexFilterPoint;
            // Just stage 0 starts active: its colour is the texture times the current colour and
            // its alpha the texture's own. With no texture bound, PackStates ends the cascade
            // before it, so an untextured draw works without further set-up.
            tss_[s][kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
            tss_[s][kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
            tss_[s][kTssColorArg1] = tss_[s][kTssAlphaArg1] = kTaTexture;
            tss_[s][kTssColorArg2] = tss_[s][kTssAlphaArg2] = kTaCurrent;
            tss_[s][kTssColorArg0] = tss_[s][kTssAlphaArg0] = tss_[s][kTssResultArg] = kTaCurrent;
            // Each stage begins with the coordinate set of its own number.
            tss_[s][kTssTexCoordIndex] = s;
            // The GL sampler objects still hold the values from before the reset and have to be
            // written again.
            samplerChanged_[s] = true;
        }
        fvf_ = 0;
        for (GpuTexture*& t : pool_->textures) t = nullptr;
        pool_->stream = nullptr;
        pool_->indices = nullptr;
        for (float* m : {world_, view_, projection_}) Identity(m);
        material_ = GpuMaterial{};
        // The light values may stay, because LightEnable overwrites an unset light before it is
        // used.
        for (std::uint32_t i = 0; i < kGpuMaxLights; ++i) lightSet_[i] = lightOn_[i] = false;
        changed_ = transformsChanged_ = true;
    }

    // The uniform block from the device's states; false when it is the one
    // already uploaded.
    void PackTransforms()
    {
        GlFixedBlock& b = block_;
        std::memcpy(b.world, world_, sizeof world_);
        std::memcpy(b.view, view_, sizeof view_);
        // Multiplied once here rather than for each vertex; the world matrix stays separate
        // because lighting and fog work with world positions and the view.
        Multiply(b.viewProjection, view_, projection_);
        float inverse[16];
        // Normals go through the transposed inverse, which keeps them perpendicular when the world
        // matrix scales unevenly: a scale of 2 along x becomes 0.5 for the normal's x. A singular
        // world matrix gives the identity and leaves the normals unturned.
        Inverse(inverse, world_);
        Transpose(b.normalMatrix, inverse);
        // The camera: where the inverse view puts the origin, and its +z axis.
        Inverse(inverse, view_);
        // In a row-vector matrix the last row is the translation and the third is the z axis. A
        // view that moves the world by +5 along z has an inverse that puts the eye at z = -5.
        for (int i = 0; i < 3; ++i) b.eye[i] = inverse[12 + i], b.viewAxis[i] = inverse[8 + i];
        b.eye[3] = 1.0f, b.viewAxis[3] = 0.0f;
        const float length =
            std::sqrt(b.viewAxis[0] * b.viewAxis[0] + b.viewAxis[1] * b.viewAxis[1] + b.viewAxis[2] * b.viewAxis[2]);
        // A scaled view gives an axis of another length; a zero axis is left alone to avoid
        // dividing by zero.
        if (length > 0.0f) {
            for (int i = 0; i < 3; ++i) b.viewAxis[i] /= length;
        }
    }
    void PackStates(bool pretransformed, const GpuFvfLayout& layout, std::uint32_t targetWidth,
                    std::uint32_t targetHeight)
    {
        GlFixedBlock& b = block_;
        b.target[0] = float(targetWidth), b.target[1] = float(targetHeight), b.target[2] = b.target[3] = 0.0f;
        const bool fog = rs_[kRsFogEnable] != 0;
        // With fog disabled both modes read as none, whatever the mode states still hold, so
        // leftover values do not change the packed mode.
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
        // Pretransformed vertices are in screen space already and carry finished colours, so the
        // lighting state is ignored for them.
        const bool lighting = !pretransformed && rs_[kRsLighting] != 0;
        b.flags[0] = pretransformed ? 1 : 0;
        b.flags[1] = lighting ? 1 : 0;
        b.flags[2] = rs_[kRsSpecularEnable] ? 1 : 0;
        b.flags[3] = rs_[kRsNormalizeNormals] ? 1 : 0;
        b.sources[0] = rs_[kRsColorVertex] ? 1 : 0;
        b.sources[1] = std::int32_t(rs_[kRsDiffuseMaterialSource]);
        b.sources[2] = std::int32_t(rs_[kRsAmbientMaterialSource]);
        b.sources[3] = std::int32_t(rs_[kRsSpecularMaterialSource]);
        // The emissive source sits in the fog vector because the four slots of sources are taken.
        // Moving it means changing the shader's side as well.
        b.fogModes[0] = std::int32_t(rs_[kRsEmissiveMaterialSource]);
        // Per-pixel fog wins over per-vertex fog.
        b.fogModes[1] = table != kFogNone ? 2 : vertexFog != kFogNone ? 1 : 0;
        b.fogModes[2] = std::int32_t(table != kFogNone ? table : vertexFog);
        b.fogModes[3] = rs_[kRsRangeFogEnable] ? 1 : 0;
        b.vertex[0] = layout.normal >= 0 ? 1 : 0;
        b.vertex[1] = layout.diffuse >= 0 ? 1 : 0;
        b.vertex[2] = layout.specular >= 0 ? 1 : 0;
        b.vertex[3] = rs_[kRsLocalViewer] ? 1 : 0;
        // Zero stands for no alpha test, so the switch and the comparison fit in one value.
        b.counts[0] = rs_[kRsAlphaTestEnable] ? std::int32_t(rs_[kRsAlphaFunc]) : 0;
        b.counts[1] = std::int32_t(rs_[kRsAlphaRef] & 0xFF);
        // The cascade ends at the first disabled stage, or at one that reads
        // its texture without a texture it can sample.
        int stages = 0;
        for (std::uint32_t s = 0; s < std::uint32_t(kGlStages); ++s) {
            const std::uint32_t* t = tss_[s];
            if (t[kTssColorOp] == kTopDisable) break;
            // The upper half of the word holds flags rather than a set number, so it is masked
            // off.
            const std::uint32_t set = t[kTssTexCoordIndex] & 0xFFFF;
            // A bound texture is of use only if the vertex has the coordinate set the stage asks
            // for. A stage asking for set 1 on a vertex with a single set counts as having no
            // texture.
            const bool bound = pool_->textures[s] && set < layout.texCount;
            // Two operations blend by the texture's alpha even when neither argument names the
            // texture, so they are tested on their own.
            const bool reads = (OperationReads(t[kTssColorOp], 1) && ReadsTexture(t[kTssColorArg1])) ||
                               (OperationReads(t[kTssColorOp], 2) && ReadsTexture(t[kTssColorArg2])) ||
                               (OperationReads(t[kTssColorOp], 0) && ReadsTexture(t[kTssColorArg0])) ||
                               (OperationReads(t[kTssAlphaOp], 1) && ReadsTexture(t[kTssAlphaArg1])) ||
                               (OperationReads(t[kTssAlphaOp], 2) && ReadsTexture(t[kTssAlphaArg2])) ||
                               (OperationReads(t[kTssAlphaOp], 0) && ReadsTexture(t[kTssAlphaArg0])) ||
                               t[kTssColorOp] == kTopBlendTextureAlpha || t[kTssColorOp] == kTopBlendTextureAlphaPm ||
                               t[kTssAlphaOp] == kTopBlendTextureAlpha || t[kTssAlphaOp] == kTopBlendTextureAlphaPm;
            // A stage that works from colours alone passes this test without a texture; one that
            // needs a missing texture ends the cascade, and the stages behind it are dropped too.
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
            b.stage[s][2] = bound ? 1 : 0;
            b.stage[s][3] = 0;
            ++stages;
        }
        // Values left from an earlier draw would make equal states look different, both to the
        // comparison with the uploaded block and to the program key. They could also make
        // ApplyStates look for a texture in an unused stage.
        for (int s = stages; s < kGlStages; ++s) {
            std::memset(b.colourOp[s], 0, sizeof b.colourOp[s]);
            std::memset(b.alphaOp[s], 0, sizeof b.alphaOp[s]);
            std::memset(b.stage[s], 0, sizeof b.stage[s]);
        }
        b.counts[2] = stages;
        int lights = 0;
        if (lighting) {
            for (std::uint32_t i = 0; i < kGpuMaxLights; ++i) {
                if (!lightOn_[i]) continue;
                const GpuLight& l = lights_[i];
                // Enabled lights move up without gaps: with lights 0 and 5 on they take entries 0
                // and 1, and the count is 2. kGlMaxLights has to be at least kGpuMaxLights for all
                // of them to fit.
                GlLightBlock& g = b.lights[lights++];
                CopyColour(l.diffuse, g.diffuse);
                CopyColour(l.specular, g.specular);
                CopyColour(l.ambient, g.ambient);
                g.position[0] = l.position.x, g.position[1] = l.position.y, g.position[2] = l.position.z;
                // Spare fourth components carry other values: the light type here, the range
                // beside the direction and the falloff beside the attenuation.
                g.position[3] = float(l.type);
                float d[3] = {l.direction.x, l.direction.y, l.direction.z};
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // A direction of zero length stays zero; dividing would put NaN into the light's
                // contribution.
                for (float& c : d) c = length > 0.0f ? c / length : 0.0f;
                g.direction[0] = d[0], g.direction[1] = d[1], g.direction[2] = d[2], g.direction[3] = l.range;
                g.attenuation[0] = l.attenuation0, g.attenuation[1] = l.attenuation1;
                g.attenuation[2] = l.attenuation2, g.attenuation[3] = l.falloff;
                // theta and phi are full cone angles, so the half angle is measured from the axis:
                // a cone of 90 degrees gives cos 45, about 0.707. As cosines fall with the angle,
                // the inner value is never below the outer one.
                g.spot[0] = std::cos(l.theta * 0.5f), g.spot[1] = std::cos(l.phi * 0.5f);
                g.spot[2] = g.spot[3] = 0.0f;
            }
        }
        // Cleared for the same reason as the unused stages: a disabled light must not leave the
        // block looking changed.
        for (int i = lights; i < kGlMaxLights; ++i) b.lights[i] = GlLightBlock{};
        b.counts[3] = lights;
    }
    void ApplySampler(std::uint32_t s)
    {
        const GLuint sampler = samplers_[s];
        const std::uint32_t* st = sampler_[s];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(st[kSampAddressU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(st[kSampAddressV]));
        float border[4];
        ColourToFloats(st[kSampBorderColor], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        // Linear and every higher filter value become linear, anything lower becomes nearest. No
        // mipmapping filter is chosen, because each GL texture here has a single level.
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            st[kSampMagFilter] >= kTexFilterLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                            st[kSampMinFilter] >= kTexFilterLinear ? GL_LINEAR : GL_NEAREST);
        samplerChanged_[s] = false;
    }
    // Brings GL in line with the recorded states before a draw. The uniform block and program are
    // worked out again only after a change, while blending, culling, masks, depth and viewport are
    // set every time, since clears, fills and Present alter some of them in between.
    void ApplyStates(bool pretransformed, const GpuFvfLayout& layout)
    {
        BindTarget();
        std::uint32_t targetWidth, targetHeight;
        TargetSize(&targetWidth, &targetHeight);
        // A texture released while bound has left its stage.
        for (int s = 0; s < kGlStages; ++s) {
            // Forget clears the binding without access to changed_, so the loss shows just as a
            // stage that was packed with a texture and now has none. Packing again ends the
            // cascade there or drops the texture.
            if (block_.stage[s][2] && !pool_->textures[s]) changed_ = true;
        }
        // Besides the flags, the packed block depends on the vertex layout and the target size,
        // which can differ without a state call, as when a released target gives way to the back
        // buffer.
        const bool changed = changed_ || transformsChanged_ || pretransformed != packedPretransformed_ ||
                             fvf_ != packedFvf_ || targetWidth != packedWidth_ || targetHeight != packedHeight_;
        if (changed) {
            // Runs before the states are packed, though the two fill separate parts of the block;
            // old matrices stay valid there when no transform has changed.
            if (transformsChanged_) PackTransforms();
            PackStates(pretransformed, layout, targetWidth, targetHeight);
            changed_ = transformsChanged_ = false;
            packedPretransformed_ = pretransformed;
            packedFvf_ = fvf_;
            packedWidth_ = targetWidth, packedHeight_ = targetHeight;
            // Setting a state to the value it had marks a change but yields the same bytes, so no
            // upload follows. The first block always differs from the zeroed uploaded_, because
            // eye[3] is 1.
            if (std::memcmp(&block_, &uploaded_, sizeof block_) != 0) {
                glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
                glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block_, &block_);
                uploaded_ = block_;
            }
            std::int32_t key[kGlKeyInts];
            GlProgramKey(block_, key);
            // program_ is zero before the first draw, when key_ is still all zeros and could match
            // by chance. After that the map lookup is skipped while the key stays the same.
            if (!program_ || std::memcmp(key, key_, sizeof key) != 0) {
                std::memcpy(key_, key, sizeof key);
                program_ = Program(key);
            }
        }
        glUseProgram(program_);
        for (int s = 0; s < block_.counts[2]; ++s) {
            // A stage that works without a texture keeps its place in the cascade but has nothing
            // to bind.
            if (!block_.stage[s][2]) continue;
            // Written when the stage is next drawn with, so changes to an unused stage wait and
            // several changes cost one update.
            if (samplerChanged_[s]) ApplySampler(std::uint32_t(s));
            glActiveTexture(GLenum(GL_TEXTURE0 + s));
            // Bound again for each draw, because locks, uploads and new textures bind theirs to
            // whichever unit is active.
            glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(pool_->textures[s])->Name());
            // The sampler's filters and wrap modes override those of the texture, while the alpha
            // swizzle and the level limit stay with the texture.
            glBindSampler(GLuint(s), samplers_[s]);
        }

        if (rs_[kRsAlphaBlendEnable]) {
            glEnable(GL_BLEND);
            glBlendFunc(BlendFactor(rs_[kRsSrcBlend]), BlendFactor(rs_[kRsDestBlend]));
        } else {
            glDisable(GL_BLEND);
        }
        // The frame's rows run top first, so a triangle clockwise on the
        // screen is counter-clockwise to GL.
        if (rs_[kRsCullMode] == kCullCW || rs_[kRsCullMode] == kCullCCW) {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            // Front is what appears clockwise on the screen, so culling counter-clockwise
            // triangles removes GL's back faces. Any mode besides the two turns culling off.
            glCullFace(rs_[kRsCullMode] == kCullCCW ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        const std::uint32_t mask = rs_[kRsColorWriteEnable];
        // The bits are red 1, green 2, blue 4 and alpha 8: a mask of 7 writes the colour and keeps
        // the target's alpha.
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
        // Without a depth buffer the state is ignored. Turning the test off also stops depth
        // writes in GL, so the write mask need not be set in the other branch.
        if (pool_->depthStencil && rs_[kRsZEnable]) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(DepthFunc(rs_[kRsZFunc]));
            glDepthMask(rs_[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glEnable(GL_SCISSOR_TEST);
        // The viewport bounds the pixels through the scissor. Pretransformed vertices need this in
        // particular, since their GL viewport below is the whole target.
        glScissor(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
        if (pretransformed) {
            // Screen depth is used as it comes, outside 0..1 clamped rather than clipped.
            glEnable(GL_DEPTH_CLAMP);
            // Their coordinates count from the target's corner and not from the viewport's, so the
            // viewport's offset, size and depth range must not be applied to them.
            glViewport(0, 0, GLsizei(targetWidth), GLsizei(targetHeight));
            glDepthRange(0.0, 1.0);
        } else {
            glDisable(GL_DEPTH_CLAMP);
            glViewport(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
            glDepthRange(viewport_.minZ, viewport_.maxZ);
        }
        glPointSize(BitsToFloat(rs_[kRsPointSize]));
    }
    // One draw: vertexCount vertices from vertices (the first one the draw
    // reads), and with indices, n indices of which the lowest is lowest.
    GpuResult Draw(std::uint32_t type, std::uint32_t n, const std::uint8_t* vertices, std::uint32_t vertexCount,
                   std::uint32_t stride, const std::uint8_t* indices, GpuFormat indexFormat, std::uint32_t lowest)
    {
        // Indexed by the primitive type, from 1 for points to 6 for a triangle fan; entry 0 is a
        // filler.
        static const GLenum kModes[7] = {
            0, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
        GpuFvfLayout layout;
        // Everything is checked before ApplyStates, so a refused draw changes no GL state. A
        // stride larger than the layout is fine and skips the extra bytes; a smaller one would
        // make vertices overlap.
        if (n == 0 || type >= 7 || !GpuParseFvf(fvf_, &layout) || stride < layout.size) return kGpuErrInvalidCall;
        const bool pretransformed = layout.pretransformed;
        ApplyStates(pretransformed, layout);
        // The attribute set-up and the index buffer binding are both recorded in the vertex array,
        // so it has to be bound before either buffer is filled.
        glBindVertexArray(vao_);
        // The last vertex needs just its own parts and not a full stride, so nothing past the
        // caller's data is read: 4 vertices of stride 32 with a layout of 24 bytes copy 3 * 32 +
        // 24 = 120.
        const std::size_t bytes = std::size_t(vertexCount - 1) * stride + layout.size;
        const GLintptr base = vertices_.Put(vertices, bytes);
        // With a buffer bound, GL takes the pointer argument as a byte offset into it. base
        // changes with each Put, so the attributes are pointed anew for each draw.
        const auto at = [base](int offset) { return reinterpret_cast<void*>(std::uintptr_t(base + offset)); };
        const GLsizei s = GLsizei(stride);
        glEnableVertexAttribArray(0);
        // Four floats when the vertex carries a fourth position value, as pretransformed ones do;
        // with three, GL fills in w as 1.
        glVertexAttribPointer(0, pretransformed || (fvf_ & kFvfPositionMask) == kFvfXyzW ? 4 : 3, GL_FLOAT, GL_FALSE, s,
                              at(0));
        // Parts the vertex lacks read as white diffuse, no specular, no
        // normal and texture coordinates 0.
        const struct {
            GLuint location;
            int offset;
            GLint components;
            bool colour;
            float fallback;
        } parts[] = {
            {1, layout.diffuse, GL_BGRA, true, 1.0f},
            {2, layout.specular, GL_BGRA, true, 0.0f},
            {3, layout.normal, 3, false, 0.0f},
            {4, layout.tex[0], layout.texComponents[0], false, 0.0f},
            {5, layout.tex[1], layout.texComponents[1], false, 0.0f},
            {6, layout.tex[2], layout.texComponents[2], false, 0.0f},
            {7, layout.tex[3], layout.texComponents[3], false, 0.0f},
        };
        for (const auto& part : parts) {
            // The array has to be switched off for the constant to apply; one left on from the
            // previous draw would read this vertex data at the old offset.
            if (part.offset < 0) {
                glDisableVertexAttribArray(part.location);
                glVertexAttrib4f(part.location, part.fallback, part.fallback, part.fallback, part.fallback);
                continue;
            }
            glEnableVertexAttribArray(part.location);
            // GL accepts GL_BGRA as a component count just with unsigned bytes and normalising on,
            // so colours reach the shader as 0..1 in red, green, blue, alpha order.
            glVertexAttribPointer(part.location, part.components, part.colour ? GL_UNSIGNED_BYTE : GL_FLOAT,
                                  part.colour ? GL_TRUE : GL_FALSE, s, at(part.offset));
        }
        if (!indices) {
            glDrawArrays(kModes[type], 0, GLsizei(n));
            return kGpuOk;
        }
        // Indices are copied in their own size, and the GL type below follows from it: two bytes
        // are shorts, anything else is ints.
        const std::uint32_t size = GpuIndexSize(indexFormat);
        const GLintptr first = indices_.Put(indices, std::size_t(n) * size);
        // The copied vertices start at the lowest index, so it is subtracted again: for indices
        // 10, 11 and 13, four vertices were copied, and a base of -10 makes index 10 fetch the
        // first.
        glDrawElementsBaseVertex(kModes[type], GLsizei(n), size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                 reinterpret_cast<void*>(std::uintptr_t(first)), -GLint(lowest));
        return kGpuOk;
    }
    GpuResult Draw(std::uint32_t type, const GpuIndexedDraw& d, std::uint32_t stride)
    {
        // The span counts both ends, including vertices no index names: lowest 10 and highest 13
        // make 4.
        return Draw(type, d.n, d.vertices, d.highest - d.lowest + 1, stride, d.indices, d.format, d.lowest);
    }
    const GpuMemoryVertexBuffer* Stream() const { return static_cast<const GpuMemoryVertexBuffer*>(pool_->stream); }
    // The program of a key, made the first time the key is drawn with.
    GLuint Program(const std::int32_t* key)
    {
        // The raw bytes serve as the map key. The length is given explicitly because the integers
        // contain zero bytes, at which a plain C string would end.
        const std::string name(reinterpret_cast<const char*>(key), sizeof(std::int32_t) * kGlKeyInts);
        const auto found = programs_.find(name);
        if (found != programs_.end()) return found->second;
        // The prefix turns the key into text ahead of the shared shader source, so a single pair
        // of sources yields a program for each combination of states.
        const std::string prefix = GlProgramPrefix(key);
        const GLuint vs = Compile(GL_VERTEX_SHADER, (prefix + kGlVertexShader).c_str());
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, (prefix + kGlFragmentShader).c_str());
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // A program that fails to link is logged and still stored, so the same key is neither
        // built nor logged again.
        if (!linked) {
            char log[1024];
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
            SDL_Log("gl backend: program: %s", log);
        }
        // The program keeps the attached shaders alive, so they go when it is deleted.
        glDeleteShader(vs);
        glDeleteShader(fs);
        // glUniform1i acts on the program in use. Each sampler is tied to the unit of its stage
        // once, and the setting stays with the program.
        glUseProgram(program);
        // Block bindings are kept by each program, so every new one has to be connected to point
        // 0, where the constructor bound the buffer.
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Fixed"), 0);
        const char* const samplers[kGlStages] = {"u_texture0", "u_texture1", "u_texture2", "u_texture3"};
        for (int i = 0; i < kGlStages; ++i) glUniform1i(glGetUniformLocation(program, samplers[i]), i);
        programs_.emplace(name, program);
        return program;
    }

    SDL_Window* window_;
    SDL_Window* ownWindow_;
    SDL_GLContext context_;
    GpuCaps caps_;
    GLuint program_ = 0, vao_ = 0, ubo_ = 0, colour_ = 0;
    // The programs made so far by key, and the key of the one in use.
    std::unordered_map<std::string, GLuint> programs_;
    std::int32_t key_[kGlKeyInts] = {};
    GlStream vertices_, indices_;
    GLuint samplers_[kGlStages] = {};
    bool samplerChanged_[kGlStages] = {};
    // The uniform block as last packed and as last uploaded, and what the
    // packing depended on beyond the states that mark it changed.
    GlFixedBlock block_{}, uploaded_{};
    bool changed_ = true, transformsChanged_ = true;
    bool packedPretransformed_ = false;
    std::uint32_t packedFvf_ = 0, packedWidth_ = 0, packedHeight_ = 0;
    GpuLight lights_[kGpuMaxLights] = {};
    bool lightSet_[kGpuMaxLights] = {}, lightOn_[kGpuMaxLights] = {};
    GpuMaterial material_{};
    // The frame drawn into (the current target and depth buffer), and the
    // two a copy reads from and writes into.
    GLuint framebuffer_ = 0, readFramebuffer_ = 0, copyFramebuffer_ = 0;
    std::uint32_t streamOffset_ = 0, streamStride_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    GpuFormat format_ = kFmtUnknown;
    GpuViewport viewport_{};
    // These three arrays get their first values in ResetStates, which the constructor calls before
    // any draw can read them.
    std::uint32_t rs_[kGpuStateCount];
    std::uint32_t sampler_[4][kGpuStateCount];
    std::uint32_t tss_[4][kGpuStateCount];
    float world_[16], view_[16], projection_[16];
    std::uint32_t fvf_ = 0;
    // Shared with the resources made by this device, which hold it too, so one released after the
    // device still finds its counters.
    GpuDefaultPool pool_ = MakeGpuDefaultPool();
    bool lost_ = false;
    bool inScene_ = false;
};

class GlSystem : public GpuSystemBase {
public:
    GlSystem() : GpuSystemBase(DefaultGpuAdapter("Kest OpenGL 3.3 Device")) {}
    void Release() override { delete this; }
    GpuResult CreateDevice(std::uint32_t adapter, std::uint32_t, void* windowHandle, std::uint32_t,
                           GpuPresentParameters* pp, GpuDevice** device) override
    {
        *device = nullptr;
        // A null result is not an error: it marks the headless case handled below.
        auto* window = static_cast<SDL_Window*>(GpuResolveWindow(windowHandle));
        if (adapter != 0 || !pp || pp->backBufferWidth == 0 || pp->backBufferHeight == 0) return kGpuErrInvalidCall;
        // A window without a system window (a headless run) gets a hidden
        // one of its own to hold the context; the frames are drawn all the same.
        SDL_Window* own = nullptr;
        if (!window) {
            // Kept in own as well as window, because whoever holds own destroys it: this function
            // if no context can be made, the device afterwards.
            own = SDL_CreateWindow("", 0, 0, int(pp->backBufferWidth), int(pp->backBufferHeight),
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (!own) return kGpuErrNotAvailable;
            window = own;
        }
        if (!pp->windowed && !HasDisplayFormat(pp->backBufferFormat)) return kGpuErrInvalidCall;
        // SDL reads these attributes when a context is created, so they must be set before that
        // call.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context) {
            SDL_Log("gl backend: %s", SDL_GetError());
            if (own) SDL_DestroyWindow(own);
            return kGpuErrNotAvailable;
        }
        // The swap interval and the whole GlDevice constructor work on the current context.
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(pp->presentationInterval == kPresentIntervalOne ? 1 : 0);
        if (!pp->windowed) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        GpuCaps caps;
        GetDeviceCaps(0, kDevTypeHal, &caps);
        *device = new GlDevice(window, own, context, caps, *pp);
        return kGpuOk;
    }
};

}  // namespace

GpuSystem* CreateGlGpuSystem(std::uint32_t)
{
    // Starts SDL's video part just when nobody has done so before; null tells the caller that this
    // backend cannot be used here. The system returned belongs to the caller, who frees it with
    // Release.
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return new GlSystem();
}

}  // namespace plat
