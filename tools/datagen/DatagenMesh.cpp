/*
 * Builds triangle meshes in memory and writes them as text .x files. A family must be registered
 * first, because the shapes refer to it by number. Each shape works out its corners in its own
 * space and, except for the height grid, passes them on to Triangle, which settles the winding,
 * applies the current placement and picks a material from the normal. The grid adds shared
 * vertices itself but picks materials by the same rule. Vertices, faces and texture names gather
 * in the builder, faces pointing to both by index, until WriteX puts them into one file.
 */
#include "DatagenMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DatagenOutput.h"

namespace datagen {

namespace {
constexpr float kDegrees = 3.14159265358979f / 180.0f;
}

Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 operator*(Vec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Normalize(Vec3 a)
{
    const float l = std::sqrt(Dot(a, a));
    // A zero length, as from a triangle collapsed to a line, gives straight up instead of dividing
    // by zero.
    return l > 0 ? a * (1.0f / l) : Vec3{0, 1, 0};
}

Affine Affine::Translate(Vec3 t)
{
    Affine a;
    a.t = t;
    return a;
}

Affine Affine::Scale(Vec3 s)
{
    Affine a;
    a.m[0][0] = s.x;
    a.m[1][1] = s.y;
    a.m[2][2] = s.z;
    return a;
}

// The rotations follow the device's left-handed convention (as its matrix
// helpers build them), so a model turns the way the game turns it.
Affine Affine::RotateX(float degrees)
{
    const float c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    Affine a;
    // At 90 degrees c is 0 and s is 1, so row 1 becomes (0, 0, 1) and the y axis lands on +z.
    a.m[1][1] = c;
    a.m[1][2] = s;
    a.m[2][1] = -s;
    a.m[2][2] = c;
    return a;
}

Affine Affine::RotateY(float degrees)
{
    const float c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    Affine a;
    // At 90 degrees the x axis lands on -z and the z axis on +x.
    a.m[0][0] = c;
    a.m[0][2] = -s;
    a.m[2][0] = s;
    a.m[2][2] = c;
    return a;
}

Affine Affine::RotateZ(float degrees)
{
    const float c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    Affine a;
    // At 90 degrees the y axis lands on -x, which is how the upright hammer shaft is laid down.
    a.m[0][0] = c;
    a.m[0][1] = s;
    a.m[1][0] = -s;
    a.m[1][1] = c;
    return a;
}

Vec3 Affine::Point(Vec3 p) const
{
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + t.x, p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + t.y,
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + t.z};
}

Vec3 Affine::Normal(Vec3 n) const
{
    // Cofactors of m: the inverse transpose up to a positive factor when the
    // determinant is positive (every placement here keeps handedness).
    float c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the next two rows and columns cyclically builds the alternating cofactor
            // signs into the index order. Scale (2, 1, 1) gives the diagonal (1, 2, 2), so a
            // normal (1, 1, 0) leans to (1, 2, 0) before it is normalised.
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    // Row-vector points map by m, so normals map by the cofactor matrix.
    return Normalize({n.x * c[0][0] + n.y * c[1][0] + n.z * c[2][0], n.x * c[0][1] + n.y * c[1][1] + n.z * c[2][1],
                      n.x * c[0][2] + n.y * c[1][2] + n.z * c[2][2]});
}

Affine operator*(const Affine& a, const Affine& b)
{
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    // a's offset also has to pass through b. Scale by 2 and then translate by (0, 5, 0) sends (1,
    // 0, 0) to (2, 5, 0); in the opposite order the offset doubles and it lands at (2, 10, 0).
    r.t = b.Point(a.t);
    return r;
}

// The direction from a surface towards the light, about (-0.29, 0.84, -0.46), at unit length so
// that its dot product with a unit normal is a cosine.
Vec3 MeshBuilder::Light()
{
    return Normalize({-0.35f, 1.0f, -0.55f});
}

// Returns an index into families_, not a material number. On a new builder, three levels take
// materials 0 to 2 and return 0; a second family of two takes 3 and 4 and returns 1.
int MeshBuilder::Family(const std::string& stem, int levels)
{
    levels = std::clamp(levels, 1, 3);
    // The first material number is the texture count, so it must be read before the names are
    // added.
    FamilyInfo f{static_cast<int>(textures_.size()), levels};
    if (levels == 1) {
        textures_.push_back(stem + ".png");
    } else {
        for (int i = 0; i < levels; ++i) textures_.push_back(stem + static_cast<char>('A' + i) + ".png");
    }
    families_.push_back(f);
    return static_cast<int>(families_.size()) - 1;
}

std::vector<std::string> MeshBuilder::Textures() const
{
    return textures_;
}

int MeshBuilder::Level(const FamilyInfo& f, Vec3 n) const
{
    if (f.levels == 1) return f.first;
    const float lit = Dot(n, Light());
    int level = lit >= 0.72f ? 0 : (lit >= 0.25f ? 1 : 2);
    // A family of two has no third texture, so its darkest faces share the second.
    return f.first + std::min(level, f.levels - 1);
}

// The outward test runs on the corners before placement, so it holds only while the placement
// keeps handedness; a mirroring scale would leave the faces inside out. The family must be a
// number that this builder's Family returned.
void MeshBuilder::Triangle(Vec3 a, Vec3 b, Vec3 c, float ua, float va, float ub, float vb, float uc, float vc,
                           int family, Vec3 outward)
{
    // Front faces have Cross(b - a, c - a) towards the viewer.
    if (Dot(Cross(b - a, c - a), outward) < 0) {
        std::swap(b, c);
        // Texture coordinates move with their corners, or turning the triangle would mirror its
        // picture.
        std::swap(ub, uc);
        std::swap(vb, vc);
    }
    const Vec3 pa = place_.Point(a), pb = place_.Point(b), pc = place_.Point(c);
    // Taken from the placed corners, so uneven scaling and rotation are already in the normal and
    // in the brightness chosen from it.
    const Vec3 n = Normalize(Cross(pb - pa, pc - pa));
    const int first = static_cast<int>(vertices_.size());
    vertices_.push_back({pa, n, ua, va});
    vertices_.push_back({pb, n, ub, vb});
    vertices_.push_back({pc, n, uc, vc});
    faces_.push_back({first, first + 1, first + 2, Level(families_[static_cast<std::size_t>(family)], n)});
}

// Splits along the diagonal a to c. Corner a gets (u0, v0), b (u1, v0), c (u1, v1) and d (u0, v1),
// and each half is turned outward on its own.
void MeshBuilder::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, int family, Vec3 outward, float u0, float v0, float u1, float v1)
{
    Triangle(a, b, c, u0, v0, u1, v0, u1, v1, family, outward);
    Triangle(a, c, d, u0, v0, u1, v1, u0, v1, family, outward);
}

void MeshBuilder::Box(Vec3 c, Vec3 s, int family, float uvScale)
{
    const Vec3 h = s * 0.5f;
    // A face's outward normal, the axes its texture runs along, and its full extent along each.
    struct Side {
        Vec3 n, u, v;
        float su, sv;
    };
    const Side sides[] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, s.z, s.y}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, s.z, s.y},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, s.x, s.z}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, s.x, s.z},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, s.x, s.y}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, s.x, s.y},
    };
    for (const Side& f : sides) {
        const Vec3 centre = c + Vec3{f.n.x * h.x, f.n.y * h.y, f.n.z * h.z};
        const Vec3 du = f.u * (0.5f * f.su), dv = f.v * (0.5f * f.sv);
        // With a positive scale the texture repeats by size: a side 0.9 by 2 at scale 0.5 spans
        // 0.45 by 1. Zero or less stretches one copy over each side, whatever its size.
        const float uu = uvScale > 0 ? f.su * uvScale : 1.0f, vv = uvScale > 0 ? f.sv * uvScale : 1.0f;
        Quad(centre - du + dv, centre + du + dv, centre + du - dv, centre - du - dv, family, f.n, 0, 0, uu, vv);
    }
}

// Each side is a strip of two triangles plus a wedge of each cap, so `sides` must be positive
// because the angles are divided by it. The slope of the wall needs no handling here, since
// Triangle works out the true normal.
void MeshBuilder::Frustum(float y0, float y1, float r0, float r1, int sides, int family, bool caps, float rotation)
{
    const float step = 2.0f * 3.14159265f / static_cast<float>(sides);
    const float rot = rotation * kDegrees;
    for (int i = 0; i < sides; ++i) {
        const float a0 = rot + step * static_cast<float>(i), a1 = a0 + step;
        const Vec3 p0{r0 * std::cos(a0), y0, r0 * std::sin(a0)}, p1{r0 * std::cos(a1), y0, r0 * std::sin(a1)};
        const Vec3 q0{r1 * std::cos(a0), y1, r1 * std::sin(a0)}, q1{r1 * std::cos(a1), y1, r1 * std::sin(a1)};
        const float am = 0.5f * (a0 + a1);
        // Only the sign of its dot product with the face normal counts, so a level direction
        // through the middle of the side is enough.
        const Vec3 out{std::cos(am), 0, std::sin(am)};
        const float u0 = static_cast<float>(i) / static_cast<float>(sides), u1 = u0 + 1.0f / static_cast<float>(sides);
        // At radius 0, p0 and p1 meet and this triangle has no area; likewise q0 and q1 for the
        // next. A cone therefore keeps one wall triangle per side.
        if (r0 > 0) Triangle(p0, p1, q1, u0, 1, u1, 1, u1, 0, family, out);
        if (r1 > 0) Triangle(p0, q1, q0, u0, 1, u1, 0, u0, 0, family, out);
        if (caps) {
            const float cu0 = 0.5f + 0.5f * std::cos(a0), cv0 = 0.5f + 0.5f * std::sin(a0);
            const float cu1 = 0.5f + 0.5f * std::cos(a1), cv1 = 0.5f + 0.5f * std::sin(a1);
            // Comparing the two heights keeps the caps facing away from each other even when y0 is
            // above y1.
            if (r0 > 0)
                Triangle({0, y0, 0}, p0, p1, 0.5f, 0.5f, cu0, cv0, cu1, cv1, family, {0, y0 < y1 ? -1.f : 1.f, 0});
            if (r1 > 0)
                Triangle({0, y1, 0}, q0, q1, 0.5f, 0.5f, cu0, cv0, cu1, cv1, family, {0, y1 > y0 ? 1.f : -1.f, 0});
        }
    }
}

// Walks latitude rings from the bottom pole to the top on a unit sphere and stretches the
// directions by r. It makes segments * (2 * rings - 2) triangles, so 8 by 6 gives 80, and a single
// ring gives none.
void MeshBuilder::Sphere(Vec3 c, Vec3 r, int segments, int rings, int family)
{
    auto at = [&](int i, int j) {
        const float lon = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(segments);
        const float lat = 3.14159265f * (static_cast<float>(j) / static_cast<float>(rings) - 0.5f);
        return Vec3{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
    };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            const Vec3 d00 = at(i, j), d10 = at(i + 1, j), d01 = at(i, j + 1), d11 = at(i + 1, j + 1);
            auto p = [&](Vec3 d) { return c + Vec3{d.x * r.x, d.y * r.y, d.z * r.z}; };
            const Vec3 out = Normalize(d00 + d10 + d01 + d11);
            const float u0 = static_cast<float>(i) / static_cast<float>(segments);
            const float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
            // Rings climb while v falls, so the texture's top edge meets the upper pole.
            const float v0 = 1.0f - static_cast<float>(j) / static_cast<float>(rings);
            const float v1 = 1.0f - static_cast<float>(j + 1) / static_cast<float>(rings);
            // In the bottom ring d00 and d10 meet at the pole, and in the top ring d01 and d11 do,
            // so the triangle that would collapse is left out.
            if (j > 0) Triangle(p(d00), p(d10), p(d11), u0, v0, u1, v0, u1, v1, family, out);
            if (j < rings - 1) Triangle(p(d00), p(d11), p(d01), u0, v0, u1, v1, u0, v1, family, out);
        }
}

// Table corners sit half a step round from the girdle corners, so the crown alternates between
// triangles standing on a girdle edge and triangles hanging from a table edge. Each side adds four
// triangles, 32 for eight sides. The outward hints expect the table above 0 and the culet below.
void MeshBuilder::Gem(float r, float tableR, float tableY, float culetY, int sides, int family)
{
    const float step = 2.0f * 3.14159265f / static_cast<float>(sides);
    for (int i = 0; i < sides; ++i) {
        const float a0 = step * static_cast<float>(i), a1 = a0 + step, am = a0 + 0.5f * step;
        const Vec3 g0{r * std::cos(a0), 0, r * std::sin(a0)}, g1{r * std::cos(a1), 0, r * std::sin(a1)};
        const Vec3 t0{tableR * std::cos(am), tableY, tableR * std::sin(am)};
        const Vec3 tPrev{tableR * std::cos(am - step), tableY, tableR * std::sin(am - step)};
        const Vec3 out{std::cos(am), 0.4f, std::sin(am)};
        // Crown: a kite from the girdle to the table, and the star between.
        const float u = static_cast<float>(i % 4) * 0.25f;
        Triangle(g0, g1, t0, u, 0.5f, u + 0.25f, 0.5f, u + 0.125f, 0.0f, family, out);
        Triangle(g0, t0, tPrev, u, 0.5f, u + 0.2f, 0.1f, u + 0.05f, 0.1f, family,
                 Vec3{std::cos(a0), 0.8f, std::sin(a0)});
        Triangle({0, tableY, 0}, tPrev, t0, 0.5f, 0.05f, 0.45f, 0.1f, 0.55f, 0.1f, family, {0, 1, 0});
        // Pavilion down to the culet.
        Triangle(g0, g1, {0, culetY, 0}, u, 0.55f, u + 0.25f, 0.55f, u + 0.125f, 1.0f, family,
                 Vec3{std::cos(am), -0.6f, std::sin(am)});
    }
}

// Cells are laid from x0 and z0 in whole steps, so a range that is not a multiple of `step` ends
// short of or beyond its far edge. A 60 by 200 field at step 2 has 31 * 101 vertices and 6000
// triangles.
void MeshBuilder::Grid(float x0, float x1, float z0, float z1, float step, float uvScale, float (*height)(float, float),
                       int (*family)(float, float))
{
    const int nx = static_cast<int>(std::lround((x1 - x0) / step));
    const int nz = static_cast<int>(std::lround((z1 - z0) / step));
    const int first = static_cast<int>(vertices_.size());
    auto pos = [&](int i, int k) {
        const float x = x0 + step * static_cast<float>(i), z = z0 + step * static_cast<float>(k);
        return Vec3{x, height(x, z), z};
    };
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i) {
            const Vec3 p = pos(i, k);
            // Central differences for the smooth normal.
            const Vec3 dx = pos(i + 1, k) - pos(i - 1, k), dz = pos(i, k + 1) - pos(i, k - 1);
            // In this order the product points up for any slope. On the border it relies on
            // `height` one step outside the field, so that function must answer there too.
            const Vec3 n = Normalize(Cross(dz, dx));
            vertices_.push_back({place_.Point(p), place_.Normal(n), p.x * uvScale, p.z * uvScale});
        }
    // Starting from `first` lets a grid follow geometry already in the builder; a row holds nx + 1
    // vertices, one more than its cells.
    auto index = [&](int i, int k) { return first + k * (nx + 1) + i; };
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) {
            const int a = index(i, k), b = index(i + 1, k), c = index(i + 1, k + 1), d = index(i, k + 1);
            const int tri[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& t : tri) {
                int v0 = t[0], v1 = t[1], v2 = t[2];
                Vec3 n = Cross(vertices_[static_cast<std::size_t>(v1)].p - vertices_[static_cast<std::size_t>(v0)].p,
                               vertices_[static_cast<std::size_t>(v2)].p - vertices_[static_cast<std::size_t>(v0)].p);
                // Unlike Triangle, this tests the placed vertices: the faces must look up after
                // the transform.
                if (n.y < 0) {
                    std::swap(v1, v2);
                    n = n * -1.0f;
                }
                const Vec3 centre =
                    (vertices_[static_cast<std::size_t>(v0)].p + vertices_[static_cast<std::size_t>(v1)].p +
                     vertices_[static_cast<std::size_t>(v2)].p) *
                    (1.0f / 3.0f);
                // The callback receives the triangle's centre after placement, whereas `height`
                // gets coordinates from before it.
                const FamilyInfo& f = families_[static_cast<std::size_t>(family(centre.x, centre.z))];
                // The material follows the triangle's own flat normal, while its vertices keep
                // their smooth ones. Normalising matters because the thresholds in Level assume
                // unit length.
                faces_.push_back({v0, v1, v2, Level(f, Normalize(n))});
            }
        }
}

void MeshBuilder::Ribbon(float z0, float z1, float step, float (*centre)(float), float halfWidth,
                         float (*height)(float, float), float lift, int family, float uvScale)
{
    const int n = static_cast<int>(std::lround((z1 - z0) / step));
    auto edge = [&](int k, float side) {
        const float z = z0 + step * static_cast<float>(k);
        const float x = centre(z) + side * halfWidth;
        return Vec3{x, height(x, z) + lift, z};
    };
    for (int k = 0; k < n; ++k) {
        // v comes from z itself, not from the piece's number, so the texture runs on unbroken from
        // one quad to the next.
        const float v0 = (z0 + step * static_cast<float>(k)) * uvScale, v1 = v0 + step * uvScale;
        const float u1 = 2.0f * halfWidth * uvScale;
        Quad(edge(k, -1), edge(k, 1), edge(k + 1, 1), edge(k + 1, -1), family, {0, 1, 0}, 0, v0, u1, v1);
    }
}

void MeshBuilder::Disc(Vec3 c, float r, int sides, int family, float uvScale)
{
    const float step = 2.0f * 3.14159265f / static_cast<float>(sides);
    for (int i = 0; i < sides; ++i) {
        const float a0 = step * static_cast<float>(i), a1 = a0 + step;
        const Vec3 p0{c.x + r * std::cos(a0), c.y, c.z + r * std::sin(a0)};
        const Vec3 p1{c.x + r * std::cos(a1), c.y, c.z + r * std::sin(a1)};
        // Texture coordinates are the unplaced x and z, scaled, so the pattern lies flat across
        // the disc instead of fanning out from its centre.
        Triangle(c, p0, p1, c.x * uvScale, c.z * uvScale, p0.x * uvScale, p0.z * uvScale, p1.x * uvScale,
                 p1.z * uvScale, family, {0, 1, 0});
    }
}

namespace {

std::string Num(float v)
{
    // The limit is half of the last printed digit: -0.0000004 would round to zero yet keep its
    // minus sign.
    if (std::fabs(v) < 5e-7f) v = 0.0f;  // no "-0.000000"
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", static_cast<double>(v));
    return b;
}

}  // namespace

// Positions are already placed, so the frame can stay an identity. `name` goes into the frame and
// mesh names unchanged and has to be a valid identifier there.
bool MeshBuilder::WriteX(const std::string& path, const std::string& name) const
{
    std::string s;
    s.reserve(vertices_.size() * 120 + faces_.size() * 40 + 4096);
    s += "xof 0303txt 0032\n\n";
    s += "Frame " + name + " {\n";
    s += " FrameTransformMatrix {\n";
    s += "  1.000000,0.000000,0.000000,0.000000,\n  0.000000,1.000000,0.000000,0.000000,\n";
    s += "  0.000000,0.000000,1.000000,0.000000,\n  0.000000,0.000000,0.000000,1.000000;;\n";
    s += " }\n\n";
    s += " Mesh " + name + "Mesh {\n";
    const std::size_t nv = vertices_.size(), nf = faces_.size();
    s += "  " + std::to_string(nv) + ";\n";
    for (std::size_t i = 0; i < nv; ++i) {
        const Vec3& p = vertices_[i].p;
        // Each vector closes with its own semicolon; a comma then separates it from the next, and
        // a second semicolon ends the list.
        s += "  " + Num(p.x) + ";" + Num(p.y) + ";" + Num(p.z) + ";" + (i + 1 < nv ? ",\n" : ";\n");
    }
    auto faceList = [&](std::string& out) {
        out += "  " + std::to_string(nf) + ";\n";
        for (std::size_t i = 0; i < nf; ++i) {
            const MeshFace& f = faces_[i];
            out += "  3;" + std::to_string(f.a) + "," + std::to_string(f.b) + "," + std::to_string(f.c) + ";" +
                   (i + 1 < nf ? ",\n" : ";\n");
        }
    };
    faceList(s);
    s += "\n  MeshNormals {\n";
    s += "  " + std::to_string(nv) + ";\n";
    for (std::size_t i = 0; i < nv; ++i) {
        const Vec3& n = vertices_[i].n;
        s += "  " + Num(n.x) + ";" + Num(n.y) + ";" + Num(n.z) + ";" + (i + 1 < nv ? ",\n" : ";\n");
    }
    // There is one normal per vertex in the same order, so the normals reuse the position indices.
    faceList(s);
    s += "  }\n\n  MeshTextureCoords {\n";
    s += "  " + std::to_string(nv) + ";\n";
    for (std::size_t i = 0; i < nv; ++i)
        s += "  " + Num(vertices_[i].u) + ";" + Num(vertices_[i].v) + ";" + (i + 1 < nv ? ",\n" : ";\n");
    s += "  }\n\n  MeshMaterialList {\n";
    s += "  " + std::to_string(textures_.size()) + ";\n";
    s += "  " + std::to_string(nf) + ";\n";
    // These are bare integers with no semicolon of their own, so the last one takes both.
    for (std::size_t i = 0; i < nf; ++i) s += "  " + std::to_string(faces_[i].material) + (i + 1 < nf ? ",\n" : ";;\n");
    // Must keep the order of textures_, because the face materials written above are positions in
    // it.
    for (const std::string& texture : textures_) {
        s += "\n   Material {\n";
        s += "    1.000000;1.000000;1.000000;1.000000;;\n";
        s += "    20.000000;\n";
        s += "    0.200000;0.200000;0.200000;;\n";
        s += "    0.000000;0.000000;0.000000;;\n";
        s += "    TextureFilename {\n     \"" + texture + "\";\n    }\n";
        s += "   }\n";
    }
    s += "  }\n }\n}\n";

    return SaveFile(path, s.data(), s.size());
}

}  // namespace datagen
