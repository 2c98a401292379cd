// The gl device's 2D path on the headless software renderer: a frame of
// separate textured quads (the immediate blits, one draw each, with the
// stage textures bound before every draw as the engine does) and a frame
// of 30,000 sprites in one batched triangle list.
//
// One iteration is one frame, finished (an event query waited for), so the
// figures hold the rasterisation as well as the device's own cost per draw.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gpu/PlatGpu.h"

namespace {

using namespace plat;

// Thirteen four-byte members, 52 bytes in all. Both draws pass sizeof(Vertex2D) as the stride, so
// the layout must stay in step with the format code given to SetFVF and CreateVertexBuffer.
struct Vertex2D {
    float x, y, z, rhw;
    std::uint32_t colour;
    float uv[8];
};

class Device {
public:
    Device()
    {
        // The last argument 0 keeps a driver already chosen in the environment. It must come
        // before SDL_InitSubSystem, which reads the variable.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SetGpuBackend("gl");
        library_ = GpuLoadLibrary("d3d9.dll");
        system_ = GpuGetProcAddress(library_, "Direct3DCreate9")(32);
        GpuPresentParameters pp{
            640, 480, kFmtX8R8G8B8, 1, 0, 0, kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, kPresentIntervalImmediate};
        system_->CreateDevice(0, kDevTypeHal, nullptr, 0x54, &pp, &device_);
        device_->CreateTexture(64, 64, 1, 0, kFmtA8R8G8B8, kPoolManaged, &texture_);
        GpuLockedRect locked{};
        texture_->LockRect(0, &locked, 0);
        // i stays below 4096, so the exclusive or changes only the low 12 bits: texel 1 is
        // 0x80FFFFFE. The top byte, alpha, stays 0x80, so every texel is half transparent and has
        // to be blended.
        for (int i = 0; i < 64 * 64; ++i) static_cast<std::uint32_t*>(locked.bits)[i] = 0x80FFFFFFu ^ std::uint32_t(i);
        texture_->UnlockRect(0);
        device_->CreateQuery(kQueryEvent, &fence_);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetRenderState(kRsAlphaBlendEnable, 1);
        device_->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        device_->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
        device_->SetFVF(0x444);
    }
    ~Device()
    {
        // The device's objects go before the device, and the library last, since the others came
        // out of it.
        fence_->Release();
        texture_->Release();
        device_->Release();
        system_->Release();
        GpuFreeLibrary(library_);
    }
    // Spins until the event query stops answering kGpuFalse; any other result ends the wait. The
    // flush flag submits pending commands, without which the event might never be reached.
    void Finish()
    {
        fence_->Issue(kIssueEnd);
        std::uint32_t done = 0;
        while (fence_->GetData(&done, 4, kGetDataFlush) == kGpuFalse) {
        }
    }
    GpuDevice* device_ = nullptr;
    GpuTexture* texture_ = nullptr;

private:
    GpuLibrary* library_ = nullptr;
    GpuSystem* system_ = nullptr;
    GpuQuery* fence_ = nullptr;
};

// Built on the first call and shared by both benchmarks, so render states and bound textures carry
// over from one to the other.
Device& TheDevice()
{
    static Device device;
    return device;
}

// Corners run round the square from the top left, as a triangle fan needs. The half pixel taken
// off lines texels up with pixel centres: x 37 and size 32 span 36.5 to 68.5.
void Quad(Vertex2D* v, float x, float y, float size)
{
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i] = Vertex2D{x + corners[i][0] * size - 0.5f, y + corners[i][1] * size - 0.5f, 0, 1, 0xFFFFFFFF, {}};
        v[i].uv[0] = corners[i][0], v[i].uv[1] = corners[i][1];
    }
}

void BM_SeparateBlits(benchmark::State& state)
{
    Device& d = TheDevice();
    const int count = int(state.range(0));
    Vertex2D v[4];
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            d.device_->SetTexture(0, d.texture_);
            for (std::uint32_t s = 1; s < 4; ++s) d.device_->SetTexture(s, nullptr);
            // The remainders keep each quad on the 640 by 480 target: at most 599 + 32 across and
            // 439 + 32 down.
            Quad(v, float((i * 37) % 600), float((i * 53) % 440), 32);
            d.device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(Vertex2D));
        }
        d.Finish();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SeparateBlits)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_BatchedSprites(benchmark::State& state)
{
    Device& d = TheDevice();
    const int count = int(state.range(0));
    std::vector<Vertex2D> triangles(std::size_t(count) * 6);
    for (int i = 0; i < count; ++i) {
        Vertex2D q[4];
        Quad(q, float((i * 37) % 630), float((i * 53) % 470), 8);
        Vertex2D* t = &triangles[std::size_t(i) * 6];
        // A list shares no vertices, so the corners on the diagonal, 0 and 2, are written twice.
        t[0] = q[0], t[1] = q[1], t[2] = q[2], t[3] = q[0], t[4] = q[2], t[5] = q[3];
    }
    GpuVertexBuffer* buffer = nullptr;
    const auto bytes = std::uint32_t(triangles.size() * sizeof(Vertex2D));
    d.device_->CreateVertexBuffer(bytes, kUsageDynamic | kUsageWriteOnly, 0x444, kPoolDefault, &buffer);
    for (auto _ : state) {
        void* data = nullptr;
        // Discarding the old contents spares a wait for the previous frame's draw, and is allowed
        // because the whole buffer is rewritten.
        buffer->Lock(0, bytes, &data, kLockDiscard);
        std::memcpy(data, triangles.data(), bytes);
        buffer->Unlock();
        for (std::uint32_t s = 0; s < 4; ++s) d.device_->SetTexture(s, s == 0 ? d.texture_ : nullptr);
        d.device_->SetStreamSource(0, buffer, 0, sizeof(Vertex2D));
        d.device_->DrawPrimitive(kPtTriangleList, 0, std::uint32_t(count) * 2);
        d.Finish();
    }
    buffer->Release();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BatchedSprites)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
