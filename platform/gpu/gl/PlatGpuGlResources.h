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

// A GL texture of one level in a colour format, its rows top first.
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

// A depth-stencil surface: a renderbuffer attached to the frame while set.
class GlDepthSurface : public GpuSurfaceBase {
public:
    GlDepthSurface(GpuDefaultPool pool, GpuSurfaceDesc desc);
    ~GlDepthSurface() override { glDeleteRenderbuffers(1, &renderbuffer_); }
    GLuint Renderbuffer() const { return renderbuffer_; }

private:
    GLuint renderbuffer_ = 0;
};

// A texture kept in memory at its format's precision and uploaded to GL
// at every unlock.
class GlTexture : public GpuMemoryTexture {
public:
    GlTexture(GpuDefaultPool pool, GpuSurfaceDesc desc);
    ~GlTexture() override { glDeleteTextures(1, &texture_); }
    GLuint Name() const { return texture_; }

protected:
    void Upload() override;

private:
    GLuint texture_ = 0;
};

// A GL buffer the draws' vertices or indices stream through: each draw
// writes behind the last without waiting for the draws before it, and only
// a full buffer is given fresh storage, so a run of small draws costs no
// flush of the work already queued.
class GlStream {
public:
    void Create(GLenum target);
    void Destroy() { glDeleteBuffers(1, &buffer_); }
    // Binds the buffer and returns the offset the bytes were written at.
    GLintptr Put(const void* data, std::size_t bytes);

private:
    GLenum target_ = GL_ARRAY_BUFFER;
    GLuint buffer_ = 0;
    std::size_t capacity_ = 0, offset_ = 0;
};

}  // namespace plat::gl
