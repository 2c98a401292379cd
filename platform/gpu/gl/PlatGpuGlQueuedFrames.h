// The software rasteriser's queued frames, retired before a trim.
//
// Mesa's software rasteriser keeps every frame handed to it in a place of
// its own (a scene) with the frame's work in blocks of 64 KB, and frees a
// place's blocks only when it takes that place for a new frame. It takes
// the first place whose frame is drawn, and makes a new place only when
// every place is busy. So a stretch of play that queued many frames at
// once (at the switch after stage 2's boss, 281 blocks of that size were in
// use, 18 MB) leaves the later places holding its blocks while the light
// frames after it all go to the first place: over a long run each title
// had up to 10 MB more in use than the one before it, and the trim after
// the switch could not give that back, it was not free yet.
//
// Before that trim the device hands the rasteriser a slow frame of its own
// and then, while that one is drawn, a row of empty ones: each takes the
// next place, so every place up to the row's length gives back its old
// blocks, and the row's frames hold next to nothing. With a row of 16 the
// titles of a 60,000-frame run stay level; a place the row adds beyond
// those the driver has costs it about 100 KB for good (a row of 64 kept
// 6 MB more in use than one of 16). These are the places of the device's
// own context; the presenting thread's context, when there is one, only
// copies finished frames and keeps its places small.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

namespace plat::gl {

class GlQueuedFrames {
public:
    void Destroy();
    // Hands over the slow frame and the row, and waits until all are drawn.
    // Leaves its own target bound for drawing and its own program and vertex
    // array in use: the caller binds its own again.
    void Retire();

private:
    static constexpr int kRow = 16;
    static constexpr int kAttempts = 4;

    // The frame's target and program, and one slow frame drawn and waited
    // for, so that the driver has made its code before the first retire
    // counts on the slow frame's length. Made by the first Retire: at the
    // device's start it would hold up the first frame for a program that
    // no frame draws.
    void Make();

    // `steps`: the length of each pixel's chain of work.
    void DrawSlowFrame(GLint steps);
    // The slow frame and the row behind it; whether the whole row was handed
    // over while the slow frame was still drawn.
    bool HandOverRow(GLint steps);

    GLuint target_ = 0, colour_ = 0, program_ = 0, vertexArray_ = 0;
    GLint steps_ = -1;  // the slow program's uniform
    bool made_ = false;
};

}  // namespace plat::gl
