// The engine's orientation frame: three unit axes and a position, and the
// rotation, inverse rotation, world and view matrices built from them.
//
// Left-handed like the rest of the engine: right x up = front. The axes
// and the position are the state; the matrices follow them only at the
// next Update. The matrices keep their own aligned storage, so a frame is
// copied with its copy constructor or Set, never as raw bytes, and a frame
// in memory that was cleared raw is brought back with Reset.
#pragma once

#include "KestMatrix.h"
#include "KestTypes.h"
#include "KestVector3.h"

class KestTransform {
public:
    KestTransform();
    KestTransform(const KestTransform& src);
    KestTransform& operator=(const KestTransform& src)
    {
        Set(&src);
        return *this;
    }

    // Re-aligns and resets this frame, then copies src.
    void Set(const KestTransform* src);
    // Re-aligns the matrices, sets them to the identity, default axes, position 0.
    void Reset();
    void Update();

    // Axes from the rows of a rotation matrix (right, up, front).
    void SetRotationMatrix(const KestMatrix* matrix);
    void SetRotationQuaternion(const f32* quaternion);
    void SetPosition(f32 x, f32 y, f32 z);

    // Turns the three axes about the world X, Y or Z axis.
    void RotationX(i32 angle);
    void RotationY(i32 angle);
    void RotationZ(i32 angle);
    // Pitch, yaw and roll about the frame's own right, up and front axes.
    void LocalRotationX(i32 angle);
    void LocalRotationY(i32 angle);
    void LocalRotationZ(i32 angle);
    // Looks from eye at target; up may be null for (0, 1, 0). The matrices
    // are rebuilt at the next Update.
    void LookAt(const KestVector3* eye, const KestVector3* target, const KestVector3* up);

    // Engine angles read back from the axes.
    i32 GetPitch() const;
    i32 GetYaw() const;
    i32 GetRoll() const;

    KestMatrix rotation;         // rows right, up, front
    KestMatrix inverseRotation;  // the transpose of rotation
    KestMatrix world;            // rotation with the position as fourth row
    KestMatrix view;             // the inverse of world
    KestVector3 up;
    KestVector3 right;
    KestVector3 front;
    KestVector3 position;

private:
    void RotateByWorld(void (KestMatrix::*build)(i32), i32 angle);
};
