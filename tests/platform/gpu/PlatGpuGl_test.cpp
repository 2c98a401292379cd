// label: device
// The gl backend drawn headless (SDL's offscreen driver on the software
// renderer) and read back pixel by pixel.
#include <SDL2/SDL.h>

#include <gtest/gtest.h>
#include "GpuGlFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gpu/PlatGpu.h"
#include "platform/gpu/PlatGpuFragments.h"
#include "platform/gpu/PlatGpuShot.h"
#include "platform/gpu/gl/PlatGpuGlDevice.h"
#include "platform/gpu/gl/PlatGpuGlWarmUp.h"

#include <malloc.h>
#include <png.h>
#include <unistd.h>

#include <string>

namespace {

using namespace plat;
using namespace gputest;

TEST_F(GlDevice, ClearFillsTheWholeTargetOrOneRectangle)
{
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF336699, 1.0f, 0), kGpuOk);
    const GpuRect r = {10, 5, 20, 8};
    ASSERT_EQ(device_->Clear(1, &r, kClearTarget, 0xFF00FF00, 1.0f, 0), kGpuOk);
    const std::vector<std::uint32_t> p = Pixels();
    EXPECT_EQ(p[0], 0xFF336699u);
    EXPECT_EQ(p[5 * 64 + 10], 0xFF00FF00u);
    EXPECT_EQ(p[7 * 64 + 19], 0xFF00FF00u);
    EXPECT_EQ(p[8 * 64 + 19], 0xFF336699u);
    EXPECT_EQ(p[7 * 64 + 20], 0xFF336699u);
    // Without a depth buffer a depth clear fails whole.
    EXPECT_EQ(device_->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0, 1.0f, 0), kGpuErrInvalidCall);
}

TEST_F(GlDevice, PreTransformedQuadsCoverExactlyTheirPixels)
{
    // Pixel centres lie on integer coordinates: a quad from 10 to 20 covers
    // pixels 10 to 19, and so does the same quad shifted by half a pixel.
    for (float shift : {0.0f, -0.5f}) {
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        Quad(10 + shift, 4 + shift, 20 + shift, 8 + shift, 0xFFFFFFFF);
        const std::vector<std::uint32_t> p = Pixels();
        auto lit = [&](int x, int y) { return (p[y * 64 + x] & 0xFFFFFF) == 0xFFFFFF; };
        for (int x = 8; x < 22; ++x) {
            EXPECT_EQ(lit(x, 5), x >= 10 && x <= 19) << "x " << x << " shift " << shift;
        }
        for (int y = 2; y < 10; ++y) {
            EXPECT_EQ(lit(12, y), y >= 4 && y <= 7) << "y " << y << " shift " << shift;
        }
    }
}

TEST_F(GlDevice, VertexColoursAreBgraAndInterpolated)
{
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    Vertex v[3] = {{0, 0, 0, 1, 0xFFFF0000}, {64, 0, 0, 1, 0xFFFF0000}, {0, 48, 0, 1, 0xFF0000FF}};
    device_->DrawPrimitiveUP(kPtTriangleList, 1, v, sizeof(Vertex));
    EXPECT_TRUE(Near(At(1, 0), 0xFF0000, 8));
    const std::uint32_t mid = At(1, 24);
    EXPECT_TRUE(Near(mid, 0x800080, 8)) << std::hex << mid;
}

TEST_F(GlDevice, TheFiveBlendTypes)
{
    struct Case {
        std::uint32_t src, dest, expected;
    };
    // Background grey 0x80, source red with alpha 0x80.
    const Case cases[] = {
        {kBlendOne, kBlendZero, 0xFF0000},          {kBlendSrcAlpha, kBlendInvSrcAlpha, 0xBF4040},
        {kBlendSrcAlpha, kBlendOne, 0xFF8080},      {kBlendZero, kBlendSrcColor, 0x800000},
        {kBlendInvDestColor, kBlendZero, 0x7F0000},
    };
    device_->SetRenderState(kRsAlphaBlendEnable, 1);
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, kClearTarget, 0xFF808080, 1.0f, 0);
        device_->SetRenderState(kRsSrcBlend, c.src);
        device_->SetRenderState(kRsDestBlend, c.dest);
        Quad(0, 0, 64, 48, 0x80FF0000);
        const std::uint32_t got = At(30, 20);
        EXPECT_TRUE(Near(got, c.expected)) << std::hex << got << " for " << c.expected;
    }
}

TEST_F(GlDevice, AlphaTestDropsAlphaEightAndKeepsNine)
{
    device_->SetRenderState(kRsAlphaTestEnable, 1);
    device_->SetRenderState(kRsAlphaFunc, kCmpGreater);
    device_->SetRenderState(kRsAlphaRef, 8);
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    Quad(0, 0, 32, 48, 0x08FFFFFF);
    Quad(32, 0, 64, 48, 0x09FFFFFF);
    EXPECT_EQ(At(10, 10), 0u);
    EXPECT_EQ(At(40, 10), 0xFFFFFFu);
}

TEST_F(GlDevice, CullingGoesByTheWindingOnScreen)
{
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(kRsCullMode, kCullCCW);
    Quad(0, 0, 32, 48, 0xFFFFFFFF, true);
    Quad(32, 0, 64, 48, 0xFFFFFFFF, false);
    EXPECT_EQ(At(10, 10), 0xFFFFFFu);  // clockwise survives
    EXPECT_EQ(At(40, 10), 0u);         // counter-clockwise is culled
    device_->SetRenderState(kRsCullMode, kCullCW);
    Quad(32, 0, 64, 48, 0xFFFFFFFF, false);
    EXPECT_EQ(At(40, 10), 0xFFFFFFu);
}

TEST_F(GlDevice, DepthTestAndWriteAgainstTheDepthSurface)
{
    GpuSurface* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(64, 48, kFmtD16, 0, 0, true, &depth), kGpuOk);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), kGpuOk);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0), kGpuOk);
    device_->SetRenderState(kRsZEnable, kZbTrue);
    auto quad = [&](float z, std::uint32_t colour) {
        Vertex v[4] = {{0, 0, z, 1, colour}, {64, 0, z, 1, colour}, {64, 48, z, 1, colour}, {0, 48, z, 1, colour}};
        device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(Vertex));
    };
    quad(0.5f, 0xFF00FF00);
    quad(0.7f, 0xFFFF0000);  // farther: hidden
    EXPECT_EQ(At(5, 5), 0x00FF00u);
    quad(0.3f, 0xFF0000FF);  // nearer: drawn
    EXPECT_EQ(At(5, 5), 0x0000FFu);
    device_->SetRenderState(kRsZWriteEnable, 0);
    quad(0.2f, 0xFFFFFFFF);
    quad(0.25f, 0xFF00FF00);  // passes: the white quad wrote no depth
    EXPECT_EQ(At(5, 5), 0x00FF00u);
    // A live depth surface refuses the reset; released, the reset goes on.
    GpuPresentParameters pp{64, 48, kFmtX8R8G8B8, 1, 0, 0, kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(device_->Reset(&pp), kGpuErrInvalidCall);
    depth->Release();
    EXPECT_EQ(device_->Reset(&pp), kGpuOk);
}

// The offscreen display has one mode, its desktop's, larger than the frame:
// full screen takes it, and the frame is drawn all the same.
TEST_F(GlDevice, FullScreenTakesTheDisplayModeThatHoldsTheFrameAndAWindowGivesItBack)
{
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    GpuPresentParameters pp = Parameters();
    pp.windowed = 0;
    ASSERT_EQ(device_->Reset(&pp), kGpuOk);
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN));
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetWindowDisplayMode(window_, &mode), 0) << SDL_GetError();
    EXPECT_EQ(mode.w, desktop.w);
    EXPECT_EQ(mode.h, desktop.h);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    EXPECT_EQ(w, desktop.w);
    EXPECT_EQ(h, desktop.h);
    device_->Clear(0, nullptr, kClearTarget, 0xFF123456, 1.0f, 0);
    EXPECT_EQ(At(5, 5), 0x123456u);

    pp.windowed = 1;
    ASSERT_EQ(device_->Reset(&pp), kGpuOk);
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    SDL_GetWindowSize(window_, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

TEST_F(GlDevice, DrawsWithoutDepthLeaveTheDepthBufferToTheDrawsAndClearsThatUseIt)
{
    GpuSurface* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(64, 48, kFmtD16, 0, 0, true, &depth), kGpuOk);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), kGpuOk);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0), kGpuOk);
    auto quad = [&](float x0, float x1, float z, std::uint32_t colour) {
        Vertex v[4] = {{x0, 0, z, 1, colour}, {x1, 0, z, 1, colour}, {x1, 48, z, 1, colour}, {x0, 48, z, 1, colour}};
        device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(Vertex));
    };
    device_->SetRenderState(kRsZEnable, kZbTrue);
    quad(0, 32, 0.3f, 0xFF0000FF);  // the left half's depth becomes 0.3
    // A 2D draw over everything, then depth again: the left half's depth
    // is still there and hides the farther quad.
    device_->SetRenderState(kRsZEnable, kZbFalse);
    quad(0, 64, 0.9f, 0xFFFFFFFF);
    device_->SetRenderState(kRsZEnable, kZbTrue);
    quad(0, 64, 0.5f, 0xFFFF0000);
    EXPECT_EQ(At(10, 10), 0xFFFFFFu);
    EXPECT_EQ(At(50, 10), 0xFF0000u);
    // A depth clear after a draw without depth reaches the depth buffer.
    device_->SetRenderState(kRsZEnable, kZbFalse);
    quad(0, 64, 0.9f, 0xFF00FF00);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearZBuffer, 0, 0.0f, 0), kGpuOk);
    device_->SetRenderState(kRsZEnable, kZbTrue);
    quad(0, 64, 0.5f, 0xFFFF0000);
    EXPECT_EQ(At(50, 10), 0x00FF00u);
    device_->SetDepthStencilSurface(nullptr);
    depth->Release();
}

TEST_F(GlDevice, ATextureBlittedOneToOneLandsOnExactPixelsEvenFiltered)
{
    GpuTexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kGpuOk);
    GpuLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, 0), kGpuOk);
    auto* t = static_cast<std::uint32_t*>(locked.bits);
    EXPECT_EQ(t[0], 0u);  // new textures are transparent black
    t[0] = 0xFFFF0000, t[1] = 0xFF00FF00, t[2] = 0xFF0000FF, t[3] = 0xFFFFFFFF;
    texture->UnlockRect(0);
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, kTssColorOp, kTopModulate);
    device_->SetTextureStageState(0, kTssColorArg1, kTaTexture);
    device_->SetSamplerState(0, kSampMagFilter, kTexFilterLinear);
    device_->SetSamplerState(0, kSampMinFilter, kTexFilterLinear);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse | 0x100);
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    // The quad's corners half a pixel up and left: texel centres fall on
    // pixel centres, so even a linear filter gives the texels as they are.
    const TexturedVertex v[4] = {{9.5f, 9.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                 {11.5f, 9.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                                 {11.5f, 11.5f, 0, 1, 0xFFFFFFFF, 1, 1},
                                 {9.5f, 11.5f, 0, 1, 0xFFFFFFFF, 0, 1}};
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(TexturedVertex)), kGpuOk);
    EXPECT_EQ(At(10, 10), 0xFF0000u);
    EXPECT_EQ(At(11, 10), 0x00FF00u);
    EXPECT_EQ(At(10, 11), 0x0000FFu);
    EXPECT_EQ(At(11, 11), 0xFFFFFFu);
    EXPECT_EQ(At(12, 11), 0u);
    // Modulated by the vertex colour; unbound, the vertex colour alone.
    TexturedVertex half[4];
    for (int i = 0; i < 4; ++i) half[i] = v[i], half[i].colour = 0xFF808080;
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, half, sizeof(TexturedVertex));
    EXPECT_TRUE(Near(At(11, 11), 0x808080));
    device_->SetTexture(0, nullptr);
    for (int i = 0; i < 4; ++i) half[i].colour = 0xFF123456;
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, half, sizeof(TexturedVertex));
    EXPECT_EQ(At(10, 10), 0x123456u);
    texture->Release();
}

// A linearly filtered draw that puts a texel centre on every pixel centre
// is sampled by nearest texels, which give the same picture; a draw half a
// pixel off, or scaled as sprites drawn with a texel offset are, keeps the
// linear filter and its blends. What each draw was sampled with is read
// from the combination of states the device recorded.
TEST_F(GlDevice, OnlyDrawsThatMapTexelsOneToOneAreSampledByNearestTexels)
{
    char folder[] = "/tmp/kest-nearest-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const auto texel = [](int x, int y) {
        return 0xFF000000u | std::uint32_t(x * 32) << 16 | std::uint32_t(y * 32) << 8 | std::uint32_t((x + y) * 16);
    };
    const auto corners = [](float x0, float y0, float u0, float v0, float u1, float v1) {
        return std::vector<TexturedVertex>{{x0, y0, 0, 1, 0xFFFFFFFF, u0, v0},
                                           {x0 + 8, y0, 0, 1, 0xFFFFFFFF, u1, v0},
                                           {x0 + 8, y0 + 8, 0, 1, 0xFFFFFFFF, u1, v1},
                                           {x0, y0 + 8, 0, 1, 0xFFFFFFFF, u0, v1}};
    };
    const struct {
        const char* what;
        std::vector<TexturedVertex> quad;
        bool nearest;
    } cases[] = {
        {"one to one", corners(9.5f, 9.5f, 0, 0, 1, 1), true},
        {"one to one, from the texture's middle", corners(9.5f, 9.5f, 0.5f, 0.25f, 1.5f, 1.25f), true},
        {"half a pixel off", corners(10, 10, 0, 0, 1, 1), false},
        {"a texel short", corners(9.5f, 9.5f, 0.5f / 8, 0.5f / 8, 7.5f / 8, 7.5f / 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string list = std::string(folder) + "/states";
        if (device_) device_->Release();
        setenv("KEST_GL_STATES", list.c_str(), 1);
        MakeDevice();
        unsetenv("KEST_GL_STATES");
        GpuTexture* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kGpuOk);
        GpuLockedRect locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, 0), kGpuOk);
        for (int y = 0; y < 8; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.bits) + y * locked.pitch);
            for (int x = 0; x < 8; ++x) row[x] = texel(x, y);
        }
        texture->UnlockRect(0);
        device_->SetTexture(0, texture);
        device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
        device_->SetTextureStageState(0, kTssColorArg1, kTaTexture);
        for (std::uint32_t type : {kSampMagFilter, kSampMinFilter, kSampMipFilter})
            device_->SetSamplerState(0, type, kTexFilterLinear);
        device_->SetFVF(kFvfXyzRhw | kFvfDiffuse | 0x100);
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleFan, 2, c.quad.data(), sizeof(TexturedVertex)), kGpuOk);
        const std::vector<std::uint32_t> p = Pixels();
        // A whole texel at every pixel, or a blend of neighbours.
        const int first[2] = {int(c.quad[0].u * 8 + 0.5f - 1e-3f), int(c.quad[0].v * 8 + 0.5f - 1e-3f)};
        int whole = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                whole += p[(10 + y) * 64 + 10 + x] == texel((first[0] + x) % 8, (first[1] + y) % 8) ? 1 : 0;
            }
        }
        if (c.nearest) {
            EXPECT_EQ(whole, 64);
        } else {
            EXPECT_LT(whole, 32);
        }
        texture->Release();
        device_->Release();
        device_ = nullptr;
        plat::gl::GlWarmStates met;
        std::string error;
        ASSERT_TRUE(met.Load(list, &error)) << error;
        std::remove(list.c_str());
        bool sampled = false;
        for (const plat::gl::GlWarmState& s : met.All()) {
            if (s.units[0].format == 0) continue;
            sampled = true;
            EXPECT_EQ(s.units[0].magFilter, std::uint32_t(c.nearest ? GL_NEAREST : GL_LINEAR));
        }
        EXPECT_TRUE(sampled);
    }
    rmdir(folder);
    MakeDevice();
}

// A frame that fills the window is copied over the last one without a
// clear; one that leaves bars (a back buffer of another shape) has them
// black again whatever the window showed before.
TEST_F(GlDevice, TheWindowsBarsAreBlackEvenAfterAFrameThatFilledIt)
{
    SDL_Window* wide = OpenTestWindow("bars", 96, 48);
    ASSERT_NE(wide, nullptr);
    const struct {
        std::uint32_t width;
        std::uint32_t colour;
        int x0, x1;  // the frame's columns in the window
    } frames[] = {{96, 0xFFFF0000, 0, 96}, {64, 0xFF00FF00, 16, 80}};
    for (const auto& f : frames) {
        GpuPresentParameters pp = Parameters();
        pp.backBufferWidth = f.width;
        GpuDevice* device = nullptr;
        ASSERT_EQ(system_->CreateDevice(0, kDevTypeHal, wide, 0x54, &pp, &device), kGpuOk);
        auto* gl = dynamic_cast<plat::gl::GlDevice*>(device);
        ASSERT_NE(gl, nullptr);
        ASSERT_EQ(device->Clear(0, nullptr, kClearTarget, f.colour, 1.0f, 0), kGpuOk);
        ASSERT_EQ(device->Present(nullptr), kGpuOk);
        int w = 0, h = 0;
        const std::vector<std::uint32_t> window = gl->ReadWindow(&w, &h);
        device->Release();
        ASSERT_EQ(w, 96);
        ASSERT_EQ(h, 48);
        int wrong = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 96; ++x) {
                const std::uint32_t want = x >= f.x0 && x < f.x1 ? f.colour & 0xFFFFFF : 0u;
                wrong += (window[y * 96 + x] & 0xFFFFFF) != want ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "back buffer " << f.width << " wide";
    }
    SDL_DestroyWindow(wide);
}

// A window twice the frame's size (a full screen of a display with no
// mode of the frame's size) shows each texel as a sharp 2 x 2 block, never
// blended with its neighbours; another scale is filtered.
TEST_F(GlDevice, AWindowAWholeMultipleOfTheFrameShowsItsPixelsSharp)
{
    SDL_Window* large = OpenTestWindow("twice", 64, 32);
    ASSERT_NE(large, nullptr);
    GpuPresentParameters pp = Parameters();
    pp.backBufferWidth = 32;
    pp.backBufferHeight = 16;
    GpuDevice* device = nullptr;
    ASSERT_EQ(system_->CreateDevice(0, kDevTypeHal, large, 0x54, &pp, &device), kGpuOk);
    auto* gl = dynamic_cast<plat::gl::GlDevice*>(device);
    ASSERT_NE(gl, nullptr);
    // Red and green columns one texel wide.
    ASSERT_EQ(device->Clear(0, nullptr, kClearTarget, 0xFFFF0000, 1.0f, 0), kGpuOk);
    std::vector<GpuRect> columns;
    for (int x = 1; x < 32; x += 2) columns.push_back({x, 0, x + 1, 16});
    ASSERT_EQ(device->Clear(std::uint32_t(columns.size()), columns.data(), kClearTarget, 0xFF00FF00, 1.0f, 0), kGpuOk);
    ASSERT_EQ(device->Present(nullptr), kGpuOk);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> window = gl->ReadWindow(&w, &h);
    device->Release();
    SDL_DestroyWindow(large);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t want = (x / 2) % 2 ? 0x00FF00u : 0xFF0000u;
            wrong += (window[y * 64 + x] & 0xFFFFFF) != want ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    using plat::gl::GlWindowCopy;
    EXPECT_TRUE(GlWindowCopy::WholeMultiple(640, 480, GlWindowCopy::Fit(640, 480, 1280, 1024)));
    EXPECT_TRUE(GlWindowCopy::WholeMultiple(640, 480, GlWindowCopy::Fit(640, 480, 640, 480)));
    EXPECT_FALSE(GlWindowCopy::WholeMultiple(640, 480, GlWindowCopy::Fit(640, 480, 1920, 1080)));
    EXPECT_FALSE(GlWindowCopy::WholeMultiple(640, 480, GlWindowCopy::Fit(640, 480, 1024, 768)));
}

TEST_F(GlDevice, ARenderTargetTextureIsDrawnIntoThenDrawnWithItsRowsTopFirst)
{
    GpuTexture* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 4, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &target), kGpuOk);
    GpuSurface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), kGpuOk);
    ASSERT_EQ(device_->SetRenderTarget(0, level), kGpuOk);
    level->Release();
    // The target's own size, y down, the half-pixel rule: pixels 2-3 of rows 1-2.
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0), kGpuOk);
    Quad(2, 1, 4, 3, 0xFFFF0000);
    GpuSurface* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, &back), kGpuOk);
    ASSERT_EQ(device_->SetRenderTarget(0, back), kGpuOk);
    back->Release();

    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    DrawTexture(device_, target, 10, 20, 8, 4);
    const std::vector<std::uint32_t> p = Pixels();
    auto at = [&](int x, int y) { return p[y * 64 + x] & 0xFFFFFF; };
    for (int y = 19; y < 25; ++y) {
        for (int x = 9; x < 19; ++x) {
            const bool inside = x >= 10 && x < 18 && y >= 20 && y < 24;
            const bool red = x >= 12 && x < 14 && y >= 21 && y < 23;
            EXPECT_EQ(at(x, y), !inside ? 0u : red ? 0xFF0000u : 0x0000FFu) << x << ", " << y;
        }
    }
    // Back on the back buffer the viewport is the whole of it again.
    device_->SetTexture(0, nullptr);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    Quad(60, 44, 64, 48, 0xFFFFFFFF);
    EXPECT_EQ(At(63, 47), 0xFFFFFFu);

    // Released while set, the target gives way to the back buffer.
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), kGpuOk);
    device_->SetRenderTarget(0, level);
    level->Release();
    target->Release();
    Quad(0, 0, 64, 48, 0xFF00FF00);
    EXPECT_EQ(At(40, 40), 0x00FF00u);
}

TEST_F(GlDevice, StretchRectScalesByPointOrLinearTexels)
{
    GpuSurface* plain = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(2, 2, kFmtX8R8G8B8, kPoolDefault, &plain), kGpuOk);
    GpuLockedRect locked{};
    ASSERT_EQ(plain->LockRect(&locked, 0), kGpuOk);
    auto* t = static_cast<std::uint32_t*>(locked.bits);
    t[0] = 0xFF000000, t[1] = 0xFFFFFFFF;
    t[locked.pitch / 4] = 0xFFFF0000, t[locked.pitch / 4 + 1] = 0xFF00FF00;
    plain->UnlockRect();
    GpuSurface* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, &back), kGpuOk);
    device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);

    const GpuRect point = {20, 10, 24, 14};
    ASSERT_EQ(device_->StretchRect(plain, nullptr, back, &point, kTexFilterPoint), kGpuOk);
    EXPECT_EQ(At(20, 10), 0x000000u);
    EXPECT_EQ(At(21, 11), 0x000000u);
    EXPECT_EQ(At(22, 10), 0xFFFFFFu);
    EXPECT_EQ(At(23, 11), 0xFFFFFFu);
    EXPECT_EQ(At(21, 12), 0xFF0000u);
    EXPECT_EQ(At(23, 13), 0x00FF00u);
    EXPECT_EQ(At(24, 13), 0x0000FFu);
    EXPECT_EQ(At(19, 10), 0x0000FFu);

    // Linear across the top row: black to white over four pixels, the edges clamped.
    const GpuRect row = {0, 0, 2, 1};
    const GpuRect wide = {30, 30, 34, 31};
    ASSERT_EQ(device_->StretchRect(plain, &row, back, &wide, kTexFilterLinear), kGpuOk);
    const int expected[4] = {0x00, 0x40, 0xBF, 0xFF};
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t grey = std::uint32_t(expected[i]) * 0x010101u;
        EXPECT_TRUE(Near(At(30 + i, 30), grey)) << i << ": " << std::hex << At(30 + i, 30);
    }

    // Onto a lockable render target, read back through its lock; a fill first.
    GpuSurface* rt = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(2, 2, kFmtA8R8G8B8, kMultiSampleNone, 0, true, &rt), kGpuOk);
    ASSERT_EQ(device_->ColorFill(rt, nullptr, 0x80112233), kGpuOk);
    const GpuRect corner = {1, 1, 2, 2};
    ASSERT_EQ(device_->StretchRect(plain, &corner, rt, &corner, kTexFilterNone), kGpuOk);
    ASSERT_EQ(rt->LockRect(&locked, 0), kGpuOk);
    t = static_cast<std::uint32_t*>(locked.bits);
    EXPECT_EQ(t[0], 0x80112233u);
    EXPECT_EQ(t[locked.pitch / 4 + 1], 0xFF00FF00u);
    rt->UnlockRect();
    EXPECT_EQ(device_->StretchRect(rt, nullptr, plain, nullptr, kTexFilterNone), kGpuErrInvalidCall);
    rt->Release();
    back->Release();
    plain->Release();
}

TEST_F(GlDevice, SixteenBitTexturesKeepTheirPrecision)
{
    GpuTexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, kFmtA1R5G5B5, kPoolManaged, &texture), kGpuOk);
    GpuLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, 0), kGpuOk);
    *static_cast<std::uint16_t*>(locked.bits) = 0x7C00;  // red, alpha bit clear
    texture->UnlockRect(0);
    device_->SetTexture(0, texture);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse | 0x100);
    device_->SetRenderState(kRsAlphaTestEnable, 1);
    device_->SetRenderState(kRsAlphaFunc, kCmpGreater);
    device_->SetRenderState(kRsAlphaRef, 8);
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    const TexturedVertex v[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                 {8, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                                 {8, 8, 0, 1, 0xFFFFFFFF, 1, 1},
                                 {0, 8, 0, 1, 0xFFFFFFFF, 0, 1}};
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(TexturedVertex));
    EXPECT_EQ(At(4, 4), 0u);  // one-bit alpha 0: dropped by the alpha test
    ASSERT_EQ(texture->LockRect(0, &locked, 0), kGpuOk);
    *static_cast<std::uint16_t*>(locked.bits) = 0xFC00;
    texture->UnlockRect(0);
    device_->DrawPrimitiveUP(kPtTriangleFan, 2, v, sizeof(TexturedVertex));
    EXPECT_EQ(At(4, 4), 0xFF0000u);
    texture->Release();
}

TEST_F(GlDevice, VertexBuffersDrawFromTheirStreamAndHoldOffReset)
{
    GpuVertexBuffer* buffer = nullptr;
    ASSERT_EQ(
        device_->CreateVertexBuffer(6 * sizeof(Vertex), kUsageDynamic | kUsageWriteOnly, 0x44, kPoolDefault, &buffer),
        kGpuOk);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, kLockDiscard), kGpuOk);
    const Vertex quad[6] = {{0, 0, 0, 1, 0xFF00FF00}, {64, 0, 0, 1, 0xFF00FF00},  {64, 48, 0, 1, 0xFF00FF00},
                            {0, 0, 0, 1, 0xFF00FF00}, {64, 48, 0, 1, 0xFF00FF00}, {0, 48, 0, 1, 0xFF00FF00}};
    std::memcpy(data, quad, sizeof quad);
    buffer->Unlock();
    device_->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitive(kPtTriangleList, 0, 2), kGpuOk);
    EXPECT_EQ(At(40, 30), 0x00FF00u);
    EXPECT_EQ(device_->DrawPrimitive(kPtTriangleList, 1, 2), kGpuErrInvalidCall);  // past the buffer
    GpuPresentParameters pp{64, 48, kFmtX8R8G8B8, 1, 0, 0, kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(device_->Reset(&pp), kGpuErrInvalidCall);
    buffer->Release();
    EXPECT_EQ(device_->Reset(&pp), kGpuOk);
}

// Buffers filled once are drawn from a copy of their own, buffers refilled
// with a discarding lock stream; either way every draw shows the contents
// of the last unlock, whatever the draws between them streamed.
TEST_F(GlDevice, BufferDrawsShowTheLastUnlockedContents)
{
    for (const std::uint32_t flags : {0u, std::uint32_t{kLockDiscard}}) {
        SCOPED_TRACE(flags);
        GpuVertexBuffer* vb = nullptr;
        GpuIndexBuffer* ib = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(8 * sizeof(Vertex), kUsageWriteOnly, 0x44, kPoolManaged, &vb), kGpuOk);
        ASSERT_EQ(device_->CreateIndexBuffer(24, kUsageWriteOnly, kFmtIndex16, kPoolDefault, &ib), kGpuOk);
        // Two quads: the left half red, the right half green.
        const auto fill = [&](std::uint32_t left, std::uint32_t right) {
            void* data = nullptr;
            ASSERT_EQ(vb->Lock(0, 0, &data, flags), kGpuOk);
            const Vertex v[8] = {{0, 0, 0, 1, left},    {32, 0, 0, 1, left},  {32, 48, 0, 1, left},
                                 {0, 48, 0, 1, left},   {32, 0, 0, 1, right}, {64, 0, 0, 1, right},
                                 {64, 48, 0, 1, right}, {32, 48, 0, 1, right}};
            std::memcpy(data, v, sizeof v);
            vb->Unlock();
        };
        fill(0xFFFF0000, 0xFF00FF00);
        void* data = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &data, flags), kGpuOk);
        const std::uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        std::memcpy(data, indices, sizeof indices);
        ib->Unlock();
        device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device_->SetIndices(ib);
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 8, 0, 2), kGpuOk);
        // A streamed draw between them, indexed too.
        const Vertex blue[4] = {
            {40, 0, 0, 1, 0xFF0000FF}, {64, 0, 0, 1, 0xFF0000FF}, {64, 8, 0, 1, 0xFF0000FF}, {40, 8, 0, 1, 0xFF0000FF}};
        ASSERT_EQ(device_->DrawIndexedPrimitiveUP(kPtTriangleList, 0, 4, 2, indices, kFmtIndex16, blue, sizeof(Vertex)),
                  kGpuOk);
        ASSERT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 8, 6, 2), kGpuOk);
        EXPECT_EQ(At(10, 20), 0xFF0000u);
        EXPECT_EQ(At(50, 20), 0x00FF00u);
        EXPECT_EQ(At(50, 4), 0x00FF00u);  // the green quad was drawn over the blue one

        // Filled again: the draws show the new colours, from the buffer's
        // start and from its middle.
        fill(0xFFFFFFFF, 0xFF0000FF);
        ASSERT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 8, 0, 2), kGpuOk);
        ASSERT_EQ(device_->DrawPrimitive(kPtTriangleFan, 4, 2), kGpuOk);
        EXPECT_EQ(At(10, 20), 0xFFFFFFu);
        EXPECT_EQ(At(50, 20), 0x0000FFu);
        ib->Release();
        vb->Release();
    }
}

TEST_F(GlDevice, ViewportScissorsPreTransformedDraws)
{
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    const GpuViewport v = {8, 8, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&v), kGpuOk);
    Quad(0, 0, 64, 48, 0xFFFFFFFF);
    EXPECT_EQ(At(7, 10), 0u);
    EXPECT_EQ(At(8, 8), 0xFFFFFFu);
    EXPECT_EQ(At(23, 23), 0xFFFFFFu);
    EXPECT_EQ(At(24, 23), 0u);
}

TEST_F(GlDevice, TheScissorRectangleKeepsDrawsAndClearsInsideWhileItIsOn)
{
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    const GpuRect clip = {10, 4, 30, 20};
    ASSERT_EQ(device_->SetScissorRect(&clip), kGpuOk);
    Quad(0, 0, 64, 48, 0xFFFFFFFF);  // not on yet: everywhere
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);
    device_->SetRenderState(kRsScissorTestEnable, 1);
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(At(10, 4), 0u);
    Quad(0, 0, 64, 48, 0xFF00FF00);
    const GpuRect across = {0, 0, 12, 6};  // a clear's own rectangle is cut too
    device_->Clear(1, &across, kClearTarget, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(At(9, 10), 0xFFFFFFu);
    EXPECT_EQ(At(10, 4), 0xFF0000u);
    EXPECT_EQ(At(12, 4), 0x00FF00u);
    EXPECT_EQ(At(29, 19), 0x00FF00u);
    EXPECT_EQ(At(30, 19), 0xFFFFFFu);
    EXPECT_EQ(At(29, 20), 0xFFFFFFu);
    // Within a smaller viewport, both hold.
    const GpuViewport v = {20, 0, 44, 48, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&v), kGpuOk);
    Quad(0, 0, 64, 48, 0xFF0000FF);
    EXPECT_EQ(At(19, 10), 0x00FF00u);
    EXPECT_EQ(At(20, 10), 0x0000FFu);
    EXPECT_EQ(At(30, 10), 0xFFFFFFu);
    device_->SetRenderState(kRsScissorTestEnable, 0);
    Quad(0, 0, 64, 48, 0xFF0000FF);
    EXPECT_EQ(At(63, 47), 0x0000FFu);
}

TEST_F(GlDevice, QuadsOverTheEdgesShowEachInItsOrderAsOneLongListOrADrawEach)
{
    // A 2 x 2 quad at each pixel from (-1, -1) to (63, 47), 3,185 quads:
    // quads to the left and top stick out past the target, those on the right
    // and bottom past its far edges. Drawn in rows, the last quad over a
    // pixel is its own, so every pixel shows the colour of its quad. As one
    // list (19,110 vertices, far past one piece of a long list), and as a
    // draw each (many times the draws the device hands the rasteriser at a time).
    const auto colour = [](int x, int y) {
        return 0xFF000000u | std::uint32_t(x + 1) << 16 | std::uint32_t(y + 1) << 8 | 0x40u;
    };
    for (const bool oneList : {true, false}) {
        SCOPED_TRACE(oneList ? "one list" : "a draw each");
        std::vector<Vertex> list;
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        for (int y = -1; y < 48; ++y) {
            for (int x = -1; x < 64; ++x) {
                const float x0 = float(x) - 0.5f, y0 = float(y) - 0.5f, x1 = x0 + 2, y1 = y0 + 2;
                const std::uint32_t c = colour(x, y);
                if (!oneList) {
                    Quad(x0, y0, x1, y1, c);
                    continue;
                }
                for (const auto& [vx, vy] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}) {
                    list.push_back({vx, vy, 0, 1, c});
                }
            }
        }
        if (oneList) {
            ASSERT_EQ(
                device_->DrawPrimitiveUP(kPtTriangleList, std::uint32_t(list.size() / 3), list.data(), sizeof(Vertex)),
                kGpuOk);
        }
        const std::vector<std::uint32_t> p = Pixels();
        int wrong = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                if ((p[y * 64 + x] & 0xFFFFFF) != (colour(x, y) & 0xFFFFFF) && ++wrong < 5) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << std::hex << ": " << p[y * 64 + x];
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Streamed draws of many sizes, each a list of quads over one column of
// the target in its own colour after a run of empty triangles: the stream
// goes round its storage, writes across its segments, wraps and grows (the
// largest list is several times the first storage), and every draw still
// shows the vertices it was given, list and indices alike.
TEST_F(GlDevice, StreamedDrawsGoingRoundTheirBufferEachDrawTheirOwnVertices)
{
    const std::size_t sizes[] = {30000, 1, 9000, 21000, 0, 15000, 80000, 6000, 13000, 5, 40000, 25000};
    std::vector<Vertex> list;
    std::vector<std::uint32_t> indices;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            SCOPED_TRACE(testing::Message() << round << ", " << i);
            const std::uint32_t colour = 0xFF000000u | std::uint32_t(i * 20 + round) << 16 | 0x8040u;
            const float x = float(i * 4 + round), y = 0.0f;
            // Empty triangles first, then the column's quad.
            list.assign(sizes[i] * 3, Vertex{1, 1, 0, 1, 0xFFFFFFFF});
            const Vertex quad[6] = {{x - 0.5f, y - 0.5f, 0, 1, colour},  {x + 0.5f, y - 0.5f, 0, 1, colour},
                                    {x + 0.5f, y + 47.5f, 0, 1, colour}, {x - 0.5f, y - 0.5f, 0, 1, colour},
                                    {x + 0.5f, y + 47.5f, 0, 1, colour}, {x - 0.5f, y + 47.5f, 0, 1, colour}};
            list.insert(list.end(), std::begin(quad), std::end(quad));
            const bool indexed = i % 3 == 2;
            if (indexed) {
                indices.resize(list.size());
                for (std::size_t k = 0; k < indices.size(); ++k) indices[k] = std::uint32_t(k);
                ASSERT_EQ(device_->DrawIndexedPrimitiveUP(kPtTriangleList, 0, std::uint32_t(list.size()),
                                                          std::uint32_t(list.size() / 3), indices.data(), kFmtIndex32,
                                                          list.data(), sizeof(Vertex)),
                          kGpuOk);
            } else {
                ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, std::uint32_t(list.size() / 3), list.data(),
                                                   sizeof(Vertex)),
                          kGpuOk);
            }
            EXPECT_EQ(At(int(x), 0), colour & 0xFFFFFF);
            EXPECT_EQ(At(int(x), 47), colour & 0xFFFFFF);
        }
    }
}

TEST_F(GlDevice, ABackBufferLockWritesBack)
{
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    GpuSurface* s = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, &s), kGpuOk);
    GpuLockedRect locked{};
    ASSERT_EQ(s->LockRect(&locked, 0), kGpuOk);
    static_cast<std::uint32_t*>(locked.bits)[3 * (locked.pitch / 4) + 5] = 0xFF123456;
    s->UnlockRect();
    s->Release();
    EXPECT_EQ(At(5, 3), 0x123456u);
}

TEST_F(GlDevice, AForcedLossIsReportedThenReset)
{
    Quad(0, 0, 64, 48, 0xFFFFFFFF);
    EXPECT_EQ(device_->Present(nullptr), kGpuOk);
    GpuForceDeviceLost();
    EXPECT_EQ(device_->Present(nullptr), kGpuErrDeviceLost);
    EXPECT_EQ(device_->TestCooperativeLevel(), kGpuErrDeviceNotReset);
    GpuPresentParameters pp{};
    pp.backBufferWidth = 64;
    pp.backBufferHeight = 48;
    pp.backBufferFormat = kFmtX8R8G8B8;
    pp.windowed = 1;
    ASSERT_EQ(device_->Reset(&pp), kGpuOk);
    EXPECT_EQ(device_->TestCooperativeLevel(), kGpuOk);
    EXPECT_EQ(device_->Present(nullptr), kGpuOk);
    // The reset brought the states back to the device's defaults (culling
    // counter-clockwise triangles).
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    Quad(0, 0, 64, 48, 0xFFFFFFFF, false);
    EXPECT_EQ(At(10, 10), 0u);
    // The programs made before the reset draw on after it.
    Quad(0, 0, 64, 48, 0xFF00FF00);
    EXPECT_EQ(At(10, 10), 0x00FF00u);
}

TEST_F(GlDevice, AWindowlessDeviceDrawsIntoAHiddenWindowOfItsOwn)
{
    GpuPresentParameters pp{32, 16, kFmtX8R8G8B8, 1, 0, 0, kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, 0};
    GpuDevice* own = nullptr;
    ASSERT_EQ(system_->CreateDevice(0, kDevTypeHal, nullptr, 0x54, &pp, &own), kGpuOk);
    ASSERT_EQ(own->Clear(0, nullptr, kClearTarget, 0xFF112233, 1.0f, 0), kGpuOk);
    GpuSurface* s = nullptr;
    ASSERT_EQ(own->GetBackBuffer(0, 0, &s), kGpuOk);
    GpuLockedRect locked{};
    ASSERT_EQ(s->LockRect(&locked, 0), kGpuOk);
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.bits)[31], 0xFF112233u);
    s->UnlockRect();
    s->Release();
    EXPECT_EQ(own->Present(nullptr), kGpuOk);
    own->Release();
}

// The window shows each frame once it is presented, whether a thread of the
// device's own puts it there (KEST_PRESENT=thread) or Present does, also
// right after a reset to another size, and however fast frames follow.
TEST_F(GlDevice, TheWindowShowsEveryFrameAsPresented)
{
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "own thread");
        if (!direct) setenv("KEST_PRESENT", "thread", 1);
        GpuPresentParameters pp{64, 48, kFmtX8R8G8B8, 1, 0, 0, kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, 0};
        GpuDevice* own = nullptr;
        const GpuResult made = system_->CreateDevice(0, kDevTypeHal, nullptr, 0x54, &pp, &own);
        unsetenv("KEST_PRESENT");
        ASSERT_EQ(made, kGpuOk);
        auto* gl = dynamic_cast<plat::gl::GlDevice*>(own);
        ASSERT_NE(gl, nullptr);
        EXPECT_EQ(gl->PresentsOnItsOwnThread(), !direct);
        const std::uint32_t colours[] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFF0000FF};
        for (int frame = 0; frame < 10; ++frame) {
            if (frame == 5) {
                // Another size: the window follows the back buffer.
                pp.backBufferWidth = 32;
                pp.backBufferHeight = 24;
                ASSERT_EQ(own->Reset(&pp), kGpuOk);
            }
            const std::uint32_t c = colours[frame % 5];
            // A few frames straight on, then the last one is looked at.
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(own->Clear(0, nullptr, kClearTarget, c - std::uint32_t(2 - i), 1.0f, 0), kGpuOk);
                ASSERT_EQ(own->Present(nullptr), kGpuOk);
            }
            int w = 0, h = 0;
            const std::vector<std::uint32_t> window = gl->ReadWindow(&w, &h);
            ASSERT_EQ(w, int(pp.backBufferWidth));
            ASSERT_EQ(h, int(pp.backBufferHeight));
            const auto wrong = std::count_if(window.begin(), window.end(),
                                             [&](std::uint32_t p) { return (p & 0xFFFFFF) != (c & 0xFFFFFF); });
            EXPECT_EQ(wrong, 0) << "frame " << frame;
        }
        own->Release();
    }
}

// A frame that holds nothing but a clear to black goes into the window as a
// clear of it, without the copy and its program; any other frame, and the
// black one after it, shows as drawn.
TEST_F(GlDevice, AFrameOfABlackClearAloneIsAClearOfTheWindow)
{
    auto* gl = dynamic_cast<plat::gl::GlDevice*>(device_);
    ASSERT_NE(gl, nullptr);
    const auto windowHolds = [&](std::uint32_t colour, int x0, int x1) {
        int w = 0, h = 0;
        const std::vector<std::uint32_t> window = gl->ReadWindow(&w, &h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += (window[y * w + x] & 0xFFFFFF) != (x >= x0 && x < x1 ? colour : 0u) ? 1 : 0;
        return wrong;
    };
    const struct {
        const char* frame;
        std::function<void()> draw;
        std::uint32_t colour;
        int x0, x1;  // the columns in that colour; black elsewhere
        bool copied;
    } frames[] = {
        {"black", [] {}, 0, 0, 0, false},
        {"a quad", [&] { Quad(8, 0, 16, 48, 0xFFFFFFFF); }, 0xFFFFFF, 8, 16, true},
        {"black after the quad", [] {}, 0, 0, 0, true},
        {"a lock",
         [&] {
             GpuSurface* s = nullptr;
             ASSERT_EQ(device_->GetBackBuffer(0, 0, &s), kGpuOk);
             GpuLockedRect locked{};
             ASSERT_EQ(s->LockRect(&locked, 0), kGpuOk);
             for (int y = 0; y < 48; ++y) static_cast<std::uint32_t*>(locked.bits)[y * (locked.pitch / 4) + 3] = ~0u;
             s->UnlockRect();
             s->Release();
         },
         0xFFFFFF, 3, 4, true},
        {"a red clear", [&] { device_->Clear(0, nullptr, kClearTarget, 0xFFFF0000, 1.0f, 0); }, 0xFF0000, 0, 64, true},
    };
    // Made anew, so that no frame was copied before.
    device_->Release();
    device_ = nullptr;
    MakeDevice();
    gl = dynamic_cast<plat::gl::GlDevice*>(device_);
    for (const auto& f : frames) {
        ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kGpuOk);
        ASSERT_EQ(device_->BeginScene(), kGpuOk);
        f.draw();
        ASSERT_EQ(device_->EndScene(), kGpuOk);
        ASSERT_EQ(device_->Present(nullptr), kGpuOk);
        EXPECT_EQ(windowHolds(f.colour, f.x0, f.x1), 0) << f.frame;
        EXPECT_EQ(gl->CopiedAFrame(), f.copied) << f.frame;
    }
}

TEST_F(GlDevice, QueriesAnswer)
{
    GpuQuery* occlusion = nullptr;
    GpuQuery* event = nullptr;
    ASSERT_EQ(device_->CreateQuery(kQueryOcclusion, &occlusion), kGpuOk);
    ASSERT_EQ(device_->CreateQuery(kQueryEvent, &event), kGpuOk);
    occlusion->Issue(kIssueBegin);
    Quad(0, 0, 10, 10, 0xFFFFFFFF);
    occlusion->Issue(kIssueEnd);
    std::uint32_t count = 0;
    EXPECT_EQ(AskUntilAnswered(occlusion, &count, 4), kGpuOk) << "the occlusion count never came";
    EXPECT_EQ(count, 100u);
    event->Issue(kIssueEnd);
    std::uint32_t done = 0;
    EXPECT_EQ(AskUntilAnswered(event, &done, 4), kGpuOk) << "the event never came";
    occlusion->Release();
    event->Release();
}

// Each frame's count is the fragments its draws shaded, overdraw and all,
// from one Present to the next; clears shade none. (The software
// rasteriser shades blocks of 4 x 4 pixels, a block the edge cuts whole:
// the quads here cover whole blocks.)
TEST_F(GlDevice, TheFragmentCountIsWhatEachFrameShaded)
{
    SetGpuFragmentCounting(true);
    ASSERT_EQ(device_->Present(nullptr), kGpuOk);  // the count starts here
    GpuTakeFrameFragments(nullptr);
    const struct {
        const char* what;
        std::function<void()> draw;
        std::uint64_t fragments;
    } frames[] = {
        {"a quad of 12 x 8", [&] { Quad(0, 0, 12, 8, 0xFFFFFFFF); }, 96},
        {"two quads overlapping",
         [&] {
             Quad(0, 0, 8, 8, 0xFFFFFFFF);
             Quad(4, 4, 12, 12, 0x80FF0000);
         },
         128},
        {"a clear", [&] { device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0); }, 0},
        {"the whole target", [&] { Quad(-0.5f, -0.5f, 63.5f, 47.5f, 0xFF00FF00); }, 64 * 48},
        // A frame the device hands the rasteriser in parts (every few
        // hundred draws, and at its streams' fences) is counted whole.
        {"3,000 quads of 4 x 4, a draw each",
         [&] {
             for (int i = 0; i < 3000; ++i) {
                 const float x = float(i % 16 * 4), y = float(i / 16 % 12 * 4);
                 Quad(x, y, x + 4, y + 4, 0xFF000000u | std::uint32_t(i));
             }
         },
         3000 * 16},
    };
    for (const auto& f : frames) {
        f.draw();
        ASSERT_EQ(device_->Present(nullptr), kGpuOk);
        std::uint32_t presented = 0;
        EXPECT_EQ(GpuTakeFrameFragments(&presented), f.fragments) << f.what;
        EXPECT_EQ(presented, 1u) << f.what;
    }
    // Off, frames are no longer counted.
    SetGpuFragmentCounting(false);
    ASSERT_EQ(device_->Present(nullptr), kGpuOk);  // the last counted frame
    GpuTakeFrameFragments(nullptr);
    Quad(0, 0, 10, 10, 0xFFFFFFFF);
    ASSERT_EQ(device_->Present(nullptr), kGpuOk);
    std::uint32_t presented = 0;
    EXPECT_EQ(GpuTakeFrameFragments(&presented), 0u);
    EXPECT_EQ(presented, 0u);
}

// The software rasteriser keeps each queued frame's blocks until it takes
// that frame's place again, and takes the first free place: after a
// stretch that queued many frames at once, light frames leave the later
// places' blocks in use. The trim after a release gives them back too.
TEST_F(GlDevice, TheTrimAfterAReleaseTakesBackTheRasterisersOldFrames)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator counts no bytes in use";
#else
    GpuTexture* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(1024, 1024, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &target), kGpuOk);
    GpuSurface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), kGpuOk);
    GpuSurface* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, &back), kGpuOk);
    GpuQuery* event = nullptr;
    ASSERT_EQ(device_->CreateQuery(kQueryEvent, &event), kGpuOk);
    // Waits for the work queued so far.
    const auto finish = [&] {
        event->Issue(kIssueEnd);
        EXPECT_EQ(AskUntilAnswered(event, nullptr, 0), kGpuOk) << "the queued frames never finished";
    };
    // A light frame: one small quad on the back buffer, presented.
    const auto light = [&] {
        device_->SetRenderTarget(0, back);
        Quad(0, 0, 8, 8, 0xFFFFFFFF);
        device_->Present(nullptr);
    };
    device_->SetRenderState(kRsAlphaBlendEnable, 1);
    device_->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    device_->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    // Many one-pixel quads (many blocks).
    std::vector<Vertex> specks;
    for (int n = 0; n < 4000; ++n) {
        const float x = float(n % 1000), y = float(n / 1000 * 4);
        for (const auto& [vx, vy] : {std::pair{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y}, {x + 1, y + 1}, {x, y + 1}}) {
            specks.push_back({vx - 0.5f, vy - 0.5f, 0, 1, 0x80FFFFFF});
        }
    }
    // What the device makes once and keeps is made before the count starts:
    // its vertex stream grown to full size (the specks a dozen times, laps
    // of it) and what it retires the frames with (made at its first trim: a
    // 4 MB target released, a texture made).
    device_->SetRenderTarget(0, back);
    for (int lap = 0; lap < 12; ++lap) {
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, std::uint32_t(specks.size() / 3), specks.data(),
                                           sizeof(Vertex)),
                  kGpuOk);
        light();
    }
    GpuTexture* first = nullptr;
    ASSERT_EQ(device_->CreateTexture(1024, 1024, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &first), kGpuOk);
    first->Release();
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &first), kGpuOk);
    first->Release();
    finish();
    const std::size_t base = mallinfo2().uordblks;

    // Heavy frames handed over one after another without a wait: each fills
    // the large target a few times (slow to draw, so the frames queue up)
    // and then draws the specks.
    device_->SetRenderTarget(0, level);
    for (int frame = 0; frame < 8; ++frame) {
        for (int fill = 0; fill < 6; ++fill) Quad(-0.5f, -0.5f, 1023.5f, 1023.5f, 0x10000000u | std::uint32_t(fill));
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, std::uint32_t(specks.size() / 3), specks.data(),
                                           sizeof(Vertex)),
                  kGpuOk);
        event->Issue(kIssueEnd);
        event->GetData(nullptr, 0, kGetDataFlush);
    }
    finish();
    for (int frame = 0; frame < 4; ++frame) light();
    finish();
    const std::size_t held = mallinfo2().uordblks;
    // Unless the driver queued the heavy frames in places of their own there
    // is nothing to give back.
    if (held < base + (std::size_t(2) << 20)) {
        GTEST_SKIP() << "the light frames left " << std::ptrdiff_t(held - base) << " bytes held";
    }

    // The target released (4 MB), the next texture made trims.
    level->Release();
    target->Release();
    const std::size_t released = mallinfo2().uordblks;
    GpuTexture* next = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &next), kGpuOk);
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after + (held - base) / 2, released) << "bytes in use: " << base << " before the heavy frames, " << held
                                                   << " after the light ones, " << released << " released, " << after
                                                   << " after the trim";
    next->Release();
    event->Release();
    back->Release();
#endif
}

// Every resource made holds its GL objects while it lives and deletes them
// when released (a depth surface's storage stays with the device as a
// spare until the device goes), so that scenes made and released over and
// over leave nothing behind in the driver.
TEST_F(GlDevice, EveryReleasedResourceDeletesItsGlObjects)
{
    using gl::GlLive;
    using gl::GlLiveObjects;
    struct Case {
        const char* what;
        long GlLiveObjects::*kind;
        // Makes the resource and returns what releases it.
        std::function<std::function<void()>(GpuDevice*)> make;
    };
    const auto lockedOnce = [](auto* buffer) {
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), kGpuOk);
        buffer->Unlock();  // the GL copy is made at the first unlock
    };
    const Case cases[] = {
        {"texture of three levels", &GlLiveObjects::textures,
         [](GpuDevice* d) -> std::function<void()> {
             GpuTexture* t = nullptr;
             EXPECT_EQ(d->CreateTexture(64, 32, 3, 0, kFmtA8R8G8B8, kPoolManaged, &t), kGpuOk);
             return [t] { t->Release(); };
         }},
        {"render-target texture", &GlLiveObjects::textures,
         [](GpuDevice* d) -> std::function<void()> {
             GpuTexture* t = nullptr;
             EXPECT_EQ(d->CreateTexture(32, 32, 1, kUsageRenderTarget, kFmtX8R8G8B8, kPoolDefault, &t), kGpuOk);
             return [t] { t->Release(); };
         }},
        {"render target", &GlLiveObjects::textures,
         [](GpuDevice* d) -> std::function<void()> {
             GpuSurface* s = nullptr;
             EXPECT_EQ(d->CreateRenderTarget(32, 16, kFmtA8R8G8B8, 0, 0, true, &s), kGpuOk);
             return [s] { s->Release(); };
         }},
        {"off-screen surface", &GlLiveObjects::textures,
         [](GpuDevice* d) -> std::function<void()> {
             GpuSurface* s = nullptr;
             EXPECT_EQ(d->CreateOffscreenPlainSurface(16, 16, kFmtR5G6B5, kPoolSystemMem, &s), kGpuOk);
             return [s] { s->Release(); };
         }},
        {"vertex buffer", &GlLiveObjects::buffers,
         [&](GpuDevice* d) -> std::function<void()> {
             GpuVertexBuffer* b = nullptr;
             EXPECT_EQ(d->CreateVertexBuffer(256, 0, 0, kPoolManaged, &b), kGpuOk);
             lockedOnce(b);
             return [b] { b->Release(); };
         }},
        {"index buffer", &GlLiveObjects::buffers,
         [&](GpuDevice* d) -> std::function<void()> {
             GpuIndexBuffer* b = nullptr;
             EXPECT_EQ(d->CreateIndexBuffer(64, 0, kFmtIndex16, kPoolDefault, &b), kGpuOk);
             lockedOnce(b);
             return [b] { b->Release(); };
         }},
        {"occlusion query", &GlLiveObjects::queries,
         [](GpuDevice* d) -> std::function<void()> {
             GpuQuery* q = nullptr;
             EXPECT_EQ(d->CreateQuery(kQueryOcclusion, &q), kGpuOk);
             return [q] { q->Release(); };
         }},
        {"issued event query", &GlLiveObjects::fences,
         [](GpuDevice* d) -> std::function<void()> {
             GpuQuery* q = nullptr;
             EXPECT_EQ(d->CreateQuery(kQueryEvent, &q), kGpuOk);
             q->Issue(kIssueEnd);
             q->Issue(kIssueEnd);  // the second fence takes the first one's place
             return [q] { q->Release(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long before = GlLive().*c.kind;
        const std::function<void()> release = c.make(device_);
        EXPECT_EQ(GlLive().*c.kind, before + 1);
        release();
        EXPECT_EQ(GlLive().*c.kind, before);
    }

    // Depth storage: kept by the device for the next surface of its size,
    // reused by it, and deleted with the device.
    const long renderbuffers = GlLive().renderbuffers;
    for (int i = 0; i < 3; ++i) {
        GpuSurface* depth = nullptr;
        ASSERT_EQ(device_->CreateDepthStencilSurface(64, 48, kFmtD24S8, 0, 0, true, &depth), kGpuOk);
        depth->Release();
        EXPECT_EQ(GlLive().renderbuffers, renderbuffers + 1);
    }
    device_->Release();
    device_ = nullptr;
    EXPECT_EQ(GlLive().renderbuffers, renderbuffers);
}

TEST_F(GlDevice, ShotsAreWrittenAtTheFramesAskedFor)
{
    char folder[] = "/tmp/kest-shot-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    SetGpuShotPlan((std::string(folder) + ":2").c_str());
    device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
    device_->Present(nullptr);
    const std::string first = std::string(folder) + "/shot_000001.png";
    EXPECT_NE(access(first.c_str(), F_OK), 0);
    const GpuRect r = {0, 0, 1, 1};
    device_->Clear(1, &r, kClearTarget, 0xFFFF8000, 1.0f, 0);
    device_->Present(nullptr);
    SetGpuShotPlan(nullptr);

    const std::string second = std::string(folder) + "/shot_000002.png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, second.c_str()));
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 48u);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(std::vector<int>(rgb.begin(), rgb.begin() + 6), (std::vector<int>{0xFF, 0x80, 0, 0, 0, 0xFF}));
    std::remove(second.c_str());
    rmdir(folder);
}

}  // namespace

// A texture of four levels, each one colour, drawn at a quarter of its
// size: without a mip filter level 0 is sampled; with one, the level whose
// size matches the drawn size.
TEST_F(GlDevice, TheMipFilterPicksTheLevelOfTheDrawnSize)
{
    GpuTexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 0, 0, kFmtX8R8G8B8, kPoolManaged, &texture), kGpuOk);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    const std::uint32_t colours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF808080};
    for (std::uint32_t level = 0; level < 5; ++level) {
        GpuSurfaceDesc desc{};
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), kGpuOk);
        GpuLockedRect locked{};
        ASSERT_EQ(texture->LockRect(level, &locked, 0), kGpuOk);
        for (std::uint32_t y = 0; y < desc.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.bits) + y * locked.pitch);
            std::fill(row, row + desc.width, colours[level]);
        }
        ASSERT_EQ(texture->UnlockRect(level), kGpuOk);
    }
    device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device_->SetTextureStageState(0, kTssColorArg1, kTaTexture);
    struct Case {
        std::uint32_t minFilter, mipFilter;
        float size;  // drawn side in pixels
        std::uint32_t want;
    };
    const Case cases[] = {
        {kTexFilterPoint, kTexFilterNone, 4, 0xFF0000},    // level 0 only
        {kTexFilterLinear, kTexFilterNone, 4, 0xFF0000},   // level 0 only
        {kTexFilterPoint, kTexFilterPoint, 4, 0x0000FF},   // 16 -> 4: level 2
        {kTexFilterLinear, kTexFilterPoint, 8, 0x00FF00},  // 16 -> 8: level 1
        {kTexFilterPoint, kTexFilterLinear, 2, 0xFFFFFF},  // 16 -> 2: level 3
        {kTexFilterPoint, kTexFilterPoint, 16, 0xFF0000},  // 1:1: level 0
    };
    for (const Case& c : cases) {
        device_->SetSamplerState(0, kSampMinFilter, c.minFilter);
        device_->SetSamplerState(0, kSampMipFilter, c.mipFilter);
        device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        DrawTexture(device_, texture, 20, 20, c.size, c.size);
        EXPECT_TRUE(Near(At(20, 20), c.want))
            << std::hex << At(20, 20) << " min " << c.minFilter << " mip " << c.mipFilter << " size " << c.size;
    }
    device_->SetTexture(0, nullptr);
    texture->Release();
}
