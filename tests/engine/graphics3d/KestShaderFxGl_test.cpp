// label: graphics3d
#include <string>

#include "../graphics/KestGlDeviceEnv.h"
#include "KestManagerStart.h"
#include "KestShaderFxFixtures.h"

#include "Kest3DConstants.h"
#include "KestLog.h"
#include "KestShaderFx.h"
#include "KestWorkArea.h"

namespace {

// Draws effects on the gl device and reads pixels back, so that what a pass writes and what it
// leaves behind show as colour. A test creates an effect from text, Prepare gives it a matrix and
// a texture, and the draw runs BeginScene, Begin, BeginPass, draw, EndPass, End, EndScene before
// ReadFrame. The two passes of Main open one colour channel each, so a pixel tells which of them
// reached it: 0xFFFF80 is red from one, green from the other and blue from the background. In two
// tests a fixed-function square shows that the device still draws without an effect.
struct ClipVertex {
    f32 x, y, z, u, v;
};
constexpr u32 kClipFvf = plat::kFvfXyz | 0x100;  // one pair of texture coordinates

// Positions are pixels of the 640 x 480 screen with rhw 1, so the fixed-function pipeline takes
// them without a transform. The field order has to match kScreenFvf: position, rhw, colour.
struct ScreenVertex {
    f32 x, y, z, rhw;
    u32 colour;
};
constexpr u32 kScreenFvf = plat::kFvfXyzRhw | plat::kFvfDiffuse;

const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The two-pass effect drawn on the gl device over the upper half of the
// screen (clip y from 0 up to 1).
class KestShaderFxGl : public KestGlDeviceEnv {
protected:
    void SetUp() override
    {
        KestGlDeviceEnv::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone; this check
        // keeps the effect manager from starting on a device that did not come up.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestShaderFx::Initialize));
    }
    void TearDown() override
    {
        KestShaderFx::Finalize();
        KestGlDeviceEnv::TearDown();
    }
    static KestHandle FromMemory(const std::string& text)
    {
        return KestShaderFx::CreateFromMemory(text.data(), u32(text.size()));
    }
    // Every pass of the effect over the upper half; the pass count.
    static u32 DrawUpperHalf(KestHandle h)
    {
        const ClipVertex quad[6] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, 0, 0.5f, 1, 1},
                                    {-1, 1, 0.5f, 0, 0}, {1, 0, 0.5f, 1, 1}, {-1, 0, 0.5f, 0, 1}};
        plat::GpuDevice* device = Kest3D::GetDevice();
        u32 passes = 0;
        EXPECT_TRUE(Kest3D::BeginScene());
        // When Begin fails nothing is drawn and passes stays 0, so a caller that expects 2
        // notices.
        if (KestShaderFx::Begin(h, &passes)) {
            device->SetFVF(kClipFvf);
            for (u32 p = 0; p < passes; ++p) {
                KestShaderFx::BeginPass(h, p);
                device->DrawPrimitiveUP(plat::kPtTriangleList, 2, quad, sizeof(ClipVertex));
                KestShaderFx::EndPass(h);
            }
            KestShaderFx::End(h);
        }
        Kest3D::EndScene();
        return passes;
    }
    // A fixed-function square of one colour over the lower half.
    static void DrawLowerHalf(u32 colour)
    {
        const ScreenVertex quad[6] = {{0, 240, 0, 1, colour}, {640, 240, 0, 1, colour}, {640, 480, 0, 1, colour},
                                      {0, 240, 0, 1, colour}, {640, 480, 0, 1, colour}, {0, 480, 0, 1, colour}};
        ASSERT_TRUE(Kest3D::BeginScene());
        Kest3D::GetDevice()->SetFVF(kScreenFvf);
        Kest3D::GetDevice()->DrawPrimitiveUP(plat::kPtTriangleList, 2, quad, sizeof(ScreenVertex));
        Kest3D::EndScene();
    }
    void Prepare(KestHandle h)
    {
        // Opaque green. Pass Green multiplies it by the stage 1 texture, which no test here binds,
        // so the expected 0xFF also needs stage 1 to read as 1 in green.
        green_ = Texture(1, 1, {0xFF00FF00});
        KestShaderFx::SetMatrix(h, KestShaderFx::GetParameterByName(h, "mTransform"), kIdentity);
        KestShaderFx::SetTexture(h, KestShaderFx::GetParameterByName(h, "TextureStage0"), green_);
    }
    KestHandle green_ = KEST_NONE;
};

TEST_F(KestShaderFxGl, EachPassDrawsWithItsProgramAndStatesAndEndRestoresThem)
{
    const KestHandle h = FromMemory(kFxTwoTechniques);
    ASSERT_NE(h, KEST_NONE);
    Prepare(h);
    EXPECT_EQ(DrawUpperHalf(h), 2u);
    // Red from the first pass's colour writes, green from the second's
    // texture, blue left as the background had it; the lower half untouched.
    ReadFrame();
    ExpectNear(At(320, 100), 0xFFFF80, 2, "upper half");
    ExpectNear(At(320, 400), kBackground & 0xFFFFFF, 2, "lower half");

    // Back on the fixed-function pipeline with every colour channel written.
    DrawLowerHalf(0xFF0000FF);
    ReadFrame();
    // Were pass Green's write mask of 2 still set, this pixel would keep the background's red and
    // blue.
    ExpectNear(At(320, 400), 0x0000FF, 2, "fixed-function draw after End");
}

TEST_F(KestShaderFxGl, AValueSetInsideAPassWaitsForTheCommit)
{
    const KestHandle h = FromMemory(kFxTwoTechniques);
    Prepare(h);
    const KestShaderParamHandle diffuse = KestShaderFx::GetParameterByName(h, "MaterialDiffuse");
    const f32 black[4] = {0, 0, 0, 1};
    // The two triangles meet on the line from pixel (0, 0) to (640, 240). At x 600 that line is at
    // y 225, so (600, 20) lies in the first triangle; at x 40 it is at y 15, so (40, 220) lies in
    // the second.
    const ClipVertex quad[3] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, 0, 0.5f, 1, 1}};
    const ClipVertex other[3] = {{-1, 1, 0.5f, 0, 0}, {1, 0, 0.5f, 1, 1}, {-1, 0, 0.5f, 0, 1}};
    plat::GpuDevice* device = Kest3D::GetDevice();
    u32 passes = 0;
    ASSERT_TRUE(Kest3D::BeginScene());
    ASSERT_TRUE(KestShaderFx::Begin(h, &passes));
    device->SetFVF(kClipFvf);
    KestShaderFx::BeginPass(h, 0);
    KestShaderFx::SetVector(h, diffuse, black);  // not committed: the first triangle stays red
    device->DrawPrimitiveUP(plat::kPtTriangleList, 1, quad, sizeof(ClipVertex));
    KestShaderFx::CommitChanges(h);
    device->DrawPrimitiveUP(plat::kPtTriangleList, 1, other, sizeof(ClipVertex));
    KestShaderFx::EndPass(h);
    KestShaderFx::End(h);
    Kest3D::EndScene();
    ReadFrame();
    // Pass Green does not run here, so green 0x60 and blue 0x80 are the background's own.
    ExpectNear(At(600, 20), 0xFF6080, 2, "drawn before the commit");
    ExpectNear(At(40, 220), 0x006080, 2, "drawn after the commit");
}

TEST_F(KestShaderFxGl, AnEffectKeepsDrawingAfterADeviceReset)
{
    const KestHandle h = FromMemory(kFxTwoTechniques);
    Prepare(h);
    // Nothing is set on the effect again after the reset: programs, matrix and texture all have to
    // come through it for the pixel to match.
    plat::GpuForceDeviceLost();
    Kest3D::ResetDevice(1);
    // DrawUpperHalf clears nothing itself, and the expected blue 0x80 comes from the background.
    ASSERT_TRUE(Kest3D::Clear(KestClear::Target, kBackground, 1.0f, 0, nullptr));
    EXPECT_EQ(DrawUpperHalf(h), 2u);
    ReadFrame();
    ExpectNear(At(320, 100), 0xFFFF80, 2, "upper half after the reset");
}

TEST_F(KestShaderFxGl, AShaderThatDoesNotCompileFailsWithTheCompilersMessage)
{
    StartLog();
    EXPECT_EQ(FromMemory(kFxBadGlsl), KEST_NONE);
    KestLog::Close();
    const std::string log = ReadLog();
    EXPECT_NE(log.find("Shader Compile Error [fragment F: "), std::string::npos) << log;
    EXPECT_NE(log.find("undeclared_thing"), std::string::npos) << log;
    // A fresh table hands out slot 0 first, so a failed create that kept its slot would show here.
    EXPECT_FALSE(g_workArea->shaderFx.table[0].used);
    // The device draws on with its fixed-function pipeline.
    DrawLowerHalf(0xFF0000FF);
    ReadFrame();
    ExpectNear(At(320, 400), 0x0000FF, 2, "fixed-function draw");
}

}  // namespace
