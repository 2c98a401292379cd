// Cameras: a projection and an orientation each, and the one active camera
// whose matrices and view frustum the 3D renderers use.
//
// The manager's start and end; the cameras themselves come with the class's
// own operations.
#pragma once

#include "KestTypes.h"

struct KestCameraSlot {
    u8 used;
    // KestMatrix projection, view, viewProjection;  -- pending KestMatrix
    f32 eye[3];
    // KestTransform transform;  -- pending KestTransform
    f32 fovY;
    f32 aspect;
    f32 nearZ;
    f32 farZ;
};

struct KestCameraBlock {
    // KestMatrix projection, view, viewProjection, inverseViewProjection;  -- pending KestMatrix
    f32 eye[3];
    // KestBox frustum;  -- pending KestBox
    KestCameraSlot* table;
    u32 count;
};

class KestCamera {
public:
    static bool Initialize(KestCameraBlock* block);
    static void Finalize();
};
