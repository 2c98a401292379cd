/*
 * Builds shapes as plain arrays of vertices and corner indices, then turns them into an XMesh in
 * one go. Each XCreate function checks its arguments, fills a ShapeBuilder and ends in Build,
 * which creates the mesh, copies both arrays in through its locks and sorts it by attribute.
 * Callers give a face an outward direction instead of a careful corner order, and Triangle settles
 * the winding from that. Text takes a longer way: code points become glyph contours laid out along
 * a pen, the GLU tessellator fills them, and the two faces and the walls are made from the result.
 */
#include "platform/d3dx/PlatMeshShapes.h"

#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace plat {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr std::uint32_t kShapeFvf = kFvfXyz | kFvfNormal;

// Must match kShapeFvf byte for byte, three position floats and then three normal floats (24
// bytes), because Build copies the whole array into the mesh with one memcpy.
struct ShapeVertex {
    float position[3];
    float normal[3];
};

// Vertices and triangles of one shape. Each triangle is turned so that it
// faces along the normal it is given (the outside), whatever order its
// corners come in.
class ShapeBuilder {
public:
    // Returns the index of the new vertex, for use in Triangle and Quad. Equal vertices are not
    // merged, so a caller gets a hard edge by adding the same position again with another normal.
    std::uint32_t Vertex(float x, float y, float z, float nx, float ny, float nz)
    {
        vertices_.push_back({{x, y, z}, {nx, ny, nz}});
        return static_cast<std::uint32_t>(vertices_.size() - 1);
    }
    // The corners must already have been added. The normal given here only decides the winding, so
    // it need not be unit length, and it is not stored; shading uses the normals of the vertices.
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, float nx, float ny, float nz)
    {
        const float* pa = vertices_[a].position;
        const float* pb = vertices_[b].position;
        const float* pc = vertices_[c].position;
        const float u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float v[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
        const float cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // With left-handed axes, (b - a) x (c - a) points at the viewer of
        // a clockwise triangle.
        if (cross[0] * nx + cross[1] * ny + cross[2] * nz < 0) std::swap(b, c);
        indices_.insert(indices_.end(), {a, b, c});
    }
    // A quad a b c d (in order around it) as two triangles.
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, float nx, float ny, float nz)
    {
        // Both halves share the diagonal a-c, so the corners must run around the quad; in a
        // crossed order the two triangles would overlap.
        Triangle(a, b, c, nx, ny, nz);
        Triangle(a, c, d, nx, ny, nz);
    }
    // The reference points into the vertex array, so it holds only until the next call of Vertex,
    // which may move the array. Triangle and Quad add only indices and leave it valid.
    const ShapeVertex& At(std::uint32_t i) const { return vertices_[i]; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(vertices_.size()); }

    GpuResult Build(GpuDevice* device, XMesh** out) const
    {
        // With at most 0xFFFF vertices the highest index is 0xFFFE, which is what lets the copy
        // below narrow the indices to 16 bits without loss.
        if (vertices_.size() > kMaxMeshVertices || indices_.empty()) return kGpuErrInvalidCall;
        XMesh* mesh = nullptr;
        GpuResult r = XMesh::Create(static_cast<std::uint32_t>(indices_.size() / 3),
                                    static_cast<std::uint32_t>(vertices_.size()), kMeshManaged, kShapeFvf, device,
                                    &mesh);
        if (GpuFailed(r)) return r;
        void* v = nullptr;
        void* i = nullptr;
        r = mesh->LockVertexBuffer(0, &v);
        if (!GpuFailed(r)) {
            std::memcpy(v, vertices_.data(), vertices_.size() * sizeof(ShapeVertex));
            mesh->UnlockVertexBuffer();
            r = mesh->LockIndexBuffer(0, &i);
        }
        if (!GpuFailed(r)) {
            auto* dst = static_cast<std::uint16_t*>(i);
            for (std::size_t k = 0; k < indices_.size(); ++k) dst[k] = static_cast<std::uint16_t>(indices_[k]);
            mesh->UnlockIndexBuffer();
            // A new mesh has attribute 0 on every face, so the table gets a single range and
            // DrawSubset(0) draws the whole shape.
            r = mesh->SortByAttribute();
        }
        if (GpuFailed(r)) {
            // The mesh is still owned here, and out is written only on success, so a failure must
            // drop the one reference.
            mesh->Release();
            return r;
        }
        *out = mesh;
        return kGpuOk;
    }

private:
    std::vector<ShapeVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

// A size may be zero, which gives a flat or collapsed shape; negative values, infinities and NaN
// are refused.
bool Usable(float v)
{
    return std::isfinite(v) && v >= 0;
}

// Code points of UTF-8 text; a broken sequence becomes U+FFFD.
std::vector<std::uint32_t> CodePoints(const char* utf8)
{
    std::vector<std::uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        std::uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && more == 0) c = 0xFFFD;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0xFF;
        for (; more > 0; --more) {
            // The closing zero is no continuation byte either, so text cut off inside a sequence
            // ends here without reading past it. The byte that does not fit is not consumed and
            // starts the next code point.
            if ((*p & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then
            // 0x20AC.
            c = c << 6 | (*p++ & 0x3F);
        }
        out.push_back(c);
    }
    return out;
}

// The filled triangles of a set of contours (nonzero winding), through the
// GLU tessellator: corners index into points, which gains the points made
// where contours cross.
struct Tessellation {
    struct Point {
        GLdouble xyz[3];
        // Its own position in points, stored because the tessellator hands back only a pointer to
        // the Point.
        std::uint32_t index;
    };
    std::deque<Point> points;  // stable addresses for the tessellator
    std::vector<std::uint32_t> triangles;
    bool failed = false;

    static void Begin(GLenum, void*) {}
    static void Edge(GLboolean, void*) {}  // asks for separate triangles only
    static void End(void*) {}
    // With separate triangles only, the corners arrive as plain threes and can be appended without
    // tracking fans or strips.
    static void VertexOf(void* vertex, void* self)
    {
        static_cast<Tessellation*>(self)->triangles.push_back(static_cast<Point*>(vertex)->index);
    }
    // The tessellator needs a vertex that outlives this call, so the new point joins the deque and
    // its address goes back through out. The blend weights are ignored, as a point carries nothing
    // but its position.
    static void Combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* self)
    {
        auto* t = static_cast<Tessellation*>(self);
        t->points.push_back({{coords[0], coords[1], 0.0}, static_cast<std::uint32_t>(t->points.size())});
        *out = &t->points.back();
    }
    static void Error(GLenum, void* self) { static_cast<Tessellation*>(self)->failed = true; }

    // Meant for one run per object: points, triangles and failed are added to and not reset.
    bool Run(const std::vector<GdiContour>& contours)
    {
        GLUtesselator* tess = gluNewTess();
        if (!tess) return false;
        using Callback = void (*)();
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Begin));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&Edge));
        gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&End));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&VertexOf));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Combine));
        gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&Error));
        // Where an inner contour runs against the outer one, as in the letter o, the winding there
        // sums to 0 and stays a hole; overlapping contours of the same direction sum to 2 and stay
        // filled.
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        // The outlines lie in the xy plane, so the normal is given instead of being worked out
        // from the points.
        gluTessNormal(tess, 0, 0, 1);
        // Passing this makes it the last argument of every _DATA callback, which is how the static
        // functions reach the object.
        gluTessBeginPolygon(tess, this);
        for (const GdiContour& c : contours) {
            gluTessBeginContour(tess);
            for (const GdiOutlinePoint& p : c) {
                points.push_back({{p.x, p.y, 0.0}, static_cast<std::uint32_t>(points.size())});
                gluTessVertex(tess, points.back().xyz, &points.back());
            }
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        return !failed && triangles.size() % 3 == 0;
    }
};

}  // namespace

GpuResult XCreateBox(GpuDevice* device, float width, float height, float depth, XMesh** out)
{
    // Checked first because out is cleared next; from there on a failing call leaves null in it.
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    if (!device || !Usable(width) || !Usable(height) || !Usable(depth)) return kGpuErrInvalidCall;
    const float h[3] = {width / 2, height / 2, depth / 2};
    ShapeBuilder b;
    // Each side: its axis and direction; the corners run around it.
    for (int axis = 0; axis < 3; ++axis) {
        for (float dir : {-1.0f, 1.0f}) {
            // The other two axes in cyclic order: for axis 2 (z), s is 0 (x) and t is 1 (y).
            const int s = (axis + 1) % 3, t = (axis + 2) % 3;
            float n[3] = {0, 0, 0};
            n[axis] = dir;
            std::uint32_t corner[4];
            const float us[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = dir * h[axis];
                p[s] = us[k][0] * h[s];
                p[t] = us[k][1] * h[t];
                corner[k] = b.Vertex(p[0], p[1], p[2], n[0], n[1], n[2]);
            }
            b.Quad(corner[0], corner[1], corner[2], corner[3], n[0], n[1], n[2]);
        }
    }
    return b.Build(device, out);
}

GpuResult XCreateSphere(GpuDevice* device, float radius, std::uint32_t slices, std::uint32_t stacks, XMesh** out)
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    if (!device || !Usable(radius) || slices < 2 || stacks < 2) return kGpuErrInvalidCall;
    // 2 poles and a ring of slices vertices between each two stacks.
    if (std::uint64_t(slices) * (stacks - 1) + 2 > kMaxMeshVertices) return kGpuErrInvalidCall;
    ShapeBuilder b;
    const std::uint32_t top = b.Vertex(0, 0, radius, 0, 0, 1);
    std::vector<std::uint32_t> ring(slices), above(slices);
    for (std::uint32_t i = 1; i < stacks; ++i) {
        const float theta = kPi * static_cast<float>(i) / static_cast<float>(stacks);
        for (std::uint32_t j = 0; j < slices; ++j) {
            const float phi = 2 * kPi * static_cast<float>(j) / static_cast<float>(slices);
            const float n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            ring[j] = b.Vertex(radius * n[0], radius * n[1], radius * n[2], n[0], n[1], n[2]);
        }
        for (std::uint32_t j = 0; j < slices; ++j) {
            const std::uint32_t k = (j + 1) % slices;
            // The outside of a face is the direction of its corners' mean.
            const ShapeVertex& a = b.At(ring[j]);
            const ShapeVertex& c = b.At(ring[k]);
            if (i == 1) {
                // The 1 added to z is the normal of the pole, the third corner.
                b.Triangle(top, ring[j], ring[k], a.normal[0] + c.normal[0], a.normal[1] + c.normal[1],
                           a.normal[2] + c.normal[2] + 1);
            } else {
                b.Quad(above[j], ring[j], ring[k], above[k], a.normal[0] + c.normal[0], a.normal[1] + c.normal[1],
                       a.normal[2] + c.normal[2]);
            }
        }
        // Keeps the indices of this ring for the next band, and after the last turn for the bottom
        // cap. The first turn does not read above, since its faces meet at the pole.
        above = ring;
    }
    const std::uint32_t bottom = b.Vertex(0, 0, -radius, 0, 0, -1);
    for (std::uint32_t j = 0; j < slices; ++j) {
        const std::uint32_t k = (j + 1) % slices;
        const ShapeVertex& a = b.At(above[j]);
        const ShapeVertex& c = b.At(above[k]);
        b.Triangle(bottom, above[k], above[j], a.normal[0] + c.normal[0], a.normal[1] + c.normal[1],
                   a.normal[2] + c.normal[2] - 1);
    }
    return b.Build(device, out);
}

GpuResult XCreatePolygon(GpuDevice* device, float length, std::uint32_t sides, XMesh** out)
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    // The centre takes one vertex more than the sides, so 0xFFFE sides are the most that fit.
    if (!device || !Usable(length) || sides < 3 || sides >= kMaxMeshVertices) return kGpuErrInvalidCall;
    // The corners lie on the circle whose chord between neighbours is length.
    const float r = length / (2 * std::sin(kPi / static_cast<float>(sides)));
    ShapeBuilder b;
    const std::uint32_t centre = b.Vertex(0, 0, 0, 0, 0, -1);
    for (std::uint32_t i = 0; i < sides; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        b.Vertex(r * std::cos(a), r * std::sin(a), 0, 0, 0, -1);
    }
    // Corner i has index 1 + i, after the centre; the remainder closes the fan, so with 4 sides
    // the last triangle uses corners 4 and 1.
    for (std::uint32_t i = 0; i < sides; ++i) b.Triangle(centre, 1 + i, 1 + (i + 1) % sides, 0, 0, -1);
    return b.Build(device, out);
}

GpuResult XCreateText(GpuDevice* device, GdiDc* dc, const char* utf8, float deviation, float extrusion, XMesh** out)
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    if (!device || !dc || !utf8 || !Usable(extrusion) || !std::isfinite(deviation)) return kGpuErrInvalidCall;

    // Every glyph's contours, moved along the baseline by the pens before it.
    std::vector<GdiContour> contours;
    float pen = 0;
    for (std::uint32_t c : CodePoints(utf8)) {
        if (c < 0x20 || c == 0x7F) continue;
        std::vector<GdiContour> glyph;
        float advance = 0;
        // A character whose outline cannot be had is left out and does not move the pen.
        if (!GdiGetGlyphContours(dc, c, deviation, &glyph, &advance)) continue;
        for (GdiContour& contour : glyph) {
            for (GdiOutlinePoint& p : contour) p.x += pen;
            contours.push_back(std::move(contour));
        }
        pen += advance;
    }
    if (contours.empty()) return kGpuErrInvalidCall;

    Tessellation fill;
    if (!fill.Run(contours) || fill.triangles.empty()) return kGpuErrInvalidCall;
    std::size_t sideEdges = 0;
    for (const GdiContour& c : contours) sideEdges += c.size();
    // An upper bound, checked before any vertex is made: each filled point appears on both faces
    // and each edge brings four wall vertices. A plain square outline needs 2 * 4 + 4 * 4 = 24.
    if (2 * fill.points.size() + 4 * sideEdges > kMaxMeshVertices) return kGpuErrInvalidCall;

    ShapeBuilder b;
    // The two faces of the text: the back at z 0, the front at -extrusion.
    for (const float z : {0.0f, -extrusion}) {
        const float nz = z == 0.0f ? 1.0f : -1.0f;
        // The triangles index fill.points from 0, so each face shifts them by the number of
        // vertices already present.
        const std::uint32_t first = b.Count();
        for (const Tessellation::Point& p : fill.points) {
            b.Vertex(static_cast<float>(p.xyz[0]), static_cast<float>(p.xyz[1]), z, 0, 0, nz);
        }
        for (std::size_t k = 0; k < fill.triangles.size(); k += 3) {
            b.Triangle(first + fill.triangles[k], first + fill.triangles[k + 1],
                       first + fill.triangles[k + 2], 0, 0, nz);
        }
    }
    // The walls: one quad an edge, facing away from the filled side, which
    // lies to the right of every contour's direction.
    for (const GdiContour& c : contours) {
        for (std::size_t i = 0; i < c.size(); ++i) {
            const GdiOutlinePoint& p = c[i];
            const GdiOutlinePoint& q = c[(i + 1) % c.size()];
            const float dx = q.x - p.x, dy = q.y - p.y;
            const float len = std::hypot(dx, dy);
            // Repeated points give an edge without direction; dividing by its length would put NaN
            // into the normals.
            if (len == 0) continue;
            // The edge direction turned a quarter to the left: an edge going up, (0, 1), gets the
            // normal (-1, 0), away from the fill on its right.
            const float nx = -dy / len, ny = dx / len;
            // Walls get vertices of their own, apart from the faces and from neighbouring walls,
            // so each stays flat shaded with sharp edges.
            const std::uint32_t a = b.Vertex(p.x, p.y, 0, nx, ny, 0);
            const std::uint32_t bb = b.Vertex(q.x, q.y, 0, nx, ny, 0);
            const std::uint32_t cc = b.Vertex(q.x, q.y, -extrusion, nx, ny, 0);
            const std::uint32_t d = b.Vertex(p.x, p.y, -extrusion, nx, ny, 0);
            b.Quad(a, bb, cc, d, nx, ny, 0);
        }
    }
    return b.Build(device, out);
}

}  // namespace plat
