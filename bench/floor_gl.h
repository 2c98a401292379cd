// What the floor programs (bench_startup_floor, bench_frame_floor) share:
// SDL2's window with an OpenGL 3.3 core context, one textured, tinted
// program, a 256 x 256 half see-through picture, a 640 x 480 frame texture
// drawn into through a framebuffer, and a vertex array of 2D corners. It
// uses SDL2 and GL alone, as the floor programs link nothing else.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace floor_gl {

constexpr int kWidth = 640, kHeight = 480, kPicture = 256;

inline const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec2 at;
out vec2 uv;
void main() { uv = at * 0.5 + 0.5; gl_Position = vec4(at, 0.0, 1.0); }
)";

inline const char* const kFragment = R"(#version 330 core
uniform sampler2D picture;
uniform vec4 tint;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(picture, uv) * tint; }
)";

inline GLuint Program()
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

inline GLuint Texture(int width, int height, const void* pixels, GLint filter)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    return t;
}

struct Floor {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, image = 0, frame = 0, target = 0, vao = 0, corners = 0;
    GLint tint = -1;

    ~Floor()
    {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// The window, its context and program, the picture, the frame texture
// (sampled with `frameFilter`) bound as the target, and `bytes` of 2D
// corners in a buffer of `usage` as attribute 0; false when any is refused.
inline bool Open(Floor* f, GLint frameFilter, const float* corners, std::size_t bytes, GLenum usage)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    f->window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, SDL_WINDOW_OPENGL);
    f->context = f->window ? SDL_GL_CreateContext(f->window) : nullptr;
    f->program = f->context ? Program() : 0;
    if (!f->program) return false;

    const std::vector<std::uint32_t> picture(std::size_t(kPicture) * kPicture, 0x80FFC040u);
    f->image = Texture(kPicture, kPicture, picture.data(), GL_LINEAR);
    f->frame = Texture(kWidth, kHeight, nullptr, frameFilter);
    glGenFramebuffers(1, &f->target);
    glBindFramebuffer(GL_FRAMEBUFFER, f->target);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f->frame, 0);
    glGenVertexArrays(1, &f->vao);
    glBindVertexArray(f->vao);
    glGenBuffers(1, &f->corners);
    glBindBuffer(GL_ARRAY_BUFFER, f->corners);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), corners, usage);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glUseProgram(f->program);
    glUniform1i(glGetUniformLocation(f->program, "picture"), 0);
    f->tint = glGetUniformLocation(f->program, "tint");
    return true;
}

}  // namespace floor_gl
