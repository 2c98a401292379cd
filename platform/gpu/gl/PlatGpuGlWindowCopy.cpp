// A finished frame put into the window (see PlatGpuGlWindowCopy.h).
#include "platform/gpu/gl/PlatGpuGlWindowCopy.h"

#include "platform/gpu/gl/PlatGpuGlDevice.h"

namespace plat::gl {

namespace {

// One triangle over the whole viewport; the frame's top row at the
// viewport's top, where GL's y is largest.
const char* const kVertex = R"(#version 330 core
out vec2 v_texel;
void main()
{
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_texel = vec2(corner.x + 1.0, 1.0 - corner.y) * 0.5;
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// At one texel a pixel, each pixel's centre falls on a texel's centre and
// the nearest filter gives that texel as it is.
const char* const kFragment = R"(#version 330 core
uniform sampler2D u_frame;
in vec2 v_texel;
out vec4 o_colour;
void main()
{
    o_colour = texture(u_frame, v_texel);
}
)";

GLuint MakeSampler(GLint filter)
{
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

}  // namespace

GlWindowCopy::Place GlWindowCopy::Fit(std::uint32_t width, std::uint32_t height, int windowWidth, int windowHeight)
{
    std::int64_t w = windowWidth, h = std::int64_t(windowWidth) * height / width;
    if (h > windowHeight) {
        h = windowHeight;
        w = std::int64_t(windowHeight) * width / height;
    }
    return {GLint((windowWidth - w) / 2), GLint((windowHeight - h) / 2), GLsizei(w), GLsizei(h)};
}

bool GlWindowCopy::WholeMultiple(std::uint32_t width, std::uint32_t height, const Place& at)
{
    if (width == 0 || height == 0 || at.width % GLsizei(width) != 0) return false;
    const GLsizei times = at.width / GLsizei(width);
    return times > 0 && at.height == times * GLsizei(height);
}

bool GlWindowCopy::Make()
{
    tried_ = true;
    program_ = GlBuildProgram(kVertex, kFragment, "window copy");
    if (!program_) return false;
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "u_frame"), 0);
    glGenVertexArrays(1, &vertexArray_);
    nearest_ = MakeSampler(GL_NEAREST);
    linear_ = MakeSampler(GL_LINEAR);
    return true;
}

void GlWindowCopy::Destroy()
{
    if (program_) glDeleteProgram(program_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    for (GLuint sampler : {nearest_, linear_})
        if (sampler) glDeleteSamplers(1, &sampler);
    if (readFramebuffer_) glDeleteFramebuffers(1, &readFramebuffer_);
    *this = GlWindowCopy{};
}

void GlWindowCopy::ClearWindow()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GlPlainRaster();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlWindowCopy::Draw(GLuint texture, std::uint32_t width, std::uint32_t height, int windowWidth, int windowHeight)
{
    if (!tried_) Make();
    const Place at = Fit(width, height, windowWidth, windowHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GlPlainRaster();
    // A frame that fills the window leaves no bar to clear.
    if (at.width != windowWidth || at.height != windowHeight) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // At a whole multiple of the frame's size (one texel a pixel, or a full
    // screen twice the frame's size) every pixel takes one texel whole: the
    // nearest filter gives the frame's own sharp pixels, and costs the
    // software rasteriser a fraction of a filtered copy over the screen.
    const bool whole = WholeMultiple(width, height, at);
    if (!program_) {
        if (!readFramebuffer_) glGenFramebuffers(1, &readFramebuffer_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBlitFramebuffer(0, 0, GLint(width), GLint(height), at.x, at.y + at.height, at.x + at.width, at.y,
                          GL_COLOR_BUFFER_BIT, whole ? GL_NEAREST : GL_LINEAR);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        return;
    }
    glViewport(at.x, at.y, at.width, at.height);
    glUseProgram(program_);
    glBindVertexArray(vertexArray_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(0, whole ? nearest_ : linear_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace plat::gl
