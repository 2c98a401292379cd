// label: device
// The device class on the OpenGL device, headless.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestGlEnv.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

struct Vertex {
    f32 x, y, z, rhw;
    u32 colour;
};

class Kest3DGl : public KestGlEnv {};

TEST_F(Kest3DGl, StartedDeviceClearsAndBlendsThroughTheCaches)
{
    // The start-up cleared the target to colour 0.
    EXPECT_EQ(Pixel(100, 100), 0u);
    ASSERT_TRUE(Kest3D::Clear(KestClear::Target, 0xFF204060, 1.0f, 0, nullptr));
    EXPECT_EQ(Pixel(639, 479), 0x204060u);

    // Alpha blending is on from the start; an additive quad adds red.
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Add);
    ASSERT_TRUE(Kest3D::BeginScene());
    const Vertex quad[4] = {{99.5f, 99.5f, 0, 1, 0xFFFF0000},
                            {199.5f, 99.5f, 0, 1, 0xFFFF0000},
                            {199.5f, 199.5f, 0, 1, 0xFFFF0000},
                            {99.5f, 199.5f, 0, 1, 0xFFFF0000}};
    plat::GpuDevice* device = Kest3D::GetDevice();
    device->SetFVF(plat::kFvfXyzRhw | plat::kFvfDiffuse);
    device->DrawPrimitiveUP(plat::kPtTriangleFan, 2, quad, sizeof(Vertex));
    Kest3D::EndScene();
    EXPECT_EQ(Pixel(100, 100), 0xFF4060u);
    EXPECT_EQ(Pixel(199, 199), 0xFF4060u);
    EXPECT_EQ(Pixel(200, 150), 0x204060u);
    Kest3D::Present(nullptr);
}

TEST_F(Kest3DGl, AForcedLossIsRecoveredByPresent)
{
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);  // lost and at once reset
    EXPECT_EQ(Kest3D::GetDevice()->TestCooperativeLevel(), plat::kGpuOk);
    // The restore sent the cached blend factors to the reset device: a
    // half-transparent quad blends instead of replacing.
    Kest3D::Clear(KestClear::Target, 0xFF000000, 1.0f, 0, nullptr);
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0x80FFFFFF},
                            {639.5f, -0.5f, 0, 1, 0x80FFFFFF},
                            {639.5f, 479.5f, 0, 1, 0x80FFFFFF},
                            {-0.5f, 479.5f, 0, 1, 0x80FFFFFF}};
    Kest3D::GetDevice()->SetFVF(plat::kFvfXyzRhw | plat::kFvfDiffuse);
    Kest3D::GetDevice()->DrawPrimitiveUP(plat::kPtTriangleFan, 2, quad, sizeof(Vertex));
    const u32 p = Pixel(320, 240);
    EXPECT_NEAR(int(p & 0xFF), 0x80, 2);
}

// Debug text lands on the back buffer when its bracket closes: the cells of
// the text filled with the background colour, the glyphs in the text
// colour, nothing outside the cells touched. Outside the bracket the text
// calls do nothing; a second open while one is open fails.
TEST_F(Kest3DGl, DebugTextIsDrawnOnTheBackBuffer)
{
    EXPECT_EQ(Kest3D::DebugText(0, 0, 0xFFFFFF, 0, "closed"), 0);
    Kest3D::EndDebugText();
    ASSERT_TRUE(Kest3D::Clear(KestClear::Target, 0xFF000000, 1.0f, 0, nullptr));
    ASSERT_TRUE(Kest3D::BeginDebugText("ＭＳ ゴシック", 16));
    EXPECT_FALSE(Kest3D::BeginDebugText("ＭＳ ゴシック", 16));
    // GDI colours are 0x00BBGGRR: yellow text on blue.
    EXPECT_EQ(Kest3D::DebugText(20, 30, 0x0000FFFF, 0x00FF0000, "FPS %d / %s", 60, "ok"), 1);
    Kest3D::EndDebugText();
    EXPECT_EQ(Kest3D::DebugText(0, 0, 0xFFFFFF, 0, "closed again"), 0);

    u32 width = 0;
    const std::vector<u32> screen = Screen(&width);
    ASSERT_EQ(width, 640u);
    if (const char* dir = std::getenv("KEST_TEST_SHOTS")) {
        std::vector<u32> opaque(screen);
        for (u32& p : opaque) p |= 0xFF000000u;
        plat::GpuWritePng(std::string(dir) + "/debug_text.png", opaque.data(), 640, 480);
    }
    // The cells of the eleven characters of "FPS 60 / ok", 16 pixels high.
    u32 left = 640, right = 0, top = 480, bottom = 0, ink = 0, stray = 0;
    for (u32 y = 0; y < 480; ++y) {
        for (u32 x = 0; x < 640; ++x) {
            const u32 p = screen[y * 640 + x];
            if (p == 0) continue;
            left = std::min(left, x), right = std::max(right, x + 1);
            top = std::min(top, y), bottom = std::max(bottom, y + 1);
            if ((p >> 16 & 0xFF) >= 0x80) ++ink;  // more text than background
            // Every touched pixel blends yellow over blue.
            if ((p >> 16 & 0xFF) != (p >> 8 & 0xFF) || (p >> 16 & 0xFF) + (p & 0xFF) < 250) ++stray;
        }
    }
    EXPECT_EQ(left, 20u);
    EXPECT_EQ(top, 30u);
    EXPECT_EQ(bottom, 46u);
    EXPECT_NEAR(int(right - left), 11 * 8, 11);
    EXPECT_GT(ink, 60u);
    EXPECT_EQ(stray, 0u);
    EXPECT_EQ(screen[30 * 640 + 20], 0x0000FFu);  // the cell above the ink
}

}  // namespace
