// The floor of a start: what any program drawing as the game does must do
// before its first frame is shown, and nothing more. SDL2 with a window and
// an OpenGL 3.3 context, a 640 x 480 frame texture, one 256 x 256 picture
// drawn into it with one textured, blended draw, and a shader copy of the
// frame into the window, then the swap. It links SDL2 and GL alone.
//
// bench_startup starts it beside the game, as it starts the game: with
// KEST_SHOT=DIR:1 it makes a file in DIR once its frame is in the window
// (the game's shot of frame 1 is made at that moment too), so that both
// are timed from the spawn to the same point.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kPicture = 256;

const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec2 at;
out vec2 uv;
void main() { uv = at * 0.5 + 0.5; gl_Position = vec4(at, 0.0, 1.0); }
)";

const char* const kFragment = R"(#version 330 core
uniform sampler2D picture;
uniform vec4 tint;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(picture, uv) * tint; }
)";

GLuint Program()
{
    const GLuint program = glCreateProgram();
    for (const auto& [kind, text] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

GLuint Texture(int width, int height, const void* pixels)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    return t;
}

// The file of frame 1 in the folder KEST_SHOT names; empty without one.
std::string ShotFile()
{
    const char* shot = std::getenv("KEST_SHOT");
    if (!shot) return {};
    const std::string value = shot;
    const std::size_t colon = value.rfind(':');
    return value.substr(0, colon) + "/shot_000001.png";
}

}  // namespace

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    const GLuint program = context ? Program() : 0;
    if (!program) return 1;

    const std::vector<std::uint32_t> picture(std::size_t(kPicture) * kPicture, 0x80FFC040u);
    const GLuint image = Texture(kPicture, kPicture, picture.data());
    const GLuint frame = Texture(kWidth, kHeight, nullptr);
    GLuint target = 0, vao = 0, quad = 0;
    glGenFramebuffers(1, &target);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame, 0);
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &quad);
    glBindBuffer(GL_ARRAY_BUFFER, quad);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    const GLint tint = glGetUniformLocation(program, "tint");

    // The picture into the frame, blended.
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, image);
    glUniform4f(tint, 1, 1, 1, 1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The frame into the window, opaque.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, frame);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(window);

    const std::string shot = ShotFile();
    if (!shot.empty()) {
        if (FILE* f = std::fopen(shot.c_str(), "wb")) std::fclose(f);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
