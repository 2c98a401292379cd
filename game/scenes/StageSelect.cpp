// Scene 4: the stage select. Each open point blinks on the map in its
// colour (the points that cannot be chosen dimmed); the point under the
// cursor shows its name in a frame. The scene streams its own music and
// stops it the moment a choice is confirmed, so the fade-out is silent.
#include "StageSelect.h"

#include "GameColours.h"
#include "GameState.h"
#include "Hud.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestDebug.h"
#include "KestInput.h"
#include "KestSound.h"
#include "KestTexture.h"
#include "Scene.h"
#include "SceneBackdrop.h"
#include "SceneFade.h"
#include "SoundTable.h"

namespace {

constexpr i32 kSlotInter = 0;
constexpr i32 kSlotMap = 1;

const KestRect kMap{77.0f, 0.0f, 486.0f, 391.0f};
const KestRect kMapSource{0.0f, 0.0f, 486.0f, 391.0f};
const KestRect kFrameSource{0.0f, 463.0f, 95.0f, 33.0f};
constexpr f32 kPointSize = 49.0f;
constexpr f32 kBlinkSourceX = 95.0f;
constexpr f32 kBlinkSourceY = 463.0f;
constexpr i32 kBlinkPeriod = 12;  // four frames of three draws
constexpr i32 kBlinkFrameDraws = 3;

constexpr KestColor kBright = 0xF0FFFFFF;
constexpr KestColor kDim = 0xF0323232;

struct MapPointLayout {
    f32 x, y;  // the point
    KestRect frame, labelSource, label;
};

// Points 1 to 4.
const MapPointLayout kPoints[STAGE_SELECT_POINTS] = {
    {400.0f, 50.0f, {440.0f, 30.0f, 95.0f, 33.0f}, {296.0f, 488.0f, 110.0f, 26.0f}, {460.0f, 21.0f, 110.0f, 26.0f}},
    {280.0f, 290.0f, {320.0f, 270.0f, 95.0f, 33.0f}, {296.0f, 463.0f, 60.0f, 26.0f}, {340.0f, 258.0f, 60.0f, 26.0f}},
    {150.0f, 120.0f, {190.0f, 100.0f, 95.0f, 33.0f}, {417.0f, 486.0f, 70.0f, 26.0f}, {210.0f, 90.0f, 70.0f, 26.0f}},
    {100.0f, 280.0f, {140.0f, 260.0f, 95.0f, 33.0f}, {417.0f, 463.0f, 80.0f, 25.0f}, {160.0f, 248.0f, 80.0f, 25.0f}},
};

// The cursor stays 1..4 for the whole run (when no point is open it keeps
// its value and no name is shown); the blink runs on across visits.
i32 s_cursor = 1;
i32 s_blink = 0;
SceneFade s_fade;
KestHandle s_tiles = KEST_NONE;
KestHandle s_music = KEST_NONE;

bool Open(i32 point)
{
    return MapPoint[point - 1] != 0;
}

// Up to four steps of +1 or -1 around the map, until the cursor stands on
// an open point.
void MoveCursor(i32 step)
{
    for (i32 i = 0; i < STAGE_SELECT_POINTS; ++i) {
        s_cursor += step;
        if (s_cursor > STAGE_SELECT_POINTS) s_cursor = 1;
        if (s_cursor < 1) s_cursor = STAGE_SELECT_POINTS;
        if (Open(s_cursor)) return;
    }
}

// Point 1, or point 3 once point 1 is closed; never a closed point (the
// cursor stands on one only when every point is closed).
bool Confirmable()
{
    return Open(s_cursor) && (s_cursor == 1 || (s_cursor == 3 && !Open(1)));
}

KestColor PointColour(i32 point)
{
    if (point == 1) return kBright;
    if (point == 3) return Open(1) ? kDim : kBright;
    return kDim;
}

void FadeEnded()
{
    Scene_Release();
    SceneNo = SCENE_DEMO;
    StageNo = s_cursor;
    Scene_Init();
}

}  // namespace

void StageSelect_Init()
{
    SceneFade_Create(&s_fade, 0);
    for (i32 point = 1; point <= STAGE_SELECT_POINTS; ++point) {
        if (Open(point)) {
            s_cursor = point;
            break;
        }
    }
    HudSidePanelTexture = KestTexture::CreateFromFile("WallPaper.png", KestFormatCode::AlphaTexture, kMagenta);
    for (KestHandle& slot : SceneTextures) slot = KEST_NONE;
    SceneTextures[kSlotInter] = KestTexture::CreateFromFile("Inter.png", KestFormatCode::AlphaTexture, kMagenta);
    SceneTextures[kSlotMap] = KestTexture::CreateFromFile("StageSelect.png", KestFormatCode::AlphaTexture, kMagenta);
    s_tiles = SceneBackdrop_Create(SceneTextures[kSlotInter]);
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    s_music = KestSound::CreateOggVorbisStreamFromFile("StageSelect.ogg");
    KestSound::LoopPlay(s_music);
}

void StageSelect_Move()
{
    if (s_fade.state == SCENE_FADE_RUN) StageSelect_UpdateInput();
    SceneBackdrop_MoveStill(s_tiles);
    StageSelect_UpdateFade();
    KestDebug::Clear();
    KestDebug::Print("ステージ番号:%d", s_cursor);
}

void StageSelect_UpdateInput()
{
    // A confirmed choice is final: an arrow pushed in the same frame would
    // move the cursor off it before the fade-out ends on it.
    if (KestInput::GetPadData(0, KestPadDataKind::Pull, GAME_BUTTON_SHOT) && Confirmable()) {
        KestSound::Stop(s_music);
        SceneFade_StartOut(&s_fade, 0);
        return;
    }
    if (KestInput::GetPadData(0, KestPadDataKind::Push, KestPadBit::Left))
        MoveCursor(1);
    else if (KestInput::GetPadData(0, KestPadDataKind::Push, KestPadBit::Right))
        MoveCursor(-1);
}

void StageSelect_UpdateFade()
{
    SceneFade_Step(&s_fade, SCENE_FADE_FRAMES, FadeEnded);
}

void StageSelect_Draw()
{
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    SceneBackdrop_Draw(s_tiles, SceneTextures[kSlotInter], false);
    Hud_DrawSidePanels();
    KestTexture::Blt(SceneTextures[kSlotMap], &kMap, &kMapSource, kWhite);
    StageSelect_DrawPoints(kSlotMap);
    StageSelect_DrawStageName(kSlotMap);
    SceneFade_Draw(&s_fade);
}

void StageSelect_DrawPoints(i32 slot)
{
    if (++s_blink >= kBlinkPeriod) s_blink = 0;
    const KestRect source{kBlinkSourceX + kPointSize * static_cast<f32>(s_blink / kBlinkFrameDraws), kBlinkSourceY,
                          kPointSize, kPointSize};
    for (i32 point = 1; point <= STAGE_SELECT_POINTS; ++point) {
        if (!Open(point)) continue;
        const MapPointLayout& p = kPoints[point - 1];
        const KestRect at{p.x, p.y, kPointSize, kPointSize};
        KestTexture::Blt(SceneTexture(slot), &at, &source, PointColour(point));
    }
}

void StageSelect_DrawStageName(i32 slot)
{
    if (!Open(s_cursor)) return;
    const MapPointLayout& p = kPoints[s_cursor - 1];
    KestTexture::Blt(SceneTexture(slot), &p.frame, &kFrameSource, kWhite);
    KestTexture::Blt(SceneTexture(slot), &p.label, &p.labelSource, kWhite);
}

void StageSelect_Release()
{
    SceneFade_Release(&s_fade);
    for (KestHandle& slot : SceneTextures) {
        KestTexture::Release(slot);
        slot = KEST_NONE;
    }
    KestTexture::Release(HudSidePanelTexture);
    HudSidePanelTexture = KEST_NONE;
    SceneBackdrop_Release(&s_tiles);
    KestSound::Release(s_music);
    s_music = KEST_NONE;
    ReleaseSceneSounds();
}
