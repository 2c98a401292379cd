// Scene 5: the story demo, over the drifting backdrop between the stage's
// side panels. Line k of the table of (StoryNo, CharaNo) is spoken by voice
// slot (the table's first voice + k) and shown under its own portrait; the
// empty row after the spoken lines is what the fade-out shows.
#include "StoryDemo.h"

#include "GameColours.h"
#include "GameState.h"
#include "Hud.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestDebug.h"
#include "KestFontSprite.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "Scene.h"
#include "SceneBackdrop.h"
#include "SceneFade.h"
#include "SceneText.h"
#include "SoundTable.h"
#include "StoryText.h"

namespace {

constexpr i32 kFontSize = 20;
constexpr i32 kTextX = 110;
constexpr i32 kTextY = 360;
constexpr i32 kLastStoryNo = 3;
constexpr i32 kSkipStopsVoices = 8;  // button 5 stops voice slots 0 to 7

const KestRect kWindow{90.0f, 320.0f, 460.0f, 129.0f};
const KestRect kWindowSource{0.0f, 103.0f, 460.0f, 129.0f};
constexpr KestColor kWindowColour = 0xC8FFFFFF;

// How a portrait is cut and placed: a half of a two-bust picture above the
// window (A), the wider bust (B) or the whole picture (C).
enum class Cut { None, LeftA, RightA, B, C };

struct Portrait {
    const char* file;
    Cut cut;
};

constexpr i32 kMostRows = 5;  // four spoken lines and the empty row

// Per story part and character: the first voice slot, and the portrait of
// each spoken line and of the empty row.
struct StoryCast {
    i32 firstVoice;
    Portrait lines[kMostRows];
};

constexpr Portrait kNoPortrait{nullptr, Cut::None};

const StoryCast kCasts[kStoryParts][3] = {
    {
        {0,
         {{"Chara1_2.png", Cut::LeftA},
          {"Chara1_4.png", Cut::RightA},
          {"Chara1_2.png", Cut::LeftA},
          {"Chara1_2.png", Cut::LeftA},
          {"Chara1_2.png", Cut::LeftA}}},
        {4,
         {{"Chara2_6.png", Cut::RightA},
          {"Chara2_5.png", Cut::LeftA},
          {"Chara2_3.png", Cut::B},
          {"Chara2_3.png", Cut::B}}},
        {7, {{"Chara3_2.png", Cut::C}, {"Chara3_3.png", Cut::C}, {"Chara3_4.png", Cut::C}, {"Chara3_4.png", Cut::C}}},
    },
    {
        {0, {{"Chara1_2.png", Cut::RightA}, {"Chara1_1.png", Cut::RightA}, {"Chara1_1.png", Cut::RightA}}},
        {2,
         {{"Chara2_7.png", Cut::RightA},
          {"Chara2_5.png", Cut::LeftA},
          {"Chara2_3.png", Cut::B},
          {"Chara2_3.png", Cut::B}}},
        {5, {{"Chara3_3.png", Cut::C}, {"Chara3_3.png", Cut::C}, {"Chara3_3.png", Cut::C}}},
    },
    {
        // The last part shows no portrait on its empty row.
        {0, {{"Chara1_4.png", Cut::RightA}, {"Chara1_1.png", Cut::RightA}, kNoPortrait}},
        {2, {{"Chara2_7.png", Cut::LeftA}, {"Chara2_4.png", Cut::B}, {"Chara2_3.png", Cut::B}, kNoPortrait}},
        {5, {{"Chara3_3.png", Cut::C}, {"Chara3_3.png", Cut::C}, {"Chara3_3.png", Cut::C}, kNoPortrait}},
    },
};

// A part past the story: no voice, no portrait.
const StoryCast kNoCast{0, {}};

struct DemoState {
    SceneFade fade;
    i32 line;
    StoryTable table;
    const StoryCast* cast;
    KestHandle backdrop, inter, window, text;
    KestHandle portraits[kMostRows];  // one per row of the table, -1 where none
};

DemoState s{{}, 0, {}, &kNoCast, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, {}};

const StoryCast& CastOf(i32 storyNo, i32 charaNo)
{
    if (storyNo < 0 || storyNo >= kStoryParts || charaNo < 0 || charaNo > 2) return kNoCast;
    return kCasts[storyNo][charaNo];
}

const char* Row(i32 line)
{
    return s.table.rows + static_cast<size_t>(line) * static_cast<size_t>(s.table.rowBytes);
}

void Release(KestHandle* texture)
{
    KestTexture::Release(*texture);
    *texture = KEST_NONE;
}

void DrawPortrait(KestHandle texture, Cut cut)
{
    static const KestRect kA{205.0f, 80.0f, 230.0f, 512.0f};
    static const KestRect kLeft{0.0f, 0.0f, 230.0f, 512.0f};
    static const KestRect kRight{230.0f, 0.0f, 230.0f, 512.0f};
    static const KestRect kB{160.0f, 80.0f, 320.0f, 512.0f};
    static const KestRect kBSource{0.0f, 0.0f, 320.0f, 512.0f};
    static const KestRect kC{64.0f, 0.0f, 512.0f, 512.0f};
    static const KestRect kCSource{0.0f, 0.0f, 512.0f, 512.0f};
    switch (cut) {
        case Cut::LeftA:
            KestTexture::Blt(texture, &kA, &kLeft, kWhite);
            break;
        case Cut::RightA:
            KestTexture::Blt(texture, &kA, &kRight, kWhite);
            break;
        case Cut::B:
            KestTexture::Blt(texture, &kB, &kBSource, kWhite);
            break;
        case Cut::C:
            KestTexture::Blt(texture, &kC, &kCSource, kWhite);
            break;
        case Cut::None:
            break;
    }
}

void FadeEnded()
{
    Scene_Release();
    if (StoryNo < kLastStoryNo) ++StoryNo;
    if (StageNo == 0) SceneNo = SCENE_STAGE1;
    if (StageNo == 1) SceneNo = SCENE_STAGE2;
    Scene_Init();
}

}  // namespace

void Demo_Init()
{
    LoadSceneSounds();
    SceneFade_Create(&s.fade, 1);
    s.line = 0;
    s.table = StoryText_Table(StoryNo, CharaNo);
    s.cast = &CastOf(StoryNo, CharaNo);
    s.inter = KestTexture::CreateFromFile("Inter.png", KestFormatCode::AlphaTexture, kMagenta);
    s.backdrop = SceneBackdrop_Create(s.inter);
    s.window = KestTexture::CreateFromFile("Inter.png", KestFormatCode::AlphaTexture, kMagenta);
    HudSidePanelTexture = KestTexture::CreateFromFile("WallPaper.png", KestFormatCode::AlphaTexture, kMagenta);
    s.text = SceneText_Create(s.table.rows, static_cast<u32>(s.table.rowBytes),
                              static_cast<u32>(s.table.spokenLines + 1), kFontSize);
    // One texture per row; a file named on several rows is shared by name.
    for (i32 r = 0; r < kMostRows; ++r) {
        const Portrait& p = s.cast->lines[r];
        s.portraits[r] = (r <= s.table.spokenLines && p.file)
                             ? KestTexture::CreateFromFile(p.file, KestFormatCode::AlphaTexture, kMagenta)
                             : KEST_NONE;
    }
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    if (s.table.spokenLines > 0) PlayVoice(s.cast->firstVoice);
}

void Demo_Move()
{
    if (s.fade.state == SCENE_FADE_RUN) Demo_UpdateInput();
    KestFontSprite::Begin(s.text);
    KestFontSprite::DrawString(s.text, Row(s.line), kTextX, kTextY, kDepth, kWhite);
    // The fade's end releases this scene, and with a stage number of no
    // stage starts it again at once: either way what follows is no longer
    // this run's to touch.
    const u32 inits = Scene_InitCount();
    Demo_UpdateFade();
    if (Scene_InitCount() != inits) return;
    KestFontSprite::End(s.text);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    SceneBackdrop_Move(s.backdrop);
    KestDebug::Clear();
    KestDebug::Print("文字列ＮＯ:%d", s.line);
}

void Demo_UpdateInput()
{
    const i32 spoken = s.table.spokenLines;
    const i32 first = s.cast->firstVoice;
    // A part past the story has nothing to say and fades out at once.
    if (spoken == 0) {
        SceneFade_StartOut(&s.fade, 2);
        return;
    }
    if (KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_SHOT)) {
        ++s.line;
        for (i32 v = first; v < first + spoken; ++v) StopVoice(v);
        if (s.line < spoken)
            PlayVoice(first + s.line);
        else
            SceneFade_StartOut(&s.fade, 2);
    }
    if (KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_BOMB)) {
        for (i32 v = 0; v < kSkipStopsVoices; ++v) StopVoice(v);
        SceneFade_StartOut(&s.fade, 2);
    }
}

void Demo_UpdateFade()
{
    SceneFade_Step(&s.fade, SCENE_FADE_FRAMES, FadeEnded);
}

void Demo_Draw()
{
    if (s.fade.counter != 1) {
        SceneBackdrop_Draw(s.backdrop, s.inter, true);
        DrawPortrait(s.portraits[s.line], s.cast->lines[s.line].cut);
        KestTexture::Blt(s.window, &kWindow, &kWindowSource, kWindowColour);
        KestFontSprite::Rendering(s.text);
        Hud_DrawSidePanels();
    }
    SceneFade_Draw(&s.fade);
}

void Demo_Release()
{
    SceneFade_Release(&s.fade);
    SceneText_Release(&s.text);
    for (KestHandle& p : s.portraits) Release(&p);
    Release(&s.inter);
    Release(&s.window);
    SceneBackdrop_Release(&s.backdrop);
    Release(&HudSidePanelTexture);
    ReleaseSceneSounds();
}
