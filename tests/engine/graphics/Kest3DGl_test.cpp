// label: device
// The device class on the OpenGL device, headless.
#include <cstdlib>

#include "Kest3D.h"
#include "KestGlEnv.h"
#include "KestWorkArea.h"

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

}  // namespace
