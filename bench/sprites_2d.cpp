// The batched 2D path under the game's heaviest kind of frame: 30,000
// textured, alpha-blended 16 x 16 sprites that move every frame.
//
// (a) The engine: one KestSprite buffer (type 1) on the OpenGL device, one
//     DrawSquare per sprite, Update, Rendering, Present, with the game's
//     16-bit depth buffer set and cleared every frame (the sprites draw
//     without depth, as the game's 2D does).
// (b) The peer: SDL2's own renderer on the same headless video driver (its
//     OpenGL renderer where the driver offers one), the same sprites as one
//     SDL_RenderGeometry call per frame with batching on, filtered
//     bilinearly as the engine's are.
//
// Both run headless in this one process, one after the other, each frame
// finished (glFinish) before the next, and print frames per second and
// their ratio (of the best rounds, and the median of each round's); the
// engine's CPU time per frame in its push and update alone (without the
// rasteriser) is printed beside them, and each run's CPU time per frame on
// its main thread and on all threads. Last, 10,000 pushes
// through the clipping path. Run: bench_sprites_2d [frames [rounds]]
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "Kest3D.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestPrimitive.h"
#include "KestSprite.h"
#include "KestSurface.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "KestWorkArea.h"

namespace {

constexpr int kSprites = 30000;
constexpr int kWarmUp = 20;
constexpr f32 kSize = 16.0f;
constexpr int kWidth = 640, kHeight = 480;

struct Mover {
    f32 x, y, dx, dy;
};

std::vector<Mover> MakeMovers()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> px(0.0f, kWidth - kSize), py(0.0f, kHeight - kSize), speed(-3.0f, 3.0f);
    std::vector<Mover> movers(kSprites);
    for (Mover& m : movers) m = {px(random), py(random), speed(random), speed(random)};
    return movers;
}

// The same movement for both: straight lines bouncing off the screen edges.
inline void Move(Mover& m)
{
    m.x += m.dx;
    m.y += m.dy;
    if (m.x < 0.0f || m.x > kWidth - kSize) m.dx = -m.dx;
    if (m.y < 0.0f || m.y > kHeight - kSize) m.dy = -m.dy;
}

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct RunFigures {
    double fps;
    double pushMs;    // thread CPU time per frame: ResetBuffer and the pushes
    double updateMs;  // thread CPU time per frame: Update
    double mainMs;    // thread CPU time per frame, the whole frame
    double allMs;     // the process's CPU time per frame (the rasteriser's threads too)
};

// CPU times of a run: on a shared machine they move far less with the load
// than frames per second do.
struct CpuClock {
    double thread = Seconds(CLOCK_THREAD_CPUTIME_ID), process = Seconds(CLOCK_PROCESS_CPUTIME_ID);
};

bool StartEngine(SDL_Window* window)
{
    if (!KestSystem::ReserveWorkArea()) return false;
    KestSystem::WriteDefaults(nullptr);
    KestSystem::SetScreenSize(kWidth, kHeight, true);
    if (!KestMemory::Initialize(&g_workArea->memory) || !KestMemory::SetWorkArea(64u << 20, false)) return false;
    plat::SetGpuBackend("gl");
    return KestMath::Initialize(&g_workArea->math) && Kest3D::Initialize(&g_workArea->d3d) &&
           Kest3D::Start(window, 1) && KestSurface::Initialize(&g_workArea->surface) &&
           KestTexture::Initialize(&g_workArea->texture) && KestPrimitive::Initialize(&g_workArea->primitive) &&
           KestSprite::Initialize(&g_workArea->sprite);
}

void StopEngine()
{
    KestSprite::Finalize();
    KestPrimitive::Finalize();
    KestTexture::Finalize();
    KestSurface::Finalize();
    Kest3D::Finalize();
    KestMath::Finalize();
    KestMemory::Finalize();
    KestSystem::ReleaseWorkArea();
}

RunFigures RunEngine(SDL_Window* window, int frames, u8 sorted)
{
    RunFigures figures{};
    if (!StartEngine(window)) {
        std::fprintf(stderr, "the engine did not start on the gl device\n");
        return figures;
    }
    const KestHandle texture = KestTexture::Create(16, 16, 3);
    KestTexture::Fill(texture, 0xC0FFFFFF);
    const KestHandle sprite = KestSprite::Create(kSprites * 6 + 1, KEST_PRIMITIVE_TYPE_TEX1, sorted);
    KestSprite::AttachTexture(sprite, 0, texture);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    // The game's depth buffer, set and cleared every frame as the game does;
    // the sprites themselves draw without depth.
    const KestHandle depth = KestSurface::CreateDepthStencil(kWidth, kHeight, KestFormatCode::Depth16);
    Kest3D::SetDepthStencilSurface(depth);
    Kest3D::SetRenderState(KestRS::ZEnable, KestZB::False);

    std::vector<Mover> movers = MakeMovers();
    const KestRect source{0, 0, 16, 16};
    double pushCpu = 0, updateCpu = 0, start = 0;
    CpuClock cpu;
    for (int frame = 0; frame < kWarmUp + frames; ++frame) {
        if (frame == kWarmUp) {
            start = Seconds(CLOCK_MONOTONIC);
            pushCpu = updateCpu = 0;
            cpu = CpuClock{};
        }
        Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, 0xFF000000, 1.0f, 0, nullptr);
        const double t0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        KestSprite::ResetBuffer(sprite);
        for (int i = 0; i < kSprites; ++i) {
            Mover& m = movers[i];
            Move(m);
            const KestRect destination{m.x, m.y, kSize, kSize};
            const KestColor colour = 0xFF000000u | (u32(i) * 2654435761u >> 8);
            KestSprite::DrawSquare(sprite, &destination, 32767.0f - f32(i & 1023), &source, colour, 1);
        }
        const double t1 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        KestSprite::Update(sprite);
        const double t2 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        pushCpu += t1 - t0;
        updateCpu += t2 - t1;
        if (Kest3D::BeginScene()) {
            KestSprite::Rendering(sprite);
            Kest3D::EndScene();
        }
        Kest3D::Present(nullptr);
        glFinish();
    }
    const double seconds = Seconds(CLOCK_MONOTONIC) - start;
    const CpuClock end;
    figures = {frames / seconds, pushCpu * 1e3 / frames, updateCpu * 1e3 / frames,
               (end.thread - cpu.thread) * 1e3 / frames, (end.process - cpu.process) * 1e3 / frames};
    if (KestPrimitive::GetRequestCount(KestSprite::GetPrimitive(sprite)) != kSprites * 6u) {
        std::fprintf(stderr, "the engine's buffer did not take every sprite\n");
    }
    KestSprite::Release(sprite);
    KestTexture::Release(texture);
    Kest3D::SetDepthStencilSurface(KEST_NONE);
    KestSurface::Release(depth);
    StopEngine();
    return figures;
}

// The peer: SDL's renderer, one geometry call of every sprite per frame.
RunFigures RunPeer(SDL_Window* window, int frames, const char** rendererName)
{
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Renderer* renderer = nullptr;
    for (const char* driver : {"opengl", "opengles2", "software"}) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer) break;
    }
    if (!renderer) {
        std::fprintf(stderr, "no SDL renderer: %s\n", SDL_GetError());
        return {};
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    *rendererName = info.name;
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 16, 16);
    std::vector<u32> texels(16 * 16, 0xC0FFFFFF);
    SDL_UpdateTexture(texture, nullptr, texels.data(), 16 * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // The engine's sprites filter bilinearly (the device's 2D defaults, which
    // the game keeps); SDL's textures sample the nearest texel unless told.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);

    std::vector<Mover> movers = MakeMovers();
    std::vector<SDL_Vertex> vertices(std::size_t(kSprites) * 4);
    std::vector<int> indices(std::size_t(kSprites) * 6);
    for (int i = 0; i < kSprites; ++i) {
        const int q[6] = {0, 1, 2, 2, 3, 0};
        for (int k = 0; k < 6; ++k) indices[std::size_t(i) * 6 + k] = i * 4 + q[k];
    }
    const bool gl = std::strncmp(info.name, "opengl", 6) == 0;
    double start = 0;
    CpuClock cpu;
    for (int frame = 0; frame < kWarmUp + frames; ++frame) {
        if (frame == kWarmUp) {
            start = Seconds(CLOCK_MONOTONIC);
            cpu = CpuClock{};
        }
        SDL_RenderClear(renderer);
        for (int i = 0; i < kSprites; ++i) {
            Mover& m = movers[i];
            Move(m);
            const u32 c = 0xFF000000u | (u32(i) * 2654435761u >> 8);
            const SDL_Color colour{Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255};
            SDL_Vertex* v = &vertices[std::size_t(i) * 4];
            v[0] = {{m.x, m.y}, colour, {0, 0}};
            v[1] = {{m.x + kSize, m.y}, colour, {1, 0}};
            v[2] = {{m.x + kSize, m.y + kSize}, colour, {1, 1}};
            v[3] = {{m.x, m.y + kSize}, colour, {0, 1}};
        }
        SDL_RenderGeometry(renderer, texture, vertices.data(), int(vertices.size()), indices.data(),
                           int(indices.size()));
        SDL_RenderPresent(renderer);
        if (gl) glFinish();
    }
    const double seconds = Seconds(CLOCK_MONOTONIC) - start;
    const CpuClock end;
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    return {frames / seconds, 0, 0, (end.thread - cpu.thread) * 1e3 / frames,
            (end.process - cpu.process) * 1e3 / frames};
}

// 10,000 triangles per frame through the clipper: a quarter inside, a
// quarter outside (trivially rejected), half crossing one or two edges.
void RunClipping()
{
    if (!KestSystem::ReserveWorkArea()) return;
    KestSystem::WriteDefaults(nullptr);
    KestSystem::SetScreenSize(kWidth, kHeight, true);
    KestMemory::Initialize(&g_workArea->memory);
    KestMemory::SetWorkArea(64u << 20, false);
    plat::SetGpuBackend("null");
    Kest3D::Initialize(&g_workArea->d3d);
    Kest3D::Start(reinterpret_cast<void*>(0x1000), 1);
    KestPrimitive::Initialize(&g_workArea->primitive);
    const KestHandle h = KestPrimitive::Create(10000 * 15 + 1, KEST_PRIMITIVE_TYPE_TEX1, 0);
    i32 rect[4] = {64, 48, 576, 432};
    Kest3D::SetClipRect2D(1, rect);

    std::mt19937 random(3);
    std::uniform_real_distribution<f32> px(-100.0f, 740.0f), py(-100.0f, 580.0f), side(8.0f, 48.0f);
    std::vector<KestVertex2D> triangles(10000 * 3);
    for (std::size_t i = 0; i < triangles.size(); i += 3) {
        const f32 x = px(random), y = py(random), s = side(random);
        const f32 corners[3][2] = {{x, y}, {x + s, y}, {x, y + s}};
        for (int k = 0; k < 3; ++k) {
            KestVertex2D& v = triangles[i + k];
            v = {};
            v.x = corners[k][0];
            v.y = corners[k][1];
            v.z = 32767.0f;
            v.rhw = 1.0f;
            v.colour = 0xFF808080u + u32(k) * 0x40;
        }
    }
    constexpr int kRounds = 200;
    // The sprites' own path without the sprite class: 30,000 quads of two
    // triangles each, one push per quad, clip off.
    Kest3D::SetClipRect2D(0, rect);
    std::vector<KestVertex2D> quads(std::size_t(kSprites) * 6);
    for (std::size_t i = 0; i < quads.size(); ++i) quads[i] = triangles[i % triangles.size()];
    for (u8 sorted : {0, 1}) {
        const KestHandle q = KestPrimitive::Create(kSprites * 6 + 1, KEST_PRIMITIVE_TYPE_TEX1, sorted);
        double push = 0, update = 0;
        for (int round = 0; round < kRounds / 4; ++round) {
            const double a = Seconds(CLOCK_THREAD_CPUTIME_ID);
            KestPrimitive::ResetBuffer(q);
            for (int i = 0; i < kSprites; ++i) KestPrimitive::Push(q, &quads[std::size_t(i) * 6], 2);
            const double b = Seconds(CLOCK_THREAD_CPUTIME_ID);
            KestPrimitive::Update(q);
            update += Seconds(CLOCK_THREAD_CPUTIME_ID) - b;
            push += b - a;
        }
        std::printf("pushes alone, %s: 30,000 quads in %.3f ms (%.1f ns per quad), update %.3f ms (null device)\n",
                    sorted ? "sorted" : "unsorted", push * 1e3 / (kRounds / 4), push * 1e9 / (kRounds / 4) / kSprites,
                    update * 1e3 / (kRounds / 4));
        KestPrimitive::Release(q);
    }
    Kest3D::SetClipRect2D(1, rect);
    const double t0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int round = 0; round < kRounds; ++round) {
        KestPrimitive::ResetBuffer(h);
        for (int i = 0; i < 10000; ++i) KestPrimitive::Push(h, &triangles[std::size_t(i) * 3], 1);
    }
    const double perRound = (Seconds(CLOCK_THREAD_CPUTIME_ID) - t0) / kRounds;
    std::printf("clipping: 10,000 pushes in %.3f ms (%.1f ns per push), %u vertices kept of the last round\n",
                perRound * 1e3, perRound * 1e9 / 10000, KestPrimitive::GetRequestCount(h));
    KestPrimitive::Release(h);
    KestPrimitive::Finalize();
    Kest3D::Finalize();
    KestMemory::Finalize();
    KestSystem::ReleaseWorkArea();
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_GL_LoadLibrary(nullptr) != 0) {
        std::fprintf(stderr, "no headless video: %s\n", SDL_GetError());
        return 1;
    }
    std::printf(
        "%d sprites of 16 x 16, textured and alpha-blended, moving; %d frames each after %d warm-up, "
        "best of %d rounds\n",
        kSprites, frames, kWarmUp, rounds);

    // The machine is shared: the three runs take turns, rounds times, and
    // the best round of each is kept.
    SDL_Window* engineWindow = SDL_CreateWindow("engine", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Window* peerWindow = SDL_CreateWindow("peer", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    RunFigures unsorted{}, sorted{}, peer{};
    const char* rendererName = "none";
    const auto keepBest = [](RunFigures& best, const RunFigures& run) {
        if (run.fps > best.fps) best.fps = run.fps;
        if (best.pushMs == 0 || run.pushMs < best.pushMs) best.pushMs = run.pushMs;
        if (best.updateMs == 0 || run.updateMs < best.updateMs) best.updateMs = run.updateMs;
        if (best.mainMs == 0 || run.mainMs < best.mainMs) best.mainMs = run.mainMs;
        if (best.allMs == 0 || run.allMs < best.allMs) best.allMs = run.allMs;
    };
    // The ratios of each round too: the three runs of a round are next to
    // each other in time, so they share the machine's load best.
    std::vector<double> unsortedRatios, sortedRatios;
    for (int round = 0; round < rounds; ++round) {
        const RunFigures u = RunEngine(engineWindow, frames, 0), s = RunEngine(engineWindow, frames, 1),
                         p = RunPeer(peerWindow, frames, &rendererName);
        keepBest(unsorted, u);
        keepBest(sorted, s);
        keepBest(peer, p);
        if (p.fps > 0) {
            unsortedRatios.push_back(u.fps / p.fps);
            sortedRatios.push_back(s.fps / p.fps);
        }
    }
    SDL_DestroyWindow(peerWindow);
    SDL_DestroyWindow(engineWindow);

    std::printf("engine, unsorted buffer: %8.1f frames/s; CPU per frame: push %.3f ms, update %.3f ms\n", unsorted.fps,
                unsorted.pushMs, unsorted.updateMs);
    std::printf("engine, sorted buffer:   %8.1f frames/s; CPU per frame: push %.3f ms, update %.3f ms\n", sorted.fps,
                sorted.pushMs, sorted.updateMs);
    std::printf("peer, SDL renderer \"%s\": %8.1f frames/s\n", rendererName, peer.fps);
    if (peer.fps > 0) {
        std::printf("ratio engine / peer: unsorted %.2f, sorted %.2f\n", unsorted.fps / peer.fps,
                    sorted.fps / peer.fps);
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const std::size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        };
        std::printf("ratio engine / peer, median of the rounds: unsorted %.2f, sorted %.2f\n", median(unsortedRatios),
                    median(sortedRatios));
    }
    // The whole frame's CPU: the main thread (vertex setup included) and
    // every thread of the process (the rasteriser's too).
    for (const auto& [name, f] : {std::pair<const char*, const RunFigures&>{"engine, unsorted", unsorted},
                                  {"engine, sorted", sorted},
                                  {"peer", peer}}) {
        std::printf("CPU per frame, %-16s main thread %7.2f ms, all threads %7.2f ms\n", name, f.mainMs, f.allMs);
    }
    RunClipping();
    SDL_Quit();
    return 0;
}
