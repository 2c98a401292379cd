// The floor of a frame: what any program drawing as the game does must pay
// for a frame that shades a given number of screens, and nothing more.
// SDL2 with a window and an OpenGL 3.3 context, as the start's floor
// program makes them; each frame clears a 640 x 480 frame texture, draws N
// screens into it as full-screen textured, blended quads (a fraction of a
// screen as a quad over that share of its height), copies the frame into
// the 640 x 480 window with a shader and swaps. It links SDL2 and GL alone.
//
//     taskset -c 0,1 build/bench_frame_floor [--frames N] [--warm N] [--rounds R] [--step S] [--max S] [--out FILE]
//
// For every count of screens from 0 to --max (default 8) by --step
// (default 0.5), with alpha blending and again with additive blending, it
// times --frames frames (default 300) after --warm (default 30), spread
// over --rounds passes over all the counts (default 3), and prints the
// median and 99th percentile wall ms per frame, then each blending's
// least-squares line ms = a + b * screens through the medians. The clock
// runs from the frame's clear to the return of its swap; frames follow one
// another unpaced, so the rasteriser's work of one frame that is still
// queued at its swap is paid by the next, as in the game's frames.
// --out writes "blending screens median p99" a line, the floor
// bench_frames_vs_floor measures the game's frames against.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floor_gl.h"

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The value that `share` of the frames do not exceed (nearest rank).
double Percentile(std::vector<double> v, double share)
{
    std::sort(v.begin(), v.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

struct Options {
    int frames = 300, warm = 30, rounds = 3;
    double step = 0.5, most = 8;
    std::string out;
};

bool ReadOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        char* end = nullptr;
        if (valued && std::strcmp(argv[i], "--frames") == 0) {
            o->frames = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end || o->frames < 1) return false;
        } else if (valued && std::strcmp(argv[i], "--warm") == 0) {
            o->warm = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end || o->warm < 0) return false;
        } else if (valued && std::strcmp(argv[i], "--rounds") == 0) {
            o->rounds = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end || o->rounds < 1 || o->rounds > 100) return false;
        } else if (valued && std::strcmp(argv[i], "--step") == 0) {
            o->step = std::strtod(argv[++i], &end);
            if (*end || !(o->step >= 0.05)) return false;
        } else if (valued && std::strcmp(argv[i], "--max") == 0) {
            o->most = std::strtod(argv[++i], &end);
            if (*end || !(o->most >= 0) || o->most > 64) return false;
        } else if (valued && std::strcmp(argv[i], "--out") == 0) {
            o->out = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// One blending's figures at one count of screens.
struct Point {
    double screens = 0, median = 0, p99 = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: %s [--frames N] [--warm N] [--rounds R] [--step S] [--max S] [--out FILE]\n",
                     argv[0]);
        return 2;
    }
    FILE* out = options.out.empty() ? nullptr : std::fopen(options.out.c_str(), "w");
    if (!options.out.empty() && !out) {
        std::fprintf(stderr, "cannot write %s\n", options.out.c_str());
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    using namespace floor_gl;
    // Vertices 0-3: the whole screen; 4-7: the lower part of it, its top
    // set for the frame's fraction of a screen.
    float corners[16] = {-1, -1, 1, -1, -1, 1, 1, 1, -1, -1, 1, -1, -1, -1, 1, -1};
    Floor f;
    if (!Open(&f, GL_NEAREST, corners, sizeof corners, GL_DYNAMIC_DRAW)) {
        std::fprintf(stderr, "no window with an OpenGL 3.3 context and program: %s\n", SDL_GetError());
        return 1;
    }
    // Unpaced, as the game's timed frames are.
    SDL_GL_SetSwapInterval(0);
    glUniform4f(f.tint, 1, 1, 1, 1);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);

    const auto drawFrame = [&](int whole, double part, GLenum destination) {
        glBindFramebuffer(GL_FRAMEBUFFER, f.target);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, destination);
        glBindTexture(GL_TEXTURE_2D, f.image);
        for (int i = 0; i < whole; ++i) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (part > 0) glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);
        // The frame into the window, opaque.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, f.frame);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        SDL_GL_SwapWindow(f.window);
    };

    struct Blending {
        const char* name;
        GLenum destination;
        std::vector<Point> points;
    } blendings[] = {{"alpha", GL_ONE_MINUS_SRC_ALPHA, {}}, {"add", GL_ONE, {}}};

    // Every round passes over every count and blending, so that what the
    // machine's other work costs falls on them all alike.
    const int counts = static_cast<int>(std::floor(options.most / options.step + 1e-9)) + 1;
    const int perRound = (options.frames + options.rounds - 1) / options.rounds;
    const int warmPerRound = (options.warm + options.rounds - 1) / options.rounds;
    std::vector<std::vector<double>> times(std::size(blendings) * std::size_t(counts));
    for (int round = 0; round < options.rounds; ++round) {
        for (int c = 0; c < counts; ++c) {
            const double screens = c * options.step;
            const int whole = static_cast<int>(std::floor(screens + 1e-9));
            const double part = screens - whole > 1e-9 ? screens - whole : 0.0;
            corners[13] = corners[15] = static_cast<float>(-1.0 + 2.0 * part);
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof corners, corners);
            for (std::size_t k = 0; k < std::size(blendings); ++k) {
                for (int i = 0; i < warmPerRound; ++i) drawFrame(whole, part, blendings[k].destination);
                std::vector<double>& t = times[std::size_t(c) * std::size(blendings) + k];
                for (int i = 0; i < perRound; ++i) {
                    const double start = Now();
                    drawFrame(whole, part, blendings[k].destination);
                    t.push_back((Now() - start) * 1e3);
                }
            }
        }
    }

    std::printf(
        "frame floor: 640 x 480 frame, N full-screen textured blended quads, shader copy into the window, swap\n");
    std::printf("wall ms per frame over %d frames after %d, in %d rounds over the counts:\n", perRound * options.rounds,
                warmPerRound * options.rounds, options.rounds);
    std::printf("  %8s %9s %9s %9s %9s\n", "screens", "alpha med", "alpha p99", "add med", "add p99");
    for (int c = 0; c < counts; ++c) {
        const double screens = c * options.step;
        std::printf("  %8.2f", screens);
        for (std::size_t k = 0; k < std::size(blendings); ++k) {
            const std::vector<double>& t = times[std::size_t(c) * std::size(blendings) + k];
            const Point p{screens, Percentile(t, 0.5), Percentile(t, 0.99)};
            blendings[k].points.push_back(p);
            std::printf(" %9.3f %9.3f", p.median, p.p99);
        }
        std::printf("\n");
    }

    std::printf("least-squares line through the medians, ms = a + b * screens:\n");
    for (const Blending& b : blendings) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const Point& p : b.points) {
            n += 1;
            sx += p.screens;
            sy += p.median;
            sxx += p.screens * p.screens;
            sxy += p.screens * p.median;
            if (out) std::fprintf(out, "%s %.3f %.4f %.4f\n", b.name, p.screens, p.median, p.p99);
        }
        const double spread = n * sxx - sx * sx;
        const double slope = spread > 0 ? (n * sxy - sx * sy) / spread : 0.0;
        const double base = (sy - slope * sx) / n;
        double worst = 0;
        for (const Point& p : b.points) worst = std::max(worst, std::fabs(p.median - (base + slope * p.screens)));
        std::printf("  %-5s a %.3f ms, b %.3f ms a screen (largest distance of a median from the line %.3f ms)\n",
                    b.name, base, slope, worst);
    }
    if (out) std::fclose(out);
    return 0;
}
