// The gl backend's resources and the device operations that make them.
#include "platform/gpu/gl/PlatGpuGlResources.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gpu/gl/PlatGpuGlDevice.h"
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"

namespace plat::gl {

// Turns the device's textures, surfaces, queries and buffers into GL objects, and holds the
// streaming buffer that feeds per-draw data to the driver. A format first becomes a GL triple plus
// an opaque flag here; MakeColourTexture builds storage from it, and the surface and texture
// classes wrap the result. Constructors and destructors keep the shared counts in GlLive in step,
// and released colour storage is added up in GlReleasedStorage. Depth buffers go round through
// GlDepthSpares instead of being freed at once. The device's Create functions at the end check
// their arguments, then make these objects. All of it needs the GL context current.
GlFormat GlFormatOf(GpuFormat f)
{
    // 8-bit colour is given as unsized RGBA with BGRA data, which the
    // software rasteriser keeps as B8G8R8A8, the memory layout itself: its
    // fast paths for blits and plain quads are made for that layout.
    switch (f) {
        case kFmtX8R8G8B8:
            return {GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true};
        case kFmtA1R5G5B5:
        case kFmtX1R5G5B5:
            // The X formats share the storage of their A twins and differ only in the opaque flag,
            // because the unused bits in the data may hold anything.
            return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, f == kFmtX1R5G5B5};
        case kFmtA4R4G4B4:
        case kFmtX4R4G4B4:
            return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, f == kFmtX4R4G4B4};
        case kFmtR5G6B5:
            // Stored without alpha, which GL samples as 1, so no swizzle is needed and the flag
            // stays false. GlTexelsOpaque therefore names this format separately.
            return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
        default:
            return {GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
    }
}

// The counts live in a function-local static, so they exist from the first call on, whichever
// object is made first.
GlLiveObjects& GlLive()
{
    static GlLiveObjects live;
    return live;
}

// Answers true once per kEnough bytes released: the total goes back to zero with the answer, and
// what was above the threshold is dropped, not carried over.
bool GlReleasedStorage::TakeDue()
{
    if (released_ < kEnough) return false;
    released_ = 0;
    return true;
}

// Leaves the new texture bound and the unpack alignment at 2; the GlTexture constructor relies on
// both when it adds its further levels.
GLuint MakeColourTexture(const GpuSurfaceDesc& d, const void* texels)
{
    const GlFormat g = GlFormatOf(d.format);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are packed with no padding. A 16-bit row 3 texels wide is 6 bytes, but GL's default
    // alignment of 4 would step 8 bytes and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(g.internal), GLsizei(d.width), GLsizei(d.height), 0, g.format, g.type, texels);
    // GL's default allows a long mip chain, and a texture lacking those levels is incomplete under
    // a mipmap filter. GlTexture raises this limit once its levels exist.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // For an opaque format the sampled alpha reads as 1 whatever the stored bits are, so shaders
    // need no case for it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, g.opaque ? GL_ONE : GL_ALPHA);
    return name;
}

GlQuery::GlQuery(std::uint32_t type) : type_(type)
{
    // Only an occlusion query has a GL query object. An event query gets its fence at Issue, so
    // query_ or fence_ tells the destructor what to free.
    if (type_ == kQueryOcclusion) {
        glGenQueries(1, &query_);
        ++GlLive().queries;
    }
}

GlQuery::~GlQuery()
{
    if (query_) {
        glDeleteQueries(1, &query_);
        --GlLive().queries;
    }
    if (fence_) {
        glDeleteSync(fence_);
        --GlLive().fences;
    }
}

// With both flags set on an occlusion query, begin wins. An end without a begin is passed over,
// since glEndQuery with no active query is a GL error.
GpuResult GlQuery::Issue(std::uint32_t flags)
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
        // Issuing again replaces the old fence, so the live count grows only when there was none
        // before.
        if (fence_) glDeleteSync(fence_);
        else ++GlLive().fences;
        fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    return kGpuOk;
}

// A poll that does not wait: kGpuFalse means ask again later. Without the flush flag the commands
// may still sit in the driver's queue, and polling alone need not get them drawn.
GpuResult GlQuery::GetData(void* data, std::uint32_t size, std::uint32_t flags)
{
    if (flags & kGetDataFlush) glFlush();
    if (type_ == kQueryOcclusion) {
        GLuint available = 0;
        glGetQueryObjectuiv(query_, GL_QUERY_RESULT_AVAILABLE, &available);
        // Not ready yet: the caller's data stays untouched, unlike the event path below, which
        // writes 0.
        if (!available) return kGpuFalse;
        GLuint count = 0;
        glGetQueryObjectuiv(query_, GL_QUERY_RESULT, &count);
        if (data && size >= 4) std::memcpy(data, &count, 4);
        return kGpuOk;
    }
    // An event that was never issued counts as finished, so a caller looping on it does not hang;
    // its data is not written.
    if (!fence_) return kGpuOk;
    const GLenum r = glClientWaitSync(fence_, 0, 0);
    // A failed wait is reported as not done, just like a timeout.
    const bool done = r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
    if (data && size >= 4) {
        const std::uint32_t one = done ? 1 : 0;
        std::memcpy(data, &one, 4);
    }
    return done ? kGpuOk : kGpuFalse;
}

GlColourSurface::GlColourSurface(GpuDefaultPool pool, GpuSurfaceKind kind, GpuSurfaceDesc desc, bool lockable)
    : GpuSurfaceBase(std::move(pool), kind, desc), lockable_(lockable)
{
    // GL leaves storage made without data undefined, so the surface starts from explicit zeros.
    const std::vector<std::uint8_t> zeros(std::size_t(desc.width) * desc.height * GpuBytesPerPixel(desc.format));
    texture_ = MakeColourTexture(desc, zeros.data());
    own_ = true;
    ++GlLive().textures;
}

// Wraps a texture made elsewhere: it allocates nothing and adds nothing to GlLive, so the
// destructor must leave the texture alone too.
GlColourSurface::GlColourSurface(GpuDefaultPool pool, GLuint texture, GpuSurfaceDesc desc)
    : GpuSurfaceBase(std::move(pool), GpuSurfaceKind::kBackBuffer, desc), texture_(texture), lockable_(true)
{
}

GlColourSurface::~GlColourSurface()
{
    if (!own_) return;
    glDeleteTextures(1, &texture_);
    --GlLive().textures;
    const GpuSurfaceDesc& d = Desc();
    GlReleasedStorage::Add(std::size_t(d.width) * d.height * GpuBytesPerPixel(d.format));
}

// Copies the whole image into bytes_ and hands out that copy. The pointer is good until
// UnlockRect, and a second lock before then is refused. The flags are ignored.
GpuResult GlColourSurface::LockRect(GpuLockedRect* locked, std::uint32_t)
{
    // A back buffer kept past a reset has no texture left to read.
    if (!locked || !lockable_ || locked_ || !glIsTexture(texture_)) return kGpuErrInvalidCall;
    const GpuSurfaceDesc& d = Desc();
    const GlFormat g = GlFormatOf(d.format);
    glBindTexture(GL_TEXTURE_2D, texture_);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // GL may give a deleted texture's name to a new one, so a name that is still valid can belong
    // to another image. A 640 x 480 surface whose name now means a 1280 x 960 texture is refused
    // here, before the read overruns bytes_.
    if (GLuint(w) != d.width || GLuint(h) != d.height) return kGpuErrInvalidCall;
    bytes_.resize(std::size_t(d.width) * d.height * GpuBytesPerPixel(d.format));
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glGetTexImage(GL_TEXTURE_2D, 0, g.format, g.type, bytes_.data());
    locked_ = true;
    locked->pitch = std::int32_t(d.width * GpuBytesPerPixel(d.format));
    locked->bits = bytes_.data();
    return kGpuOk;
}

// Writes the whole image back, even if the caller only read it, and then frees the copy, which
// ends the life of the pointer LockRect gave out.
GpuResult GlColourSurface::UnlockRect()
{
    if (!locked_) return kGpuErrInvalidCall;
    // Cleared before the texture is checked, so a surface whose texture is gone does not stay
    // locked.
    locked_ = false;
    if (!glIsTexture(texture_)) return kGpuErrInvalidCall;
    const GpuSurfaceDesc& d = Desc();
    const GlFormat g = GlFormatOf(d.format);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(d.width), GLsizei(d.height), g.format, g.type, bytes_.data());
    bytes_.clear();
    bytes_.shrink_to_fit();
    return kGpuOk;
}

// Hands out a spare of exactly this size, or makes a new one. The caller owns it until Give. A
// spare still holds the depth and stencil of its last use, so nothing may count on its contents.
GLuint GlDepthSpares::Take(std::uint32_t width, std::uint32_t height)
{
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (kept_[i].width == width && kept_[i].height == height) {
            // GlLive is not touched here: a spare stays counted as live while it is kept.
            const GLuint renderbuffer = kept_[i].renderbuffer;
            kept_.erase(kept_.begin() + std::ptrdiff_t(i));
            return renderbuffer;
        }
    }
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    ++GlLive().renderbuffers;
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    return renderbuffer;
}

// Takes ownership back. With kMaxKept already held, the spare kept longest is deleted to make
// room.
void GlDepthSpares::Give(GLuint renderbuffer, std::uint32_t width, std::uint32_t height)
{
    if (kept_.size() == kMaxKept) {
        glDeleteRenderbuffers(1, &kept_.front().renderbuffer);
        --GlLive().renderbuffers;
        kept_.erase(kept_.begin());
    }
    kept_.push_back({renderbuffer, width, height});
}

void GlDepthSpares::Clear()
{
    for (const Kept& k : kept_) glDeleteRenderbuffers(1, &k.renderbuffer);
    GlLive().renderbuffers -= long(kept_.size());
    kept_.clear();
}

// Holds the spares only weakly, because a surface can outlive them. The desc keeps the format
// asked for, while the storage is 24-bit depth with 8-bit stencil in any case, which is why spares
// are matched by size alone.
GlDepthSurface::GlDepthSurface(GpuDefaultPool pool, GpuSurfaceDesc desc, std::weak_ptr<GlDepthSpares> spares)
    : GpuSurfaceBase(std::move(pool), GpuSurfaceKind::kDepthStencil, desc), spares_(std::move(spares))
{
    if (GlDepthSparesRef keep = spares_.lock()) {
        renderbuffer_ = keep->Take(desc.width, desc.height);
    } else {
        // With the spares gone, an empty temporary set is asked: it finds nothing to reuse and
        // makes a new renderbuffer.
        renderbuffer_ = GlDepthSpares().Take(desc.width, desc.height);
    }
}

GlDepthSurface::~GlDepthSurface()
{
    const GpuSurfaceDesc& d = Desc();
    if (GlDepthSparesRef keep = spares_.lock()) {
        keep->Give(renderbuffer_, d.width, d.height);
    } else {
        glDeleteRenderbuffers(1, &renderbuffer_);
        --GlLive().renderbuffers;
    }
}

// Whether sampling can only give alpha 1. False is the cautious answer: it is also given where the
// texels cannot be known or the format is not handled.
bool GlTexelsOpaque(const GpuSurfaceDesc& d, const std::uint8_t* texels)
{
    if (GlFormatOf(d.format).opaque || d.format == kFmtR5G6B5) return true;
    // Drawing can change a render target's alpha at any time, so its present texels prove nothing.
    if ((d.usage & kUsageRenderTarget) || !texels) return false;
    const std::size_t count = std::size_t(d.width) * d.height;
    switch (d.format) {
        case kFmtA8R8G8B8:
            for (std::size_t i = 0; i < count; ++i) {
                // The texel is a little-endian word with alpha on top, so alpha is the fourth
                // byte.
                if (texels[i * 4 + 3] != 0xFF) return false;
            }
            return true;
        case kFmtA1R5G5B5:
        case kFmtA4R4G4B4: {
            // The alpha bits: the top one, or the top four. With 0xF000, the texel 0xF123 passes,
            // while 0xE123 ends the scan.
            const std::uint16_t mask = d.format == kFmtA1R5G5B5 ? 0x8000 : 0xF000;
            for (std::size_t i = 0; i < count; ++i) {
                std::uint16_t t;
                std::memcpy(&t, texels + i * 2, 2);
                if ((t & mask) != mask) return false;
            }
            return true;
        }
        default:
            return false;
    }
}

GlTexture::GlTexture(GpuDefaultPool pool, GpuSurfaceDesc desc, std::uint32_t levels)
    : GpuMemoryTexture(std::move(pool), desc, levels)
{
    texture_ = MakeColourTexture(desc, Texels().data());
    const GlFormat g = GlFormatOf(desc.format);
    // Level 0 came from MakeColourTexture, which left the texture bound, so the further levels go
    // straight to it.
    for (std::uint32_t level = 1; level < GetLevelCount(); ++level) {
        const GpuSurfaceDesc& d = LevelDesc(level);
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(g.internal), GLsizei(d.width), GLsizei(d.height), 0, g.format,
                     g.type, Texels(level).data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(GetLevelCount() - 1));
    // One flag a level is kept, so that Upload rescans only the level that changed.
    levelOpaque_.resize(GetLevelCount());
    for (std::uint32_t level = 0; level < GetLevelCount(); ++level) {
        levelOpaque_[level] = GlTexelsOpaque(LevelDesc(level), Texels(level).data());
    }
    opaque_ = std::find(levelOpaque_.begin(), levelOpaque_.end(), false) == levelOpaque_.end();
    ++GlLive().textures;
}

GlTexture::~GlTexture()
{
    glDeleteTextures(1, &texture_);
    --GlLive().textures;
    // The driver's copy of every level goes with the one kept in memory.
    std::size_t bytes = 0;
    for (std::uint32_t level = 0; level < GetLevelCount(); ++level) bytes += Texels(level).size();
    // Twice the size, for the driver's copy and the one in memory.
    GlReleasedStorage::Add(2 * bytes);
}

// Sends one level from the copy in memory to the driver, whole, and brings the opaque flags up to
// date. Code that changes the texels must call this before the change can be seen in drawing.
void GlTexture::Upload(std::uint32_t level)
{
    const GpuSurfaceDesc& d = LevelDesc(level);
    const GlFormat g = GlFormatOf(d.format);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(d.width), GLsizei(d.height), g.format, g.type,
                    Texels(level).data());
    // Any level may be sampled, so the texture is opaque only while every level is.
    levelOpaque_[level] = GlTexelsOpaque(d, Texels(level).data());
    opaque_ = std::find(levelOpaque_.begin(), levelOpaque_.end(), false) == levelOpaque_.end();
}

void GlStream::Create(GLenum target)
{
    target_ = target;
    glGenBuffers(1, &buffer_);
    ++GlLive().buffers;
}

void GlStream::Destroy()
{
    for (GLsync& f : fences_) {
        if (f) {
            glDeleteSync(f);
            --GlLive().fences;
        }
        f = nullptr;
    }
    glDeleteBuffers(1, &buffer_);
    --GlLive().buffers;
}

// Gives the buffer fresh storage and starts again at its beginning. Draws already issued keep
// reading the old storage, which the driver holds until they finish, so the old fences have
// nothing left to guard.
void GlStream::Renew(std::size_t capacity)
{
    for (std::size_t s = 0; s < kSegments; ++s) {
        if (fences_[s]) {
            glDeleteSync(fences_[s]);
            --GlLive().fences;
        }
        fences_[s] = nullptr;
        written_[s] = false;
    }
    // Whole 16-byte steps in every segment.
    const std::size_t step = kSegments * 16;
    // Rounds up to a whole step: with a step of 64, 100 bytes become 128. A capacity that is
    // already rounded stays as it is, so Put can renew at the same size.
    capacity_ = (capacity + step - 1) / step * step;
    glBufferData(target_, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
    offset_ = 0;
}

// Fences the segments that end at or before this offset and were written since their last fence. A
// fence covers only commands issued before it, so draws that read a segment must be issued before
// the Put that moves past it.
void GlStream::FenceBehind(std::size_t end)
{
    const std::size_t segment = capacity_ / kSegments;
    for (std::size_t s = 0; s < kSegments && (s + 1) * segment <= end; ++s) {
        if (!written_[s]) continue;
        if (fences_[s]) glDeleteSync(fences_[s]);
        else ++GlLive().fences;
        fences_[s] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        written_[s] = false;
    }
}

// Makes a segment writable, waiting for its fence if it has one. A segment still being filled has
// none and passes at once. False means the wait ran out or failed, and the caller must not write
// there.
bool GlStream::Reuse(std::size_t segment)
{
    GLsync& f = fences_[segment];
    if (f) {
        // A second at most: a driver that has not read the segment by then
        // gets fresh storage instead of a stalled frame.
        constexpr GLuint64 kWait = 1000000000;
        const GLenum r = glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, kWait);
        if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED) return false;
        glDeleteSync(f);
        --GlLive().fences;
        f = nullptr;
    }
    written_[segment] = true;
    return true;
}

// Copies the data into the ring and returns its offset for the draw call. The write is
// unsynchronised, so the fences alone keep it off bytes the driver may still read. It leaves the
// buffer bound to its target.
GLintptr GlStream::Put(const void* data, std::size_t bytes)
{
    glBindBuffer(target_, buffer_);
    // Room for a few writes of this size, so that a lap holds several
    // frames and a fence is laps old when it is waited for. The storage
    // starts small and doubles at each of its first laps up to its full
    // size: the driver clears and touches all of it when it is made, which
    // at the full size would hold up the program's first frame.
    constexpr std::size_t kFirst = std::size_t(256) << 10, kFull = std::size_t(4) << 20;
    // A 200 KB write into 256 KB of storage exceeds half of it, so the buffer goes straight to 4
    // MB; a 2 MB first write gets 8 MB.
    if (bytes > capacity_ / 2) Renew(std::max(bytes * 4, capacity_ == 0 ? kFirst : kFull));
    // Up to the next multiple of 16: offset 100 becomes 112.
    std::size_t at = (offset_ + 15) & ~std::size_t(15);
    if (at + bytes > capacity_ && capacity_ < kFull) {
        // The lap is over while the storage is still small: 256 KB grows to 512 KB, then 1, 2 and
        // 4 MB. The write fits after doubling, since it is at most half the old capacity.
        Renew(std::min(capacity_ * 2, kFull));
        at = 0;
    } else if (at + bytes > capacity_) {
        // At full size the ring wraps. The last segment may be only partly filled, but it is
        // fenced too, because the next lap will write over it.
        FenceBehind(capacity_);
        at = 0;
    } else {
        FenceBehind(at);
    }
    const std::size_t segment = capacity_ / kSegments;
    // A write may span several segments, and all of them must be free before the first byte is
    // copied.
    for (std::size_t s = at / segment; bytes > 0 && s <= (at + bytes - 1) / segment; ++s) {
        if (Reuse(s)) continue;
        // One segment is still busy, so the write moves to the start of fresh storage. Renew
        // cleared the written marks, so those the write now covers are set again; without them
        // FenceBehind would pass these segments over.
        Renew(capacity_);
        at = 0;
        for (std::size_t t = 0; t <= (bytes - 1) / segment; ++t) written_[t] = true;
        break;
    }
    void* p = glMapBufferRange(target_, GLintptr(at), GLsizeiptr(bytes), GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (p) {
        std::memcpy(p, data, bytes);
        glUnmapBuffer(target_);
    } else {
        // When mapping fails, the driver copies the data itself and takes care of the ordering.
        glBufferSubData(target_, GLintptr(at), GLsizeiptr(bytes), data);
    }
    offset_ = at + bytes;
    return GLintptr(at);
}

GpuResult GlDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                                  GpuFormat format, std::uint32_t pool, GpuTexture** texture)
{
    *texture = nullptr;
    // While the device is lost only the default pool is refused; textures of the other pools can
    // still be made.
    if (lost_ && pool == kPoolDefault) return kGpuErrInvalidCall;
    if (width == 0 || height == 0 || !GpuIsTextureFormat(format)) return kGpuErrInvalidCall;
    // Render targets exist in the default pool only.
    if ((usage & kUsageRenderTarget) && pool != kPoolDefault) return kGpuErrInvalidCall;
    GiveBackReleased();
    *texture = new GlTexture(pool_, {format, width, height, usage & kUsageRenderTarget, pool}, levels);
    made_ = true;
    return kGpuOk;
}

GpuResult GlDevice::CreateQuery(std::uint32_t type, GpuQuery** query)
{
    *query = nullptr;
    if (type != kQueryEvent && type != kQueryOcclusion) return kGpuErrNotAvailable;
    *query = new GlQuery(type);
    return kGpuOk;
}

// There is one swap chain with one buffer. A call makes a new wrapper around the device's own
// colour texture, not a copy of the frame.
GpuResult GlDevice::GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, GpuSurface** surface)
{
    *surface = nullptr;
    if (swapChain != 0 || index != 0) return kGpuErrInvalidCall;
    // Whoever holds the frame's surface may write into it.
    plainBlack_ = false;
    *surface = new GlColourSurface(pool_, colour_, {format_, width_, height_, kUsageRenderTarget, kPoolDefault});
    return kGpuOk;
}

GpuResult GlDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, GpuFormat format,
                                              std::uint32_t, std::uint32_t, bool, GpuSurface** surface)
{
    *surface = nullptr;
    // Depth surfaces are always in the default pool, so a lost device refuses them outright.
    if (lost_ || width == 0 || height == 0) return kGpuErrInvalidCall;
    if (format != kFmtD16 && format != kFmtD24S8 && format != kFmtD24X8) return kGpuErrInvalidCall;
    *surface = new GlDepthSurface(pool_, {format, width, height, kUsageDepthStencil, kPoolDefault}, depthSpares_);
    return kGpuOk;
}

GpuResult GlDevice::CreateVertexBuffer(std::uint32_t length, std::uint32_t, std::uint32_t, std::uint32_t pool,
                                       GpuVertexBuffer** buffer)
{
    *buffer = nullptr;
    if (length == 0 || (lost_ && pool == kPoolDefault)) return kGpuErrInvalidCall;
    *buffer = new GlVertexBuffer(pool_, pool == kPoolDefault || pool == kPoolManaged, pool == kPoolDefault, length);
    made_ = true;
    return kGpuOk;
}

GpuResult GlDevice::CreateIndexBuffer(std::uint32_t length, std::uint32_t, GpuFormat format, std::uint32_t pool,
                                      GpuIndexBuffer** buffer)
{
    if (!buffer) return kGpuErrInvalidCall;
    *buffer = nullptr;
    // An index size of zero marks a format that is not an index format.
    if (length == 0 || (lost_ && pool == kPoolDefault) || GpuIndexSize(format) == 0) return kGpuErrInvalidCall;
    *buffer =
        new GlIndexBuffer(pool_, pool == kPoolDefault || pool == kPoolManaged, pool == kPoolDefault, length, format);
    return kGpuOk;
}

GpuResult GlDevice::CreateRenderTarget(std::uint32_t width, std::uint32_t height, GpuFormat format, std::uint32_t,
                                       std::uint32_t, bool lockable, GpuSurface** surface)
{
    return MakeColourSurface(GpuSurfaceKind::kRenderTarget, width, height, format, kPoolDefault, lockable, surface);
}

GpuResult GlDevice::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, GpuFormat format,
                                                std::uint32_t pool, GpuSurface** surface)
{
    // Refused before MakeColourSurface is reached, so the caller's pointer is cleared here
    // instead.
    if (pool == kPoolManaged) {
        if (surface) *surface = nullptr;
        return kGpuErrInvalidCall;
    }
    return MakeColourSurface(GpuSurfaceKind::kOffscreen, width, height, format, pool, true, surface);
}

// The common path for render targets and offscreen surfaces. On any failure past the null check
// the caller's pointer is left null.
GpuResult GlDevice::MakeColourSurface(GpuSurfaceKind kind, std::uint32_t width, std::uint32_t height, GpuFormat format,
                                      std::uint32_t pool, bool lockable, GpuSurface** surface)
{
    if (!surface) return kGpuErrInvalidCall;
    *surface = nullptr;
    if ((lost_ && pool == kPoolDefault) || width == 0 || height == 0 || !GpuIsTextureFormat(format)) {
        return kGpuErrInvalidCall;
    }
    const std::uint32_t usage = kind == GpuSurfaceKind::kRenderTarget ? std::uint32_t{kUsageRenderTarget} : 0u;
    GiveBackReleased();
    *surface = new GlColourSurface(pool_, kind, {format, width, height, usage, pool}, lockable);
    return kGpuOk;
}

// The GL texture behind a colour surface. The casts are unchecked and rest on Kind alone, so the
// surface must not be null or a depth surface.
GLuint GlDevice::ColourName(GpuSurfaceBase* s) const
{
    switch (s->Kind()) {
        case GpuSurfaceKind::kBackBuffer:
            // The device's present texture, not the name the surface was made with, which may be
            // out of date after a reset.
            return colour_;
        case GpuSurfaceKind::kTextureLevel:
            return static_cast<GlTexture*>(static_cast<GpuTextureLevel*>(s)->Texture())->Name();
        default:
            return static_cast<GlColourSurface*>(s)->Name();
    }
}

}  // namespace plat::gl
