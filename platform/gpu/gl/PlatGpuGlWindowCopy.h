// A finished frame put into the window.
//
// The frame is a texture whose row 0 is its top row; the window's rows run
// bottom first, so the copy turns it over, scaled to the window's drawable
// size with the aspect kept and black bars beside it. A turned-over
// glBlitFramebuffer would do the same, but the software rasteriser draws a
// blit through programs of its own whose code it makes again in every new
// context, shader cache or not: 60 to 100 ms at the first frame of every
// run on two cores. The copy is drawn by a program of its own instead,
// whose code is made once and read back from Mesa's shader cache by every
// later run.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <cstdint>

namespace plat::gl {

class GlWindowCopy {
public:
    // The place of a width x height frame in a window of the given size:
    // as large as fits, centred.
    struct Place {
        GLint x = 0, y = 0;
        GLsizei width = 0, height = 0;
    };
    static Place Fit(std::uint32_t width, std::uint32_t height, int windowWidth, int windowHeight);
    // The frame is drawn at its size times a whole number.
    static bool WholeMultiple(std::uint32_t width, std::uint32_t height, const Place& at);

    // Frees what Draw made in the current context.
    void Destroy();
    // Draws `texture` (width x height, top row first) into the window's
    // framebuffer, the default one of the current context, over the whole
    // window. Makes its program at the first call. Changes the framebuffer
    // bindings, the program, the vertex array, texture unit 0 and its
    // sampler, the viewport, and turns the scissor test, blending, culling,
    // the depth test and depth clamping off; the caller sets its own again.
    void Draw(GLuint texture, std::uint32_t width, std::uint32_t height, int windowWidth, int windowHeight);
    // Fills the window with black: a frame that holds nothing else goes in
    // so, without the copy (whose program the rasteriser makes code for at
    // its first draw).
    void ClearWindow();
    // Whether the copy's program was made (at the first frame copied).
    bool Made() const { return tried_; }

private:
    bool Make();

    GLuint program_ = 0, vertexArray_ = 0, nearest_ = 0, linear_ = 0;
    GLuint readFramebuffer_ = 0;  // for the blit a context without the program falls back on
    bool tried_ = false;
};

}  // namespace plat::gl
