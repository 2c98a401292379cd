// The gl backend's draw states as the software rasteriser compiles them.
//
// Mesa's software rasteriser generates machine code of its own for every
// combination of program, blending, depth, colour mask, target format,
// vertex layout and, for each texture the program samples, its format,
// whether its sides are powers of two, whether it has more than one level,
// and its sampler's wrap and filter modes; the first draw with a new
// combination waits for that code (30 to 100 ms). The device keeps every
// combination it draws with, and draws each one once ahead of play into a
// scratch frame of its own, so that the frames of play find the code made.
// The combinations can be kept in a file from one run to the next.
//
// The rasteriser keeps that code with the context that drew, even beside a
// context sharing its objects: a program drawn in another context makes it
// again. What carries from one context to another is Mesa's shader cache on
// disk, where code made is written and from which a context drawing the
// same combination reads it back in about a millisecond. So the making is
// done on a thread of its own (GlWarmWorker), in a context of its own, while
// the device shows its first frames; the device then draws each combination
// the worker made in its own context, a few at the end of each frame, from
// the cache, and has them all well before play.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gpu/PlatGpu.h"
#include "platform/gpu/gl/PlatGpuGlProgram.h"

namespace plat::gl {

// A texture as a program samples it: its format, each side 1 or 2 (a power
// of two; 2 with more than one level) or 3 (not one), its level count (1,
// or 2 for more), and its sampler's GL modes.
struct GlWarmUnit {
    std::uint32_t format = 0;  // 0: the stage samples nothing
    std::uint32_t width = 0, height = 0, levels = 0;
    std::uint32_t wrapS = 0, wrapT = 0, magFilter = 0, minFilter = 0;
};

// The fixed GL state of a draw: 0 for what is off.
struct GlWarmRaster {
    std::uint32_t blendSource = 0, blendDestination = 0;  // GL factors while blending
    std::uint32_t cullFace = 0;                           // GL_FRONT or GL_BACK while culling
    std::uint32_t colourMask = 0xF;
    std::uint32_t depthFunc = 0;  // GL compare while the depth test is on
    std::uint32_t depthWrite = 0;
    std::uint32_t depthAttached = 0;
    std::uint32_t depthClamp = 0;  // pre-transformed draws
};

// One combination: all of it plain 32-bit words, compared and stored as bytes.
struct GlWarmState {
    std::int32_t key[kGlKeyInts] = {};  // the program's
    std::uint32_t fvf = 0, stride = 0;
    std::uint32_t target = 0;  // the colour target's format
    GlWarmRaster raster;
    GlWarmUnit units[kGlStages];
};
static_assert(sizeof(GlWarmState) % 4 == 0 && alignof(GlWarmState) == 4, "plain words only");

// Whether a combination read from a file is one the device can make: a
// program key its shaders compile with, known modes and formats.
bool GlWarmStateValid(const GlWarmState& s);

// The combinations drawn with, each once, in the order they were met.
class GlWarmStates {
public:
    // False when it was already there.
    bool Add(const GlWarmState& s);
    const std::vector<GlWarmState>& All() const { return all_; }
    // Where the combination is in All(); kNone when it is not there.
    std::size_t IndexOf(const GlWarmState& s) const;
    static constexpr std::size_t kNone = ~std::size_t(0);
    // Whether some were added since the last Load or Save.
    bool Grew() const { return grew_; }

    // The file's combinations added; false (with the reason in *error) for
    // a file that is not a regular file of this layout, which adds none.
    // A missing file is no error.
    bool Load(const std::string& path, std::string* error);
    // Writes every combination, through a file beside it renamed over it.
    bool Save(const std::string& path, std::string* error);

    // More than this in a file is taken as damage: warming them would hold
    // the start up for minutes.
    static constexpr std::size_t kMaxStates = 1024;

private:
    std::vector<GlWarmState> all_;
    std::unordered_map<std::string, std::size_t> index_;  // the bytes of each, to its place
    bool grew_ = false;
};

// Draws a list of combinations, in order, on a thread of its own with a GL
// context of its own (not sharing the device's objects: it needs none of
// them), so that the driver's code for each lands in Mesa's shader cache.
// The window copy (PlatGpuGlWindowCopy.h) is not among them: the driver
// kept no code of a copy made in the worker's context for the device's,
// which the device makes itself after its first black frame
// (GlDevice::WarmSome).
// Each combination's stage: waiting, then in hand and made by the worker or
// claimed for the device; taken once a draw of the device's met it. A claim
// the device's frame did not use goes back to waiting.
enum class GlWarmStage : std::uint8_t {
    kWaiting,  // not begun
    kInHand,   // being drawn
    kMade,     // drawn: its code is in the cache, or on its way there
    kTaken,    // left to the device, whose own draw met it first
    kClaimed,  // kept for the device's own draw until the end of its frame
};

class GlWarmWorker {
public:
    // Made on the device's thread, with the device's context current on
    // `window`, which it leaves current there; null (and the thread not
    // started) when no context of its own can be made.
    static std::unique_ptr<GlWarmWorker> Start(std::vector<GlWarmState> states, SDL_Window* window,
                                               SDL_GLContext context);
    // Stops after the combination in hand and ends the thread.
    ~GlWarmWorker();
    GlWarmWorker(const GlWarmWorker&) = delete;
    GlWarmWorker& operator=(const GlWarmWorker&) = delete;

    // A draw of the device's is about to make combination `index`: one
    // the worker has not begun is left to it (the worker passes it by).
    // One the worker has in hand is waited for instead of being made a
    // second time beside it, and the device then reads its code from the
    // cache (when Mesa has written it there within kSettleMs of its
    // making). The list holds the combinations in the order draws met them,
    // so the device's next draw is likely to need the next one: that one is
    // claimed for the device meanwhile, which makes it while the worker
    // goes on past it, instead of waiting for the worker at every draw.
    void Take(std::size_t index);
    // Leaves combination `index` to the device if the worker has not begun
    // it, and says whether it did.
    bool TakeWaiting(std::size_t index);
    static constexpr int kSettleMs = 4;
    // At the end of the device's frame: a claimed one its draws did not
    // meet goes back to the worker (or, passed by, to the device's WarmSome).
    void ReleaseClaim();
    GlWarmStage StageOf(std::size_t index) const { return stages_[index].load(); }
    // Whether combination `index`, made, has had the time of the worker's
    // next one to reach the cache: Mesa writes it there on a thread of its
    // own after the draw, and the device reading it earlier would make the
    // code again.
    bool Settled(std::size_t index) const { return finished_.load() || index + 1 < passed_.load(); }
    // Whether the thread has ended: the list done, stopped, or no context.
    bool Finished() const { return finished_.load(); }

private:
    GlWarmWorker() = default;
    void Run();

    std::vector<GlWarmState> states_;
    std::unique_ptr<std::atomic<GlWarmStage>[]> stages_;
    std::atomic<std::size_t> passed_{0};     // how many from the start it has made or passed by
    std::size_t claimed_ = ~std::size_t(0);  // the device's claim (its thread alone reads and sets it)
    std::atomic<bool> stop_{false}, finished_{false};
    SDL_Window* window_ = nullptr;  // hidden, 1 x 1: the worker's context is current on it
    SDL_GLContext context_ = nullptr;
    std::thread thread_;
};

// The lists KEST_GL_STATES names, separated by ':': every one is read at
// the start, and the last also keeps what the run met; an empty last one
// (after a ':' that ends the variable) keeps nothing, so that a list shipped
// with a program can be read without being written. Empty ones before the
// last are skipped.
std::vector<std::string> GlStateListPaths(const std::string& variable);

// Sets blending, culling, the colour mask, the depth test and depth clamping
// as the combination has them.
void GlApplyRaster(const GlWarmRaster& r);

// A colour format as a combination holds it: the formats the device keeps
// apart in GL, any other as A8R8G8B8 (which GL keeps them as).
std::uint32_t GlWarmFormat(GpuFormat f);

// The sampled texture of a stage as a combination holds it.
GlWarmUnit GlWarmUnitOf(const GpuSurfaceDesc& desc, std::uint32_t levels, const GLint sampler[4]);

}  // namespace plat::gl
