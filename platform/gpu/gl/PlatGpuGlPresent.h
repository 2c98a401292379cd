// The gl device's presentation thread. Copying a frame into the window
// makes the software rasteriser finish every frame queued before it; done
// on the device's own thread that wait stops the game until the whole frame
// is rasterised. The presenter takes the frame as a copy on the device's
// thread (the copy itself is queued, not waited for) and puts it into the
// window on a thread of its own, with a second context that shares the
// device's textures, while the device's thread goes on with the next frame.
//
// A frame is shown as soon as it is rasterised, as before; the device's
// thread runs at most one frame ahead of the window: the third frame waits
// until the first is in the window. It runs with KEST_PRESENT=thread;
// without it (or on a machine where the second context cannot be made) the
// device presents on its own thread.
#pragma once

#include <SDL2/SDL.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu/gl/PlatGpuGlResources.h"
#include "platform/gpu/gl/PlatGpuGlWindowCopy.h"

namespace plat::gl {

class GlPresenter {
public:
    // Made on the device's thread with its context current on `window`;
    // on success the device's context is current on a hidden window of its
    // own from then on (the window is the presenter's). Null when
    // presenting is to stay on the device's thread.
    static std::unique_ptr<GlPresenter> Make(SDL_Window* window, SDL_GLContext context, int swapInterval);
    ~GlPresenter();
    GlPresenter(const GlPresenter&) = delete;
    GlPresenter& operator=(const GlPresenter&) = delete;

    // The window the device's context is current on.
    SDL_Window* DrawWindow() const { return drawWindow_; }
    // Queues the frame in `texture` (width x height, top row first) for the
    // window, scaled to its drawable size with the aspect kept. The
    // framebuffer bindings and the scissor test are changed.
    void Present(GLuint texture, std::uint32_t width, std::uint32_t height);
    // Waits until every queued frame is in the window (before the window
    // changes, and before the window is read).
    void Drain();
    // The window's picture as last presented, 0xAARRGGBB top row first, at
    // its drawable size (for tests).
    std::vector<std::uint32_t> ReadWindow(int* width, int* height);

private:
    GlPresenter() = default;
    void Run();
    static void EndThread();
    // One frame into the window, on the presenter's thread.
    void Show(int slot);

    // A copy of a frame and the fences between the two contexts: `copied`
    // once the copy is queued, `shown` once the window has read it.
    struct Slot {
        GLuint texture = 0;
        std::uint32_t width = 0, height = 0;
        int windowWidth = 0, windowHeight = 0;
        GLsync copied = nullptr, shown = nullptr;
        bool queued = false;  // handed to the thread and not shown yet
    };

    SDL_Window* window_ = nullptr;
    SDL_Window* drawWindow_ = nullptr;
    SDL_GLContext context_ = nullptr;  // the device's
    SDL_GLContext own_ = nullptr;      // the presenter's, current on window_ on its thread
    int swapInterval_ = 0;
    // The copy's two framebuffers in the device's context.
    GLuint copyFrom_ = 0, copyTo_ = 0;
    GlWindowCopy windowCopy_;  // in the presenter's own context
    Slot slots_[2];
    int next_ = 0;  // the slot the next frame is copied into

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    int pending_ = -1;  // the slot queued for the thread, -1 for none
    bool busy_ = false, stop_ = false, started_ = false, failed_ = false;
    bool readRequest_ = false;
    std::vector<std::uint32_t> read_;
    int readWidth_ = 0, readHeight_ = 0;
    std::thread thread_;
};

}  // namespace plat::gl
