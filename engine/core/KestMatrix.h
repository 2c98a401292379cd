// The engine's 4x4 float matrix.
//
// Sixteen floats row by row (m00, m01, ... m33) in the layout the device
// takes: points are row vectors multiplied from the left, the fourth row is
// the translation and the fourth column gives w. The elements live at the
// first 16-byte boundary inside the object's own buffer, and a pointer in
// the object points at them. Because that pointer points into the object,
// a matrix is never copied or moved as raw bytes: the copy constructor and
// Assign keep their own pointer and copy the elements; after a raw clear or
// copy, Align re-points it before the matrix is used.
#pragma once

#include "KestTypes.h"
#include "KestVector3.h"

class KestMatrix {
public:
    // Points at the aligned block; the elements are unset.
    KestMatrix() { Align(); }
    KestMatrix(const KestMatrix& src);
    KestMatrix& operator=(const KestMatrix& src) { return Assign(&src); }

    void Align();
    f32* Get() { return m_elements; }
    const f32* Get() const { return m_elements; }
    // Element of row r, column c.
    f32& At(u32 r, u32 c) { return m_elements[r * 4 + c]; }
    f32 At(u32 r, u32 c) const { return m_elements[r * 4 + c]; }

    void CopyTo(f32* out) const;
    KestMatrix& Set(const f32* elements);
    KestMatrix& Assign(const KestMatrix* src);

    void Identity();
    // this = a x b; either factor may be this matrix.
    void Multiply(const KestMatrix* a, const KestMatrix* b);
    // this = this x b; b may be this matrix (gives the square).
    void MultiplyBy(const KestMatrix* b) { Multiply(this, b); }
    void TransposeFrom(const KestMatrix* src);
    void Transpose() { TransposeFrom(this); }
    // this = the inverse of src. A singular src leaves this matrix as it was.
    void InverseFrom(const KestMatrix* src);
    void Inverse() { InverseFrom(this); }
    // Scales the columns of src's upper 3x3 to unit length into this
    // matrix; the fourth row and column of this matrix stay as they were.
    void NormalizeFrom(const KestMatrix* src);
    void Normalize() { NormalizeFrom(this); }

    // Rotations by engine angles (left-handed: RotationZ(16384) turns the
    // row vector (1, 0, 0) into (0, 1, 0)).
    void RotationX(i32 angle);
    void RotationY(i32 angle);
    void RotationZ(i32 angle);
    // The three-angle rotation through a quaternion of half angles: the
    // transpose of RotationX(x) x RotationY(y) x RotationZ(z). The halves
    // are taken by an arithmetic shift (toward minus infinity).
    void RotationXYZ(i32 angleX, i32 angleY, i32 angleZ);
    // The same with the halves taken by division (toward zero); for a
    // negative odd angle the half differs by one unit.
    void RotationXYZSinCos(i32 angleX, i32 angleY, i32 angleZ);
    // Rotation about an axis (about Z it equals RotationZ(-angle)).
    void RotationAxis(i32 angle, const KestVector3* axis);
    // The rotation that turns the direction from onto the direction to,
    // about the given axis or, when it is null, about from x to.
    void RotationBetween(const KestVector3* from, const KestVector3* to, const KestVector3* axis);
    // Rotation of a quaternion (x, y, z, w): the matrix of its conjugate.
    void RotationQuaternion(const f32* quaternion);
    void Scaling(f32 x, f32 y, f32 z);
    void Translation(f32 x, f32 y, f32 z);

    // Left-handed perspective projection with a vertical field of view.
    void Perspective(f32 fieldOfView, f32 nearZ, f32 farZ, f32 aspect);
    // Left-handed orthographic projection.
    void Ortho(f32 width, f32 height, f32 nearZ, f32 farZ);
    // Left-handed view matrix looking from eye at target.
    void LookAt(const KestVector3* eye, const KestVector3* target, const KestVector3* up);

private:
    // Quaternion of the half angles (each sine, cosine pair given).
    void RotationFromHalves(f32 sx, f32 cx, f32 sy, f32 cy, f32 sz, f32 cz);

    f32 m_buffer[20];
    f32* m_elements;
};
