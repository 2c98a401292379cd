// label: data
// The game's models as the build leaves them: every .x file the stages load
// is a well-formed text .x file of one frame and one triangle mesh (indices
// in range, normals, texture coordinates and a material per face), each
// material's texture exists, decodes and keeps out of the 2D pictures'
// names, the solids are wound to face outward, and each stage's ground
// covers the playfield from the stage's start to its last scroll.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KestToolRun.h"
#include "platform/d3dx/PlatImage.h"

namespace fs = std::filesystem;

namespace {

const char* const kModels[] = {
    "Stage1Ground.x",   "Stage1Jewel.x",    "Warning.x",         "Stage1BossBody.x",  "Stage1BossRArm.x",
    "Stage1BossLArm.x", "Chara3Bomb.x",     "Stage2Ground.x",    "Stage2BossHead.x",  "Stage2BossBody.x",
    "Stage2BossRArm.x", "Stage2BossLArm.x", "Stage2BossRHand.x", "Stage2BossLHand.x",
};

struct V3 {
    double x, y, z;
};

V3 Sub(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The order of the arguments sets the sign: x cross y gives +z, y cross x gives -z. The winding,
// culling and camera sums below all depend on it.
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// What ParseX keeps of a file. Normals run parallel to positions, faceMaterials holds one index
// per face into textures, and textures holds one name per material. Texture coordinates are only
// counted.
struct XMesh {
    int frames = 0;
    std::vector<V3> positions, normals;
    std::vector<std::array<int, 3>> faces;
    std::size_t uvCount = 0;
    std::vector<int> faceMaterials;
    std::vector<std::string> textures;
};

// Tokens of the text form: separators ',' ';' and white space fall away,
// braces and quoted strings stand alone.
std::vector<std::string> Tokenize(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) out.push_back(word);
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            flush();
            const std::size_t end = text.find('"', i + 1);
            // An unclosed quote drops every token. ParseX then meets no frame and returns true
            // with frames at 0, which the test's frame count catches.
            if (end == std::string::npos) return {};
            // The quotes stay on the token, so ParseX can tell a texture name from a bare word.
            out.push_back(text.substr(i, end - i + 1));
            i = end;
        } else if (c == '{' || c == '}') {
            flush();
            out.push_back(std::string(1, c));
        } else if (c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            flush();
        } else {
            word.push_back(c);
        }
    }
    flush();
    return out;
}

// Reads the subset the generator writes; false on anything out of place.
bool ParseX(const std::string& text, XMesh* m, std::string* why)
{
    // A text shorter than 16 characters compares unequal and stops here, so the substr below can't
    // throw. The comma form sets the reason and then returns false.
    if (text.compare(0, 16, "xof 0303txt 0032") != 0) return *why = "header", false;
    const std::vector<std::string> t = Tokenize(text.substr(16));
    std::size_t at = 0;
    auto next = [&]() -> const std::string& {
        static const std::string end;
        // Past the last token this gives an empty string instead of reading outside the list;
        // number and expect both refuse it, so a truncated file ends in false.
        return at < t.size() ? t[at++] : end;
    };
    auto number = [&](double* v) {
        const std::string& s = next();
        char* e = nullptr;
        *v = std::strtod(s.c_str(), &e);
        // The whole token has to be used up: "1.5" passes, "1.5a" leaves e on the 'a' and fails.
        return !s.empty() && *e == 0;
    };
    auto count = [&](std::size_t* n) {
        double v;
        // Counts and indices are read as doubles first, so that "-1" and "2.5" are refused before
        // the cast to an unsigned type.
        if (!number(&v) || v < 0 || v != std::floor(v)) return false;
        *n = static_cast<std::size_t>(v);
        return true;
    };
    auto vectors = [&](std::vector<V3>* out) {
        std::size_t n;
        if (!count(&n)) return false;
        out->resize(n);
        for (V3& v : *out)
            if (!number(&v.x) || !number(&v.y) || !number(&v.z)) return false;
        return true;
    };
    auto faceList = [&](std::vector<std::array<int, 3>>* out) {
        std::size_t n;
        if (!count(&n)) return false;
        out->resize(n);
        for (auto& f : *out) {
            std::size_t k, a, b, c;
            // Each face begins with its corner count, and only triangles are taken: "3;0,1,2;"
            // arrives as the tokens 3, 0, 1, 2.
            if (!count(&k) || k != 3 || !count(&a) || !count(&b) || !count(&c)) return false;
            f = {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)};
        }
        return true;
    };
    auto expect = [&](const char* word) { return next() == word; };

    while (at < t.size()) {
        if (!expect("Frame")) return *why = "top level is not one frame", false;
        // A second frame would still parse, with its positions and faces replacing the first's
        // while its textures are appended. The test therefore has to check that frames is 1.
        ++m->frames;
        next();  // its name
        if (!expect("{") || !expect("FrameTransformMatrix") || !expect("{")) return *why = "frame matrix", false;
        for (int i = 0; i < 16; ++i) {
            double v;
            // The matrix is checked for being numeric and then dropped, so the volume and ray
            // tests work on the positions as written in the file.
            if (!number(&v)) return *why = "matrix value", false;
        }
        if (!expect("}") || !expect("Mesh")) return *why = "mesh", false;
        next();
        if (!expect("{") || !vectors(&m->positions) || !faceList(&m->faces)) return *why = "mesh data", false;
        std::vector<std::array<int, 3>> normalFaces;
        // Normals carry a face list of their own in this format. Requiring it to equal the mesh's
        // list makes normal i belong to position i.
        if (!expect("MeshNormals") || !expect("{") || !vectors(&m->normals) || !faceList(&normalFaces) ||
            !expect("}") || normalFaces != m->faces)
            return *why = "normals", false;
        if (!expect("MeshTextureCoords") || !expect("{") || !count(&m->uvCount)) return *why = "texture coords", false;
        for (std::size_t i = 0; i < 2 * m->uvCount; ++i) {
            double v;
            if (!number(&v)) return *why = "texture coordinate", false;
        }
        std::size_t materials, indexed;
        // The material count comes first, then the number of per-face indices that follow.
        if (!expect("}") || !expect("MeshMaterialList") || !expect("{") || !count(&materials) || !count(&indexed))
            return *why = "material list", false;
        m->faceMaterials.resize(indexed);
        for (int& i : m->faceMaterials) {
            std::size_t v;
            if (!count(&v)) return *why = "material index", false;
            i = static_cast<int>(v);
        }
        for (std::size_t k = 0; k < materials; ++k) {
            if (!expect("Material") || !expect("{")) return *why = "material", false;
            // Four values of face colour, one of power, three specular and three emissive.
            for (int i = 0; i < 11; ++i) {
                double v;
                if (!number(&v)) return *why = "material value", false;
            }
            if (!expect("TextureFilename") || !expect("{")) return *why = "texture name", false;
            const std::string name = next();
            // Three characters is the least for two quotes around a name, so an empty "" is
            // refused. Tokenize emits a token starting with a quote only when the closing one was
            // found, so looking at the front is enough.
            if (name.size() < 3 || name.front() != '"') return *why = "texture name", false;
            m->textures.push_back(name.substr(1, name.size() - 2));
            if (!expect("}") || !expect("}")) return *why = "material end", false;
        }
        // Closes the material list, the mesh and the frame, in that order.
        if (!expect("}") || !expect("}") || !expect("}")) return *why = "frame end", false;
    }
    return true;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty string, which ParseX reports as "header".
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataModelTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = fs::path(KestBuiltProgram("datagen")).parent_path() / "data"; }
    XMesh Load(const char* file)
    {
        XMesh m;
        std::string why;
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value. After a failure the caller gets whatever had been parsed so far.
        EXPECT_TRUE(ParseX(ReadText(root_ / "model" / file), &m, &why)) << file << ": " << why;
        return m;
    }
    fs::path root_;
};

TEST_F(DataModelTest, EveryModelIsOneFrameOfOneTexturedTriangleMesh)
{
    for (const char* file : kModels) {
        SCOPED_TRACE(file);
        const XMesh m = Load(file);
        EXPECT_EQ(m.frames, 1);
        ASSERT_FALSE(m.faces.empty());
        EXPECT_LT(m.positions.size(), 65536u);  // 16-bit indices
        EXPECT_EQ(m.normals.size(), m.positions.size());
        EXPECT_EQ(m.uvCount, m.positions.size());
        EXPECT_EQ(m.faceMaterials.size(), m.faces.size());
        for (const auto& f : m.faces) {
            for (int i : f) {
                // ASSERT, because the volume sum below indexes positions with these values
                // unchecked.
                ASSERT_LT(static_cast<std::size_t>(i), m.positions.size());
            }
        }
        for (const V3& n : m.normals) {
            // This is the squared length, so 1e-3 here allows about 0.0005 on the length itself.
            ASSERT_NEAR(Dot(n, n), 1.0, 1e-3);
        }
        for (int i : m.faceMaterials) {
            ASSERT_LT(static_cast<std::size_t>(i), m.textures.size());
        }
        for (const std::string& t : m.textures) {
            // The first load of a name fixes its colour key, so a model's
            // texture must not share a 2D picture's name.
            EXPECT_EQ(t.rfind("Model", 0), 0u) << t;
            const std::string png = ReadText(root_ / "texture" / t);
            plat::Image image;
            EXPECT_EQ(plat::DecodeImageFromFileInMemory(png.data(), png.size(), &image, nullptr), plat::kOk) << t;
        }
        // Faces wound to face outward enclose a positive volume (divergence theorem).
        double volume = 0;
        // The sum is six times the signed volume; only its sign matters, so it isn't divided. For
        // the tetrahedron of the origin and the three unit points, the face (1,0,0), (0,1,0),
        // (0,0,1) adds 1 and the three faces touching the origin add 0. Swapping two corners of
        // that face makes it -1.
        for (const auto& f : m.faces)
            volume +=
                Dot(m.positions[static_cast<std::size_t>(f[0])],
                    Cross(m.positions[static_cast<std::size_t>(f[1])], m.positions[static_cast<std::size_t>(f[2])]));
        // The sign means outward only for a closed solid, so grounds are left out. Their facing is
        // tested through Hit, which passes over triangles turned away from the ray.
        if (std::string(file).find("Ground") == std::string::npos) {
            EXPECT_GT(volume, 0.0);
        }
    }
}

// The first triangle facing the ray that it meets (Moller-Trumbore), or -1.
double Hit(const XMesh& m, V3 from, V3 dir)
{
    double best = -1;
    for (const auto& f : m.faces) {
        const V3 a = m.positions[static_cast<std::size_t>(f[0])];
        const V3 e1 = Sub(m.positions[static_cast<std::size_t>(f[1])], a);
        const V3 e2 = Sub(m.positions[static_cast<std::size_t>(f[2])], a);
        // Skipping 0 as well drops triangles edge-on to the ray. det is the negative of this
        // product, so it is above zero for every triangle that gets past here and the divisions
        // can't be by zero.
        if (Dot(Cross(e1, e2), dir) >= 0) continue;  // turned away: culled
        const V3 p = Cross(dir, e2);
        const double det = Dot(e1, p);
        const V3 s = Sub(from, a);
        const double u = Dot(s, p) / det;
        // u and v place the hit at a + u * e1 + v * e2. The bounds are inclusive, so a ray meeting
        // an edge shared by two triangles counts for both.
        if (u < 0 || u > 1) continue;
        const V3 q = Cross(s, e1);
        const double v = Dot(dir, q) / det;
        if (v < 0 || u + v > 1) continue;
        const double d = Dot(e2, q) / det;
        // d is measured in lengths of dir, which needn't be a unit vector; a hit behind the start
        // has d below zero and is left out.
        if (d > 0 && (best < 0 || d < best)) best = d;
    }
    return best;
}

TEST_F(DataModelTest, EachGroundCoversThePlayfieldOverItsWholeScroll)
{
    // Each ground is tried at the start, partway and at the last scroll, as a gap may show at only
    // one of them.
    struct Case {
        const char* file;
        std::vector<double> scrolls;
    } cases[] = {{"Stage1Ground.x", {0, 3151, 6751}}, {"Stage2Ground.x", {0, 4000, 7501}}};
    // The stage camera: eye (0, 10, -7) looking at the origin, 60 degrees
    // high, 4:3; left-handed, so screen right is +x.
    const V3 eye{0, 10, -7};
    // 149 is 10 * 10 + 7 * 7, which makes the direction from the eye to the origin a unit vector.
    const V3 forward{0, -10 / std::sqrt(149.0), 7 / std::sqrt(149.0)};
    const V3 right{1, 0, 0};
    // Gives about (0, 0.57, 0.82), with y upwards; the other argument order would turn the picture
    // upside down.
    const V3 up = Cross(forward, right);
    // The tangent of half the 60 degree height, the picture's half height at distance 1.
    const double t = std::tan(30.0 * 3.14159265358979 / 180.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const XMesh m = Load(c.file);
        for (double scroll : c.scrolls)
            for (int sy = 0; sy <= 480; sy += 80)
                for (int sx = 70; sx <= 570; sx += 100) {
                    // Maps a 640 by 480 screen point onto the plane at distance 1: the centre
                    // (320, 240) gives 0, 0, and sx = 70 gives -0.78125 * 0.577 * 4 / 3, about
                    // -0.60.
                    const double nx = (sx - 320.0) / 320.0 * t * 4 / 3, ny = (240.0 - sy) / 240.0 * t;
                    const V3 dir{forward.x + nx * right.x + ny * up.x, forward.y + nx * right.y + ny * up.y,
                                 forward.z + nx * right.z + ny * up.z};
                    // The ground stands at z = -scroll / 50: the eye in its own frame.
                    const V3 from{eye.x, eye.y, eye.z + scroll / 50};
                    // Moving the eye forward stands in for moving the mesh back: at scroll 6751
                    // the ray starts at z = -7 + 135.02 = 128.02. Hit returns -1 for a gap, so a
                    // hole or a face turned away at any of the 42 screen points fails with its
                    // place named.
                    EXPECT_GT(Hit(m, from, dir), 0) << "scroll " << scroll << " screen " << sx << ", " << sy;
                }
    }
}

}  // namespace
