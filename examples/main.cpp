// A small game on the Kest engine: a window, a sprite the pad moves, a line
// of text, a sound on the button, a lit 3D model from the game's pack
// (data.bin beside the program, packed by the build with kestpack from
// data/), and a clean end. Run headless for a few frames with
//   SDL_VIDEODRIVER=offscreen KEST_CLOCK=virtual KEST_FRAMES=60 ./kest_example
#include <chrono>  // the standard library builds beside Shift-JIS literals
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Kest3D.h"
#include "KestCamera.h"
#include "KestFont.h"
#include "KestFontSprite.h"
#include "KestGame.h"
#include "KestInput.h"
#include "KestKeys.h"
#include "KestLight.h"
#include "KestModel.h"
#include "KestSound.h"
#include "KestSurface.h"
#include "KestSystem.h"
#include "KestSystemBlock.h"
#include "KestTexture.h"
#include "KestVector3.h"

namespace {

constexpr i32 kWidth = 640;
constexpr i32 kHeight = 480;
constexpr u32 kMaxFrames = 3600;  // a minute, then the game ends by itself
// Every text that goes to the engine is Shift-JIS: the engine's package
// compiles narrow literals so.
constexpr char kText[] = "こんにちは、Kest！ Z で音、矢印で移動";

KestHandle g_square = KEST_NONE;
KestHandle g_text = KEST_NONE;
KestHandle g_beep = KEST_NONE;
KestHandle g_depth = KEST_NONE;
KestHandle g_camera = KEST_NONE;
KestHandle g_cube = KEST_NONE;
f32 g_x = 304, g_y = 224;
i32 g_turn = 0;  // the cube's angle: 65536 a turn

// A short tone as a WAV image: 16-bit mono at 22,050 Hz.
std::string MakeBeep()
{
    constexpr u32 kRate = 22050, kSamples = kRate / 8;
    std::string wav;
    auto put = [&wav](u32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) wav += char(v >> (8 * i) & 0xFF);
    };
    wav += "RIFF";
    put(36 + kSamples * 2, 4);
    wav += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(kRate, 4), put(kRate * 2, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(kSamples * 2, 4);
    for (u32 i = 0; i < kSamples; ++i) put(u32(i16(8000 * std::sin(i * 2 * 3.14159265 * 880 / kRate))) & 0xFFFF, 2);
    return wav;
}

// The depth buffer, the camera and one light: the 3D recipe of the
// engine's README, line for line.
void Setup3D()
{
    g_depth = KestSurface::CreateDepthStencil(640, 480, KestFormatCode::Depth16);
    Kest3D::SetDepthStencilSurface(g_depth);
    Kest3D::SetRenderState(KestRS::ZEnable, KestZB::True);
    Kest3D::SetRenderState(KestRS::ZWriteEnable, 1);
    g_camera = KestCamera::Create();
    KestCamera::CreateProjection(g_camera, 1.0471976f, 1.0f, 1000.0f, 4.0f / 3.0f);  // 60 degrees
    const KestVector3 eye(0.0f, 3.0f, -8.0f), target(0.0f, 0.0f, 0.0f);
    KestCamera::LookAt(g_camera, &eye, &target, nullptr);
    KestCamera::Update(g_camera);
    Kest3D::SetCamera(g_camera);
    Kest3D::SetRenderState(KestRS::Lighting, 1);  // off until set: models then show no light
    Kest3D::SetRenderState(KestRS::Ambient, 0xFF404040);
    KestLight::SetType(0, KestLightKind::Directional);
    const KestVector3 direction(0.5f, -1.0f, 1.0f);
    KestLight::SetDirection(0, &direction);
    KestLight::SetDiffuse(0, 1.0f, 1.0f, 1.0f);
    KestLight::SetEnable(0, 1);
}

bool Start()
{
    if (!KestSystem::Start()) return false;
    Setup3D();
    // From the pack: data.bin holds data/model/cube.x as "model\cube.x".
    g_cube = KestModel::CreateFromFile("cube.x");
    KestSound::LoadOggDriver("Virel.dll");  // for .ogg sounds; the tone below needs none
    KestInput::SetPadConfig(1, true, 20, 4);
    const u32 keys[] = {KestScan::Up, KestScan::Down, KestScan::Left, KestScan::Right, KestScan::Z};
    for (u32 bit = 0; bit < 5; ++bit) KestInput::SetKeyboardButton(0, bit, keys[bit]);

    g_square = KestTexture::Create(32, 32, KestFormatCode::AlphaTexture32);
    KestTexture::Fill(g_square, 0xFFFFFFFF);
    const KestHandle font = KestFont::Create("ＭＳ ゴシック", 24, 0, 0);
    g_text = KestFontSprite::Create(kText, 1, 256, font, 0, 1);
    KestFont::Release(font);  // the font sprite keeps its own glyphs
    const std::string beep = MakeBeep();
    g_beep = KestSound::CreateFromMemory(beep.data(), u32(beep.size()));
    return g_square != KEST_NONE && g_text != KEST_NONE && g_beep != KEST_NONE && g_cube != KEST_NONE;
}

void Frame()
{
    KestSystem::SyncFrame(60);
    KestInput::Refresh();
    if (KestInput::GetPadData(0, KestPadDataKind::Hold, KestPadBit::Left)) g_x -= 4;
    if (KestInput::GetPadData(0, KestPadDataKind::Hold, KestPadBit::Right)) g_x += 4;
    if (KestInput::GetPadData(0, KestPadDataKind::Hold, KestPadBit::Up)) g_y -= 4;
    if (KestInput::GetPadData(0, KestPadDataKind::Hold, KestPadBit::Down)) g_y += 4;
    if (KestInput::GetPadData(0, KestPadDataKind::Push, KestPadBit::Button1)) KestSound::Play(g_beep);

    KestFontSprite::Begin(g_text);
    KestFontSprite::DrawString(g_text, kText, 40, 40, 0.0f, 0xFFFFFF80);
    KestFontSprite::End(g_text);

    g_turn += 256;
    KestModel::TransformReset(g_cube);
    KestModel::RotationY(g_cube, g_turn);
    KestModel::RotationX(g_cube, 4096);
    KestModel::SetPosition(g_cube, 2.5f, -1.5f, 0.0f);
    KestModel::TransformUpdate(g_cube, 0.0f);

    Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, 0xFF203040, 1.0f, 0, nullptr);
    if (Kest3D::BeginScene()) {
        // The last frame's 2D draws (KestTexture::Blt) turned the depth
        // test and culling off: on again for the model.
        Kest3D::SetRenderState(KestRS::ZEnable, KestZB::True);
        Kest3D::SetRenderState(KestRS::CullMode, KestCull::CCW);
        KestModel::Rendering(g_cube);
        // Alpha blending: the glyphs' cells are transparent around them.
        Kest3D::EnableAlphaBlend(1);
        Kest3D::SetBlendingType(1);
        const KestRect source{0, 0, 32, 32};
        const KestColor colours[] = {0xFFFF4040, 0xFF40FF40, 0xFF4040FF, 0xFFFFFF40};  // ARGB
        for (int i = 0; i < 4; ++i) {
            const KestRect at{g_x + 48.0f * i, g_y, 32, 32};
            KestTexture::Blt(g_square, &at, &source, colours[i]);
        }
        KestFontSprite::Rendering(g_text);
        Kest3D::EndScene();
    }
    Kest3D::Present(nullptr);
}

}  // namespace

bool Game_Configure()
{
    KestSystem::SetWorkMemory(16u << 20, true);
    KestSystem::SetTitle("Kest example");
    KestSystem::SetScreenSize(kWidth, kHeight, true);
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D | KEST_USE_INPUT | KEST_USE_SOUND);
    return true;
}

int Game_Main(int, char**)
{
    const auto begun = std::chrono::steady_clock::now();
    u32 frames = 0;
    if (Start()) {
        // PumpMessages is false once the window has closed (Esc below,
        // the window's close button, or KEST_FRAMES).
        while (KestSystem::PumpMessages(false) && frames < kMaxFrames) {
            Frame();
            ++frames;
        }
    }
    KestModel::Release(g_cube);
    KestCamera::Release(g_camera);
    KestSurface::Release(g_depth);
    KestSound::Release(g_beep);
    KestFontSprite::Release(g_text);
    KestTexture::Release(g_square);
    KestSystem::Shutdown();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    std::printf("kest_example: %u frames in %lld ms\n", frames, static_cast<long long>(took.count()));
    return 0;  // returning without KestSystem::Exit ends the program as cleanly
}

bool Game_MessageHook(u32 message, u64 wParam, i64)
{
    if (message == KestWM::KeyDown && wParam == KestVK::Escape) KestSystem::Exit();
    return true;  // true: the engine handles the message as well
}

int main(int argc, char** argv)
{
    KestSystem::SetGameHooks(KestGame_Own());
    return KestSystem::RunFromMain(argc, argv);
}
