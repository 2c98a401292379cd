// The gl backend: OpenGL 3.3 core through SDL2.
//
// The device draws into an off-screen framebuffer of the back buffer's
// size whose row 0 is the top screen row, so that screen coordinates of
// pre-transformed vertices are window coordinates as they are; Present
// copies it into the window, scaled to fit with its aspect kept. The
// device's rules are reproduced in the shader: pixel centres on integer
// coordinates (GL's are half a pixel further), depth 0..1, rhw giving
// perspective-correct attributes, BGRA vertex colours, an unbound stage 0
// drawing the vertex colour, the alpha test; blending, culling by screen
// winding and the viewport's scissor in the fixed GL state.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/PlatGpuAdapter.h"
#include "platform/gpu/PlatGpuShot.h"

namespace plat {

namespace {

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_tex0;
uniform int u_pretransformed;
uniform vec2 u_target;
uniform mat4 u_worldViewProjection;
noperspective out vec4 v_colourW;
noperspective out vec2 v_tex0W;
noperspective out float v_w;
void main()
{
    if (u_pretransformed != 0) {
        // Screen pixels with centres on integers; y runs down the rows of
        // a framebuffer whose row 0 is the top.
        vec2 ndc = (a_position.xy + 0.5) / u_target * 2.0 - 1.0;
        gl_Position = vec4(ndc, a_position.z * 2.0 - 1.0, 1.0);
        float rhw = a_position.w;
        v_colourW = a_colour * rhw;
        v_tex0W = a_tex0 * rhw;
        v_w = rhw;
    } else {
        // Row vectors times row-major matrices; depth 0..1 to GL's -1..1
        // and y flipped for the top-first framebuffer.
        vec4 p = vec4(a_position.xyz, 1.0) * u_worldViewProjection;
        gl_Position = vec4(p.x, -p.y, p.z * 2.0 - p.w, p.w);
        v_colourW = a_colour;
        v_tex0W = a_tex0;
        v_w = 1.0;
    }
}
)";

const char* const kFragmentShader = R"(#version 330 core
noperspective in vec4 v_colourW;
noperspective in vec2 v_tex0W;
noperspective in float v_w;
uniform int u_alphaFunc;  // 0 = no alpha test, else the compare function
uniform int u_alphaRef;
uniform int u_hasTexture;
uniform sampler2D u_texture0;
uniform ivec4 u_stage0;  // colour op, colour argument 1, alpha op, alpha argument 1 (argument 2: current)
out vec4 o_colour;
vec4 Argument(int a, vec4 texel, vec4 diffuse)
{
    return a == 2 ? texel : diffuse;
}
vec4 Operation(int op, vec4 a1, vec4 diffuse)
{
    if (op == 2) return a1;
    if (op == 4) return a1 * diffuse;
    return diffuse;
}
bool Compare(int func, int a, int ref)
{
    if (func == 1) return false;
    if (func == 2) return a < ref;
    if (func == 3) return a == ref;
    if (func == 4) return a <= ref;
    if (func == 5) return a > ref;
    if (func == 6) return a != ref;
    if (func == 7) return a >= ref;
    return true;
}
void main()
{
    vec4 colour = v_colourW / v_w;
    // Stage 0; an unbound stage draws the vertex colour.
    if (u_hasTexture != 0) {
        vec4 texel = texture(u_texture0, v_tex0W / v_w);
        vec4 c = Operation(u_stage0.x, Argument(u_stage0.y, texel, colour), colour);
        vec4 a = Operation(u_stage0.z, Argument(u_stage0.w, texel, colour), colour);
        colour = vec4(c.rgb, a.a);
    }
    if (u_alphaFunc != 0) {
        int a = int(floor(clamp(colour.a, 0.0, 1.0) * 255.0 + 0.5));
        if (!Compare(u_alphaFunc, a, u_alphaRef)) discard;
    }
    o_colour = colour;
}
)";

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
}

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

class GlDevice;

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
                glBeginQuery(GL_SAMPLES_PASSED, query_);
                begun_ = true;
            } else if ((flags & kIssueEnd) && begun_) {
                glEndQuery(GL_SAMPLES_PASSED);
                begun_ = false;
            }
        } else if (flags & kIssueEnd) {
            if (fence_) glDeleteSync(fence_);
            fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        }
        return kGpuOk;
    }
    GpuResult GetData(void* data, std::uint32_t size, std::uint32_t flags) override
    {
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
        if (!fence_) return kGpuOk;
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

class GlBackBuffer : public GpuSurfaceBase {
public:
    GlBackBuffer(GpuDefaultPool pool, GLuint framebuffer, GLuint texture, GpuSurfaceDesc desc)
        : GpuSurfaceBase(std::move(pool), GpuSurfaceKind::kBackBuffer, desc),
          framebuffer_(framebuffer),
          texture_(texture),
          desc_(desc)
    {
    }
    // The frame is read into memory in the back buffer's format and
    // written back at the unlock.
    GpuResult LockRect(GpuLockedRect* locked, std::uint32_t) override
    {
        const std::size_t n = std::size_t(desc_.width) * desc_.height;
        rgba_.resize(n);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, desc_.width, desc_.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rgba_.data());
        const std::uint32_t bpp = GpuBytesPerPixel(desc_.format);
        bytes_.resize(n * bpp);
        if (bpp == 4) {
            std::memcpy(bytes_.data(), rgba_.data(), n * 4);
        } else {
            auto* out = reinterpret_cast<std::uint16_t*>(bytes_.data());
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t c = rgba_[i];
                const std::uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                out[i] = desc_.format == kFmtR5G6B5 ? std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                                                    : std::uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            }
        }
        locked->pitch = static_cast<std::int32_t>(desc_.width * bpp);
        locked->bits = bytes_.data();
        return kGpuOk;
    }
    GpuResult UnlockRect() override
    {
        const std::size_t n = std::size_t(desc_.width) * desc_.height;
        if (bytes_.size() < n * 2) return kGpuErrInvalidCall;
        if (GpuBytesPerPixel(desc_.format) == 4) {
            std::memcpy(rgba_.data(), bytes_.data(), n * 4);
        } else {
            const auto* in = reinterpret_cast<const std::uint16_t*>(bytes_.data());
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t p = in[i];
                std::uint32_t r, g, b;
                if (desc_.format == kFmtR5G6B5) {
                    r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
                    g = (g << 2) | (g >> 4);
                } else {
                    r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
                    g = (g << 3) | (g >> 2);
                }
                r = (r << 3) | (r >> 2);
                b = (b << 3) | (b >> 2);
                rgba_[i] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        }
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc_.width, desc_.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        rgba_.data());
        bytes_.clear();
        return kGpuOk;
    }

private:
    GLuint framebuffer_, texture_;
    GpuSurfaceDesc desc_;
    std::vector<std::uint32_t> rgba_;
    std::vector<std::uint8_t> bytes_;
};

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
        glGenTextures(1, &texture_);
        Upload();
    }
    ~GlTexture() override { glDeleteTextures(1, &texture_); }
    GLuint Name() const { return texture_; }

protected:
    void Upload() override
    {
        const GpuSurfaceDesc& d = Desc();
        GLenum internal = GL_RGBA8, format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV;
        bool opaque = false;
        switch (d.format) {
            case kFmtX8R8G8B8:
                opaque = true;
                break;
            case kFmtX1R5G5B5:
                opaque = true;
                [[fallthrough]];
            case kFmtA1R5G5B5:
                internal = GL_RGB5_A1, type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
                break;
            case kFmtX4R4G4B4:
                opaque = true;
                [[fallthrough]];
            case kFmtA4R4G4B4:
                internal = GL_RGBA4, type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
                break;
            case kFmtR5G6B5:
                internal = GL_RGB8, format = GL_RGB, type = GL_UNSIGNED_SHORT_5_6_5;
                break;
            default:
                break;
        }
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), GLsizei(d.width), GLsizei(d.height), 0, format, type,
                     Texels().data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, opaque ? GL_ONE : GL_ALPHA);
    }

private:
    GLuint texture_ = 0;
};

GLint AddressMode(std::uint32_t a)
{
    switch (a) {
        case 2:
            return GL_MIRRORED_REPEAT;
        case 3:
            return GL_CLAMP_TO_EDGE;
        case 4:
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_REPEAT;
    }
}

class GlDevice : public GpuDevice {
public:
    GlDevice(SDL_Window* window, SDL_Window* ownWindow, SDL_GLContext context, const GpuCaps& caps,
             const GpuPresentParameters& pp)
        : window_(window), ownWindow_(ownWindow), context_(context), caps_(caps)
    {
        const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        glDeleteShader(vs);
        glDeleteShader(fs);
        uPretransformed_ = glGetUniformLocation(program_, "u_pretransformed");
        uTarget_ = glGetUniformLocation(program_, "u_target");
        uMatrix_ = glGetUniformLocation(program_, "u_worldViewProjection");
        uAlphaFunc_ = glGetUniformLocation(program_, "u_alphaFunc");
        uAlphaRef_ = glGetUniformLocation(program_, "u_alphaRef");
        uHasTexture_ = glGetUniformLocation(program_, "u_hasTexture");
        uStage0_ = glGetUniformLocation(program_, "u_stage0");
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glEnable(GL_DEPTH_CLAMP);
        for (float* m : {world_, view_, projection_}) Identity(m);
        MakeTarget(pp);
        ResetStates();
    }
    ~GlDevice() override
    {
        SDL_GL_MakeCurrent(window_, context_);
        DropTarget();
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
        SDL_GL_DeleteContext(context_);
        if (ownWindow_) SDL_DestroyWindow(ownWindow_);
    }
    void Release() override { delete this; }

    GpuResult TestCooperativeLevel() override { return lost_ ? kGpuErrDeviceNotReset : kGpuOk; }
    GpuResult Reset(const GpuPresentParameters* pp) override
    {
        if (!pp || pp->backBufferWidth == 0 || pp->backBufferHeight == 0) return kGpuErrInvalidCall;
        if (pool_->defaultPoolAlive != 0) return kGpuErrInvalidCall;
        if (!pp->windowed) {
            if (pp->backBufferFormat == kFmtUnknown) return kGpuErrInvalidCall;
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(window_, 0);
            SDL_SetWindowSize(window_, int(pp->backBufferWidth), int(pp->backBufferHeight));
        }
        DropTarget();
        MakeTarget(*pp);
        ResetStates();
        lost_ = false;
        return kGpuOk;
    }
    GpuResult Present(void*) override
    {
        if (GpuTakeForcedLoss()) lost_ = true;
        if (lost_) return kGpuErrDeviceLost;
        std::string shot;
        if (GpuShotDue(&shot)) {
            std::vector<std::uint32_t> frame(std::size_t(width_) * height_);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, frame.data());
            GpuWritePng(shot, frame.data(), width_, height_);
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        // Scaled to fit with the aspect kept, bars in black; the rows are
        // turned over because the frame keeps the top row first.
        std::int64_t dw = w, dh = std::int64_t(w) * height_ / width_;
        if (dh > h) {
            dh = h;
            dw = std::int64_t(h) * width_ / height_;
        }
        const GLint x0 = GLint((w - dw) / 2), y0 = GLint((h - dh) / 2);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glBlitFramebuffer(0, 0, width_, height_, x0, GLint(y0 + dh), GLint(x0 + dw), y0, GL_COLOR_BUFFER_BIT,
                          dw == width_ ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(window_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return kGpuOk;
    }
    GpuResult BeginScene() override
    {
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
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        if (flags & kClearTarget) {
            mask |= GL_COLOR_BUFFER_BIT;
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
        glEnable(GL_SCISSOR_TEST);
        if (count == 0 || !rects) {
            glScissor(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
            glClear(mask);
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                const GpuRect& r = rects[i];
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
        rs_[state] = value;
        return kGpuOk;
    }
    GpuResult SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        if (stage >= 4 || type >= kGpuStateCount) return kGpuErrInvalidCall;
        sampler_[stage][type] = value;
        return kGpuOk;
    }
    GpuResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        if (stage >= 4 || type >= kGpuStateCount) return kGpuErrInvalidCall;
        tss_[stage][type] = value;
        return kGpuOk;
    }
    GpuResult SetTexture(std::uint32_t stage, GpuTexture* texture) override
    {
        if (stage >= 4) return kGpuErrInvalidCall;
        pool_->textures[stage] = texture;
        return kGpuOk;
    }
    GpuResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t, std::uint32_t usage,
                            GpuFormat format, std::uint32_t pool, GpuTexture** texture) override
    {
        *texture = nullptr;
        if (lost_ && pool == kPoolDefault) return kGpuErrInvalidCall;
        if (width == 0 || height == 0 || !GpuIsTextureFormat(format)) return kGpuErrInvalidCall;
        if ((usage & kUsageRenderTarget) && pool != kPoolDefault) return kGpuErrInvalidCall;
        *texture = new GlTexture(pool_, {format, width, height, usage & kUsageRenderTarget, pool});
        return kGpuOk;
    }
    GpuResult SetSoftwareVertexProcessing(bool) override { return kGpuOk; }
    GpuResult SetViewport(const GpuViewport* v) override
    {
        if (!v || v->x + v->width > width_ || v->y + v->height > height_) return kGpuErrInvalidCall;
        viewport_ = *v;
        return kGpuOk;
    }
    GpuResult SetTransform(std::uint32_t type, const float* m) override
    {
        float* dst = type == kTsView         ? view_
                     : type == kTsProjection ? projection_
                     : type == kTsWorld      ? world_
                                             : nullptr;
        if (!dst || !m) return kGpuErrInvalidCall;
        std::memcpy(dst, m, sizeof(float) * 16);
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
        if (swapChain != 0 || index != 0) return kGpuErrInvalidCall;
        *surface = new GlBackBuffer(pool_, framebuffer_, colour_,
                                    {format_, width_, height_, kUsageRenderTarget, kPoolDefault});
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
        auto* depth = static_cast<GlDepthSurface*>(surface);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth ? depth->Renderbuffer() : 0);
        pool_->depthStencil = depth;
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
        stream_ = static_cast<GpuMemoryVertexBuffer*>(buffer);
        streamOffset_ = offset;
        streamStride_ = stride;
        return kGpuOk;
    }
    // The buffer's memory is drawn as the caller's vertices would be.
    GpuResult DrawPrimitive(std::uint32_t type, std::uint32_t start, std::uint32_t count) override
    {
        const std::uint8_t* v =
            GpuStreamVertices(stream_, streamOffset_, streamStride_, start, GpuVertexCount(type, count));
        if (!v) return kGpuErrInvalidCall;
        return DrawPrimitiveUP(type, count, v, streamStride_);
    }
    GpuResult SetFVF(std::uint32_t fvf) override
    {
        fvf_ = fvf;
        return kGpuOk;
    }
    GpuResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices,
                              std::uint32_t stride) override
    {
        static const GLenum kModes[7] = {
            0, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
        const std::uint32_t n = GpuVertexCount(type, count);
        if (n == 0) return kGpuErrInvalidCall;
        const GLenum mode = kModes[type];
        const bool pretransformed = (fvf_ & kFvfXyzRhw) != 0;
        if (!vertices || count == 0 || (!pretransformed && !(fvf_ & kFvfXyz))) return kGpuErrInvalidCall;
        ApplyStates(pretransformed);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * stride, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(n) * stride, vertices);
        std::uintptr_t offset = 0;
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, pretransformed ? 4 : 3, GL_FLOAT, GL_FALSE, GLsizei(stride),
                              reinterpret_cast<void*>(offset));
        offset += pretransformed ? 16 : 12;
        if (fvf_ & kFvfDiffuse) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                                  reinterpret_cast<void*>(offset));
            offset += 4;
        } else {
            glDisableVertexAttribArray(1);
            glVertexAttrib4f(1, 1, 1, 1, 1);
        }
        if ((fvf_ & kFvfTexCountMask) != 0) {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), reinterpret_cast<void*>(offset));
        } else {
            glDisableVertexAttribArray(2);
        }
        glDrawArrays(mode, 0, GLsizei(n));
        return kGpuOk;
    }

    GpuResult CreateRenderTarget(std::uint32_t, std::uint32_t, GpuFormat, std::uint32_t, std::uint32_t, bool,
                                 GpuSurface** surface) override
    {
        if (surface) *surface = nullptr;
        return kGpuErrNotAvailable;
    }
    GpuResult CreateOffscreenPlainSurface(std::uint32_t, std::uint32_t, GpuFormat, std::uint32_t,
                                          GpuSurface** surface) override
    {
        if (surface) *surface = nullptr;
        return kGpuErrNotAvailable;
    }
    GpuResult SetRenderTarget(std::uint32_t, GpuSurface*) override { return kGpuErrNotAvailable; }
    GpuResult GetRenderTarget(std::uint32_t index, GpuSurface** surface) override
    {
        return GetBackBuffer(0, index, surface);
    }
    GpuResult GetDepthStencilSurface(GpuSurface** surface) override
    {
        if (!surface) return kGpuErrInvalidCall;
        *surface = pool_->depthStencil;
        if (!*surface) return kGpuErrNotFound;
        GpuSurfaceOf(*surface)->AddRef();
        return kGpuOk;
    }
    GpuResult StretchRect(GpuSurface*, const GpuRect*, GpuSurface*, const GpuRect*, std::uint32_t) override
    {
        return kGpuErrNotAvailable;
    }
    GpuResult ColorFill(GpuSurface*, const GpuRect*, std::uint32_t) override { return kGpuErrNotAvailable; }

private:
    static void Identity(float* m)
    {
        for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    static void Multiply(float* out, const float* a, const float* b)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
                out[r * 4 + c] = s;
            }
    }

    void MakeTarget(const GpuPresentParameters& pp)
    {
        width_ = pp.backBufferWidth;
        height_ = pp.backBufferHeight;
        format_ = pp.backBufferFormat;
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width_), GLsizei(height_), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        viewport_ = {0, 0, width_, height_, 0.0f, 1.0f};
    }
    void DropTarget()
    {
        pool_->depthStencil = nullptr;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (colour_) glDeleteTextures(1, &colour_);
        framebuffer_ = colour_ = 0;
    }
    void ResetStates()
    {
        DefaultRenderStates(rs_);
        std::memset(sampler_, 0, sizeof sampler_);
        std::memset(tss_, 0, sizeof tss_);
        for (int s = 0; s < 4; ++s) {
            sampler_[s][kSampAddressU] = sampler_[s][kSampAddressV] = kTexAddressWrap;
            sampler_[s][kSampMagFilter] = sampler_[s][kSampMinFilter] = kTexFilterPoint;
            tss_[s][kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
            tss_[s][kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
            tss_[s][kTssColorArg1] = tss_[s][kTssAlphaArg1] = kTaTexture;
            tss_[s][kTssColorArg2] = tss_[s][kTssAlphaArg2] = kTaCurrent;
        }
        fvf_ = 0;
        for (GpuTexture*& t : pool_->textures) t = nullptr;
        stream_ = nullptr;
        for (float* m : {world_, view_, projection_}) Identity(m);
    }
    void ApplyStates(bool pretransformed)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glUseProgram(program_);
        glUniform1i(uPretransformed_, pretransformed ? 1 : 0);
        glUniform2f(uTarget_, float(width_), float(height_));
        float wv[16], wvp[16];
        Multiply(wv, world_, view_);
        Multiply(wvp, wv, projection_);
        glUniformMatrix4fv(uMatrix_, 1, GL_FALSE, wvp);  // rows as GL columns: p * M in the shader
        glUniform1i(uAlphaFunc_, rs_[kRsAlphaTestEnable] ? GLint(rs_[kRsAlphaFunc]) : 0);
        glUniform1i(uAlphaRef_, GLint(rs_[kRsAlphaRef] & 0xFF));
        auto* bound = static_cast<GlTexture*>(pool_->textures[0]);
        const bool textured = bound && (fvf_ & kFvfTexCountMask) != 0;
        glUniform1i(uHasTexture_, textured ? 1 : 0);
        glUniform4i(uStage0_, GLint(tss_[0][kTssColorOp]), GLint(tss_[0][kTssColorArg1]), GLint(tss_[0][kTssAlphaOp]),
                    GLint(tss_[0][kTssAlphaArg1]));
        if (textured) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, bound->Name());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, AddressMode(sampler_[0][kSampAddressU]));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, AddressMode(sampler_[0][kSampAddressV]));
            const bool point = sampler_[0][kSampMagFilter] == kTexFilterPoint;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            sampler_[0][kSampMinFilter] == kTexFilterPoint ? GL_NEAREST : GL_LINEAR);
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
            glCullFace(rs_[kRsCullMode] == kCullCCW ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        const std::uint32_t mask = rs_[kRsColorWriteEnable];
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
        if (pool_->depthStencil && rs_[kRsZEnable]) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(DepthFunc(rs_[kRsZFunc]));
            glDepthMask(rs_[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
        if (pretransformed) {
            glViewport(0, 0, GLsizei(width_), GLsizei(height_));
        } else {
            glViewport(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
        }
        glPointSize(BitsToFloat(rs_[kRsPointSize]));
    }

    SDL_Window* window_;
    SDL_Window* ownWindow_;
    SDL_GLContext context_;
    GpuCaps caps_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, framebuffer_ = 0, colour_ = 0;
    GLint uPretransformed_ = -1, uTarget_ = -1, uMatrix_ = -1, uAlphaFunc_ = -1, uAlphaRef_ = -1;
    GLint uHasTexture_ = -1, uStage0_ = -1;
    GpuMemoryVertexBuffer* stream_ = nullptr;
    std::uint32_t streamOffset_ = 0, streamStride_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    GpuFormat format_ = kFmtUnknown;
    GpuViewport viewport_{};
    std::uint32_t rs_[kGpuStateCount];
    std::uint32_t sampler_[4][kGpuStateCount];
    std::uint32_t tss_[4][kGpuStateCount];
    float world_[16], view_[16], projection_[16];
    std::uint32_t fvf_ = 0;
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
        auto* window = static_cast<SDL_Window*>(GpuResolveWindow(windowHandle));
        if (adapter != 0 || !pp || pp->backBufferWidth == 0 || pp->backBufferHeight == 0) return kGpuErrInvalidCall;
        // A window without a system window (a headless run) gets a hidden
        // one of its own to hold the context; the frames are drawn all the same.
        SDL_Window* own = nullptr;
        if (!window) {
            own = SDL_CreateWindow("", 0, 0, int(pp->backBufferWidth), int(pp->backBufferHeight),
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (!own) return kGpuErrNotAvailable;
            window = own;
        }
        if (!pp->windowed && !HasDisplayFormat(pp->backBufferFormat)) return kGpuErrInvalidCall;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context) {
            SDL_Log("gl backend: %s", SDL_GetError());
            if (own) SDL_DestroyWindow(own);
            return kGpuErrNotAvailable;
        }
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
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return new GlSystem();
}

}  // namespace plat
