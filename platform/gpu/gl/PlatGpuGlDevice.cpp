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
#include "platform/gpu/gl/PlatGpuGlDevice.h"
#include "platform/gpu/PlatVertexDeclaration.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/PlatGpuFragments.h"
#include "platform/gpu/PlatGpuShot.h"
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"
#include "platform/gpu/gl/PlatGpuGlIdleCode.h"
#include "platform/os/PlatPath.h"
#include "platform/window/PlatFullScreen.h"

namespace plat::gl {

namespace {

// The software rasteriser sets vertices up in chunks of 4,096: a piece of a
// long triangle list stays under that, whole triangles and whole quads.
constexpr std::uint32_t kListPiece = 4092;
constexpr std::uint32_t kPiecesPerFlush = 4;
// The draws the rasteriser is handed at a time. Every draw costs the
// driver more the more draws its queued work already holds (a frame of
// thousands of sprites spends half its main thread so), and the queued
// work is drawn only once it is handed over; handed over every few hundred
// draws, it is drawn while the next ones are set up, at the same pixels.
constexpr std::uint32_t kDrawsPerFlush = 256;

}  // namespace

GlDevice::GlDevice(SDL_Window* window, SDL_Window* ownWindow, SDL_GLContext context, const GpuCaps& caps,
                   const GpuPresentParameters& pp)
    : window_(window), ownWindow_(ownWindow), context_(context), caps_(caps)
{
    GLint dims[2] = {};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    maxViewport_ = std::min(dims[0], dims[1]);
    glGenBuffers(1, &ubo_);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(GlFixedBlock), nullptr, GL_DYNAMIC_DRAW);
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
    // The combinations earlier runs met are made before play needs them.
    if (const char* variable = std::getenv("KEST_GL_STATES")) {
        std::vector<std::string> paths = GlStateListPaths(variable);
        for (std::string& path : paths) path = FromStartFolder(path);
        for (const std::string& path : paths) {
            std::string error;
            if (path.empty() || warm_.Load(path, &error)) continue;
            SDL_Log("gl backend: state list %s not used: %s", path.c_str(), error.c_str());
            // The device's own list, damaged, is replaced even when a list
            // read before it leaves nothing new to learn.
            if (&path == &paths.back()) rewriteStates_ = true;
        }
        statesPath_ = paths.back();
    }
    const char* statesOnly = std::getenv("KEST_GL_STATES_ONLY");
    statesOnly_ = statesOnly && *statesOnly && std::strcmp(statesOnly, "0") != 0;
    // The combinations are made after the first frame, not before it: the
    // worker's context is made once that frame is in the window.
    if (!statesOnly_) listed_ = warm_.All().size();
    warmPending_ = listed_ > 0;
    BindTarget();
    presenter_ = GlPresenter::Make(window_, context_, pp.presentationInterval == kPresentIntervalOne ? 1 : 0);
}

GlDevice::~GlDevice()
{
    SDL_GL_MakeCurrent(presenter_ ? presenter_->DrawWindow() : window_, context_);
    presenter_.reset();
    worker_.reset();
    std::string error;
    if (!statesPath_.empty() && (warm_.Grew() || rewriteStates_) && !warm_.Save(statesPath_, &error)) {
        SDL_Log("gl backend: state list %s not written: %s", statesPath_.c_str(), error.c_str());
    }
    if (declaration_) declaration_->Release();
    pool_->deviceGone = true;
    DropTarget(false);
    depthSpares_->Clear();
    for (GLuint f : {framebuffer_, readFramebuffer_, copyFramebuffer_}) glDeleteFramebuffers(1, &f);
    queued_.Destroy();
    vertices_.Destroy();
    indices_.Destroy();
    if (!partQueries_.empty()) glDeleteQueries(GLsizei(partQueries_.size()), partQueries_.data());
    glDeleteBuffers(1, &ubo_);
    glDeleteSamplers(kGlStages, samplers_);
    glDeleteSamplers(kGlStages, nearestSamplers_);
    glDeleteVertexArrays(1, &vao_);
    DropPrograms();
    windowCopy_.Destroy();
    SDL_GL_DeleteContext(context_);
    if (ownWindow_) SDL_DestroyWindow(ownWindow_);
}

GpuResult GlDevice::Reset(const GpuPresentParameters* pp)
{
    if (!pp || pp->backBufferWidth == 0 || pp->backBufferHeight == 0) return kGpuErrInvalidCall;
    if (pool_->defaultPoolAlive != 0) return kGpuErrInvalidCall;
    // The window changes only while no frame is on its way into it.
    if (presenter_) presenter_->Drain();
    if (!pp->windowed) {
        if (pp->backBufferFormat == kFmtUnknown) return kGpuErrInvalidCall;
        SetSystemWindowFullScreen(window_, true, int(pp->backBufferWidth), int(pp->backBufferHeight));
    } else {
        SetSystemWindowFullScreen(window_, false, 0, 0);
        SDL_SetWindowSize(window_, int(pp->backBufferWidth), int(pp->backBufferHeight));
    }
    // A back buffer of the same size is kept (cleared): a fresh one each
    // switch would cost the driver a new block of its heap every time.
    DropTarget(pp->backBufferWidth == width_ && pp->backBufferHeight == height_);
    MakeTarget(*pp);
    // The programs stay, and with them the driver's code for every
    // combination met: the combinations are the game's own few, and made
    // again after every reset they would cost the frames that follow it.
    ResetStates();
    lost_ = false;
    made_ = true;
    return kGpuOk;
}

void GlDevice::DropPrograms()
{
    for (const auto& entry : programs_) glDeleteProgram(entry.second);
    programs_.clear();
    program_ = 0;
    changed_ = true;
}

GpuResult GlDevice::Present(void*)
{
    if (GpuTakeForcedLoss()) lost_ = true;
    if (lost_) return kGpuErrDeviceLost;
    if (statesOnly_) {
        // Nothing was drawn: the frame's state changes and uploads are
        // handed over, and nothing is put into the window.
        glFlush();
        return kGpuOk;
    }
    EndFragmentCount();
    PresentFrame();
    BeginFragmentCount();
    return kGpuOk;
}

void GlDevice::PresentFrame()
{
    // A shot is read before the frame goes, and written once it is in the
    // window: the picture is the frame's, the time it takes is not.
    std::string shot;
    std::vector<std::uint32_t> frame;
    if (GpuShotDue(&shot)) {
        frame.resize(std::size_t(width_) * height_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, frame.data());
    }
    if (presenter_) {
        presenter_->Present(colour_, width_, height_);
    } else {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (plainBlack_) {
            windowCopy_.ClearWindow();
        } else {
            windowCopy_.Draw(colour_, width_, height_, w, h);
        }
        SDL_GL_SwapWindow(window_);
    }
    // Asked for by whoever runs the program, so a shot that cannot be
    // written is said, not lost without a word.
    if (!shot.empty() && !GpuWritePng(shot, frame.data(), width_, height_))
        SDL_Log("KEST_SHOT: cannot write %s", shot.c_str());
    const bool black = plainBlack_;
    plainBlack_ = false;
    BindTarget();
    AfterFrame(black);
}

void GlDevice::EndFragmentCount()
{
    if (!counting_) return;
    counting_ = false;
    GLuint64 fragments = 0;
    for (std::size_t i = 0; i < partsUsed_; ++i) {
        GLuint64 part = 0;
        glGetQueryObjectui64v(partQueries_[i], GL_QUERY_RESULT, &part);
        fragments += part;
    }
    partsUsed_ = 0;
    GpuAddFrameFragments(fragments);
}

void GlDevice::BeginFragmentCount()
{
    if (!GpuFragmentCounting()) return;
    if (!countable_) {
        // The count is the driver's pipeline statistics; a driver without
        // them counts nothing.
        GLint extensions = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
        for (GLint i = 0; i < extensions && !countable_; ++i) {
            const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            countable_ = name && std::strcmp(name, "GL_ARB_pipeline_statistics_query") == 0;
        }
        if (!countable_) return;
    }
    counting_ = true;
}

void GlDevice::BeginDrawCount()
{
    if (!counting_) return;
    if (partsUsed_ == partQueries_.size()) {
        partQueries_.push_back(0);
        glGenQueries(1, &partQueries_.back());
    }
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, partQueries_[partsUsed_++]);
}

void GlDevice::EndDrawCount()
{
    if (counting_) glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
}

void GlDevice::GiveBackReleased()
{
    if (!GlReleasedStorage::TakeDue()) return;
    queued_.Retire();
    BindTarget();
    GlTrimHeapBesideRoom(room_.Room());
    GlDropIdleCode();
}

void GlDevice::AfterFrame(bool black)
{
    room_.AfterFrame(made_, made_ ? GlHeapInUse() : 0);
    made_ = false;
    if (warmPending_) {
        warmPending_ = false;
        StartWarmUp();
    }
    WarmSome(black);
}

std::vector<std::uint32_t> GlDevice::ReadWindow(int* width, int* height)
{
    if (presenter_) return presenter_->ReadWindow(width, height);
    SDL_GL_GetDrawableSize(window_, width, height);
    std::vector<std::uint32_t> pixels(std::size_t(*width) * std::size_t(*height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, *width, *height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    BindTarget();
    // GL's rows run bottom first.
    for (int y = 0; y < *height / 2; ++y) {
        std::swap_ranges(pixels.begin() + std::ptrdiff_t(y) * *width, pixels.begin() + std::ptrdiff_t(y + 1) * *width,
                         pixels.begin() + std::ptrdiff_t(*height - 1 - y) * *width);
    }
    return pixels;
}

GpuResult GlDevice::BeginScene()
{
    if (inScene_) return kGpuErrInvalidCall;
    inScene_ = true;
    return kGpuOk;
}

GpuResult GlDevice::EndScene()
{
    if (!inScene_) return kGpuErrInvalidCall;
    inScene_ = false;
    return kGpuOk;
}

GpuResult GlDevice::Clear(std::uint32_t count, const GpuRect* rects, std::uint32_t flags, std::uint32_t colour, float z,
                          std::uint32_t stencil)
{
    // Without a depth buffer a depth clear fails the whole call.
    if ((flags & (kClearZBuffer | kClearStencil)) && !pool_->depthStencil) return kGpuErrInvalidCall;
    GLbitfield mask = 0;
    BindTarget(flags & (kClearZBuffer | kClearStencil) ? DepthUse::Yes : DepthUse::Keep);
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
    if (!mask || statesOnly_) return kGpuOk;
    glEnable(GL_SCISSOR_TEST);
    GpuRect clip;
    if (!ClipRect(&clip)) return kGpuOk;
    if (!pool_->renderTarget && (flags & kClearTarget)) {
        const bool whole = (count == 0 || !rects) && clip.x1 <= 0 && clip.y1 <= 0 && clip.x2 >= std::int32_t(width_) &&
                           clip.y2 >= std::int32_t(height_);
        plainBlack_ = whole && (colour & 0x00FFFFFFu) == 0;
    }
    if (count == 0 || !rects) {
        glScissor(clip.x1, clip.y1, clip.x2 - clip.x1, clip.y2 - clip.y1);
        glClear(mask);
    } else {
        // The rectangles are kept to the scissor's while it is on (as a
        // draw is), but not to the viewport.
        GpuRect bound{0, 0, INT32_MAX, INT32_MAX};
        if (rs_[kRsScissorTestEnable]) bound = scissor_;
        for (std::uint32_t i = 0; i < count; ++i) {
            const GpuRect r{std::max(rects[i].x1, bound.x1), std::max(rects[i].y1, bound.y1),
                            std::min(rects[i].x2, bound.x2), std::min(rects[i].y2, bound.y2)};
            if (r.x2 <= r.x1 || r.y2 <= r.y1) continue;
            glScissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
            glClear(mask);
        }
    }
    return kGpuOk;
}

GpuResult GlDevice::SetScissorRect(const GpuRect* rect)
{
    if (!rect) return kGpuErrInvalidCall;
    scissor_ = *rect;
    return kGpuOk;
}

bool GlDevice::ClipRect(GpuRect* rect) const
{
    *rect = {GLint(viewport_.x), GLint(viewport_.y), GLint(viewport_.x + viewport_.width),
             GLint(viewport_.y + viewport_.height)};
    if (rs_[kRsScissorTestEnable]) {
        rect->x1 = std::max(rect->x1, scissor_.x1), rect->y1 = std::max(rect->y1, scissor_.y1);
        rect->x2 = std::min(rect->x2, scissor_.x2), rect->y2 = std::min(rect->y2, scissor_.y2);
    }
    return rect->x2 > rect->x1 && rect->y2 > rect->y1;
}

GpuResult GlDevice::SetViewport(const GpuViewport* v)
{
    std::uint32_t w, h;
    TargetSize(&w, &h);
    if (!v || v->x + v->width > w || v->y + v->height > h) return kGpuErrInvalidCall;
    viewport_ = *v;
    changed_ = true;
    return kGpuOk;
}

GpuResult GlDevice::GetDeviceCaps(GpuCaps* caps)
{
    *caps = caps_;
    return kGpuOk;
}

GpuResult GlDevice::SetDepthStencilSurface(GpuSurface* surface)
{
    if (surface && GpuSurfaceOf(surface)->Kind() != GpuSurfaceKind::kDepthStencil) return kGpuErrInvalidCall;
    pool_->depthStencil = surface;
    pool_->targetChanged = true;
    return kGpuOk;
}

GpuResult GlDevice::SetStreamSource(std::uint32_t stream, GpuVertexBuffer* buffer, std::uint32_t offset,
                                    std::uint32_t stride)
{
    if (stream != 0) return kGpuErrInvalidCall;
    pool_->stream = static_cast<GpuMemoryVertexBuffer*>(buffer);
    streamOffset_ = offset;
    streamStride_ = stride;
    return kGpuOk;
}

GpuResult GlDevice::DrawPrimitive(std::uint32_t type, std::uint32_t start, std::uint32_t count)
{
    const std::uint32_t n = GpuVertexCount(type, count);
    const std::uint8_t* v = GpuStreamVertices(Stream(), streamOffset_, streamStride_, start, n);
    if (!v) return kGpuErrInvalidCall;
    return Draw(type, n, v, n, streamStride_, nullptr, 0, 0, Bound(false));
}

GpuResult GlDevice::DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices, std::uint32_t stride)
{
    const std::uint32_t n = GpuVertexCount(type, count);
    if (!vertices || n == 0) return kGpuErrInvalidCall;
    return Draw(type, n, static_cast<const std::uint8_t*>(vertices), n, stride, nullptr, 0, 0);
}

GpuResult GlDevice::SetIndices(GpuIndexBuffer* buffer)
{
    pool_->indices = static_cast<GpuMemoryIndexBuffer*>(buffer);
    return kGpuOk;
}

GpuResult GlDevice::DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t, std::uint32_t,
                                         std::uint32_t startIndex, std::uint32_t count)
{
    GpuIndexedDraw d;
    const GpuResult r = GpuResolveIndexedDraw(static_cast<const GpuMemoryIndexBuffer*>(pool_->indices), Stream(),
                                              streamOffset_, streamStride_, type, baseVertex, startIndex, count, &d);
    return r != kGpuOk ? r : Draw(type, d, streamStride_, Bound(true));
}

GpuResult GlDevice::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                           std::uint32_t count, const void* indices, GpuFormat indexFormat,
                                           const void* vertices, std::uint32_t stride)
{
    GpuIndexedDraw d;
    const GpuResult r =
        GpuResolveIndexedDrawUP(type, minIndex, vertexCount, count, indices, indexFormat, vertices, stride, &d);
    return r != kGpuOk ? r : Draw(type, d, stride);
}

GpuResult GlDevice::SetRenderTarget(std::uint32_t index, GpuSurface* surface)
{
    const GpuResult r = GpuBindRenderTarget(*pool_, index, surface);
    if (r != kGpuOk) return r;
    changed_ = true;
    // A new target takes a viewport of its whole size.
    std::uint32_t w, h;
    TargetSize(&w, &h);
    viewport_ = {0, 0, w, h, 0.0f, 1.0f};
    return kGpuOk;
}

GpuResult GlDevice::GetRenderTarget(std::uint32_t index, GpuSurface** surface)
{
    return GpuHandOutRenderTarget(*this, *pool_, index, surface);
}

GpuResult GlDevice::GetDepthStencilSurface(GpuSurface** surface)
{
    return GpuHandOutBound(pool_->depthStencil, surface);
}

GpuResult GlDevice::StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                                const GpuRect* destinationRect, std::uint32_t filter)
{
    GpuRect sr, dr;
    const GpuResult r = GpuCheckStretchRect(GpuSurfaceOf(source), sourceRect, GpuSurfaceOf(destination),
                                            destinationRect, filter, &sr, &dr);
    if (r != kGpuOk) return r;
    plainBlack_ = false;
    AttachRead(ColourName(GpuSurfaceOf(source)));
    AttachCopy(ColourName(GpuSurfaceOf(destination)));
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(sr.x1, sr.y1, sr.x2, sr.y2, dr.x1, dr.y1, dr.x2, dr.y2, GL_COLOR_BUFFER_BIT,
                      filter == kTexFilterLinear ? GL_LINEAR : GL_NEAREST);
    BindTarget();
    return kGpuOk;
}

GpuResult GlDevice::ColorFill(GpuSurface* surface, const GpuRect* rect, std::uint32_t colour)
{
    GpuRect r;
    const GpuResult result = GpuCheckColorFill(GpuSurfaceOf(surface), rect, &r);
    if (result != kGpuOk) return result;
    AttachCopy(ColourName(GpuSurfaceOf(surface)));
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

void GlDevice::TargetSize(std::uint32_t* w, std::uint32_t* h) const
{
    if (pool_->renderTarget) {
        const GpuSurfaceDesc& d = GpuSurfaceOf(pool_->renderTarget)->Desc();
        *w = d.width, *h = d.height;
    } else {
        *w = width_, *h = height_;
    }
}

void GlDevice::BindTarget(DepthUse depth)
{
    // Binding the frame again, even the same one, makes the driver
    // finish the work queued for it; only a change is bound.
    GLint drawn = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    if (GLuint(drawn) != framebuffer_ || GLuint(read) != framebuffer_) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    bool changed = false;
    if (pool_->targetChanged) {
        pool_->targetChanged = false;
        changed = true;
        if (pool_->targetReleased) viewport_ = {0, 0, width_, height_, 0.0f, 1.0f};
        pool_->targetReleased = false;
        const GLuint colour = pool_->renderTarget ? ColourName(GpuSurfaceOf(pool_->renderTarget)) : colour_;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    }
    // The depth buffer attached may be another one or gone after a change.
    const auto* surface = static_cast<const GlDepthSurface*>(pool_->depthStencil);
    const GLuint wanted = depth == DepthUse::Yes && surface     ? surface->Renderbuffer()
                          : depth == DepthUse::Keep && !changed ? attachedDepth_
                                                                : 0;
    if (changed || wanted != attachedDepth_) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, wanted);
        attachedDepth_ = wanted;
    }
}

GlDevice::DepthUse GlDevice::DrawDepthUse() const
{
    return pool_->depthStencil && (rs_[kRsZEnable] != kZbFalse || rs_[kRsStencilEnable] != 0) ? DepthUse::Yes
                                                                                              : DepthUse::No;
}

void GlDevice::AttachRead(GLuint texture)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

void GlDevice::AttachCopy(GLuint texture)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFramebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

void GlDevice::MakeTarget(const GpuPresentParameters& pp)
{
    width_ = pp.backBufferWidth;
    height_ = pp.backBufferHeight;
    format_ = pp.backBufferFormat;
    // Kept at 8 bits a channel whatever the display format.
    if (!colour_) colour_ = MakeColourTexture({kFmtA8R8G8B8, width_, height_, 0, 0}, nullptr);
    pool_->renderTarget = nullptr;
    pool_->depthStencil = nullptr;
    pool_->targetChanged = true;
    BindTarget();
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    viewport_ = {0, 0, width_, height_, 0.0f, 1.0f};
    scissor_ = {0, 0, GLint(width_), GLint(height_)};
}

void GlDevice::DropTarget(bool keepColour)
{
    pool_->renderTarget = nullptr;
    pool_->depthStencil = nullptr;
    pool_->targetChanged = true;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    attachedDepth_ = 0;
    if (keepColour) return;
    if (colour_) glDeleteTextures(1, &colour_);
    colour_ = 0;
}

GpuResult GlDevice::Draw(std::uint32_t type, std::uint32_t n, const std::uint8_t* vertices, std::uint32_t vertexCount,
                         std::uint32_t stride, const std::uint8_t* indices, GpuFormat indexFormat, std::uint32_t lowest,
                         const GlResident& resident)
{
    if (declaration_) {
        return DrawDeclared(type, n, vertices, vertexCount, stride, indices, indexFormat, lowest, resident);
    }
    GpuFvfLayout layout;
    if (n == 0 || type >= 7 || !GpuParseFvf(fvf_, &layout) || stride < layout.size) return kGpuErrInvalidCall;
    const bool pretransformed = layout.pretransformed && !pool_->shader;
    if (pool_->shader) {
        ApplyEffect(*static_cast<const GlEffectProgram*>(static_cast<const GpuShader*>(pool_->shader)));
    } else {
        ApplyStates(pretransformed, layout, vertices, vertexCount, stride);
        RecordState(stride);
    }
    glBindVertexArray(vao_);
    const std::size_t bytes = std::size_t(vertexCount - 1) * stride + layout.size;
    const GLintptr base = PlaceVertices(vertices, bytes, resident);
    BindAttributes(fvf_, layout, base, stride);
    Submit(type, n, indices, indexFormat, lowest, vertexCount, resident);
    return kGpuOk;
}

void GlDevice::BindAttributes(std::uint32_t fvf, const GpuFvfLayout& layout, GLintptr base, std::uint32_t stride)
{
    const auto at = [base](int offset) { return reinterpret_cast<void*>(std::uintptr_t(base + offset)); };
    const GLsizei s = GLsizei(stride);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, layout.pretransformed || (fvf & kFvfPositionMask) == kFvfXyzW ? 4 : 3, GL_FLOAT, GL_FALSE,
                          s, at(0));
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
        if (part.offset < 0) {
            glDisableVertexAttribArray(part.location);
            glVertexAttrib4f(part.location, part.fallback, part.fallback, part.fallback, part.fallback);
            continue;
        }
        glEnableVertexAttribArray(part.location);
        glVertexAttribPointer(part.location, part.components, part.colour ? GL_UNSIGNED_BYTE : GL_FLOAT,
                              part.colour ? GL_TRUE : GL_FALSE, s, at(part.offset));
    }
}

GLintptr GlDevice::PlaceVertices(const std::uint8_t* vertices, std::size_t bytes, const GlResident& resident)
{
    if (!resident.vertices) return vertices_.Put(vertices, bytes);
    glBindBuffer(GL_ARRAY_BUFFER, resident.vertices);
    return GLintptr(vertices - resident.vertexBase);
}

GlResident GlDevice::Bound(bool indexed) const
{
    GlResident r;
    if (const GlVertexBuffer* v = Stream(); v && v->Name()) r.vertices = v->Name(), r.vertexBase = v->Bytes().data();
    const auto* i = static_cast<const GlIndexBuffer*>(pool_->indices);
    if (indexed && i && i->Name()) r.indices = i->Name(), r.indexBase = i->Bytes().data();
    return r;
}

void GlDevice::Submit(std::uint32_t type, std::uint32_t n, const std::uint8_t* indices, GpuFormat indexFormat,
                      std::uint32_t lowest, std::uint32_t vertexCount, const GlResident& resident)
{
    static const GLenum kModes[7] = {
        0, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    plainBlack_ = false;
    if (statesOnly_) return;
    if (++drawsQueued_ >= kDrawsPerFlush) {
        drawsQueued_ = 0;
        glFlush();
    }
    if (!indices && type == kPtTriangleList && n > kListPiece) {
        // A long list goes in pieces that each fit the driver's vertex
        // chunk, and every few pieces the queued work is handed to the
        // rasteriser, which then draws while the next pieces are set up.
        for (std::uint32_t first = 0, piece = 0; first < n; first += kListPiece, ++piece) {
            if (piece > 0 && piece % kPiecesPerFlush == 0) glFlush();
            BeginDrawCount();
            glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(std::min(kListPiece, n - first)));
            EndDrawCount();
        }
        return;
    }
    if (!indices) {
        BeginDrawCount();
        glDrawArrays(kModes[type], 0, GLsizei(n));
        EndDrawCount();
        return;
    }
    const std::uint32_t size = GpuIndexSize(indexFormat);
    GLintptr first;
    if (resident.indices) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, resident.indices);
        first = GLintptr(indices - resident.indexBase);
    } else {
        first = indices_.Put(indices, std::size_t(n) * size);
    }
    // The range spares the driver a pass over the indices to find it.
    BeginDrawCount();
    glDrawRangeElementsBaseVertex(kModes[type], lowest, lowest + vertexCount - 1, GLsizei(n),
                                  size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                  reinterpret_cast<void*>(std::uintptr_t(first)), -GLint(lowest));
    EndDrawCount();
}

GpuResult GlDevice::SetVertexDeclaration(GpuVertexDeclaration* declaration)
{
    if (declaration) declaration->AddRef();
    if (declaration_) declaration_->Release();
    declaration_ = declaration;
    changed_ = true;
    return kGpuOk;
}

GpuResult GlDevice::DrawDeclared(std::uint32_t type, std::uint32_t n, const std::uint8_t* vertices,
                                 std::uint32_t vertexCount, std::uint32_t stride, const std::uint8_t* indices,
                                 GpuFormat indexFormat, std::uint32_t lowest, const GlResident& resident)
{
    const std::uint32_t size = declaration_->GetStreamSize(0);
    if (n == 0 || type >= 7 || !pool_->shader || size == 0 || stride < size) return kGpuErrInvalidCall;
    ApplyEffect(*static_cast<const GlEffectProgram*>(static_cast<const GpuShader*>(pool_->shader)));
    glBindVertexArray(vao_);
    const std::size_t bytes = std::size_t(vertexCount - 1) * stride + size;
    const GLintptr base = PlaceVertices(vertices, bytes, resident);
    // The effect inputs by (usage, usage index); inputs the declaration
    // lacks read as white colours and zeros.
    bool bound[14] = {};
    std::uint32_t count = 0;
    const GpuVertexElement* elements = declaration_->GetDeclaration(&count);
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        const GpuVertexElement& e = elements[i];
        int location = -1;
        switch (e.usage) {
            case kDeclUsagePosition:
                location = e.usageIndex == 0 ? 0 : e.usageIndex == 1 ? 12 : -1;
                break;
            case kDeclUsageColor:
                location = e.usageIndex < 2 ? 1 + e.usageIndex : -1;
                break;
            case kDeclUsageNormal:
                location = e.usageIndex == 0 ? 3 : e.usageIndex == 1 ? 13 : -1;
                break;
            case kDeclUsageTexCoord:
                location = e.usageIndex < 4 ? 4 + e.usageIndex : -1;
                break;
            case kDeclUsageBlendWeight:
                location = e.usageIndex == 0 ? 8 : -1;
                break;
            case kDeclUsageBlendIndices:
                location = e.usageIndex == 0 ? 9 : -1;
                break;
            case kDeclUsageTangent:
                location = e.usageIndex == 0 ? 10 : -1;
                break;
            case kDeclUsageBinormal:
                location = e.usageIndex == 0 ? 11 : -1;
                break;
            default:
                break;
        }
        if (location < 0 || e.stream != 0 || bound[location]) continue;
        bound[location] = true;
        void* at = reinterpret_cast<void*>(std::uintptr_t(base + e.offset));
        const GLsizei s = GLsizei(stride);
        const GLuint l = GLuint(location);
        glEnableVertexAttribArray(l);
        switch (e.type) {
            case kDeclColor:
                glVertexAttribPointer(l, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, at);
                break;
            case kDeclUByte4:
                glVertexAttribPointer(l, 4, GL_UNSIGNED_BYTE, GL_FALSE, s, at);
                break;
            case kDeclShort2:
                glVertexAttribPointer(l, 2, GL_SHORT, GL_FALSE, s, at);
                break;
            case kDeclShort4:
                glVertexAttribPointer(l, 4, GL_SHORT, GL_FALSE, s, at);
                break;
            default:
                glVertexAttribPointer(l, GLint(e.type - kDeclFloat1 + 1), GL_FLOAT, GL_FALSE, s, at);
                break;
        }
    }
    for (GLuint l = 0; l < 14; ++l) {
        if (bound[l]) continue;
        glDisableVertexAttribArray(l);
        const float f = l == 1 ? 1.0f : 0.0f;
        glVertexAttrib4f(l, f, f, f, l == 1 ? 1.0f : 0.0f);
    }
    Submit(type, n, indices, indexFormat, lowest, vertexCount, resident);
    return kGpuOk;
}

GpuResult GlDevice::Draw(std::uint32_t type, const GpuIndexedDraw& d, std::uint32_t stride, const GlResident& resident)
{
    return Draw(type, d.n, d.vertices, d.highest - d.lowest + 1, stride, d.indices, d.format, d.lowest, resident);
}

namespace {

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
        if (!pp->windowed) SetSystemWindowFullScreen(window, true, int(pp->backBufferWidth), int(pp->backBufferHeight));
        GpuCaps caps;
        GetDeviceCaps(0, kDevTypeHal, &caps);
        *device = new GlDevice(window, own, context, caps, *pp);
        return kGpuOk;
    }
};

}  // namespace

}  // namespace plat::gl

namespace plat {

GpuSystem* CreateGlGpuSystem(std::uint32_t)
{
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // The GL driver library stays loaded for the rest of the process: SDL
    // would otherwise unload it with the last window, and what the driver
    // keeps for itself would then be reported as leaked with frames nobody
    // can resolve (or suppress) any more.
    static const bool driverLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)driverLoaded;
    return new gl::GlSystem();
}

}  // namespace plat
