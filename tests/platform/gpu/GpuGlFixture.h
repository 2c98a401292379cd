// The gl device made headless for pixel tests (SDL's offscreen driver on
// the software renderer), with the frame read back as 0xAARRGGBB words.
#pragma once

#include <SDL2/SDL.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "GpuTestVideo.h"
#include "platform/gpu/PlatGpu.h"

namespace gputest {

using namespace plat;

struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
};

class GlDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = OpenTestWindow("gpu test", 64, 48);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SetGpuBackend("gl");
        library_ = GpuLoadLibrary("d3d9.dll");
        ASSERT_NE(library_, nullptr);
        GpuCreateFunction create = GpuGetProcAddress(library_, "Direct3DCreate9");
        ASSERT_NE(create, nullptr);
        system_ = create(32);
        ASSERT_NE(system_, nullptr);
        MakeDevice();
    }
    // The fixture's back buffer: 64 x 48 windowed, presented at once.
    static GpuPresentParameters Parameters()
    {
        GpuPresentParameters pp{};
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 48;
        pp.backBufferFormat = kFmtX8R8G8B8;
        pp.windowed = 1;
        pp.presentationInterval = kPresentIntervalImmediate;
        return pp;
    }
    // A device on the fixture's window, drawing untransformed coloured
    // vertices without culling.
    void MakeDevice()
    {
        GpuPresentParameters pp = Parameters();
        ASSERT_EQ(system_->CreateDevice(0, kDevTypeHal, window_, 0x54, &pp, &device_), kGpuOk);
        device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
        device_->SetRenderState(kRsCullMode, kCullNone);
    }
    void TearDown() override
    {
        if (device_) device_->Release();
        if (system_) system_->Release();
        GpuFreeLibrary(library_);
        if (window_) SDL_DestroyWindow(window_);
    }

    // The frame as 0xAARRGGBB words, top row first.
    std::vector<std::uint32_t> Pixels()
    {
        GpuSurface* s = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, &s), kGpuOk);
        GpuLockedRect locked{};
        EXPECT_EQ(s->LockRect(&locked, 0), kGpuOk);
        std::vector<std::uint32_t> out(64 * 48);
        for (int y = 0; y < 48; ++y) {
            std::memcpy(&out[y * 64], static_cast<char*>(locked.bits) + y * locked.pitch, 64 * 4);
        }
        s->UnlockRect();
        s->Release();
        return out;
    }
    std::uint32_t At(int x, int y) { return Pixels()[y * 64 + x] & 0x00FFFFFF; }

    void Quad(float x0, float y0, float x1, float y1, std::uint32_t colour, bool clockwise = true)
    {
        Vertex v[4] = {{x0, y0, 0, 1, colour}, {x1, y0, 0, 1, colour}, {x1, y1, 0, 1, colour}, {x0, y1, 0, 1, colour}};
        if (!clockwise) std::swap(v[1], v[3]);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(Vertex)), kGpuOk);
    }

    // Asks a query until its answer comes, a millisecond apart, for ten
    // seconds at most; what the last ask gave.
    static GpuResult AskUntilAnswered(GpuQuery* query, void* answer, std::uint32_t size)
    {
        GpuResult r = query->GetData(answer, size, kGetDataFlush);
        for (int i = 0; i < 10000 && r == kGpuFalse; ++i) {
            usleep(1000);
            r = query->GetData(answer, size, kGetDataFlush);
        }
        return r;
    }

    SDL_Window* window_ = nullptr;
    GpuLibrary* library_ = nullptr;
    GpuSystem* system_ = nullptr;
    GpuDevice* device_ = nullptr;
};

inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

struct TexturedVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};

// A w x h texture drawn 1:1 with its top-left texel on pixel (x, y).
inline void DrawTexture(GpuDevice* device, GpuTexture* texture, float x, float y, float w, float h)
{
    device->SetTexture(0, texture);
    device->SetFVF(kFvfXyzRhw | kFvfDiffuse | 0x100);
    const TexturedVertex v[4] = {{x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                 {x + w - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                                 {x + w - 0.5f, y + h - 0.5f, 0, 1, 0xFFFFFFFF, 1, 1},
                                 {x - 0.5f, y + h - 0.5f, 0, 1, 0xFFFFFFFF, 0, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(TexturedVertex)), kGpuOk);
}

}  // namespace gputest
