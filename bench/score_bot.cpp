// The score bot: a player program that plays a whole run (stage 1 with its
// mid boss and boss, the sword demo, the stage select, the story, stage 2
// with its boss) of the real program on the game harness, with the built
// data beside this tool, on the null device without recording and on the
// virtual clock, for a chosen character and seed (the seed goes to the
// engine's generator, which the movers and patterns draw from). Nothing keeps the player alive.
//
// Each frame of free play it looks at what can hit the player (enemy and
// boss bullets, enemies, magma rocks, the boss's parts), guesses where each
// will be over the next frames from how far it moved in the last one, and
// picks, of the nine ways of the arrows with the shot held or let go, the
// one that keeps the player's hit box clearest while it closes on its
// target: under the enemy nearest above it, or under the boss. It holds the
// shot (held shots raise the combo) unless only the faster pace of a
// released shot gets clear, throws a bomb when no way is clear, and swings
// the sword when an enemy is within its reach. Character 2 is played to
// her own strengths: she is slow and stands still while she holds the
// shot, so she keeps off the side walls and the bottom, fires volleys while
// she walks, and aims her held shots with the arrows instead of walking
// under a target; her hammer strikes too late to save her, so she throws
// it at waves and bosses for its combo. In stage 1 she mostly tries ways
// that turn when no straight one is clear; stage 2's slow sheets, the
// boss's sweeping hands and the mid boss's orbitals close round her too
// slowly for that, so there she plans her path over the next frames
// through every place her steps reach, the boss's head and hands followed
// along their own paths (round their circle while the boss orbits), and
// stands holding the shot while the plan keeps her where she is. The mid boss's orbitals are followed round
// their centres. Talks are read line by line, stage 2's warning skipped,
// the tallies confirmed; a game over ends the run there (a continue would
// keep the run off the table).
//
// It prints one line per run: the score after each stage, lives lost,
// whether it cleared, frames played, the best combo and, for a run that
// ended in a game over, the score then.
//
//     build/bench_score_bot [CHARACTERS [SEEDS [verbose]]]   (default: 012 1,2,3)
//     e.g. build/bench_score_bot 2 7,8
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Bomb.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "Kest3D.h"
#include "KestMath.h"
#include "KestVector3.h"
#include "MagmaRocks.h"
#include "PlayerShot.h"
#include "Score.h"
#include "ScriptedRun.h"
#include "Sword.h"

namespace {

std::vector<i32> s_characters = {0, 1, 2};
std::vector<u32> s_seeds = {1, 2, 3};
bool s_verbose = false;

constexpr f32 kFieldLeft = 70.0f, kFieldRight = 570.0f, kFieldBottom = 480.0f;
constexpr f32 kRestY = 370.0f;  // where the player waits under its targets
constexpr i32 kLookAhead = 24;  // frames each way is followed
constexpr f32 kReach = 220.0f;  // what lies farther away than this is not looked at
constexpr f32 kMargin = 14.0f;  // clearance below which a way counts as tight
constexpr f32 kSwordCost = 20.0f;
constexpr i32 kBombRest = 90;  // frames between two bombs
// Character 2's volley of main shots in stage 1 and in stage 2.
constexpr u32 kVolleyFrames[2] = {16, 22};
// The stages' paces by character: the free pace, and the pace once the
// shot has been held this long (character 2 stands still then).
constexpr f32 kPace[3] = {3.0f, 5.0f, 2.0f};
constexpr i32 kSlowAfter[3] = {21, 11, 11};
constexpr f32 kSlowPace[3] = {1.5f, 1.5f, 0.0f};
// Room kept from the side walls: a slow character pinned against one has
// half the ways out, and the streams that sweep the field corner it there.
constexpr f32 kWallRoom[3] = {0.0f, 0.0f, 90.0f};
constexpr f32 kFloorRoom[3] = {0.0f, 0.0f, 50.0f};  // and from the bottom, to fall back into
constexpr f32 kRoomCost[3] = {0.0f, 0.0f, 0.004f};  // per pixel of room missing, squared
// Character 2's held shots drift 2.5 pixels aside per frame while an arrow
// is held (she stands still then) against a climb of at least 9.1: she aims
// them, and reaches a target this far aside for each pixel it is above her.
constexpr f32 kSteerReach = 0.25f;
// A slow character cannot outrun what one straight way runs into: her ways
// turn after one of these many frames into the best second way.
constexpr i32 kTurnsAfter[] = {5, 10};
constexpr f32 kTurnWorth = 40.0f;  // a straight way's cost from which turning ways are tried
// Character 2 plans her path instead: every place her 2-pixel steps can
// take her over the next kPlanFrames frames, each frame's places scored by
// how near the guessed threats come, and the cheapest path from here to
// the last frame chosen by working back from its end.
constexpr i32 kPlanFrames = 40;
constexpr i32 kPlanSide = 2 * kPlanFrames + 1;
constexpr f32 kPlanStep = 2.0f;
constexpr f32 kPlanReach = 320.0f;    // threats farther away cannot meet her within the plan
constexpr f32 kNearMiss = 8.0f;       // a gap below this costs, growing with its square
constexpr f32 kStruck = 2000.0f;      // a place where a threat is guessed to touch her
constexpr f32 kPlanRoomCost = 0.01f;  // per pixel of wall or floor room missing at the plan's end, squared
// She waits higher while she plans, with more room below her: the sheets
// drift down onto her, and the room below is where she falls back to.
constexpr f32 kPlanRestY = 330.0f;
constexpr f32 kPlanFloorRoom = 90.0f;

struct Threat {
    f32 x, y, r;  // circle centre and radius now
    f32 vx, vy;   // per frame, from the last frame's move
    f32 ax, ay;   // per frame and frame, from the last two moves (falling showers speed up)
    // The mid boss's orbitals circle a moving centre: `orbit` pixels out at
    // `angle`, turning by `spin` per frame (0 for everything else).
    f32 orbit = 0, angle = 0, spin = 0;
};
// A circle's last two places, as many as it was alive for (0 to 2).
struct Track {
    HitCircle last{}, before{};
    i32 known = 0;
};
struct Box {
    f32 left, top, right, bottom;
    f32 vx, vy;  // per frame, from the last frame's move
};

// The player's pace in the t-th frame from now (1 the next) when the shot
// is held from now on with `holdFrames` frames of holding in the next
// frame, or let go (0): it slows once the shot has been held long enough.
struct Pace {
    i32 chara;
    i32 holdFrames;
    f32 At(i32 t) const
    {
        return holdFrames > 0 && holdFrames + t - 1 >= kSlowAfter[chara] ? kSlowPace[chara] : kPace[chara];
    }
};

struct RunFigures {
    i32 chara = 0;
    u32 seed = 0;
    long long stage1 = -1, stage2 = -1;
    i32 livesLost = 0;
    long long atGameOver = -1;  // the score when the continue prompt came
    bool cleared = false, gameOver = false;
    u32 frames = 0;
    i32 bestCombo = 0;
};

long long Points(const ScoreValue& s)
{
    return static_cast<long long>(s.high) * 100000000LL + static_cast<long long>(s.middle) * 10000LL + s.low;
}

class ScoreBot : public ScriptedRun {
public:
    void TestBody() override {}
    void Open() { SetUp(); }
    void Close() { TearDown(); }

    RunFigures Play(i32 chara, u32 seed)
    {
        figures_ = RunFigures{};
        figures_.chara = chara;
        figures_.seed = seed;
        SceneNo = SCENE_STAGE1;
        CharaNo = chara;
        Credits = 0;
        BestCombo = 0;  // a fresh program's
        RecordDraws(false);
        plat::QueueMessageBoxAnswer(plat::kAnswerNo);
        Boot([&] {
            KestMath::SetRandomSeed(seed);  // the engine's and the game's draws
            if (!PlayStage(SCENE_STAGE1, 40000)) return;
            figures_.stage1 = Points(Score);
            if (!RunStage1Until([] { return WeaponDemoFrames > 205; }, 400)) return;
            Push(kShot);
            if (!StepUntil(SCENE_STAGE_SELECT, 70)) return;
            Frames(90);
            Push(kShot);
            if (!StepUntil(SCENE_DEMO, 200)) return;
            for (int i = 0; i < 200 && SceneNo == SCENE_DEMO; ++i) Push(i % 2 ? kShot : 0);
            if (!StepUntil(SCENE_STAGE2, 60)) return;
            if (!PlayStage(SCENE_STAGE2, 30000)) return;
            figures_.stage2 = Points(Score);
            figures_.cleared = true;
        });
        figures_.frames = played_;
        figures_.bestCombo = BestCombo;
        return figures_;
    }

private:
    static void DescribeEnd()
    {
        if (s_verbose)
            std::printf(
                "  ended in scene %d scroll %.0f line %d talk %d (delay %d) warning %d (%d) stop %d mid boss %d "
                "boss state %d phase %d hp %d %d %d\n",
                SceneNo, ScrollValue, strNo, bDemo, DemoDelay, bWarning, BossSequenceFrames, bScrollStop,
                MidBoss.hitPoints, Stage1BossState, Stage2BossPhase, Stage1BossBody.hitPoints, Stage1BossRArm.hitPoints,
                Stage1BossLArm.hitPoints);
    }

    // Plays the stage scene until it hands over to the weapon demo; false
    // on a game over or when the frames ran out.
    bool PlayStage(i32 scene, u32 limit)
    {
        for (u32 i = 0; i < limit; ++i) {
            if (SceneNo == SCENE_WEAPON_DEMO) return true;
            if (SceneNo != scene) return false;
            if (bGameOver) {
                figures_.gameOver = true;
                figures_.atGameOver = Points(Score);
                return false;
            }
            const i32 hitBefore = Player.hitFlag;
            HoldPad(StagePads());
            Remember();  // the moves of this frame are next frame's guesses
            RememberParts();
            if (!Step()) return false;
            ++played_;
            if (Player.hitFlag && !hitBefore) {
                ++figures_.livesLost;
                if (s_verbose) Describe();
            }
        }
        DescribeEnd();
        return false;
    }

    u32 StagePads()
    {
        const bool even = Frame() % 2 == 0;
        if (bTally) return even ? kShot : 0;
        if (bDemo) return even && DemoDelay >= kTalkDelay ? kShot : 0;
        if (bWarning) return SceneNo == SCENE_STAGE2 && even ? kSkip : 0;
        if (bEntry) return 0;

        f32 tx = 0, ty = kRestY;
        Target(&tx, &ty);
        const f32 aimY = aimY_;
        Gather();
        GatherParts();

        const i32 c = std::clamp(CharaNo, 0, 2);
        const bool holding = (lastMask_ & kShot) != 0;
        struct Way {
            u32 arrows;
            bool hold;
            f32 cost, clearance;
        };
        Way best{0, true, 1e30f, 0};
        const bool plans = Plans();
        if (plans) {
            // Character 2 plans her path here; she holds the shot while
            // the plan keeps her where she is.
            best.arrows = Plan(tx, ty);
            best.hold = best.arrows == 0;
            best.cost = 0;
        }
        for (u32 arrows = 0; arrows < 16 && !plans; ++arrows) {
            if ((arrows & 3) == 3 || (arrows & 12) == 12) continue;  // up and down, left and right
            for (bool hold : {true, false}) {
                const Pace pace{c, hold ? (holding ? FireHoldFrames + 1 : 1) : 0};
                f32 clearance = 0;
                f32 cost = Danger(arrows, arrows, kLookAhead, pace, &clearance);
                if (kSlowPace[c] == 0.0f && cost > kTurnWorth) {
                    // A way that turns later may still get out.
                    for (i32 turn : kTurnsAfter) {
                        if (pace.At(turn + 1) <= 0.0f) continue;  // standing still by then
                        for (u32 then = 0; then < 16; ++then) {
                            if ((then & 3) == 3 || (then & 12) == 12 || then == arrows) continue;
                            f32 turned = 0;
                            cost = std::min(cost, Danger(arrows, then, turn, pace, &turned));
                        }
                    }
                }
                // The end of the first stretch against the target.
                f32 x = Player.x, y = Player.y;
                for (i32 t = 1; t <= 8; ++t) Walk(arrows, pace.At(t), &x, &y);
                cost += 0.05f * std::fabs(x - tx) + (ty < kRestY ? 0.05f : 0.02f) * std::fabs(y - ty);
                const f32 wall = std::min(x - kFieldLeft, kFieldRight - (x + kPlayerWidth));
                if (wall < kWallRoom[c]) cost += kRoomCost[c] * (kWallRoom[c] - wall) * (kWallRoom[c] - wall);
                const f32 floor = kFieldBottom - (y + kPlayerHeight);
                if (floor < kFloorRoom[c]) cost += kRoomCost[c] * (kFloorRoom[c] - floor) * (kFloorRoom[c] - floor);
                // The held shots raise the combo; a character that stands
                // still while it holds lets go to close on a target beyond
                // her shots' reach.
                const f32 aside = std::fabs(Player.x - tx) - kSteerReach * std::max(Player.y - aimY, 0.0f);
                const bool far = aside > 24.0f || std::fabs(Player.y - ty) > 12.0f;
                if (!hold) cost += kSlowPace[c] == 0.0f && far ? 0.2f : 1.0f;
                if (cost < best.cost) best = {arrows, hold, cost, clearance};
            }
        }
        u32 mask = 0;
        for (u32 bit = 0; bit < 4; ++bit)
            if (best.arrows & (1u << bit)) mask |= PadBit(bit);
        if (best.hold) mask |= kShot;
        // Standing still with the shot held, character 2's arrows only
        // steer her next held shot: towards the target.
        if (best.hold && kSlowPace[c] == 0.0f && holding && FireHoldFrames + 1 >= kSlowAfter[c]) {
            mask &= ~(PadBit(kLeft) | PadBit(kRight));
            // A steered shot drifts about kSteerReach x the climb aside; a
            // target nearer across than half that is met by a straight one.
            const f32 aside = tx - Player.x;
            const f32 straight = std::max(8.0f, 0.5f * kSteerReach * std::max(Player.y - aimY, 0.0f));
            if (aside < -straight) mask |= PadBit(kLeft);
            if (aside > straight) mask |= PadBit(kRight);
        }
        // No bomb just before a warning: the button would skip it.
        const f32 warningScroll = SceneNo == SCENE_STAGE1 ? 6750.0f : 7500.0f;
        const bool nearWarning = ScrollValue > warningScroll - 30.0f && ScrollValue < warningScroll + 2.0f;
        // Character 2 walking with the shot let go still fires: a push
        // (one frame, so she never stands still) starts a volley of three
        // main shots, as soon as the last volley is over.
        if (kSlowPace[c] == 0.0f && !best.hold && !(lastMask_ & kShot) && Frame() >= volleyAt_) {
            mask |= kShot;
            volleyAt_ = Frame() + kVolleyFrames[SceneNo == SCENE_STAGE2 ? 1 : 0];
        }
        // Character 2's hammer strikes 170 frames late and leaves bullets
        // be, so it saves nobody: she throws it for its kills' combo
        // whenever the field holds enough to strike, and a hit gives the
        // bomb back.
        const bool wanted = kSlowPace[c] == 0.0f ? !Bomb.active && StrikeWorth() : best.clearance <= 0.0f;
        if (wanted && !Player.hitFlag && !bRevival && Player.bombs > 0 && Frame() >= bombAt_ && !(lastMask_ & kSkip) &&
            !nearWarning) {
            mask |= kSkip;
            bombAt_ = Frame() + kBombRest;
        }
        if (SwordReady() && !(lastMask_ & PadBit(GAME_BUTTON_SPECIAL))) mask |= PadBit(GAME_BUTTON_SPECIAL);
        lastMask_ = mask;
        return mask;
    }

    // Whether character 2 plans her path now: in stage 2, and against
    // stage 1's mid boss, whose orbitals close round her like the sheets.
    static bool Plans()
    {
        if (CharaNo != 2) return false;
        return SceneNo == SCENE_STAGE2 ||
               (SceneNo == SCENE_STAGE1 && bScrollStop && ScrollValue < 3300.0f && MidBoss.hitPoints >= 0);
    }

    // Where the player should be: under the boss while one is the target,
    // else under the enemy above it that is nearest across.
    void Target(f32* tx, f32* ty)
    {
        *tx = Player.x;
        aimY_ = Player.y;
        if (SceneNo == SCENE_STAGE1 && ScrollValue > 6750.0f && Stage1BossBody.hitPoints >= 0) {
            *tx = Stage1BossBody.x + 34.0f;
            aimY_ = Stage1BossBody.hitRects[0].bottom;
            if (strNo >= Stage1Script_WeaponLine() && Stage1BossLArm.hitPoints >= 1) {
                // The seal: within the sword's reach of the body's lower
                // rectangle, beside the column the body fires down.
                *tx = Stage1BossBody.hitRects[1].left - 80.0f;
                *ty = Stage1BossBody.hitRects[1].bottom + 50.0f;
            }
            return;
        }
        if (SceneNo == SCENE_STAGE2 && ScrollValue > 7500.0f) {
            const HitBox& r = (Stage2BossPhase == STAGE2BOSS_ORBIT ? Stage2BossHead : Stage2BossBody).hitRects[0];
            *tx = (r.left + r.right) / 2.0f - kPlayerWidth / 2.0f;
            aimY_ = r.bottom;
            return;
        }
        if (SceneNo == SCENE_STAGE1 && MidBoss.active && MidBoss.hitPoints >= 0) {
            *tx = MidBoss.hitCircle.x - kPlayerWidth / 2.0f;
            aimY_ = MidBoss.hitCircle.y;
            return;
        }
        f32 bestScore = 1e30f;
        const auto look = [&](const Enemy& e) {
            if (!e.active || e.hitPoints < 0 || e.hitCircle.y < -10.0f || e.hitCircle.y > Player.y - 20.0f) return;
            const f32 score = std::fabs(e.hitCircle.x - (Player.x + 16.0f)) + 0.3f * (Player.y - e.hitCircle.y);
            if (score < bestScore) {
                bestScore = score;
                *tx = e.hitCircle.x - kPlayerWidth / 2.0f;
                aimY_ = e.hitCircle.y;
            }
        };
        for (const auto& pool : EnemyPools)
            for (i32 i = 0; i < std::clamp(pool[0].poolSize, 0, kEnemyPoolSize); ++i) look(pool[i]);
        for (const Enemy& e : Carriers) look(e);
    }

    // Whether a hammer thrown now finds something: a boss or the mid boss
    // out, or a wave of enemies on the field.
    static bool StrikeWorth()
    {
        if (bScrollStop) return true;
        i32 alive = 0;
        for (const auto& pool : EnemyPools)
            for (i32 i = 0; i < std::clamp(pool[0].poolSize, 0, kEnemyPoolSize); ++i)
                alive += pool[i].active && pool[i].hitPoints >= 0 && pool[i].hitCircle.y > 0.0f;
        return alive >= 4;
    }

    bool SwordReady() const
    {
        if (Player.Energy < kSwordCost || PlayerSword.active) return false;
        if (SceneNo == SCENE_STAGE1 && strNo < Stage1Script_WeaponLine()) return false;
        // The swing's box, where the player stands now.
        const f32 left = Player.x - 40.0f, right = Player.x + 100.0f, top = Player.y - 80.0f, bottom = Player.y - 10.0f;
        bool near = false;
        if (SceneNo == SCENE_STAGE1 && ScrollValue > 6750.0f && Stage1BossLArm.hitPoints >= 1) {
            const HitBox& seal = Stage1BossBody.hitRects[1];  // the sword breaks the seal there
            if (seal.right > seal.left && left < seal.right && right > seal.left && top < seal.bottom &&
                bottom > seal.top)
                near = true;
        }
        const auto look = [&](const Enemy& e) {
            if (e.active && e.hitPoints >= 0 && e.hitCircle.x > left && e.hitCircle.x < right && e.hitCircle.y > top &&
                e.hitCircle.y < bottom)
                near = true;
        };
        for (const auto& pool : EnemyPools)
            for (i32 i = 0; i < std::clamp(pool[0].poolSize, 0, kEnemyPoolSize); ++i) look(pool[i]);
        look(MidBoss);
        return near;
    }

    // One frame's step of the player with these arrows held.
    static void Walk(u32 arrows, f32 pace, f32* x, f32* y)
    {
        if ((arrows & 1) && *y > 0.0f) *y -= pace;
        if ((arrows & 2) && *y + kPlayerHeight < kFieldBottom) *y += pace;
        if ((arrows & 4) && *x > kFieldLeft) *x -= pace;
        if ((arrows & 8) && *x + kPlayerWidth < kFieldRight) *x += pace;
    }

    // The cost of holding these arrows for the next frames (`then` after the
    // first `turn`): how close the
    // player's hit box comes to what is guessed to fly there, the nearer
    // frames weighing most; `clearance` is the least gap of the first few.
    f32 Danger(u32 arrows, u32 then, i32 turn, const Pace& pace, f32* clearance) const
    {
        f32 x = Player.x, y = Player.y, cost = 0;
        *clearance = 1e9f;
        for (i32 t = 1; t <= kLookAhead; ++t) {
            Walk(t <= turn ? arrows : then, pace.At(t), &x, &y);
            const f32 cx = x + 16.0f, cy = y + 24.0f;  // the hit box's centre (2 x 4)
            f32 least = 1e9f;
            for (const Threat& h : threats_) {
                const f32 half = 0.5f * static_cast<f32>(t * t);
                f32 hx = h.x + h.vx * t + h.ax * half, hy = h.y + h.vy * t + h.ay * half;
                if (h.orbit > 0.0f) {
                    const f32 turned = h.angle + h.spin * static_cast<f32>(t);
                    hx += h.orbit * (std::cos(turned) - std::cos(h.angle));
                    hy += h.orbit * (std::sin(turned) - std::sin(h.angle));
                }
                const f32 dx = std::max(std::fabs(hx - cx) - 1.0f, 0.0f);
                const f32 dy = std::max(std::fabs(hy - cy) - 2.0f, 0.0f);
                least = std::min(least, std::sqrt(dx * dx + dy * dy) - h.r);
            }
            for (const Box& b : boxes_) {
                const f32 ox = b.vx * t, oy = b.vy * t;
                const f32 dx = std::max({b.left + ox - (cx + 1.0f), (cx - 1.0f) - (b.right + ox), 0.0f});
                const f32 dy = std::max({b.top + oy - (cy + 2.0f), (cy - 2.0f) - (b.bottom + oy), 0.0f});
                least = std::min(least, std::sqrt(dx * dx + dy * dy) - 12.0f);  // parts swing fast
            }
            const f32 weight = 1.0f / static_cast<f32>(t);
            if (least < kMargin) cost += (kMargin - least) * (kMargin - least) * weight;
            if (least <= 0.0f) cost += 2000.0f * weight;
            if (t <= 4) *clearance = std::min(*clearance, least);
        }
        return cost;
    }

    // The first step of character 2's cheapest path over the next
    // kPlanFrames frames, as arrows: each frame's places around her scored
    // by the threats guessed there (a touch, and a near miss by its gap),
    // the last frame's also by how far they are from the target and how
    // near a wall or the bottom, and every place's cost then the cheapest
    // of its nine next steps' (working back from the last frame), so that
    // she sees a way out of a closing sheet before its gaps shut.
    u32 Plan(f32 tx, f32 ty)
    {
        constexpr i32 side = kPlanSide, mid = kPlanFrames;
        const f32 x0 = Player.x, y0 = Player.y;
        danger_.assign(static_cast<size_t>(kPlanFrames + 1) * side * side, 0.0f);
        const auto at = [&](i32 t, i32 i, i32 j) -> f32& {
            return danger_[(static_cast<size_t>(t) * side + static_cast<size_t>(j)) * side + static_cast<size_t>(i)];
        };
        // What a threat at (hx, hy) frame t from now costs each place then
        // (the hit box's centre is 16, 24 into the sprite); `gap` is the
        // distance of a place's hit box from the threat, `slack` the guess's
        // allowance.
        const auto stamp = [&](i32 t, f32 left, f32 top, f32 right, f32 bottom, f32 r, f32 slack) {
            const f32 reach = r + kNearMiss + slack + 2.0f;
            const i32 i0 =
                std::max(mid - t, static_cast<i32>(std::floor((left - reach - 16.0f - x0) / kPlanStep)) + mid);
            const i32 i1 =
                std::min(mid + t, static_cast<i32>(std::ceil((right + reach - 16.0f - x0) / kPlanStep)) + mid);
            const i32 j0 =
                std::max(mid - t, static_cast<i32>(std::floor((top - reach - 24.0f - y0) / kPlanStep)) + mid);
            const i32 j1 =
                std::min(mid + t, static_cast<i32>(std::ceil((bottom + reach - 24.0f - y0) / kPlanStep)) + mid);
            for (i32 j = j0; j <= j1; ++j) {
                const f32 cy = y0 + kPlanStep * static_cast<f32>(j - mid) + 24.0f;
                const f32 dy = std::max({top - (cy + 2.0f), (cy - 2.0f) - bottom, 0.0f});
                for (i32 i = i0; i <= i1; ++i) {
                    const f32 cx = x0 + kPlanStep * static_cast<f32>(i - mid) + 16.0f;
                    const f32 dx = std::max({left - (cx + 1.0f), (cx - 1.0f) - right, 0.0f});
                    const f32 gap = std::sqrt(dx * dx + dy * dy) - r - slack;
                    if (gap >= kNearMiss) continue;
                    f32& cell = at(t, i, j);
                    cell += (kNearMiss - gap) * (kNearMiss - gap) * 0.5f;
                    if (gap <= 0.0f) cell += kStruck;
                }
            }
        };
        for (i32 t = 1; t <= kPlanFrames; ++t) {
            const f32 ft = static_cast<f32>(t), half = 0.5f * ft * ft;
            for (const Threat& h : threats_) {
                f32 hx = h.x + h.vx * ft + h.ax * half, hy = h.y + h.vy * ft + h.ay * half;
                if (h.orbit > 0.0f) {
                    const f32 turned = h.angle + h.spin * ft;
                    hx += h.orbit * (std::cos(turned) - std::cos(h.angle));
                    hy += h.orbit * (std::sin(turned) - std::sin(h.angle));
                }
                stamp(t, hx, hy, hx, hy, h.r, 1.0f + 0.05f * ft);
            }
            for (const PartPath& p : planParts_) {
                if (p.hurtsFrom > t) continue;
                HitBox r{};
                if (!PartAt(p, t, &r)) continue;
                stamp(t, r.left, r.top, r.right, r.bottom, 0.0f, 3.0f + 0.1f * ft);
            }
        }
        // The frames far ahead are guessed worst: they weigh less.
        const auto weight = [](i32 t) { return t <= 20 ? 1.0f : 1.0f - 0.5f * static_cast<f32>(t - 20) / 20.0f; };
        // A step from place (i, j): the arrows move her only while she is
        // inside the field, as the player's move does.
        const auto step = [&](i32 i, i32 j, u32 arrows, i32* ni, i32* nj) {
            const f32 x = x0 + kPlanStep * static_cast<f32>(i - mid), y = y0 + kPlanStep * static_cast<f32>(j - mid);
            *ni = i, *nj = j;
            if ((arrows & 1) && y > 0.0f) --*nj;
            if ((arrows & 2) && y + kPlayerHeight < kFieldBottom) ++*nj;
            if ((arrows & 4) && x > kFieldLeft) --*ni;
            if ((arrows & 8) && x + kPlayerWidth < kFieldRight) ++*ni;
        };
        static constexpr u32 kWays[9] = {0, 1, 2, 4, 8, 5, 9, 6, 10};
        next_.assign(static_cast<size_t>(side) * side, 0.0f);
        cost_.assign(static_cast<size_t>(side) * side, 0.0f);
        for (i32 j = 0; j < side; ++j) {
            for (i32 i = 0; i < side; ++i) {
                const f32 x = x0 + kPlanStep * static_cast<f32>(i - mid),
                          y = y0 + kPlanStep * static_cast<f32>(j - mid);
                const f32 rest = ty >= kRestY ? kPlanRestY : ty;
                f32 end = 0.05f * std::fabs(x - tx) + (ty < kRestY ? 0.05f : 0.02f) * std::fabs(y - rest);
                const f32 wall = std::min(x - kFieldLeft, kFieldRight - (x + kPlayerWidth));
                if (wall < kWallRoom[2]) end += kPlanRoomCost * (kWallRoom[2] - wall) * (kWallRoom[2] - wall);
                const f32 floor = kFieldBottom - (y + kPlayerHeight);
                if (floor < kPlanFloorRoom) end += kPlanRoomCost * (kPlanFloorRoom - floor) * (kPlanFloorRoom - floor);
                next_[static_cast<size_t>(j) * side + i] = end + at(kPlanFrames, i, j) * weight(kPlanFrames);
            }
        }
        for (i32 t = kPlanFrames - 1; t >= 1; --t) {
            for (i32 j = mid - t; j <= mid + t; ++j) {
                for (i32 i = mid - t; i <= mid + t; ++i) {
                    f32 cheapest = 1e30f;
                    for (u32 w : kWays) {
                        i32 ni, nj;
                        step(i, j, w, &ni, &nj);
                        const f32 c = next_[static_cast<size_t>(nj) * side + ni] + (w ? 0.01f : 0.0f);
                        cheapest = std::min(cheapest, c);
                    }
                    cost_[static_cast<size_t>(j) * side + i] = cheapest + at(t, i, j) * weight(t);
                }
            }
            std::swap(next_, cost_);
        }
        u32 chosen = 0;
        f32 cheapest = 1e30f;
        for (u32 w : kWays) {
            i32 ni, nj;
            step(mid, mid, w, &ni, &nj);
            const f32 c = next_[static_cast<size_t>(nj) * side + ni] + (w ? 0.01f : 0.0f);
            if (c < cheapest) cheapest = c, chosen = w;
        }
        planLog_[Frame() % kPlanFrames] = cheapest;
        return chosen;
    }

    // A boss part of stage 2 that can touch the player, as its model's
    // place and how it moves: on its circle while the boss orbits, else
    // along its last frame's move; its screen rectangle comes from the same
    // projection the boss uses.
    struct PartPath {
        f32 x, height, z;
        f32 vx, vheight, vz;
        bool orbit;
        f32 angle;      // on the circle, radians
        i32 spinsFrom;  // frames from now until the circle turns
        f32 halfWidth, halfHeight;
        i32 hurtsFrom;  // frames from now until it can touch her
    };
    static bool PartAt(const PartPath& p, i32 t, HitBox* r)
    {
        KestVector3 position(p.x + p.vx * static_cast<f32>(t), p.height + p.vheight * static_cast<f32>(t),
                             p.z + p.vz * static_cast<f32>(t));
        if (p.orbit) {
            const f32 a = p.angle + 0.02f * static_cast<f32>(std::max(t - p.spinsFrom, 0));
            position = KestVector3(std::cos(a) * 4.0f, std::min(p.height + p.vheight * static_cast<f32>(t), 5.0f),
                                   std::sin(a) * 4.0f - 2.0f);
        }
        KestVector2 screen{0.0f, 0.0f};
        Kest3D::WorldToScreen(&position, &screen);
        *r = {screen.x - p.halfWidth, screen.y - p.halfHeight, screen.x + p.halfWidth, screen.y + p.halfHeight};
        return std::isfinite(screen.x) && std::isfinite(screen.y);
    }
    // Stage 2's head and hands as paths for the plan, while they can touch.
    void GatherParts()
    {
        planParts_.clear();
        if (SceneNo != SCENE_STAGE2 || ScrollValue <= 7500.0f || bWarning || Stage2BossHead.hitPoints < 0) return;
        const BossPart* parts[3] = {&Stage2BossHead, &Stage2BossRHand, &Stage2BossLHand};
        const i32 phase = Stage2BossPhase;
        const i32 timer = Stage2BossHead.stateTimer;
        for (i32 k = 0; k < 3; ++k) {
            const BossPart& b = *parts[k];
            PartPath p{b.x, b.height, b.screenY, 0, 0, 0, false, b.MoveA, 0, k == 0 ? 20.0f : 30.0f, 30.0f, 0};
            if (partKnown_[k]) {
                p.vx = b.x - partWas_[k].x;
                p.vheight = b.height - partWas_[k].height;
                p.vz = b.screenY - partWas_[k].screenY;
            }
            if (phase == STAGE2BOSS_BODY_OPEN || phase == STAGE2BOSS_HANDS_APART) {
                planParts_.push_back(p);
            } else if (phase == STAGE2BOSS_SINKING) {
                if (k > 0) planParts_.push_back(p);
            } else if (phase == STAGE2BOSS_ORBIT && timer >= 210) {
                // On the circle from the orbit's frame 210: rising until 300,
                // then turning by 0.02 a frame, and touching from then on.
                p.orbit = true;
                p.spinsFrom = std::max(300 - timer, 0);
                p.vheight = timer < 300 ? 0.2f : 0.0f;
                p.hurtsFrom = std::max(300 - timer, 0);
                planParts_.push_back(p);
            }
        }
    }
    void RememberParts()
    {
        const BossPart* parts[3] = {&Stage2BossHead, &Stage2BossRHand, &Stage2BossLHand};
        for (i32 k = 0; k < 3; ++k) {
            partWas_[k] = *parts[k];
            partKnown_[k] = SceneNo == SCENE_STAGE2 && ScrollValue > 7500.0f;
        }
    }

    // What can hit the player near it, with the move it made last frame.
    void Gather()
    {
        threats_.clear();
        boxes_.clear();
        const f32 px = Player.x + 16.0f, py = Player.y + 24.0f;
        // `track` is the circle's last two places, when it was there.
        const f32 reach = Plans() ? kPlanReach : kReach;
        const auto add = [&](const HitCircle& now, const Track& track, f32 vx, f32 vy) {
            if (std::fabs(now.x - px) > reach || std::fabs(now.y - py) > reach) return;
            f32 ax = 0, ay = 0;
            if (track.known >= 1) {
                vx = now.x - track.last.x;
                vy = now.y - track.last.y;
            }
            if (track.known >= 2) {
                ax = vx - (track.last.x - track.before.x);
                ay = vy - (track.last.y - track.before.y);
                // A jump (a record used again elsewhere) is no acceleration.
                if (std::fabs(ax) > 1.0f || std::fabs(ay) > 1.0f) ax = ay = 0;
            }
            threats_.push_back({now.x, now.y, now.radius, vx, vy, ax, ay});
        };
        for (i32 p = 0; p < kBulletPoolCount; ++p) {
            const i32 n = Bullet_PoolCount(BulletPools[p]);
            for (i32 i = 0; i < n; ++i) {
                const EnemyBullet& b = BulletPools[p][i];
                if (b.active) add(b.hitCircle, bullets_[p][i], b.vx, b.vy);
            }
        }
        for (i32 p = 0; p < kBossBulletPoolCount; ++p) {
            if (SceneNo == SCENE_STAGE1 && p == MIDBOSS_POOL_ORBIT_CENTRE) continue;  // neither drawn nor tested
            const i32 n = Bullet_PoolCount(BossBulletPools[p]);
            const bool orbital =
                SceneNo == SCENE_STAGE1 && (p == MIDBOSS_POOL_ORBIT_INNER || p == MIDBOSS_POOL_ORBIT_OUTER);
            for (i32 i = 0; i < n; ++i) {
                const EnemyBullet& b = BossBulletPools[p][i];
                if (!b.active) continue;
                if (!orbital) {
                    add(b.hitCircle, boss_[p][i], b.vx, b.vy);
                    continue;
                }
                // Where its centre (one record per three) takes it, turning
                // as the mover turns it: followed exactly, not guessed.
                const EnemyBullet& centre = BossBulletPools[MIDBOSS_POOL_ORBIT_CENTRE][i - i % 3];
                const HitCircle& now = b.hitCircle;
                if (std::fabs(now.x - px) > reach || std::fabs(now.y - py) > reach) continue;
                const bool inner = p == MIDBOSS_POOL_ORBIT_INNER;
                Threat h{now.x, now.y, now.radius, centre.vx, centre.vy, 0, 0};
                h.orbit = inner ? 30.0f : 60.0f;
                h.angle = b.angle;
                h.spin = inner ? 0.03f : -0.03f;
                threats_.push_back(h);
            }
        }
        for (i32 p = 0; p < kEnemyPoolCount; ++p) {
            for (i32 i = 0; i < std::clamp(EnemyPools[p][0].poolSize, 0, kEnemyPoolSize); ++i) {
                const Enemy& e = EnemyPools[p][i];
                if (e.active && e.hitPoints >= 0) add(e.hitCircle, enemies_[p][i], 0, 1);
            }
        }
        for (const Enemy& e : Carriers)
            if (e.active && e.hitPoints >= 0) add(e.hitCircle, Track{}, 0, 0.7f);
        if (SceneNo == SCENE_STAGE2) {
            for (i32 r = 0; r < kMagmaRockCount; ++r) {
                const MagmaRock& m = MagmaRocks[r];
                if (m.active && m.hitPoints >= 0) add(m.hitCircle, rocks_[r], 0, 3);
            }
        }
        for (i32 k = 0; k < kBossRects; ++k) {
            const HitBox* r = BossRect(k);
            if (!r) continue;
            const HitBox& was = parts_[k];
            const bool known = was.right > was.left;
            boxes_.push_back({r->left, r->top, r->right, r->bottom, known ? r->left - was.left : 0.0f,
                              known ? r->top - was.top : 0.0f});
        }
        // A box that is all zero belongs to a part not out yet.
        boxes_.erase(std::remove_if(boxes_.begin(), boxes_.end(),
                                    [](const Box& b) { return b.right <= b.left || b.bottom <= b.top; }),
                     boxes_.end());
    }

    // Where and by what a life was lost, for a verbose run.
    void Describe() const
    {
        std::printf(
            "  life lost: stage %d scroll %.0f player %.1f,%.1f combo %d hold %d mid-boss %d boss phase %d threats:",
            SceneNo, ScrollValue, Player.x, Player.y, Combo, FireHoldFrames, MidBoss.active,
            SceneNo == SCENE_STAGE2 ? Stage2BossPhase : Stage1BossState);
        const f32 cx = Player.x + 16.0f, cy = Player.y + 24.0f;
        for (const Threat& h : threats_)
            if (std::fabs(h.x - cx) < 40.0f && std::fabs(h.y - cy) < 40.0f)
                std::printf(" (%.0f,%.0f r%.0f v%.1f,%.1f)", h.x - cx, h.y - cy, h.r, h.vx, h.vy);
        for (const Box& b : boxes_)
            std::printf(" [%.0f %.0f %.0f %.0f]", b.left - cx, b.top - cy, b.right - cx, b.bottom - cy);
        std::printf("\n");
        if (!Plans()) return;
        // What her plans cost over the last frames, oldest first: from
        // kStruck on, the plan saw no way without a touch.
        std::printf("  plans:");
        for (i32 k = 1; k <= kPlanFrames; ++k) std::printf(" %.0f", planLog_[(Frame() + k - 1) % kPlanFrames]);
        std::printf("\n");
    }

    // The boss rectangles that touch the player: stage 1's body (four) and
    // arms, stage 2's head and hands; null for one that cannot now.
    static constexpr i32 kBossRects = 7;
    static const HitBox* BossRect(i32 k)
    {
        if (SceneNo == SCENE_STAGE1) {
            if (ScrollValue <= 6700.0f || Stage1BossBody.hitPoints < 0) return nullptr;
            if (k < 4) return &Stage1BossBody.hitRects[k];
            if (k == 4) return &Stage1BossRArm.hitRects[0];
            if (k == 5) return &Stage1BossLArm.hitRects[0];
            return nullptr;
        }
        if (ScrollValue <= 7400.0f) return nullptr;
        if (k == 0) return &Stage2BossHead.hitRects[0];
        if (k == 1) return &Stage2BossRHand.hitRects[0];
        if (k == 2) return &Stage2BossLHand.hitRects[0];
        return nullptr;
    }

    // Every circle as this frame left it, for the next frame's moves.
    void Remember()
    {
        for (i32 k = 0; k < kBossRects; ++k) {
            const HitBox* r = BossRect(k);
            parts_[k] = r ? *r : HitBox{};
        }
        for (i32 p = 0; p < kBulletPoolCount; ++p)
            for (i32 i = 0; i < kBulletPoolSize; ++i)
                Keep(&bullets_[p][i], BulletPools[p][i].hitCircle, BulletPools[p][i].active);
        for (i32 p = 0; p < kBossBulletPoolCount; ++p)
            for (i32 i = 0; i < kBossBulletPoolSize; ++i)
                Keep(&boss_[p][i], BossBulletPools[p][i].hitCircle, BossBulletPools[p][i].active);
        for (i32 p = 0; p < kEnemyPoolCount; ++p)
            for (i32 i = 0; i < kEnemyPoolSize; ++i) {
                const Enemy& e = EnemyPools[p][i];
                Keep(&enemies_[p][i], e.hitCircle, e.active && e.hitPoints >= 0);
            }
        for (i32 r = 0; r < kMagmaRockCount; ++r) Keep(&rocks_[r], MagmaRocks[r].hitCircle, MagmaRocks[r].active);
    }
    static void Keep(Track* track, const HitCircle& now, bool alive)
    {
        if (!alive) {
            track->known = 0;
            return;
        }
        track->before = track->last;
        track->last = now;
        track->known = std::min(track->known + 1, 2);
    }

    RunFigures figures_;
    u32 played_ = 0;
    u32 lastMask_ = 0;
    u32 bombAt_ = 0;
    u32 volleyAt_ = 0;
    f32 aimY_ = 0;  // the height of what the target is under
    std::vector<Threat> threats_;
    std::vector<Box> boxes_;
    std::vector<PartPath> planParts_;
    BossPart partWas_[3] = {};
    bool partKnown_[3] = {};
    std::vector<f32> danger_, next_, cost_;
    f32 planLog_[kPlanFrames] = {};  // the last plans' costs, by frame
    Track bullets_[kBulletPoolCount][kBulletPoolSize] = {};
    Track boss_[kBossBulletPoolCount][kBossBulletPoolSize] = {};
    Track enemies_[kEnemyPoolCount][kEnemyPoolSize] = {};
    Track rocks_[kMagmaRockCount] = {};
    HitBox parts_[kBossRects] = {};
};

std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> out;
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!item.empty()) out.push_back(item);
            item.clear();
            if (*p == '\0') break;
        } else {
            item += *p;
        }
    }
    return out;
}

TEST(ScoreBotRuns, EachCharacterAndSeed)
{
    std::printf("%5s %6s %14s %14s %6s %8s %8s %6s %14s\n", "chara", "seed", "after stage 1", "after stage 2", "lost",
                "cleared", "frames", "combo", "at game over");
    for (i32 chara : s_characters) {
        for (u32 seed : s_seeds) {
            auto* bot = new ScoreBot;  // the harness's records are large
            bot->Open();
            const RunFigures f = bot->Play(chara, seed);
            bot->Close();
            delete bot;
            std::printf("%5d %6u %14lld %14lld %6d %8s %8u %6d %14lld\n", f.chara, f.seed, f.stage1, f.stage2,
                        f.livesLost, f.cleared ? "yes" : (f.gameOver ? "over" : "no"), f.frames, f.bestCombo,
                        f.atGameOver);
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        s_characters.clear();
        for (const char* p = argv[1]; *p; ++p)
            if (*p >= '0' && *p <= '2') s_characters.push_back(*p - '0');
    }
    if (argc > 2) {
        s_seeds.clear();
        for (const std::string& s : Split(argv[2]))
            s_seeds.push_back(static_cast<u32>(std::strtoul(s.c_str(), nullptr, 10)));
    }
    s_verbose = argc > 3 && std::strcmp(argv[3], "verbose") == 0;
    return RUN_ALL_TESTS();
}
