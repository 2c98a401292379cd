// Scene 0: the title. A logo over a plain backdrop first, then the title
// picture with a pulsing penta and a three-row menu; row 1 opens the key
// configuration, on which joystick buttons are given to the game buttons.
// Three fades run side by side: the main one, the logo's and the panel's.
#include "Title.h"

#include "GameColours.h"
#include "GameKeys.h"
#include "GameState.h"
#include "HighScore.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestDebug.h"
#include "KestInput.h"
#include "KestPlatformSeam.h"
#include "KestPrimitive.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "Scene.h"
#include "SceneFade.h"
#include "SoundTable.h"

#include <algorithm>
#include <iterator>

i32 TitleFirstRun = 1;
i32 TitleButtonValues[TITLE_BUTTON_ROWS] = {0, 1, 2, 3};

namespace {

constexpr u32 kFormatCode = 1;
constexpr u32 kPrimitiveVertices = 512;

constexpr i32 kSlotPanel = 0;
constexpr i32 kSlotDigits = 1;

constexpr i32 kMenuRows = 3;
constexpr i32 kKeyConfigRows = 5;  // the four buttons and the "end" row
constexpr i32 kKeyConfigEndRow = 4;
constexpr i32 kLastButton = 8;     // joystick buttons 0-8 on pad bits 4-12
constexpr i32 kLogoFrames = 550;   // the logo goes by itself on this frame
constexpr i32 kIdleFrames = 2001;  // then the high scores are shown
constexpr i32 kIdleSwitch = 2000;

// The penta's tint pulse, the cursor pulse and the backdrop crossfade.
constexpr i32 kPulseTop = 240, kPulseBottom = 20, kPulseStep = 3;
constexpr i32 kTintTop = 252, kTintBottom = 100;
constexpr i32 kPentaTurn = 32;
constexpr KestColor kPentaGlow = 0x64FFFFFF;
constexpr KestColor kFirstTint = 0x96000080;
constexpr KestColor kOverlay = 0xC8000000;

const KestRect kLogoBackSource{0.0f, 0.0f, 256.0f, 256.0f};
const KestRect kLogo{220.0f, 130.0f, 200.0f, 223.0f};
const KestRect kLogoSource{0.0f, 0.0f, 200.0f, 223.0f};
const KestRect kBackSource{0.0f, 0.0f, 512.0f, 512.0f};
const KestRect kPenta{120.0f, -50.0f, 400.0f, 415.0f};
const KestRect kPentaSource{0.0f, 0.0f, 400.0f, 415.0f};
const KestRect kWordLeft{16.0f, 50.0f, 299.0f, 193.0f};
const KestRect kWordLeftSource{0.0f, 0.0f, 299.0f, 193.0f};
const KestRect kWordRight{315.0f, 50.0f, 307.0f, 193.0f};
const KestRect kWordRightSource{0.0f, 193.0f, 307.0f, 193.0f};
struct Layer {
    KestRect at, source;
    KestColor colour;
};
const Layer kWord2Layers[] = {
    {{170.0f, 300.0f, 300.0f, 150.0f}, {0.0f, 150.0f, 300.0f, 150.0f}, 0x3C1414FA},
    {{170.0f, 300.0f, 300.0f, 150.0f}, {0.0f, 0.0f, 300.0f, 150.0f}, kWhite},
    {{170.0f, 300.0f, 300.0f, 140.0f}, {0.0f, 300.0f, 300.0f, 140.0f}, kWhite},
};
const KestRect kPanel{64.0f, 0.0f, 512.0f, 512.0f};
const KestRect kPanelSource{0.0f, 0.0f, 512.0f, 512.0f};

constexpr f32 kMenuX = 200.0f, kMenuTop = 319.0f, kMenuPitch = 39.0f, kMenuWidth = 240.0f, kMenuHeight = 30.0f;
const KestRect kKeyCursors[kKeyConfigRows] = {
    {370.0f, 130.0f, 75.0f, 28.0f}, {370.0f, 195.0f, 75.0f, 28.0f},  {370.0f, 259.0f, 75.0f, 28.0f},
    {370.0f, 323.0f, 75.0f, 28.0f}, {270.0f, 420.0f, 100.0f, 30.0f},
};
constexpr f32 kValueX = 400.0f;
constexpr f32 kValueY[TITLE_BUTTON_ROWS] = {133.0f, 197.0f, 261.0f, 326.0f};
constexpr f32 kDigitWidth = 22.0f, kDigitHeight = 21.0f, kDigitSourceX = 236.0f;

// The push tests of each row, in order: {a, b} moves value b to value a + 1
// when the two are equal, so that no two game buttons share a joystick
// button after the row's value changed.
struct Push {
    i32 a, b;
};
const Push kPushes[TITLE_BUTTON_ROWS][6] = {
    {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}},
    {{1, 2}, {1, 3}, {1, 0}, {2, 3}, {2, 0}, {3, 0}},
    {{2, 3}, {2, 0}, {2, 1}, {3, 0}, {1, 3}, {0, 1}},
    {{3, 0}, {3, 1}, {3, 2}, {0, 1}, {0, 2}, {1, 2}},
};

// The title's own textures ("KeyConfig.png" and "Continue.png" are in the
// scene slots).
struct Textures {
    KestHandle logoBack, logo, back1, back2, penta, word1, word2;
};

struct TitleState {
    i32 logoShown;
    i32 frames;
    i32 idle;
    SceneFade main, logo, keys;
    i32 keyConfigOpen;
    i32 cursor;
    i32 keyRow;
    i32 pulse, pulseStep;
    i32 tint, tintStep;
    i32 alpha1, alpha2, crossStep;
    i32 pentaAngle;
    KestColor pentaTint;
    KestHandle menuCursor, keyCursor, overlay;
};

Textures s_tex{KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE};
TitleState s;

bool Pad(u32 kind, u32 bit)
{
    return KestInput::GetPadData(0, kind, bit);
}

// Bit i for each joystick button i (pad bit 4 + i) released this frame.
u32 ReleasedButtons()
{
    u32 released = 0;
    for (i32 b = 0; b <= kLastButton; ++b)
        if (Pad(KestPadDataKind::Pull, GAME_BUTTON_SHOT + static_cast<u32>(b))) released |= 1u << b;
    return released;
}

KestColor PulseColour()
{
    const u32 p = static_cast<u32>(s.pulse) & 0xFF;
    return 0x50000000u | (p << 16) | 0x0000FF00u | p;
}

KestHandle Texture(const char* name, KestColor key)
{
    return KestTexture::CreateFromFile(name, kFormatCode, key);
}

// The title's pictures, in the order they are loaded: the logo's two, then
// those the logo hides. None is needed by the frames the fade leaves black,
// so none holds up the program's first frame.
struct LaterPicture {
    const char* name;
    KestColor key;
    KestHandle* handle;
};

const LaterPicture kLaterPictures[] = {
    {"LogoBack.png", kNoKey, &s_tex.logoBack},
    {"Logo.png", kMagenta, &s_tex.logo},
    {"TitleBack1.png", kNoKey, &s_tex.back1},
    {"TitleBack2.png", kNoKey, &s_tex.back2},
    {"TitlePenta.png", kMagenta, &s_tex.penta},
    {"TitleWord1.png", kBlack, &s_tex.word1},
    {"TitleWord2.png", kMagenta, &s_tex.word2},
    {"KeyConfig.png", kMagenta, &SceneTextures[kSlotPanel]},
    {"Continue.png", kMagenta, &SceneTextures[kSlotDigits]},
};

// Which of them were tried: a picture that failed to load stays missing
// (its load logged once) instead of being read again at every frame.
bool s_laterTried[std::size(kLaterPictures)];

constexpr size_t kLogoPictures = 2;  // the first two of them

// Tries up to `most` of the first `among` pictures that were not tried yet.
void LoadLaterPictures(i32 most, size_t among = std::size(kLaterPictures))
{
    for (size_t i = 0; i < among && most > 0; ++i) {
        if (s_laterTried[i]) continue;
        s_laterTried[i] = true;
        *kLaterPictures[i].handle = Texture(kLaterPictures[i].name, kLaterPictures[i].key);
        --most;
    }
}

// The next picture to be tried is decoded meanwhile, off the main thread,
// so that its frame only uploads it.
void PrefetchNextPicture()
{
    for (size_t i = 0; i < std::size(kLaterPictures); ++i) {
        if (s_laterTried[i]) continue;
        KestTexture::Prefetch(kLaterPictures[i].name, kFormatCode, kLaterPictures[i].key);
        return;
    }
}

KestHandle Primitive()
{
    return KestPrimitive::Create(kPrimitiveVertices, 0, 0);
}

void Release(KestHandle* texture)
{
    KestTexture::Release(*texture);
    *texture = KEST_NONE;
}

void ReleasePrimitive(KestHandle* primitive)
{
    KestPrimitive::Release(*primitive);
    *primitive = KEST_NONE;
}

void MainFadeEnded()
{
    s.main.state = SCENE_FADE_IN;
    s.main.counter = 0;
    if (s.idle >= kIdleSwitch) {
        StopBgm(MUSIC_SCENE);
        Scene_Switch(SCENE_HIGH_SCORE);
    } else if (s.cursor == TITLE_ROW_START) {
        StopBgm(MUSIC_SCENE);
        Scene_Switch(SCENE_PROLOGUE);
    } else if (s.cursor == TITLE_ROW_EXIT) {
        KestSystem::Exit();
    }
}

void LogoFadeEnded()
{
    s.logo.state = SCENE_FADE_IN;
    s.logo.counter = 0;
    s.main.state = SCENE_FADE_IN;
    s.main.counter = 0;
    s.logoShown = 0;
}

void KeyFadeEnded()
{
    s.keys.state = SCENE_FADE_IN;
    s.keys.counter = 0;
}

// Both pulses turn at their ends; the crossfade runs between its ends.
void UpdatePulses()
{
    if (s.pulse > kPulseTop) s.pulseStep = -kPulseStep;
    if (s.pulse < kPulseBottom) s.pulseStep = kPulseStep;
    s.pulse += s.pulseStep;
    if (s.tint > kTintTop) s.tintStep = -1;
    if (s.tint < kTintBottom) s.tintStep = 1;
    s.tint += s.tintStep;
    if (s.crossStep > 0) {
        ++s.alpha1;
        --s.alpha2;
        if (s.alpha1 >= 255 || s.alpha2 < 1) s.crossStep = -1;
    } else {
        --s.alpha1;
        ++s.alpha2;
        if (s.alpha1 < 1 || s.alpha2 >= 255) s.crossStep = 1;
    }
    s.pentaTint = 0x78000000u | ((static_cast<u32>(s.tint) & 0xFF) << 16) | 0x80u;
    s.pentaAngle += kPentaTurn;
}

void DrawPrimitive(KestHandle primitive)
{
    Kest3D::SetTexture(0, KEST_NONE);
    KestPrimitive::Rendering(primitive);
}

}  // namespace

void Title_AssignButton(i32 row, u32 released, i32* values)
{
    if (row < 0 || row >= TITLE_BUTTON_ROWS) return;
    for (i32 b = 0; b <= kLastButton; ++b)
        if (released & (1u << b)) values[row] = b;
    for (const Push& push : kPushes[row])
        if (values[push.a] == values[push.b]) values[push.b] = values[push.a] + 1;
    for (i32 i = 0; i < TITLE_BUTTON_ROWS; ++i)
        if (values[i] > kLastButton) values[i] = 0;
}

void Title_Init()
{
    LoadSceneSounds();
    s = {};
    s.logoShown = 1;
    SceneFade_Create(&s.main, 0);
    SceneFade_Create(&s.logo, 0);
    SceneFade_Create(&s.keys, 0);
    s.keys.state = SCENE_FADE_RUN;
    s.pulseStep = kPulseStep;
    s.tintStep = 1;
    s.alpha1 = 0;
    s.alpha2 = 255;
    s.crossStep = 1;
    s.pentaTint = kFirstTint;
    for (i32 i = 0; i < TITLE_BUTTON_ROWS; ++i) TitleButtonValues[i] = i;
    StageNo = 0;
    Credits = 3;
    StoryNo = 0;
    for (i32& point : MapPoint) point = 1;

    // The pictures are loaded one a frame from the second frame on, the
    // logo's first, while the fade still leaves the screen black.
    s_tex = {KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE};
    for (KestHandle& slot : SceneTextures) slot = KEST_NONE;
    std::fill(std::begin(s_laterTried), std::end(s_laterTried), false);
    s.menuCursor = Primitive();
    s.keyCursor = Primitive();
    s.overlay = Primitive();

    HighScore_CreateFile();

    if (TitleFirstRun) {
        const i32 answer =
            KestSystem::MessageBox(KestSeam::kBoxYesNo, "スクリーンモード", "%s",
                                   "ウィンドウモードでは処理が重くなる場合があります\nフルスクリーンで起動しますか？");
        if (answer == KestSeam::kAnswerYes) KestSystem::ToggleScreenMode();
        TitleFirstRun = 0;
    }

    PlayBgm(MUSIC_SCENE);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
}

void Title_Move()
{
    s.idle = s.keyConfigOpen ? 0 : s.idle + 1;
    if (s.idle >= kIdleFrames && s.main.state == SCENE_FADE_RUN) s.main.state = SCENE_FADE_OUT;

    if (!s.keyConfigOpen) {
        Title_UpdateInput();
    } else if (s.keys.state == SCENE_FADE_RUN) {
        Title_UpdateKeyConfig();
    }

    KestPrimitive::ResetBuffer(s.menuCursor);
    if (s.main.state == SCENE_FADE_RUN) {
        const KestRect at{kMenuX, kMenuTop + kMenuPitch * static_cast<f32>(s.cursor), kMenuWidth, kMenuHeight};
        KestPrimitive::DrawSquare(s.menuCursor, &at, kDepth, PulseColour());
    }
    KestPrimitive::Update(s.menuCursor);

    UpdatePulses();

    ++s.frames;
    if (s.logoShown && s.logo.state == SCENE_FADE_RUN && s.frames == kLogoFrames) s.logo.state = SCENE_FADE_OUT;
    if (s.frames >= 2) LoadLaterPictures(1);
    PrefetchNextPicture();

    KestPrimitive::ResetBuffer(s.overlay);
    KestPrimitive::DrawSquare(s.overlay, &kScreen, kDepth, kOverlay);
    KestPrimitive::Update(s.overlay);

    Title_UpdateKeyConfigCursor();
    Title_UpdateKeyConfigFade();
    Title_UpdateLogoFade();
    Title_UpdateFade();
    if (SceneNo != SCENE_TITLE) return;

    KestDebug::Clear();
    KestDebug::Print("タイマ:%d", s.logo.counter);
    KestDebug::Print("タイマ:%d", s.logo.state);
    KestDebug::Print("カーソル:%d", s.keyRow);
    KestDebug::Print("ボタン１:%d", TitleButtonValues[0]);
    KestDebug::Print("ボタン２:%d", TitleButtonValues[1]);
    KestDebug::Print("ボタン３:%d", TitleButtonValues[2]);
    KestDebug::Print("ボタン４:%d", TitleButtonValues[3]);
    KestDebug::Print("カウント:%d", s.idle);
}

void Title_UpdateInput()
{
    if (Pad(KestPadDataKind::Repeat, KestPadBit::Up)) {
        PlaySe(SE_CURSOR);
        if (--s.cursor < 0) s.cursor = kMenuRows - 1;
    } else if (Pad(KestPadDataKind::Repeat, KestPadBit::Down)) {
        PlaySe(SE_CURSOR);
        if (++s.cursor > kMenuRows - 1) s.cursor = 0;
    }
    if (!Pad(KestPadDataKind::Pull, GAME_BUTTON_SHOT)) return;
    // The row is read again when the fade-out ends, so start and exit only
    // start the fade here.
    if (s.logo.state == SCENE_FADE_RUN && !s.logoShown && (s.cursor == TITLE_ROW_START || s.cursor == TITLE_ROW_EXIT)) {
        PlaySe(SE_DECIDE);
        s.main.state = SCENE_FADE_OUT;
    }
    if (s.logo.state == SCENE_FADE_RUN && s.logoShown) s.logo.state = SCENE_FADE_OUT;
    if (!s.keyConfigOpen && s.cursor == TITLE_ROW_KEY_CONFIG) {
        PlaySe(SE_DECIDE);
        s.keys.state = SCENE_FADE_OUT;
        s.keyConfigOpen = 1;
        Game_SetupKeys();
    }
}

void Title_UpdateKeyConfig()
{
    if (Pad(KestPadDataKind::Repeat, KestPadBit::Up)) {
        PlaySe(SE_CURSOR);
        if (--s.keyRow < 0) s.keyRow = kKeyConfigEndRow;
    } else if (Pad(KestPadDataKind::Repeat, KestPadBit::Down)) {
        PlaySe(SE_CURSOR);
        if (++s.keyRow > kKeyConfigEndRow) s.keyRow = 0;
    }
    const u32 released = ReleasedButtons();
    if (released && s.keyRow == kKeyConfigEndRow) {
        // Closed at once, without a fade.
        s.keys.state = SCENE_FADE_RUN;
        s.keyConfigOpen = 0;
        Game_SetPadButtons(static_cast<u32>(TitleButtonValues[0]), static_cast<u32>(TitleButtonValues[1]),
                           static_cast<u32>(TitleButtonValues[2]), static_cast<u32>(TitleButtonValues[3]));
    }
    Title_AssignButton(s.keyRow, released, TitleButtonValues);
    if (released) ++s.keyRow;
}

void Title_UpdateKeyConfigCursor()
{
    KestPrimitive::ResetBuffer(s.keyCursor);
    if (s.keyRow >= 0 && s.keyRow < kKeyConfigRows)
        KestPrimitive::DrawSquare(s.keyCursor, &kKeyCursors[s.keyRow], kDepth, PulseColour());
    KestPrimitive::Update(s.keyCursor);
}

void Title_UpdateKeyConfigFade()
{
    SceneFade_Step(&s.keys, SCENE_FADE_FRAMES, KeyFadeEnded);
}

void Title_UpdateLogoFade()
{
    SceneFade_Step(&s.logo, SCENE_FADE_FRAMES, LogoFadeEnded);
}

void Title_UpdateFade()
{
    SceneFade_Step(&s.main, SCENE_FADE_FRAMES, MainFadeEnded);
}

void Title_Draw()
{
    // Whatever is still to load is loaded before a frame that shows it.
    if (!s.logoShown || s.keyConfigOpen) LoadLaterPictures(static_cast<i32>(std::size(kLaterPictures)));
    // A frame the two fades leave black is the frame's clear alone: it
    // draws nothing and makes the driver compile nothing.
    if (SceneFade_BothCoverAll(&s.main, &s.logo)) return;
    if (s.logoShown) LoadLaterPictures(static_cast<i32>(kLogoPictures), kLogoPictures);
    // The logo's backdrop is opaque and covers the whole screen: while it
    // shows, the title's layers under it would be drawn for nothing (and at
    // the program's first frame, their states made for nothing).
    if (s.logoShown) {
        Kest3D::SetBlendingType(KestBlendingType::Alpha);
        KestTexture::Blt(s_tex.logoBack, &kScreen, &kLogoBackSource, kWhite);
        KestTexture::Blt(s_tex.logo, &kLogo, &kLogoSource, kWhite);
    } else {
        KestTexture::Blt(s_tex.back1, &kScreen, &kBackSource, WhiteWithAlpha(s.alpha1));
        KestTexture::Blt(s_tex.back2, &kScreen, &kBackSource, WhiteWithAlpha(s.alpha2));
        Kest3D::SetBlendingType(KestBlendingType::Add);
        KestTexture::BltRotate(s_tex.penta, &kPenta, &kPentaSource, kPentaGlow, s.pentaAngle);
        KestTexture::BltRotate(s_tex.penta, &kPenta, &kPentaSource, s.pentaTint, s.pentaAngle);
        Kest3D::SetBlendingType(KestBlendingType::Alpha);
        KestTexture::Blt(s_tex.word1, &kWordLeft, &kWordLeftSource, kWhite);
        KestTexture::Blt(s_tex.word1, &kWordRight, &kWordRightSource, kWhite);
        for (const Layer& layer : kWord2Layers) KestTexture::Blt(s_tex.word2, &layer.at, &layer.source, layer.colour);
        DrawPrimitive(s.menuCursor);
    }
    if (s.keyConfigOpen && s.keys.state == SCENE_FADE_RUN) {
        DrawPrimitive(s.overlay);
        Title_DrawKeyConfig(kSlotPanel);
        DrawPrimitive(s.keyCursor);
    }
    SceneFade_Draw(&s.main);
    SceneFade_Draw(&s.logo);
    SceneFade_Draw(&s.keys);
}

void Title_DrawKeyConfig(i32 slot)
{
    KestTexture::Blt(SceneTexture(slot), &kPanel, &kPanelSource, kWhite);
    for (i32 i = 0; i < TITLE_BUTTON_ROWS; ++i) {
        const KestRect at{kValueX, kValueY[i], kDigitWidth, kDigitHeight};
        const f32 digit = static_cast<f32>(TitleButtonValues[i] + 1);
        const KestRect source{kDigitSourceX + kDigitWidth * digit, 0.0f, kDigitWidth, kDigitHeight};
        KestTexture::Blt(SceneTextures[kSlotDigits], &at, &source, kWhite);
    }
}

void Title_Release()
{
    for (KestHandle* texture :
         {&s_tex.logoBack, &s_tex.logo, &s_tex.back1, &s_tex.back2, &s_tex.penta, &s_tex.word1, &s_tex.word2})
        Release(texture);
    for (KestHandle& slot : SceneTextures) Release(&slot);
    SceneFade_Release(&s.main);
    SceneFade_Release(&s.logo);
    SceneFade_Release(&s.keys);
    ReleasePrimitive(&s.menuCursor);
    ReleasePrimitive(&s.keyCursor);
    ReleasePrimitive(&s.overlay);
    ReleaseSceneSounds();
}
