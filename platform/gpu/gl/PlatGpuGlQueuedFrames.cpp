// The rasteriser's queued frames retired (see PlatGpuGlQueuedFrames.h).
#include "platform/gpu/gl/PlatGpuGlQueuedFrames.h"

#include "platform/gpu/gl/PlatGpuGlDevice.h"

namespace plat::gl {

namespace {

// One triangle over the whole target, from the vertex's number alone.
const char* const kVertex = R"(#version 330 core
void main()
{
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// A long chain of dependent steps per pixel, which the compiler cannot fold
// (it starts from the pixel's place): at the first attempt's 1,024 steps
// the frame takes about 3 ms of one rasteriser thread, some thirty times
// what the main thread takes to hand over the row behind it.
const char* const kFragment = R"(#version 330 core
uniform int u_steps;
out vec4 o_colour;
void main()
{
    float v = gl_FragCoord.x * 0.013 + gl_FragCoord.y * 0.007;
    for (int i = 0; i < u_steps; ++i) v = fract(v * 1.618 + 0.1);
    o_colour = vec4(v);
}
)";

constexpr GLint kFirstSteps = 1024;

// One tile of the rasteriser's (64 x 64): a single thread draws the slow
// frame, however many there are, and the row's clears are as small as a
// frame gets.
constexpr GLsizei kSide = 64;

}  // namespace

void GlQueuedFrames::Make()
{
    made_ = true;
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSide, kSide);
    glGenFramebuffers(1, &target_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glGenVertexArrays(1, &vertexArray_);
    program_ = GlBuildProgram(kVertex, kFragment, "retiring program");
    if (!program_) return;
    steps_ = glGetUniformLocation(program_, "u_steps");
    DrawSlowFrame(kFirstSteps);
    glFinish();
}

void GlQueuedFrames::Destroy()
{
    if (program_) glDeleteProgram(program_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (target_) glDeleteFramebuffers(1, &target_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    program_ = vertexArray_ = target_ = colour_ = 0;
    made_ = false;
}

void GlQueuedFrames::DrawSlowFrame(GLint steps)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_);
    glViewport(0, 0, kSide, kSide);
    GlPlainRaster();
    glUseProgram(program_);
    glUniform1i(steps_, steps);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFlush();
}

bool GlQueuedFrames::HandOverRow(GLint steps)
{
    DrawSlowFrame(steps);
    const GLsync slow = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glClearColor(0, 0, 0, 0);
    for (int i = 0; i < kRow; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();
    }
    // Still drawing the slow frame: every frame of the row found the places
    // before it busy and took the next one.
    const bool behind = glClientWaitSync(slow, 0, 0) == GL_TIMEOUT_EXPIRED;
    glDeleteSync(slow);
    return behind;
}

void GlQueuedFrames::Retire()
{
    if (!made_) Make();
    if (!program_) return;
    // The main thread may lose its core while it hands over the row (on a
    // loaded machine for longer than the slow frame takes); then the slow
    // frame is done before the row is, and the rest of the row takes the
    // first place again. The row goes again, a few times at most, each time
    // behind a slow frame four times as long (up to about 0.2 s), so that a
    // wait for the core that the machine's load makes still ends inside it.
    GLint steps = kFirstSteps;
    for (int attempt = 0; attempt < kAttempts && !HandOverRow(steps); ++attempt) {
        glFinish();
        steps *= 4;
    }
    glFinish();
}

}  // namespace plat::gl
