// label: device
// The gl device's fixed-function pipeline drawn headless: texture stages,
// sampler addressing, transformed vertices, fog, lights, indexed draws.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GpuGlFixture.h"

namespace {

using namespace plat;
using namespace gputest;

// Drives the device through textures, stage and render states and small draws, then reads single
// pixels back with At and compares them with colours worked out by hand. At gives red, green and
// blue without alpha, so the expected values have six digits; Near stands in for an exact match
// where products round. Device state carries over from draw to draw inside a test, so the case
// loops set again whatever varies between cases. Texture keeps what it creates in textures_ and
// TearDown releases it, so a test binds the pointer it gets and must not release it. Matrix and
// Transforms serve the tests whose vertices still have to be transformed.
class GlFixedFunction : public GlDevice {
protected:
    // A 1 x 1 (or w x 1) managed texture of the given texels.
    GpuTexture* Texture(std::vector<std::uint32_t> texels)
    {
        GpuTexture* t = nullptr;
        // A failure here is only an EXPECT because gtest's ASSERT macros return without a value,
        // which a function that returns a pointer cannot do.
        EXPECT_EQ(device_->CreateTexture(std::uint32_t(texels.size()), 1, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t),
                  kGpuOk);
        GpuLockedRect locked{};
        EXPECT_EQ(t->LockRect(0, &locked, 0), kGpuOk);
        // The texture is one row high, so a single copy of width x 4 bytes fills it and the row
        // pitch never comes into play.
        std::memcpy(locked.bits, texels.data(), texels.size() * 4);
        t->UnlockRect(0);
        textures_.push_back(t);
        return t;
    }
    void TearDown() override
    {
        // The textures are released first and the base class tears its part down last, the reverse
        // of the order they were made in.
        for (GpuTexture* t : textures_) t->Release();
        GlDevice::TearDown();
    }
    // Fills m, which must hold 16 floats, with a scale and a translation. The translation sits in
    // elements 12 to 14, the fourth row, as suits row vectors multiplied from the left; with the
    // defaults it is a pure scale, and with scales of 1 the identity.
    static void Matrix(float* m, float sx, float sy, float sz, float tx = 0, float ty = 0, float tz = 0)
    {
        const float values[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, tx, ty, tz, 1};
        std::memcpy(m, values, sizeof values);
    }
    // Replaces all three matrices together, so no test draws with one left from an earlier setup.
    // Each pointer must lead to 16 floats laid out as Matrix writes them.
    void Transforms(const float* world, const float* view, const float* projection)
    {
        device_->SetTransform(kTsWorld, world);
        device_->SetTransform(kTsView, view);
        device_->SetTransform(kTsProjection, projection);
    }
    std::vector<GpuTexture*> textures_;
};

// The field order has to match the vertex format the test sets: position with rhw, diffuse colour,
// then two pairs of texture coordinates. The size, 36 bytes, is passed as the stride.
struct TwoSetVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u0, v0, u1, v1;
};

// Every case draws the same quad with the same three textures and changes only the operations and
// arguments. Stage 0 mostly passes on its texture, 0xFF8040, and stage 1 combines that with
// 0x80FF80. Stage 2 holds pure blue, so blue turning up or staying away shows whether the cascade
// got that far.
TEST_F(GlFixedFunction, StagesCombineInTheirOrderAndADisabledStageEndsTheCascade)
{
    device_->SetTexture(0, Texture({0xFFFF8040}));
    device_->SetTexture(1, Texture({0xFF80FF80}));
    device_->SetTexture(2, Texture({0xFF0000FF}));
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse | 0x200);
    device_->SetRenderState(kRsTextureFactor, 0xFF112233);
    struct Case {
        const char* name;
        std::uint32_t op0, op1, arg1, arg2, op2;
        std::uint32_t expected;
    };
    // Worked per channel. Modulate: 0xFF x 0x80, 0x80 x 0xFF and 0x40 x 0x80, each over 0xFF, give
    // 0x80, 0x80, 0x20. Subtract takes the texture from the current colour: 0xFF - 0x80 = 0x7F,
    // and the other two fall below zero and clamp to 0. Complement modulates with 0x7F007F
    // instead. The blend by an alpha of one half averages the two colours: 0xBF, 0xBF, 0x60. With
    // the first stage off, the vertex's 0x404040 comes out although later stages are set.
    const Case cases[] = {
        {"second stage disabled", kTopSelectArg1, kTopDisable, kTaTexture, kTaCurrent, kTopSelectArg1, 0xFF8040},
        {"modulate", kTopSelectArg1, kTopModulate, kTaTexture, kTaCurrent, kTopDisable, 0x808020},
        {"modulate 2x", kTopSelectArg1, kTopModulate2x, kTaTexture, kTaCurrent, kTopDisable, 0xFFFF40},
        {"add, saturated", kTopSelectArg1, kTopAdd, kTaTexture, kTaCurrent, kTopDisable, 0xFFFFC0},
        {"subtract, clamped", kTopSelectArg1, kTopSubtract, kTaCurrent, kTaTexture, kTopDisable, 0x7F0000},
        {"texture factor", kTopSelectArg1, kTopSelectArg1, kTaTFactor, kTaCurrent, kTopDisable, 0x112233},
        {"complement", kTopSelectArg1, kTopModulate, kTaTexture | kTaComplement, kTaCurrent, kTopDisable, 0x7F0020},
        {"diffuse alpha blend", kTopSelectArg1, kTopBlendDiffuseAlpha, kTaTexture, kTaCurrent, kTopDisable, 0xBFBF60},
        {"third stage on", kTopSelectArg1, kTopModulate, kTaTexture, kTaCurrent, kTopAdd, 0x8080FF},
        {"first stage disabled", kTopDisable, kTopModulate, kTaTexture, kTaCurrent, kTopAdd, 0x404040},
    };
    // The vertex colour is grey with alpha one half.
    const TwoSetVertex quad[4] = {{0, 0, 0, 1, 0x80404040, 0.5f, 0.5f, 0.5f, 0.5f},
                                  {64, 0, 0, 1, 0x80404040, 0.5f, 0.5f, 0.5f, 0.5f},
                                  {64, 48, 0, 1, 0x80404040, 0.5f, 0.5f, 0.5f, 0.5f},
                                  {0, 48, 0, 1, 0x80404040, 0.5f, 0.5f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        device_->SetTextureStageState(0, kTssColorOp, c.op0);
        device_->SetTextureStageState(1, kTssColorOp, c.op1);
        // The alpha operation goes off together with the colour operation and otherwise just
        // selects its second argument, so the cases differ in colour alone.
        device_->SetTextureStageState(1, kTssAlphaOp, c.op1 == kTopDisable ? kTopDisable : kTopSelectArg2);
        device_->SetTextureStageState(1, kTssColorArg1, c.arg1);
        device_->SetTextureStageState(1, kTssColorArg2, c.arg2);
        device_->SetTextureStageState(2, kTssColorOp, c.op2);
        device_->SetTextureStageState(2, kTssAlphaOp, c.op2 == kTopDisable ? kTopDisable : kTopSelectArg2);
        // The vertices carry coordinate sets 0 and 1 only, so the third stage is pointed at set 0.
        device_->SetTextureStageState(2, kTssTexCoordIndex, 0);
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(TwoSetVertex)), kGpuOk);
        EXPECT_TRUE(Near(At(20, 20), c.expected)) << c.name << ": " << std::hex << At(20, 20);
    }
    // A stage that reads a texture it does not have ends the cascade too.
    device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device_->SetTextureStageState(1, kTssColorOp, kTopModulate);
    device_->SetTextureStageState(1, kTssColorArg1, kTaTexture);
    device_->SetTextureStageState(2, kTssColorOp, kTopDisable);
    // Stage 1 is still set to modulate, so only the missing texture can stop it: with its texture
    // bound the pixel would be 0x808020, without it stage 0's colour stands.
    device_->SetTexture(1, nullptr);
    // The target is not cleared first. The last case left 0x404040 at the probed pixel, so the
    // expected colour has to come from this draw.
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(TwoSetVertex));
    EXPECT_TRUE(Near(At(20, 20), 0xFF8040));
}

TEST_F(GlFixedFunction, SamplerAddressModes)
{
    // The two texels split u at one half: red below it, green from there to 1. The border colour
    // is a blue found in neither, so a border sample can't be taken for a clamped one.
    device_->SetTexture(0, Texture({0xFFFF0000, 0xFF00FF00}));
    device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device_->SetSamplerState(0, kSampBorderColor, 0xFF0000FF);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse | 0x100);
    struct Case {
        std::uint32_t mode;
        std::uint32_t expected[4];
    };
    // u runs from 0 to 2 over four pixels: pixel centres at 0.25, 0.75, 1.25, 1.75.
    const Case cases[] = {
        {kTexAddressWrap, {0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00}},
        {kTexAddressClamp, {0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00}},
        {kTexAddressMirror, {0xFF0000, 0x00FF00, 0x00FF00, 0xFF0000}},
        {kTexAddressBorder, {0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF}},
    };
    // Pixel centres lie at whole coordinates, so an edge at -0.5 takes in exactly pixels 0 to 3.
    // Moved by half a pixel, the samples would fall on texel edges instead of texel centres, and
    // the exact comparison below would no longer be sure.
    const TexturedVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0.5f},
                                    {3.5f, -0.5f, 0, 1, 0xFFFFFFFF, 2, 0.5f},
                                    {3.5f, 0.5f, 0, 1, 0xFFFFFFFF, 2, 0.5f},
                                    {-0.5f, 0.5f, 0, 1, 0xFFFFFFFF, 0, 0.5f}};
    for (const Case& c : cases) {
        device_->SetSamplerState(0, kSampAddressU, c.mode);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(TexturedVertex)), kGpuOk);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(x, 0), c.expected[x]) << "mode " << c.mode << " pixel " << x;
    }
}

// Blending over and the alpha test are left out of draws whose every
// fragment has alpha one; wherever one fragment may not, they must stay.
TEST_F(GlFixedFunction, BlendingStaysWhereAFragmentMayBeTranslucent)
{
    // solid and changing start with equal texels but must be two textures: changing is rewritten
    // near the end, and solid is drawn again after that and has to be opaque still.
    GpuTexture* solid = Texture({0xFFFF0000, 0xFFFF0000});
    GpuTexture* holed = Texture({0xFFFF0000, 0x00FF0000});
    GpuTexture* changing = Texture({0xFFFF0000, 0xFFFF0000});
    // Fragments pass the test with alpha above 8. One with alpha 0 fails it, and would also blend
    // to nothing, so either way the clear colour stays; one with alpha 0x80 passes and blends half
    // and half.
    device_->SetRenderState(kRsAlphaBlendEnable, 1);
    device_->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    device_->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    device_->SetRenderState(kRsAlphaTestEnable, 1);
    device_->SetRenderState(kRsAlphaFunc, kCmpGreater);
    device_->SetRenderState(kRsAlphaRef, 8);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse | 0x100);
    // The fragment's alpha is the product of texture and vertex alpha, so either one can make it
    // translucent: an opaque texel under vertex alpha 0x80 gives 0x80.
    device_->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
    device_->SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
    struct Case {
        const char* name;
        GpuTexture* texture;
        std::uint32_t vertexColour;
        // Zero serves as the mark for clamping, so a border of 0x00000000 can't be written as a
        // case; the transparent border therefore has white in its colour bits.
        std::uint32_t border;  // 0: clamped; else the border colour u runs into
        std::uint32_t left, right;
    };
    // Over blue: the texture's two texels, u from 0 to 1 (or to 2 with a border).
    const Case cases[] = {
        {"opaque", solid, 0xFFFFFFFF, 0, 0xFF0000, 0xFF0000},
        {"translucent vertices", solid, 0x80FFFFFF, 0, 0x80007F, 0x80007F},
        {"a transparent texel", holed, 0xFFFFFFFF, 0, 0xFF0000, 0x0000FF},
        {"a transparent border", solid, 0xFFFFFFFF, 0x00FFFFFF, 0xFF0000, 0x0000FF},
        {"an opaque border", solid, 0xFFFFFFFF, 0xFF00FF00, 0xFF0000, 0x00FF00},
        {"opaque again", solid, 0xFFFFFFFF, 0, 0xFF0000, 0xFF0000},
    };
    for (const Case& c : cases) {
        device_->SetTexture(0, c.texture);
        device_->SetSamplerState(0, kSampAddressU, c.border ? kTexAddressBorder : kTexAddressClamp);
        device_->SetSamplerState(0, kSampBorderColor, c.border);
        // The two pixel centres lie a quarter and three quarters along the quad. With u up to 1
        // they sample 0.25 and 0.75, one texel each. With u up to 2 they sample 0.5, between two
        // texels that are both red in solid, and 1.5, well inside the border.
        const float u = c.border ? 2.0f : 1.0f;
        const TexturedVertex quad[4] = {{-0.5f, -0.5f, 0, 1, c.vertexColour, 0, 0.5f},
                                        {1.5f, -0.5f, 0, 1, c.vertexColour, u, 0.5f},
                                        {1.5f, 0.5f, 0, 1, c.vertexColour, u, 0.5f},
                                        {-0.5f, 0.5f, 0, 1, c.vertexColour, 0, 0.5f}};
        // Blue shows through wherever a fragment is blended or thrown away, and has to be put back
        // because the case before has drawn over both pixels.
        device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(TexturedVertex)), kGpuOk);
        EXPECT_TRUE(Near(At(0, 0), c.left)) << c.name << ": " << std::hex << At(0, 0);
        EXPECT_TRUE(Near(At(1, 0), c.right)) << c.name << ": " << std::hex << At(1, 0);
    }

    // A texture made translucent by a later update blends from then on.
    device_->SetSamplerState(0, kSampAddressU, kTexAddressClamp);
    device_->SetTexture(0, changing);
    const TexturedVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0.5f},
                                    {1.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0.5f},
                                    {1.5f, 0.5f, 0, 1, 0xFFFFFFFF, 1, 0.5f},
                                    {-0.5f, 0.5f, 0, 1, 0xFFFFFFFF, 0, 0.5f}};
    // The texture is drawn once while opaque, so whatever the device concludes about its alpha is
    // concluded before the update.
    device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(TexturedVertex)), kGpuOk);
    EXPECT_EQ(At(1, 0), 0xFF0000u);
    GpuLockedRect locked{};
    ASSERT_EQ(changing->LockRect(0, &locked, 0), kGpuOk);
    // Only the second texel changes, the one pixel 1 samples at u 0.75. The texture stays bound
    // and is not set again, so the next draw has to notice the update by itself.
    static_cast<std::uint32_t*>(locked.bits)[1] = 0x80FF0000;
    changing->UnlockRect(0);
    device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(TexturedVertex)), kGpuOk);
    EXPECT_TRUE(Near(At(1, 0), 0x80007F)) << std::hex << At(1, 0);
    // Additive blending is never left out.
    device_->SetTexture(0, solid);
    // Source and target now add up: opaque red over blue gives 0xFF00FF. Treating alpha one as
    // plain overwriting, right for the blend above, would lose the blue and give 0xFF0000.
    device_->SetRenderState(kRsDestBlend, kBlendOne);
    device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(TexturedVertex)), kGpuOk);
    EXPECT_EQ(At(0, 0), 0xFF00FFu);
}

// Pre-transformed attributes interpolate in perspective by rhw; a draw whose
// every vertex has rhw 1 goes without the divide, and one vertex of another
// rhw anywhere in the draw keeps it for the whole draw.
TEST_F(GlFixedFunction, PreTransformedAttributesFollowRhw)
{
    device_->SetTexture(0, Texture({0xFFFF0000, 0xFF00FF00}));
    device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    // Point sampling makes the change from red to green a hard edge at u one half. Linear
    // filtering would mix the two around it, and firstGreen looks for pure green.
    device_->SetSamplerState(0, kSampMagFilter, kTexFilterPoint);
    device_->SetSamplerState(0, kSampMinFilter, kTexFilterPoint);
    device_->SetSamplerState(0, kSampAddressU, kTexAddressClamp);
    device_->SetRenderState(kRsAlphaBlendEnable, 0);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse | 0x100);
    // Ten pixels wide from u 0 (red) to u 1 (green), in rows [top, top + 4).
    const auto quad = [](TexturedVertex* v, float top, float leftRhw, float rightRhw) {
        const TexturedVertex l0{-0.5f, top - 0.5f, 0, leftRhw, 0xFFFFFFFF, 0, 0.5f};
        const TexturedVertex r0{9.5f, top - 0.5f, 0, rightRhw, 0xFFFFFFFF, 1, 0.5f};
        const TexturedVertex r1{9.5f, top + 3.5f, 0, rightRhw, 0xFFFFFFFF, 1, 0.5f};
        const TexturedVertex l1{-0.5f, top + 3.5f, 0, leftRhw, 0xFFFFFFFF, 0, 0.5f};
        const TexturedVertex corners[6] = {l0, r0, r1, r1, l1, l0};
        std::memcpy(v, corners, sizeof corners);
    };
    // The first green pixel: straight, u passes one half at pixel 4.5; with
    // rhw 1 on the left and 1/4 on the right, at pixel 7.5.
    const auto firstGreen = [this](int row) {
        for (int x = 0; x < 10; ++x)
            if (At(x, row) == 0x00FF00) return x;
        return -1;
    };
    struct Case {
        const char* name;
        float rhw[2][2];  // each quad's left and right rhw
        int expected[2];
    };
    // With rhw 1 and 1/4, u at a fraction t of the width is 0.25t / (1 - 0.75t), which reaches one
    // half at t = 0.8, that is at -0.5 + 8 = 7.5; pixel 8 is the first centre past it. Equal rhw
    // values cancel out whatever their size, so one half throughout gives pixel 5 again. The last
    // two cases swap the quads, so looking at just the first or the last vertices of a draw would
    // be caught.
    const Case cases[] = {
        {"every rhw 1", {{1, 1}, {1, 1}}, {5, 5}},
        {"every rhw one half", {{0.5f, 0.5f}, {0.5f, 0.5f}}, {5, 5}},
        {"the second quad in perspective", {{1, 1}, {1, 0.25f}}, {5, 8}},
        {"the first quad in perspective", {{1, 0.25f}, {1, 1}}, {8, 5}},
    };
    for (const Case& c : cases) {
        TexturedVertex v[12];
        // Both quads go into a single draw of 12 vertices, in rows 0-3 and 4-7; rows 1 and 5 then
        // probe one each. Two draws would not show that a vertex of one quad decides for the other
        // as well.
        quad(v, 0, c.rhw[0][0], c.rhw[0][1]);
        quad(v + 6, 4, c.rhw[1][0], c.rhw[1][1]);
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 4, v, sizeof(TexturedVertex)), kGpuOk);
        EXPECT_EQ(firstGreen(1), c.expected[0]) << c.name;
        EXPECT_EQ(firstGreen(5), c.expected[1]) << c.name;
    }
}

// Has no rhw, so these vertices pass through the three matrices. Position then colour, in the
// order of the format kFvfXyz | kFvfDiffuse.
struct WorldVertex {
    float x, y, z;
    std::uint32_t colour;
};

// Only the world matrix moves anything. Were it read the other way round, the translation would
// end up in w and the quad would stay around the middle of the view.
TEST_F(GlFixedFunction, TransformedVerticesGoThroughWorldViewProjectionAsRowVectors)
{
    float world[16], identity[16], projection[16];
    Matrix(world, 1, 1, 1, 0.5f, 0.25f, 0);  // translation in the fourth row
    Matrix(identity, 1, 1, 1);
    Matrix(projection, 1, 1, 1);
    Transforms(world, identity, projection);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetFVF(kFvfXyz | kFvfDiffuse);
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    const WorldVertex quad[4] = {{-0.25f, 0.25f, 0.5f, 0xFFFFFFFF},
                                 {0.25f, 0.25f, 0.5f, 0xFFFFFFFF},
                                 {0.25f, -0.25f, 0.5f, 0xFFFFFFFF},
                                 {-0.25f, -0.25f, 0.5f, 0xFFFFFFFF}};
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(WorldVertex)), kGpuOk);
    // x 0.25..0.75 and y 0..0.5 (up) of the view: pixels 40-55, rows 12-23.
    for (int x = 38; x < 58; ++x) EXPECT_EQ(At(x, 18) != 0, x >= 40 && x < 56) << "x " << x;
    for (int y = 10; y < 26; ++y) EXPECT_EQ(At(48, y) != 0, y >= 12 && y < 24) << "y " << y;
    // Beyond the far plane nothing is drawn.
    WorldVertex far[4];
    // Same place as the white quad, but z 1.5 with w 1 lies beyond the depth range of 0 to 1. It
    // is red, so if any of it were drawn the white pixel would change.
    for (int i = 0; i < 4; ++i) far[i] = quad[i], far[i].z = 1.5f, far[i].colour = 0xFFFF0000;
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, far, sizeof(WorldVertex));
    EXPECT_EQ(At(48, 18), 0xFFFFFFu);
}

// The matrices are all the identity, so a vertex's z is its fog distance and its depth alike, and
// one depth value in a case serves both vertex and table fog.
TEST_F(GlFixedFunction, FogAtKnownDepths)
{
    float identity[16];
    Matrix(identity, 1, 1, 1);
    Transforms(identity, identity, identity);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetRenderState(kRsFogEnable, 1);
    device_->SetRenderState(kRsFogColor, 0x00FF0000);
    // Render states take 32-bit integers, so a float has to travel as its bit pattern. A plain
    // conversion would turn 0.25 into 0.
    auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    struct Case {
        const char* name;
        bool pretransformed;
        std::uint32_t table, vertex;
        float start, end, density, depth;
        std::uint32_t expected;
    };
    // White fogged with red keeps red at 0xFF, and green and blue become f x 255. Linear at 0.25
    // gives f 0.75, or 0xBF; past the end f is negative, -0.25, and clamps to 0, full fog. In
    // "table over vertex" the table's linear f is 0.25, or 0x40, while the vertex mode's
    // exponential would give about 0x78, so the result tells which one was used.
    const Case cases[] = {
        // Linear: f = (end - d) / (end - start); colour = f white + (1 - f) red.
        {"vertex linear", false, kFogNone, kFogLinear, 0.0f, 1.0f, 1.0f, 0.25f, 0xFFBFBF},
        {"vertex linear past the end", false, kFogNone, kFogLinear, 0.0f, 0.2f, 1.0f, 0.25f, 0xFF0000},
        {"table linear", false, kFogLinear, kFogNone, 0.0f, 1.0f, 1.0f, 0.5f, 0xFF8080},
        // Exp: f = e^-(d density) = e^-1; exp2: f = e^-((d density)^2) = e^-0.25.
        {"table exp", false, kFogExp, kFogNone, 0.0f, 1.0f, 2.0f, 0.5f, 0xFF5E5E},
        {"vertex exp2", false, kFogNone, kFogExp2, 0.0f, 1.0f, 1.0f, 0.5f, 0xFFC6C6},
        {"table over vertex", false, kFogLinear, kFogExp, 0.0f, 1.0f, 1.0f, 0.75f, 0xFF4040},
        {"screen depth, table linear", true, kFogLinear, kFogNone, 0.0f, 1.0f, 1.0f, 0.5f, 0xFF8080},
        {"screen, vertex fog without specular", true, kFogNone, kFogLinear, 0.0f, 1.0f, 1.0f, 0.5f, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        device_->SetRenderState(kRsFogTableMode, c.table);
        device_->SetRenderState(kRsFogVertexMode, c.vertex);
        device_->SetRenderState(kRsFogStart, bits(c.start));
        device_->SetRenderState(kRsFogEnd, bits(c.end));
        device_->SetRenderState(kRsFogDensity, bits(c.density));
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        // The pre-transformed quad is given in pixels and the other in the range -1 to 1; both
        // cover the whole view, so the same middle pixel serves for either.
        if (c.pretransformed) {
            device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
            Vertex v[4] = {{0, 0, c.depth, 1, 0xFFFFFFFF},
                           {64, 0, c.depth, 1, 0xFFFFFFFF},
                           {64, 48, c.depth, 1, 0xFFFFFFFF},
                           {0, 48, c.depth, 1, 0xFFFFFFFF}};
            ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(Vertex)), kGpuOk);
        } else {
            device_->SetFVF(kFvfXyz | kFvfDiffuse);
            const WorldVertex v[4] = {{-1, 1, c.depth, 0xFFFFFFFF},
                                      {1, 1, c.depth, 0xFFFFFFFF},
                                      {1, -1, c.depth, 0xFFFFFFFF},
                                      {-1, -1, c.depth, 0xFFFFFFFF}};
            ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(WorldVertex)), kGpuOk);
        }
        EXPECT_TRUE(Near(At(32, 24), c.expected)) << c.name << ": " << std::hex << At(32, 24);
    }
    // Fog off: the colour as it is.
    device_->SetRenderState(kRsFogEnable, 0);
    const WorldVertex v[3] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF}};
    device_->DrawPrimitiveUP(kPtTriangleList, 1, v, sizeof(WorldVertex));
    EXPECT_EQ(At(10, 10), 0xFFFFFFu);
}

// Carries a normal and no colour; with lighting on, the colour comes from the material and the
// lights alone.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};

TEST_F(GlFixedFunction, LightsGiveAmbientPlusDiffuseAndPointLightsFallOff)
{
    // The quad faces the camera (normal -z); the projection blows its
    // 0.02 x 0.02 up to the middle of the view, so every vertex lies about
    // as far from a light as the middle does.
    float identity[16], projection[16];
    Matrix(identity, 1, 1, 1);
    // 0.01 x 50 = 0.5, so the quad fills the middle half of the view each way, around the probed
    // pixel (32, 24).
    Matrix(projection, 50, 50, 0.5f);
    Transforms(identity, identity, projection);
    device_->SetRenderState(kRsLighting, 1);
    device_->SetRenderState(kRsAmbient, 0x00202020);
    device_->SetFVF(kFvfXyz | kFvfNormal);
    // Three different diffuse values let a mix-up of channels show, and the specular and emissive
    // parts are zero so that they add nothing to the sums below.
    const GpuMaterial material = {{1, 0.5f, 0.25f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    ASSERT_EQ(device_->SetMaterial(&material), kGpuOk);
    const LitVertex quad[4] = {{-0.01f, 0.01f, 0, 0, 0, -1},
                               {0.01f, 0.01f, 0, 0, 0, -1},
                               {0.01f, -0.01f, 0, 0, 0, -1},
                               {-0.01f, -0.01f, 0, 0, 0, -1}};
    struct Case {
        const char* name;
        GpuLight light;
        std::uint32_t expected;
    };
    GpuLight directional{};
    directional.type = kLightDirectional;
    directional.diffuse = {1, 1, 1, 1};
    // The direction is the way the light travels, so the vector towards it is (-0.6, 0, -0.8), and
    // its product with the normal (0, 0, -1) is 0.8. The length is 1 already.
    directional.direction = {0.6f, 0, 0.8f};  // N.L = 0.8
    GpuLight point{};
    point.type = kLightPoint;
    point.diffuse = {1, 1, 1, 1};
    point.position = {0, 0, -1};
    point.range = 10;
    point.attenuation2 = 4;  // 1 / (4 d^2) = 0.25 at distance 1
    GpuLight outOfRange = point;
    outOfRange.range = 0.5f;
    GpuLight behind = point;
    // The light is now on the far side of the quad, where N.L is -1 and counts as 0. Its range
    // still reaches the quad, so only the facing can keep it dark.
    behind.position = {0, 0, 1};
    behind.attenuation2 = 1;
    GpuLight spot = point;
    spot.type = kLightSpot;
    spot.attenuation0 = 1, spot.attenuation2 = 0;
    spot.direction = {0, 0, 1};  // at the quad: inside the inner cone
    spot.theta = 0.5f, spot.phi = 1.0f, spot.falloff = 1;
    GpuLight spotAway = spot;
    spotAway.direction = {0, 0, -1};
    // Colour = material ambient x global ambient (0x20 = 0.125) + material diffuse x N.L x attenuation.
    const Case cases[] = {
        {"directional", directional, 0xEC8653},        {"point, falling off", point, 0x604030},
        {"point, out of range", outOfRange, 0x202020}, {"point, behind the face", behind, 0x202020},
        {"spot, inside its cone", spot, 0xFF9F60},     {"spot, turned away", spotAway, 0x202020},
    };
    for (const Case& c : cases) {
        // Each case overwrites light 0, so one light at a time shines and nothing adds up across
        // cases.
        ASSERT_EQ(device_->SetLight(0, &c.light), kGpuOk);
        ASSERT_EQ(device_->LightEnable(0, true), kGpuOk);
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(LitVertex)), kGpuOk);
        EXPECT_TRUE(Near(At(32, 24), c.expected, 3)) << c.name << ": " << std::hex << At(32, 24);
    }
    // Specular, the viewer along the view axis: the halfway vector is the
    // normal, so the material's specular colour comes in whole.
    GpuLight shine = directional;
    shine.diffuse = {0, 0, 0, 0};
    shine.specular = {1, 1, 1, 1};
    shine.direction = {0, 0, 1};
    // Specular 0.5 at full strength plus ambient 0.125 makes 0.625, or 0xA0. The power of 8
    // doesn't matter here, since 1 to any power is 1.
    const GpuMaterial shiny = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, 8};
    device_->SetMaterial(&shiny);
    device_->SetLight(0, &shine);
    device_->SetRenderState(kRsSpecularEnable, 1);
    // The eye is at the origin and the quad lies in the plane z = 0, so a local viewer would see
    // the vertices edge-on and the halfway vector would leave the normal.
    device_->SetRenderState(kRsLocalViewer, 0);
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(LitVertex));
    EXPECT_TRUE(Near(At(32, 24), 0xA0A0A0, 3)) << std::hex << At(32, 24);
    // The light has no diffuse part, so with specular off just the ambient is left.
    device_->SetRenderState(kRsSpecularEnable, 0);
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(LitVertex));
    EXPECT_TRUE(Near(At(32, 24), 0x202020, 3)) << std::hex << At(32, 24);
    // Without lighting the vertex has no colour: white.
    device_->SetRenderState(kRsLighting, 0);
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, quad, sizeof(LitVertex));
    EXPECT_EQ(At(32, 24), 0xFFFFFFu);
    GpuLight bad = point;
    bad.type = 9;
    EXPECT_EQ(device_->SetLight(0, &bad), kGpuErrInvalidCall);
    // Lights are counted from 0, so kGpuMaxLights is the first index past the last one.
    EXPECT_EQ(device_->LightEnable(kGpuMaxLights, true), kGpuErrInvalidCall);
}

// Draws one quad first from the caller's memory and then from buffers, with the range checks of
// each. The two spare vertices are red and share a point, so a draw that skipped the indices or
// the base vertex would not give the expected green square.
TEST_F(GlFixedFunction, IndexedDrawsReadTheirVerticesThroughTheIndices)
{
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    // Two spare vertices first, then the quad's four.
    const Vertex v[6] = {{0, 0, 0, 1, 0xFFFF0000},   {0, 0, 0, 1, 0xFFFF0000},   {10, 10, 0, 1, 0xFF00FF00},
                         {20, 10, 0, 1, 0xFF00FF00}, {20, 20, 0, 1, 0xFF00FF00}, {10, 20, 0, 1, 0xFF00FF00}};
    const std::uint16_t indices[6] = {2, 3, 4, 2, 4, 5};
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    // The 2 and 4 promise that the indices stay within vertices 2 to 5, which they do. The refused
    // call below promises 3 to 5 for the same indices.
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(kPtTriangleList, 2, 4, 2, indices, kFmtIndex16, v, sizeof(Vertex)),
              kGpuOk);
    EXPECT_EQ(At(15, 15), 0x00FF00u);
    EXPECT_EQ(At(9, 15), 0u);
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(kPtTriangleList, 3, 3, 2, indices, kFmtIndex16, v, sizeof(Vertex)),
              kGpuErrInvalidCall);  // index 2 lies outside the promised range

    // From buffers, with a base vertex: indices 0-3 read vertices 2-5.
    GpuVertexBuffer* vb = nullptr;
    GpuIndexBuffer* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof v, kUsageWriteOnly, 0x44, kPoolDefault, &vb), kGpuOk);
    // 24 bytes are six indices of 32 bits, the wider of the two formats; the draw from memory used
    // 16 bits.
    ASSERT_EQ(device_->CreateIndexBuffer(24, kUsageWriteOnly, kFmtIndex32, kPoolDefault, &ib), kGpuOk);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), kGpuOk);
    std::memcpy(data, v, sizeof v);
    // Changes the buffer's copy only. v keeps its green, so blue on the screen proves that the
    // vertices came from the buffer.
    static_cast<Vertex*>(data)[2].colour = static_cast<Vertex*>(data)[4].colour = 0xFF0000FF;
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), kGpuOk);
    const std::uint32_t wide[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, wide, sizeof wide);
    ib->Unlock();
    device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    device_->SetIndices(ib);
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    // Base vertex 2 is added to each index, so the promised range of 0 to 3 is counted before the
    // base is added.
    ASSERT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 2, 0, 4, 0, 2), kGpuOk);
    // Vertices 2 and 4 turned blue: the quad's diagonal runs between them.
    EXPECT_TRUE(Near(At(15, 15), 0x0000FF, 16)) << std::hex << At(15, 15);
    // Nine tenths of the way from blue vertex 2 to green vertex 3, so about a tenth of blue, some
    // 26 of 255, is mixed in; the tolerance of 40 allows for it.
    EXPECT_TRUE(Near(At(19, 10), 0x00FF00, 40)) << std::hex << At(19, 10);
    // Base 3 plus index 3 asks for vertex 6 of a buffer that ends at 5. In the call after it,
    // starting at index 4 and reading six would run to 10, and there are six.
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 3, 0, 4, 0, 2), kGpuErrInvalidCall);  // past the end
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 2, 0, 4, 4, 2), kGpuErrInvalidCall);  // past the indices
    // Released while bound, the buffers leave the device with nothing to draw.
    ib->Release();
    vb->Release();
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 2, 0, 4, 0, 2), kGpuErrInvalidCall);
    // This draw uses no indices, so its failure shows that the vertex stream is gone too, not just
    // the index buffer.
    EXPECT_EQ(device_->DrawPrimitive(kPtTriangleList, 0, 1), kGpuErrInvalidCall);
}

}  // namespace
