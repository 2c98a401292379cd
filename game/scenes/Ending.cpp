// Scene 10: the closing picture: the prologue's picture again with the
// closing words over it. No sound is loaded and no music plays.
#include "Ending.h"

#include "GameColours.h"
#include "GameState.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "Scene.h"
#include "SceneFade.h"

namespace {

constexpr i32 kSlotWords = 1;
constexpr i32 kSlotPicture = 2;
// The picture stands this many frames without input.
constexpr i32 kShownFrames = 500;

const KestRect kWords{64.0f, 0.0f, 512.0f, 512.0f};
const KestRect kWhole{0.0f, 0.0f, 512.0f, 512.0f};

i32 s_frames = 0;
SceneFade s_fade;

void FadeEnded()
{
    Scene_Switch(SCENE_HIGH_SCORE);
}

}  // namespace

void Ending_Init()
{
    s_frames = 0;
    SceneFade_Create(&s_fade, 0);
    for (KestHandle& slot : SceneTextures) slot = KEST_NONE;
    SceneTextures[kSlotWords] = KestTexture::CreateFromFile("Word.png", KestFormatCode::AlphaTexture, kMagenta);
    SceneTextures[kSlotPicture] =
        KestTexture::CreateFromFile("PrologueBack1.png", KestFormatCode::AlphaTexture, kNoKey);
}

void Ending_Move()
{
    if (s_fade.state == SCENE_FADE_RUN) Ending_UpdateInput();
    ++s_frames;
    Ending_UpdateFade();
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
}

void Ending_UpdateInput()
{
    // Held means down in this frame and the last: a one-frame tap is not.
    if (s_frames > kShownFrames || KestInput::GetPadData(0, KestPadDataKind::Hold, GAME_BUTTON_SHOT))
        SceneFade_StartOut(&s_fade, 0);
}

void Ending_UpdateFade()
{
    SceneFade_Step(&s_fade, SCENE_FADE_FRAMES, FadeEnded);
}

void Ending_Draw()
{
    KestTexture::Blt(SceneTextures[kSlotPicture], &kScreen, &kWhole, kWhite);
    KestTexture::Blt(SceneTextures[kSlotWords], &kWords, &kWhole, kWhite);
    SceneFade_Draw(&s_fade);
}

void Ending_Release()
{
    for (KestHandle& slot : SceneTextures) {
        KestTexture::Release(slot);
        slot = KEST_NONE;
    }
    SceneFade_Release(&s_fade);
}
