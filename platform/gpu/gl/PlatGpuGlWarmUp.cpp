// The gl backend's record of draw states and its file (see PlatGpuGlWarmUp.h).
#include "platform/gpu/gl/PlatGpuGlWarmUp.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/gpu/PlatGpuAdapter.h"
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"
#include "platform/gpu/gl/PlatGpuGlIdleCode.h"
#include "platform/gpu/gl/PlatGpuGlWindowCopy.h"

namespace plat::gl {

namespace {

// The file: this tag, the count, then the combinations as they lie in memory.
constexpr char kTag[8] = {'K', 'E', 'S', 'T', 'G', 'L', 'W', '1'};

// Mesa lays out a vertex array object's attributes another way once their
// places have changed at more than four draws (it takes the object for one
// the program keeps changing), and the driver's vertex code differs with
// the layout. Play's draws place them anew at every draw, so a stand-in
// drawn from an object placed fewer times made code that play's first
// draws could not use (20-30 ms each to make again on a first run, the
// logo's first frame among them): the object is placed anew this many
// times first, each with a draw of no vertices, which reaches no shader.
constexpr int kArrayPlacements = 6;

bool OneOf(std::uint32_t v, std::initializer_list<std::uint32_t> set)
{
    for (std::uint32_t s : set)
        if (v == s) return true;
    return false;
}

bool Within(std::int32_t v, std::int32_t low, std::int32_t high)
{
    return v >= low && v <= high;
}

bool ColourFormat(std::uint32_t f)
{
    return OneOf(f, {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR5G6B5, kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtA4R4G4B4, kFmtX4R4G4B4});
}

bool BlendFactor(std::uint32_t f)
{
    return OneOf(
        f, {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
            GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE});
}

// The program key as GlProgramKey makes it (see PlatGpuGlProgram.h).
bool KeyValid(const std::int32_t* k)
{
    for (int i = 0; i < 4; ++i)
        if (!Within(k[i], 0, 1)) return false;  // flags
    if (!Within(k[4], 0, 4) || !Within(k[5], 0, 2) || !Within(k[6], 0, 3) || !Within(k[7], 0, 1)) return false;
    for (int i = 8; i < 12; ++i)
        if (!Within(k[i], 0, 1)) return false;  // the vertex's parts
    if (!Within(k[kGlKeyAlphaTest], 0, 8) || k[13] != 0 || !Within(k[14], 0, kGlStages) ||
        !Within(k[kGlKeyRhwOne], 0, 1))
        return false;
    for (int s = 0; s < kGlStages; ++s) {
        const std::int32_t* colour = k + 16 + 4 * s;
        const std::int32_t* alpha = k + 16 + 4 * kGlStages + 4 * s;
        const std::int32_t* stage = k + 16 + 8 * kGlStages + 4 * s;
        for (const std::int32_t* op : {colour, alpha}) {
            if (!Within(op[0], 0, 26)) return false;
            for (int a = 1; a < 4; ++a)
                if (!Within(op[a], 0, 63)) return false;
        }
        if (!Within(stage[0], 0, 7) || !Within(stage[1], 0, 1) || !Within(stage[2], 0, 1) || stage[3] != 0)
            return false;
    }
    return true;
}

bool UnitValid(const GlWarmUnit& u)
{
    if (u.format == 0) {
        return u.width == 0 && u.height == 0 && u.levels == 0 && u.wrapS == 0 && u.wrapT == 0 && u.magFilter == 0 &&
               u.minFilter == 0;
    }
    const auto wrap = [](std::uint32_t w) {
        return OneOf(w, {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER});
    };
    return ColourFormat(u.format) && Within(std::int32_t(u.width), 1, 3) && Within(std::int32_t(u.height), 1, 3) &&
           Within(std::int32_t(u.levels), 1, 2) && wrap(u.wrapS) && wrap(u.wrapT) &&
           OneOf(u.magFilter, {GL_NEAREST, GL_LINEAR}) &&
           OneOf(u.minFilter, {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                               GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR});
}

// A side as a combination holds it.
std::uint32_t Side(std::uint32_t length, std::uint32_t levels)
{
    if (length == 0 || (length & (length - 1)) != 0) return 3;
    return levels > 1 ? 2 : 1;
}

std::string Bytes(const GlWarmState& s)
{
    return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

}  // namespace

bool GlWarmStateValid(const GlWarmState& s)
{
    if (!KeyValid(s.key)) return false;
    GpuFvfLayout layout;
    if (!GpuParseFvf(s.fvf, &layout) || s.stride < layout.size || s.stride > 1024) return false;
    if (!ColourFormat(s.target)) return false;
    const GlWarmRaster& r = s.raster;
    const bool blending = r.blendSource != 0 || r.blendDestination != 0;
    if (blending && (!BlendFactor(r.blendSource) || !BlendFactor(r.blendDestination))) return false;
    if (!OneOf(r.cullFace, {0, GL_FRONT, GL_BACK}) || r.colourMask > 0xF) return false;
    if (r.depthFunc != 0 && !Within(std::int32_t(r.depthFunc), GL_NEVER, GL_ALWAYS)) return false;
    if (r.depthWrite > 1 || r.depthAttached > 1 || r.depthClamp > 1) return false;
    for (const GlWarmUnit& u : s.units)
        if (!UnitValid(u)) return false;
    return true;
}

void GlApplyRaster(const GlWarmRaster& r)
{
    if (r.blendSource != 0 || r.blendDestination != 0) {
        glEnable(GL_BLEND);
        glBlendFunc(r.blendSource, r.blendDestination);
    } else {
        glDisable(GL_BLEND);
    }
    if (r.cullFace != 0) {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(r.cullFace);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glColorMask(r.colourMask & 1 ? GL_TRUE : GL_FALSE, r.colourMask & 2 ? GL_TRUE : GL_FALSE,
                r.colourMask & 4 ? GL_TRUE : GL_FALSE, r.colourMask & 8 ? GL_TRUE : GL_FALSE);
    if (r.depthFunc != 0) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(r.depthFunc);
        glDepthMask(r.depthWrite ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (r.depthClamp) {
        glEnable(GL_DEPTH_CLAMP);
    } else {
        glDisable(GL_DEPTH_CLAMP);
    }
}

std::uint32_t GlWarmFormat(GpuFormat f)
{
    return ColourFormat(f) ? f : std::uint32_t(kFmtA8R8G8B8);
}

GlWarmUnit GlWarmUnitOf(const GpuSurfaceDesc& desc, std::uint32_t levels, const GLint sampler[4])
{
    GlWarmUnit u;
    u.format = GlWarmFormat(desc.format);
    u.width = Side(desc.width, levels);
    u.height = Side(desc.height, levels);
    u.levels = levels > 1 ? 2 : 1;
    u.wrapS = std::uint32_t(sampler[0]), u.wrapT = std::uint32_t(sampler[1]);
    u.magFilter = std::uint32_t(sampler[2]), u.minFilter = std::uint32_t(sampler[3]);
    return u;
}

std::vector<std::string> GlStateListPaths(const std::string& variable)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = variable.find(':', start);
        std::string path = variable.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) {
            paths.push_back(std::move(path));
            return paths;
        }
        if (!path.empty()) paths.push_back(std::move(path));
        start = end + 1;
    }
}

bool GlWarmStates::Add(const GlWarmState& s)
{
    if (!index_.emplace(Bytes(s), all_.size()).second) return false;
    all_.push_back(s);
    grew_ = true;
    return true;
}

std::size_t GlWarmStates::IndexOf(const GlWarmState& s) const
{
    const auto found = index_.find(Bytes(s));
    return found == index_.end() ? kNone : found->second;
}

bool GlWarmStates::Load(const std::string& path, std::string* error)
{
    // Not blocking: a FIFO in the file's place must not hold the start up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        *error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    std::vector<char> bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const std::size_t most = sizeof kTag + 4 + kMaxStates * sizeof(GlWarmState);
    if (!ok) {
        *error = "not a regular file";
    } else if (std::size_t(st.st_size) > most) {
        *error = "too large";
        ok = false;
    } else {
        bytes.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
        }
        if (got != bytes.size()) {
            *error = "cannot be read";
            ok = false;
        }
    }
    ::close(fd);
    if (!ok) return false;

    std::uint32_t count = 0;
    if (bytes.size() < sizeof kTag + 4 || std::memcmp(bytes.data(), kTag, sizeof kTag) != 0) {
        *error = "not a state list";
        return false;
    }
    std::memcpy(&count, bytes.data() + sizeof kTag, 4);
    if (count > kMaxStates || bytes.size() != sizeof kTag + 4 + std::size_t(count) * sizeof(GlWarmState)) {
        *error = "damaged (its size does not match its count)";
        return false;
    }
    std::vector<GlWarmState> states(count);
    if (count) std::memcpy(states.data(), bytes.data() + sizeof kTag + 4, std::size_t(count) * sizeof(GlWarmState));
    for (const GlWarmState& s : states) {
        if (!GlWarmStateValid(s)) {
            *error = "damaged (a state the device cannot make)";
            return false;
        }
    }
    for (const GlWarmState& s : states) Add(s);
    grew_ = false;
    return true;
}

bool GlWarmStates::Save(const std::string& path, std::string* error)
{
    const std::size_t count = std::min(all_.size(), kMaxStates);
    std::string bytes(kTag, sizeof kTag);
    const std::uint32_t n = std::uint32_t(count);
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    bytes.append(reinterpret_cast<const char*>(all_.data()), count * sizeof(GlWarmState));
    // Written whole beside the file, then renamed over it: another run
    // reading it meanwhile sees the old list or the new one. The file beside
    // it is made new, never opened through a link planted in its place (one
    // left by a run that ended before its rename goes first).
    const std::string temporary = path + "." + std::to_string(::getpid());
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = ::open(temporary.c_str(), flags, 0644);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        put += std::size_t(w);
    }
    const bool full = put == bytes.size();
    const bool written = ::close(fd) == 0 && full;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno ? errno : EIO);
        ::unlink(temporary.c_str());
        return false;
    }
    grew_ = false;
    return true;
}

}  // namespace plat::gl

// The device's side: recording the combinations and warming them.
#include "platform/gpu/gl/PlatGpuGlDevice.h"

namespace plat::gl {

void GlDevice::RecordState(std::uint32_t stride)
{
    // Without a list to keep them in or a worker making the listed ones,
    // what is met would serve nothing.
    if (statesPath_.empty() && !worker_) return;
    GlWarmState s;
    std::memcpy(s.key, key_, sizeof key_);
    s.fvf = fvf_;
    s.stride = stride;
    s.target = GlWarmFormat(pool_->renderTarget ? GpuSurfaceOf(pool_->renderTarget)->Desc().format : kFmtA8R8G8B8);
    s.raster = raster_;
    // Only the textures the program samples count.
    for (int u = 0; u < block_.counts[2]; ++u)
        if (block_.stage[u][2]) s.units[u] = units_[u];
    // Runs of draws share their states: one compare each.
    if (std::memcmp(&s, &lastState_, sizeof s) == 0) return;
    lastState_ = s;
    // A listed one the worker has not begun is made by this draw instead.
    if (worker_) {
        const std::size_t index = warm_.IndexOf(s);
        if (index < listed_) worker_->Take(index);
    }
    if (!statesPath_.empty()) warm_.Add(s);
}

void GlDevice::StartWarmUp()
{
    // The first frame may have added what it met to the end of the list.
    if (listed_ == 0) return;
    const std::vector<GlWarmState> listed(warm_.All().begin(), warm_.All().begin() + std::ptrdiff_t(listed_));
    worker_ = GlWarmWorker::Start(listed, presenter_ ? presenter_->DrawWindow() : window_, context_);
    // Without a thread of its own, the list is made after the first frame.
    if (!worker_) {
        WarmUp(warm_.All().data(), listed_);
        warmed_ = listed_;
    }
}

void GlDevice::WarmSome(bool black)
{
    if (!worker_) return;
    worker_->ReleaseClaim();
    // A frame that went to the window as a plain black clear (those of the
    // title under its fades) is followed by the making of something the
    // first frames that draw need: the window shows black a while longer
    // all the same, and those frames find their code made by the two
    // threads side by side instead of waiting for it. First the device's
    // own copy into the window, which no other context can make for it
    // (the driver did not reuse the code of a copy made by the worker's
    // context), then one a black frame of the combinations of the list's
    // head the worker has not begun.
    if (black && !presenter_ && !windowCopy_.Made()) {
        // The frame is black: the copy puts black into the window's back
        // buffer, which the clear after it leaves as the next frame finds it.
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        windowCopy_.Draw(colour_, width_, height_, w, h);
        windowCopy_.ClearWindow();
        BindTarget();
    } else if (black) {
        for (std::size_t i = warmed_; i < std::min(listed_, kBlackHead); ++i) {
            if (!worker_->TakeWaiting(i)) continue;
            WarmUp(&warm_.All()[i], 1);
            break;
        }
    }
    std::size_t drawn = 0;
    while (warmed_ < listed_ && drawn < kWarmedPerFrame) {
        const GlWarmStage stage = worker_->StageOf(warmed_);
        // One the worker did not come to before it ended is made here all
        // the same.
        const bool due = (stage == GlWarmStage::kMade && worker_->Settled(warmed_)) ||
                         (stage == GlWarmStage::kWaiting && worker_->Finished());
        if (stage != GlWarmStage::kTaken) {
            if (!due) break;  // the worker has not made it yet
            WarmUp(&warm_.All()[warmed_], 1);
            ++drawn;
        }
        ++warmed_;
    }
    // Every one made here: the worker's thread has ended or ends now. What
    // it took from the C heap lies in an arena of its own, which keeps its
    // freed memory (20 MB and more of the code generator's) after the thread
    // has gone: the trim gives it back, once the room is whole (sharing the
    // main heap with the worker instead made the two threads' code
    // generation wait on each other's allocations, the logo's first frame
    // 60 ms later on a first run). The code generator's code, which the
    // making touched, goes out of the resident memory too.
    if (warmed_ == listed_) {
        worker_.reset();
        room_.TrimWhenWhole();
        GlDropIdleCode();
    }
}

void GlDevice::WarmUp(const GlWarmState* states, std::size_t count)
{
    DrawCombinations(
        states, count, [this](const std::int32_t* key) { return Program(key); }, vao_, ubo_, vertices_);
    uploaded_ = GlFixedBlock{};
    glUseProgram(0);
    program_ = 0;
    changed_ = true;
    lastState_ = GlWarmState{};
    BindTarget();
}

void GlDevice::DrawCombinations(const GlWarmState* states, std::size_t count,
                                const std::function<GLuint(const std::int32_t*)>& program, GLuint vao, GLuint ubo,
                                GlStream& stream)
{
    if (count == 0) return;
    // Counts of zero in the uniform block (no lights), so that the vertex
    // program's loops run no further than a real draw's would.
    const GlFixedBlock none{};
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof none, &none);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
    GLuint frame = 0, depth = 0, samplers[kGlStages] = {};
    glGenFramebuffers(1, &frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
    glGenSamplers(kGlStages, samplers);
    // Stand-ins for the targets and textures, one of each kind met.
    std::vector<std::pair<std::string, GLuint>> made;
    const auto standIn = [&](std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
        const std::uint32_t kind[4] = {format, width, height, levels};
        const std::string name(reinterpret_cast<const char*>(kind), sizeof kind);
        for (const auto& m : made)
            if (m.first == name) return m.second;
        const GLuint t = MakeColourTexture({GpuFormat(format), width, height, 0, 0}, nullptr);
        if (levels > 1) {
            const GlFormat g = GlFormatOf(GpuFormat(format));
            glTexImage2D(GL_TEXTURE_2D, 1, GLint(g.internal), GLsizei(std::max(1u, width / 2)),
                         GLsizei(std::max(1u, height / 2)), 0, g.format, g.type, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
        }
        made.emplace_back(name, t);
        return t;
    };
    const std::vector<std::uint8_t> zeros(3 * 1024, 0);
    glBindVertexArray(vao);
    GpuFvfLayout first;
    if (GpuParseFvf(states[0].fvf, &first) && states[0].stride >= first.size && states[0].stride <= 1024) {
        glUseProgram(program(states[0].key));
        for (int n = 0; n < kArrayPlacements; ++n) {
            BindAttributes(states[0].fvf, first, stream.Put(zeros.data(), std::size_t(3) * states[0].stride),
                           states[0].stride);
            glDrawArrays(GL_TRIANGLES, 0, 0);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const GlWarmState& s = states[i];
        GpuFvfLayout layout;
        if (!GpuParseFvf(s.fvf, &layout) || s.stride < layout.size || s.stride > 1024) continue;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, standIn(s.target, 1, 1, 1), 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  s.raster.depthAttached ? depth : 0);
        glUseProgram(program(s.key));
        for (int u = 0; u < kGlStages; ++u) {
            const GlWarmUnit& unit = s.units[u];
            if (!unit.format) continue;
            glActiveTexture(GLenum(GL_TEXTURE0 + u));
            glBindTexture(GL_TEXTURE_2D, standIn(unit.format, unit.width, unit.height, unit.levels));
            glSamplerParameteri(samplers[u], GL_TEXTURE_WRAP_S, GLint(unit.wrapS));
            glSamplerParameteri(samplers[u], GL_TEXTURE_WRAP_T, GLint(unit.wrapT));
            glSamplerParameteri(samplers[u], GL_TEXTURE_MAG_FILTER, GLint(unit.magFilter));
            glSamplerParameteri(samplers[u], GL_TEXTURE_MIN_FILTER, GLint(unit.minFilter));
            glBindSampler(GLuint(u), samplers[u]);
        }
        GlApplyRaster(s.raster);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glViewport(0, 0, 1, 1);
        // Three equal vertices: a triangle without area, which the driver
        // sets up (making its code for these states) and then drops.
        BindAttributes(s.fvf, layout, stream.Put(zeros.data(), std::size_t(3) * s.stride), s.stride);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // The draws bind their own textures and samplers, program and frame.
    for (int u = 0; u < kGlStages; ++u) {
        glActiveTexture(GLenum(GL_TEXTURE0 + u));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(GLuint(u), 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &frame);
    glDeleteRenderbuffers(1, &depth);
    glDeleteSamplers(kGlStages, samplers);
    for (const auto& m : made) glDeleteTextures(1, &m.second);
}

std::unique_ptr<GlWarmWorker> GlWarmWorker::Start(std::vector<GlWarmState> states, SDL_Window* window,
                                                  SDL_GLContext context)
{
    std::unique_ptr<GlWarmWorker> w(new GlWarmWorker());
    w->states_ = std::move(states);
    w->stages_.reset(new std::atomic<GlWarmStage>[w->states_.size()]);
    for (std::size_t i = 0; i < w->states_.size(); ++i) w->stages_[i] = GlWarmStage::kWaiting;
    w->window_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w->window_) return nullptr;
    // A context is current where it was made: the device's goes back.
    w->context_ = SDL_GL_CreateContext(w->window_);
    const bool back = SDL_GL_MakeCurrent(window, context) == 0;
    if (!w->context_ || !back) return nullptr;
    w->thread_ = std::thread([raw = w.get()] { raw->Run(); });
    return w;
}

GlWarmWorker::~GlWarmWorker()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
}

void GlWarmWorker::Take(std::size_t index)
{
    GlWarmStage stage = GlWarmStage::kWaiting;
    if (stages_[index].compare_exchange_strong(stage, GlWarmStage::kTaken)) return;
    // One claimed or made is the device's now, its code in the device's
    // context once this draw is made: nothing to make again at WarmSome.
    if (stage == GlWarmStage::kClaimed || stage == GlWarmStage::kMade) {
        stages_[index] = GlWarmStage::kTaken;
        return;
    }
    if (stage != GlWarmStage::kInHand) return;
    if (index + 1 < states_.size()) {
        GlWarmStage next = GlWarmStage::kWaiting;
        if (stages_[index + 1].compare_exchange_strong(next, GlWarmStage::kClaimed)) {
            ReleaseClaim();
            claimed_ = index + 1;
        }
    }
    // The worker always ends the draw in hand, even when told to stop.
    stages_[index].wait(GlWarmStage::kInHand);
    for (int ms = 0; ms < kSettleMs && !Settled(index); ++ms) SDL_Delay(1);
    stages_[index] = GlWarmStage::kTaken;
}

bool GlWarmWorker::TakeWaiting(std::size_t index)
{
    GlWarmStage waiting = GlWarmStage::kWaiting;
    return stages_[index].compare_exchange_strong(waiting, GlWarmStage::kTaken);
}

void GlWarmWorker::ReleaseClaim()
{
    if (claimed_ >= states_.size()) return;
    GlWarmStage claimed = GlWarmStage::kClaimed;
    stages_[claimed_].compare_exchange_strong(claimed, GlWarmStage::kWaiting);
    claimed_ = ~std::size_t(0);
}

void GlWarmWorker::Run()
{
    // On a machine of two cores the device's own thread comes first: the
    // worker runs ten steps nicer, taking about a tenth of a core the device
    // wants (a later run, whose cache holds the code already, has next to
    // nothing to make). It is not left only the idle time: on a machine kept
    // busy by other programs that would be none, and the list never made.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    if (SDL_GL_MakeCurrent(window_, context_) == 0) {
        GLuint vao = 0, ubo = 0;
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &ubo);
        glBindBuffer(GL_UNIFORM_BUFFER, ubo);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(GlFixedBlock), nullptr, GL_DYNAMIC_DRAW);
        glBindVertexArray(vao);
        GlStream stream;
        stream.Create(GL_ARRAY_BUFFER);
        std::unordered_map<std::string, GLuint> programs;
        const auto program = [&programs](const std::int32_t* key) {
            const std::string name(reinterpret_cast<const char*>(key), sizeof(std::int32_t) * kGlKeyInts);
            auto found = programs.find(name);
            if (found == programs.end()) found = programs.emplace(name, GlMakeFixedProgram(key)).first;
            return found->second;
        };
        for (std::size_t i = 0; i < states_.size() && !stop_; ++i) {
            GlWarmStage waiting = GlWarmStage::kWaiting;
            if (stages_[i].compare_exchange_strong(waiting, GlWarmStage::kInHand)) {
                GlDevice::DrawCombinations(&states_[i], 1, program, vao, ubo, stream);
                glFinish();
                stages_[i] = GlWarmStage::kMade;
                stages_[i].notify_all();
            }
            passed_ = i + 1;
        }
        for (const auto& entry : programs) glDeleteProgram(entry.second);
        stream.Destroy();
        glDeleteBuffers(1, &ubo);
        glDeleteVertexArrays(1, &vao);
        glFinish();
        SDL_GL_MakeCurrent(window_, nullptr);
    }
    finished_ = true;
    // SDL keeps a thread's error text and current context in storage of
    // its own, which it frees by itself only on threads it started.
    SDL_TLSCleanup();
}

}  // namespace plat::gl
