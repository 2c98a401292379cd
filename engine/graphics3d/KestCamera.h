// The engine's camera manager.
//
// A fixed table of camera slots, each with a projection, an orientation
// frame and the view and view x projection built from them, and one active
// camera whose matrices, eye and view frustum the manager block holds.
// Making a camera active hands its view and projection to the device.
// Matrices are row-vector and left-handed; angles are engine angles.
#pragma once

#include "KestHitShapes.h"
#include "KestMatrix.h"
#include "KestTransform.h"
#include "KestTypes.h"
#include "KestVector3.h"

struct KestCameraSlot {
    u8 used;
    KestMatrix projection;
    KestMatrix view;
    KestMatrix viewProjection;
    KestVector3 eye;
    KestTransform transform;
    f32 fovY;
    f32 aspect;
    f32 nearZ;
    f32 farZ;
};

struct KestCameraBlock {
    KestMatrix projection;
    KestMatrix view;
    KestMatrix viewProjection;
    KestMatrix inverseViewProjection;
    KestVector3 eye;
    KestBox frustum;
    KestCameraSlot* table;
    u32 count;
};

class KestCamera {
public:
    static bool Initialize(KestCameraBlock* block);
    static void Finalize();

    static KestHandle Create();
    static void Release(KestHandle camera);
    static bool ReleaseQuiet(KestHandle camera);
    static void ClearSlot(KestHandle camera);

    static void CreateProjection(KestHandle camera, f32 fovY, f32 nearZ, f32 farZ, f32 aspect);
    static void CreateOrthoProjection(KestHandle camera, f32 width, f32 height, f32 nearZ, f32 farZ);
    static void TransformReset(KestHandle camera);
    static void LookAt(KestHandle camera, const KestVector3* eye, const KestVector3* target, const KestVector3* up);
    static void Update(KestHandle camera);
    static void SetDevice(KestHandle camera);
    static void SetMatrices(const KestMatrix* projection, const KestMatrix* view);
    static bool IsVisible(const KestBox* box);
    static void GetMatrices(KestMatrix* projection, KestMatrix* view, KestMatrix* viewProjection,
                            KestMatrix* inverseViewProjection);

    // A handle with the top bit set (none among them) reads the active camera.
    static void GetProjection(KestHandle camera, KestMatrix* out);
    static void GetView(KestHandle camera, KestMatrix* out);
    static void GetViewProjection(KestHandle camera, KestMatrix* out);
    static void GetPosition(KestHandle camera, KestVector3* out);

    static i32 GetPitch(KestHandle camera);
    static i32 GetYaw(KestHandle camera);
    static i32 GetRoll(KestHandle camera);
    static void SetFront(KestHandle camera, const KestVector3* v);
    static void SetRight(KestHandle camera, const KestVector3* v);
    static void SetUp(KestHandle camera, const KestVector3* v);
    static void GetFront(KestHandle camera, KestVector3* out);
    static void GetRight(KestHandle camera, KestVector3* out);
    static void GetUp(KestHandle camera, KestVector3* out);

    // The orientation frame, turned about the world axes or its own.
    static void RotationX(KestHandle camera, i32 angle);
    static void RotationY(KestHandle camera, i32 angle);
    static void RotationZ(KestHandle camera, i32 angle);
    static void LocalRotationX(KestHandle camera, i32 angle);
    static void LocalRotationY(KestHandle camera, i32 angle);
    static void LocalRotationZ(KestHandle camera, i32 angle);
    static void SetPosition(KestHandle camera, f32 x, f32 y, f32 z);
};
