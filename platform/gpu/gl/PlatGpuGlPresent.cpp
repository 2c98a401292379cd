// The gl device's presentation thread (see PlatGpuGlPresent.h).
#include "platform/gpu/gl/PlatGpuGlPresent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace plat::gl {

namespace {

// The fences the two contexts put between their uses of a copy: a wait on
// the GPU's side, which the driver orders without stopping the caller.
void WaitAndDrop(GLsync* fence)
{
    if (!*fence) return;
    glWaitSync(*fence, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(*fence);
    *fence = nullptr;
}

}  // namespace

std::unique_ptr<GlPresenter> GlPresenter::Make(SDL_Window* window, SDL_GLContext context, int swapInterval)
{
    // Measured on two cores without a GPU, the thread's extra copy of each
    // frame costs the rasteriser more than the overlap gains, so it is
    // taken only when asked for.
    const char* mode = std::getenv("KEST_PRESENT");
    if (!mode || std::strcmp(mode, "thread") != 0) return nullptr;
    std::unique_ptr<GlPresenter> p(new GlPresenter());
    p->window_ = window;
    p->context_ = context;
    p->swapInterval_ = swapInterval;
    // The device's context moves to a hidden window of its own, so that the
    // window's surface is current on the presenter's thread alone.
    p->drawWindow_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!p->drawWindow_) return nullptr;
    // The presenter's context shares the device's textures.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    p->own_ = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // A failure on the way leaves the device's context on the window again
    // (the destructor's work).
    if (!p->own_ || SDL_GL_MakeCurrent(p->drawWindow_, context) != 0) return nullptr;
    glGenFramebuffers(1, &p->copyFrom_);
    glGenFramebuffers(1, &p->copyTo_);
    p->thread_ = std::thread([raw = p.get()] { raw->Run(); });
    std::unique_lock<std::mutex> lock(p->mutex_);
    p->done_.wait(lock, [&] { return p->started_; });
    if (p->failed_) {
        lock.unlock();
        p->thread_.join();
        return nullptr;
    }
    return p;
}

GlPresenter::~GlPresenter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (own_) SDL_GL_DeleteContext(own_);
    for (Slot& s : slots_) {
        if (s.copied) glDeleteSync(s.copied);
        if (s.shown) glDeleteSync(s.shown);
        if (s.texture) glDeleteTextures(1, &s.texture);
    }
    glDeleteFramebuffers(1, &copyFrom_);
    glDeleteFramebuffers(1, &copyTo_);
    // The device's context goes back to the window for the rest of its life.
    SDL_GL_MakeCurrent(window_, context_);
    if (drawWindow_) SDL_DestroyWindow(drawWindow_);
}

void GlPresenter::Present(GLuint texture, std::uint32_t width, std::uint32_t height)
{
    Slot& s = slots_[next_];
    {
        // The copy made two frames ago must be in the window before it is
        // written again, and the last one on its way: the device's thread
        // stays one frame ahead of the window at most.
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return !s.queued && pending_ < 0; });
    }
    WaitAndDrop(&s.shown);
    if (s.width != width || s.height != height) {
        if (s.texture) glDeleteTextures(1, &s.texture);
        s.texture = MakeColourTexture({kFmtA8R8G8B8, width, height, 0, 0}, nullptr);
        s.width = width;
        s.height = height;
    }
    SDL_GL_GetDrawableSize(window_, &s.windowWidth, &s.windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFrom_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyTo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height), GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    s.copied = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Starts the frame's rasterising at once, while this thread goes on.
    glFlush();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s.queued = true;
        pending_ = next_;
    }
    wake_.notify_one();
    next_ ^= 1;
}

void GlPresenter::Drain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ < 0 && !busy_; });
}

std::vector<std::uint32_t> GlPresenter::ReadWindow(int* width, int* height)
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ < 0 && !busy_; });
    readRequest_ = true;
    wake_.notify_one();
    done_.wait(lock, [&] { return !readRequest_; });
    *width = readWidth_;
    *height = readHeight_;
    return std::move(read_);
}

void GlPresenter::Run()
{
    const bool current = SDL_GL_MakeCurrent(window_, own_) == 0;
    if (current) SDL_GL_SetSwapInterval(swapInterval_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        failed_ = !current;
    }
    done_.notify_all();
    if (!current) {
        EndThread();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || pending_ >= 0 || readRequest_; });
        if (pending_ >= 0) {
            const int slot = pending_;
            pending_ = -1;
            busy_ = true;
            lock.unlock();
            Show(slot);
            lock.lock();
            busy_ = false;
            slots_[slot].queued = false;
            done_.notify_all();
            continue;
        }
        if (readRequest_) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window_, &w, &h);
            read_.assign(std::size_t(w) * std::size_t(h), 0);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, read_.data());
            // GL's rows run bottom first.
            for (int y = 0; y < h / 2; ++y) {
                std::swap_ranges(read_.begin() + std::ptrdiff_t(y) * w, read_.begin() + std::ptrdiff_t(y + 1) * w,
                                 read_.begin() + std::ptrdiff_t(h - 1 - y) * w);
            }
            readWidth_ = w;
            readHeight_ = h;
            readRequest_ = false;
            done_.notify_all();
            continue;
        }
        if (stop_) break;
    }
    lock.unlock();
    windowCopy_.Destroy();
    SDL_GL_MakeCurrent(window_, nullptr);
    EndThread();
}

void GlPresenter::EndThread()
{
    // SDL keeps a thread's error text and current context in storage of
    // its own, which it frees by itself only on threads it started.
    SDL_TLSCleanup();
}

void GlPresenter::Show(int slot)
{
    Slot& s = slots_[slot];
    WaitAndDrop(&s.copied);
    windowCopy_.Draw(s.texture, s.width, s.height, s.windowWidth, s.windowHeight);
    s.shown = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    SDL_GL_SwapWindow(window_);
}

}  // namespace plat::gl
