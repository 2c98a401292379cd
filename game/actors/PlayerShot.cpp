// Player shots: fire timing, the fires by character and power, the movers
// and the drawing.
#include "PlayerShot.h"

#include "GameColours.h"
#include "GameState.h"
#include "KestInput.h"
#include "KestMath.h"
#include "KestTexture.h"
#include "Player.h"
#include "SoundTable.h"

// Two pools of reusable records carry the player's shots from button to screen.
// PlayerShot_UpdateFire turns a push into a timed volley and a long hold into repeated held fire;
// a fire function claims a free group of records and gives them position and speed. The movers
// then set cell, circle and destination, which the draw functions use. Both pools share the
// animation tick and the cadence counter, and each mover advances them. PlayerShot_InitPool has to
// run first for both pools, as it sets the colour, and the damage that several fires leave alone.
PlayerShot MainShots[kPlayerShotPoolSize];
PlayerShot HeldShots[kPlayerShotPoolSize];

i32 ShotAnimTick = 0;
i32 ShotCadence = 0;
i32 VolleyActive = 0;
i32 VolleyFrames = 0;

namespace {
constexpr f32 kInitPosition = -100.0f;
// Each mover puts its inactive records here, beyond the 640-pixel width of the screen.
constexpr f32 kParked = 1000.0f;
constexpr i32 kCharacterHeavy = 2;   // character 2: heavy single shots
constexpr i32 kCharacterSpread = 1;  // character 1: side shots, main pool halved
// Character 1's main mover stops at this record, so the searches of its main and side fires must
// stay below it; a shot launched higher up would be drawn but never move.
constexpr i32 kSpreadMainRecords = 100;

constexpr i32 kHoldBeforeHeldFire = 11;
// By character, in cadence counts. With both movers running each frame the counter gains 2, so
// character 0 needs 12 to pass 10 and fires every 6 frames; the others fire every 5 and every 8.
constexpr i32 kHeldCadence[3] = {10, 8, 15};

// The result indexes the three-row tables, so a number outside 0 to 2 counts as character 0.
i32 Character()
{
    return (CharaNo >= 0 && CharaNo < 3) ? CharaNo : 0;
}

i32 Power()
{
    return (Player.power >= 0 && Player.power < 3) ? Player.power : 0;
}

// One shot's picture: frame f is at (x + step f, y), drawn at the drawn size,
// its circle at the offset from the shot's corner.
struct ShotPicture {
    f32 x, step, y, w, h;
    f32 cx, cy, r;
    // May differ from the cell: character 0's main shot at power 2 is cut as 35 x 35 and drawn as
    // 38 x 38.
    f32 drawnW, drawnH;
};

// [character][power]
constexpr ShotPicture kMainPictures[3][3] = {
    {{288, 25, 0, 25, 25, 12, 12, 12, 25, 25},
     {288, 31, 25, 31, 31, 15, 15, 15, 31, 31},
     {288, 35, 56, 35, 35, 17, 17, 17, 38, 38}},
    {{0, 25, 224, 25, 25, 12, 12, 12, 25, 25},
     {100, 31, 224, 31, 31, 15, 15, 15, 31, 31},
     {224, 38, 224, 38, 38, 19, 19, 19, 38, 38}},
    // The 41 x 60 shot's circle sits at its centre, as every other shot's.
    {{0, 21, 135, 21, 49, 10, 25, 15, 21, 49},
     {0, 31, 184, 31, 55, 15, 27, 20, 31, 55},
     {0, 41, 239, 41, 60, 20, 30, 25, 41, 60}},
};
constexpr ShotPicture kHeldPictures[3][3] = {
    {{160, 20, 224, 20, 40, 10, 20, 15, 20, 40},
     {160, 24, 264, 24, 45, 12, 22, 16, 24, 45},
     {160, 28, 309, 28, 54, 14, 27, 20, 28, 54}},
    {{288, 25, 0, 25, 25, 12, 12, 13, 25, 25},
     {288, 34, 25, 34, 34, 17, 17, 17, 34, 34},
     {288, 38, 59, 38, 42, 19, 19, 19, 38, 42}},
    // Turned by BltRotate, one frame each.
    {{84, 0, 135, 32, 32, 16, 16, 16, 32, 32},
     {124, 0, 184, 40, 40, 20, 20, 20, 40, 40},
     {164, 0, 235, 60, 60, 30, 30, 30, 60, 60}},
};

// Speeds are pixels per step, indexed by power; negative is up.
constexpr f32 kMainSpeed[3] = {-8.4f, -9.8f, -11.2f};
constexpr f32 kHeavySpeed[3] = {-9.1f, -10.5f, -11.9f};
constexpr f32 kSideVx[3] = {1.5f, 1.7f, 2.0f};
constexpr f32 kSideVy[3] = {-7.0f, -7.7f, -9.1f};

bool Held(u32 bit)
{
    return KestInput::GetPadData(0, KestPadDataKind::Hold, bit);
}

// The first group of `count` consecutive free records whose first record is
// one of start 0, stride, 2 stride ... up to `lastStart`; -1 when none is.
// Every record of the group is tested, so no flying shot is overwritten.
i32 FindFree(const PlayerShot* pool, i32 count, i32 stride, i32 lastStart)
{
    // The caller keeps lastStart + count within the pool, as nothing here checks it: 195 with
    // groups of three reads up to record 197. A stride equal to the count keeps groups from
    // overlapping.
    for (i32 j = 0; j <= lastStart; j += stride) {
        bool free = true;
        for (i32 k = 0; k < count && free; ++k) free = !pool[j + k].active;
        if (free) return j;
    }
    return -1;
}

// Sets only these fields. Damage, angle and colour keep what the record had, so a fire that needs
// another damage or angle sets it on the returned record.
PlayerShot& Launch(PlayerShot* pool, i32 index, f32 x, f32 y, f32 vx, f32 vy)
{
    PlayerShot& s = pool[index];
    s.active = 1;
    s.x = x;
    s.y = y;
    s.vx = vx;
    s.vy = vy;
    return s;
}

void Move(PlayerShot* pool, const ShotPicture (&pictures)[3][3], bool held)
{
    ++ShotCadence;
    const i32 character = Character();
    // Five ticks per cell: 15 gives character 0 three cells, 20 gives the others four.
    const i32 wrap = character == 0 ? 15 : 20;
    if (++ShotAnimTick >= wrap) ShotAnimTick = 0;
    if (bGameOverExit) return;

    // Read afresh on each call, so shots already in flight take the new picture and circle when
    // the power changes, while their speed stays as launched.
    const ShotPicture& p = pictures[character][Power()];
    const i32 records = (!held && character == kCharacterSpread) ? kSpreadMainRecords : kPlayerShotPoolSize;
    const f32 frame = static_cast<f32>(ShotAnimTick / 5);
    for (i32 i = 0; i < records; ++i) {
        PlayerShot& s = pool[i];
        s.source = {p.x + p.step * frame, p.y, p.w, p.h};
        s.hitCircle = {s.x + p.cx, s.y + p.cy, p.r};
    }
    // Character 2's shots are taller, so they fly further past the edge. There is no test at the
    // sides: every launch has an upward speed, so a shot drifting sideways ends here too.
    const f32 top = character == kCharacterHeavy ? -50.0f : -20.0f;
    for (i32 i = 0; i < records; ++i) {
        PlayerShot& s = pool[i];
        if (s.active) {
            s.y += s.vy;
            if (character != 0) s.x += s.vx;
            if (held && character == kCharacterHeavy) s.angle += 10;
            s.destination = {s.x, s.y, p.drawnW, p.drawnH};
            if (s.y < top || PlayState_Halted()) s.active = 0;
        }
        // Also catches records switched off elsewhere since the last call.
        if (!s.active) s.x = s.y = kParked;
    }
}

void Draw(const PlayerShot* pool, i32 slot, bool turned)
{
    const KestHandle texture = SceneTexture(slot);
    for (i32 i = 0; i < kPlayerShotPoolSize; ++i) {
        const PlayerShot& s = pool[i];
        if (!s.active) continue;
        // Turns degrees into 65536 steps per full turn, so 90 becomes 16384. Multiplying first
        // keeps the fraction, and the product fits as long as the angle is below 32768.
        if (turned)
            KestTexture::BltRotate(texture, &s.destination, &s.source, s.colour, s.angle * 65536 / 360);
        else
            KestTexture::Blt(texture, &s.destination, &s.source, s.colour);
    }
}

}  // namespace

i32 PlayerShot_HeldCombo()
{
    return CharaNo == 2 ? 4 : 1;
}

void PlayerShot_InitPool(PlayerShot* pool)
{
    const i32 character = Character();
    for (i32 i = 0; i < kPlayerShotPoolSize; ++i) {
        PlayerShot& s = pool[i];
        s = {};
        s.x = s.y = kInitPosition;
        s.colour = kWhite;
        s.damage = character == kCharacterHeavy ? 4 : 1;
        if (character == 0) {
            s.destination = {kInitPosition, kInitPosition, 23.0f, 26.0f};
            s.source = {0.0f, 0.0f, 23.0f, 26.0f};
        } else {
            s.destination = {kInitPosition, kInitPosition, 24.0f, 24.0f};
        }
    }
    // Shared by both pools, so initialising either one also ends a running volley.
    ShotAnimTick = ShotCadence = VolleyActive = VolleyFrames = 0;
}

void PlayerShot_UpdateFire(i32 volleyStep)
{
    // A running volley only pauses here: its frame count stays and goes on when firing is allowed
    // again.
    if (!PlayState_WeaponsMayFire()) return;
    const i32 character = Character();
    // A push during a volley is ignored. A new volley counts its frame 1 below in this same call,
    // so the first shot leaves at once, and the volley finishes even if the button is let go.
    if (!VolleyActive && KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_SHOT)) VolleyActive = 1;
    if (Held(GAME_BUTTON_SHOT) && FireHoldFrames >= kHoldBeforeHeldFire && ShotCadence > kHeldCadence[character])
        PlayerShot_FireHeld();
    if (!VolleyActive) return;

    ++VolleyFrames;
    i32 end = 12;
    switch (character) {
        case 0:
            if (VolleyFrames == 1 || VolleyFrames == 6 || VolleyFrames == 11) PlayerShot_FireMain();
            if (VolleyFrames == 1) PlayerShot_FireSide();
            break;
        case 1:
            if (VolleyFrames == 1 || VolleyFrames == 6 || VolleyFrames == 11) PlayerShot_FireMain();
            if (VolleyFrames == 1 || VolleyFrames == 11) PlayerShot_FireSide();
            break;
        default:
            // With a volleyStep of 8 the shots leave at frames 1, 9 and 17 and the volley ends at
            // 18, one frame after the last shot, as it does for the other characters.
            if (VolleyFrames == 1 || VolleyFrames == 1 + volleyStep || VolleyFrames == 1 + 2 * volleyStep)
                PlayerShot_FireMain();
            end = 2 + 2 * volleyStep;
            break;
    }
    if (VolleyFrames >= end) VolleyFrames = VolleyActive = 0;
}

void PlayerShot_FireMain()
{
    // Restarted even if no group is free below, so each volley shot also pushes the next held fire
    // back.
    ShotCadence = 0;
    const i32 p = Power();
    const f32 px = Player.x, py = Player.y;
    bool fired = false;
    switch (Character()) {
        case 0: {
            const i32 j = FindFree(MainShots, 3, 3, 195);
            if (j < 0) break;
            const f32 left = p == 2 ? -27.0f : -17.0f, gap = p == 2 ? 30.0f : 20.0f;
            for (i32 k = 0; k < 3; ++k) Launch(MainShots, j + k, px + left + gap * k, py, 0.0f, kMainSpeed[p]);
            fired = true;
            break;
        }
        case 1: {
            const i32 j = FindFree(MainShots, 2, 2, kSpreadMainRecords - 2);
            if (j < 0) break;
            Launch(MainShots, j, px - 15.0f, py, -0.1f, kMainSpeed[p]);
            Launch(MainShots, j + 1, px + 22.0f, py, 0.1f, kMainSpeed[p]);
            fired = true;
            break;
        }
        default: {
            const i32 j = FindFree(MainShots, 1, 1, kPlayerShotPoolSize - 1);
            if (j < 0) break;
            // The offset shrinks as the shot grows, keeping it centred: 5, 0 and -5 with widths
            // 21, 31 and 41 all put the middle 15.5 right of Player.x.
            Launch(MainShots, j, px + 5.0f - 5.0f * p, py - 15.0f, 0.0f, kHeavySpeed[p]).damage = 4 + p;
            fired = true;
            break;
        }
    }
    if (fired) PlaySe(SE_SHOT_MAIN);
}

void PlayerShot_FireSide()
{
    if (Character() != kCharacterSpread) return;
    ShotCadence = 0;
    // Shares the pairs of FireMain, which the volley calls first, so the side shots take the next
    // free pair. They make no sound of their own.
    const i32 j = FindFree(MainShots, 2, 2, kSpreadMainRecords - 2);
    if (j < 0) return;
    const i32 p = Power();
    const f32 size = 24.0f;
    PlayerShot& a = Launch(MainShots, j, Player.x - 15.0f, Player.y, -kSideVx[p], kSideVy[p]);
    // Holds until the main mover replaces it with the picture's drawn size.
    a.destination = {a.x, a.y, size, size};
    PlayerShot& b = Launch(MainShots, j + 1, Player.x + 22.0f, Player.y, kSideVx[p], kSideVy[p]);
    b.destination = {b.x, b.y, size, size};
}

void PlayerShot_FireHeld()
{
    ShotCadence = 0;
    const i32 p = Power();
    const f32 px = Player.x, py = Player.y;
    bool fired = false;
    switch (Character()) {
        case 0: {
            const i32 j = FindFree(HeldShots, 2, 2, 196);
            if (j < 0) break;
            constexpr f32 kLeft[3] = {-4.0f, -7.0f, -12.0f}, kGap[3] = {20.0f, 25.0f, 30.0f};
            constexpr f32 kRise[3] = {0.0f, -10.0f, -20.0f}, kVy[3] = {-8.4f, -10.5f, -12.6f};
            for (i32 k = 0; k < 2; ++k)
                Launch(HeldShots, j + k, px + kLeft[p] + kGap[p] * k, py + kRise[p], 0.0f, kVy[p]).damage = 2;
            fired = true;
            break;
        }
        case 1: {
            const i32 j = FindFree(HeldShots, 3, 3, 192);
            if (j < 0) break;
            const f32 left = p == 2 ? -27.0f : -17.0f, gap = p == 2 ? 30.0f : 20.0f;
            // Fans out: the three shots drift at -0.8, 0 and 0.8 per step.
            for (i32 k = 0; k < 3; ++k)
                Launch(HeldShots, j + k, px + left + gap * k, py, -0.8f + 0.8f * k, kMainSpeed[p]);
            fired = true;
            break;
        }
        default: {
            const i32 j = FindFree(HeldShots, 1, 1, kPlayerShotPoolSize - 1);
            if (j < 0) break;
            constexpr f32 kLeft[3] = {0.0f, -4.0f, -14.0f}, kRise[3] = {-15.0f, -25.0f, -35.0f};
            const i32 angle = KestMath::RandomInt(0, 360);
            f32 vx = KestMath::RandomFloat(-0.8f, 0.8f);
            // Steers only at launch; a later change of direction does not bend the flight. Right
            // gives a drift of 1.7 to 3.3, and it wins if both are held.
            if (Held(KestPadBit::Right))
                vx += 2.5f;
            else if (Held(KestPadBit::Left))
                vx -= 2.5f;
            // Offsets 0, -4 and -14 with widths 32, 40 and 60 centre the shot on the player, 16
            // from the left edge.
            PlayerShot& s = Launch(HeldShots, j, px + kLeft[p], py + kRise[p], vx, kHeavySpeed[p]);
            s.angle = angle;
            s.damage = 6 + p;
            fired = true;
            break;
        }
    }
    if (fired) PlaySe(SE_SHOT_HELD);
}

void PlayerShot_MoveMain()
{
    Move(MainShots, kMainPictures, false);
}

void PlayerShot_MoveHeld()
{
    Move(HeldShots, kHeldPictures, true);
}

void PlayerShot_DrawMain(i32 slot)
{
    Draw(MainShots, slot, false);
}

void PlayerShot_DrawHeld(i32 slot)
{
    // Only character 2's held shots gain angle in Move, so the others take the plain blit.
    Draw(HeldShots, slot, Character() == kCharacterHeavy);
}
