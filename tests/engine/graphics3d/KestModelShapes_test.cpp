// label: graphics3d
// Models made from generated meshes on the null device: their one frame,
// container and solid material, their bounds, the way every triangle faces,
// the failures and their log lines.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KestModelFixture.h"

namespace {

struct Triangle {
    float p[3][3];
    float n[3];  // the normal of the first corner
};

// On the model tests' fixture (its camera looks at the origin).
class KestModelShapes : public KestModelTest {
protected:
    static const KestModelMeshContainer* Container(KestHandle h)
    {
        const KestModelFrame* root = KestModel::GetRoot(h);
        return root ? static_cast<const KestModelMeshContainer*>(root->meshContainer) : nullptr;
    }
    // Every triangle of the model's mesh with its corners' positions.
    static std::vector<Triangle> Triangles(KestHandle h)
    {
        plat::XMesh* mesh = Container(h)->meshData.mesh;
        void* v = nullptr;
        void* i = nullptr;
        std::vector<Triangle> out;
        if (plat::GpuFailed(mesh->LockVertexBuffer(plat::kLockReadOnly, &v))) return out;
        if (plat::GpuFailed(mesh->LockIndexBuffer(plat::kLockReadOnly, &i))) {
            mesh->UnlockVertexBuffer();
            return out;
        }
        const u32 stride = mesh->GetNumBytesPerVertex();
        const auto* index = static_cast<const u16*>(i);
        for (u32 f = 0; f < mesh->GetNumFaces(); ++f) {
            Triangle t{};
            for (int k = 0; k < 3; ++k) {
                std::memcpy(t.p[k], static_cast<const u8*>(v) + index[3 * f + k] * stride, 12);
            }
            std::memcpy(t.n, static_cast<const u8*>(v) + index[3 * f] * stride + 12, 12);
            out.push_back(t);
        }
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
        return out;
    }
    // (b - a) x (c - a): with left-handed axes it points at whoever sees the
    // triangle turn clockwise, the side the device draws.
    static void Facing(const Triangle& t, float* out)
    {
        const float u[3] = {t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1], t.p[1][2] - t.p[0][2]};
        const float w[3] = {t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1], t.p[2][2] - t.p[0][2]};
        out[0] = u[1] * w[2] - u[2] * w[1];
        out[1] = u[2] * w[0] - u[0] * w[2];
        out[2] = u[0] * w[1] - u[1] * w[0];
    }
};

TEST_F(KestModelShapes, ABoxIsOneFrameOneContainerAndOneSolidMaterial)
{
    StartLog();
    const KestHandle h = KestModel::CreateBox(2, 2, 2, 1, 0, 0, 1);
    ASSERT_EQ(h, 0u);
    const std::string log = Log();
    for (const char* line : {"KestModel::CreateFromPack", " : [ CUBE ] : ", "[ No.0 ] : ",
                             "POLYGON [ 12 ] : VERTEX [ 24 ] : ", "BOX [ (-1.000,-1.000,-1.000)-(1.000,1.000,1.000) ] : ",
                             "Success"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    const KestModelFrame* root = KestModel::GetRoot(h);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "CUBE");
    EXPECT_EQ(root->frameFirstChild, nullptr);
    EXPECT_EQ(root->frameSibling, nullptr);
    const KestModelMeshContainer* c = Container(h);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "CUBE");
    EXPECT_EQ(c->nextMeshContainer, nullptr);
    ASSERT_EQ(c->numMaterials, 1u);
    const plat::GpuMaterial& m = c->materials[0].material;
    EXPECT_FLOAT_EQ(m.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m.diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(m.ambient.r, 0.3f);
    EXPECT_FLOAT_EQ(m.ambient.g, 0.0f);
    EXPECT_FLOAT_EQ(m.ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(m.specular.g, 1.0f);
    EXPECT_FLOAT_EQ(m.emissive.r, 0.0f);
    EXPECT_FLOAT_EQ(m.power, 30.0f);
    EXPECT_EQ(c->materials[0].textureFilename, nullptr);
    EXPECT_EQ(c->textures[0], KEST_NONE);
    EXPECT_EQ(c->meshData.mesh->GetFVF(), plat::kFvfXyz | plat::kFvfNormal);

    KestVector3 centre;
    f32 radius = 0;
    KestModel::GetBoundingSphere(h, &centre, &radius);
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-5f);
    EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-4f);

    // It draws like a loaded model: one subset, its material, no texture.
    ClearCalls();
    KestModel::Rendering(h);
    EXPECT_EQ(Calls("DrawIndexedPrimitive"),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 24, 0, 12)"}));
    EXPECT_EQ(Calls("SetMaterial").size(), 1u);
    KestModel::Release(h);
    EXPECT_EQ(KestModel::GetRoot(h), nullptr);
}

TEST_F(KestModelShapes, EveryGeneratedTriangleFacesOutward)
{
    const struct {
        const char* what;
        KestHandle model;
        u32 vertices, faces;
        bool flat;  // faces -z rather than away from the centre
    } cases[] = {
        {"box", KestModel::CreateBox(1, 2, 3, 1, 1, 1, 1), 24, 12, false},
        {"sphere", KestModel::CreateSphere(1.5f, 8, 6, 1, 1, 1, 1), 2 + 8 * 5, 2 * 8 * 5, false},
        {"polygon", KestModel::CreatePolygon(1, 6, 1, 1, 1, 1), 7, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.model, KEST_NONE);
        EXPECT_EQ(Container(c.model)->vertexCount, c.vertices);
        EXPECT_EQ(Container(c.model)->faceCount, c.faces);
        for (const Triangle& t : Triangles(c.model)) {
            float f[3];
            Facing(t, f);
            const float out[3] = {c.flat ? 0.0f : t.p[0][0] + t.p[1][0] + t.p[2][0],
                                  c.flat ? 0.0f : t.p[0][1] + t.p[1][1] + t.p[2][1],
                                  c.flat ? -1.0f : t.p[0][2] + t.p[1][2] + t.p[2][2]};
            EXPECT_GT(f[0] * out[0] + f[1] * out[1] + f[2] * out[2], 0.0f);
            EXPECT_GT(t.n[0] * out[0] + t.n[1] * out[1] + t.n[2] * out[2], 0.0f);
        }
    }
    // A hexagon of side 1 reaches 1 from its centre; a sphere its radius.
    EXPECT_NEAR(Container(cases[2].model)->boxMax[0], 1.0f, 1e-5f);
    EXPECT_NEAR(Container(cases[1].model)->sphereRadius, 1.5f, 1e-4f);
}

TEST_F(KestModelShapes, TextIsExtrudedByDepthAndScaledBySize)
{
    StartLog();
    const KestHandle h = KestModel::CreateText("ＭＳ ゴシック", "Ａ口", 0.0f, 0.5f, 2.0f, 0, 1, 0, 1);
    ASSERT_NE(h, KEST_NONE);
    EXPECT_NE(Log().find(" : [ SPHERE ] : "), std::string::npos);
    const KestModelMeshContainer* c = Container(h);
    // Two full-width glyphs of 2 units to the em, 0.5 deep along -z.
    EXPECT_NEAR(c->boxMin[2], -0.5f, 1e-4f);
    EXPECT_NEAR(c->boxMax[2], 0.0f, 1e-4f);
    EXPECT_GT(c->boxMax[0] - c->boxMin[0], 2.5f);
    EXPECT_LT(c->boxMax[0], 4.01f);
    EXPECT_GT(c->boxMax[1] - c->boxMin[1], 1.0f);
    EXPECT_LT(c->boxMax[1] - c->boxMin[1], 2.01f);
    // Each triangle turns to the side its normal names, and the front face
    // (at -depth) shows to a camera on -z.
    u32 front = 0;
    for (const Triangle& t : Triangles(h)) {
        float f[3];
        Facing(t, f);
        EXPECT_GE(f[0] * t.n[0] + f[1] * t.n[1] + f[2] * t.n[2], 0.0f);
        if (t.n[2] < -0.5f) {
            ++front;
            EXPECT_NEAR(t.p[0][2], -0.5f, 1e-4f);
        }
    }
    EXPECT_GT(front, 8u);
    // The square glyph's hole stays open: no front triangle covers its middle.
    const float hole[2] = {c->boxMin[0] + 0.75f * (c->boxMax[0] - c->boxMin[0]),
                           0.5f * (c->boxMin[1] + c->boxMax[1])};
    for (const Triangle& t : Triangles(h)) {
        if (t.n[2] > -0.5f) continue;
        float s[3];
        for (int k = 0; k < 3; ++k) {
            const float* a = t.p[k];
            const float* b = t.p[(k + 1) % 3];
            s[k] = (b[0] - a[0]) * (hole[1] - a[1]) - (b[1] - a[1]) * (hole[0] - a[0]);
        }
        const bool inside = (s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0);
        EXPECT_FALSE(inside);
    }
}

TEST_F(KestModelShapes, FailuresLogTheirLineAndFreeTheSlot)
{
    const struct {
        const char* what;
        KestHandle (*make)();
        const char* line;
    } cases[] = {
        {"polygon of 2 sides", [] { return KestModel::CreatePolygon(1, 2, 1, 1, 1, 1); }, "ポリゴンの生成に失敗 [ "},
        {"sphere of 1 slice", [] { return KestModel::CreateSphere(1, 1, 4, 1, 1, 1, 1); }, "スフィアの生成に失敗 [ "},
        {"box of negative width", [] { return KestModel::CreateBox(-1, 1, 1, 1, 1, 1, 1); },
         "ボックスの生成に失敗 [ "},
        {"text without ink", [] { return KestModel::CreateText("ＭＳ ゴシック", "   ", 0, 1, 1, 1, 1, 1, 1); },
         "スフィアの生成に失敗 [ "},
        {"sphere past 16-bit indices", [] { return KestModel::CreateSphere(1, 1000, 1000, 1, 1, 1, 1); },
         "スフィアの生成に失敗 [ "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartLog();
        EXPECT_EQ(c.make(), KEST_NONE);
        EXPECT_NE(Log().find(c.line), std::string::npos);
        EXPECT_EQ(KestModel::CreateBox(1, 1, 1, 1, 1, 1, 1), 0u);  // the slot is free again
        KestModel::Release(0);
    }
}

}  // namespace
