// The player: direction, movement, animation, aura, hit state and the
// explosions drawn at it.
#include "Player.h"

#include "GameColours.h"
#include "GameState.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "SoundTable.h"

PlayerRecord Player = {};

i32 PlayerDir = PLAYER_DIR_NONE;
i32 PlayerAnimTick = 0;
i32 FireHoldFrames = 0;
i32 AuraTick = 0;

namespace {
constexpr KestColor kBlinkColour = 0x64FFFFFF;

constexpr f32 kStartX = 304.0f;
constexpr f32 kStartY = 490.0f;
constexpr f32 kFullEnergy = 100.0f;
constexpr i32 kRunStock = 5;

// The field the player may step out of by at most one step.
constexpr f32 kFieldLeft = 70.0f;
constexpr f32 kFieldRight = 570.0f;
constexpr f32 kFieldBottom = 480.0f;

// Speed by character, and how long button 4 must be held for the slow pace
// (character 2 stands still instead).
struct CharacterPace {
    f32 speed;
    i32 slowAfter;
    f32 slowSpeed;
};
constexpr CharacterPace kPace[3] = {{3.0f, 21, 1.5f}, {5.0f, 11, 1.5f}, {2.0f, 11, 0.0f}};

// The walk rows by PlayerDir: the tick wraps at `wrap` back to `restart`.
struct WalkRow {
    i32 wrap;
    i32 restart;
    f32 u;
    f32 v;
};
constexpr WalkRow kWalkRows[5] = {
    {30, 0, 0.0f, 0.0f}, {30, 0, 160.0f, 0.0f}, {60, 30, 0.0f, 56.0f}, {40, 10, 0.0f, 112.0f}, {40, 10, 0.0f, 168.0f}};
constexpr i32 kTicksPerWalkFrame = 10;

// Character 2's last-life aura.
constexpr i32 kAuraCharacter = 2;
constexpr i32 kAuraWrap = 15;
constexpr i32 kAuraTicksPerFrame = 3;

// The hit state's sounds.

// The explosions: the growing one for its first 20 frames, the fixed one of
// five two-tick frames repeating every 10.
constexpr i32 kGrowingFrames = 20;
constexpr i32 kRevivalFixedLast = 199;

bool Held(u32 bit)
{
    return KestInput::GetPadData(0, KestPadDataKind::Hold, bit);
}

void DrawExplosions(const PlayerRecord& player, i32 t, i32 fixedLast, i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    if (t >= 1 && t <= kGrowingFrames) {
        const f32 side = static_cast<f32>(30 * t + 128);
        const KestRect destination = {player.x + 16.0f - side / 2.0f, player.y + 28.0f - side / 2.0f, side, side};
        const KestRect source = {static_cast<f32>(128 * (t / 4)), 308.0f, 128.0f, 128.0f};
        KestTexture::Blt(texture, &destination, &source, kWhite);
    }
    if (t >= 1 && t <= fixedLast) {
        const KestRect destination = {player.x - 48.0f, player.y - 36.0f, 128.0f, 128.0f};
        const KestRect source = {static_cast<f32>(128 * ((t % 10) / 2)), 180.0f, 128.0f, 128.0f};
        KestTexture::Blt(texture, &destination, &source, kWhite);
    }
}

}  // namespace

void Player_Init(bool newRun)
{
    Player.x = kStartX;
    Player.y = kStartY;
    Player.Energy = kFullEnergy;
    Player.colour = kWhite;
    Player.hitFlag = 0;
    Player.hitTimer = 0;
    if (newRun) {
        Player.lives = kRunStock;
        Player.bombs = kRunStock;
        Player.power = 0;
    }
    PlayerDir = PLAYER_DIR_NONE;
    PlayerAnimTick = 0;
    FireHoldFrames = 0;
}

void Player_ReadDirection()
{
    if (!PlayState_PlayerMayMove()) return;
    if (Held(KestPadBit::Right))
        PlayerDir = PLAYER_DIR_RIGHT;
    else if (Held(KestPadBit::Left))
        PlayerDir = PLAYER_DIR_LEFT;
    else if (Held(KestPadBit::Up))
        PlayerDir = PLAYER_DIR_UP;
    else if (Held(KestPadBit::Down))
        PlayerDir = PLAYER_DIR_DOWN;
    else
        PlayerDir = PLAYER_DIR_NONE;

    for (u32 arrow : {KestPadBit::Up, KestPadBit::Down, KestPadBit::Left, KestPadBit::Right})
        if (KestInput::GetPadData(0, KestPadDataKind::Pull, arrow)) PlayerAnimTick = 0;
}

void Player_FaceBackWhileFiring()
{
    if (CharaNo != 2 || !Held(GAME_BUTTON_SHOT)) return;
    if (PlayerDir == PLAYER_DIR_RIGHT)
        PlayerDir = PLAYER_DIR_LEFT;
    else if (PlayerDir == PLAYER_DIR_LEFT)
        PlayerDir = PLAYER_DIR_RIGHT;
}

void Player_Move()
{
    if (PlayState_PlayerMayMove()) {
        if (Held(GAME_BUTTON_SHOT)) ++FireHoldFrames;
        if (KestInput::GetPadData(0, KestPadDataKind::Pull, GAME_BUTTON_SHOT)) FireHoldFrames = 0;

        const CharacterPace& pace = kPace[(CharaNo >= 0 && CharaNo < 3) ? CharaNo : 0];
        const f32 speed = FireHoldFrames >= pace.slowAfter ? pace.slowSpeed : pace.speed;
        // Each limit is tested before the step, so a step may end beyond it.
        if (Held(KestPadBit::Up) && Player.y > 0.0f) Player.y -= speed;
        if (Held(KestPadBit::Down) && Player.y + kPlayerHeight < kFieldBottom) Player.y += speed;
        if (Held(KestPadBit::Left) && Player.x > kFieldLeft) Player.x -= speed;
        if (Held(KestPadBit::Right) && Player.x + kPlayerWidth < kFieldRight) Player.x += speed;
    }
    Player.hitBox = {Player.x + 15.0f, Player.y + 22.0f, Player.x + 17.0f, Player.y + 26.0f};
}

void Player_Animate(PlayerRecord* player)
{
    player->destination = {player->x, player->y, static_cast<f32>(kPlayerWidth), static_cast<f32>(kPlayerHeight)};
    const WalkRow& row = kWalkRows[(PlayerDir >= 0 && PlayerDir < 5) ? PlayerDir : 0];
    // A tick left past the wrap by a switch to another row (one with a
    // shorter cycle) wraps too, so the frame never leaves the row.
    if (++PlayerAnimTick >= row.wrap) PlayerAnimTick = row.restart;
    const i32 frame = PlayerAnimTick / kTicksPerWalkFrame;
    player->source = {row.u + static_cast<f32>(kPlayerWidth * frame), row.v, static_cast<f32>(kPlayerWidth),
                      static_cast<f32>(kPlayerHeight)};
}

void Player_Draw(i32 slot)
{
    KestTexture::Blt(SceneTexture(slot), &Player.destination, &Player.source, Player.colour);
}

void Player_DrawAura(i32 slot)
{
    if (CharaNo != kAuraCharacter || Player.lives != 1) return;
    if (++AuraTick >= kAuraWrap) AuraTick = 0;
    const KestRect destination = {Player.x - 12.0f, Player.y, 56.0f, 56.0f};
    const KestRect source = {static_cast<f32>(56 * (AuraTick / kAuraTicksPerFrame)), 306.0f, 56.0f, 56.0f};
    KestTexture::Blt(SceneTexture(slot), &destination, &source, kWhite);
}

void Player_UpdateHit(PlayerRecord* player)
{
    if (PlayState_Halted()) {
        player->hitFlag = 0;
        player->hitTimer = 0;
    }
    if (!player->hitFlag) {
        player->colour = kWhite;
        return;
    }
    if (player->hitTimer == 1) {
        if (player->power > 0) --player->power;
        if (player->lives >= 1) {
            PlaySe(SE_PLAYER_DAMAGE);
            PlayVoice(VOICE_DAMAGE);
            if (player->bombs < kPlayerMaxStock) ++player->bombs;
        }
    }
    ++player->hitTimer;
    player->colour = (player->hitTimer % 2) ? kWhite : kBlinkColour;
    if (player->hitTimer >= kPlayerHitFrames) {
        player->hitTimer = 0;
        player->hitFlag = 0;
    }
}

void Player_DrawHitExplosion(const PlayerRecord* player, i32 slot)
{
    if (!player->hitFlag) return;
    DrawExplosions(*player, player->hitTimer, player->hitTimer, slot);
}

void Player_DrawReviveExplosion(const PlayerRecord* player, i32 slot)
{
    if (!bRevival) return;
    DrawExplosions(*player, RevivalFrames, kRevivalFixedLast, slot);
}
