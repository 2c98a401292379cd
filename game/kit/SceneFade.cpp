/*
 * Runs a scene's fade from one counter that sets the alpha of a black square. The step draws the
 * square first and counts afterwards, so whoever reads the counter after it sees one more than the
 * frame on show. At the end of a fade-out the step calls back into the scene, which may be
 * replaced before the call returns.
 */
#include "SceneFade.h"

#include "GameColours.h"
#include "Kest3D.h"
#include "KestAnimation.h"
#include "KestPrimitive.h"
#include "Scene.h"

namespace {

constexpr u32 kSquareVertices = 512;

i32 SquareAlpha(f32 from, f32 to, i32 frames, i32 counter)
{
    return static_cast<i32>(KestAnimation::Linear(from, to, frames, counter));
}

void DrawSquare(const SceneFade& fade, f32 from, f32 to, i32 frames)
{
    // Only the top byte is filled, which leaves the colour black: alpha 127 gives 0x7F000000.
    const i32 alpha = SquareAlpha(from, to, frames, fade.counter);
    KestPrimitive::DrawSquare(fade.square, &kScreen, kDepth, static_cast<KestColor>(alpha) << 24);
}

}  // namespace

void SceneFade_Create(SceneFade* fade, i32 counter)
{
    fade->state = SCENE_FADE_IN;
    fade->counter = counter;
    fade->square = KestPrimitive::Create(kSquareVertices, 0, 0);
}

void SceneFade_Release(SceneFade* fade)
{
    KestPrimitive::Release(fade->square);
    fade->square = KEST_NONE;
}

void SceneFade_StartOut(SceneFade* fade, i32 counter)
{
    fade->state = SCENE_FADE_OUT;
    fade->counter = counter;
}

bool SceneFade_Step(SceneFade* fade, i32 outFrames, void (*ended)())
{
    KestPrimitive::ResetBuffer(fade->square);
    if (fade->state == SCENE_FADE_IN) {
        DrawSquare(*fade, 255.0f, 0.0f, SCENE_FADE_FRAMES);
        if (++fade->counter >= SCENE_FADE_FRAMES) {
            fade->counter = 0;
            fade->state = SCENE_FADE_RUN;
        }
    } else if (fade->state == SCENE_FADE_OUT) {
        DrawSquare(*fade, 0.0f, 255.0f, outFrames);
        // If `ended` returns without an init having run, the state stays SCENE_FADE_OUT and
        // `ended` is called again on the next step.
        if (++fade->counter >= outFrames) {
            // The switch releases this scene and starts the next inside
            // this call; nothing of the old scene may be touched after it.
            const u32 inits = Scene_InitCount();
            if (ended) ended();
            if (Scene_InitCount() != inits) return false;
        }
    }
    KestPrimitive::Update(fade->square);
    return true;
}

void SceneFade_Draw(const SceneFade* fade)
{
    Kest3D::SetTexture(0, KEST_NONE);
    KestPrimitive::Rendering(fade->square);
}

bool SceneFade_CoversAll(const SceneFade* fade)
{
    // The step that drew the square counted past its frame 0, alpha 255.
    return fade->state == SCENE_FADE_IN && fade->counter == 1;
}

i32 SceneFade_LetThrough(const SceneFade* fade)
{
    // The step drew the square at the counter before its count.
    if (fade->state != SCENE_FADE_IN || fade->counter < 1) return 255;
    return 255 - SquareAlpha(255.0f, 0.0f, SCENE_FADE_FRAMES, fade->counter - 1);
}

bool SceneFade_BothCoverAll(const SceneFade* first, const SceneFade* second)
{
    // Doubling keeps the half in whole numbers. Shares of 4 and 31 give 248, which still counts as
    // black; 4 and 32 give 256, which does not.
    return 2 * SceneFade_LetThrough(first) * SceneFade_LetThrough(second) < 255;
}
