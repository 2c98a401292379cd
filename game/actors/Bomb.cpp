// The three characters' bombs.
#include "Bomb.h"

#include <algorithm>
#include <cstring>

#include "Enemy.h"
#include "EnemyBullet.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hit.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestInput.h"
#include "KestMath.h"
#include "KestModel.h"
#include "KestTexture.h"
#include "Player.h"
#include "SoundTable.h"

// Runs the bombs of the three characters on one shared record: a Move function starts the bomb,
// counts its timer, strikes and ends it, and a Draw function picks pictures and sizes from that
// timer. StartOrEnd is the common gate of the Move functions. The Draw functions also advance
// state, such as the animation count and the falling rain, so they belong once in each frame,
// after Move. Chara1 to Chara3 in the function names are characters 0 to 2. Bomb_Init has to come
// first and Bomb_Release frees the model.
BombRecord Bomb;
BombRainSet BombRainLarge;
BombRainSet BombRainSmall;
KestHandle BombModel = KEST_NONE;
i32 BombModelAngle = -90;
f32 BombModelX = 1000.0f;
f32 BombModelZ = 1000.0f;

namespace {

// Borrowed, not owned: it must be replaced or set to null before the enemy it points to goes away.
Enemy* s_midBoss = nullptr;

constexpr const char* kModelFile = "Chara3Bomb.x";
constexpr f32 kOutOfSight = 1000.0f;
constexpr i32 kStartAngle = -90;
// the player for 19 frames, then stays for 360 frames (540 at power 2).
constexpr f32 kFieldStart = 450.0f;
// Nineteen shrinking frames take 285 off the 450, so the field settles at 165 across.
constexpr f32 kFieldShrink = 15.0f;
constexpr i32 kFieldFollowFrames = 20;
constexpr i32 kFieldEnd = 360;
constexpr i32 kFieldEndTopPower = 540;
constexpr f32 kBurstReach = 750.0f;

// Character 1: one strike over the whole screen on the second frame, and
// the mid boss or a boss part worn down on these frames.
constexpr i32 kRainEnd = 80;
// Compared with the timer before it is incremented, which reaches kRainEnd at most; a larger entry
// would never match.
constexpr i32 kRainFrames[] = {1, 5, 9, 13, 17, 21, 25, 29, 34, 39, 43, 47, 51, 55, 59, 63, 67, 71, 75, 79};
// Centred on a 640 by 480 screen, a radius of 400 reaches exactly to the corners.
constexpr HitCircle kRainCircle = {320.0f, 240.0f, 400.0f};

// Character 2: the swing over frames 161 to 174, the strike at 170.
constexpr i32 kSwingFirst = 161, kSwingLast = 174;
// Fourteen frames of 7 degrees turn the model by 98, from -90 to 8.
constexpr i32 kSwingStep = 7;
constexpr i32 kStrikeEnd = 230;
constexpr f32 kStrikeRadius = 150.0f;
constexpr f32 kModelHeight = 6.0f;

constexpr u32 kStateZEnable = 7, kStateZWrite = 14, kStateCull = 22, kCullCounterClockwise = 3;

// Converts degrees to the engine's 65536 to a turn: -90 becomes -16384. Multiplying first keeps
// the fraction, but the product overflows i32 from 32768 degrees up.
i32 EngineAngle(i32 degrees)
{
    return degrees * 65536 / 360;
}

KestColor WithAlpha(i32 alpha)
{
    return WhiteWithAlpha(std::clamp(alpha, 0, 255));
}

void BltAt(KestHandle texture, const KestRect& destination, const KestRect& source, KestColor colour = kWhite)
{
    KestTexture::Blt(texture, &destination, &source, colour);
}

// The start and end rules, the same for every character: a talk, the
// warning or a game over ends a bomb at once; button 5 starts one after the
// first frames of play when no event runs and a bomb is left. True when the
// bomb started in this frame.
bool StartOrEnd(BombRecord* bomb)
{
    // Stands before the early return below, so a running bomb is ended even while no weapon may
    // fire.
    if (PlayState_Halted() || bGameOver) bomb->active = 0;
    if (!PlayState_WeaponsMayFire()) return false;
    if (Player.bombs < 1 || bomb->active || !KestInput::GetPadData(0, 0, GAME_BUTTON_BOMB)) return false;
    --Player.bombs;
    bomb->active = 1;
    bomb->timer = 0;
    PlayVoice(VOICE_BOMB);
    // Character 2's sound waits for the strike, where Chara3Bomb_Move plays it.
    if (CharaNo != 2) PlaySe(SE_BOMB);
    return true;
}

void StrikeEnemies(const BombRecord* bomb)
{
    for (auto& pool : EnemyPools) Hit_BombVsEnemies(bomb, pool);
    Hit_BombVsEnemies(bomb, Carriers);
}

void StrikeBullets(const BombRecord* bomb)
{
    for (auto& pool : BulletPools) Hit_BombVsBullets(bomb, pool);
    for (auto& pool : BossBulletPools) Hit_BombVsBullets(bomb, pool);
}

// The mid boss is struck only while she fights: the scroll stopped for
// her, alive, and no talk running.
void StrikeMidBoss(const BombRecord* bomb)
{
    // Zero hit points still count as alive here; the mid boss is out below zero.
    if (s_midBoss && bScrollStop && s_midBoss->hitPoints >= 0 && !bDemo) Hit_BombVsMidBoss(bomb, s_midBoss);
}

// Character 0's field around the player, and the circle it strikes with.
void FollowPlayer(BombRecord* bomb)
{
    KestRect& f = bomb->field;
    // The field is centred on a point 16 right and 26 down from the player's position: at x 304
    // and width 450 it starts at 320 - 225 = 95.
    f.x = Player.x + 16.0f - f.w / 2.0f;
    f.y = Player.y + 26.0f - f.h / 2.0f;
}
void FieldCircle(BombRecord* bomb)
{
    const KestRect& f = bomb->field;
    // The circle inscribed in the field, which holds because width and height change together.
    bomb->hitCircle = {f.x + f.w / 2.0f, f.y + f.h / 2.0f, f.w / 2.0f};
}

i32 RandomBelow(i32 n)
{
    return KestMath::RandomRaw() % n;
}

void RainPlace(BombRainObject& o, f32 baseSpeed)
{
    o.x = 200.0f + static_cast<f32>(RandomBelow(800));
    // Starting heights lie above the top edge, so the objects fall into view at different times.
    o.y = -480.0f + static_cast<f32>(RandomBelow(480));
    o.speedX = baseSpeed + static_cast<f32>(RandomBelow(5));
    o.speedY = baseSpeed + static_cast<f32>(RandomBelow(5));
}

void RainFall(BombRainSet& set, f32 restartX, KestHandle texture, i32 side, const KestRect& source)
{
    set.source = source;
    for (BombRainObject& o : set.objects) {
        o.x -= o.speedX;
        o.y += o.speedY;
        // The two restarts are independent: an object that leaves at the left keeps its height,
        // one that leaves at the bottom keeps its x, and both keep their speed.
        if (o.x < restartX) o.x = 200.0f + static_cast<f32>(RandomBelow(800));
        if (o.y > 490.0f) o.y = -480.0f + static_cast<f32>(RandomBelow(480));
        set.destination = {o.x, o.y, static_cast<f32>(side), static_cast<f32>(side)};
        BltAt(texture, set.destination, set.source);
    }
}

}  // namespace

bool Bomb_RainFrame(i32 timer)
{
    return std::find(std::begin(kRainFrames), std::end(kRainFrames), timer) != std::end(kRainFrames);
}

void Bomb_Init()
{
    // Clears the active flag too, so no bomb carries over into a new stage. The mid boss pointer
    // is left as it is.
    Bomb = {};
    Bomb.field.w = Bomb.field.h = kFieldStart;
    std::memset(&BombRainLarge, 0, sizeof(BombRainLarge));
    std::memset(&BombRainSmall, 0, sizeof(BombRainSmall));
    BombModelX = BombModelZ = kOutOfSight;
    BombModelAngle = kStartAngle;
    // Overwrites the handle, so an earlier model must have been released by Bomb_Release before.
    BombModel = KestModel::CreateFromFile(kModelFile);
    KestModel::TransformReset(BombModel);
    KestModel::RotationZ(BombModel, EngineAngle(kStartAngle));
    KestModel::SetPosition(BombModel, kOutOfSight, kOutOfSight, kOutOfSight);
    KestModel::TransformUpdate(BombModel, 0.0f);
}

void Bomb_Release()
{
    if (BombModel != KEST_NONE) KestModel::Release(BombModel);
    // Clearing the handle lets a second release pass without freeing twice.
    BombModel = KEST_NONE;
    s_midBoss = nullptr;
}

void Bomb_SetMidBoss(Enemy* midBoss)
{
    s_midBoss = midBoss;
}

void Chara1Bomb_Move(BombRecord* bomb)
{
    if (StartOrEnd(bomb)) {
        bomb->field.w = bomb->field.h = kFieldStart;
        // The field strikes from its first frame, so its circle follows the
        // field while it shrinks around the player.
        FollowPlayer(bomb);
        FieldCircle(bomb);
    }
    if (!bomb->active) return;

    // Strikes with the circle left by the frame before, or by the start just above; the new one is
    // computed after the timer moves on.
    StrikeEnemies(bomb);
    StrikeBullets(bomb);
    ++bomb->timer;
    // From timer 20 on the field neither shrinks nor follows and stays where the player left it.
    if (bomb->timer < kFieldFollowFrames) {
        bomb->field.w -= kFieldShrink;
        bomb->field.h -= kFieldShrink;
        FollowPlayer(bomb);
    }
    FieldCircle(bomb);
    // Power is read each frame, so a change during the bomb moves its end.
    if (bomb->timer > (Player.power == 2 ? kFieldEndTopPower : kFieldEnd)) {
        bomb->active = 0;
        bomb->field.w = bomb->field.h = kFieldStart;
    }
}

void Chara2Bomb_Move(BombRecord* bomb)
{
    StartOrEnd(bomb);
    if (!bomb->active) return;

    // The start frame has timer 0 and sets the circle only further down, so the second frame is
    // the first that can strike with it.
    if (bomb->timer == 1) {
        StrikeEnemies(bomb);
        StrikeBullets(bomb);
    }
    if (Bomb_RainFrame(bomb->timer)) StrikeMidBoss(bomb);
    ++bomb->timer;
    if (bomb->timer <= kRainEnd)
        bomb->hitCircle = kRainCircle;
    else
        bomb->active = 0;
}

void Chara3Bomb_Move(BombRecord* bomb)
{
    if (StartOrEnd(bomb)) {
        // The strike falls on the sixth of the screen the player is in.
        BombModelAngle = kStartAngle;
        // Three columns by two rows: a player at 304, 224 gets the circle at 320, 120 and the
        // model at x 2, z -2.
        if (Player.x < 220.0f) {
            BombModelX = 0.0f;
            bomb->hitCircle.x = 80.0f;
        } else if (Player.x < 420.0f) {
            BombModelX = 2.0f;
            bomb->hitCircle.x = 320.0f;
        } else {
            BombModelX = 4.0f;
            bomb->hitCircle.x = 560.0f;
        }
        if (Player.y <= 240.0f) {
            BombModelZ = -2.0f;
            bomb->hitCircle.y = 120.0f;
        } else {
            BombModelZ = -5.0f;
            bomb->hitCircle.y = 360.0f;
        }
        bomb->hitCircle.radius = kStrikeRadius;
        bomb->anim = 0;
    }
    if (!bomb->active) return;

    // The strike at 170 falls within the swing, after ten steps, with the model at -20 degrees.
    if (bomb->timer >= kSwingFirst && bomb->timer <= kSwingLast) BombModelAngle += kSwingStep;
    KestModel::TransformReset(BombModel);
    KestModel::RotationZ(BombModel, EngineAngle(BombModelAngle));
    KestModel::SetPosition(BombModel, BombModelX, kModelHeight, BombModelZ);
    KestModel::TransformUpdate(BombModel, 0.0f);

    // Hits enemies and the mid boss once; enemy bullets are not touched by this bomb.
    if (bomb->timer == kBombStrikeFrame) {
        PlaySe(SE_BOMB);
        StrikeEnemies(bomb);
        StrikeMidBoss(bomb);
    }
    ++bomb->timer;
    if (bomb->timer > kStrikeEnd) bomb->active = 0;
    // The timer has already moved on, so the count becomes 1 in the strike frame itself and the
    // burst is drawn at once.
    if (bomb->timer > kBombStrikeFrame) ++bomb->anim;
}

void Chara1Bomb_Draw(BombRecord* bomb, i32 slot)
{
    if (!bomb->active) return;
    const KestHandle texture = SceneTexture(slot);
    if (++bomb->anim >= 12) bomb->anim = 0;
    bomb->sourceX = 170.0f * static_cast<f32>(bomb->anim / 3);
    bomb->sourceY = 0.0f;
    const KestRect& f = bomb->field;
    if (bomb->timer < kFieldFollowFrames) {
        // The burst grows as the field shrinks: 750 - 435 = 315 at timer 1, 750 - 165 = 585 at
        // timer 19.
        const f32 w = kBurstReach - f.w, h = kBurstReach - f.h;
        BltAt(texture, {Player.x + 16.0f - w / 2.0f, Player.y + 26.0f - h / 2.0f, w, h},
              {bomb->sourceX, bomb->sourceY, 170.0f, 170.0f});
    }
    ++bomb->spin;
    const KestRect outer = {320.0f, 170.0f, 150.0f, 150.0f};
    const KestRect inner = {170.0f, 170.0f, 150.0f, 150.0f};
    // The layers turn against each other. Halving the integer spin moves the outer one a degree
    // every second frame, the inner one every frame.
    KestTexture::BltRotate(texture, &f, &outer, kWhite, EngineAngle(bomb->spin / 2));
    KestTexture::BltRotate(texture, &f, &inner, kWhite, EngineAngle(-bomb->spin));
    BltAt(texture, f, {150.0f * static_cast<f32>(bomb->anim / 4), 340.0f, 150.0f, 150.0f});
}

void Chara2Bomb_Draw(BombRecord* bomb, i32 slot)
{
    if (!bomb->active) return;
    const KestHandle texture = SceneTexture(slot);
    if (++bomb->anim >= 24) bomb->anim = 0;
    // Move has already counted the start frame, so timer 1 is the first drawn frame and the rain
    // is scattered anew for each bomb.
    if (bomb->timer == 1) {
        for (BombRainObject& o : BombRainLarge.objects) RainPlace(o, 7.0f);
        for (BombRainObject& o : BombRainSmall.objects) RainPlace(o, 12.0f);
    }
    const f32 a = static_cast<f32>(bomb->anim / 6);
    RainFall(BombRainLarge, -50.0f, texture, 128, {128.0f * a, 270.0f, 120.0f, 120.0f});
    RainFall(BombRainSmall, 0.0f, texture, 56, {256.0f + 56.0f * a, 386.0f, 56.0f, 56.0f});
}

void Chara3Bomb_Draw(BombRecord* bomb, i32 slot)
{
    if (!bomb->active) return;
    const KestHandle texture = SceneTexture(slot);
    // The effects use the circle fixed at the start, so they stay in place when the player moves
    // on.
    const f32 cx = bomb->hitCircle.x, cy = bomb->hitCircle.y;

    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    // 2D draws turn the depth test and culling off, so the model needs them set again each time.
    Kest3D::SetRenderState(kStateZEnable, 1);
    Kest3D::SetRenderState(kStateZWrite, 1);
    Kest3D::SetRenderState(kStateCull, kCullCounterClockwise);
    KestModel::Rendering(BombModel);

    // Additive blending is still set on return; a later draw that needs another type has to choose
    // it.
    Kest3D::SetBlendingType(KestBlendingType::Add);
    if (bomb->anim >= 1 && bomb->anim <= 9)
        BltAt(texture, {cx - 84.0f, cy - 84.0f, 168.0f, 168.0f},
              {168.0f * static_cast<f32>(bomb->anim / 3), 0.0f, 168.0f, 168.0f});
    const i32 t = bomb->timer;
    const KestRect wave = {0.0f, 168.0f, 256.0f, 128.0f};
    if (t > kBombStrikeFrame) {
        const f32 d = static_cast<f32>(t - kBombStrikeFrame);
        // Grows by 40 by 20 a frame around the centre while fading: at timer 180 it is 400 by 200
        // with alpha 215.
        BltAt(texture, {cx - 20.0f * d, cy - 10.0f * d, 40.0f * d, 20.0f * d}, wave, WithAlpha(255 - 4 * (t - 170)));
    }
    if (t > 180) {
        const f32 e = static_cast<f32>(t - 180);
        // A second wave, ten frames later and at half the growth, reaches alpha 5 at timer 230.
        BltAt(texture, {cx - 10.0f * e, cy - 5.0f * e, 20.0f * e, 10.0f * e}, wave, WithAlpha(255 - 5 * (t - 180)));
    }
    if (t >= 171 && t <= 189) {
        const f32 d = static_cast<f32>(t - kBombStrikeFrame);
        BltAt(texture, {cx - 5.0f * d, cy - 5.0f * d, 10.0f * d, 10.0f * d}, {0.0f, 296.0f, 192.0f, 192.0f},
              WithAlpha(255 - 12 * (t - 170)));
    }
}
