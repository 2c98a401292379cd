// Scene 7: the high-score table over the drifting backdrop, its five rows
// sliding in from both sides one after the other, bottom row first.
#include "HighScore.h"

#include "GameColours.h"
#include "GameState.h"
#include "Kest3D.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "Scene.h"
#include "SceneBackdrop.h"
#include "SceneFade.h"
#include "SoundTable.h"

namespace {

constexpr u32 kFormatCode = 1;
constexpr i32 kSlotInter = 0;
constexpr i32 kSlotDigits = 1;
constexpr i32 kSlotPanel = 2;

// Without input the table stands this many frames.
constexpr i32 kShownFrames = 1000;

// The rows: the score comes in from the right, the bar from the left; row
// i starts after 180 - 20 i frames.
constexpr f32 kScoreStartX = 640.0f;
constexpr f32 kScoreStopX = 180.0f;
constexpr f32 kBarStartX = -512.0f;
constexpr f32 kBarStopX = 64.0f;
// The score needs 46 steps of 10 to go from 640 to 180. The bar needs 58 from -512 and rests at
// 68, the first position not below 64.
constexpr f32 kSlideStep = 10.0f;
constexpr f32 kRowPitch = 73.0f;
constexpr f32 kScoreTop = 105.0f;
constexpr f32 kBarTop = 88.0f;
constexpr i32 kFirstRowStart = 180;
constexpr i32 kRowStartPitch = 20;

constexpr f32 kBarWidth = 512.0f;
// The strips in kBarSourceY lie one bar height apart (70, 118, 166), so a new height means new
// source rows too.
constexpr f32 kBarHeight = 48.0f;
// The bar's colour by character: 0, 1, any other.
constexpr f32 kBarSourceY[] = {70.0f, 118.0f, 166.0f};

constexpr f32 kDigitWidth = 22.0f;
constexpr f32 kDigitHeight = 21.0f;
// Digit d is cut out at 236 + 22 d, so 9 covers x 434 to 456 of the texture.
constexpr f32 kDigitSourceX = 236.0f;

const KestRect kPanel{64.0f, 0.0f, 512.0f, 512.0f};
const KestRect kPanelSource{0.0f, 0.0f, 512.0f, 512.0f};

struct Row {
    f32 scoreX, scoreY, barX, barY;
};

i32 s_frames = 0;
SceneFade s_fade;
Row s_rows[HIGH_SCORE_ENTRIES];
KestHandle s_backdrop = KEST_NONE;

// Called by the fade step once the fade-out is over, whether the time or the button started it.
void FadeEnded()
{
    StopBgm(MUSIC_SCENE);
    Scene_Switch(SCENE_TITLE);
}

void DrawDigit(KestHandle digits, f32 x, f32 y, i32 d)
{
    const KestRect at{x, y, kDigitWidth, kDigitHeight};
    const KestRect source{kDigitSourceX + kDigitWidth * static_cast<f32>(d), 0.0f, kDigitWidth, kDigitHeight};
    KestTexture::Blt(digits, &at, &source, kWhite);
}

}  // namespace

void HighScore_Init()
{
    LoadSceneSounds();
    s_frames = 0;
    SceneFade_Create(&s_fade, 0);
    // The result is not needed: when the read fails, the table still holds its earlier entries or
    // the defaults, and those are shown.
    HighScore_ReadFile();
    for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        const f32 step = kRowPitch * static_cast<f32>(i);
        s_rows[i] = {kScoreStartX, kScoreTop + step, kBarStartX, kBarTop + step};
    }
    // Release walks over every slot, so the ones this scene does not fill must hold KEST_NONE
    // rather than an old handle.
    for (KestHandle& slot : SceneTextures) slot = KEST_NONE;
    SceneTextures[kSlotInter] = KestTexture::CreateFromFile("Inter.png", kFormatCode, kMagenta);
    SceneTextures[kSlotDigits] = KestTexture::CreateFromFile("Continue.png", kFormatCode, kMagenta);
    SceneTextures[kSlotPanel] = KestTexture::CreateFromFile("HighScore.png", kFormatCode, kMagenta);
    // The backdrop is made from the texture in kSlotInter, so that slot has to be loaded first.
    s_backdrop = SceneBackdrop_Create(SceneTextures[kSlotInter]);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(1);
    LoopBgm(MUSIC_SCENE);
}

void HighScore_Move()
{
    const bool confirm = KestInput::GetPadData(0, KestPadDataKind::Pull, GAME_BUTTON_SHOT);
    // Time and button count only while the fade is in its run state, so neither can start a second
    // fade-out over one under way.
    if ((s_frames > kShownFrames || confirm) && s_fade.state == SCENE_FADE_RUN) s_fade.state = SCENE_FADE_OUT;
    ++s_frames;
    for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        // The counter has already gone up, so row 4 first moves at count 101 and row 0 at count
        // 181.
        if (s_frames <= kFirstRowStart - kRowStartPitch * i) continue;
        Row& row = s_rows[i];
        if (row.scoreX > kScoreStopX) row.scoreX -= kSlideStep;
        if (row.barX < kBarStopX) row.barX += kSlideStep;
    }
    HighScore_UpdateFade();
    // The fade step may have run FadeEnded and switched scenes. The backdrop is then no longer
    // this scene's to move.
    if (SceneNo != SCENE_HIGH_SCORE) return;
    SceneBackdrop_Move(s_backdrop);
}

void HighScore_UpdateFade()
{
    SceneFade_Step(&s_fade, SCENE_FADE_FRAMES, FadeEnded);
}

void HighScore_Draw()
{
    SceneBackdrop_Draw(s_backdrop, SceneTextures[kSlotInter], false);
    // The bars go under the panel picture and the digits over it; another order would hide the
    // scores or lay the bars over the panel.
    HighScore_DrawBars(kSlotDigits);
    KestTexture::Blt(SceneTextures[kSlotPanel], &kPanel, &kPanelSource, kWhite);
    HighScore_DrawScores(kSlotDigits);
    SceneFade_Draw(&s_fade);
}

void HighScore_DrawBars(i32 slot)
{
    for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        const i32 character = HighScoreTable[i].character;
        // Reading the file checks the score parts but not the character, so any other value is
        // sent to the third strip to keep the index inside the array.
        const f32 sourceY = kBarSourceY[(character == 0 || character == 1) ? character : 2];
        const KestRect at{s_rows[i].barX, s_rows[i].barY, kBarWidth, kBarHeight};
        const KestRect source{0.0f, sourceY, kBarWidth, kBarHeight};
        KestTexture::Blt(SceneTexture(slot), &at, &source, kWhite);
    }
}

void HighScore_DrawScores(i32 slot)
{
    for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        const HighScoreEntry& e = HighScoreTable[i];
        // Highest part first: {low 0, middle 5000, high 0} shows as 000050000000, twelve digits
        // over 264 pixels.
        const i32 parts[] = {e.high, e.middle, e.low};
        i32 k = 0;
        for (i32 part : parts) {
            // Four digits a part, leading zeros shown.
            for (i32 place = 1000; place >= 1; place /= 10) {
                // For part 5000, place 1000 gives 5 and the rest 0. A negative part shows as 0000,
                // since its remainders would pick source columns left of the digits.
                const i32 d = part < 0 ? 0 : (part / place) % 10;
                DrawDigit(SceneTexture(slot), s_rows[i].scoreX + kDigitWidth * static_cast<f32>(k++), s_rows[i].scoreY,
                          d);
            }
        }
    }
}

void HighScore_Release()
{
    SceneFade_Release(&s_fade);
    SceneBackdrop_Release(&s_backdrop);
    for (KestHandle& slot : SceneTextures) {
        KestTexture::Release(slot);
        // A cleared slot keeps a later pass over SceneTextures from using the released handle.
        slot = KEST_NONE;
    }
    ReleaseSceneSounds();
}
