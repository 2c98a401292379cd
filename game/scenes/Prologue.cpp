// Scene 2: the prologue. Its 25 rows start below the screen, 30 pixels
// apart, and rise at the roll's speed; once the first row has gone 480
// pixels above the top the fade-out starts (again on each frame of that
// window), and at its end the character select follows.
#include "Prologue.h"

#include "GameColours.h"
#include "GameState.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestDebug.h"
#include "KestFontSprite.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "PrologueText.h"
#include "Scene.h"
#include "SceneFade.h"
#include "SceneText.h"
#include "SoundTable.h"

namespace {

constexpr u32 kArchiveFormatCode = 0;  // the veil keeps its own smooth alpha
constexpr i32 kFontSize = 18;
constexpr i32 kFirstRowY = 480;
constexpr i32 kRowPitch = 30;
// The roll ends while the first row's y is in -481..-483.
constexpr i32 kEndAbove = -480;
constexpr i32 kEndFrom = -483;

const KestRect kPicture{0.0f, 0.0f, 512.0f, 512.0f};

struct Row {
    i32 x;
    i32 y;
    f32 yf;
};

SceneFade s_fade;
f32 s_speed = PROLOGUE_SPEED;
Row s_rows[kPrologueRows];
KestHandle s_back = KEST_NONE;
KestHandle s_veil = KEST_NONE;
KestHandle s_text = KEST_NONE;

void StartFadeOut()
{
    SceneFade_StartOut(&s_fade, 2);
    StopBgm(MUSIC_SCENE);
}

void FadeEnded()
{
    Scene_Switch(SCENE_CHARA_SELECT);
}

}  // namespace

void Prologue_Init()
{
    LoadSceneSounds();
    s_speed = PROLOGUE_SPEED;
    s_back = KestTexture::CreateFromFile("PrologueBack1.png", KestFormatCode::AlphaTexture, kNoKey);
    s_veil = KestTexture::CreateFromKAG("PrologueBack2.kag", "PrologueBack2", kArchiveFormatCode);
    SceneFade_Create(&s_fade, 1);
    s_text = SceneText_Create(PrologueText[0], kPrologueRowBytes, kPrologueRows, kFontSize);
    for (i32 i = 0; i < kPrologueRows; ++i) {
        const i32 y = kFirstRowY + kRowPitch * i;
        s_rows[i] = {SceneText_CentreX(s_text, PrologueText[i]), y, static_cast<f32>(y)};
    }
    PlayBgm(MUSIC_SCENE);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
}

void Prologue_Move()
{
    if (s_fade.state == SCENE_FADE_RUN) Prologue_UpdateInput();
    KestFontSprite::Begin(s_text);
    for (i32 i = 0; i < kPrologueRows; ++i)
        KestFontSprite::DrawString(s_text, PrologueText[i], s_rows[i].x, s_rows[i].y, kDepth, kWhite);
    for (Row& row : s_rows) {
        row.yf -= s_speed;
        row.y = static_cast<i32>(row.yf);
    }
    if (s_rows[0].y < kEndAbove && s_rows[0].y >= kEndFrom) StartFadeOut();
    KestFontSprite::End(s_text);
    Prologue_UpdateFade();
    if (SceneNo != SCENE_PROLOGUE) return;
    KestDebug::Clear();
    KestDebug::Print("文字列の先頭のＹ:%d", s_rows[0].y);
    KestDebug::Print("文字列の先頭のＹ:%d", s_rows[0].y);
}

void Prologue_UpdateInput()
{
    const bool fast = KestInput::GetPadData(0, KestPadDataKind::Hold, GAME_BUTTON_SHOT);
    s_speed = fast ? PROLOGUE_FAST_SPEED : PROLOGUE_SPEED;
    if (KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_BOMB)) StartFadeOut();
}

void Prologue_UpdateFade()
{
    SceneFade_Step(&s_fade, SCENE_FADE_FRAMES, FadeEnded);
}

void Prologue_Draw()
{
    // The switch's frame: nothing but the (still empty) text and square.
    const bool first = s_fade.counter == 1;
    if (!first) KestTexture::Blt(s_back, &kScreen, &kPicture, kWhite);
    KestFontSprite::Rendering(s_text);
    if (!first) KestTexture::Blt(s_veil, &kScreen, &kPicture, kWhite);
    SceneFade_Draw(&s_fade);
}

void Prologue_Release()
{
    KestTexture::Release(s_back);
    KestTexture::Release(s_veil);
    s_back = s_veil = KEST_NONE;
    SceneFade_Release(&s_fade);
    SceneText_Release(&s_text);
    ReleaseSceneSounds();
}
