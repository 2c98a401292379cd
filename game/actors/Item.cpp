// Score and power items.
#include "Item.h"

#include <cmath>

#include "Enemy.h"
#include "GameColours.h"
#include "GameState.h"
#include "KestMath.h"
#include "KestTexture.h"
#include "Player.h"
#include "Score.h"
#include "SoundTable.h"

Item ScoreItems[kScoreItemCount];
Item PowerItems[kPowerItemCount];

namespace {

constexpr f32 kParked = -1000.0f;
// Below kBottom, so a score item put here also fails the bottom test until it is spawned again.
constexpr f32 kGoneY = 1000.0f;
constexpr f32 kBottom = 480.0f;
constexpr f32 kRiseSpeed = -1.0f;
constexpr f32 kGravity = 0.01f;
constexpr f32 kPullSpeed = 7.0f;
constexpr i32 kTicks = 30;
constexpr i32 kTicksPerFrame = 5;
constexpr i32 kScoreItemW = 15, kScoreItemH = 18;
constexpr i32 kPowerItemSide = 32;
constexpr f32 kScoreItemRadius = 20.0f;
constexpr f32 kPowerItemRadius = 22.0f;
constexpr i32 kScoreItemValue = 1000;

constexpr i32 kTopPower = 2;

void Tick(Item& item)
{
    if (++item.tick >= kTicks) item.tick = 0;
}

// The box within which score items are pulled in, by character: the
// player's sprite grown by 50 or 10 pixels, or the whole screen.
HitBox AttractionBox()
{
    // The player's sprite is 32 by 56, so the far edges are 32 + 50 = 82 and 56 + 50 = 106 for
    // character 0, and 42 and 66 for character 1.
    const f32 px = Player.x, py = Player.y;
    switch (CharaNo) {
        case 0:
            return {px - 50.0f, py - 50.0f, px + 82.0f, py + 106.0f};
        case 1:
            return {px - 10.0f, py - 10.0f, px + 42.0f, py + 66.0f};
        default:
            return {0.0f, 0.0f, 640.0f, 480.0f};
    }
}

// Aims the item's centre at the player's centre at 7 pixels a frame. An offset of 30 and 40 has
// length 50 and gives a velocity of 4.2 and 5.6. The new velocity is used from the next update on,
// and it stays with the item if it leaves the box.
void Pull(Item& item)
{
    const f32 dx = (Player.x + 16.0f) - (item.x + 7.0f);
    const f32 dy = (Player.y + 28.0f) - (item.y + 9.0f);
    const f32 d = std::sqrt(dx * dx + dy * dy);
    // When both centres coincide there is no direction, and the division would be by zero.
    if (d != 0.0f) {
        item.vx = dx / d * kPullSpeed;
        item.vy = dy / d * kPullSpeed;
    } else {
        item.vx = item.vy = 0.0f;
    }
}

void Draw(const Item& item, KestHandle texture, f32 w, f32 h, f32 row)
{
    // Five ticks per picture give six pictures; tick 12 shows picture 2, which for a score item
    // starts at u 30.
    const f32 frame = item.tick < 1 ? 0.0f : static_cast<f32>(item.tick / kTicksPerFrame);
    const KestRect source = {w * frame, row, w, h};
    const KestRect destination = {item.x, item.y, w, h};
    KestTexture::Blt(texture, &destination, &source, kWhite);
}

}  // namespace

// Must run exactly once in the frame where deathCounter is 1: a second call would drop a second
// item, and a missed one drops none. When all the slots are taken, the enemy simply leaves no
// item.
void ScoreItem_Spawn(Item* items, const Enemy* enemies, const EnemyImageEntry* images)
{
    const i32 count = Enemy_PoolCount(enemies);
    for (i32 i = 0; i < count; ++i) {
        const Enemy& e = enemies[i];
        if (!e.active || e.deathCounter != 1) continue;
        for (i32 j = 0; j < kScoreItemCount; ++j) {
            Item& item = items[j];
            if (item.active) continue;
            const EnemyImageEntry& image = images[e.kind];
            item.vx = 0.0f;
            item.vy = kRiseSpeed;
            item.active = 1;
            // Half the item's size is taken off so that it appears centred on the enemy: an enemy
            // at x 100 with a 32-pixel image puts it at 108.
            item.x = (e.x + static_cast<f32>(image.w / 2)) - 8.0f;
            item.y = (e.y + static_cast<f32>(image.h / 2)) - 9.0f;
            break;
        }
    }
}

void ScoreItem_Update(Item* items)
{
    for (i32 i = 0; i < kScoreItemCount; ++i) {
        Item& item = items[i];
        Tick(item);
        if (item.y > kBottom) item.active = 0;
        // Only a falling item is pulled and collected: a collected one keeps
        // its last circle, which lies on the player.
        if (item.active) {
            // Starting at -1 and gaining 0.01 a frame, an item rises for about 100 frames and 50
            // pixels before it falls, unless it is pulled.
            item.vy += kGravity;
            item.y += item.vy;
            item.x += item.vx;
            item.hitCircle = {item.x + 16.0f, item.y + 16.0f, kScoreItemRadius};

            const HitBox box = AttractionBox();
            if (KestMath::HitRectCircle(&box, &item.hitCircle)) Pull(item);
            if (KestMath::HitRectCircle(&Player.hitBox, &item.hitCircle)) {
                PlaySe(SE_SCORE_ITEM);
                item.active = 0;
                Score_Gain(kScoreItemValue);
            }
        }
        // Covers items collected just now, those past the bottom and those never used. vx may keep
        // an old pull, which ScoreItem_Spawn clears.
        if (!item.active) {
            item.vy = 0.0f;
            item.y = kGoneY;
        }
    }
}

void ScoreItem_Draw(const Item* items, i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    for (i32 i = 0; i < kScoreItemCount; ++i)
        if (items[i].active) Draw(items[i], texture, kScoreItemW, kScoreItemH, 480.0f);
}

// Serves one item and its one carrier, so the caller pairs them. The release comes before the
// bottom test, so the item's old position cannot switch it off again. Power items are not pulled
// and only move vertically.
void PowerItem_Update(Item* item, const Enemy* carrier, const EnemyImageEntry* images)
{
    if (carrier->deathCounter == 1) {
        const EnemyImageEntry& image = images[carrier->kind];
        item->vy = kRiseSpeed;
        item->active = 1;
        item->x = (carrier->x + static_cast<f32>(image.w / 2)) - 16.0f;
        item->y = (carrier->y + static_cast<f32>(image.h / 2)) - 16.0f;
    }
    Tick(*item);
    if (item->y > kBottom) item->active = 0;
    if (item->active) {
        item->vy += kGravity;
        item->y += item->vy;
        item->hitCircle = {item->x + 16.0f, item->y + 16.0f, kPowerItemRadius};
        if (KestMath::HitRectCircle(&Player.hitBox, &item->hitCircle)) {
            item->active = 0;
            PlayVoice(VOICE_POWER_UP);
            PlaySe(SE_POWER_UP);
            // Power stops at 2, but the item is still used up and its sounds still play.
            if (Player.power < kTopPower) ++Player.power;
        }
    }
    if (!item->active) item->vy = 0.0f;
}

void PowerItem_Draw(const Item* items, i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    for (i32 i = 0; i < kPowerItemCount; ++i)
        if (items[i].active) Draw(items[i], texture, kPowerItemSide, kPowerItemSide, 448.0f);
}

void Item_ResetAll()
{
    // The values follow the field order of Item: tick, active, x, y, vx, vy, hit circle.
    const Item parked = {0, 0, kParked, kParked, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}};
    for (Item& item : ScoreItems) item = parked;
    for (Item& item : PowerItems) item = parked;
}
