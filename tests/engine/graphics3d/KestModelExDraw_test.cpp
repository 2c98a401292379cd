// label: graphics3d
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KestModelExFixtures.h"
#include "KestNullDeviceEnv.h"
#include "KestXFixtures.h"

#include "KestAnimation.h"
#include "KestCamera.h"
#include "KestLight.h"
#include "KestModelEx.h"
#include "KestShaderFx.h"
#include "KestSystemBlock.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

// Two passes; the parameters named are the ones a mesh's effect resolves.
const char kFx[] = R"(effect 1
parameter float4x4 mTransform;
parameter float4 vCameraPos;
parameter float2 FogParameter;
parameter float4 MaterialDiffuse;
parameter float SlideTextureU;
vertex V { in vec4 a_position; void main() { gl_Position = mTransform * a_position; } }
fragment F { out vec4 c; void main() { c = vec4(1.0); } }
technique T { pass A { vertex V; fragment F; } pass B { vertex V; fragment F; } }
)";

// Models drawn through effects and tested against segments, on the null
// device (every draw and every value handed to an effect is recorded).
class KestModelExDrawTest : public KestModelExEnv {
protected:
    void SetUp() override
    {
        KestModelExEnv::SetUp();
        camera_ = KestCamera::Create();
        KestCamera::CreateProjection(camera_, 1.0471976f, 1.0f, 1000.0f, 1.3333334f);
        LookFrom(KestVector3(0, 10, -7));
    }
    void LookFrom(const KestVector3& eye)
    {
        KestCamera::TransformReset(camera_);
        const KestVector3 target(0, 0, 0);
        KestCamera::LookAt(camera_, &eye, &target, nullptr);
        KestCamera::Update(camera_);
        Kest3D::SetCamera(camera_);
    }
    // Places a model by its world matrix alone.
    static void Place(KestHandle h, f32 x, f32 y, f32 z)
    {
        KestMatrix m;
        m.Translation(x, y, z);
        KestModelEx::TransformReset(h);
        KestModelEx::TransformUpdateByMatrix(h, &m, 0, 0);
    }
    static KestModelExMeshContainer& Mesh(KestHandle h, i32 i) { return *g_workArea->modelEx.table[h].meshTable[i]; }
    static u32 RefCount(KestHandle effect) { return g_workArea->shaderFx.table[effect].refCount; }
    static bool Uploaded(const std::string& line)
    {
        const std::vector<std::string> u = Calls("Effect.Upload(");
        return std::find(u.begin(), u.end(), line) != u.end();
    }

    KestHandle camera_ = KEST_NONE;
};

TEST_F(KestModelExDrawTest, MeshesDrawThroughTheirEffectsLastToFirst)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    Place(h, 0, 0, 0);
    // Without an effect nothing is drawn or counted.
    const u32 before = g_system->polygons3DThisSecond;
    ClearCalls();
    EXPECT_EQ(KestModelEx::Rendering(h), 0u);
    EXPECT_TRUE(Calls("DrawIndexedPrimitive").empty());
    EXPECT_EQ(g_system->polygons3DThisSecond, before);
    EXPECT_EQ(KestModelEx::Rendering(KEST_NONE), 0u);

    // One effect for both meshes: each holds a reference of its own.
    ASSERT_TRUE(KestModelEx::SetEffectFromMemory(h, kFx, u32(sizeof kFx - 1), -1));
    const KestHandle fx = Mesh(h, 0).effect;
    ASSERT_NE(fx, KEST_NONE);
    EXPECT_EQ(Mesh(h, 1).effect, fx);
    EXPECT_EQ(RefCount(fx), 2u);
    EXPECT_NE(Mesh(h, 0).parameters[KEST_SHADER_TRANSFORM], 0u);
    EXPECT_EQ(Mesh(h, 0).parameters[KEST_SHADER_WORLD], 0u);

    // Two passes over Extra's face, then over Body's two (its one bone
    // combination): the later mesh of the list draws first.
    ClearCalls();
    EXPECT_EQ(KestModelEx::Rendering(h), 6u);
    EXPECT_EQ(g_system->polygons3DThisSecond, before + 6);
    EXPECT_EQ(Calls("SetStreamSource"),
              (std::vector<std::string>{"SetStreamSource(0, buffer, 0, 36)", "SetStreamSource(0, buffer, 0, 44)"}));
    EXPECT_EQ(
        Calls("DrawIndexedPrimitive"),
        (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)", "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)",
                                  "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)", "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)"}));
    EXPECT_EQ(Calls("SetVertexDeclaration").size(), 2u);

    // A mesh out of sight is skipped once culled; a second effect replaces
    // the first on that mesh only.
    Mesh(h, 1).visible = 0;
    EXPECT_EQ(KestModelEx::Rendering(h), 4u);
    KestModelEx::UpdateVisibility(h, 0);
    EXPECT_EQ(Mesh(h, 1).visible, 1);
    ASSERT_TRUE(KestModelEx::SetEffectFromMemory(h, kFx, u32(sizeof kFx - 1), 0));
    EXPECT_EQ(RefCount(fx), 1u);
    KestModelEx::AttachEffect(h, KEST_NONE, -1);
    EXPECT_EQ(KestModelEx::Rendering(h), 0u);
}

TEST_F(KestModelExDrawTest, EffectsGetTheValuesTheirMaskNames)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    ASSERT_TRUE(KestModelEx::SetEffectFromMemory(h, kFx, u32(sizeof kFx - 1), -1));
    // Extra sits at (0, 0, 10) (its frame is moved by 1, 2, 3), seen from
    // (0, 0, 10): the camera is at the mesh's own origin.
    LookFrom(KestVector3(0, 0, 10));
    Place(h, -1, -2, 7);
    Kest3D::SetFog(10, 110, 0);
    KestModelEx::SetSlideTextureU(h, 0.25f, 1);
    KestModelEx::SetParameterMask(
        h, KEST_SHADER_MASK_CAMERA_POS | KEST_SHADER_MASK_FOG | KEST_SHADER_MASK_SLIDE_TEXTURE, 1);
    KestModelEx::SetParameterMask(h, 0, 0);
    ClearCalls();
    KestModelEx::Rendering(h);
    EXPECT_TRUE(Uploaded("Effect.Upload(vCameraPos = 0 0 0 0)"));
    EXPECT_TRUE(Uploaded("Effect.Upload(FogParameter = -0.01 1.1)"));
    EXPECT_TRUE(Uploaded("Effect.Upload(SlideTextureU = 0.25)"));
    EXPECT_FALSE(Uploaded("Effect.Upload(MaterialDiffuse = 1 1 1 0.8)"));
    // The material bit hands over each range's colours.
    KestModelEx::SetParameterMask(h, KEST_SHADER_MASK_MATERIAL, -1);
    ClearCalls();
    KestModelEx::Rendering(h);
    EXPECT_TRUE(Uploaded("Effect.Upload(MaterialDiffuse = 1 1 1 0.8)"));
}

TEST_F(KestModelExDrawTest, MorphTargetsFillTheSecondPositions)
{
    const KestHandle a = Load(kXModelEx);
    const KestHandle b = Load(KestXCube(1.0f, 0xFFFFFFFF));
    ASSERT_NE(a, KEST_NONE);
    ASSERT_NE(b, KEST_NONE);
    KestModelExMeshContainer& extra = Mesh(a, 1);
    // Counts that differ change nothing.
    EXPECT_FALSE(KestModelEx::SetMorphTarget(a, 1, b, 0));
    EXPECT_EQ(extra.vertexType, 0u);
    // Mesh 0 with source -1 does nothing and says so.
    EXPECT_TRUE(KestModelEx::SetMorphTarget(a, 0, b, -1));
    EXPECT_TRUE(KestModelEx::SetMeshMorphTarget(&extra, &extra));
    EXPECT_EQ(extra.vertexType, 1u);
    EXPECT_EQ(extra.vertexSize, 60u);
    EXPECT_FLOAT_EQ(extra.vertices[1].position1[2], 4.0f);
    EXPECT_TRUE(KestModelEx::SetMeshMorphTarget(&extra, &extra));
    EXPECT_EQ(extra.vertexType, 1u);
    // The skinned mesh becomes its morph twin.
    EXPECT_TRUE(KestModelEx::SetMeshMorphTarget(&Mesh(a, 0), &Mesh(a, 0)));
    EXPECT_EQ(Mesh(a, 0).vertexType, 5u);
    EXPECT_EQ(Mesh(a, 0).vertexSize, 68u);
}

TEST_F(KestModelExDrawTest, LookupsAndCopies)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    Place(h, 0, 0, 0);
    EXPECT_EQ(KestModelEx::GetFrameIndex(h, "Tail"), 2);
    EXPECT_EQ(KestModelEx::GetFrameIndex(h, "tail"), -1);
    EXPECT_EQ(KestModelEx::GetFrameIndex(KEST_NONE, "Tail"), 0);
    EXPECT_EQ(KestModelEx::GetMeshIndex(h, "Extra"), 1);
    EXPECT_EQ(KestModelEx::GetMeshCount(h), 2);
    KestVector3 lo, hi;
    KestModelEx::GetBoundingBox(h, 2, &lo, &hi);
    EXPECT_FLOAT_EQ(hi.z, 4.0f);
    KestModelEx::GetBoundingBox(h, 0, &lo, &hi);
    EXPECT_FLOAT_EQ(hi.y, 2.0f);
    KestMatrix m;
    EXPECT_FALSE(KestModelEx::GetMeshMatrix(h, &m, 2));
    ASSERT_TRUE(KestModelEx::GetFrameMatrix(h, &m, -1));
    EXPECT_FLOAT_EQ(m.At(3, 2), 3.0f);
    EXPECT_FALSE(KestModelEx::GetFrameMatrix(h, &m, 4));
    // The root's user matrix moves the whole tree at once.
    KestMatrix lift;
    lift.Translation(0, 5, 0);
    ASSERT_TRUE(KestModelEx::SetFrameMatrix(h, &lift, -1));
    ASSERT_TRUE(KestModelEx::GetMeshMatrix(h, &m, 1));
    EXPECT_FLOAT_EQ(m.At(3, 1), 7.0f);
    EXPECT_FALSE(KestModelEx::SetFrameMatrix(h, &lift, 9));
    // Stage textures: -1 takes every material, and the old one is given back.
    const KestHandle old = Mesh(h, 0).materials[0].textures[0];
    ASSERT_NE(old, KEST_NONE);
    KestModelEx::SetTexture(h, 0, KEST_NONE, -1, -1);
    EXPECT_EQ(Mesh(h, 0).materials[0].textures[0], KEST_NONE);
    EXPECT_EQ(g_workArea->texture.table[old].used, 0);
}

TEST_F(KestModelExDrawTest, SegmentsHitTrianglesInOrder)
{
    const KestHandle cube = Load(KestXCube(1.0f, 0xFFFFFFFF));
    ASSERT_NE(cube, KEST_NONE);
    Place(cube, 10, 0, 0);
    const struct {
        KestVector3 start, end;
        i32 hits;
    } cases[] = {
        {{5, 0.2f, 0.3f}, {15, 0.2f, 0.3f}, 2},    // in and out
        {{5, 0.2f, 0.3f}, {8.5f, 0.2f, 0.3f}, 0},  // stops short
        {{5, 0.2f, 0.3f}, {9, 0.2f, 0.3f}, 1},     // ends on the face
        {{5, 5, 5}, {15, 5, 5}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KestModelEx::HitSegment(cube, -1, &c.start, &c.end, 1), c.hits > 0);
        EXPECT_EQ(KestModelEx::GetHitFaceList(0, nullptr), c.hits) << c.end.x;
    }
    // The first hit is the face at x = 9, in the cube's own space at -1.
    KestModelEx::HitSegment(cube, 0, &cases[0].start, &cases[0].end, 1);
    KestVector3 local, world;
    KestModelEx::GetHitPosition(0, 0, &local, &world);
    u32 faces[2] = {};
    KestModelEx::GetHitFaceList(0, faces);
    EXPECT_LT(faces[0], faces[1]);
    KestModelEx::GetHitNormal(0, 0, &local, &world);
    EXPECT_NEAR(std::fabs(local.x), 1.0f, 1e-5f);
    KestModelEx::HitSegment(cube, 0, &cases[0].start, &cases[0].end, 0);
    KestModelEx::GetHitNormal(0, 0, &local, &world);
    EXPECT_FLOAT_EQ(local.x, 0.0f);

    // Only the second mesh of the model is hit: record 0 belongs to mesh 1.
    const KestHandle h = Load(kXModelEx);
    Place(h, 0, 0, 0);
    const KestVector3 top(1.5f, 5, 4), bottom(1.5f, -5, 4);
    ASSERT_TRUE(KestModelEx::HitSegment(h, -1, &top, &bottom, 0));
    u32 meshes[4] = {};
    EXPECT_EQ(KestModelEx::GetHitMeshList(meshes), 1);
    EXPECT_EQ(meshes[0], 1u);
    KestModelEx::GetHitPosition(0, 0, &local, &world);
    EXPECT_NEAR(world.y, 2.0f, 1e-5f);
    EXPECT_FALSE(KestModelEx::HitSegment(h, 0, &top, &bottom, 0));
}

TEST_F(KestModelExDrawTest, MeshAgainstMesh)
{
    const KestHandle a = Load(KestXCube(1.0f, 0xFFFFFFFF));
    const KestHandle b = Load(KestXCube(1.0f, 0xFFFFFFFF));
    ASSERT_NE(b, KEST_NONE);
    // A cube's sphere has radius sqrt(3); this scale makes each radius 1.
    const f32 unit = 1.0f / std::sqrt(3.0f);
    const struct {
        u32 mode;
        f32 apart;
        bool hit;
    } cases[] = {{0, 2.0f, false}, {0, 1.9f, true},  {1, 2.0f, true}, {1, 2.1f, false},
                 {2, 1.5f, true},  {2, 3.0f, false}, {3, 0.0f, false}};
    Place(a, 0, 0, 0);
    for (const auto& c : cases) {
        Place(b, c.apart, 0, 0);
        EXPECT_EQ(KestModelEx::HitMeshMesh(c.mode, a, 0, b, 0, unit), c.hit) << c.mode << " " << c.apart;
    }
    EXPECT_FALSE(KestModelEx::HitMeshMesh(0, a, 1, b, 0, unit));
    EXPECT_FALSE(KestModelEx::HitMeshMesh(0, KEST_NONE, 0, b, 0, unit));
}

TEST_F(KestModelExDrawTest, ScreenPointsPickAlongTheLineOfSight)
{
    // The camera looks from (0, 10, -7) at the origin, where the cube sits.
    const KestHandle cube = Load(KestXCube(1.0f, 0xFFFFFFFF));
    ASSERT_NE(cube, KEST_NONE);
    Place(cube, 0, 0, 0);
    const struct {
        f32 x, y;
        bool hit;
    } cases[] = {{320, 240, true}, {330, 250, true}, {20, 20, false}, {620, 460, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(KestModelEx::HitScreenPoint(cube, -1, c.x, c.y, 0), c.hit) << c.x << ", " << c.y;
        EXPECT_EQ(KestModelEx::HitScreenPointBox(cube, 0, c.x, c.y), c.hit) << c.x << ", " << c.y;
    }
    // Through the middle the line of sight enters and leaves the cube.
    ASSERT_TRUE(KestModelEx::HitScreenPoint(cube, 0, 320, 240, 0));
    EXPECT_EQ(KestModelEx::GetHitFaceList(0, nullptr), 2);
    EXPECT_FALSE(KestModelEx::HitScreenPoint(KEST_NONE, 0, 320, 240, 0));
    // The box picking uses the model's transform alone, not its frames.
    KestModelEx::SetPosition(cube, 30, 0, 0);
    KestModelEx::TransformUpdate(cube, 0, 0);
    EXPECT_FALSE(KestModelEx::HitScreenPointBox(cube, 0, 320, 240));
}

}  // namespace
