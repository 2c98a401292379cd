// A started device on the OpenGL backend, headless, with the texture and
// immediate 2D classes, for tests that look at the pixels drawn.
#pragma once

#include <vector>

#include "KestGlEnv.h"
#include "KestManagerStart.h"
#include "KestSimple.h"
#include "KestSurface.h"
#include "KestTexture.h"

constexpr u32 kBackground = 0xFF206080;

class KestGlDeviceEnv : public KestGlEnv {
protected:
    void SetUp() override
    {
        KestGlEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestSurface::Initialize));
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestSimple::Initialize));
        ASSERT_TRUE(Kest3D::Clear(KestClear::Target, kBackground, 1.0f, 0, nullptr));
    }
    void TearDown() override
    {
        KestSimple::Finalize();
        KestTexture::Finalize();
        KestSurface::Finalize();
        KestGlEnv::TearDown();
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
    void ReadFrame() { frame_ = Screen(&width_); }
    u32 At(u32 x, u32 y) const { return frame_[y * width_ + x]; }
    static void ExpectNear(u32 got, u32 want, int tolerance, const char* what)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance)
                << what << std::hex << " got 0x" << got << " want 0x" << want;
        }
    }

    std::vector<u32> frame_;
    u32 width_ = 0;
};
