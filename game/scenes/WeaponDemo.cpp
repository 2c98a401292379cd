// Scene 6: the weapon demo.
#include "WeaponDemo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "GameColours.h"
#include "GameKeys.h"
#include "GameState.h"
#include "Hud.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestAnimation.h"
#include "KestDebug.h"
#include "KestFontSprite.h"
#include "KestInput.h"
#include "KestMath.h"
#include "KestPrimitive.h"
#include "KestTexture.h"
#include "Player.h"
#include "Scene.h"
#include "SceneBackdrop.h"
#include "SceneFade.h"
#include "SceneText.h"
#include "SoundTable.h"
#include "Sword.h"

WeaponDemoTargetRecord WeaponDemoTarget;
i32 WeaponDemoFrames = 0;
i32 WeaponDemoCycle = 0;
f32 WeaponDemoTitleWidth = 944.0f, WeaponDemoTitleHeight = 663.0f;
i32 WeaponDemoTitleAlpha = 0;
i32 WeaponDemoCaptionX = 700;

namespace {

constexpr i32 kDemoStart = 200;  // the demonstration runs after this demo frame
constexpr i32 kCycleEnd = 150;

enum WeaponDemoSlot : i32 {
    SLOT_INTER = 0,
    SLOT_CHIP1 = 1,
    SLOT_CHIP2 = 2,
    SLOT_CHIP3 = 3,
    SLOT_SWORD = 4,
    SLOT_LOGO = 5,
    SLOT_ROCK = 6,
    SLOT_CHIP4 = 7,
    SLOT_FIRE = 8,
};
struct SlotFile {
    const char* file;
    KestColor key;
};
constexpr SlotFile kSlots[] = {
    {"Inter.png", kMagenta}, {"Chip1.png", kBlack},   {"Chip2.png", kBlack},
    {"Chip3.png", kBlack},   {"Sword.png", kBlack},   {"Logo.png", kMagenta},
    {"Magma1.png", kBlack},  {"Chip4.png", kMagenta}, {"Fire.png", kBlack},
};

// The captions, three rows of 128 bytes per weapon; only the first row
// holds text. It names the key (C) and the pad button the special weapon is
// on now, numbered as the title's key configuration shows it.
constexpr u32 kCaptionRowBytes = 128;
constexpr u32 kCaptionRows = 3;
const char* const kCaptionFormats[2] = {
    "新兵器「剣」：Ｃキー（パッドはボタン%s）で目の前を一閃！ ショットでは壊せない岩も、エネルギー２０で斬り裂く。",
    "新兵器「炎」：Ｃキー（パッドはボタン%s）を押し続けると炎を吹き出す。矢印で向きを変え、敵の弾まで焼き尽くせ！",
};
char s_captions[kCaptionRows][kCaptionRowBytes];

const KestRect kCaptionBoxes[3] = {{0, 360, 640, 70}, {120, 10, 400, 70}, {170, 100, 300, 250}};
constexpr KestColor kCaptionBoxColour = 0xC8000000;

struct Strip {
    f32 x, y;
};

SceneFade s_fade;
KestHandle s_boxes = KEST_NONE;
KestHandle s_caption = KEST_NONE;
KestHandle s_tiles = KEST_NONE;
Strip s_stripA{-200.0f, 220.0f};
Strip s_stripB{620.0f, 220.0f};
i32 s_flameTick = 0;
f32 s_bulletY = 1000.0f;

bool Sword()
{
    return WeaponDemoNo != 1;
}

// The weapon's caption with the pad button of the special weapon in it.
void FormatCaption()
{
    std::memset(s_captions, 0, sizeof(s_captions));
    std::snprintf(s_captions[0], kCaptionRowBytes, kCaptionFormats[Sword() ? 0 : 1],
                  Game_PadButtonName(GAME_BUTTON_SPECIAL));
}

void Blt(i32 slot, const KestRect& destination, const KestRect& source, KestColor colour)
{
    KestTexture::Blt(SceneTexture(slot), &destination, &source, colour);
}

void FadeEnded()
{
    Scene_Switch(Sword() ? SCENE_STAGE_SELECT : SCENE_ENDING);
}

void Cycle()
{
    ++WeaponDemoCycle;
    if (Sword()) {
        if (WeaponDemoCycle == 100) {
            WeaponDemoTarget.active = 1;
            WeaponDemoTarget.hitPoints = 10;
            WeaponDemoTarget.animTick = 0;
        }
        if (WeaponDemoCycle > kCycleEnd) {
            WeaponDemoCycle = 0;
            PlayerSword.active = 1;  // a swing without energy or button
            PlaySe(DEMO_SE_SWORD);
        }
    } else {
        if (WeaponDemoCycle == 30) LoopSe(DEMO_SE_FIRE);
        if (WeaponDemoCycle > kCycleEnd) {
            WeaponDemoCycle = 0;
            StopSe(DEMO_SE_FIRE);
        }
    }
}

void CaptionLine()
{
    KestFontSprite::Begin(s_caption);
    if (WeaponDemoFrames > kDemoStart) {
        const char* row = WeaponDemo_Caption();
        KestFontSprite::DrawString(s_caption, row, WeaponDemoCaptionX, 380, kDepth, kWhite);
        if (WeaponDemoCaptionX + KestFontSprite::GetStringEnd(s_caption, row, 0, 0).x < 0) WeaponDemoCaptionX = 600;
        WeaponDemoCaptionX -= 3;
    }
    KestFontSprite::End(s_caption);
}

void DrawStrips()
{
    if (WeaponDemoFrames < 91) return;
    if (s_stripA.x < 124.0f) {
        s_stripA.x += 10.0f;
        if (WeaponDemoFrames == 120) PlaySe(DEMO_SE_WEAPON_NAME);
    }
    if (s_stripB.x > (Sword() ? 270.0f : 310.0f)) s_stripB.x -= 10.0f;
    if (WeaponDemoFrames > 150) {
        if (s_stripA.y > 30.0f) s_stripA.y -= 10.0f;
        if (s_stripB.y > 30.0f) s_stripB.y -= 10.0f;
    }
    if (Sword()) {
        Blt(SLOT_LOGO, {s_stripA.x, s_stripA.y, 124, 41}, {200, 0, 124, 41}, kWhite);
        Blt(SLOT_LOGO, {s_stripB.x, s_stripB.y, 240, 39}, {200, 41, 240, 39}, kWhite);
    } else {
        Blt(SLOT_LOGO, {s_stripA.x, s_stripA.y, 175, 32}, {200, 80, 175, 32}, kWhite);
        Blt(SLOT_LOGO, {s_stripB.x, s_stripB.y, 194, 32}, {200, 112, 194, 32}, kWhite);
    }
}

void DrawFlameDemo()
{
    if (++s_flameTick >= 10) s_flameTick = 0;
    Kest3D::SetBlendingType(KestBlendingType::Add);
    if (WeaponDemoCycle == 1) s_bulletY = 100.0f;
    if (WeaponDemoCycle > 1) {
        s_bulletY += 1.0f;
        Blt(SLOT_CHIP1, {310.0f, s_bulletY, 20, 20}, {218, 118, 20, 20}, kWhite);
        if (s_bulletY > 180.0f) s_bulletY = 1000.0f;
    }
    struct Piece {
        i32 after;
        f32 y, sourceX;
    };
    constexpr Piece kPieces[4] = {{40, 185, 147}, {30, 190, 105}, {20, 195, 63}, {10, 197, 21}};
    const f32 frame = 21.0f * static_cast<f32>(s_flameTick / 5);
    for (const Piece& p : kPieces)
        if (WeaponDemoCycle > p.after) Blt(SLOT_FIRE, {310.0f, p.y, 21, 65}, {frame + p.sourceX, 0, 21, 65}, kWhite);
}

void DrawTitle()
{
    if (s_fade.state != SCENE_FADE_RUN) return;
    const i32 f = WeaponDemoFrames;
    if (f == 31 && WeaponDemoTitleAlpha >= 201) PlaySe(DEMO_SE_GET_WEAPON);
    if (f < 30) {
        WeaponDemoTitleAlpha = static_cast<i32>(KestAnimation::Linear(0.0f, 255.0f, 30, f));
        WeaponDemoTitleWidth -= 20.0f;
        WeaponDemoTitleHeight -= 20.0f;
    }
    if (f > 60) {
        WeaponDemoTitleAlpha = static_cast<i32>(KestAnimation::Linear(255.0f, 0.0f, 90, f));
        WeaponDemoTitleWidth += 20.0f;
        WeaponDemoTitleHeight += 20.0f;
    }
    if (f >= 90) return;
    const f32 w = WeaponDemoTitleWidth, h = WeaponDemoTitleHeight;
    Blt(SLOT_LOGO, {320.0f - w / 2.0f, 240.0f - h / 2.0f, w, h}, {0, 223, 344, 63},
        WhiteWithAlpha(std::clamp(WeaponDemoTitleAlpha, 0, 255)));
}

}  // namespace

const char* WeaponDemo_Caption()
{
    return s_captions[0];
}

void WeaponDemo_Init()
{
    LoadSceneSounds();
    PlayerDir = 0;
    WeaponDemoFrames = WeaponDemoCycle = 0;
    WeaponDemoTitleWidth = 944.0f;
    WeaponDemoTitleHeight = 663.0f;
    WeaponDemoTitleAlpha = 0;
    s_stripA = {-200.0f, 220.0f};
    s_stripB = {620.0f, 220.0f};
    s_flameTick = 0;
    s_bulletY = 1000.0f;
    Player.x = 304.0f;
    Player.y = 250.0f;
    Player.colour = kWhite;
    PlayerSword.active = PlayerSword.swingFrame = 0;
    bDemo = bWarning = 0;
    WeaponDemoTarget = WeaponDemoTargetRecord{};
    WeaponDemoTarget.x = 270.0f;
    WeaponDemoTarget.y = 150.0f;
    WeaponDemoTarget.bodyWidth = WeaponDemoTarget.bodyHeight = 100.0f;
    WeaponDemoTarget.glowWidth = WeaponDemoTarget.glowHeight = 100.0f;
    WeaponDemoTarget.glowSourceY = 200.0f;
    SceneFade_Create(&s_fade, 0);
    HudSidePanelTexture = KestTexture::CreateFromFile("WallPaper.png", KestFormatCode::AlphaTexture, kMagenta);
    for (KestHandle& slot : SceneTextures) slot = KEST_NONE;
    for (i32 i = 0; i < static_cast<i32>(std::size(kSlots)); ++i)
        SceneTextures[i] = KestTexture::CreateFromFile(kSlots[i].file, KestFormatCode::AlphaTexture, kSlots[i].key);
    s_boxes = KestPrimitive::Create(512, 0, 0);
    s_tiles = SceneBackdrop_Create(SceneTextures[SLOT_INTER]);
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    FormatCaption();
    s_caption = SceneText_Create(s_captions[0], kCaptionRowBytes, kCaptionRows, 30);
    WeaponDemoCaptionX = 700;
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    LoopBgm(MUSIC_SCENE);
}

void WeaponDemo_Move()
{
    if (KestInput::GetPadData(0, KestPadDataKind::Pull, GAME_BUTTON_SHOT) && s_fade.state == SCENE_FADE_RUN &&
        WeaponDemoFrames > kDemoStart) {
        StopBgm(MUSIC_SCENE);
        SceneFade_StartOut(&s_fade, 0);
    }
    if (s_fade.state == SCENE_FADE_RUN) ++WeaponDemoFrames;
    if (WeaponDemoFrames > kDemoStart) Cycle();
    if (Sword()) {
        WeaponDemo_SwordVsTarget(&PlayerSword, &WeaponDemoTarget);
        Sword_Update();
        WeaponDemo_UpdateTarget(&WeaponDemoTarget);
    }
    KestPrimitive::ResetBuffer(s_boxes);
    for (const KestRect& box : kCaptionBoxes) KestPrimitive::DrawSquare(s_boxes, &box, kDepth, kCaptionBoxColour);
    KestPrimitive::Update(s_boxes);
    CaptionLine();
    const u32 inits = Scene_InitCount();
    WeaponDemo_UpdateFade();
    if (Scene_InitCount() != inits) return;
    SceneBackdrop_Move(s_tiles);
    Player_Animate(&Player);
    KestDebug::Clear();
    KestDebug::Print("デモカウント:%d", WeaponDemoFrames);
    KestDebug::Print("XSize:%f", static_cast<double>(WeaponDemoTitleWidth));
    KestDebug::Print("YSize:%f", static_cast<double>(WeaponDemoTitleHeight));
    KestDebug::Print("デモカウント:%d", WeaponDemoTarget.animTick);
    KestDebug::Print("デモカウント:%d", WeaponDemoTarget.active);
}

void WeaponDemo_UpdateFade()
{
    SceneFade_Step(&s_fade, SCENE_FADE_FRAMES, FadeEnded);
}

void WeaponDemo_Draw()
{
    SceneBackdrop_Draw(s_tiles, SceneTexture(SLOT_INTER), false);
    Kest3D::SetTexture(0, KEST_NONE);
    if (WeaponDemoFrames > kDemoStart) KestPrimitive::Rendering(s_boxes);
    KestFontSprite::Rendering(s_caption);
    DrawStrips();
    Hud_DrawSidePanels();
    WeaponDemo_DrawTarget(&WeaponDemoTarget, SLOT_ROCK);
    if (Sword()) {
        Kest3D::SetBlendingType(KestBlendingType::Add);
        Sword_Draw(&PlayerSword, SLOT_SWORD);
    } else {
        DrawFlameDemo();
    }
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    if (WeaponDemoFrames > kDemoStart) Player_Draw(CharaNo == 1 ? SLOT_CHIP2 : CharaNo == 2 ? SLOT_CHIP4 : SLOT_CHIP1);
    DrawTitle();
    Kest3D::SetTexture(0, KEST_NONE);
    SceneFade_Draw(&s_fade);
}

void WeaponDemo_Release()
{
    SceneFade_Release(&s_fade);
    KestTexture::Release(HudSidePanelTexture);
    HudSidePanelTexture = KEST_NONE;
    for (KestHandle& slot : SceneTextures) {
        KestTexture::Release(slot);
        slot = KEST_NONE;
    }
    KestPrimitive::Release(s_boxes);
    s_boxes = KEST_NONE;
    SceneText_Release(&s_caption);
    SceneBackdrop_Release(&s_tiles);
    ReleaseSceneSounds();
}

void WeaponDemo_UpdateTarget(WeaponDemoTargetRecord* t)
{
    t->x = 270.0f;
    t->y = 150.0f;
    if (!t->active) return;
    t->hitCircle = {t->x + t->bodyWidth / 2.0f, t->y + t->bodyHeight / 2.0f, (t->bodyWidth + t->bodyHeight) / 4.0f};
    if (++t->animTick >= 20) t->animTick = 0;
    if (t->hitPoints < 1) {
        if (--t->hitPoints == -31) t->animTick = 0;
        if (t->animTick >= 19) t->active = 0;
    }
}

void WeaponDemo_SwordVsTarget(const SwordRecord* sword, WeaponDemoTargetRecord* t)
{
    if (!sword->active || sword->swingFrame != kSwordStrikeFrame) return;
    if (t->hitPoints > 0 && KestMath::HitCircleCircle(&sword->hitCircle, &t->hitCircle)) {
        t->hitPoints = -30;
        PlaySe(DEMO_SE_ROCK_BREAK);
    }
    if (t->hitPoints > 0 && KestMath::HitRectCircle(&sword->hitBox, &t->hitCircle)) {
        t->hitPoints = -30;
        PlaySe(DEMO_SE_ROCK_BREAK);
    }
}

void WeaponDemo_DrawTarget(const WeaponDemoTargetRecord* t, i32 slot)
{
    if (!t->active) return;
    const f32 f = static_cast<f32>(t->animTick / 5);
    const KestRect at{t->x, t->y, t->bodyWidth, t->bodyHeight};
    if (t->hitPoints < 0) {
        Kest3D::SetBlendingType(KestBlendingType::Alpha);
        Blt(slot, at, {f * t->bodyWidth + t->bodySourceX, t->bodySourceY + t->bodyHeight, t->bodyWidth, t->bodyHeight},
            WhiteWithAlpha(std::clamp(255 - 12 * t->animTick, 0, 255)));
        return;
    }
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    Blt(slot, at, {f * t->bodyWidth + t->bodySourceX, t->bodySourceY, t->bodyWidth, t->bodyHeight}, kWhite);
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Blt(slot, {t->x, t->y, t->glowWidth, t->glowHeight},
        {f * t->glowWidth + t->glowSourceX, t->glowSourceY, t->glowWidth, t->glowHeight}, kWhite);
}
