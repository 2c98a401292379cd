// Building the game's models: a mesh builder with the few solids the
// models are made of (boxes, prisms and frustums, spheres, cut gems, height
// grids), placed by affine transforms, and the writer of the text .x
// format (one frame holding one mesh with normals, texture coordinates and
// a material list whose materials name their textures).
//
// The stages draw their models unlit, so a model shows only its textures.
// To read as a solid each material is a family of up to three textures of
// one pattern at falling brightness, and every face takes the one its
// normal earns against a fixed light from above and in front. Faces are
// wound clockwise seen from outside, the side the device keeps.
#pragma once

#include <string>
#include <vector>

namespace datagen {

struct Vec3 {
    float x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, float s);
float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Normalize(Vec3 a);

// An affine map: row-vector convention, p' = p * m + t.
struct Affine {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t = {0, 0, 0};

    static Affine Translate(Vec3 t);
    static Affine Scale(Vec3 s);
    static Affine RotateX(float degrees);
    static Affine RotateY(float degrees);
    static Affine RotateZ(float degrees);
    Vec3 Point(Vec3 p) const;
    Vec3 Normal(Vec3 n) const;  // by the inverse transpose, normalised
};
// a then b.
Affine operator*(const Affine& a, const Affine& b);

struct MeshVertex {
    Vec3 p, n;
    float u, v;
};

struct MeshFace {
    int a, b, c, material;
};

class MeshBuilder {
public:
    // A family of `levels` (1 to 3) materials with the textures
    // stem + "A.png", "B.png", "C.png" from bright to dark; one level uses
    // stem + ".png".
    int Family(const std::string& stem, int levels);
    // The texture files the materials name.
    std::vector<std::string> Textures() const;

    // Everything added is placed by the current transform.
    void SetTransform(const Affine& a) { place_ = a; }

    // A triangle in the current placement, turned to face `outward` (a
    // direction in the solid's own space), its family level chosen from its
    // normal. Flat: its own three vertices.
    void Triangle(Vec3 a, Vec3 b, Vec3 c, float ua, float va, float ub, float vb, float uc, float vc, int family,
                  Vec3 outward);
    // A quad a b c d (in order round its edge) facing `outward`, mapped to
    // the texture rectangle u0..u1, v0..v1.
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, int family, Vec3 outward, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1);

    // An axis-aligned box about `centre`.
    void Box(Vec3 centre, Vec3 size, int family, float uvScale = 1.0f);
    // A frustum along y from y0 to y1 with `sides` faces and radii r0, r1
    // (r 0 makes a cone's point); `rotation` turns its first corner.
    void Frustum(float y0, float y1, float r0, float r1, int sides, int family, bool caps = true, float rotation = 0);
    // A sphere of radii r (an ellipsoid), flat-faced.
    void Sphere(Vec3 centre, Vec3 r, int segments, int rings, int family);
    // A cut gem along y: a table at `tableY`, a girdle of radius `r` at 0
    // and a pavilion down to `culetY`.
    void Gem(float r, float tableR, float tableY, float culetY, int sides, int family);
    // A height field over x0..x1, z0..z1 in cells of `step`, shared vertices
    // with smooth normals; `family(x, z)` gives each triangle's family (its
    // level comes from its normal as everywhere).
    void Grid(float x0, float x1, float z0, float z1, float step, float uvScale, float (*height)(float, float),
              int (*family)(float x, float z));

    // A strip along z from z0 to z1 in steps of `step`, centred on
    // centre(z), `halfWidth` to each side, each vertex at height(x, z) +
    // lift, facing up; u across the strip, v along it.
    void Ribbon(float z0, float z1, float step, float (*centre)(float), float halfWidth, float (*height)(float, float),
                float lift, int family, float uvScale);
    // A flat disc of `sides` at height y facing up.
    void Disc(Vec3 centre, float r, int sides, int family, float uvScale);

    std::size_t VertexCount() const { return vertices_.size(); }
    std::size_t FaceCount() const { return faces_.size(); }

    // Writes the text .x file: a frame `name` (identity transform) holding
    // the mesh `name` + "Mesh".
    bool WriteX(const std::string& path, const std::string& name) const;

    static Vec3 Light();

private:
    struct FamilyInfo {
        int first, levels;
    };
    int Level(const FamilyInfo& f, Vec3 worldNormal) const;

    std::vector<std::string> textures_;
    std::vector<FamilyInfo> families_;
    std::vector<MeshVertex> vertices_;
    std::vector<MeshFace> faces_;
    Affine place_;
};

}  // namespace datagen
