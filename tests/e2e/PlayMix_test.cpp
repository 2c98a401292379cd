// label: data
// The mix of play as a player hears it, on the mixer's manual output with
// the built data set: each heroine plays each stage to its end with the
// scripted players, throwing a bomb every few seconds, so the music, the
// bombs, the voices, the shots and the bursts sound together. The loudest
// moments keep their headroom: no run of 8 or more samples at full scale
// (an audible crackle), while the play stays loud enough to sound full.
// A check of the generated sounds' levels, so it runs with the other
// checks of the data set, in the normal build only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Bomb.h"
#include "ScriptedRun.h"
#include "platform/sound/PlatSound.h"

namespace {

constexpr u32 kFramesPerGameFrame = 44100 / 60;  // the mixer's rate over the game's
constexpr u32 kBombEvery = 240;                  // frames between bombs
constexpr int kCrackleRun = 8;                   // samples in a row at full scale

// What the mix did over a run: its peak and loudness, the samples at full
// scale and the runs of kCrackleRun or more of them.
struct MixFigures {
    double peak = 0, sumSquares = 0;
    std::size_t samples = 0, clipped = 0, crackles = 0;
    int run[2] = {0, 0};  // the current run of full-scale samples, per channel

    void Add(const std::vector<i16>& pulled)
    {
        for (std::size_t i = 0; i < pulled.size(); ++i) {
            const double v = pulled[i] / 32768.0;
            peak = std::max(peak, std::fabs(v));
            sumSquares += v * v;
            int& r = run[i % 2];
            if (pulled[i] >= 32767 || pulled[i] <= -32768) {
                ++clipped;
                if (++r == kCrackleRun) ++crackles;
            } else {
                r = 0;
            }
        }
        samples += pulled.size();
    }
    double Rms() const { return samples ? std::sqrt(sumSquares / static_cast<double>(samples)) : 0; }
};

class PlayMixTest : public ScriptedRun, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ScriptedRun::SetUp();
        CharaNo = GetParam();
        Credits = 0;
        KeepPlayerAlive();
    }
    // Every frame: a bomb on every kBombEvery-th frame of free play (one
    // always in stock), then the frame's share of the mix pulled and counted.
    bool RunFrame() override
    {
        const bool play = (SceneNo == SCENE_STAGE1 || SceneNo == SCENE_STAGE2) && !bDemo && !bWarning && !bTally;
        if (play && Frame() % kBombEvery == 0) {
            Player.bombs = std::max(Player.bombs, 1);
            HoldPad((SceneNo == SCENE_STAGE1 ? Stage1Pads(Frame()) : Stage2Pads(Frame())) | kSkip);
        }
        const bool ran = Step();
        std::vector<i16> pulled(2 * static_cast<std::size_t>(kFramesPerGameFrame));
        plat::PullManualSink(pulled.data(), kFramesPerGameFrame);
        mix_.Add(pulled);
        bombs_ += Bomb.active && !bombWasActive_;
        bombWasActive_ = Bomb.active != 0;
        return ran;
    }
    void ExpectHeadroom(const char* stage)
    {
        std::printf("character %d, %s: %zu s, peak %.3f, RMS %.3f, %zu samples at full scale, %zu runs of %d, %d bombs\n",
                    GetParam(), stage, mix_.samples / 2 / 44100, mix_.peak, mix_.Rms(), mix_.clipped, mix_.crackles,
                    kCrackleRun, bombs_);
        EXPECT_GE(bombs_, 5) << "too few bombs were thrown to hear them";
        EXPECT_EQ(mix_.crackles, 0u) << mix_.clipped << " samples at full scale";
        EXPECT_GE(mix_.Rms(), 0.06) << "the play sounds thin";
    }

    MixFigures mix_;
    int bombs_ = 0;
    bool bombWasActive_ = false;
};

TEST_P(PlayMixTest, StageOneWithBombsKeepsItsHeadroom)
{
    SceneNo = SCENE_STAGE1;
    Boot([&] {
        ASSERT_TRUE(RunStage1Until([] { return SceneNo == SCENE_WEAPON_DEMO; }, 40000));
        ExpectHeadroom("stage 1");
    });
}

TEST_P(PlayMixTest, StageTwoWithBombsKeepsItsHeadroom)
{
    SceneNo = SCENE_STAGE2;
    Boot([&] {
        ASSERT_TRUE(RunStage2Until(SCENE_WEAPON_DEMO, 20000)) << Stage2BossPhase;
        ExpectHeadroom("stage 2");
    });
}

INSTANTIATE_TEST_SUITE_P(EachHeroine, PlayMixTest, ::testing::Values(0, 1, 2));

}  // namespace
