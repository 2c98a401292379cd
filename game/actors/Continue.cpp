// The game over, the continue prompt, the revival and the stage-clear tally.
#include "Continue.h"

#include <algorithm>

#include "Bomb.h"
#include "GameColours.h"
#include "GameState.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "Player.h"
#include "SoundTable.h"

namespace {
constexpr f32 kGameOverVolume = 60.0f;
constexpr f32 kFullVolume = 100.0f;

constexpr i32 kContinueFramesCap = 125;
constexpr i32 kCursorYes = 0;
constexpr i32 kCursorNo = 1;

constexpr i32 kRevivalStock = 5;
constexpr f32 kFullEnergy = 100.0f;

// The tally: rows shown once its frames pass their thresholds, the
// confirmation from frame 301.
constexpr i32 kRowScore = 50;
constexpr i32 kRowCombo = 100;
constexpr i32 kRowLives = 150;
constexpr i32 kRowBombs = 200;
constexpr i32 kRowNewScore = 250;
constexpr i32 kTallyConfirmFrame = 301;
constexpr i32 kComboBonus = 500;
constexpr i32 kStockBonus = 50000;

// The glyph strip: digits 0 to 9 in 22 x 21 cells, then the times sign and
// the equals sign (one texel off the cells' grid).
constexpr f32 kCell = 22.0f;
constexpr f32 kGlyphTimes = 456.0f;
constexpr f32 kGlyphEquals = 479.0f;

void Draw(KestHandle texture, KestRect destination, KestRect source)
{
    KestTexture::Blt(texture, &destination, &source, kWhite);
}

bool Pushed(u32 bit)
{
    return KestInput::GetPadData(0, KestPadDataKind::Push, bit);
}

void StopMusic()
{
    StopBgm(MUSIC_SCENE);
    StopBgm(MUSIC_BOSS);
}

// One row of glyph cells from x at y.
class GlyphRow {
public:
    GlyphRow(KestHandle texture, f32 x, f32 y) : texture_(texture), x_(x), y_(y) {}
    void Glyph(f32 u)
    {
        Draw(texture_, {x_, y_, kCell, 21}, {u, 0, kCell, 21});
        x_ += kCell;
    }
    void Digit(i32 d) { Glyph(236.0f + kCell * static_cast<f32>(d)); }
    // `digits` digits of value, leading zeros shown.
    void Number(i32 value, i32 digits)
    {
        i32 power = 1;
        for (i32 k = 1; k < digits; ++k) power *= 10;
        for (; power > 0; power /= 10) Digit((value / power) % 10);
    }
    void Score(const ScoreValue& s)
    {
        Number(s.high, 4);
        Number(s.middle, 4);
        Number(s.low, 4);
    }

private:
    KestHandle texture_;
    f32 x_, y_;
};

}  // namespace

void GameOver_Update()
{
    if (!bGameOver) {
        Player.power = 0;
        ContinueFrames = 0;
    }
    bGameOver = 1;
    if (Credits < 1) {
        StopMusic();
    } else {
        SetBgmVolume(MUSIC_SCENE, kGameOverVolume);
        SetBgmVolume(MUSIC_BOSS, kGameOverVolume);
    }
}

KestColor GameOver_DarkenColour()
{
    // The frame count runs on past 255 during the exit: held there, so the
    // screen stays dark instead of flashing back.
    return static_cast<KestColor>(std::clamp(ContinueFrames, 0, 255)) << 24;
}

KestRect Continue_CursorRect()
{
    return ContinueCursor == kCursorYes ? KestRect{210, 245, 80, 30} : KestRect{340, 245, 80, 30};
}

void Continue_Update()
{
    if (!bGameOver) return;
    if (Credits < 1) {
        if (++ContinueFrames == 1) {
            PlayVoice(VOICE_DEATH);
            StopMusic();
        }
        bGameOverExit = 1;
        return;
    }
    if (ContinueFrames < kContinueFramesCap && ++ContinueFrames == 1) PlayVoice(VOICE_DEATH);
    if (ContinueFrames < kContinueInputFrame) return;
    // The prompt keeps reading the pad for as long as the game over lasts,
    // also after no was chosen: the cursor still moves, but the game is
    // already ending, so yes can no longer spend a credit or revive.
    if (Pushed(KestPadBit::Right)) {
        if (++ContinueCursor > kCursorNo) ContinueCursor = kCursorYes;
    } else if (Pushed(KestPadBit::Left)) {
        if (--ContinueCursor < kCursorYes) ContinueCursor = kCursorNo;
    }
    if (!Pushed(GAME_BUTTON_SHOT) || bGameOverExit) return;
    if (ContinueCursor == kCursorYes) {
        --Credits;
        RevivalFrames = 0;
        bRevival = 1;
    } else {
        bGameOverExit = 1;
    }
}

void Continue_Draw(i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    Draw(texture, {202, 100, 236, 28}, {0, 0, 236, 28});
    Draw(texture, {220, 250, 61, 23}, {0, 28, 61, 23});
    Draw(texture, {360, 250, 42, 23}, {61, 28, 42, 23});
    Draw(texture, {280, 165, 22, 21}, {236.0f + kCell * static_cast<f32>(Credits), 0, 22, 21});
    Draw(texture, {310, 160, 33, 34}, {287, 21, 33, 34});
    if (ContinueCursor == kCursorNo)
        Draw(texture, {176, 300, 287, 19}, {0, 51, 287, 19});
    else
        Draw(texture, {233, 300, 175, 19}, {103, 28, 175, 19});
}

void Revival_Update()
{
    if (!bRevival) return;
    Player.hitFlag = 0;
    Player.hitTimer = 0;
    Player.lives = kRevivalStock;
    Player.bombs = kRevivalStock;
    Player.Energy = kFullEnergy;
    bGameOver = 0;
    SetBgmVolume(MUSIC_SCENE, kFullVolume);
    SetBgmVolume(MUSIC_BOSS, kFullVolume);
    if (++RevivalFrames > kRevivalFrames) {
        ++Score.low;  // the point for a continue, outside the extend counter
        PlayFrames = 0;
        bRevival = 0;
    }
}

i32 StageClear_Bonus()
{
    return BestCombo * kComboBonus + Player.lives * kStockBonus + Player.bombs * kStockBonus;
}

ScoreValue StageClear_NewScore()
{
    const i32 bonus = StageClear_Bonus();
    ScoreValue next = Score;
    next.middle += bonus / kScorePartBase;
    next.low += bonus % kScorePartBase;
    // Carried at once, so the row and the score kept after the confirmation
    // hold parts below 10000 whatever the stage runs afterwards.
    return Score_Carried(next);
}

void StageClear_Start()
{
    if (TallyFrames < kTallyConfirmFrame - 1) bTally = 1;
}

void StageClear_Tally(i32 panelSlot, i32 glyphSlot)
{
    if (!bTally) return;
    if (TallyFrames == 1) {
        PlayVoice(VOICE_STAGE_CLEAR);
        Bomb.active = 0;
    }
    ++TallyFrames;
    Draw(SceneTexture(panelSlot), {64, 0, 512, 512}, {0, 0, 512, 512});

    const KestHandle glyphs = SceneTexture(glyphSlot);
    if (TallyFrames > kRowScore) GlyphRow(glyphs, 250, 140).Score(Score_Carried(Score));
    if (TallyFrames > kRowCombo) {
        GlyphRow row(glyphs, 206, 210);
        row.Number(BestCombo, 3);
        row.Glyph(kGlyphTimes);
        row.Number(kComboBonus, 3);
        row.Glyph(kGlyphEquals);
        row.Number(BestCombo * kComboBonus, 6);
    }
    const struct {
        i32 after;
        f32 y;
        i32 count;
    } stock[2] = {{kRowLives, 275, Player.lives}, {kRowBombs, 340, Player.bombs}};
    for (const auto& s : stock) {
        if (TallyFrames <= s.after) continue;
        GlyphRow row(glyphs, 206, s.y);
        row.Number(s.count, 1);
        row.Glyph(kGlyphTimes);
        row.Number(kStockBonus, 5);
        row.Glyph(kGlyphEquals);
        row.Number(s.count * kStockBonus, 6);
    }
    if (TallyFrames < kRowNewScore) return;
    const ScoreValue next = StageClear_NewScore();
    if (TallyFrames > kRowNewScore) GlyphRow(glyphs, 250, 405).Score(next);

    if (TallyFrames >= kTallyConfirmFrame && Pushed(GAME_BUTTON_SHOT)) {
        ExtendCounter += StageClear_Bonus();
        Score = next;
        bTally = 0;
        bDemo = 1;
    }
}
