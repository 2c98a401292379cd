// A started device on the OpenGL backend, headless (SDL's offscreen driver
// on the software renderer), with the files and the maths up, for the
// engine's tests that look at the pixels drawn. Derived fixtures start their
// classes after SetUp and end them before TearDown.
#pragma once

#include <SDL2/SDL.h>

#include "GpuTestVideo.h"

#include <gtest/gtest.h>

#include <vector>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestMath.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestTexture.h"

class KestGlEnv : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        window_ = OpenTestWindow("kestgl", 640, 480);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        plat::SetGpuBackend("gl");
        Kest3D::Links() = {};
        KestSystem::SetScreenSize(640, 480, true);
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        ASSERT_TRUE(KestStartManager(KestMath::Initialize));
        mathStarted_ = true;
        ASSERT_TRUE(KestStartManager(Kest3D::Initialize));
        ASSERT_TRUE(Kest3D::Start(window_, 1));
    }
    void TearDown() override
    {
        Kest3D::Finalize();
        Kest3D::Links() = {};
        if (mathStarted_) KestMath::Finalize();
        KestFile::Finalize();
        if (window_) SDL_DestroyWindow(window_);
        KestTestEnv::TearDown();
    }

    // One pixel of the back buffer as 0x00RRGGBB.
    static u32 Pixel(u32 x, u32 y)
    {
        void* bits = nullptr;
        i32 pitch = 0;
        plat::GpuFormat format = 0;
        u32 w = 0, h = 0;
        if (!Kest3D::LockBackBuffer(&bits, &pitch, &format, &w, &h)) {
            ADD_FAILURE() << "the back buffer did not lock";
            return 0;
        }
        EXPECT_EQ(format, plat::kFmtX8R8G8B8);
        const u32 p = static_cast<const u32*>(bits)[y * u32(pitch / 4) + x] & 0x00FFFFFF;
        Kest3D::UnlockBackBuffer();
        return p;
    }
    // The back buffer as 0x00RRGGBB words, row by row (empty if it does not
    // lock); its width in `width` when asked.
    static std::vector<u32> Screen(u32* width = nullptr)
    {
        void* bits = nullptr;
        i32 pitch = 0;
        plat::GpuFormat format = 0;
        u32 w = 0, h = 0;
        std::vector<u32> out;
        if (!Kest3D::LockBackBuffer(&bits, &pitch, &format, &w, &h)) {
            ADD_FAILURE() << "the back buffer did not lock";
            return out;
        }
        EXPECT_EQ(format, plat::kFmtX8R8G8B8);
        out.resize(size_t(w) * h);
        for (u32 y = 0; y < h; ++y) {
            const u32* row = reinterpret_cast<const u32*>(static_cast<const u8*>(bits) + size_t(y) * u32(pitch));
            for (u32 x = 0; x < w; ++x) out[size_t(y) * w + x] = row[x] & 0x00FFFFFF;
        }
        Kest3D::UnlockBackBuffer();
        if (width) *width = w;
        return out;
    }

    // A 32-bit texture of `formatCode` (a managed A8R8G8B8 one unless told)
    // holding `texels` (rows top to bottom); the texture manager must be up.
    static KestHandle Texture(u32 width, u32 height, const std::vector<u32>& texels,
                              u32 formatCode = 0x80000000u | plat::kFmtA8R8G8B8)
    {
        const KestHandle t = KestTexture::Create(width, height, formatCode);
        void* bits = nullptr;
        i32 pitch = 0;
        u32 format = 0;
        if (!KestTexture::Lock(t, &bits, &pitch, &format, nullptr, nullptr)) {
            ADD_FAILURE() << "the texture did not lock";
            return KEST_NONE;
        }
        EXPECT_EQ(format, u32(plat::kFmtA8R8G8B8));
        for (u32 y = 0; y < height; ++y) {
            u32* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + size_t(y) * u32(pitch));
            for (u32 x = 0; x < width; ++x) row[x] = texels[y * width + x];
        }
        KestTexture::Unlock(t);
        return t;
    }

    SDL_Window* window_ = nullptr;

private:
    bool mathStarted_ = false;
};
