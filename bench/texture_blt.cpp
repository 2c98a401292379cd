// The game's main drawing call, KestTexture::Blt, through the immediate 2D
// drawer: the engine's own cost per blit on the null device (texel to UV,
// the half-pixel shift, the state caches, the buffer lock and the draw
// call), and a frame of 500 blits on the headless gl device, finished.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Kest3D.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestSimple.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

// The engine started as far as the blits need it, on one backend.
class Engine {
public:
    explicit Engine(const char* backend)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (std::string(backend) == "gl") SDL_InitSubSystem(SDL_INIT_VIDEO);
        KestSystem::ReserveWorkArea();
        KestSystem::WriteDefaults(nullptr);
        KestMemory::Initialize(&g_workArea->memory);
        KestMemory::SetWorkArea(16u << 20, false);
        KestMath::Initialize(&g_workArea->math);
        plat::SetGpuBackend(backend);
        KestSystem::SetScreenSize(640, 480, true);
        Kest3D::Initialize(&g_workArea->d3d);
        ok_ = Kest3D::Start(nullptr, 1) && KestTexture::Initialize(&g_workArea->texture) &&
              KestSimple::Initialize(&g_workArea->simple);
        texture_ = KestTexture::Create(64, 64, 0x80000000u | plat::kFmtA8R8G8B8);
        Kest3D::EnableAlphaBlend(1);
        Kest3D::SetBlendingType(KestBlendingType::Alpha);
    }
    ~Engine()
    {
        KestSimple::Finalize();
        KestTexture::Finalize();
        Kest3D::Finalize();
        KestMath::Finalize();
        KestMemory::Finalize();
        KestSystem::ReleaseWorkArea();
    }
    bool ok_ = false;
    KestHandle texture_ = KEST_NONE;
};

void Blits(KestHandle texture, int count)
{
    const KestRect src{0, 0, 32, 32};
    for (int i = 0; i < count; ++i) {
        const KestRect dst{f32((i * 37) % 600), f32((i * 53) % 440), 32, 32};
        KestTexture::BltRotate(texture, &dst, &src, 0xFFFFFFFF, i * 64);
    }
}

void BM_BltNull(benchmark::State& state)
{
    Engine engine("null");
    if (!engine.ok_) state.SkipWithError("no device");
    for (auto _ : state) {
        Blits(engine.texture_, 1);
        plat::NullGpuCalls().clear();  // the null device records every call
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BltNull);

void BM_BltFrameGl(benchmark::State& state)
{
    Engine engine("gl");
    if (!engine.ok_) state.SkipWithError("no device");
    plat::GpuQuery* fence = nullptr;
    Kest3D::GetDevice()->CreateQuery(plat::kQueryEvent, &fence);
    const int count = int(state.range(0));
    for (auto _ : state) {
        Blits(engine.texture_, count);
        fence->Issue(plat::kIssueEnd);
        u32 done = 0;
        while (fence->GetData(&done, 4, plat::kGetDataFlush) == plat::kGpuFalse) {
        }
    }
    fence->Release();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BltFrameGl)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
