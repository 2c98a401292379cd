// label: texture
// Blits on the OpenGL device, headless: where the texels land.
#include <SDL2/SDL.h>

#include "../../platform/gpu/GpuTestVideo.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestMath.h"
#include "KestSimple.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

constexpr u32 kBackground = 0xFF206080;

class KestSimpleGl : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        ASSERT_TRUE(StartTestVideo()) << SDL_GetError();
        window_ = SDL_CreateWindow("kestsimple", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr);
        plat::SetGpuBackend("gl");
        Kest3D::Links() = {};
        KestSystem::SetScreenSize(640, 480, true);
        ASSERT_TRUE(KestFile::Initialize(&g_workArea->file));
        ASSERT_TRUE(KestMath::Initialize(&g_workArea->math));
        ASSERT_TRUE(Kest3D::Initialize(&g_workArea->d3d));
        ASSERT_TRUE(Kest3D::Start(window_, 1));
        ASSERT_TRUE(KestTexture::Initialize(&g_workArea->texture));
        ASSERT_TRUE(KestSimple::Initialize(&g_workArea->simple));
        ASSERT_TRUE(Kest3D::Clear(plat::kClearTarget, kBackground, 1.0f, 0, nullptr));
    }
    void TearDown() override
    {
        KestSimple::Finalize();
        KestTexture::Finalize();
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

TEST_F(KestSimpleGl, ABltLandsTexelForTexelWithoutBlur)
{
    const std::vector<u32> texels = Distinct();
    const KestHandle t = Texture(4, 4, texels);
    ASSERT_NE(t, KEST_NONE);
    Draw(t, {10, 20, 4, 4}, {0, 0, 4, 4}, 0xFFFFFFFF);
    ReadFrame();
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) EXPECT_EQ(At(10 + x, 20 + y), texels[y * 4 + x] & 0xFFFFFF) << x << "," << y;
    }
    // Not a pixel more.
    for (const auto& [x, y] : {std::pair{9u, 20u}, {14u, 20u}, {10u, 19u}, {10u, 24u}}) {
        EXPECT_EQ(At(x, y), kBackground & 0xFFFFFF) << x << "," << y;
    }
}

TEST_F(KestSimpleGl, AQuarterTurnAndADoubleSizeMoveTheTexelsWhereTheyBelong)
{
    const std::vector<u32> texels = Distinct();
    const KestHandle t = Texture(4, 4, texels);
    // Clockwise on the screen: texel (x, y) lands at column 3 - y, row x.
    Draw(t, {100, 100, 4, 4}, {0, 0, 4, 4}, 0xFFFFFFFF, 16384);
    // Twice the size with point sampling: every texel covers 2 x 2 pixels.
    Kest3D::SetBilinearFilter(0);
    Draw(t, {200, 100, 8, 8}, {0, 0, 4, 4}, 0xFFFFFFFF);
    ReadFrame();
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) {
            const u32 texel = texels[y * 4 + x] & 0xFFFFFF;
            EXPECT_EQ(At(100 + 3 - y, 100 + x), texel) << "turned " << x << "," << y;
            for (u32 k = 0; k < 4; ++k) {
                EXPECT_EQ(At(200 + 2 * x + k % 2, 100 + 2 * y + k / 2), texel) << "doubled " << x << "," << y;
            }
        }
    }
}

TEST_F(KestSimpleGl, TheColourModulatesAndEachBlendTypeMixesWithTheTarget)
{
    // Half-transparent texel (alpha 0x80) over the background 0x206080.
    const KestHandle t = Texture(1, 1, {0x80C04020});
    const KestHandle white = Texture(1, 1, {0xFFFFFFFF});
    const auto mix = [](u32 a, u32 b, auto f) {
        u32 out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const double x = (a >> shift & 0xFF) / 255.0, y = (b >> shift & 0xFF) / 255.0;
            double v = f(x, y);
            v = v < 0 ? 0 : v > 1 ? 1 : v;
            out |= u32(v * 255.0 + 0.5) << shift;
        }
        return out;
    };
    const double alpha = 128 / 255.0;
    struct Case {
        u32 type;
        u32 expected;
    };
    const u32 s = 0xC04020, d = kBackground & 0xFFFFFF;
    const Case cases[] = {
        {KEST_BLEND_OPAQUE, s},
        {KEST_BLEND_ALPHA, mix(s, d, [&](double x, double y) { return x * alpha + y * (1 - alpha); })},
        {KEST_BLEND_ADD, mix(s, d, [&](double x, double y) { return x * alpha + y; })},
        {KEST_BLEND_MULTIPLY, mix(s, d, [](double x, double y) { return x * y; })},
        {KEST_BLEND_INVERT, mix(s, d, [](double x, double y) { return x * (1 - y); })},
    };
    Kest3D::EnableAlphaBlend(1);
    for (const Case& c : cases) {
        Kest3D::SetBlendingType(c.type);
        Draw(t, {10.0f + 10.0f * c.type, 10, 4, 4}, {0, 0, 1, 1}, 0xFFFFFFFF);
    }
    // The vertex colour multiplies the texel.
    Kest3D::SetBlendingType(KEST_BLEND_OPAQUE);
    Draw(white, {10, 30, 4, 4}, {0, 0, 1, 1}, 0xFF8040FF);
    Draw(t, {20, 30, 4, 4}, {0, 0, 1, 1}, 0xFF808080);
    ReadFrame();
    for (const Case& c : cases) ExpectNear(At(11 + 10 * c.type, 11), c.expected, 2, "blend");
    EXPECT_EQ(At(11, 31), 0x8040FFu);
    ExpectNear(At(21, 31), 0x602010, 2, "modulated");
}

TEST_F(KestSimpleGl, AColourKeyedPictureIsTransparentWhereTheKeyWas)
{
    // A 2 x 2 PNG: magenta top left, the rest orange.
    const u32 png[4] = {0xFFFF00FF, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000};
    WriteFile("data/texture/keyed.png", "");
    ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/keyed.png"), png, 2, 2));
    const KestHandle t = KestTexture::CreateFromFile("keyed.png", 1, 0xFFFF00FF);
    ASSERT_NE(t, KEST_NONE);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KEST_BLEND_ALPHA);
    Draw(t, {50, 50, 2, 2}, {0, 0, 2, 2}, 0xFFFFFFFF);
    ReadFrame();
    EXPECT_EQ(At(50, 50), kBackground & 0xFFFFFF);
    // The kept texels, at the precision of the picture's format.
    for (const auto& [x, y] : {std::pair{51u, 50u}, {50u, 51u}, {51u, 51u}}) ExpectNear(At(x, y), 0xFF8000, 8, "kept");
}

}  // namespace
