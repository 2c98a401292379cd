// The fixture of the sprite pixel tests: the OpenGL device on a hidden
// window of SDL's offscreen driver, the texture, primitive and sprite
// managers up, the start-up offsets set, and the back buffer read back.
#pragma once

#include <SDL2/SDL.h>

#include "../../platform/gpu/GpuTestVideo.h"

#include <gtest/gtest.h>

#include <vector>

#include "KestSpriteTestEnv.h"

class KestSpriteGlEnv : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        ASSERT_TRUE(StartTestVideo()) << SDL_GetError();
        window_ = SDL_CreateWindow("sprite", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr);
        plat::SetGpuBackend("gl");
        Kest3D::Links() = {};
        KestSystem::SetScreenSize(640, 480, true);
        ASSERT_TRUE(KestMath::Initialize(&g_workArea->math));
        ASSERT_TRUE(Kest3D::Initialize(&g_workArea->d3d));
        ASSERT_TRUE(Kest3D::Start(window_, 1));
        ASSERT_TRUE(StartSpriteManagers());
        Kest3D::EnableAlphaBlend(1);
        Kest3D::SetBlendingType(KEST_BLEND_ALPHA);
        ASSERT_TRUE(Kest3D::Clear(plat::kClearTarget, 0xFF000000, 1.0f, 0, nullptr));
    }
    void TearDown() override
    {
        StopSpriteManagers();
        if (window_) SDL_DestroyWindow(window_);
        KestTestEnv::TearDown();
    }
    // The back buffer as 0xRRGGBB words, row by row.
    std::vector<u32> Screen()
    {
        void* bits = nullptr;
        i32 pitch = 0;
        plat::GpuFormat format = 0;
        u32 w = 0, h = 0;
        std::vector<u32> out;
        if (!Kest3D::LockBackBuffer(&bits, &pitch, &format, &w, &h)) return out;
        EXPECT_EQ(format, plat::kFmtX8R8G8B8);
        out.resize(size_t(w) * h);
        for (u32 y = 0; y < h; ++y) {
            const u32* row = reinterpret_cast<const u32*>(static_cast<const u8*>(bits) + size_t(y) * u32(pitch));
            for (u32 x = 0; x < w; ++x) out[size_t(y) * w + x] = row[x] & 0x00FFFFFF;
        }
        Kest3D::UnlockBackBuffer();
        return out;
    }
    SDL_Window* window_ = nullptr;
};
