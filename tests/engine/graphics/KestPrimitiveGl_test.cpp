// label: primitive
// The batched 2D buffers on the OpenGL device, headless: what the shapes
// and the depth order look like on the back buffer.
#include "Kest3D.h"
#include "KestGlEnv.h"
#include "KestManagerStart.h"
#include "KestPrimitive.h"
#include "KestTexture.h"
#include "KestWorkArea.h"

namespace {

class KestPrimitiveGl : public KestGlEnv {
protected:
    void SetUp() override
    {
        KestGlEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestPrimitive::Initialize));
        ASSERT_TRUE(Kest3D::Clear(KestClear::Target, 0xFF000000, 1.0f, 0, nullptr));
    }
    void TearDown() override
    {
        KestPrimitive::Finalize();
        KestTexture::Finalize();
        KestGlEnv::TearDown();
    }
    // One frame's draw of a buffer: update, then render inside a scene.
    static void Draw(KestHandle h)
    {
        KestPrimitive::Update(h);
        ASSERT_TRUE(Kest3D::BeginScene());
        KestPrimitive::Rendering(h);
        Kest3D::EndScene();
    }
};

TEST_F(KestPrimitiveGl, SquaresAndCirclesFillTheirPixels)
{
    const KestHandle h = KestPrimitive::Create(512, KEST_PRIMITIVE_TYPE_COLOUR, 0);
    ASSERT_NE(h, KEST_NONE);
    const KestRect square{100, 100, 50, 50};
    KestPrimitive::DrawSquare(h, &square, 32767.0f, 0xFFFF0000);
    KestPrimitive::DrawCircle(h, 400, 300, 32767.0f, 40, 0xFF00FF00, 32);
    KestPrimitive::DrawTriangle(h, 300, 100, 32767.0f, 30, 0xFF0000FF);
    Draw(h);
    EXPECT_EQ(Pixel(101, 101), 0xFF0000u);
    EXPECT_EQ(Pixel(148, 148), 0xFF0000u);
    EXPECT_EQ(Pixel(97, 120), 0u);
    EXPECT_EQ(Pixel(152, 120), 0u);
    EXPECT_EQ(Pixel(400, 300), 0x00FF00u);
    EXPECT_EQ(Pixel(400, 263), 0x00FF00u);
    EXPECT_EQ(Pixel(430, 330), 0u);  // outside the radius, inside the box
    EXPECT_EQ(Pixel(300, 100), 0x0000FFu);
    EXPECT_EQ(Pixel(300, 60), 0u);
}

TEST_F(KestPrimitiveGl, ASortedBufferDrawsTheNearerSquareOnTop)
{
    const KestRect farSquare{100, 100, 100, 100}, nearSquare{150, 150, 100, 100};
    for (u8 sorted : {1, 0}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COLOUR, sorted);
        // The near square is pushed first; sorted, the far one still goes
        // underneath; unsorted, the later push covers it.
        KestPrimitive::DrawSquare(h, &nearSquare, 20000.0f, 0xFF00FF00);
        KestPrimitive::DrawSquare(h, &farSquare, 40000.0f, 0xFFFF0000);
        Draw(h);
        EXPECT_EQ(Pixel(175, 175), sorted ? 0x00FF00u : 0xFF0000u);
        EXPECT_EQ(Pixel(120, 120), 0xFF0000u);
        EXPECT_EQ(Pixel(230, 230), 0x00FF00u);
        KestPrimitive::Release(h);
    }
}

TEST_F(KestPrimitiveGl, AFadeSquareBlendsAndATexturedBufferModulatesItsTexture)
{
    const KestHandle fade = KestPrimitive::Create(512, KEST_PRIMITIVE_TYPE_COLOUR, 0);
    const KestRect screen{0, 0, 640, 240};
    KestPrimitive::DrawSquare(fade, &screen, 32767.0f, 0x80FFFFFF);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    Draw(fade);
    const u32 grey = Pixel(320, 120);
    EXPECT_NEAR(int(grey & 0xFF), 0x80, 2);
    EXPECT_EQ(Pixel(320, 400), 0u);

    // A type-1 buffer with stage 0 bound: texel times vertex colour.
    const KestHandle texture = KestTexture::Create(16, 16, 3);
    ASSERT_NE(texture, KEST_NONE);
    KestTexture::Fill(texture, 0xFF20C0FF);
    const KestHandle sprites = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX1, 1);
    KestVertex2D quad[6]{};
    const f32 corners[4][4] = {{300, 300, 0, 0}, {364, 300, 1, 0}, {364, 364, 1, 1}, {300, 364, 0, 1}};
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const f32* c = corners[order[i]];
        quad[i] = {c[0], c[1], 32767.0f, 1.0f, 0xFFFFFF00, c[2], c[3], 0, 0, 0, 0, 0, 0};
    }
    ASSERT_TRUE(KestPrimitive::Push(sprites, quad, 2));
    Kest3D::SetBlendingType(KestBlendingType::Opaque);
    Kest3D::SetTexture(0, texture);
    Draw(sprites);
    Kest3D::SetTexture(0, KEST_NONE);
    EXPECT_EQ(Pixel(332, 332), 0x20C000u);  // blue cut by the vertex colour
}

}  // namespace
