// The gl backend's resources: the colour formats as GL keeps them, queries,
// colour and depth-stencil surfaces, textures and the buffers the draws'
// vertices and indices stream through.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gpu/PlatGpuAdapter.h"

namespace plat::gl {

// How a colour format is kept in GL and moved to and from its memory
// layout; formats without alpha read their alpha as one.
struct GlFormat {
    GLenum internal, format, type;
    bool opaque;
};

GlFormat GlFormatOf(GpuFormat f);

// The GL objects alive that the resources below made, by kind: a kind that
// is higher on a scene's second visit than on its first was not deleted.
struct GlLiveObjects {
    long textures = 0;       // of textures and colour surfaces
    long renderbuffers = 0;  // of depth surfaces, the kept spares included
    long buffers = 0;        // the buffers' GL copies and the two streams
    long queries = 0;        // occlusion queries
    long fences = 0;         // of event queries and the streams' segments
};
// The counts, kept by the device's thread (the one thread that makes and
// deletes these objects).
GlLiveObjects& GlLive();

// The texture storage released goes back to the system once enough of it
// came together. The process keeps the memory it frees (its allocator's
// thresholds are set high for the software renderer's speed), so a scene's
// pictures, released at a scene switch, stayed resident as holes that the
// next scene's pictures, of other sizes, filled only in part; the process
// grew with every new mix of scenes. A switch releases the old scene's
// textures and then makes the new scene's: the first texture or surface
// made after enough was released (GlDevice::GiveBackReleased) has the
// rasteriser give back the blocks of its old frames (PlatGpuGlQueuedFrames.h)
// and then gives the allocator's free pages back, all but the heap's room
// (PlatGpuGlHeapRoom.h), so that after a switch the resident memory comes
// back to what is alive and the room; memory freed later, outside the
// textures, stays until the next switch.
// At most one trim per switch, and none while a scene draws without
// releasing; the rasteriser's retire costs about 4 to 11 ms and the trim
// about 7 to 50 ms of the switch's frame.
class GlReleasedStorage {
public:
    static void Add(std::size_t bytes) { released_ += bytes; }
    // Whether enough was released since the last time to give it back; the
    // count starts again when it was.
    static bool TakeDue();
    static constexpr std::size_t kEnough = std::size_t(4) << 20;

private:
    static inline std::size_t released_ = 0;
};

// A GL texture in a colour format with its level 0 only (a texture of more
// levels adds them and raises the largest level), its rows top first.
GLuint MakeColourTexture(const GpuSurfaceDesc& d, const void* texels);

// A query: occlusion counts through a GL query, events through a fence.
class GlQuery : public GpuQuery {
public:
    explicit GlQuery(std::uint32_t type);
    ~GlQuery() override;
    void Release() override { delete this; }
    GpuResult Issue(std::uint32_t flags) override;
    GpuResult GetData(void* data, std::uint32_t size, std::uint32_t flags) override;

private:
    std::uint32_t type_;
    GLuint query_ = 0;
    GLsync fence_ = nullptr;
    bool begun_ = false;
};

// A colour surface whose pixels live in a GL texture: the back buffer,
// render targets and off-screen surfaces. A lock reads the texture into
// memory in the surface's format; the unlock writes it back.
class GlColourSurface : public GpuSurfaceBase {
public:
    // A surface with a texture of its own, cleared to zeros.
    GlColourSurface(GpuDefaultPool pool, GpuSurfaceKind kind, GpuSurfaceDesc desc, bool lockable);
    // The back buffer, over its device's texture.
    GlColourSurface(GpuDefaultPool pool, GLuint texture, GpuSurfaceDesc desc);
    ~GlColourSurface() override;
    GLuint Name() const { return texture_; }
    GpuResult LockRect(GpuLockedRect* locked, std::uint32_t) override;
    GpuResult UnlockRect() override;

private:
    GLuint texture_ = 0;
    bool own_ = false;
    bool lockable_;
    bool locked_ = false;
    std::vector<std::uint8_t> bytes_;
};

// Depth-stencil storage let go by released surfaces, kept by the device for
// the next surface of the same size. A screen-mode switch releases every
// depth surface and makes them again at once: handing the storage back and
// forth keeps the driver from allocating a fresh block each time, which its
// heap never gives back (the freed blocks are too small for the aligned
// requests that follow, so every switch grew the process).
class GlDepthSpares {
public:
    ~GlDepthSpares() { Clear(); }
    // A renderbuffer with storage of this size: a kept one, or a new one.
    GLuint Take(std::uint32_t width, std::uint32_t height);
    // Keeps a renderbuffer for later (deleted when too many are kept).
    void Give(GLuint renderbuffer, std::uint32_t width, std::uint32_t height);
    // Deletes every kept one (with the device's context current).
    void Clear();
    std::size_t Count() const { return kept_.size(); }

private:
    struct Kept {
        GLuint renderbuffer;
        std::uint32_t width, height;
    };
    static constexpr std::size_t kMaxKept = 8;
    std::vector<Kept> kept_;
};
using GlDepthSparesRef = std::shared_ptr<GlDepthSpares>;

// A depth-stencil surface: a renderbuffer attached to the frame while set;
// released, its storage goes back to the device's spares while the device
// lives.
class GlDepthSurface : public GpuSurfaceBase {
public:
    GlDepthSurface(GpuDefaultPool pool, GpuSurfaceDesc desc, std::weak_ptr<GlDepthSpares> spares);
    ~GlDepthSurface() override;
    GLuint Renderbuffer() const { return renderbuffer_; }

private:
    GLuint renderbuffer_ = 0;
    std::weak_ptr<GlDepthSpares> spares_;
};

// Whether every texel of a picture in memory samples with alpha one: a
// format without alpha, or every texel's alpha at its format's maximum.
// Formats whose alpha is not checked here count as not opaque.
bool GlTexelsOpaque(const GpuSurfaceDesc& d, const std::uint8_t* texels);

// A texture kept in memory at its format's precision, every level of it,
// and a level uploaded to GL at every unlock of that level. GL samples
// only the levels it has (its largest level is the texture's last).
// Whether it is opaque is known from its texels at every upload (a
// render-target texture's from its format alone), so that draws with it
// can leave blending and the alpha test out when they change nothing.
class GlTexture : public GpuMemoryTexture {
public:
    GlTexture(GpuDefaultPool pool, GpuSurfaceDesc desc, std::uint32_t levels);
    ~GlTexture() override;
    GLuint Name() const { return texture_; }
    bool Opaque() const { return opaque_; }

protected:
    void Upload(std::uint32_t level) override;

private:
    GLuint texture_ = 0;
    bool opaque_ = false;
    std::vector<bool> levelOpaque_;
};

// A vertex or index buffer kept in memory (locks, the draws' checks and
// the opacity test read it there) and, while it is resident, in a GL buffer
// of its own too, written whole at every unlock: its draws then read the
// GL copy instead of streaming the same bytes again every time. A buffer of
// the managed or default pool starts resident; the first lock that
// discards (a buffer filled afresh every frame) makes it a streamed one for
// good, as are the buffers of system memory.
template <class Memory>
class GlBuffer : public Memory {
public:
    template <class... Rest>
    GlBuffer(GpuDefaultPool pool, bool resident, Rest&&... rest)
        : Memory(pool, std::forward<Rest>(rest)...), pool_(std::move(pool)), resident_(resident)
    {
    }
    ~GlBuffer() override { Drop(); }
    GpuResult Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override
    {
        const GpuResult r = Memory::Lock(offset, size, data, flags);
        if (r == kGpuOk && (flags & kLockDiscard)) {
            Drop();
            resident_ = false;
        }
        return r;
    }
    GpuResult Unlock() override
    {
        const GpuResult r = Memory::Unlock();
        if (r != kGpuOk || !resident_ || pool_->deviceGone) return r;
        if (!name_) {
            glGenBuffers(1, &name_);
            ++GlLive().buffers;
        }
        // Fresh storage every time, so that the draws already queued with
        // the old contents are not waited for.
        const std::vector<std::uint8_t>& bytes = Memory::Bytes();
        glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
        return r;
    }
    // The GL copy, 0 when the draws stream the bytes (never unlocked yet,
    // or not resident).
    GLuint Name() const { return name_; }

private:
    void Drop()
    {
        if (name_) {
            if (!pool_->deviceGone) glDeleteBuffers(1, &name_);
            --GlLive().buffers;
        }
        name_ = 0;
    }
    GpuDefaultPool pool_;
    bool resident_;
    GLuint name_ = 0;
};
using GlVertexBuffer = GlBuffer<GpuMemoryVertexBuffer>;
using GlIndexBuffer = GlBuffer<GpuMemoryIndexBuffer>;

// A GL buffer the draws' vertices or indices stream through: each draw
// writes behind the last without waiting for the draws before it. The
// storage is kept and used round and round in four segments: a segment the
// writes leave gets a fence, and a write coming back into it waits for that
// fence (the draws that read it are laps behind, so it is normally passed
// already). Fresh storage, which the driver has to allocate and clear, is
// taken only when a write outgrows the buffer or a fence does not pass in
// time; so a frame whose one draw is larger than the first size costs no
// new storage every frame.
class GlStream {
public:
    void Create(GLenum target);
    void Destroy();
    // Binds the buffer and returns the offset the bytes were written at.
    GLintptr Put(const void* data, std::size_t bytes);

private:
    static constexpr std::size_t kSegments = 4;
    // Fresh storage of at least the given size, every fence dropped.
    void Renew(std::size_t capacity);
    // Fences every segment written since it was last fenced and lying
    // before `end` (all of them for a wrap).
    void FenceBehind(std::size_t end);
    // Waits for the fence of a segment; false when it did not pass in time.
    bool Reuse(std::size_t segment);

    GLenum target_ = GL_ARRAY_BUFFER;
    GLuint buffer_ = 0;
    std::size_t capacity_ = 0, offset_ = 0;
    GLsync fences_[kSegments] = {};
    bool written_[kSegments] = {};  // written since the segment was last fenced
};

}  // namespace plat::gl
