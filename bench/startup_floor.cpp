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
#include <cstdio>
#include <cstdlib>
#include <string>

#include "floor_gl.h"

namespace {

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
    using namespace floor_gl;
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    Floor f;
    if (!Open(&f, GL_LINEAR, corners, sizeof corners, GL_STATIC_DRAW)) return 1;

    // The picture into the frame, blended.
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, f.image);
    glUniform4f(f.tint, 1, 1, 1, 1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The frame into the window, opaque.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, f.frame);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(f.window);

    const std::string shot = ShotFile();
    if (!shot.empty()) {
        if (FILE* file = std::fopen(shot.c_str(), "wb")) std::fclose(file);
    }
    return 0;
}
