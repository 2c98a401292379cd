// A started device on the OpenGL backend, headless, with the texture and
// immediate 2D classes, for tests that look at the pixels drawn.
#pragma once

#include <SDL2/SDL.h>

#include "../../platform/gpu/GpuTestVideo.h"

#include <vector>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestMath.h"
#include "KestSimple.h"
#include "KestSurface.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestTexture.h"
#include "KestWorkArea.h"

constexpr u32 kBackground = 0xFF206080;

class KestGlDeviceEnv : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        ASSERT_TRUE(StartTestVideo()) << SDL_GetError();
        window_ = SDL_CreateWindow("kestgl", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr);
        plat::SetGpuBackend("gl");
        Kest3D::Links() = {};
        KestSystem::SetScreenSize(640, 480, true);
        ASSERT_TRUE(KestFile::Initialize(&g_workArea->file));
        ASSERT_TRUE(KestMath::Initialize(&g_workArea->math));
        ASSERT_TRUE(Kest3D::Initialize(&g_workArea->d3d));
        ASSERT_TRUE(Kest3D::Start(window_, 1));
        ASSERT_TRUE(KestSurface::Initialize(&g_workArea->surface));
        ASSERT_TRUE(KestTexture::Initialize(&g_workArea->texture));
        ASSERT_TRUE(KestSimple::Initialize(&g_workArea->simple));
        ASSERT_TRUE(Kest3D::Clear(plat::kClearTarget, kBackground, 1.0f, 0, nullptr));
    }
    void TearDown() override
    {
        KestSimple::Finalize();
        KestTexture::Finalize();
        KestSurface::Finalize();
        Kest3D::Finalize();
        KestMath::Finalize();
        if (window_) SDL_DestroyWindow(window_);
        KestTestEnv::TearDown();
    }

    // A managed 32-bit texture holding `texels` (rows top to bottom).
    static KestHandle Texture(u32 width, u32 height, const std::vector<u32>& texels)
    {
        const KestHandle t = KestTexture::Create(width, height, 0x80000000u | plat::kFmtA8R8G8B8);
        void* bits = nullptr;
        i32 pitch = 0;
        if (!KestTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr)) return KEST_NONE;
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                static_cast<u32*>(bits)[y * u32(pitch / 4) + x] = texels[y * width + x];
            }
        }
        KestTexture::Unlock(t);
        return t;
    }
    // Sixteen texels, each its own colour.
    static std::vector<u32> Distinct()
    {
        std::vector<u32> texels;
        for (u32 i = 0; i < 16; ++i) texels.push_back(0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | (i * 7));
        return texels;
    }
    static void Draw(KestHandle t, const KestRect& dst, const KestRect& src, KestColor colour, i32 angle = 0)
    {
        ASSERT_TRUE(Kest3D::BeginScene());
        KestTexture::BltRotate(t, &dst, &src, colour, angle);
        Kest3D::EndScene();
    }
    // The back buffer as 0x00RRGGBB, read once.
    void ReadFrame()
    {
        void* bits = nullptr;
        i32 pitch = 0;
        plat::GpuFormat format = 0;
        u32 w = 0, h = 0;
        ASSERT_TRUE(Kest3D::LockBackBuffer(&bits, &pitch, &format, &w, &h));
        frame_.assign(w * h, 0);
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w; ++x)
                frame_[y * w + x] = static_cast<const u32*>(bits)[y * u32(pitch / 4) + x] & 0xFFFFFF;
        }
        width_ = w;
        Kest3D::UnlockBackBuffer();
    }
    u32 At(u32 x, u32 y) const { return frame_[y * width_ + x]; }
    static void ExpectNear(u32 got, u32 want, int tolerance, const char* what)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance)
                << what << std::hex << " got 0x" << got << " want 0x" << want;
        }
    }

    SDL_Window* window_ = nullptr;
    std::vector<u32> frame_;
    u32 width_ = 0;
};
