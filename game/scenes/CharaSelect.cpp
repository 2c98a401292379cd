// Scene 3: the character select, over the drifting backdrop. The portrait
// waits off screen through the fade-in, slides in (31 frames), and rests
// while the input is read; a change slides it out (32 frames) and the next
// one in (32). The pick fades out over a 180-frame curve while her voice
// plays.
#include "CharaSelect.h"

#include "CharaSelectText.h"
#include "GameColours.h"
#include "GameState.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestDebug.h"
#include "KestFontSprite.h"
#include "KestInput.h"
#include "KestPrimitive.h"
#include "KestTexture.h"
#include "Scene.h"
#include "SceneBackdrop.h"
#include "SceneFade.h"
#include "SceneText.h"
#include "SoundTable.h"

namespace {

constexpr u32 kPanelVertices = 512;

constexpr i32 kNameSize = 50;
constexpr i32 kNameY = 20;
constexpr i32 kDescriptionSize = 25;
constexpr i32 kDescriptionX = 40;
constexpr i32 kDescriptionTop = 370;
constexpr i32 kDescriptionPitch = 30;

// The slide: in from x 650 to rest at 340, out past 650, 10 pixels a frame.
constexpr f32 kPortraitStartX = 650.0f;
// The slide stops at the first x below this. 350 itself does not count, so the portrait rests at
// 340, 31 steps from 650.
constexpr f32 kRestBelow = 350.0f;
// From 340 the portrait first exceeds this at 660, after 32 steps. The next one starts from that
// same 660, so her way in takes 32 steps as well.
constexpr f32 kOutAbove = 650.0f;
constexpr f32 kSlideStep = 10.0f;
constexpr f32 kPortraitY = 112.0f;
const KestRect kPortraitSource{0.0f, 0.0f, 230.0f, 512.0f};

// The two dark boxes behind the name and the description.
constexpr KestColor kPanelColour = 0xC8000000;
const KestRect kPanelBoxes[] = {{20.0f, 360.0f, 350.0f, 100.0f}, {200.0f, 10.0f, 240.0f, 70.0f}};

const char* const kPortraitFiles[kCharaSelectCharacters] = {"Chara1_1.png", "Chara2_1.png", "Chara3_1.png"};

// The slide tests only for kPrevious; the other values step forward.
enum SlideDirection : i32 { kNone = 2, kNext = 3, kPrevious = 4 };

// One portraitX moves for all characters; it is copied into the rectangle of the one shown, and
// the other rectangles keep their last place.
struct CharaSelectState {
    SceneFade fade;
    f32 portraitX;
    i32 slidingIn;  // 1 sliding in, 0 sliding out
    // 1 only while the portrait rests, which is the condition for reading the input.
    i32 slideDone;
    i32 direction;
    KestRect portraits[kCharaSelectCharacters];
    i32 nameX[kCharaSelectCharacters];
    KestHandle inter, portrait[kCharaSelectCharacters], backdrop, panel, names, descriptions;
};

CharaSelectState s{{},        0.0f,      0,         0,        0, {}, {}, KEST_NONE, {KEST_NONE, KEST_NONE, KEST_NONE},
                   KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE};

// CharaNo as an index that is always valid here: a number out of range shows character 0.
i32 Shown()
{
    return (CharaNo >= 0 && CharaNo < kCharaSelectCharacters) ? CharaNo : 0;
}

// Called from SceneFade_Step inside CharaSelect_Move, so this scene is already released when
// control returns to the move.
void FadeEnded()
{
    Scene_Switch(SCENE_DEMO);
}

// Clearing slideDone restarts the slide and also shuts out input until the next portrait rests.
// CharaNo stays as it is until the old portrait is off screen.
void StartSlideOut(i32 direction)
{
    PlaySe(SE_CURSOR);
    s.slideDone = 0;
    s.slidingIn = 0;
    s.direction = direction;
}

}  // namespace

void CharaSelect_Init()
{
    LoadSceneSounds();
    CharaNo = 0;
    s.portraitX = kPortraitStartX;
    s.slidingIn = 1;
    s.slideDone = 0;
    s.direction = kNone;
    for (KestRect& r : s.portraits) r = {s.portraitX, kPortraitY, kPortraitSource.w, kPortraitSource.h};
    s.inter = KestTexture::CreateFromFile("Inter.png", KestFormatCode::AlphaTexture, kMagenta);
    for (i32 k = 0; k < kCharaSelectCharacters; ++k)
        s.portrait[k] = KestTexture::CreateFromFile(kPortraitFiles[k], KestFormatCode::AlphaTexture, kMagenta);
    // The sprite is given the texture's handle, so the texture has to be made first.
    s.backdrop = SceneBackdrop_Create(s.inter);
    SceneFade_Create(&s.fade, 1);
    s.panel = KestPrimitive::Create(kPanelVertices, 0, 0);
    s.names = SceneText_Create(CharaSelectNames[0], kCharaSelectRowBytes, kCharaSelectCharacters, kNameSize);
    s.descriptions = SceneText_Create(CharaSelectDescriptions[0], kCharaSelectRowBytes,
                                      kCharaSelectCharacters * kCharaSelectDescriptionRows, kDescriptionSize);
    // The widths come from the names' font sprite, so this has to follow its creation. The names
    // do not change, so measuring them once is enough.
    for (i32 k = 0; k < kCharaSelectCharacters; ++k) s.nameX[k] = SceneText_CentreX(s.names, CharaSelectNames[k]);
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    LoopBgm(MUSIC_SCENE);
}

void CharaSelect_Move()
{
    // Slide and input run only between the fades: the portrait waits at 650 during the fade-in,
    // and once the fade-out has begun CharaNo can no longer change here.
    if (s.fade.state == SCENE_FADE_RUN) {
        CharaSelect_Slide();
        if (s.slideDone) CharaSelect_UpdateInput();
    }
    KestFontSprite::Begin(s.names);
    KestFontSprite::Begin(s.descriptions);
    KestPrimitive::ResetBuffer(s.panel);
    CharaSelect_UpdateFade();
    // After the switch the panel's handle may already be the next scene's.
    if (SceneNo != SCENE_CHARA_SELECT) return;
    for (const KestRect& box : kPanelBoxes) KestPrimitive::DrawSquare(s.panel, &box, kDepth, kPanelColour);
    const i32 k = Shown();
    KestFontSprite::DrawString(s.names, CharaSelectNames[k], s.nameX[k], kNameY, kDepth, kWhite);
    for (i32 i = 0; i < kCharaSelectDescriptionRows; ++i)
        KestFontSprite::DrawString(s.descriptions, CharaSelectDescriptions[kCharaSelectDescriptionRows * k + i],
                                   kDescriptionX, kDescriptionTop + kDescriptionPitch * i, kDepth, kWhite);
    KestFontSprite::End(s.names);
    KestFontSprite::End(s.descriptions);
    KestPrimitive::Update(s.panel);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    SceneBackdrop_Move(s.backdrop);
    KestDebug::Clear();
}

// Moves the portrait one step a frame: in until it rests, or out until it has left the screen,
// where CharaNo changes and the slide turns inward for the next character.
void CharaSelect_Slide()
{
    if (!s.slideDone) {
        if (s.slidingIn) {
            s.portraitX -= kSlideStep;
            if (s.portraitX < kRestBelow) s.slideDone = 1;
        } else {
            s.portraitX += kSlideStep;
            if (s.portraitX > kOutAbove) {
                // One back is written as two forward, so the remainder never meets a negative
                // number. With three characters, previous from 0 is (0 + 2) % 3 = 2, and next from
                // 2 is (2 + 1) % 3 = 0.
                const i32 step = s.direction == kPrevious ? kCharaSelectCharacters - 1 : 1;
                CharaNo = (Shown() + step) % kCharaSelectCharacters;
                s.slidingIn = 1;
            }
        }
    }
    // Shown() is asked again because CharaNo may have just changed: the new portrait then gets the
    // x beyond the edge at once, before she is first drawn.
    s.portraits[Shown()].x = s.portraitX;
}

void CharaSelect_UpdateInput()
{
    if (KestInput::GetPadData(0, KestPadDataKind::Push, KestPadBit::Right)) StartSlideOut(kNext);
    // With right and left pushed in the same frame the later call wins, and the slide goes to the
    // previous character.
    if (KestInput::GetPadData(0, KestPadDataKind::Push, KestPadBit::Left)) StartSlideOut(kPrevious);
    if (KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_SHOT)) {
        StopBgm(MUSIC_SCENE);
        // The voice slots of this scene are numbered by character, so CharaNo picks the line.
        PlayVoice(CharaNo);
        PlaySe(SE_DECIDE);
        // Leaving SCENE_FADE_RUN also ends slide and input, so the pick is made once. Entered at
        // 2, the 180-frame curve ends after 178 steps, the first of them in this same move.
        SceneFade_StartOut(&s.fade, 2);
    }
}

void CharaSelect_UpdateFade()
{
    SceneFade_Step(&s.fade, SCENE_FADE_SELECT_FRAMES, FadeEnded);
}

void CharaSelect_Draw()
{
    // The counter is 1 only in a draw before the first move, when no grid has been laid yet: that
    // move takes it to 2, it is 0 while the scene runs, and the fade-out starts at 2.
    if (s.fade.counter != 1) SceneBackdrop_Draw(s.backdrop, s.inter, true);
    // The boxes are plain colour, so the texture stage is emptied before they are rendered.
    Kest3D::SetTexture(0, KEST_NONE);
    KestPrimitive::Rendering(s.panel);
    KestFontSprite::Rendering(s.names);
    KestFontSprite::Rendering(s.descriptions);
    const i32 k = Shown();
    KestTexture::Blt(s.portrait[k], &s.portraits[k], &kPortraitSource, kWhite);
    SceneFade_Draw(&s.fade);
}

// Runs from inside the move when the fade-out ends, while SceneNo still names this scene. Each
// handle is set back to KEST_NONE so that no stale one stays behind for a later visit.
void CharaSelect_Release()
{
    KestTexture::Release(s.inter);
    s.inter = KEST_NONE;
    for (KestHandle& p : s.portrait) {
        KestTexture::Release(p);
        p = KEST_NONE;
    }
    SceneFade_Release(&s.fade);
    KestPrimitive::Release(s.panel);
    s.panel = KEST_NONE;
    SceneText_Release(&s.names);
    SceneText_Release(&s.descriptions);
    SceneBackdrop_Release(&s.backdrop);
    ReleaseSceneSounds();
}
