// label: game
// The scene fade through the real frame loop, one row per scene variant:
// the alphas of the square in and out, how long each fade lasts, the frame
// of the switch, and that the step tells the scene it has been left.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "Scene.h"
#include "SceneFade.h"

namespace {

// The first three numbers drive the fade and the rest are what the frames must then show. The
// results hang together: switchFrame is inFrames + outShown + 1, the extra one being the switch
// frame, which draws no square.
struct Variant {
    const char* scenes;
    i32 counterAtInit, counterAtOut, outFrames;
    // What the frames show: the fade-in's squares, then the fade-out's
    // (the switch frame draws the next scene, here none).
    u32 inFrames;
    u32 inFirst, inLast;
    u32 outShown;
    u32 outFirst, outLast;
    u32 switchFrame;
};

// Alpha is the counter's share of 255, cut to a whole number, and on the way in it is taken from
// 255 downwards. For the character select, fade-in counters 1 to 59 of 60 give 250 down to 4.
// Fade-out counters 2 to 178 of 180 give 177 squares, from 2 * 255 / 180 = 2 up to 178 * 255 / 180
// = 252, so the switch falls in frame 59 + 177 + 1 = 237.
const Variant kVariants[] = {
    {"title, stage select, high scores, weapon demo, stage 2, closing", 0, 0, 60, 60, 255, 4, 59, 0, 246, 120},
    {"prologue, story demo", 1, 2, 60, 59, 250, 4, 57, 8, 246, 117},
    {"character select", 1, 2, 180, 59, 250, 4, 177, 2, 252, 237},
    {"stage 1", 1, 0, 60, 59, 250, 4, 59, 0, 246, 119},
};

// The scene's functions capture nothing, so they read the current row from here; it must be set
// before Boot.
const Variant* g_variant = nullptr;
SceneFade g_fade;
u32 g_switchedIn = 0;
bool g_stepSaidLeft = false;
u32 g_frame = 0;

// Called from within SceneFade_Step when the fade-out ends, so the scene is released while that
// step is still running.
void Ended()
{
    g_switchedIn = g_frame;
    Scene_Switch(SCENE_NONE);
}

const SceneFunctions kFading{
    [] { SceneFade_Create(&g_fade, g_variant->counterAtInit); },
    [] {
        ++g_frame;
        // Starting the fade-out ahead of the step lets the same move show its first square, so no
        // frame passes between the two fades.
        if (g_fade.state == SCENE_FADE_RUN) SceneFade_StartOut(&g_fade, g_variant->counterAtOut);
        if (!SceneFade_Step(&g_fade, g_variant->outFrames, Ended)) g_stepSaidLeft = true;
    },
    [] { SceneFade_Draw(&g_fade); },
    [] { SceneFade_Release(&g_fade); },
};

class SceneFadeTest : public GameHarness {};

TEST_F(SceneFadeTest, EachVariantFadesInAndOutAndSwitchesAtItsEnd)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.scenes);
        g_variant = &v;
        g_switchedIn = g_frame = 0;
        g_stepSaidLeft = false;
        // The row before ended in SCENE_NONE, so the scene number has to be set again.
        SceneNo = SCENE_PROLOGUE;
        Scene_Override(SCENE_PROLOGUE, &kFading);
        Boot([&] {
            std::vector<u32> alphas;
            bool outStarted = false;
            u32 inFrames = 0;
            // The frame limit ends the loop if the switch never comes; the longest row needs 237.
            while (SceneNo == SCENE_PROLOGUE && Frame() < 400) {
                // Read before the step, because the move that shows the last fade-in square also
                // leaves the fade-in state.
                const i32 stateBefore = g_fade.state;
                ASSERT_TRUE(Step());
                if (SceneNo != SCENE_PROLOGUE) {
                    EXPECT_TRUE(Draws().empty());
                    break;
                }
                ASSERT_EQ(Draws().size(), 1u);
                const GameDraw& square = Draws()[0];
                EXPECT_EQ(square.texture, "");
                EXPECT_EQ(square.colour & 0x00FFFFFF, 0u);
                EXPECT_FLOAT_EQ(square.position.w, 640.0f);
                EXPECT_FLOAT_EQ(square.position.h, 480.0f);
                if (stateBefore == SCENE_FADE_IN) {
                    ++inFrames;
                    if (inFrames == 1) {
                        EXPECT_EQ(square.colour >> 24, v.inFirst);
                    }
                    if (inFrames == v.inFrames) {
                        EXPECT_EQ(square.colour >> 24, v.inLast);
                    }
                } else {
                    if (!outStarted) {
                        EXPECT_EQ(square.colour >> 24, v.outFirst);
                    }
                    outStarted = true;
                    alphas.push_back(square.colour >> 24);
                }
            }
            EXPECT_EQ(inFrames, v.inFrames);
            // Must stop here on a mismatch, since back() needs at least one alpha.
            ASSERT_EQ(alphas.size(), v.outShown);
            EXPECT_EQ(alphas.back(), v.outLast);
            EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end()));
            EXPECT_EQ(g_switchedIn, v.switchFrame);
            EXPECT_EQ(Frame(), v.switchFrame);
            EXPECT_TRUE(g_stepSaidLeft);
            EXPECT_EQ(g_fade.square, KEST_NONE);  // released by the switch
        });
    }
}

TEST_F(SceneFadeTest, AnEndThatStaysInTheSceneKeepsItsSquare)
{
    // The title's exit row: the fade goes back to 0 and no switch comes.
    static const Variant kTitle = kVariants[0];
    g_variant = &kTitle;
    g_stepSaidLeft = false;
    static const SceneFunctions kStaying{
        [] { SceneFade_Create(&g_fade, 0); },
        [] {
            if (g_fade.state == SCENE_FADE_RUN) SceneFade_StartOut(&g_fade, 0);
            // The callback rewinds the fade in place instead of switching, so the step has to
            // report that the scene is still there.
            const bool kept = SceneFade_Step(&g_fade, 60, [] {
                g_fade.state = SCENE_FADE_IN;
                g_fade.counter = 0;
            });
            if (!kept) g_stepSaidLeft = true;
        },
        [] { SceneFade_Draw(&g_fade); },
        [] { SceneFade_Release(&g_fade); },
    };
    Scene_Override(SCENE_TITLE, &kStaying);
    Boot([&] {
        // 60 squares in and 59 out make 119; frame 120 runs the callback but still shows counter
        // 59, 59 * 255 / 60 = 250.
        Step(120);
        EXPECT_FALSE(g_stepSaidLeft);
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0].colour >> 24, 250u);
        Step();
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0].colour >> 24, 255u);  // fading in again
    });
}

}  // namespace
