// The fade every scene opens and closes with: a black square over the
// whole screen that fades in from black, stands aside while the scene
// runs, and fades out to black, at whose end the scene hands over.
#pragma once

#include "KestTypes.h"

enum SceneFadeState : i32 {
    SCENE_FADE_IN = 0,
    SCENE_FADE_RUN = 1,  // no square
    SCENE_FADE_OUT = 2,
};

// The frames of a fade curve: 60, and the character select's fade-out 180.
inline constexpr i32 SCENE_FADE_FRAMES = 60;
inline constexpr i32 SCENE_FADE_SELECT_FRAMES = 180;

// A scene's fade: its state, the frames into the current fade, its square.
struct SceneFade {
    i32 state = SCENE_FADE_IN;
    i32 counter = 0;
    KestHandle square = KEST_NONE;
};

// At the scene's init: fading in from `counter` (0; 1 in the scenes that
// leave their first frame out), with a new fade square.
void SceneFade_Create(SceneFade* fade, i32 counter);
// At the scene's release: the square goes, the handle is -1 again.
void SceneFade_Release(SceneFade* fade);
// The scene's input or timing starts the fade-out from `counter` (0; 2 in
// the scenes whose fade-in starts at 1).
void SceneFade_StartOut(SceneFade* fade, i32 counter);

// One frame of the fade, from the scene's move: the square is emptied and,
// while fading, filled again (alpha from 255 down to 0 over 60 frames in,
// from 0 up to 255 over `outFrames` out), the counter counts, and when the
// fade-out has run `outFrames` frames `ended` runs (the scene's switch).
// The square is then updated, unless `ended` left the scene: the step then
// returns false and the scene must touch nothing of its own this frame.
bool SceneFade_Step(SceneFade* fade, i32 outFrames, void (*ended)());
// The last thing of the scene's draw: the square over all the scene drew.
void SceneFade_Draw(const SceneFade* fade);
// Whether the square this frame draws is opaque black (the first step of a
// fade-in), so that whatever a scene drew under it would never be seen.
bool SceneFade_CoversAll(const SceneFade* fade);
// How much of what lies under it the square this frame draws lets through,
// 0 (opaque black) to 255 (nothing of it): 255 minus its alpha while it
// fades in, and 255 in any other state, where it is taken to hide nothing.
i32 SceneFade_LetThrough(const SceneFade* fade);
// Whether the squares of two fades drawn one over the other leave every
// pixel under them black: in eight bits a picture at full white keeps
// 255 - a1 after the first and rounds to 0 under the second when
// (255 - a1) (255 - a2) is below half of 255.
bool SceneFade_BothCoverAll(const SceneFade* first, const SceneFade* second);
